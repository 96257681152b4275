#include "gcode/GcodeReader.h"

#include "gcode/InputCheck.h"
#include "gcode/LineScan.h"
#include "model/ConversionError.h"
#include "model/TextRoutines.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pigmenta {

namespace {

// Large buffers are filled page by page; on huge pages that costs far fewer
// page faults. Only a hint: nothing changes where the system ignores it.
void adviseHugePages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The lines are kept with 32-bit offsets: larger inputs are refused whole.
LoadError tooLarge(std::uintmax_t size, const std::string& file) {
    return LoadError("Il file" + (file.empty() ? std::string() : " \"" + file + "\"") +
                     " è troppo grande: " + std::to_string(size) + " byte (massimo " +
                     std::to_string(LineStore::kMaxBytes) + ")");
}

// The value of an axis letter whose value text starts at `p`: the text up to
// the next blank, the next same letter or `end`. A text that is no number
// reads as 0: an axis value never stops a load.
[[gnu::noinline]] float axisValueSlow(const char* p, const char* end, char letter) {
    const char* stop = p;
    while (stop != end && *stop != ' ' && *stop != letter) ++stop;
    return tryStrTosingle(std::string_view(p, static_cast<std::size_t>(stop - p))).value_or(0.0f);
}

// `*end` must be a ';', ':' or '\n' (the text ends where a line's command
// part, a field or the line ends), so the digit loops need no bound.
inline float axisValue(const char* p, const char* end, char letter) {
    // Plain numbers (sign, digits, one point, digits; at most eight digits)
    // are read here to the same float as tryStrTosingle, which takes every
    // other text. It divides by a power of ten in double; multiplying by the
    // double nearest the inverse can land one step away in double, but for
    // every value of at most eight digits and every fraction length the
    // float is the same (checked for all of them), and a multiplication
    // costs a fraction of a division.
    static constexpr double kInverso[] = {1, 1 / 10.0, 1 / 100.0, 1 / 1e3, 1 / 1e4,
                                          1 / 1e5, 1 / 1e6, 1 / 1e7, 1 / 1e8};
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    const char* q = p;
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    // Unsigned: a long digit run wraps harmlessly; it is only used for
    // eight digits or fewer, and longer texts go to the general reader.
    std::uint64_t value = 0;
    const char* digitsBegin = q;
    while (digit(*q)) value = value * 10 + (*q++ - '0');
    const auto digits = q - digitsBegin;
    if (*q == '.') {
        const char* fractionBegin = ++q;
        while (digit(*q)) value = value * 10 + (*q++ - '0');
        const auto fraction = q - fractionBegin;
        if ((q == end || *q == ' ' || *q == letter) && digits + fraction <= 8) {
            // An empty fraction reads as "0": the value times 10, over 10,
            // which is the value itself.
            const double signedValue = negative ? -static_cast<double>(value) : static_cast<double>(value);
            return static_cast<float>(signedValue * kInverso[fraction]);
        }
    } else if ((q == end || *q == ' ' || *q == letter) && digits <= 8) {
        const double signedValue = negative ? -static_cast<double>(value) : static_cast<double>(value);
        return static_cast<float>(signedValue);  // no digits: 0
    }
    return axisValueSlow(p, end, letter);
}

// The value after the first `letter` of `text`, 0 when there is none.
float axisValueIn(std::string_view text, char letter) {
    const std::size_t at = text.find(letter);
    if (at == std::string_view::npos) return 0.0f;
    return axisValue(text.data() + at + 1, text.data() + text.size(), letter);
}

class Reader {
public:
    Reader(ReadResult& result, const coloreMYC& coloreA_iniziale,
           const coloreMYC& coloreB_iniziale)
        : r_(result),
          coloreA_iniziale_(coloreA_iniziale),
          coloreB_iniziale_(coloreB_iniziale),
          colore_(coloreA_iniziale) {}

