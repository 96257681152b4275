#include "gcode/GcodeReader.h"

#include "gcode/InputCheck.h"
#include "gcode/LineReader.h"
#include "gcode/LineScan.h"
#include "gcode/MappedInput.h"
#include "gcode/ReadHandover.h"
#include "plan/PlanColours.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pigmenta {

using namespace reading;

namespace {

// The lines are kept with 32-bit offsets: larger inputs are refused whole.
LoadError tooLarge(std::uintmax_t size, const std::string& file) {
    return LoadError("Il file" + (file.empty() ? std::string() : " \"" + file + "\"") +
                     " è troppo grande: " + std::to_string(size) + " byte (massimo " +
                     std::to_string(LineStore::kMaxBytes) + ")");
}

// Applies the reader's edits to the text, in place: the dropped lines go and
// a commented tool line loses its ';'. The kept starts (`marks`), the number
// of lines and the layer starts follow.
void applyEdits(char* text, std::size_t& size, std::vector<LineStore::Offset>& marks, std::size_t& lines,
                std::vector<LayerStart>& layerStarts, const std::vector<LineReader::Edit>& edits) {
    if (edits.empty()) return;
    constexpr std::size_t kStride = LineStore::kStride;
    const auto nextLine = [&](std::size_t at) { return nextLineStart(text, size, at); };
    // Lines before the first edit stay where they are, and so do the kept
    // starts up to the one before it.
    const std::size_t firstLine = edits.front().line;
    std::size_t i = firstLine / kStride * kStride;
    std::size_t begin = marks[i / kStride];
    marks.resize(i / kStride);
    std::size_t nextStart = 0;  // the layer starts move with their lines
    while (nextStart < layerStarts.size() && layerStarts[nextStart].line < i) ++nextStart;
    std::size_t write = begin;  // bytes kept so far
    std::size_t kept = i;       // lines kept so far
    std::size_t next = 0;       // next edit
    while (i < lines) {
        std::size_t end = nextLine(begin);
        if (next < edits.size() && edits[next].line == i) {
            const auto kind = edits[next++].kind;
            if (kind == LineReader::Edit::Drop4 || kind == LineReader::Edit::Drop1) {
                for (int k = kind == LineReader::Edit::Drop4 ? 4 : 1; k > 0; --k) {
                    ++i;
                    begin = end;
                    if (k > 1) end = nextLine(begin);
                }
                continue;
            }
            ++begin;  // Uncomment
        }
        std::memmove(text + write, text + begin, end - begin);
        while (nextStart < layerStarts.size() && layerStarts[nextStart].line == i)
            layerStarts[nextStart++].line = static_cast<std::uint32_t>(kept);
        if (kept % kStride == 0) marks.push_back(static_cast<LineStore::Offset>(write));
        write += end - begin;
        ++kept;
        ++i;
        begin = end;
    }
    size = write;
    lines = kept;
}

// Makes a whole buffer ready to be read: cut at a DOS end mark, its last line
// closed with LF (which reads it as it was and gives every line its '\n'),
// every CR removed (before a LF it belongs to the line end, elsewhere it is
// dropped from its line).
void prepare(LineBuffer& bytes) {
    bytes.resize(inputEnd(bytes.data(), bytes.size()));
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
    bytes.resize(removeCarriageReturns(bytes.data(), bytes.size()));
    if (bytes.size() > LineStore::kMaxBytes) throw tooLarge(bytes.size(), "");
}

// What follows the pass over a prepared buffer: a file with no marker of any
// family is taken as read without markers, layered by the heights of its
// extruding moves. Then the edits are applied and the lines stored.
void settle(Pass& pass) {
    if (!pass.reader->recognised()) {
        UnmarkedReading& unmarked = *pass.unmarked;
        if (unmarked.error) std::rethrow_exception(unmarked.error);
        pass.result = std::move(unmarked.result);
        pass.reader = std::move(unmarked.reader);
    }
    if (pass.reader->layersStarted() == 0 && pass.result.family == &markerlessFamily())
        throw LoadError(
            "No layer found: the file has no layer markers (;LAYER:n, ;LAYER_CHANGE, ; CHANGE_LAYER, "
            "; layer N, ; BEGIN_LAYER_OBJECT) and no extruding move (G1, G2 or G3 with X or Y and E)");
    reading::releaseUnusedRoom(pass.result.list_punti);
}

ReadResult finishRead(LineBuffer bytes, Pass pass) {
    settle(pass);
    std::size_t size = bytes.size();
    applyEdits(bytes.data(), size, pass.marks, pass.count, pass.result.layerStarts, pass.reader->edits());
    bytes.resize(size);
    pass.result.codice = LineStore(std::move(bytes), std::move(pass.marks), pass.count);
    return std::move(pass.result);
}

// The same for the `size` bytes of a mapped file: the lines keep the mapping.
ReadResult finishRead(std::shared_ptr<MappedInput> mapped, std::size_t size, Pass pass) {
    settle(pass);
    char* const text = mapped->data();
    mapped->whileWriting(
        [&] { applyEdits(text, size, pass.marks, pass.count, pass.result.layerStarts, pass.reader->edits()); });
    pass.result.codice = LineStore(std::move(mapped), text, size, std::move(pass.marks), pass.count);
    return std::move(pass.result);
}

ReadResult readPrepared(LineBuffer bytes, const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale) {
    Pass pass =
        readPass(bytes.data(), bytes.size(), nullptr, likelyPoints(bytes.size()), coloreA_iniziale, coloreB_iniziale);
    return finishRead(std::move(bytes), std::move(pass));
}

// Joins a thread, if it runs, when it goes out of scope.
struct Joiner {
    std::thread& t;
    ~Joiner() {
        if (t.joinable()) t.join();
    }
};

// What the reading thread delivered.
struct Delivery {
    std::size_t size = 0;  // bytes in the buffer at the end
    std::chrono::steady_clock::time_point end;  // when it had it all
    bool byte26 = false;   // a byte 26 was read: the input may end before `size`
    int error = 0;         // errno of a failed read, or 0
};

// Reads `size` bytes of `fd` into `bytes` (which holds size + 1) piece by
// piece, removing the CRs of each piece while it is fresh in the cache, and
// publishes each piece to `arrival`. Closes the last line with LF.
Delivery deliver(int fd, std::size_t size, LineBuffer& bytes, Arrival& arrival) {
    // Pieces small enough to stay in the second-level cache between the read
    // and the look for CRs.
    constexpr std::size_t kPiece = 512 * 1024;
    Delivery d;
    std::size_t read = 0;
    while (read < size) {
        char* const piece = bytes.data() + d.size;
        const ssize_t got = ::read(fd, piece, std::min(kPiece, size - read));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            d.error = errno;
            break;
        }
        if (got == 0) break;  // the file shrank meanwhile
        read += static_cast<std::size_t>(got);
        d.byte26 = d.byte26 || std::memchr(piece, '\x1a', static_cast<std::size_t>(got));
        d.size += removeCarriageReturns(piece, static_cast<std::size_t>(got));
        arrival.publish(d.size, false);
    }
    if (d.size > 0 && bytes[d.size - 1] != '\n') bytes[d.size++] = '\n';
    arrival.publish(d.size, true);
    d.end = std::chrono::steady_clock::now();
    return d;
}

