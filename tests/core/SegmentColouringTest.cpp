/*
 * Tests how the preview turns a path into coloured line segments. drawableSegments picks the
 * points that end a drawn segment, segmentPositions writes each segment's two end points, and
 * colourSegments writes one packed vertex colour per segment. The colour comes from the plan, the
 * pending edit in PreviewSettings, the layer slider, dimming and a length limit. The helpers build
 * points, a two-colour plan and settings whose edit range is empty. `colours` runs the first and
 * last of those steps in order, and the last cases check the shading helpers and that colouring a
 * long path in slices gives what colouring it whole gives.
 */
#include "colour/DisplayColour.h"
#include "colour/Gradient.h"
#include "model/PointList.h"
#include "model/SplitWork.h"
#include "preview/SegmentColouring.h"
#include "preview/Shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

using namespace pigmenta;

namespace {

const coloreMYC kPlanned0{0, 0, 100, "0"};   // planned colour of tool-0 points
const coloreMYC kPlanned1{0, 100, 100, "0"}; // planned colour of tool-1 points
// Slot colours of the pending edit: without a gradient, comboColore 0 paints tool 0 with kSlotA
// and comboColore 1 paints tool 1 with kSlotB, while a gradient runs from kSlotA to kSlotB.
const coloreMYC kSlotA{100, 0, 0, "0"};
const coloreMYC kSlotB{0, 100, 0, "0"};

Punto point(float x, float y, float z, std::int32_t layer, std::uint8_t tool, bool start = false) {
    Punto p;
    p.Coordinate = {x, y, z};
    p.Layer = layer;
    p.estrusore = tool;
    p.start = start;
    return p;
}

// The plan: kPlanned0 on every layer of tool 0, kPlanned1 on every layer of tool 1.
PlanColours planned() {
    PlanColours plan;
    plan.colours = {kPlanned0, kPlanned1};
    return plan;
}

PreviewSettings settings() {
    PreviewSettings s;
    s.inizio = 0;
    s.fine = -1;  // no layer in range unless a case says so
    s.coloreA = kSlotA;
    s.coloreB = kSlotB;
    // The length limit on the floor is sensibilita / 100 units, so 10 hides a segment of 0.1 units
    // and shows one of 0.09.
    s.sensibilita = 10;
    return s;
}

// Shows a plan colour as the preview does: through the palette model into an alpha colour, then
// into vertex byte order, RYB unless a case picks another model.
std::uint32_t shown(const coloreMYC& c, PaletteModel model = PaletteModel::RYB) {
    return vertexColourOfAlphaColor(MYCToAlphaColor(c, model));
}

std::vector<std::uint32_t> colours(const PointList& points, const PreviewSettings& s,
                                   const PlanColours& plan = planned()) {
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    // Prefilled with a sentinel so any slot colourSegments leaves unwritten fails the comparison.
    std::vector<std::uint32_t> out(ends.size(), 0xDEADBEEF);
    colourSegments(points, plan, ends, s, out);
    return out;
}

// One segment from (0, 0, 0) to `end`, first point on `layer` and `tool`.
PointList oneSegment(float x, float y, float z, std::int32_t layer = 0, std::uint8_t tool = 0) {
    // Neither point is a stroke start, so drawableSegments gives the single end {1}.
    return {point(0, 0, 0, layer, tool), point(x, y, z, layer, tool)};
}

}  // namespace

