// What a frame draws of the segments, two vertices each (segment i at 2i and
// 2i + 1). A frame at rest draws the segments in path order up to the last
// one shown, hidden ones among them falling outside the view (their alpha is
// 0). A frame while the camera moves is lighter: only the segments of every
// k-th layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pigmenta {

// About this many segments make a frame during a camera move.
inline constexpr std::size_t kMotionSegments = 12000;

// One past the last segment whose colour is not kHiddenSegment
// (SegmentColouring.h); 0 when every one is hidden.
std::size_t drawnEnd(std::span<const std::uint32_t> colours);

// When more than `budget` segments have a colour other than kHiddenSegment:
// fills `vertices` with both vertex indices (2i, 2i + 1) of each of those
// segments i whose layer (layers[i]) is a multiple of k, in path order, where
// k is their count divided by `budget`, rounded up, and returns true.
// Otherwise (k would be 1), or when none of them lies on such a layer (one
// layer numbered 1 that holds them all, say), clears `vertices` and returns
// false: a frame during a move draws what a frame at rest draws, rather than
// nothing. `colours` and `layers` must be as
// long as each other (std::invalid_argument otherwise). `vertices` keeps its
// capacity between calls.
bool listMotionVertices(std::span<const std::uint32_t> colours, std::span<const std::int32_t> layers,
                        std::size_t budget, std::vector<std::uint32_t>& vertices);

}  // namespace pigmenta
