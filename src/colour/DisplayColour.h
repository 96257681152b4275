// How a mixing colour looks on screen, in the two palette models.
#pragma once

#include "model/Records.h"

#include <cstdint>

namespace pigmenta {

// RYB: M, Y, C taken as a painter's red, yellow and blue, interpolated in a
// colour cube. MYC: each RGB channel is the complement of one filament.
enum class PaletteModel { RYB, MYC };

// The display colour of `c` (only M, Y, C are read). Channels are the low
// eight bits of the rounded value (ties to even); M, Y, C within 0..100 keep
// them within 0..255. Allocates nothing.
coloreRGB MYCToRGB(const coloreMYC& c, PaletteModel model);

// MYCToRGB packed as 0xAARRGGBB with alpha 255.
inline std::uint32_t MYCToAlphaColor(const coloreMYC& c, PaletteModel model) {
    const coloreRGB rgb = MYCToRGB(c, model);
    return 0xFF000000u | (std::uint32_t{rgb.R} << 16) | (std::uint32_t{rgb.G} << 8) | rgb.B;
}

}  // namespace pigmenta
