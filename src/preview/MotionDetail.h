// Lighter frames while the camera moves: the drawn segments listed so that
// those of every k-th layer come first, and a frame during a move draws only
// that first part. Once the camera rests, the whole list is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pigmenta {

// About this many segments make a frame during a camera move.
inline constexpr std::size_t kMotionSegments = 12000;

// Fills `vertices` with both vertex indices (2i, 2i + 1) of every segment i
// whose colour is not kHiddenSegment (SegmentColouring.h), in path order
// within two parts: first the segments whose layer (layers[i]) is a multiple
// of k, then the others. k is 1 when at most `budget` segments are drawn, and
// otherwise the drawn count divided by `budget`, rounded up. Returns the
// number of indices in the first part (all of them when k is 1). `colours`
// and `layers` must be as long as each other (std::invalid_argument
// otherwise). `vertices` keeps its capacity between calls.
std::size_t listDrawnVertices(std::span<const std::uint32_t> colours, std::span<const std::int32_t> layers,
                              std::size_t budget, std::vector<std::uint32_t>& vertices);

}  // namespace pigmenta