    // One stored line (it stays in place for the whole read), its marks and
    // its number counted from 1.
    void line(const char* text, const LineMarks& marks, std::size_t number) {
        const std::string_view stored(text, marks.length);
        std::string_view parola = stored;
        // X, Y and Z count only in [axesBegin, axesEnd): the command part, the
        // text before the first ';'. Header comments such as ";MINX:93.8"
        // would otherwise move the axes.
        std::size_t axesBegin = 0;
        std::size_t axesEnd = marks.semi == kNoMark ? marks.length : marks.semi;
        std::size_t x = marks.x, y = marks.y, z = marks.z;
        bool g0 = marks.g0;

        // Every layer marker and feature text holds a ';'.
        if (marks.semi != kNoMark && stored.find(";LAYER", marks.semi) != std::string_view::npos) {
            parola = split(stored, ':', 2);
            layerLine(split(parola, ' ', 1), stored, number);
            // The rest of the rules see the text after the colon; its axes
            // are the part of it that lies in the command part.
            axesBegin = parola.empty() ? axesEnd
                                       : static_cast<std::size_t>(parola.data() - stored.data());
            axesEnd = std::max(axesBegin, std::min(axesEnd, axesBegin + parola.size()));
            const std::string_view axes = stored.substr(axesBegin, axesEnd - axesBegin);
            const auto first = [&](char letter) {
                const std::size_t at = axes.find(letter);
                return at == std::string_view::npos ? kNoMark : axesBegin + at;
            };
            x = first('X');
            y = first('Y');
            z = first('Z');
            g0 = contains(parola, "G0");
        }

        if (parola.size() == 2 && parola[0] == 'T') {
            if (parola[1] == '0') {
                colore_ = coloreA_iniziale_;
                Estrusore_ = 0;
            } else if (parola[1] == '1') {
                Estrusore_ = 1;
                colore_ = coloreB_iniziale_;
                r_.N_estrusori = 2;
            }
        }

        const char* const axesStop = text + axesEnd;
        if (x != kNoMark) X_.set(text + x + 1, axesStop);
        if (y != kNoMark) Y_.set(text + y + 1, axesStop);
        if (z != kNoMark) Z_.set(text + z + 1, axesStop);

        if (primo_ && g0) {
            X0_ = X_.value();
            Y0_ = Y_.value();
            primo_ = false;
        }

        if (!parola.empty() && parola[0] == ';') featureLine(parola);

        if (stampa_ && x != kNoMark && y != kNoMark)
            append(X_.value(), Y_.value(), Z_.value(), g0);

        previous_ = stored;
    }

    void finish() {
        // After a last layer number of -2 or less the end entry has no place
        // of its own; it then goes to place 0 and the index holds just it.
        ++cont_layer_;
        append(X_.value(), Y_.value(), Z_.value(), true);
        const std::size_t end = static_cast<std::size_t>(std::max(cont_layer_, 0));
        r_.posizione_layer.resize(end + 1);
        r_.posizione_layer[end] = static_cast<std::int32_t>(r_.list_punti.size());
        r_.cont_layer = cont_layer_;
        r_.X0 = X0_;
        r_.Y0 = Y0_;
    }

private:
    void layerLine(std::string_view numberText, std::string_view stored, std::size_t number) {
        const auto layer = tryStrToInt(numberText);
        if (!layer) throw LoadError(ConversionError(numberText).what(), number, stored);
        if (*layer > kMaxLayerNumber)
            throw LoadError("Numero di layer troppo grande: " + std::to_string(*layer) +
                                " (massimo " + std::to_string(kMaxLayerNumber) + ")",
                            number, stored);
        cont_layer_ = *layer;
        if (*layer >= 0) {
            const auto entry = static_cast<std::size_t>(*layer);
            r_.posizione_layer.resize(entry + 1);
            r_.posizione_layer[entry] = static_cast<std::int32_t>(r_.list_punti.size());
        }
    }

    void featureLine(std::string_view parola) {
        if (parola == ";TYPE:WALL-INNER") {
            stampa_ = false;
        } else if (parola == ";TYPE:WALL-OUTER") {
            stampa_ = true;
            // The wall starts where the line before the marker left the
            // nozzle; that line was read while recording was off. With no
            // line before, the start is (0, 0).
            const std::string_view before = previous_.substr(0, previous_.find(';'));
            append(axisValueIn(before, 'X'), axisValueIn(before, 'Y'), Z_.value(), true);
        } else if (parola == ";TYPE:SKIN") {
            stampa_ = true;
        } else if (parola == ";TYPE:SKIRT" || parola == ";TYPE:FILL" ||
                   parola == ";TYPE:SUPPORT" || parola == ";RAFT") {
            stampa_ = false;
        }
    }

    void append(float x, float y, float z, bool start) {
        // Built in place from every field: no zero-filling first.
        r_.list_punti.emplace_back(
            Point3D{static_cast<float>((static_cast<double>(x) - X0_) / 20.0),
                    static_cast<float>((static_cast<double>(y) - Y0_) / 20.0),
                    static_cast<float>(static_cast<double>(z) / 20.0)},
            Estrusore_, cont_layer_, colore_, start);
    }

    ReadResult& r_;
    const coloreMYC& coloreA_iniziale_;
    const coloreMYC& coloreB_iniziale_;
    // The latest X, Y and Z. Most values are overwritten before anything
    // uses them, so a value text is only read when it is needed.
    template <char Letter>
    class Axis {
    public:
        void set(const char* text, const char* end) {
            text_ = text;
            end_ = end;
        }
        float value() {
            if (text_) {
                value_ = axisValue(text_, end_, Letter);
                text_ = nullptr;
            }
            return value_;
        }

