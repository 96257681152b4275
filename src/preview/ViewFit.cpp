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

namespace {

// The print's span on one axis: see printBox. `values` gets sorted.
void printSpan(std::vector<float>& values, float& lo, float& hi) {
    std::sort(values.begin(), values.end());
    const std::size_t last = values.size() - 1;
    std::size_t i = static_cast<std::size_t>(0.01 * static_cast<double>(last));
    std::size_t j = static_cast<std::size_t>(0.99 * static_cast<double>(last));
    const float gap = std::max(kPrintGap, 0.1f * (values[j] - values[i]));
    while (i > 0 && values[i] - values[i - 1] < gap) --i;
    while (j < last && values[j + 1] - values[j] < gap) ++j;
    lo = values[i];
    hi = values[j];
}

}  // namespace

Box printBox(const std::vector<Punto>& points) {
    std::vector<float> xs, ys;
    for (std::size_t a = 1; a < points.size(); ++a) {
        if (points[a].start) continue;
        for (const Punto* p : {&points[a - 1], &points[a]}) {
            xs.push_back(p->Coordinate.X);
            ys.push_back(p->Coordinate.Y);
        }
    }
    if (xs.empty()) return {};
    Box area;
    printSpan(xs, area.lo.x, area.hi.x);
    printSpan(ys, area.lo.y, area.hi.y);
    Box box;
    for (std::size_t a = 1; a < points.size(); ++a) {
        if (points[a].start) continue;
        for (const Punto* p : {&points[a - 1], &points[a]}) {
            const Point3D& c = p->Coordinate;
            if (c.X >= area.lo.x && c.X <= area.hi.x && c.Y >= area.lo.y && c.Y <= area.hi.y) box.add({c.X, c.Y, c.Z});
        }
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
