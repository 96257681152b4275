#include "gcode/GcodeReader.h"

#include "model/ConversionError.h"
#include "model/TextRoutines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pigmenta {

namespace {

// The text before the first ';' of a line: the only part whose X, Y and Z
// count. Header comments such as ";MINX:93.8" would otherwise move the axes.
std::string_view commandPart(std::string_view line) {
    const void* semi = std::memchr(line.data(), ';', line.size());
    return semi ? line.substr(0, static_cast<const char*>(semi) - line.data()) : line;
}

// The value text after the first `letter` of `text`: up to the next blank,
// the next same letter or the end. Empty when the letter is absent.
std::string_view valueAfter(std::string_view text, char letter) {
    return split(split(text, letter, 2), ' ', 1);
}

// An axis value never stops a load: a text that is no number reads as 0.
float axisValue(std::string_view text) {
    return tryStrTosingle(text).value_or(0.0f);
}

class Reader {
public:
    Reader(ReadResult& result, const coloreMYC& coloreA_iniziale,
           const coloreMYC& coloreB_iniziale)
        : r_(result),
          coloreA_iniziale_(coloreA_iniziale),
          coloreB_iniziale_(coloreB_iniziale),
          colore_(coloreA_iniziale) {}

    // One stored line (a view into the line buffer, which stays put for the
    // whole read), with its number counted from 1.
    void line(std::string_view stored, std::size_t number) {
        std::string_view parola = stored;
        std::string_view axes = commandPart(stored);

        // Every layer marker and feature text holds a ';'.
        if (axes.size() != stored.size()) {
            if (stored.find(";LAYER", axes.size()) != std::string_view::npos) {
                parola = split(stored, ':', 2);
                layerLine(split(parola, ' ', 1), stored, number);
                axes = commandPartOf(parola, stored, axes.size());
            }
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

        bool hasX = false, hasY = false;
        if (!axes.empty()) {
            for (char c : axes) {
                hasX |= c == 'X';
                hasY |= c == 'Y';
            }
            if (hasX) X_ = axisValue(valueAfter(axes, 'X'));
            if (hasY) Y_ = axisValue(valueAfter(axes, 'Y'));
            if (std::memchr(axes.data(), 'Z', axes.size())) Z_ = axisValue(valueAfter(axes, 'Z'));
        }

        if (primo_ && contains(parola, "G0")) {
            X0_ = X_;
            Y0_ = Y_;
            primo_ = false;
        }

        if (!parola.empty() && parola[0] == ';') featureLine(parola);

        if (stampa_ && hasX && hasY) append(X_, Y_, Z_, contains(parola, "G0"));

        previous_ = stored;
    }

    void finish() {
        // A last layer number of -2 or less has no place for the end entry;
        // the index then keeps just that entry, at 0.
        ++cont_layer_;
        append(X_, Y_, Z_, true);
        const std::size_t end = static_cast<std::size_t>(std::max(cont_layer_, 0));
        r_.posizione_layer.resize(end + 1);
        r_.posizione_layer[end] = static_cast<std::int32_t>(r_.list_punti.size());
        r_.cont_layer = cont_layer_;
    }

private:
    // The part of `parola` (a view into `stored`) that lies before the line's
    // first ';' at `commandEnd`: a layer line's own text is comment text.
    static std::string_view commandPartOf(std::string_view parola, std::string_view stored,
                                          std::size_t commandEnd) {
        if (parola.empty()) return {};
        const std::size_t offset = static_cast<std::size_t>(parola.data() - stored.data());
        if (offset >= commandEnd) return {};
        return parola.substr(0, commandEnd - offset);
    }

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
            const std::string_view before = commandPart(previous_);
            const float X1 = axisValue(valueAfter(before, 'X'));
            const float Y1 = axisValue(valueAfter(before, 'Y'));
            append(X1, Y1, Z_, true);
        } else if (parola == ";TYPE:SKIN") {
            stampa_ = true;
        } else if (parola == ";TYPE:SKIRT" || parola == ";TYPE:FILL" ||
                   parola == ";TYPE:SUPPORT" || parola == ";RAFT") {
            stampa_ = false;
        }
    }

