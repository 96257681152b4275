// How the 3D view shades the planned colours: by brightness only, so that a
// colour never changes its hue. Colours are in the vertex byte order of
// toVertexColour (SegmentColouring.h).
#pragma once

#include <algorithm>
#include <cstdint>

namespace pigmenta {

// Brightness of the farthest part of the model; the nearest keeps 1.
inline constexpr float kFarShade = 0.4f;
// Brightness of the layers outside the range being edited, when dimmed.
inline constexpr float kDimmed = 0.35f;

// The brightness at eye depth `depth` for a model lying between the depths
// `nearest` and `farthest`: 1 at or before `nearest`, falling linearly to
// kFarShade at or beyond `farthest`. A range of no length gives 1.
inline float depthShade(float depth, float nearest, float farthest) {
    if (!(farthest > nearest)) return 1.0f;
    const float t = std::clamp((depth - nearest) / (farthest - nearest), 0.0f, 1.0f);
    return 1.0f + t * (kFarShade - 1.0f);
}

// `rgba` with its red, green and blue multiplied by `factor` (0 to 1, clamped)
// and rounded to the nearest; alpha kept.
inline std::uint32_t shadeVertexColour(std::uint32_t rgba, float factor) {
    const float f = std::clamp(factor, 0.0f, 1.0f);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&rgba);
    std::uint32_t out = rgba;
    auto* o = reinterpret_cast<std::uint8_t*>(&out);
    // Bytes 0..2 are R, G, B in memory whatever the host's byte order.
    for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(bytes[k] * f + 0.5f);
    return out;
}

}  // namespace pigmenta
