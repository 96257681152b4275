/*
 * Builds the two swatch lists and the hover read-out. The base list walks three edges of the mix
 * triangle one percent at a time without repeating a corner. The full list takes every
 * whole-percent (m, y), with c as the remainder.
 */
#include "colour/Palettes.h"

#include "model/Rounding.h"

namespace pigmenta {

namespace {
coloreMYC mix(int m, int y, int c) { return coloreMYC{double(m), double(y), double(c), "0"}; }
}  // namespace

std::vector<coloreMYC> buildBasePalette() {
    std::vector<coloreMYC> list;
    list.reserve(300);
    // Gives 101 entries; the next loops start at 1 and the last stops at 99, so no corner repeats:
    // 101 + 100 + 99 = 300.
    for (int i = 0; i <= 100; ++i) list.push_back(mix(100 - i, i, 0));
    for (int i = 1; i <= 100; ++i) list.push_back(mix(0, 100 - i, i));
    for (int i = 1; i <= 99; ++i) list.push_back(mix(i, 0, 100 - i));
    return list;
}

std::vector<coloreMYC> buildFullPalette() {
    std::vector<coloreMYC> list;
    // 5151 = 101 × 102 / 2, the number of pairs with m + y <= 100.
    list.reserve(5151);
    for (int m = 0; m <= 100; ++m)
        for (int y = 0; m + y <= 100; ++y) list.push_back(mix(m, y, 100 - m - y));
    return list;
}

int pageOffset(double barValue) { return static_cast<int>(roundToInt(barValue)); }

std::string mixReadout(std::string_view prefix, const coloreMYC& c) {
    std::string text(prefix);
    text += std::to_string(roundToInt(c.M));
    text += ',';
    text += std::to_string(roundToInt(c.Y));
    text += ',';
    text += std::to_string(roundToInt(c.C));
    text += ')';
    return text;
}

}  // namespace pigmenta