// Reads the `size` bytes of a mapped file, on two threads from the start: the
// second takes over as the reading thread of a copied file does. Returns
// nothing when the file holds a CR or a byte 26 (the lines' scan sees them),
// which a copy of it is read without, or when the read fails: the copy's read
// then gives the same error, with the same line, as a read of the file always
// does.
std::optional<ReadResult> readMapped(std::shared_ptr<MappedInput> mapped, std::size_t size,
                                     const std::string& name, const coloreMYC& coloreA_iniziale,
                                     const coloreMYC& coloreB_iniziale, ReadPhases* phases,
                                     std::chrono::steady_clock::time_point start) {
    using Clock = std::chrono::steady_clock;
    char* const text = mapped->data();
    // Files with CR line ends show them at once: they are copied before
    // anything is read.
    constexpr std::size_t kFirstLook = 64 << 10;
    if (holdsBytesToPrepare(text, std::min(size, kFirstLook))) return std::nullopt;
    // The LF that closes the last line, where it has none: past the file,
    // in the room the mapping keeps for it.
    std::size_t n = size;
    if (text[n - 1] != '\n') {
        if (++n > LineStore::kMaxBytes) return std::nullopt;  // the copy's read decides
        mapped->whileWriting([&] { text[n - 1] = '\n'; });
    }
    const Clock::time_point mappedAt = Clock::now();

    Handover handover;
    std::thread second;
    try {
        second = std::thread([&] {
            // The first reader offers its state once it knows the family (or,
            // after a megabyte without markers, that there is none), or reads
            // on alone.
            while (!handover.offered() && !handover.cancelled.load(std::memory_order_relaxed) &&
                   handover.claimed() < n)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            takeOver(text, n, handover, coloreA_iniziale, coloreB_iniziale);
        });
    } catch (const std::system_error&) {
        // No thread to be had: one reader alone.
    }
    std::optional<Pass> pass;
    {
        Joiner joiner{second};
        try {
            pass = readPass(text, n, nullptr, likelyPoints(size), coloreA_iniziale, coloreB_iniziale,
                            second.joinable() ? &handover : nullptr);
        } catch (const LoadError&) {
            return std::nullopt;
        }
    }
    if (pass->toPrepare) return std::nullopt;
    checkGcodeText(std::string_view(text, n), name);
    if (!mapped->intact()) throw LoadError("Il file \"" + name + "\" è cambiato mentre veniva letto");
    const Clock::time_point linesDone = pass->linesDone, joined = pass->joined, secondDone = pass->secondDone;
    const std::size_t handedOverAt = pass->handedOverAt;
    ReadResult result = finishRead(std::move(mapped), n, std::move(*pass));
    if (phases) {
        const auto since = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
        *phases = {since(mappedAt), since(linesDone), since(joined), handedOverAt ? since(secondDone) : 0.0,
                   since(Clock::now()), size, handedOverAt, true};
    }
    return result;
}

