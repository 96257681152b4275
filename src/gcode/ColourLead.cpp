#include "gcode/ColourLead.h"

#include "gcode/ToolLine.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace pigmenta {

ColourLeadError::ColourLeadError(std::size_t lineIndex, std::string_view lineText)
    : std::runtime_error("a colour-change lead needs a file that extrudes by length; this one sets volumetric "
                         "extrusion at line " +
                         std::to_string(lineIndex + 1) + ": " + std::string(lineText)),
      lineIndex_(lineIndex),
      lineText_(lineText) {}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of a command's parameters that the lead needs.
struct Words {
    bool x = false, y = false;
    bool hasE = false, hasD = false, hasS = false;
    bool any = false;  // any parameter word at all
    double e = 0, d = 0, s = 0;
};

// Reads a number at text[i...] (an optional sign, digits, a point); false when
// there is none. Moves i past what it read.
bool readNumber(std::string_view text, std::size_t& i, double& value) {
    // Plain decimals of up to 15 digits are the rule in G-code: their digits
    // as an integer over a power of ten is one correctly rounded division,
    // the same value from_chars gives, at a fraction of its cost.
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t j = i;
    bool negative = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) negative = text[j++] == '-';
    std::uint64_t digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; j < text.size(); ++j) {
        const char c = text[j];
        if (isDigit(c)) {
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            ++count;
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (count == 0) return false;
    if (count <= 15) {
        const double magnitude = static_cast<double>(digits) / kPowers[decimals];
        value = negative ? -magnitude : magnitude;
        i = j;
        return true;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first < last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value)) return false;
    i = static_cast<std::size_t>(end - text.data());
    return true;
}

// Parameter words after the command word, at text[i...]. Only E, D and S
// values are read; the others are stepped over.
Words readWords(std::string_view text, std::size_t i) {
    Words w;
    while (i < text.size()) {
        const char letter = text[i++];
        if (!isUpper(letter)) continue;
        w.any = true;
        double value = 0;
        switch (letter) {
            case 'X': w.x = true; break;
            case 'Y': w.y = true; break;
            case 'E':
                if (readNumber(text, i, value)) w.hasE = true, w.e = value;
                break;
            case 'D':
                if (readNumber(text, i, value)) w.hasD = true, w.d = value;
                break;
            case 'S':
                if (readNumber(text, i, value)) w.hasS = true, w.s = value;
                break;
            default: break;
        }
    }
    return w;
}

// The extrusion state of the walk, as the firmware keeps it.
class Extrusion {
public:
    // Reads one line; returns the filament length the line extrudes in a move
    // with X or Y (0 for anything else). Sets `volumetric` when the line turns
    // on volumetric extrusion.
    double read(std::string_view line, bool& volumetric) {
        volumetric = false;
        if (const void* semicolon = std::memchr(line.data(), ';', line.size()))
            line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(semicolon) - line.data()));
        std::size_t i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i + 1 < line.size() && line[i] == 'N' && isDigit(line[i + 1])) {
            ++i;
            while (i < line.size() && isDigit(line[i])) ++i;
            while (i < line.size() && isBlank(line[i])) ++i;
        }
        if (i + 1 >= line.size()) return 0;
        const char kind = line[i];
        if (kind != 'G' && kind != 'M') return 0;
        ++i;
        if (!isDigit(line[i])) return 0;
        unsigned code = 0;
        while (i < line.size() && isDigit(line[i])) {
            code = code * 10 + static_cast<unsigned>(line[i] - '0');
            if (code > 100000) return 0;
            ++i;
        }
        // A sub-code (G29.1) or a longer word is another command.
        if (i < line.size() && !isBlank(line[i]) && !isUpper(line[i])) return 0;

        if (kind == 'M') {
            if (code == 82) absoluteE_ = true;
            else if (code == 83) absoluteE_ = false;
            else if (code == 200) {
                const Words w = readWords(line, i);
                volumetric = w.hasD ? w.d != 0 && !(w.hasS && w.s == 0) : w.hasS && w.s != 0;
            }
            return 0;
        }
        switch (code) {
            case 0: case 1: case 2: case 3: {
                const Words w = readWords(line, i);
                if (!w.hasE) return 0;
                double length;
                if (absoluteE_ && absoluteCoordinates_) {
                    length = w.e - lastE_;
                    lastE_ = w.e;
                } else {
                    length = w.e;
                    lastE_ += w.e;
                }
                // An arc moves the head even without X or Y: a full circle.
                const bool moves = w.x || w.y || code >= 2;
                return moves && length > 0 ? length : 0;
            }
            case 90: absoluteCoordinates_ = true; return 0;
            case 91: absoluteCoordinates_ = false; return 0;
            case 92: {
                const Words w = readWords(line, i);
                if (w.hasE) lastE_ = w.e;
                else if (!w.any) lastE_ = 0;
                return 0;
            }
            default: return 0;
        }
    }

