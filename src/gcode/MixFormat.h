// The mix block that sets the nozzle's mix, its weight text and the nudged mix.
#pragma once

#include "gcode/OutputSettings.h"
#include "model/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pigmenta {

// Longest weight text appendWeight can write.
inline constexpr std::size_t kMaxWeightText = 32;

// Writes the weight text of a percentage into `out` (room for kMaxWeightText
// chars) and returns its length. The weight is percentage / 100 rounded to four
// decimals (ties to even): the integer part with its sign ("-0" between -1 and
// 0), a point, then the fraction digits without trailing zeros, at least one.
// Always a point, whatever the locale. NaN writes "0.0"; values beyond the
// 64-bit range are clamped to it.
std::size_t appendWeight(char* out, double percentage);

// The weight text: 100 -> "1.0", 100/3 -> "0.3333", 12.345 -> "0.1234",
// 101 -> "1.01", -0.5 -> "-0.005".
std::string formatWeight(double percentage);

// The nudged mix of a colour, written after a G1 move to another height.
// The channels are ranked by their single-precision shares (largest first;
// equal shares keep the order M, Y, C), the first two lose 1 and the third
// gains 2, each computed in double from the single value and stored back in
// single. Then a channel of `c` that is exactly 100 overrides: it becomes 98
// and the other two gain 1 (tested M, Y, C in turn; a later one wins).
// The result's `check` is empty.
coloreMYC nudgeMix(const coloreMYC& c);

// Appends the four lines of the mix block of `c`, each ended by "\r\n":
// "M163 S0 P<weight of M>", "M163 S1 P<weight of Y>", "M163 S2 P<weight of C>",
// "M164 S0".
void appendMixBlock(std::string& out, const coloreMYC& c);

// Thousandths that a RepRapFirmware or Klipper part is counted in.
inline constexpr std::int32_t kPartUnits = 1000;

// The proportions of a mix as whole `units` (such as 1000 or 10000) that add
// up to exactly `units`, M, Y, C in that order:
//  1. a share below 0 (a nudged mix can have one), NaN or infinite counts as 0; each
//     proportion is its share / the sum of the shares;
//  2. with a minimum share m = minSharePercent / 100, each proportion p becomes
//     m + (1 - 3m) * p;
//  3. largest remainder: every proportion is cut down to whole units and the
//     units still missing go, one each, to the largest remainders; equal
//     remainders (to a millionth of a unit) go to M first, then Y, then C.
//     So 1/3, 1/3, 1/3 gives 334, 333, 333 thousandths.
//  4. with m > 0, a channel that falls below m rounded up to whole units is
//     raised to it, the units taken from the largest part.
// Every part is then at least m (in whole units, rounded up) and at most
// `units`. Precondition: the mix has a share above 0; an all-zero (or all
// negative) mix breaks it and is split into equal parts (334, 333, 333), so
// nothing is ever divided by zero.
// Throws std::invalid_argument when minSharePercent is not within 0 to 20 or
// `units` is not positive.
std::array<std::int32_t, 3> mixParts(const coloreMYC& c, double minSharePercent, std::int32_t units = kPartUnits);

// Writes a part of kPartUnits thousandths (0 to 1000; values outside are taken
// as the nearer end) as the firmwares read it: "0", "1", or "0." followed by
// one to three digits without trailing zeros ("0.5", "0.05", "0.333"). Always
// a point, whatever the locale.
std::string formatPart(std::int32_t thousandths);

// Appends the text that sets the nozzle's mix to `c` for `s.firmware`, each
// line ended by "\r\n":
//  - Marlin with minSharePercent 0: exactly appendMixBlock(out, c), every
//    byte as it has always been (weights as they come, not normalised);
//  - Marlin with a minimum share: the same four lines, the weights being the
//    proportions of mixParts in ten-thousandths (adding up to exactly 1),
//    written as appendWeight writes them ("0.05", "0.9", "1.0");
//  - RepRapFirmware: one line "M567 P<s.tool> E<a>:<b>:<c>";
//  - Klipper: one line "SET_MIXING_EXTRUDER FACTORS=<a>:<b>:<c>";
//    where a, b, c are the parts of M, Y, C from mixParts in thousandths,
//    written by formatPart: they add up to exactly 1. (Klipper drops a part
//    under 0.01; a minimum share of 1 % or more keeps every channel.)
// A nudged mix (nudgeMix) is nudged by the caller first and then passed here,
// so the minimum share applies to it too.
// Precondition (all but Marlin without a minimum share): the mix is not all
// zero; see mixParts for what happens otherwise.
// Throws std::invalid_argument when s.minSharePercent is not within 0 to 20
// or s.tool is negative.
void appendMix(std::string& out, const coloreMYC& c, const OutputSettings& s);

// The tool whose mix the commands of appendMix set: tool 0 for Marlin
// ("M164 S0"), s.tool for RepRapFirmware ("M567 P<tool>"); none for Klipper,
// whose command names no tool.
std::optional<int> mixedTool(const OutputSettings& s);

// True for a line that is one of the one-line mix commands appendMix writes,
// in exactly that form: "M567 P<tool> E<a>:<b>:<c>" (<tool> digits without
// sign or leading zeros) or "SET_MIXING_EXTRUDER FACTORS=<a>:<b>:<c>", each
// part written as formatPart writes it and the three adding up to exactly 1.
// Nothing may come before or after (no blanks, no comment, no '\r').
bool isOwnMixLine(std::string_view line);

}  // namespace pigmenta