// An alpha colour 0xAARRGGBB becomes bytes R, G, B, A in memory, and a fully transparent black is
// the same value as the hidden-segment marker.
TEST(SegmentColouring, VertexColourIsRedGreenBlueAlphaInMemory) {
    const std::uint32_t c = vertexColourOfAlphaColor(0xFF112233u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(toVertexColour(0, 0, 0, 0), kHiddenSegment);
}

// Every point after the first ends a segment unless it starts a stroke: in the travel case the
// starts are points 0, 2 and 4, which leaves ends 1 and 3.
TEST(SegmentColouring, SegmentsEndAtEveryPointButTheFirstAndStrokeStarts) {
    struct Case {
        std::string name;
        PointList points;
        std::vector<std::uint32_t> ends;
    };
    const Case cases[] = {
        {"empty path", {}, {}},
        {"single point", {point(0, 0, 0, 0, 0)}, {}},
        {"point 0 never ends one, start or not", {point(0, 0, 0, 0, 0, false), point(0.01f, 0, 0, 0, 0)}, {1}},
        {"travel move to point 2",
         {point(0, 0, 0, 0, 0, true), point(0.01f, 0, 0, 0, 0), point(5, 5, 0, 0, 0, true),
          point(5.01f, 5, 0, 0, 0), point(5.02f, 5, 0, 0, 0, true)},
         {1, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawableSegments(c.points), c.ends) << c.name;
}

TEST(SegmentColouring, PositionsRunFromThePreviousPointToTheEnd) {
    const PointList points = {point(0, 0, 0, 0, 0, true), point(1, 2, 3, 0, 0),
                              point(9, 9, 9, 0, 0, true), point(4, 5, 6, 0, 0)};
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    // Six floats per segment: the previous point's x, y, z, then the end point's.
    std::vector<float> xyz(6 * ends.size());
    segmentPositions(points, ends, xyz);
    // The second segment starts at the travel point (9, 9, 9) even though that point draws nothing
    // itself.
    EXPECT_EQ(xyz, (std::vector<float>{0, 0, 0, 1, 2, 3, 9, 9, 9, 4, 5, 6}));
    // A buffer that is not six floats per end is refused rather than partly filled.
    std::vector<float> wrong(5);
    EXPECT_THROW(segmentPositions(points, ends, wrong), std::invalid_argument);
}

// Point 2 is a start on tool 1, so the segment ending at point 3 takes tool 1's planned colour.
TEST(SegmentColouring, TravelMoveIsNotDrawnAndTheNextSegmentStartsFromIt) {
    const PointList points = {point(0, 0, 0, 0, 0), point(0.05f, 0, 0, 0, 0),
                              point(3, 3, 0, 0, 1, true), point(3.05f, 3, 0, 0, 1)};
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    ASSERT_EQ(ends, (std::vector<std::uint32_t>{1, 3}));
    // The segment after the jump takes the colour of the travel point (tool 1).
    EXPECT_EQ(colours(points, settings()), (std::vector<std::uint32_t>{shown(kPlanned0), shown(kPlanned1)}));
}

// A segment is drawn only when its X-Y length is below sensibilita / 100 and Z plays no part. With
// 37.6 the limit is 0.376, so 0.375 is shown. With 0 nothing is shown, not even a Z-only segment
// of length 0, since 0 < 0 fails.
TEST(SegmentColouring, LengthOnTheFloorMustStayStrictlyBelowTheSensitivity) {
    struct Case {
        std::string name;
        float x, y, z;
        double sensibilita;
        bool drawn;
    };
    const Case cases[] = {
        {"exactly the threshold", 1, 0, 0, 100, false},
        {"just below the threshold", 0.99f, 0, 0, 100, true},
        {"default sensitivity, 0.09 units", 0, 0.09f, 0, 10, true},
        {"default sensitivity, 0.1 units", 0, 0.1f, 0, 10, false},
        {"sensitivity 0 hides a short one", 0.01f, 0, 0, 0, false},
        {"sensitivity 0 hides a Z-only one", 0, 0, 1, 0, false},
        {"Z-only segment has length 0", 0, 0, 7, 0.001, true},
        {"maximum sensitivity, 9.99 units", 9.99f, 0, 0, 1000, true},
        {"maximum sensitivity, 10 units", 10, 0, 0, 1000, false},
        {"fractional sensitivity 37.6", 0.375f, 0, 0, 37.6, true},
    };
    for (const Case& c : cases) {
        PreviewSettings s = settings();
        s.sensibilita = c.sensibilita;
        const std::vector<std::uint32_t> out = colours(oneSegment(c.x, c.y, c.z), s);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0], c.drawn ? shown(kPlanned0) : kHiddenSegment) << c.name;
    }
}

TEST(SegmentColouring, PendingEditColoursTheChosenToolInsideTheRange) {
    // One short segment per layer 0..7 for each tool; colour of each listed.
    PointList points;
    // Tool 0's layers come first and then tool 1's; every pair is a start and a drawn point, so
    // segment k ends at point 2k + 1 and the expected list is tool0 followed by tool1.
    for (std::uint8_t tool = 0; tool < 2; ++tool)
        for (std::int32_t layer = 0; layer < 8; ++layer) {
            points.push_back(point(0, 0, layer * 0.01f, layer, tool, true));
            points.push_back(point(0.05f, 0, layer * 0.01f, layer, tool));
        }
    auto gradient = [](std::int32_t from, std::int32_t to, std::int32_t layer) {
        return shown(gradiente(kSlotA, kSlotB, from, to, layer));
    };
    const std::uint32_t p0 = shown(kPlanned0), p1 = shown(kPlanned1), a = shown(kSlotA), b = shown(kSlotB);

    struct Case {
        std::string name;
        std::int32_t inizio, fine;
        bool gradient;
        int comboColore, comboEstrusore;
        std::vector<std::uint32_t> tool0, tool1;  // by layer 0..7
    };
    // Without a gradient, comboColore picks the slot and the tool together and comboEstrusore
    // plays no part. With a gradient, comboEstrusore picks the tool and the blend runs from kSlotA
    // at inizio to kSlotB at fine. A value of -1 in the deciding box edits nothing, a one-layer
    // gradient shows kSlotA, and a reversed range holds no layer.
    const Case cases[] = {
        {"no edit in range", 0, -1, false, 0, 0,
         {p0, p0, p0, p0, p0, p0, p0, p0}, {p1, p1, p1, p1, p1, p1, p1, p1}},
        {"range 3..5, ComboColore 0", 3, 5, false, 0, 0,
         {p0, p0, p0, a, a, a, p0, p0}, {p1, p1, p1, p1, p1, p1, p1, p1}},
        {"range 3..5, ComboColore 1", 3, 5, false, 1, 0,
         {p0, p0, p0, p0, p0, p0, p0, p0}, {p1, p1, p1, b, b, b, p1, p1}},
        {"range 3..5, no item selected", 3, 5, false, -1, 0,
         {p0, p0, p0, p0, p0, p0, p0, p0}, {p1, p1, p1, p1, p1, p1, p1, p1}},
        {"gradient 0..10 on E0", 0, 10, true, 1, 0,
         {gradient(0, 10, 0), gradient(0, 10, 1), gradient(0, 10, 2), gradient(0, 10, 3),
          gradient(0, 10, 4), gradient(0, 10, 5), gradient(0, 10, 6), gradient(0, 10, 7)},
         {p1, p1, p1, p1, p1, p1, p1, p1}},
        {"gradient 2..6 on E1", 2, 6, true, 0, 1,
         {p0, p0, p0, p0, p0, p0, p0, p0},
         {p1, p1, gradient(2, 6, 2), gradient(2, 6, 3), gradient(2, 6, 4), gradient(2, 6, 5),
          gradient(2, 6, 6), p1}},
        {"gradient on a single layer shows slot 1", 4, 4, true, 0, 0,
         {p0, p0, p0, p0, a, p0, p0, p0}, {p1, p1, p1, p1, p1, p1, p1, p1}},
        {"gradient with no tool selected", 0, 10, true, 0, -1,
         {p0, p0, p0, p0, p0, p0, p0, p0}, {p1, p1, p1, p1, p1, p1, p1, p1}},
        {"reversed range holds no layer", 5, 3, true, 0, 0,
         {p0, p0, p0, p0, p0, p0, p0, p0}, {p1, p1, p1, p1, p1, p1, p1, p1}},
    };
    for (const Case& c : cases) {
        PreviewSettings s = settings();
        s.inizio = c.inizio;
        s.fine = c.fine;
        s.gradiente = c.gradient;
        s.comboColore = c.comboColore;
        s.comboEstrusore = c.comboEstrusore;
        std::vector<std::uint32_t> expected = c.tool0;
        expected.insert(expected.end(), c.tool1.begin(), c.tool1.end());
        EXPECT_EQ(colours(points, s), expected) << c.name;
        // The legend's helper follows the same rules.
        for (std::size_t i = 0; i < points.size(); i += 2) {
            coloreMYC scratch;
            EXPECT_EQ(shown(previewMix(points[i], planned().of(points[i], i), s, scratch)), expected[i / 2]) << c.name << ", point " << i;
        }
    }
    // The layer-5 case of the gradient is a real blend, not either end.
    EXPECT_NE(gradient(0, 10, 5), a);
    EXPECT_NE(gradient(0, 10, 5), b);
}

// Six layers on tool 0, with layers 2..3 in the edit range taking kSlotA.
TEST(SegmentColouring, LayerSliderHidesLaterLayersAndDimmingDarkensOutsideTheRange) {
    PointList points;
    for (std::int32_t layer = 0; layer < 6; ++layer) {
        points.push_back(point(0, 0, layer * 0.01f, layer, 0, true));
        points.push_back(point(0.05f, 0, layer * 0.01f, layer, 0));
    }
    const std::uint32_t p0 = shown(kPlanned0), a = shown(kSlotA), h = kHiddenSegment;
    const std::uint32_t dim = shadeVertexColour(p0, kDimmed);
    struct Case {
        const char* what;
        std::int32_t ultimo;
        bool attenua;
        std::vector<std::uint32_t> expected;
    };
    // ultimoLayer hides every segment whose layer is above it, so -1 hides them all. attenua
    // darkens by kDimmed only the layers outside inizio..fine, and hidden stays hidden.
    const Case cases[] = {
        {"all layers, no dimming", 1000, false, {p0, p0, a, a, p0, p0}},
        {"up to layer 3", 3, false, {p0, p0, a, a, h, h}},
        {"up to layer 0", 0, false, {p0, h, h, h, h, h}},
        {"below every layer", -1, false, {h, h, h, h, h, h}},
        {"dimmed outside 2..3", 1000, true, {dim, dim, a, a, dim, dim}},
        {"dimmed and cut", 4, true, {dim, dim, a, a, dim, h}},
    };
    for (const Case& c : cases) {
        PreviewSettings s = settings();
        s.inizio = 2;
        s.fine = 3;
        s.comboColore = 0;
        s.ultimoLayer = c.ultimo;
        s.attenua = c.attenua;
        EXPECT_EQ(colours(points, s), c.expected) << c.what;
    }
    // Dimming keeps the hue: every channel scaled by the same factor.
    const auto* bright = reinterpret_cast<const std::uint8_t*>(&p0);
    const auto* dark = reinterpret_cast<const std::uint8_t*>(&dim);
    // Each colour channel, truncated to a byte, lies within half a unit of bright times kDimmed.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(dark[k], bright[k] * kDimmed, 0.5) << k;
    EXPECT_EQ(dark[3], 255);
}

// depthShade gives 1 at or nearer than the nearest depth and kFarShade at or beyond the farthest,
// linear between: depth 15 in 10..20 gives (1 + kFarShade) / 2. When nearest equals farthest it
// gives 1. shadeVertexColour scales R, G and B and keeps alpha: 240 at 0.5 gives 120, and factors
// above 1 act as 1.
TEST(Shading, DepthShadeRunsFromFullBrightnessToTheFarShade) {
    struct Case {
        float depth, nearest, farthest, shade;
    };
    const Case cases[] = {
        {5, 10, 20, 1},  {10, 10, 20, 1}, {15, 10, 20, (1 + kFarShade) / 2},
        {20, 10, 20, kFarShade}, {90, 10, 20, kFarShade}, {7, 7, 7, 1},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(depthShade(c.depth, c.nearest, c.farthest), c.shade) << c.depth;
    const std::uint32_t orange = toVertexColour(240, 120, 10, 255);
    EXPECT_EQ(shadeVertexColour(orange, 0.5f), toVertexColour(120, 60, 5, 255));
    EXPECT_EQ(shadeVertexColour(orange, 1.0f), orange);
    EXPECT_EQ(shadeVertexColour(orange, 0.0f), toVertexColour(0, 0, 0, 255));
    EXPECT_EQ(shadeVertexColour(orange, 3.0f), orange) << "never brighter";
}

TEST(SegmentColouring, ColourComesFromTheFirstPointOfTheSegment) {
    // Point 0 is on layer 2 with tool 0; points 1 and 2 are on layer 3 with tool 1.
    const PointList points = {point(0, 0, 0, 2, 0), point(0.05f, 0, 0, 3, 1), point(0.1f, 0, 0, 3, 1)};
    // Point 1 takes another colour than its layer's.
    PlanColours plan = planned();
    plan.colours.push_back(kSlotB);
    plan.layerColour[0] = {0, 0, 0, 0};
    plan.layerColour[1] = {1, 1, 1, 1};
    plan.layerOperation[0] = {-1, -1, -1, -1};
    plan.layerOperation[1] = {-1, -1, -1, -1};
    // Point 1 takes plan colour 2, kSlotB, in place of its layer's colour.
    plan.pointColour = {{1u, 2u}};
    PreviewSettings s = settings();
    EXPECT_EQ(colours(points, s, plan), (std::vector<std::uint32_t>{shown(kPlanned0), shown(kSlotB)}));
    // Range 3..3 on tool 0 leaves both: the first segment's point is on layer 2,
    // the second's on tool 1.
    s.inizio = 3;
    s.fine = 3;
    EXPECT_EQ(colours(points, s, plan), (std::vector<std::uint32_t>{shown(kPlanned0), shown(kSlotB)}));
}

// Points alternate tools on layers 0..5 and none is a start, so segments 1..5 take their colours
// from points 0..4.
TEST(SegmentColouring, PaletteModelChangesEveryColourButNoStoredOne) {
    PointList points;
    for (int i = 0; i < 6; ++i) points.push_back(point(i * 0.05f, 0, 0, i, i % 2));
    const PointList before = points;
    const PlanColours plan = planned();
    PreviewSettings s = settings();
    s.inizio = 2;
    s.fine = 3;
    // Point 2 (layer 2, tool 0) takes kSlotA while point 3 (layer 3, tool 1) keeps its plan
    // colour, under either model.
    for (const PaletteModel model : {PaletteModel::RYB, PaletteModel::MYC}) {
        s.modello = model;
        EXPECT_EQ(colours(points, s, plan),
                  (std::vector<std::uint32_t>{shown(kPlanned0, model), shown(kPlanned1, model),
                                              shown(kSlotA, model), shown(kPlanned1, model),
                                              shown(kPlanned0, model)}));
    }
    EXPECT_NE(shown(kPlanned0, PaletteModel::RYB), shown(kPlanned0, PaletteModel::MYC));
    // Colouring under another model changes only what is shown, never the plan's colours nor the
    // points.
    EXPECT_EQ(plan.colours, planned().colours);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].Layer, before[i].Layer);
        EXPECT_EQ(points[i].estrusore, before[i].estrusore);
        EXPECT_EQ(plan.of(points[i], i), i % 2 == 0 ? kPlanned0 : kPlanned1);
    }
}

