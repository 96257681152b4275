#include "model/PointList.h"
#include "model/SplitWork.h"
#include "preview/DefaultSensitivity.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pigmenta;

namespace {

Punto at(float x, float y, bool start = false) {
    Punto p;
    p.Coordinate = {x, y, 0.01f};
    p.start = start;
    return p;
}

// A square wall of side `side` units at (x0, y0) with a stroke start at its
// first corner, `layers` times over.
PointList squares(float x0, float y0, float side, int layers = 20) {
    PointList points;
    for (int l = 0; l < layers; ++l) {
        points.push_back(at(x0, y0, true));
        points.push_back(at(x0 + side, y0));
        points.push_back(at(x0 + side, y0 + side));
        points.push_back(at(x0, y0 + side));
        points.push_back(at(x0, y0));
    }
    return points;
}

}  // namespace

TEST(DefaultSensitivity, SmallestValueKeepingEveryWallSegmentNeverBelowTen) {
    struct Case {
        const char* what;
        PointList points;
        int expected;
    };
    PointList withSkin = squares(0, 0, 1.5f);
    // A diagonal skin line of the square: 1.5 * sqrt 2 = 2.1213 units.
    withSkin.push_back(at(0, 0, true));
    withSkin.push_back(at(1.5f, 1.5f));
    const Case cases[] = {
        {"30 mm walls", squares(0, 0, 1.5f), 151},          // 1.5 units: 150 would hide them
        {"skin diagonal", withSkin, 213},
        {"short segments", squares(0, 0, 0.02f), 10},        // 0.4 mm: the floor of 10
        {"exactly one unit", squares(0, 0, 1.0f), 101},      // strictly greater, as the filter wants
        {"wider than the bar", squares(0, 0, 12.0f), 1000},  // 240 mm walls: the bar's maximum
        {"nothing drawn", {at(0, 0, true), at(5, 5, true)}, 10},
        {"empty", {}, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultSensitivity(c.points), c.expected) << c.what;
}

TEST(DefaultSensitivity, JumpsToAndFromTheOriginOrAParkingPlaceStayHidden) {
    // The print stands at (7, 4); a wall start recorded at the origin draws a
    // jump of over 8 units into it, and the end of the print moves off to a
    // parking place. Neither is an extruded wall.
    PointList points = squares(7, 4, 1.5f);
    points.push_back(at(0, 0, true));
    points.push_back(at(7.2f, 4.2f));  // jump in from the origin
    points.push_back(at(7.5f, 4.2f));
    points.push_back(at(-4, 11));      // off to park
    const int value = defaultSensitivity(points);
    EXPECT_EQ(value, 151);
    // And the value keeps every wall segment while hiding both jumps.
    EXPECT_GT(value * 0.01, 1.5);
    EXPECT_LT(value * 0.01, 8.0);
}

TEST(DefaultSensitivity, TheEdgeOfAPrintCountsEvenWhenFewPointsLieThere) {
    // Many short segments in the middle and one long outer wall segment whose
    // ends are rare: it is still the print's own and must show.
    PointList points = squares(0, 0, 0.05f, 400);
    points.push_back(at(-0.3f, -0.3f, true));
    points.push_back(at(0.35f, -0.3f));
    EXPECT_EQ(defaultSensitivity(points), 66);
}


TEST(DefaultSensitivity, TheLongestSegmentCountsWhereverItLiesInALongPath) {
    // Long enough for the walk to run over two halves at once. The longest
    // segment (0.4375 units: 44) lies at the start, on either side of the
    // point where the halves meet, or at the end.
    const std::size_t n = 2 * kSplitMinimum + 6;
    for (const std::size_t end : {std::size_t{1}, n / 2 - 1, n / 2, n / 2 + 1, n - 1}) {
        PointList points;
        for (std::size_t k = 0; k < n; ++k)
            points.push_back(at(0.2f + 0.05f * static_cast<float>(k % 2), 0.5f, k % 500 == 0));
        points[end - 1] = at(0.25f, 0.5f);
        points[end] = at(0.25f, 0.9375f);
        if (end + 1 < n) points[end + 1].start = true;  // the way back is travel
        EXPECT_EQ(defaultSensitivity(points), 44) << end;
    }
}
