#include "preview/ViewFit.h"

#include "model/SplitWork.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>

namespace pigmenta {

float Box::radius() const {
    if (empty()) return 0;
    return 0.5f * std::hypot(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
}

Box pathBox(const PointList& points) {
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

// Calls visit(c, w) for every point k in [begin, end) that ends or starts a
// drawn segment, in order, with w the number of those segments it ends or
// starts (1 or 2): over all points, the same values, as often, as a visit of
// both ends of every segment, in half the visits.
template <class Visit>
void forEachSegmentEnd(const PointList& points, std::size_t begin, std::size_t end, Visit&& visit) {
    const std::size_t n = points.size();
    if (n < 2) return;
    // `ends`: the segment to point k is drawn, which k ends; `starts`: the
    // one to point k + 1 is, which k starts.
    bool ends = begin > 0 && begin < n && !points[begin].start;
    for (std::size_t k = begin; k < end; ++k) {
        const bool starts = k + 1 < n && !points[k + 1].start;
        const unsigned w = unsigned{ends} + unsigned{starts};
        if (w != 0) visit(points[k].Coordinate, w);
        ends = starts;
    }
}

// A float's bits turned into an unsigned key of the same order.
std::uint32_t orderKey(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Values fall into buckets by the top 16 bits of their key: the buckets come
// in the order of their values.
constexpr int kBucketShift = 16;
constexpr std::size_t kBuckets = std::size_t{1} << (32 - kBucketShift);
std::size_t bucketOf(float v) { return orderKey(v) >> kBucketShift; }

// The values of one axis the span needs: all of those in the buckets up to
// the one that holds the 1st percentile, and all of those from the bucket
// that holds the 99th. Buckets below hold smaller values than buckets above,
// so a value's rank among `low` is its rank among all values, and among
// `high` its rank counted from the end.
struct Tails {
    std::vector<std::uint32_t> counts = std::vector<std::uint32_t>(kBuckets);  // by bucket
    std::size_t lowBucket = 0, highBucket = 0;
    std::vector<float> low, high;

    void count(float v, unsigned w) { counts[bucketOf(v)] += w; }
    // The counts of `other`, which counted other values, added to these.
    void countAlso(const Tails& other) {
        for (std::size_t b = 0; b < kBuckets; ++b) counts[b] += other.counts[b];
    }
    // After count(): the buckets of ranks i and j, and room for the tails.
    void place(std::size_t i, std::size_t j) {
        std::size_t below = 0, lowSize = 0, highSize = 0;
        bool lowFound = false;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            below += counts[b];
            if (!lowFound && below > i) {
                lowBucket = b;
                lowSize = below;
                lowFound = true;
            }
            if (below > j) {
                highBucket = b;
                highSize = (below - counts[b]);
                break;
            }
        }
        std::size_t total = below;
        for (std::size_t b = highBucket + 1; b < kBuckets; ++b) total += counts[b];
        low.reserve(lowSize);
        high.reserve(total - highSize);
    }
    // Keeps `v` if it lies in a tail; false when it lies between them, and
    // so within the print's span on this axis whatever the span turns out to be.
    bool collect(float v, unsigned w) {
        const std::size_t b = bucketOf(v);
        if (b <= lowBucket) low.insert(low.end(), w, v);
        if (b >= highBucket) high.insert(high.end(), w, v);
        return b <= lowBucket || b >= highBucket;
    }
    // The tails `other` collected, placed as these were, added to these.
    void collectAlso(const Tails& other) {
        low.insert(low.end(), other.low.begin(), other.low.end());
        high.insert(high.end(), other.high.begin(), other.high.end());
    }
};

// What one part of the points gives printBox.
struct BoxPart {
    Tails xs, ys;
    std::size_t n = 0;             // segment ends counted
    Box box;                       // of the points in no tail
    std::vector<Point3D> inTails;  // the others
};

// The print's span on one axis, from the tails of its n values: see printBox.
void printSpan(Tails& t, std::size_t n, float& lo, float& hi) {
    const std::size_t last = n - 1;
    std::size_t i = static_cast<std::size_t>(0.01 * static_cast<double>(last));
    std::size_t j = static_cast<std::size_t>(0.99 * static_cast<double>(last));
    // Only the values below i and above j are walked in order: placing the
    // two percentiles and sorting the tails beyond them gives the same
    // values as sorting every coordinate.
    std::vector<float>& low = t.low;
    std::vector<float>& high = t.high;
    const std::size_t highFirst = n - high.size();  // the rank of high[0]
    const auto at = [](std::vector<float>& v, std::size_t k) { return v.begin() + static_cast<std::ptrdiff_t>(k); };
    std::nth_element(low.begin(), at(low, i), low.end());
    std::sort(low.begin(), at(low, i));
    std::nth_element(high.begin(), at(high, j - highFirst), high.end());
    std::sort(at(high, j - highFirst + 1), high.end());
    const float gap = std::max(kPrintGap, 0.1f * (high[j - highFirst] - low[i]));
    while (i > 0 && low[i] - low[i - 1] < gap) --i;
    while (j < last && high[j + 1 - highFirst] - high[j - highFirst] < gap) ++j;
    lo = low[i];
    hi = high[j - highFirst];
}

}  // namespace

Box printBox(const PointList& points) {
    // Two passes over the points: the first counts the values per bucket,
    // the second keeps the two tails of each axis. A point that two segments
    // share counts twice, as their two ends. The span of each axis reaches at
    // least from its tail below to its tail above, so the second pass also
    // boxes the points between the tails on both axes; only those in a tail
    // are kept aside, to be boxed once the spans are known.
    // Each pass runs over the two halves of the points at once; the
    // percentiles, the tails and the box do not depend on the order in which
    // values arrive.
    BoxPart parts[2];
    const auto split = [&](auto&& pass) {
        splitWork(points.size(), [&](std::size_t begin, std::size_t end) {
            pass(parts[begin == 0 ? 0 : 1], begin, end);
        });
    };
    split([&](BoxPart& part, std::size_t begin, std::size_t end) {
        forEachSegmentEnd(points, begin, end, [&](const Point3D& c, unsigned w) {
            part.xs.count(c.X, w);
            part.ys.count(c.Y, w);
            part.n += w;
        });
    });
    Tails& xs = parts[0].xs;
    Tails& ys = parts[0].ys;
    xs.countAlso(parts[1].xs);
    ys.countAlso(parts[1].ys);
    const std::size_t n = parts[0].n + parts[1].n;
    if (n == 0) return {};
    const std::size_t i = static_cast<std::size_t>(0.01 * static_cast<double>(n - 1));
    const std::size_t j = static_cast<std::size_t>(0.99 * static_cast<double>(n - 1));
    xs.place(i, j);
    ys.place(i, j);
    // The second half collects the same tails.
    parts[1].xs.lowBucket = xs.lowBucket;
    parts[1].xs.highBucket = xs.highBucket;
    parts[1].ys.lowBucket = ys.lowBucket;
    parts[1].ys.highBucket = ys.highBucket;
    split([&](BoxPart& part, std::size_t begin, std::size_t end) {
        forEachSegmentEnd(points, begin, end, [&](const Point3D& c, unsigned w) {
            const bool xTail = part.xs.collect(c.X, w);
            const bool yTail = part.ys.collect(c.Y, w);
            if (xTail || yTail) part.inTails.push_back(c);
            else part.box.add({c.X, c.Y, c.Z});
        });
    });
    xs.collectAlso(parts[1].xs);
    ys.collectAlso(parts[1].ys);
    Box box = parts[0].box;
    if (!parts[1].box.empty()) {
        box.add(parts[1].box.lo);
        box.add(parts[1].box.hi);
    }
    std::vector<Point3D>& inTails = parts[0].inTails;
    inTails.insert(inTails.end(), parts[1].inTails.begin(), parts[1].inTails.end());
    Box area;
    // The two axes at once, when their tails are long enough to pay for a thread.
    splitWork(
        2,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t axis = begin; axis < end; ++axis) {
                if (axis == 0) printSpan(xs, n, area.lo.x, area.hi.x);
                else printSpan(ys, n, area.lo.y, area.hi.y);
            }
        },
        n >= kSplitMinimum ? 2 : 3);
    for (const Point3D& c : inTails)
        if (c.X >= area.lo.x && c.X <= area.hi.x && c.Y >= area.lo.y && c.Y <= area.hi.y) box.add({c.X, c.Y, c.Z});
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
