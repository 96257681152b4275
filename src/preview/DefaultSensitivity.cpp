#include "preview/DefaultSensitivity.h"

#include "model/SplitWork.h"
#include "preview/ViewFit.h"

#include <algorithm>
#include <cmath>

namespace pigmenta {

namespace {

constexpr int kLowest = 10;
constexpr int kHighest = 1000;

}  // namespace

int defaultSensitivity(const PointList& points) { return defaultSensitivity(points, printBox(points)); }

int defaultSensitivity(const PointList& points, const Box& area) {
    if (area.empty()) return kLowest;
    const float lo[2] = {area.lo.x, area.lo.y};
    const float hi[2] = {area.hi.x, area.hi.y};
    const auto inside = [&](const Point3D& c) {
        return c.X >= lo[0] && c.X <= hi[0] && c.Y >= lo[1] && c.Y <= hi[1];
    };

    // The longest square, then its root: the root of the largest square is
    // the largest root, and one root costs less than one per segment. The
    // path's two halves are walked at once.
    double longestSquare[2] = {0, 0};
    splitWork(points.size(), [&](std::size_t begin, std::size_t end) {
        double square = 0;
        for (std::size_t a = std::max<std::size_t>(begin, 1); a < end; ++a) {
            if (points[a].start) continue;
            const Point3D& s = points[a - 1].Coordinate;
            const Point3D& e = points[a].Coordinate;
            if (!inside(s) || !inside(e)) continue;
            // The same sum as the colouring pass, so that the comparison agrees.
            const double dx = double{e.X} - double{s.X};
            const double dy = double{e.Y} - double{s.Y};
            square = std::max(square, dx * dx + dy * dy);
        }
        longestSquare[begin == 0 ? 0 : 1] = square;
    });
    const double longest = std::sqrt(std::max(longestSquare[0], longestSquare[1]));
    if (longest >= kHighest * 0.01) return kHighest;
    int value = std::max(kLowest, static_cast<int>(std::floor(longest * 100)));
    while (!(value * 0.01 > longest)) ++value;
    return std::min(value, kHighest);
}

}  // namespace pigmenta