private:
    bool absoluteE_ = true;
    bool absoluteCoordinates_ = true;
    double lastE_ = 0;
};

struct Move {
    std::size_t line;
    double length;
};

// The line before which a block moved back by `leadLength` of filament goes,
// given the extruding moves of the previous layer in file order; `start` when
// there are none.
std::size_t placeBlock(const std::vector<Move>& moves, std::size_t start, double leadLength) {
    if (moves.empty()) return start;
    const double reach = leadLength * (1 - 1e-9);
    double sum = 0;
    for (std::size_t t = moves.size(); t-- > 0;) {
        sum += moves[t].length;
        if (sum >= reach) return moves[t].line;
    }
    return moves.front().line;
}

}  // namespace

std::vector<std::size_t> leadLayerStarts(const LineStore& codice, std::span<const std::size_t> layerStarts,
                                         double leadMm3, double filamentDiameter,
                                         std::vector<std::int8_t>* firstTools) {
    if (!(leadMm3 >= 0) || !std::isfinite(leadMm3))
        throw std::invalid_argument("the colour-change lead must be a volume of 0 or more");
    for (std::size_t j = 0; j < layerStarts.size(); ++j)
        if (layerStarts[j] > codice.size() || (j > 0 && layerStarts[j] < layerStarts[j - 1]))
            throw std::invalid_argument("layer starts must be line indices in the order of the file");
    std::vector<std::size_t> placed(layerStarts.begin(), layerStarts.end());
    if (leadMm3 == 0) return placed;
    if (!(filamentDiameter > 0) || !std::isfinite(filamentDiameter))
        throw std::invalid_argument("the filament diameter must be above 0");

    const double area = std::numbers::pi * filamentDiameter * filamentDiameter / 4;
    const double leadLength = leadMm3 / area;

    std::vector<Move> moves;
    moves.reserve(4096);
    Extrusion extrusion;
    if (firstTools) firstTools->assign(layerStarts.size(), -1);
    std::int8_t tool = 0;
    bool awaitingFirstMove = false;  // the latest layer start has had no extruding move yet
    std::size_t next = 0;  // the next layer start to reach
    const std::size_t count = codice.size();
    auto line = codice.begin();
    for (std::size_t i = 0; i <= count; ++i, ++line) {
        while (next < layerStarts.size() && layerStarts[next] == i) {
            if (next > 0) placed[next] = placeBlock(moves, layerStarts[next], leadLength);
            moves.clear();
            ++next;
            awaitingFirstMove = true;
        }
        if (i == count) break;
        const std::string_view text = *line;
        if (const int selected = selectedTool(text); selected >= 0) tool = static_cast<std::int8_t>(selected);
        bool volumetric = false;
        const double length = extrusion.read(text, volumetric);
        if (volumetric) throw ColourLeadError(i, text);
        if (length > 0 && next > 0) {
            moves.push_back({i, length});
            if (awaitingFirstMove && firstTools) (*firstTools)[next - 1] = tool;
            awaitingFirstMove = false;
        }
    }
    return placed;
}

std::vector<std::size_t> leadLayerStarts(const LineStore& codice, std::span<const LayerStart> layerStarts,
                                         double leadMm3, double filamentDiameter,
                                         std::vector<std::int8_t>* firstTools) {
    std::vector<std::size_t> before;
    before.reserve(layerStarts.size());
    for (const LayerStart& start : layerStarts)
        before.push_back(start.beforeLine ? std::size_t{start.line} : std::size_t{start.line} + 1);
    return leadLayerStarts(codice, std::span<const std::size_t>(before), leadMm3, filamentDiameter, firstTools);
}

}  // namespace pigmenta
