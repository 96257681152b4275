/*
 * Flattens the view for a renderer without GL. A Projector chains the rig's view matrix with a
 * node matrix to reach eye coordinates, clips each line at the near plane, then maps the lens
 * output to pixels. Path segments are shaded by depth and sorted far to near; grid lines keep
 * their order and colour.
 */
#include "preview/ScreenProjection.h"

#include "preview/Scene.h"
#include "preview/SegmentColouring.h"
#include "preview/Shading.h"

#include <algorithm>
#include <stdexcept>

namespace pigmenta {

namespace {

// Must equal the near plane in projectionMatrix so the clipping agrees with the lens.
constexpr float kNearPlane = 0.05f;

// Scene to pixels through the lens.
struct Projector {
    Mat4 toEye;
    Mat4 projection;
    float width, height;

    Vec3 pixel(Vec3 eye) const {
        const Vec3 ndc = projection.transformPoint(eye);
        // Normalised -1..1 maps to 0..width, and y is flipped so +1 lands on the top row; ndc (0,
        // 0) is the picture centre. The eye looks along -Z, so -eye.z is the depth.
        return {(ndc.x + 1) * 0.5f * width, (1 - ndc.y) * 0.5f * height, -eye.z};
    }

    // The line from a to b cut at the near plane; false when nothing of it
    // lies beyond. Depth is the eye depth of the middle of what is left.
    bool project(Vec3 a, Vec3 b, ScreenSegment& seg) const {
        Vec3 ea = toEye.transformPoint(a), eb = toEye.transformPoint(b);
        const float da = -ea.z, db = -eb.z;
        // Both ends behind the near plane means nothing is visible.
        if (da < kNearPlane && db < kNearPlane) return false;
        const auto cut = [](Vec3 from, Vec3 to, float dFrom, float dTo) {
            // The fraction of the way to the far end where depth reaches the plane; depths -1 and
            // 3 give t = 1.05 / 4 = 0.2625.
            const float t = (kNearPlane - dFrom) / (dTo - dFrom);
            return Vec3{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), -kNearPlane};
        };
        // At most one end can be cut, since the other lies beyond the plane.
        if (da < kNearPlane) ea = cut(ea, eb, da, db);
        else if (db < kNearPlane) eb = cut(eb, ea, db, da);
        const Vec3 pa = pixel(ea), pb = pixel(eb);
        seg.x0 = pa.x;
        seg.y0 = pa.y;
        seg.x1 = pb.x;
        seg.y1 = pb.y;
        seg.depth = (pa.z + pb.z) / 2;
        return true;
    }
};

Projector projector(const CameraRig& rig, const Mat4& node, int width, int height) {
    // The node matrix is applied before the view, taking node coordinates to eye coordinates.
    return {rig.viewMatrix() * node, projectionMatrix(double(width) / height), float(width), float(height)};
}

}  // namespace

std::vector<ScreenSegment> projectSegments(const PointList& points,
                                           std::span<const std::uint32_t> segmentEnds,
                                           std::span<const std::uint32_t> colours, const CameraRig& rig,
                                           int width, int height) {
    if (colours.size() != segmentEnds.size())
        throw std::invalid_argument("projectSegments: one colour per segment");
    const Projector pr = projector(rig, pathNodeMatrix(), width, height);
    float nearest = 0, farthest = 0;
    rig.modelDepths(nearest, farthest);
    std::vector<ScreenSegment> out;
    for (std::size_t i = 0; i < segmentEnds.size(); ++i) {
        const std::uint32_t a = segmentEnds[i];
        // A segment runs from point a - 1 to a, so a must be at least 1 and within the list.
        if (colours[i] == kHiddenSegment || a == 0 || a >= points.size()) continue;
        const Point3D& s = points[a - 1].Coordinate;
        const Point3D& e = points[a].Coordinate;
        ScreenSegment seg;
        if (!pr.project({s.X, s.Y, s.Z}, {e.X, e.Y, e.Z}, seg)) continue;
        seg.rgba = shadeVertexColour(colours[i], depthShade(seg.depth, nearest, farthest));
        out.push_back(seg);
    }
    // Stable, so segments of equal depth keep path order.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScreenSegment& a, const ScreenSegment& b) { return a.depth > b.depth; });
    return out;
}

std::vector<ScreenSegment> projectGrid(const CameraRig& rig, int width, int height) {
    const Projector pr = projector(rig, gridNodeMatrix(), width, height);
    const GridLines grid = gridLines();
    std::vector<ScreenSegment> out;
    // Vertices come in pairs, one line per pair; v + 1 < size keeps both ends in range.
    for (std::size_t v = 0; v + 1 < grid.colours.size(); v += 2) {
        const float* p = &grid.positions[3 * v];
        ScreenSegment seg;
        if (!pr.project({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, seg)) continue;
        seg.rgba = grid.colours[v];
        out.push_back(seg);
    }
    return out;
}

}  // namespace pigmenta
