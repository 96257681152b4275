// The fixed parts of the 3D view's scene: the path node, the floor grid, the
// background and the lens. Frames as in CameraRig.h.
#pragma once

#include "preview/Mat4.h"

#include <cstdint>
#include <vector>

namespace pigmenta {

// Background of the view: a neutral grey gradient, darker at the top, so
// that no mix, light or dark, hides against it.
inline constexpr std::uint8_t kBackgroundTop = 92;
inline constexpr std::uint8_t kBackgroundBottom = 178;

// The path node `Dummy1`: turned 90 degrees about X, so that the path's X-Y
// plane lies on the floor and its Z (the layer height) points up. The path's
// coordinates are used as they are inside it.
Mat4 pathNodeMatrix();

// The floor grid `Grid3D1`: drawn in its own X-Y plane, turned 90 degrees about
// X onto the floor and 90 degrees about Y, centred on the origin.
Mat4 gridNodeMatrix();

// The grid's lines in its own plane: 50 x 50 units, one line each way at every
// unit from the centre, grey 80 with alpha 80, every fourth line from the
// centre (the centre lines included) with alpha 160. Each line is two
// vertices of (x, y, z) and one colour per vertex in the byte order of
// toVertexColour (SegmentColouring.h).
struct GridLines {
    std::vector<float> positions;         // 3 floats per vertex
    std::vector<std::uint32_t> colours;   // 1 per vertex
};
GridLines gridLines();

// The lens's vertical field of view, in degrees.
inline constexpr double kFieldOfViewY = 45.0;

// The camera's lens: 45 degrees of vertical field of view, near plane 0.05 and
// far plane 1000 units. `aspect` is width over height (> 0).
Mat4 projectionMatrix(double aspect);

}  // namespace pigmenta
