// A small mixing-extruder firmware for the tests: plays a saved G-code text as
// a printer with one mixing nozzle would, and records the mix in force at every
// extruding move, with the layer and the tool that move belongs to.
//
// What it understands:
//  - "M163 S<i> P<w>": channel i's weight (i 0..2; a negative weight counts as 0).
//  - "M164": commits the collected weights as proportions, each divided by
//    their sum. An all-zero commit is a failure (reported with its line).
//  - G0/G1/G2/G3, M82/M83 and "G92 E<v>" for the extruder position: a G1, G2
//    or G3 with X or Y extrudes when its E is above the last E (absolute, M82,
//    the default) or above 0 (relative, M83).
//  - ";LAYER:<n>" lines for the layer (-1 before the first), "T0"/"T1" and the
//    ";T0"/";T1" comments that a save writes in their place for the tool the
//    plan sees.
//  - "T<n>" lines (not the comments) also select the printer's tool. Each tool
//    keeps its own mix: "M164 S<n>" (S0 when none) commits to tool n, M567 to
//    its P tool, SET_MIXING_EXTRUDER to the selected tool. A move prints with
//    the mix of the selected tool; until a "T<n>" line, with the mix last
//    committed to any tool (the firmware's configuration selects one).
//    Files without ";LAYER:" lines take their layers from setLayerStarts
//    instead: the line numbers where the layers begin.
//  - "M567 P<tool> E<a>:<b>:<c>" (RepRapFirmware): the three parts are the
//    mix as they are, which does not normalise them: they must each be 0 or
//    more and add up to 1 (within 1e-9), or the line is a failure.
//  - "SET_MIXING_EXTRUDER FACTORS=<a>:<b>:<c>" (Klipper): factors under 0.01
//    are dropped, the rest divided by their sum; a negative factor, or nothing
//    left, is a failure.
//
// Every command that sets a mix ends in one of two calls: commitWeights (raw
// weights: negatives count as 0, divided by their sum) or setMix (proportions
// as they are; M567 and SET_MIXING_EXTRUDER use it). A new mixing command
// needs only its branch in playLine that reads its numbers and calls one of
// them; its tool, where it has one, is kept next to `mix_` (as M567's is).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// A mix as proportions of the three channels (M, Y, C), adding up to 1.
using Mix = std::array<double, 3>;

// A colour in percent as the printer mixes it: negative shares count as 0 and
// the rest are divided by their sum. No value for an all-zero colour.
inline std::optional<Mix> proportions(double m, double y, double c) {
    Mix mix = {std::max(m, 0.0), std::max(y, 0.0), std::max(c, 0.0)};
    const double sum = mix[0] + mix[1] + mix[2];
    if (!(sum > 0)) return std::nullopt;
    for (double& part : mix) part /= sum;
    return mix;
}

inline std::string mixText(const Mix& mix) {
    std::ostringstream out;
    out << mix[0] << "/" << mix[1] << "/" << mix[2];
    return out.str();
}

// One extruding move.
struct ExtrudingMove {
    std::size_t line = 0;    // 1-based line number in the played text
    long layer = -1;         // layer in force (-1 before the first layer line)
    int tool = 0;            // tool in force
    std::optional<Mix> mix;  // mix in force; none when no mix was ever committed
};

struct PlayFailure {
    std::size_t line = 0;
    std::string what;
};