// Text held in memory, moved into a prepared line buffer.
LineBuffer preparedBuffer(std::string bytes) {
    LineBuffer buffer;
    // One spare byte for the LF that may close the last line.
    buffer.reserve(bytes.size() + 1);
    buffer.assign(bytes.begin(), bytes.end());
    std::string().swap(bytes);
    prepare(buffer);
    return buffer;
}

}  // namespace

ReadResult readGcode(std::string bytes, const coloreMYC& coloreA_iniziale,
                     const coloreMYC& coloreB_iniziale) {
    return readPrepared(preparedBuffer(std::move(bytes)), coloreA_iniziale, coloreB_iniziale);
}

ReadResult readGcodeHandingOver(std::string bytes, const coloreMYC& coloreA_iniziale,
                                const coloreMYC& coloreB_iniziale, std::size_t from, std::size_t& handedOverAt,
                                bool* joined) {
    LineBuffer buffer = preparedBuffer(std::move(bytes));
    const char* const text = buffer.data();
    const std::size_t size = buffer.size();
    const auto nextLine = [&](std::size_t at) { return nextLineStart(text, size, at); };
    // The line before the first that may go to the second reader.
    std::size_t line = from > 0 ? from - 1 : 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < line && at < size; ++i) at = nextLine(at);

    handedOverAt = 0;
    Handover handover;
    std::optional<Continuation> known;
    try {
        // What the first reader knows by then: a reading of the lines before,
        // or, in a file without markers so far, the reading without them.
        const Pass before = readPass(text, at, nullptr, 0, coloreA_iniziale, coloreB_iniziale);
        known = before.reader->continuation();
        if (!known && before.unmarked && !before.unmarked->error) known = before.unmarked->reader->continuation();
    } catch (const LoadError&) {
    }
    for (; known && at < size; ++line) {
        const std::size_t end = nextLine(at);
        const auto recording = recordingAfter(*known, std::string_view(text + at, end - 1 - at));
        at = end;
        if (!recording) continue;
        if (at < size) {
            handover.offer(*known);
            std::uint64_t claimed = 0;
            handover.take(at, claimed);
            readSecond(text, size, at, *known, *recording, handover, coloreA_iniziale, coloreB_iniziale);
            handedOverAt = line + 1;
        }
        break;
    }
    Pass pass = readPass(text, size, nullptr, likelyPoints(size), coloreA_iniziale, coloreB_iniziale,
                         handedOverAt ? &handover : nullptr);
    if (joined) *joined = pass.handedOverAt != 0;
    return finishRead(std::move(buffer), std::move(pass));
}

