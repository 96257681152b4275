/*
 * Supplies the scene's fixed node matrices, the floor grid's vertices and the lens projection,
 * which the GL view and ScreenProjection share.
 */
#include "preview/Scene.h"

#include "preview/SegmentColouring.h"

namespace pigmenta {

namespace {
constexpr int kGridHalfSize = 25;
constexpr int kGridMarks = 4;
constexpr std::uint8_t kGridGrey = 80;
constexpr std::uint8_t kGridAlpha = 80;
constexpr std::uint8_t kGridMarkAlpha = 160;
}  // namespace

Mat4 pathNodeMatrix() { return Mat4::rotationX(90); }

// X is applied first, then Y.
Mat4 gridNodeMatrix() { return Mat4::rotationY(90) * Mat4::rotationX(90); }

GridLines gridLines() {
    GridLines g;
    const int lines = 2 * kGridHalfSize + 1;
    // Each of the 51 steps adds two lines of two vertices, with three floats per vertex.
    g.positions.reserve(static_cast<std::size_t>(lines) * 2 * 2 * 3);
    g.colours.reserve(static_cast<std::size_t>(lines) * 2 * 2);
    const float h = kGridHalfSize;
    for (int i = -kGridHalfSize; i <= kGridHalfSize; ++i) {
        // C++ % gives 0 for negative multiples, so the marks fall symmetrically at -24, -20 .. 0
        // .. 24.
        const std::uint8_t alpha = i % kGridMarks == 0 ? kGridMarkAlpha : kGridAlpha;
        const std::uint32_t colour = toVertexColour(kGridGrey, kGridGrey, kGridGrey, alpha);
        const float v = static_cast<float>(i);
        // One line along X at y = v, one along Y at x = v.
        g.positions.insert(g.positions.end(), {-h, v, 0, h, v, 0, v, -h, 0, v, h, 0});
        g.colours.insert(g.colours.end(), 4, colour);
    }
    return g;
}

// The near plane 0.05 must match kNearPlane in ScreenProjection.
Mat4 projectionMatrix(double aspect) { return Mat4::perspective(kFieldOfViewY, aspect, 0.05, 1000.0); }

}  // namespace pigmenta
