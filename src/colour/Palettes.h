// The two swatch palettes, built once at start-up.
#pragma once

#include "model/Records.h"

#include <string>
#include <string_view>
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

// Swatches on screen: 26 in the base strip, 105 in the full grid.
constexpr int kBaseSwatches = 26;
constexpr int kGridSwatches = 105;

// The first entry a palette shows for a track-bar value: the value to the
// nearest integer, ties to even (a dragged 2.5 pages to 2).
int pageOffset(double barValue);

// The hover read-out: `prefix` then M, Y and C each to the nearest integer,
// as in "Colori di base  ->  (100,0,0)".
std::string mixReadout(std::string_view prefix, const coloreMYC& c);

// Prefixes and resting texts of the two read-out labels.
inline constexpr std::string_view kBaseReadoutPrefix = "Colori di base  ->  (";
inline constexpr std::string_view kBaseLabelText = "Colori di base";
inline constexpr std::string_view kGridReadoutPrefix = "Colore %  ->  (";
inline constexpr std::string_view kGridLabelText = "Tutti i colori";

}  // namespace pigmenta
