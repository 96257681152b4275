// The segments of the tool path as the 3D view draws them, and the colour of
// each one for the current state of the editor.
//
// A segment ends at every point A with A >= 1 whose `start` is not set, and
// runs from point A - 1 to point A. Its layer, tool and planned colour are
// those of point A - 1.
#pragma once

#include "model/PlanColours.h"
#include "model/PointList.h"
#include "model/Records.h"
#include "preview/PreviewSettings.h"

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace pigmenta {

// The colour of a vertex as the GL upload reads it: four bytes R, G, B, A in
// memory order (GL_RGBA / GL_UNSIGNED_BYTE, normalised).
constexpr std::uint32_t toVertexColour(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                       std::uint8_t a) {
    if constexpr (std::endian::native == std::endian::little)
        return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) |
               (std::uint32_t{a} << 24);
    else
        return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) |
               std::uint32_t{a};
}

// An alpha colour 0xAARRGGBB (MYCToAlphaColor) in vertex byte order.
constexpr std::uint32_t vertexColourOfAlphaColor(std::uint32_t argb) {
    return toVertexColour(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                          static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24));
}

// The colour of a segment that is not drawn: alpha 0 (every drawn segment
// has alpha 255).
inline constexpr std::uint32_t kHiddenSegment = 0;

// The end index A of every segment, in path order. Depends only on the
// points' `start` flags and count, so it holds until the next load. Throws
// std::length_error for a path of more than 2^32 - 1 points.
std::vector<std::uint32_t> drawableSegments(const PointList& points);

// The two end points of each segment, (x, y, z) of point A - 1 then of point
// A, as six floats per segment into `xyzOut`, which must hold exactly
// 6 * segmentEnds.size() floats (std::invalid_argument otherwise). An end
// index outside 1 .. points.size() - 1 gives zeros.
void segmentPositions(const PointList& points, std::span<const std::uint32_t> segmentEnds,
                      std::span<float> xyzOut);

// The mixing colour that a segment whose first point is `p`, planned in
// `planned`, shows for the pending edit in `s` (the rules of colourSegments,
// without the length filter). `gradientScratch` receives a gradient colour
// when one is computed; the result points into `planned`, `s` or `gradientScratch`.
const coloreMYC& previewMix(const Punto& p, const coloreMYC& planned, const PreviewSettings& s,
                            coloreMYC& gradientScratch);

// One colour per segment into `rgbaOut` (same length as `segmentEnds`, or
// std::invalid_argument), in vertex byte order:
// - kHiddenSegment unless s.sensibilita * 0.01 is strictly greater than the
//   segment's length on the floor plane (X and Y in double precision; Z plays
//   no part), so sensitivity 0 hides everything; an end index outside
//   1 .. points.size() - 1 is hidden too;
// - otherwise MYCToAlphaColor in s.modello of the segment's mixing colour:
//   for a first point whose layer lies in inizio .. fine,
//     with the gradient: gradiente(coloreA, coloreB, inizio, fine, layer) when
//     its tool is the one Combo_estrusore names (0 or 1); a range of a single
//     layer (inizio == fine) gives coloreA;
//     without it: coloreA for tool 0 when ComboColore is 0, coloreB for tool 1
//     when ComboColore is 1;
//   the point's planned colour (colori.of) in every other case (previewMix);
// - hidden too when the first point's layer is above s.ultimoLayer;
// - with s.attenua, shaded to kDimmed (Shading.h) when the first point's
//   layer lies outside inizio .. fine.
// Never throws while colouring. Allocates nothing, but for kSplitMinimum
// segments or more (SplitWork.h) starts a thread to share the work; when none
// can be had, all of it is done on this one.
void colourSegments(const PointList& points, const PlanColours& colori,
                    std::span<const std::uint32_t> segmentEnds, const PreviewSettings& s,
                    std::span<std::uint32_t> rgbaOut);

}  // namespace pigmenta
