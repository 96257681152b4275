// Framing the model: its bounding box, and the camera distance at which the
// box fills a given share of the view. Frames as in CameraRig.h; distances in
// view units.
#pragma once

#include "model/PointList.h"
#include "model/Records.h"
#include "preview/Mat4.h"

#include <algorithm>
#include <vector>

namespace pigmenta {

// An axis-aligned box; lo > hi on some axis means empty.
struct Box {
    Vec3 lo{1, 1, 1};
    Vec3 hi{0, 0, 0};

    bool empty() const { return lo.x > hi.x || lo.y > hi.y || lo.z > hi.z; }
    Vec3 centre() const { return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2}; }
    // Half the diagonal: the radius of a sphere about centre() holding the box.
    float radius() const;
    void add(Vec3 p) {
        if (empty()) {
            lo = hi = p;
            return;
        }
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

// The box of every point that ends or starts a drawn segment (drawableSegments
// in SegmentColouring.h), in path coordinates. Points no segment touches (the
// end point, a lone travel target) are left out. Empty without segments.
Box pathBox(const PointList& points);

// 0.5 view units (10 mm): an empty strip at least this wide separates the
// print from a place the nozzle only jumps to.
inline constexpr float kPrintGap = 0.5f;

// The print itself: pathBox without the places the nozzle only jumps to.
// The points carry no extrusion amounts, so on X and on Y separately the
// print's span starts as that of the middle 98 % of the drawn segments' end
// points and grows outward over every end point that lies less than
// kPrintGap (or a tenth of that span, when larger) beyond the last one taken.
// Z spans the end points inside those X and Y spans. The jumps that a wall's
// start point or the end of the print make, to or from the origin or a
// parking place, fall outside. Empty without segments.
Box printBox(const PointList& points);

// Share of the view's smaller extent that a fitted model fills.
inline constexpr double kFitFill = 0.8;

// The distance from the camera to the centre of `sceneBox` (scene coordinates,
// not empty) at which every corner of the box, seen with the camera's
// orientation `cameraRotation` (a pure rotation, camera to scene) through a
// lens of vertical field of view `fovYDegrees` and width / height `aspect`,
// falls within `fill` (0 < fill <= 1) of the view's half width and half height
// about the centre. At least 0.5 units, so that a box of no size still leaves
// the camera outside it.
float fitDistance(const Box& sceneBox, const Mat4& cameraRotation, double fovYDegrees, double aspect,
                  double fill = kFitFill);

}  // namespace pigmenta
