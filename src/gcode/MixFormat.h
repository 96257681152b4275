// The mix block that sets the nozzle's mix, its weight text and the nudged mix.
#pragma once

#include "model/Records.h"

#include <cstddef>
#include <string>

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

}  // namespace pigmenta
