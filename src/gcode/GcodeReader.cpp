#include "gcode/GcodeReader.h"

#include "model/ConversionError.h"
#include "model/TextRoutines.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pigmenta {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The marks of one line, as offsets from its start.
struct Marks {
    std::size_t length = 0;   // where the '\n' that ends the line lies
    std::size_t semi = npos;  // first ';', or npos
    std::size_t x = npos;     // first X, Y and Z before the first ';', or npos
    std::size_t y = npos;
    std::size_t z = npos;
    bool g0 = false;          // "G0" anywhere in the line
};

// Finds the end of the line starting at `line` and its marks in one pass.
// A '\n' lies at or before `bufferEnd` - 1; nothing at or after `bufferEnd`
// is read.
Marks scanLine(const char* line, const char* bufferEnd) {
    Marks m;
    std::size_t off = 0;
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i semi = _mm_set1_epi8(';');
    const __m128i xs = _mm_set1_epi8('X');
    const __m128i ys = _mm_set1_epi8('Y');
    const __m128i zs = _mm_set1_epi8('Z');
    const __m128i gs = _mm_set1_epi8('G');
    const __m128i zeros = _mm_set1_epi8('0');
    const auto mask = [](__m128i v, __m128i c) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
    };
    // 17 bytes: the byte after the chunk tells a 'G' in its last place.
    while (bufferEnd - (line + off) >= 17) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + off));
        const unsigned newline = mask(v, nl);
        const unsigned inLine = newline ? (1u << __builtin_ctz(newline)) - 1 : 0xFFFFu;
        if (!m.g0) {
            const unsigned g = mask(v, gs) & inLine;
            if (g) {
                const unsigned next = (mask(v, zeros) >> 1) | (line[off + 16] == '0' ? 0x8000u : 0);
                m.g0 = (g & next) != 0;
            }
        }
        if (m.semi == npos) {
            unsigned command = inLine;
            const unsigned s = mask(v, semi) & inLine;
            if (s) {
                m.semi = off + static_cast<unsigned>(__builtin_ctz(s));
                command = (1u << __builtin_ctz(s)) - 1;
            }
            const unsigned x = mask(v, xs) & command;
            const unsigned y = mask(v, ys) & command;
            const unsigned z = mask(v, zs) & command;
            if (x && m.x == npos) m.x = off + static_cast<unsigned>(__builtin_ctz(x));
            if (y && m.y == npos) m.y = off + static_cast<unsigned>(__builtin_ctz(y));
            if (z && m.z == npos) m.z = off + static_cast<unsigned>(__builtin_ctz(z));
        }
        if (newline) {
            m.length = off + static_cast<unsigned>(__builtin_ctz(newline));
            return m;
        }
        off += 16;
    }
#endif
    for (;; ++off) {
        const char c = line[off];
        if (c == '\n') break;
        // A 'G' is not the '\n', so the byte after it exists.
        if (c == 'G' && line[off + 1] == '0') m.g0 = true;
        if (m.semi != npos) continue;
        if (c == ';') m.semi = off;
        else if (c == 'X' && m.x == npos) m.x = off;
        else if (c == 'Y' && m.y == npos) m.y = off;
        else if (c == 'Z' && m.z == npos) m.z = off;
    }
    m.length = off;
    return m;
}

// What one pass over the whole input learns before the lines are read.
struct Survey {
    std::size_t end = 0;    // where the input ends: its size, or the first byte 26
    std::size_t lines = 0;  // '\n' bytes before `end`
    bool cr = false;        // a CR lies before `end`
};

Survey survey(const char* text, std::size_t size) {
    Survey s;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Blocks of at most 255 chunks of 16 bytes: sixteen byte counters of
    // '\n' cannot overflow within a block. A block holding a byte 26 is left
    // to the byte loop below.
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i sub = _mm_set1_epi8('\x1a');
    while (i + 16 <= size) {
        __m128i counters = _mm_setzero_si128();
        __m128i crs = _mm_setzero_si128();
        __m128i subs = _mm_setzero_si128();
        std::size_t j = i;
        for (int round = 0; round < 255 && j + 16 <= size; ++round, j += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(v, nl));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
            subs = _mm_or_si128(subs, _mm_cmpeq_epi8(v, sub));
        }
        if (_mm_movemask_epi8(subs)) break;
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        s.lines += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                   static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        s.cr = s.cr || _mm_movemask_epi8(crs) != 0;
        i = j;
    }
#endif
    for (; i < size && text[i] != '\x1a'; ++i) {
        s.lines += text[i] == '\n';
        s.cr = s.cr || text[i] == '\r';
    }
    s.end = i;
    return s;
}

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
    // are read here with the same arithmetic as tryStrTosingle, which takes
    // every other text. The powers of ten are those its loop builds.
    static constexpr double kMultiplo[] = {10, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    const char* q = p;
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    std::int64_t value = 0;
    const char* digitsBegin = q;
    while (digit(*q)) value = value * 10 + (*q++ - '0');
    const auto digits = q - digitsBegin;
    if (*q == '.') {
        const char* fractionBegin = ++q;
        while (digit(*q)) value = value * 10 + (*q++ - '0');
        const auto fraction = q - fractionBegin;
        if ((q == end || *q == ' ' || *q == letter) && digits + fraction <= 8) {
            // An empty fraction reads as "0": the value times 10, over 10.
            if (fraction == 0) value *= 10;
            if (negative) value = -value;
            return static_cast<float>(static_cast<double>(value) / kMultiplo[fraction]);
        }
    } else if ((q == end || *q == ' ' || *q == letter) && digits <= 8) {
        if (negative) value = -value;
        return static_cast<float>(value);  // no digits: 0
    }
    return axisValueSlow(p, end, letter);
}