class FirmwarePlayer {
public:
    // Plays a whole text, lines ended by LF or CR LF.
    void play(std::string_view text) {
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(begin, end - begin);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            playLine(line);
            begin = end + 1;
        }
    }

    // One layer's start: from line `line` (1-based) on, the moves belong to `layer`.
    struct LayerStartLine {
        std::size_t line = 0;
        long layer = 0;
    };

    // Takes the layers from `starts` (in line order) instead of ";LAYER:"
    // lines, which are then ignored. Call before playing.
    void setLayerStarts(std::vector<LayerStartLine> starts) {
        layerStarts_ = std::move(starts);
        byStartLines_ = true;
    }

    // Plays the next line.
    void playLine(std::string_view line) {
        ++lineNumber_;
        while (nextStart_ < layerStarts_.size() && layerStarts_[nextStart_].line <= lineNumber_) {
            layer_ = layerStarts_[nextStart_++].layer;
            layers_.insert(layer_);
        }
        if (line == "T0" || line == ";T0") tool_ = 0;
        if (line == "T1" || line == ";T1") tool_ = 1;
        if (line.size() > 1 && line[0] == 'T' && line.find_first_not_of("0123456789", 1) == std::string_view::npos)
            printerTool_ = std::atoi(std::string(line.substr(1)).c_str());
        if (!byStartLines_ && line.substr(0, 7) == ";LAYER:") {
            if (const auto n = integer(line.substr(7))) {
                layer_ = *n;
                layers_.insert(*n);
            }
        }

        const std::string_view code = line.substr(0, line.find(';'));
        std::vector<std::string_view> words = split(code);
        if (words.empty()) return;
        const std::string_view command = words[0];

        if (command == "M163") {
            const auto s = number(words, 'S');
            const auto p = number(words, 'P');
            if (!s || !p || *s < 0 || *s > 2 || *s != std::floor(*s)) return fail("M163 without S0..2 and P");
            weights_[static_cast<std::size_t>(*s)] = std::max(*p, 0.0);
        } else if (command == "M164") {
            const auto s = number(words, 'S');
            if (s && (*s < 0 || *s != std::floor(*s))) return fail("M164 with S other than a tool number");
            commitWeights(weights_, s ? static_cast<int>(*s) : 0);
        } else if (command == "M567") {
            const auto tool = number(words, 'P');
            const auto parts = partsOf(words, "E");
            if (!tool || *tool < 0 || *tool != std::floor(*tool) || !parts)
                return fail("M567 without P<tool> and E<a>:<b>:<c>");
            for (const double part : *parts)
                if (part < 0) return fail("M567 with a negative part");
            const double sum = (*parts)[0] + (*parts)[1] + (*parts)[2];
            if (std::fabs(sum - 1) > 1e-9) return fail("M567 parts add up to " + std::to_string(sum) + ", not 1");
            setMix(*parts, static_cast<int>(*tool));
            mixTool_ = static_cast<int>(*tool);
        } else if (command == "SET_MIXING_EXTRUDER") {
            auto factors = partsOf(words, "FACTORS=");
            if (!factors) return fail("SET_MIXING_EXTRUDER without FACTORS=<a>:<b>:<c>");
            for (double& factor : *factors) {
                if (factor < 0) return fail("SET_MIXING_EXTRUDER with a negative factor");
                if (factor < 0.01) factor = 0;
            }
            const double sum = (*factors)[0] + (*factors)[1] + (*factors)[2];
            if (!(sum > 0)) return fail("SET_MIXING_EXTRUDER with no factor of 0.01 or more");
            for (double& factor : *factors) factor /= sum;
            setMix(*factors, printerTool_.value_or(0));
        } else if (command == "M82") {
            relative_ = false;
        } else if (command == "M83") {
            relative_ = true;
        } else if (command == "G92") {
            if (const auto e = number(words, 'E')) lastE_ = *e;
        } else if (isMove(command)) {
            const auto e = number(words, 'E');
            const bool xy = number(words, 'X') || number(words, 'Y');
            bool extrudes = false;
            if (e) {
                extrudes = relative_ ? *e > 0 : *e > lastE_;
                if (!relative_) lastE_ = *e;
            }
            if (extrudes && xy && command != "G0" && command != "G00")
                moves_.push_back({lineNumber_, layer_, tool_, mix()});
        }
    }

    // Commits raw weights as the mix of `tool`: negatives count as 0, the rest
    // are divided by their sum; all zero is a failure and keeps the old mix.
    void commitWeights(const Mix& weights, int tool = 0) {
        const auto mix = proportions(weights[0], weights[1], weights[2]);
        if (!mix) return fail("all-zero mix committed");
        setMix(*mix, tool);
    }

    // Sets the mix of `tool` to proportions taken as they are.
    void setMix(const Mix& mix, int tool = 0) {
        toolMixes_[tool] = mix;
        mix_ = mix;
    }

    const std::vector<ExtrudingMove>& moves() const { return moves_; }
    const std::vector<PlayFailure>& failures() const { return failures_; }
    // The mix a move would print with now; none when that tool has none.
    std::optional<Mix> mix() const {
        if (!printerTool_) return mix_;
        const auto at = toolMixes_.find(*printerTool_);
        return at == toolMixes_.end() ? std::nullopt : std::optional<Mix>(at->second);
    }
    // The tool the last "T<n>" line selected; none before one.
    std::optional<int> printerTool() const { return printerTool_; }
    long layer() const { return layer_; }
    // Every layer number a ";LAYER:" line (or setLayerStarts) gave.
    const std::set<long>& layers() const { return layers_; }
    int tool() const { return tool_; }
    // The tool the last M567 set the mix of; none before one.
    std::optional<int> mixTool() const { return mixTool_; }

    // The mixes a move of (layer, tool) may have.
    using Expected = std::function<std::vector<Mix>(long layer, int tool)>;

    // Checks every extruding move on layers first..last against `expected`,
    // each part within `tolerance`. Returns one line per move that has none of
    // the expected mixes (at most `limit` lines, then a count), empty when all
    // match. `checked` receives the number of moves checked.
    std::string check(long first, long last, const Expected& expected, std::size_t* checked = nullptr,
                      double tolerance = 5e-4, std::size_t limit = 10) const {
        std::ostringstream out;
        std::size_t wrong = 0, count = 0;
        for (const ExtrudingMove& m : moves_) {
            if (m.layer < first || m.layer > last) continue;
            ++count;
            const std::vector<Mix> accepted = expected(m.layer, m.tool);
            bool ok = false;
            if (m.mix)
                for (const Mix& want : accepted) ok = ok || close(*m.mix, want, tolerance);
            if (ok) continue;
            if (++wrong > limit) continue;
            out << "line " << m.line << " (layer " << m.layer << ", tool " << m.tool << "): "
                << (m.mix ? mixText(*m.mix) : std::string("no mix")) << ", expected";
            for (const Mix& want : accepted) out << " " << mixText(want);
            out << "\n";
        }
        if (wrong > limit) out << "... " << wrong << " moves in all\n";
        if (checked) *checked = count;
        return out.str();
    }