TEST(SegmentColouring, EndsOutsideThePathAreHiddenAndSizesMustMatch) {
    const PointList points = oneSegment(0.05f, 0, 0);
    // End 0 has no previous point, and ends 2 and 4000000000 lie past the two-point path, so all
    // three are hidden rather than read out of range.
    const std::vector<std::uint32_t> ends = {0, 1, 2, 4000000000u};
    std::vector<std::uint32_t> out(ends.size());
    colourSegments(points, planned(), ends, settings(), out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{kHiddenSegment, shown(kPlanned0), kHiddenSegment, kHiddenSegment}));
    std::vector<std::uint32_t> shortOut(1);
    // An output shorter than the ends is refused.
    EXPECT_THROW(colourSegments(points, planned(), ends, settings(), shortOut), std::invalid_argument);
    // Nothing to colour is fine.
    colourSegments({}, planned(), {}, settings(), {});
}

TEST(SegmentColouring, ALongPathGivesWhatItsPiecesGive) {
    // Long enough for the passes to share the work between two threads; the
    // pieces are each passed over on one. Layers run through a gradient, a
    // range being edited and dimmed ones; tools change; some segments are too
    // long to show, some start strokes, some lie above the last layer shown.
    std::uint32_t state = 2024;
    const auto next = [&state] {
        // A fixed-seed linear congruential step, so every run builds the same path, with the low 8
        // bits dropped.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    PointList points;
    // Layers change every 500 points, about one point in five is on tool 1, and about one in nine
    // starts a stroke.
    for (std::size_t k = 0; k < 3 * kSplitMinimum + 17; ++k)
        points.push_back(point(static_cast<float>(next() % 1000) / 1000.0f, static_cast<float>(next() % 100) / 1000.0f,
                               0.01f * static_cast<float>(k / 500), static_cast<std::int32_t>(k / 500),
                               static_cast<std::uint8_t>(next() % 5 == 0), next() % 9 == 0));
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    // More than twice kSplitMinimum ends, so the whole run is long enough to be split.
    ASSERT_GT(ends.size(), 2 * kSplitMinimum);
    PreviewSettings s = settings();
    s.inizio = 30;
    s.fine = 200;
    s.gradiente = true;
    s.attenua = true;
    s.ultimoLayer = 350;
    s.sensibilita = 60;

    std::vector<std::uint32_t> whole(ends.size()), pieces(ends.size());
    std::vector<float> wholeXyz(6 * ends.size()), piecesXyz(6 * ends.size());
    colourSegments(points, planned(), ends, s, whole);
    segmentPositions(points, ends, wholeXyz);
    constexpr std::size_t kPiece = 1000;
    // Slices of 1000 ends, each written into its own part of the output, with positions offset by
    // six floats per end.
    for (std::size_t at = 0; at < ends.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, ends.size() - at);
        const std::span<const std::uint32_t> piece = std::span<const std::uint32_t>(ends).subspan(at, n);
        colourSegments(points, planned(), piece, s, std::span<std::uint32_t>(pieces).subspan(at, n));
        segmentPositions(points, piece, std::span<float>(piecesXyz).subspan(6 * at, 6 * n));
    }
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(wholeXyz, piecesXyz);
    // Every kind of segment is there.
    EXPECT_TRUE(std::count(whole.begin(), whole.end(), kHiddenSegment) > 0);
    EXPECT_TRUE(std::count(whole.begin(), whole.end(), shown(kPlanned1)) > 0);
    // Layer 100 lies inside 30..200, so its gradient colour must show up somewhere in the whole
    // output.
    EXPECT_TRUE(std::count(whole.begin(), whole.end(), shown(gradiente(kSlotA, kSlotB, 30, 200, 100))) > 0);
}
