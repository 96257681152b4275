#include "preview/DefaultSensitivity.h"

#include <algorithm>
#include <cmath>

namespace pigmenta {

namespace {

constexpr int kLowest = 10;
constexpr int kHighest = 1000;

// The print's span on one axis: see defaultSensitivity. `values` is sorted.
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

int defaultSensitivity(const std::vector<Punto>& points) {
    std::vector<float> xs, ys;
    for (std::size_t a = 1; a < points.size(); ++a) {
        if (points[a].start) continue;
        for (const Punto* p : {&points[a - 1], &points[a]}) {
            xs.push_back(p->Coordinate.X);
            ys.push_back(p->Coordinate.Y);
        }
    }
    if (xs.empty()) return kLowest;

    float lo[2], hi[2];
    printSpan(xs, lo[0], hi[0]);
    printSpan(ys, lo[1], hi[1]);
    const auto inside = [&](const Point3D& c) {
        return c.X >= lo[0] && c.X <= hi[0] && c.Y >= lo[1] && c.Y <= hi[1];
    };

    double longest = 0;
    for (std::size_t a = 1; a < points.size(); ++a) {
        if (points[a].start) continue;
        const Point3D& s = points[a - 1].Coordinate;
        const Point3D& e = points[a].Coordinate;
        if (!inside(s) || !inside(e)) continue;
        // The same sum as the colouring pass, so that the comparison agrees.
        const double dx = double{e.X} - double{s.X};
        const double dy = double{e.Y} - double{s.Y};
        longest = std::max(longest, std::sqrt(dx * dx + dy * dy));
    }
    if (longest >= kHighest * 0.01) return kHighest;
    int value = std::max(kLowest, static_cast<int>(std::floor(longest * 100)));
    while (!(value * 0.01 > longest)) ++value;
    return std::min(value, kHighest);
}

}  // namespace pigmenta