private:
    static bool close(const Mix& a, const Mix& b, double tolerance) {
        for (std::size_t i = 0; i < 3; ++i)
            if (std::fabs(a[i] - b[i]) > tolerance) return false;
        return true;
    }

    static bool isMove(std::string_view command) {
        for (std::string_view g : {"G0", "G00", "G1", "G01", "G2", "G02", "G3", "G03"})
            if (command == g) return true;
        return false;
    }

    static std::vector<std::string_view> split(std::string_view code) {
        std::vector<std::string_view> words;
        std::size_t i = 0;
        while (i < code.size()) {
            while (i < code.size() && (code[i] == ' ' || code[i] == '\t')) ++i;
            const std::size_t begin = i;
            while (i < code.size() && code[i] != ' ' && code[i] != '\t') ++i;
            if (i > begin) words.push_back(code.substr(begin, i - begin));
        }
        return words;
    }

    // The number after `letter` in the first word (after the command) that starts with it.
    static std::optional<double> number(const std::vector<std::string_view>& words, char letter) {
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i][0] != letter) continue;
            const std::string text(words[i].substr(1));
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
            return value;
        }
        return std::nullopt;
    }

    // "<a>:<b>:<c>" after `prefix` in the first word (after the command) that
    // starts with it: exactly three numbers.
    static std::optional<Mix> partsOf(const std::vector<std::string_view>& words, std::string_view prefix) {
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i].substr(0, prefix.size()) != prefix) continue;
            std::string_view rest = words[i].substr(prefix.size());
            Mix parts{};
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t colon = rest.find(':');
                if ((k < 2) == (colon == std::string_view::npos)) return std::nullopt;
                const std::string text(rest.substr(0, colon));
                char* end = nullptr;
                parts[k] = std::strtod(text.c_str(), &end);
                if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
                rest = k < 2 ? rest.substr(colon + 1) : std::string_view{};
            }
            return parts;
        }
        return std::nullopt;
    }

    static std::optional<long> integer(std::string_view text) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        const std::string s(text);
        char* end = nullptr;
        const long value = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
        return value;
    }

    void fail(const std::string& what) { failures_.push_back({lineNumber_, what}); }

    std::size_t lineNumber_ = 0;
    Mix weights_ = {0, 0, 0};
    std::optional<Mix> mix_;
    bool relative_ = false;
    double lastE_ = 0;
    long layer_ = -1;
    int tool_ = 0;
    std::optional<int> mixTool_;
    std::optional<int> printerTool_;
    std::map<int, Mix> toolMixes_;
    std::set<long> layers_;
    std::vector<LayerStartLine> layerStarts_;
    std::size_t nextStart_ = 0;
    bool byStartLines_ = false;
    std::vector<ExtrudingMove> moves_;
    std::vector<PlayFailure> failures_;
};

// The failures of a player as text, one per line; empty when there are none.
inline std::string failuresText(const FirmwarePlayer& player) {
    std::ostringstream out;
    for (const PlayFailure& f : player.failures()) out << "line " << f.line << ": " << f.what << "\n";
    return out.str();
}

}  // namespace testsupport
