// The two swatch palettes, built once at start-up.
#pragma once

#include "model/Records.h"

#include <vector>

namespace pigmenta {

// `lista_colori`: 300 two-filament mixes around the wheel, magenta to yellow
// to cyan and back toward magenta (entry 0 is 100/0/0, 100 is 0/100/0,
// 200 is 0/0/100, 299 is 99/0/1). Every entry sums to 100 and has check "0".
std::vector<coloreMYC> buildBasePalette();

// `lista_colori_1`: all 5151 whole-percent mixes summing to 100, by M rising,
// then Y rising. Entry (m, y) is at fullPaletteIndex(m, y).
std::vector<coloreMYC> buildFullPalette();

constexpr int fullPaletteIndex(int m, int y) { return 101 * m - m * (m - 1) / 2 + y; }

}  // namespace pigmenta
