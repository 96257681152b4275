#include "preview/ViewFit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pigmenta {

float Box::radius() const {
    if (empty()) return 0;
    return 0.5f * std::hypot(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
}

void Box::add(Vec3 p) {
    if (empty()) {
        lo = hi = p;
        return;
    }
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

Box pathBox(const std::vector<Punto>& points) {
    Box box;
    for (std::size_t a = 1; a < points.size(); ++a) {
        if (points[a].start) continue;
        const Point3D& s = points[a - 1].Coordinate;
        const Point3D& e = points[a].Coordinate;
        box.add({s.X, s.Y, s.Z});
        box.add({e.X, e.Y, e.Z});
    }
    return box;
}

float fitDistance(const Box& sceneBox, const Mat4& cameraRotation, double fovYDegrees, double aspect,
                  double fill) {
    const double tanY = std::tan(fovYDegrees * std::numbers::pi / 360.0) * fill;
    const double tanX = tanY * aspect;
    const Vec3 c = sceneBox.centre();
    // Scene to camera is the transposed rotation.
    const Mat4 toCamera = cameraRotation.rigidInverse();
    double distance = 0.5;
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner{k & 1 ? sceneBox.hi.x : sceneBox.lo.x, k & 2 ? sceneBox.hi.y : sceneBox.lo.y,
                          k & 4 ? sceneBox.hi.z : sceneBox.lo.z};
        const Vec3 q = toCamera.transformDirection({corner.x - c.x, corner.y - c.y, corner.z - c.z});
        // The corner lies at depth distance + q.z; it fits when |q.x| <= tanX * depth
        // and |q.y| <= tanY * depth.
        distance = std::max({distance, std::fabs(q.x) / tanX - q.z, std::fabs(q.y) / tanY - q.z});
    }
    return static_cast<float>(distance);
}

}  // namespace pigmenta