// The value after the first `letter` of `text`, 0 when there is none.
float axisValueIn(std::string_view text, char letter) {
    const std::size_t at = text.find(letter);
    if (at == npos) return 0.0f;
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
    void line(const char* text, const Marks& marks, std::size_t number) {
        const std::string_view stored(text, marks.length);
        std::string_view parola = stored;
        // X, Y and Z count only in [axesBegin, axesEnd): the command part, the
        // text before the first ';'. Header comments such as ";MINX:93.8"
        // would otherwise move the axes.
        std::size_t axesBegin = 0;
        std::size_t axesEnd = marks.semi == npos ? marks.length : marks.semi;
        std::size_t x = marks.x, y = marks.y, z = marks.z;
        bool g0 = marks.g0;

        // Every layer marker and feature text holds a ';'.
        if (marks.semi != npos && stored.find(";LAYER", marks.semi) != npos) {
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
                return at == npos ? npos : axesBegin + at;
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
        if (x != npos) X_.set(text + x + 1, axesStop);
        if (y != npos) Y_.set(text + y + 1, axesStop);
        if (z != npos) Z_.set(text + z + 1, axesStop);

        if (primo_ && g0) {
            X0_ = X_.value();
            Y0_ = Y_.value();
            primo_ = false;
        }

        if (!parola.empty() && parola[0] == ';') featureLine(parola);

        if (stampa_ && x != npos && y != npos)
            append(X_.value(), Y_.value(), Z_.value(), g0);

        previous_ = stored;
    }

    void finish() {
        // A last layer number of -2 or less has no place for the end entry;
        // the index then keeps just that entry, at 0.
        ++cont_layer_;
        append(X_.value(), Y_.value(), Z_.value(), true);
        const std::size_t end = static_cast<std::size_t>(std::max(cont_layer_, 0));
        r_.posizione_layer.resize(end + 1);
        r_.posizione_layer[end] = static_cast<std::int32_t>(r_.list_punti.size());
        r_.cont_layer = cont_layer_;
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

}  // namespace

namespace {

// The lines are kept with 32-bit offsets: larger inputs are refused whole.
LoadError tooLarge(std::uintmax_t size, const std::string& file) {
    return LoadError("Il file" + (file.empty() ? std::string() : " \"" + file + "\"") +
                     " è troppo grande: " + std::to_string(size) + " byte (massimo " +
                     std::to_string(LineStore::kMaxBytes) + ")");
}

}  // namespace

namespace {

ReadResult readLines(LineBuffer bytes, const coloreMYC& coloreA_iniziale,
                     const coloreMYC& coloreB_iniziale) {
    // A byte 26 ends the input; closing an unterminated last line with LF
    // reads it exactly as before (a trailing lone CR included) and gives
    // every line its '\n'.
    const Survey input = survey(bytes.data(), bytes.size());
    bytes.resize(input.end);
    std::size_t lines = input.lines;
    if (!bytes.empty() && bytes.back() != '\n') {
        bytes.push_back('\n');
        ++lines;
    }
    if (bytes.size() > LineStore::kMaxBytes) throw tooLarge(bytes.size(), "");
    const bool hasCR = input.cr;
    char* const buffer = bytes.data();
    const std::size_t size = bytes.size();
    const char* const bufferEnd = buffer + size;

    ReadResult result;
    std::vector<LineStore::Offset> starts;
    starts.reserve(lines);
    adviseHugePages(starts.data(), lines * sizeof(LineStore::Offset));
    // Every line adds at most one point (a wall marker its start point, any
    // other line its own), so this never moves the points; the pages of the
    // unused tail are never touched.
    result.list_punti.reserve(lines + 1);
    adviseHugePages(result.list_punti.data(), (lines + 1) * sizeof(Punto));

    Reader reader(result, coloreA_iniziale, coloreB_iniziale);

    // The lines are compacted in place: dropping a CR shifts the rest of the
    // buffer left, so every stored line is followed by exactly one '\n' and
    // views of earlier lines stay valid.
    std::size_t read = 0, write = 0;
    while (read < size) {
        const std::size_t start = write;
        if (hasCR) {
            const char* nl = static_cast<const char*>(std::memchr(buffer + read, '\n', size - read));
            const std::size_t lineEnd = static_cast<std::size_t>(nl - buffer);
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
            read = lineEnd + 1;
        }
        const Marks marks = scanLine(buffer + start, bufferEnd);
        write = start + marks.length + 1;
        if (!hasCR) read = write;
        starts.push_back(static_cast<LineStore::Offset>(start));
        reader.line(buffer + start, marks, starts.size());
    }
    bytes.resize(write);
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

    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure("Impossibile aprire");

    LineBuffer bytes;
    try {
        struct stat info {};
        // A regular file is read in one go into a buffer one byte longer than
        // the file: the spare byte lets the read see the end and leaves room
        // for the LF that closes an unterminated last line.
        std::size_t capacity = 64 * 1024;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            const auto size = static_cast<std::uintmax_t>(info.st_size);
            if (size > LineStore::kMaxBytes) throw tooLarge(size, file.string());
            capacity = static_cast<std::size_t>(size) + 1;
        }
        bytes.reserve(capacity);
        adviseHugePages(bytes.data(), capacity);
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
            if (filled > LineStore::kMaxBytes) throw tooLarge(filled, file.string());
        }
        bytes.resize(filled);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);

    return readLines(std::move(bytes), coloreA_iniziale, coloreB_iniziale);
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