    void append(float x, float y, float z, bool start) {
        Punto& p = r_.list_punti.emplace_back();
        p.Coordinate.X = static_cast<float>((static_cast<double>(x) - X0_) / 20.0);
        p.Coordinate.Y = static_cast<float>((static_cast<double>(y) - Y0_) / 20.0);
        p.Coordinate.Z = static_cast<float>(static_cast<double>(z) / 20.0);
        p.estrusore = Estrusore_;
        p.Layer = cont_layer_;
        p.colore = colore_;
        p.start = start;
    }

    ReadResult& r_;
    const coloreMYC& coloreA_iniziale_;
    const coloreMYC& coloreB_iniziale_;
    float X_ = 0, Y_ = 0, Z_ = 0;
    float X0_ = 0, Y0_ = 0;
    bool stampa_ = false;
    bool primo_ = true;
    std::int32_t cont_layer_ = 0;
    coloreMYC colore_;
    std::uint8_t Estrusore_ = 0;
    std::string_view previous_;
};

std::size_t countLines(std::string_view text) {
    std::size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(nl) + 1;
    }
    return lines;
}

}  // namespace

ReadResult readGcode(std::string bytes, const coloreMYC& coloreA_iniziale,
                     const coloreMYC& coloreB_iniziale) {
    if (const auto eof = bytes.find('\x1a'); eof != std::string::npos) bytes.resize(eof);
    // Closing an unterminated last line with LF reads it exactly as before,
    // a trailing lone CR included, and gives every line its '\n'.
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
    const bool hasCR = bytes.find('\r') != std::string::npos;

    ReadResult result;
    std::vector<std::size_t> starts;
    starts.reserve(countLines(bytes));

    Reader reader(result, coloreA_iniziale, coloreB_iniziale);

    // The lines are compacted in place: dropping a CR shifts the rest of the
    // buffer left, so every stored line is followed by exactly one '\n' and
    // views of earlier lines stay valid.
    char* const buffer = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t read = 0, write = 0;
    while (read < size) {
        const char* nl = static_cast<const char*>(std::memchr(buffer + read, '\n', size - read));
        const std::size_t lineEnd = static_cast<std::size_t>(nl - buffer);
        const std::size_t start = write;
        if (!hasCR) {
            write = lineEnd;
        } else {
            std::size_t from = read;
            while (from < lineEnd) {
                const void* cr = std::memchr(buffer + from, '\r', lineEnd - from);
                const std::size_t pieceEnd =
                    cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer) : lineEnd;
                if (write != from) std::memmove(buffer + write, buffer + from, pieceEnd - from);
                write += pieceEnd - from;
                from = pieceEnd + (cr ? 1 : 0);
            }
            buffer[write] = '\n';
        }
        starts.push_back(start);
        reader.line(std::string_view(buffer + start, write - start), starts.size());
        ++write;
        read = lineEnd + 1;
    }
    bytes.resize(write);
    reader.finish();

    result.codice = LineStore(std::move(bytes), std::move(starts));
    return result;
}

ReadResult readGcodeFile(const std::filesystem::path& file, const coloreMYC& coloreA_iniziale,
                         const coloreMYC& coloreB_iniziale) {
    const auto failure = [&](const char* what) {
        const int error = errno;
        return LoadError(std::string(what) + " il file \"" + file.string() +
                         "\": " + std::strerror(error));
    };

    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure("Impossibile aprire");

    std::string bytes;
    try {
        struct stat info {};
        // A regular file is read in one go into a buffer one byte longer than
        // the file: the spare byte lets the read see the end and leaves room
        // for the LF that closes an unterminated last line.
        std::size_t capacity = 64 * 1024;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            capacity = static_cast<std::size_t>(info.st_size) + 1;
        bytes.resize(capacity);
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw failure("Impossibile leggere");
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);

    return readGcode(std::move(bytes), coloreA_iniziale, coloreB_iniziale);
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
