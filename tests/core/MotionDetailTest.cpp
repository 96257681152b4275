/*
 * Tests how the preview thins a tool path while the view moves. listMotionVertices decides whether
 * the visible segments exceed a budget and, if so, lists the two vertex indices of each visible
 * segment on every kth layer. drawnEnd gives how far a frame at rest draws. Hidden segments,
 * marked kHiddenSegment, count for neither.
 */
#include "preview/MotionDetail.h"
#include "preview/SegmentColouring.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace pigmenta;

namespace {
// c stands for any colour other than h.
constexpr std::uint32_t c = 0xFF0000FF, h = kHiddenSegment;
}

TEST(MotionDetail, AMoveDrawsEveryKthLayerHiddenSegmentsNever) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> colours;
        std::vector<std::int32_t> layers;
        std::size_t budget;
        std::optional<std::vector<std::uint32_t>> segments;  // in list order; none: as at rest
    };
    // In each listing row, k matches the visible count divided by the budget, rounded up: 6 over 3
    // gives 2, and 6 over 2 gives 3. 3 over 2 also gives 2, and there segment 0 is the only
    // visible segment on an even layer.
    const Case cases[] = {
        {"within the budget: as at rest", {c, h, c, c}, {0, 0, 1, 2}, 3, std::nullopt},
        {"twice the budget: the even layers", {c, c, c, c, c, c}, {0, 0, 1, 1, 2, 3}, 3,
         std::vector<std::uint32_t>{0, 1, 4}},
        {"three times: every third layer", {c, c, c, c, c, c}, {0, 1, 2, 3, 4, 5}, 2,
         std::vector<std::uint32_t>{0, 3}},
        {"hidden segments do not count", {c, h, h, c, h, c}, {0, 1, 1, 1, 2, 3}, 3, std::nullopt},
        {"hidden segments are never listed", {c, h, h, c, h, c}, {0, 1, 1, 1, 2, 3}, 2,
         std::vector<std::uint32_t>{0}},
        {"negative layers", {c, c, c, c}, {-2, -1, 0, 1}, 2, std::vector<std::uint32_t>{0, 2}},
        {"nothing drawn", {h, h}, {0, 1}, 1, std::nullopt},
        {"no budget: as at rest", {c, c}, {0, 1}, 0, std::nullopt},
        {"no layer a multiple of k: as at rest, not nothing", {c, c, c, c, h}, {1, 1, 1, 1, 0}, 2, std::nullopt},
    };
    // The output starts non-empty and is reused across rows: each call replaces its contents,
    // leaving it empty whenever false is returned.
    std::vector<std::uint32_t> vertices{7, 7};
    for (const Case& t : cases) {
        const bool listed = listMotionVertices(t.colours, t.layers, t.budget, vertices);
        EXPECT_EQ(listed, t.segments.has_value()) << t.what;
        std::vector<std::uint32_t> expected;
        if (t.segments)
            for (std::uint32_t s : *t.segments) expected.insert(expected.end(), {2 * s, 2 * s + 1});
        EXPECT_EQ(vertices, expected) << t.what;
    }
    // Colour and layer lists of different lengths are refused.
    EXPECT_THROW(listMotionVertices(std::vector<std::uint32_t>{c}, std::vector<std::int32_t>{}, 1, vertices),
                 std::invalid_argument);
}

// drawnEnd is one past the last visible segment, or 0 when there is none: {c, h, c, h, h} gives 3.
TEST(MotionDetail, AFrameAtRestDrawsUpToTheLastSegmentShown) {
    const struct {
        std::vector<std::uint32_t> colours;
        std::size_t end;
    } cases[] = {{{c, h, c, h, h}, 3}, {{h, h}, 0}, {{}, 0}, {{c}, 1}, {{h, c}, 2}};
    for (const auto& t : cases) EXPECT_EQ(drawnEnd(t.colours), t.end) << t.colours.size();
}