    private:
        const char* text_ = nullptr;  // unread value text in the line buffer
        const char* end_ = nullptr;
        float value_ = 0;
    };
    Axis<'X'> X_;
    Axis<'Y'> Y_;
    Axis<'Z'> Z_;
    float X0_ = 0, Y0_ = 0;
    bool stampa_ = false;
    bool primo_ = true;
    std::int32_t cont_layer_ = 0;
    coloreMYC colore_;
    std::uint8_t Estrusore_ = 0;
    std::string_view previous_;
};

ReadResult readLines(LineBuffer bytes, const coloreMYC& coloreA_iniziale,
                     const coloreMYC& coloreB_iniziale) {
    const InputSurvey input = surveyInput(bytes.data(), bytes.size());
    bytes.resize(input.end);  // a byte 26 ends the input
    std::size_t lines = input.lines;
    // Closing an unterminated last line with LF reads it as it was (a lone CR
    // at its end included) and gives every line its '\n'.
    if (!bytes.empty() && bytes.back() != '\n') {
        bytes.push_back('\n');
        ++lines;
    }
    // Every CR goes: before a LF it belongs to the line end, elsewhere it is
    // dropped from its line. The rest of the buffer shifts left in place.
    if (input.cr) bytes.resize(removeCarriageReturns(bytes.data(), bytes.size()));
    if (bytes.size() > LineStore::kMaxBytes) throw tooLarge(bytes.size(), "");

    ReadResult result;
    std::vector<LineStore::Offset> starts;
    starts.reserve(lines);
    adviseHugePages(starts.data(), lines * sizeof(LineStore::Offset));
    // Every line adds at most one point (a wall marker its start point, any
    // other line its own), so the points never move; the pages of the unused
    // tail are never touched.
    result.list_punti.reserve(lines + 1);
    adviseHugePages(result.list_punti.data(), (lines + 1) * sizeof(Punto));

    Reader reader(result, coloreA_iniziale, coloreB_iniziale);
    const char* const text = bytes.data();
    forEachLine(text, bytes.size(), [&](std::size_t start, const LineMarks& marks) {
        starts.push_back(static_cast<LineStore::Offset>(start));
        reader.line(text + start, marks, starts.size());
    });
    reader.finish();

    result.codice = LineStore(std::move(bytes), std::move(starts));
    return result;
}

}  // namespace

ReadResult readGcode(std::string bytes, const coloreMYC& coloreA_iniziale,
                     const coloreMYC& coloreB_iniziale) {
    LineBuffer buffer;
    // One spare byte for the LF that may close the last line.
    buffer.reserve(bytes.size() + 1);
    buffer.assign(bytes.begin(), bytes.end());
    std::string().swap(bytes);
    return readLines(std::move(buffer), coloreA_iniziale, coloreB_iniziale);
}

ReadResult readGcodeFile(const std::filesystem::path& file, const coloreMYC& coloreA_iniziale,
                         const coloreMYC& coloreB_iniziale) {
    const auto failure = [&](const char* what) {
        const int error = errno;
        return LoadError(std::string(what) + " il file \"" + file.string() +
                         "\": " + std::strerror(error));
    };

    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw failure("Impossibile aprire");

    LineBuffer bytes;
    const auto outOfMemory = [&] {
        return LoadError("Memoria insufficiente per leggere il file \"" + file.string() + "\"");
    };
    try {
        // Only a regular file is read: a device such as /dev/zero or a pipe
        // has no size to check first and may never end.
        struct stat info {};
        if (::fstat(fd, &info) != 0) throw failure("Impossibile leggere");
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            throw failure("Impossibile leggere");
        }
        if (!S_ISREG(info.st_mode))
            throw LoadError("Impossibile leggere il file \"" + file.string() +
                            "\": non è un file regolare (un dispositivo o una pipe)");
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        if (size > LineStore::kMaxBytes) throw tooLarge(size, file.string());
        // One read into a buffer one byte longer than the file: the spare
        // byte lets the read see the end and leaves room for the LF that
        // closes an unterminated last line. A file that grows meanwhile is
        // read only as far as its size said.
        const std::size_t capacity = static_cast<std::size_t>(size) + 1;
        bytes.reserve(capacity);
        adviseHugePages(bytes.data(), capacity);
        bytes.resize(capacity);
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<std::size_t>(size) - filled);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw failure("Impossibile leggere");
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        throw outOfMemory();
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);

    checkGcodeText(std::string_view(bytes.data(), bytes.size()), file.string());
    try {
        return readLines(std::move(bytes), coloreA_iniziale, coloreB_iniziale);
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    }
}

void installLoad(WorkingState& state, ReadResult&& result) {
    using std::swap;
    swap(state.codice, result.codice);
    swap(state.posizione_layer, result.posizione_layer);
    swap(state.list_punti, result.list_punti);
    swap(state.N_estrusori, result.N_estrusori);
    swap(state.cont_layer, result.cont_layer);
}

}  // namespace pigmenta
