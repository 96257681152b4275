#include "preview/MotionDetail.h"
#include "preview/SegmentColouring.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pigmenta;

TEST(MotionDetail, EveryKthLayerFirstThenTheRestHiddenOnesNever) {
    constexpr std::uint32_t c = 0xFF0000FF, h = kHiddenSegment;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> colours;
        std::vector<std::int32_t> layers;
        std::size_t budget;
        std::vector<std::uint32_t> segments;  // segment numbers, in list order
        std::size_t firstPart;                // in segments
    };
    const Case cases[] = {
        {"within the budget: all, in path order", {c, h, c, c}, {0, 0, 1, 2}, 3, {0, 2, 3}, 3},
        {"twice the budget: even layers first", {c, c, c, c, c, c}, {0, 0, 1, 1, 2, 3}, 3, {0, 1, 4, 2, 3, 5}, 3},
        {"three times: every third layer", {c, c, c, c, c, c}, {0, 1, 2, 3, 4, 5}, 2, {0, 3, 1, 2, 4, 5}, 2},
        {"hidden segments do not count", {c, h, h, c, h, c}, {0, 1, 1, 1, 2, 3}, 3, {0, 3, 5}, 3},
        {"negative layers", {c, c, c, c}, {-2, -1, 0, 1}, 2, {0, 2, 1, 3}, 2},
        {"nothing drawn", {h, h}, {0, 1}, 1, {}, 0},
    };
    std::vector<std::uint32_t> vertices;
    for (const Case& t : cases) {
        const std::size_t first = listDrawnVertices(t.colours, t.layers, t.budget, vertices);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t s : t.segments) expected.insert(expected.end(), {2 * s, 2 * s + 1});
        EXPECT_EQ(vertices, expected) << t.what;
        EXPECT_EQ(first, 2 * t.firstPart) << t.what;
    }
    EXPECT_THROW(listDrawnVertices(std::vector<std::uint32_t>{c}, std::vector<std::int32_t>{}, 1, vertices),
                 std::invalid_argument);
}