ReadResult readGcodeFile(const std::filesystem::path& file, const coloreMYC& coloreA_iniziale,
                         const coloreMYC& coloreB_iniziale, ReadPhases* phases, InputAccess access) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto failure = [&](const char* what, int error) {
        return LoadError(std::string(what) + " il file \"" + file.string() +
                         "\": " + std::strerror(error));
    };
    const auto outOfMemory = [&] {
        return LoadError("Memoria insufficiente per leggere il file \"" + file.string() + "\"");
    };

    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw failure("Impossibile aprire", errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Only a regular file is read: a device such as /dev/zero or a pipe has
    // no size to check first and may never end.
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw failure("Impossibile leggere", errno);
    if (S_ISDIR(info.st_mode)) throw failure("Impossibile leggere", EISDIR);
    if (!S_ISREG(info.st_mode))
        throw LoadError("Impossibile leggere il file \"" + file.string() +
                        "\": non è un file regolare (un dispositivo o una pipe)");
    const auto fileSize = static_cast<std::uintmax_t>(info.st_size);
    if (fileSize > LineStore::kMaxBytes) throw tooLarge(fileSize, file.string());
    const auto size = static_cast<std::size_t>(fileSize);

    try {
        if (access.mapWhenSafe && size > 0 && size >= access.mapFrom)
            if (std::shared_ptr<MappedInput> mapped = MappedInput::mapIfSafe(fd, size))
                if (auto result = readMapped(std::move(mapped), size, file.string(), coloreA_iniziale,
                                             coloreB_iniziale, phases, start))
                    return std::move(*result);

        // A buffer one byte longer than the file, for the LF that may close
        // its last line. A file that grows meanwhile is read only as far as
        // its size said.
        LineBuffer bytes;
        bytes.reserve(size + 1);
        adviseHugePages(bytes.data(), size + 1);
        bytes.resize(size + 1);

        // The file is read on a thread of its own while this one reads the
        // lines that have arrived. Once it is all in, that thread takes over
        // the last part of the lines this one has not reached yet.
        Arrival arrival;
        Delivery delivered;
        Handover handover;
        std::thread second;
        try {
            second = std::thread([&] {
                delivered = deliver(fd, size, bytes, arrival);
                if (!delivered.error && !delivered.byte26)
                    takeOver(bytes.data(), delivered.size, handover, coloreA_iniziale, coloreB_iniziale);
            });
        } catch (const std::system_error&) {
            delivered = deliver(fd, size, bytes, arrival);  // no thread to be had: one after the other
        }
        std::optional<Pass> pass;
        std::exception_ptr readError;
        {
            Joiner joiner{second};
            try {
                pass = readPass(bytes.data(), size + 1, &arrival, likelyPoints(size), coloreA_iniziale,
                                coloreB_iniziale, second.joinable() ? &handover : nullptr);
            } catch (...) {
                readError = std::current_exception();
            }
        }
        if (delivered.error) throw failure("Impossibile leggere", delivered.error);
        bytes.resize(delivered.size);
        // Not G-code at all: that is the reason to give, before any the
        // lines gave.
        checkGcodeText(std::string_view(bytes.data(), bytes.size()), file.string());
        if (readError) std::rethrow_exception(readError);
        // A DOS end mark cuts the input: it is read again, as far as the mark.
        if (delivered.byte26) {
            const std::size_t end = inputEnd(bytes.data(), bytes.size());
            if (end < bytes.size()) {
                pass.reset();
                bytes.resize(end);
                prepare(bytes);
                return readPrepared(std::move(bytes), coloreA_iniziale, coloreB_iniziale);
            }
        }
        if (bytes.size() > LineStore::kMaxBytes) throw tooLarge(bytes.size(), file.string());
        const Clock::time_point linesDone = pass->linesDone, joined = pass->joined, secondDone = pass->secondDone;
        const std::size_t handedOverAt = pass->handedOverAt;
        ReadResult result = finishRead(std::move(bytes), std::move(*pass));
        if (phases) {
            const auto since = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
            *phases = {since(delivered.end), since(linesDone), since(joined),
                       handedOverAt ? since(secondDone) : 0.0, since(Clock::now()), size, handedOverAt};
        }
        return result;
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    }
}

void installLoad(WorkingState& state, ReadResult&& result) {
    using std::swap;
    const std::size_t layers = result.plannedLayers;
    swap(state.codice, result.codice);
    swap(state.posizione_layer, result.posizione_layer);
    swap(state.list_punti, result.list_punti);
    swap(state.N_estrusori, result.N_estrusori);
    swap(state.family, result.family);
    swap(state.layerStarts, result.layerStarts);
    swap(state.bounds, result.bounds);
    swap(state.cont_layer, result.cont_layer);
    // The state's own list, over the new path and its layers.
    state.colori = planColours(state, layers);
}

}  // namespace pigmenta
