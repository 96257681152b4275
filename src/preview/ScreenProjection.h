// The 3D view flattened to a picture: the drawn segments and the floor grid
// projected to pixels, for a renderer without GL (the command line's picture).
#pragma once

#include "model/PointList.h"
#include "model/Records.h"
#include "preview/CameraRig.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pigmenta {

// A line on the picture: pixel coordinates with x to the right and y down
// from the top-left corner, the eye depth of its middle (view units), and its
// colour in vertex byte order (SegmentColouring.h).
struct ScreenSegment {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float depth = 0;
    std::uint32_t rgba = 0;
};

// The segments of `points` ending at `segmentEnds`, coloured by `colours`
// (colourSegments), as seen by `rig` on a picture of width x height pixels
// (both > 0) through the view's lens. Hidden segments and segments with an
// end closer than the near clipping plane are left out. Each colour is shaded
// by depthShade between the rig's modelDepths at the segment's middle. Sorted
// from the farthest to the nearest, so that drawing them in order leaves the
// nearest on top. `colours` must be as long as `segmentEnds`
// (std::invalid_argument otherwise).
std::vector<ScreenSegment> projectSegments(const PointList& points,
                                           std::span<const std::uint32_t> segmentEnds,
                                           std::span<const std::uint32_t> colours, const CameraRig& rig,
                                           int width, int height);

// The floor grid's lines (gridLines in Scene.h) projected the same way,
// unshaded, in their own order.
std::vector<ScreenSegment> projectGrid(const CameraRig& rig, int width, int height);

}  // namespace pigmenta
