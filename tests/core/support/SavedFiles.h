// What a save writes, as the tests read it back: the weight lines and blocks
// of a mix, and the mixes a planned colour may print in.
#pragma once

#include "FirmwarePlayer.h"

#include "gcode/MixFormat.h"
#include "model/Records.h"

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// A weight as a save writes it: an optional '-', digits, '.', digits.
inline bool isSavedWeight(const std::string& text) {
    std::size_t i = text.rfind('-', 0) == 0 ? 1 : 0;
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == i || point + 1 == text.size()) return false;
    for (; i < text.size(); ++i)
        if (i != point && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

// "M163 S<channel> P<weight>" with a weight as a save writes it.
inline bool isWeightLine(const std::string& line, int channel) {
    const std::string head = "M163 S" + std::to_string(channel) + " P";
    return line.rfind(head, 0) == 0 && isSavedWeight(line.substr(head.size()));
}

// Whether out[o..o+3] is a block: the weight lines of channels 0, 1, 2, then "M164 S0".
inline bool isBlockAt(const std::vector<std::string>& out, std::size_t o) {
    return o + 4 <= out.size() && isWeightLine(out[o], 0) && isWeightLine(out[o + 1], 1) &&
           isWeightLine(out[o + 2], 2) && out[o + 3] == "M164 S0";
}

// The mixes a move planned in colour `c` may print in: its own, and with
// `nudged` also its nudged variant (which a block after a height move
// carries). An all-zero colour has none.
inline std::vector<Mix> mixesOf(const pigmenta::coloreMYC& c, bool nudged) {
    std::vector<Mix> mixes;
    if (const auto plain = proportions(c.M, c.Y, c.C)) mixes.push_back(*plain);
    if (nudged) {
        const pigmenta::coloreMYC n = pigmenta::nudgeMix(c);
        if (const auto m = proportions(n.M, n.Y, n.C)) mixes.push_back(*m);
    }
    return mixes;
}

}  // namespace testsupport
