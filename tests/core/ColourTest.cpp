/*
 * Tests the colour helpers: MYC-to-RGB conversion in the RYB and MYC models, packing into one ARGB
 * word, layer gradients and their rounding, the two palettes and their indexing, the starting
 * WorkingState, and the page and readout helpers. Expectations are fixed numbers from tables, so a
 * changed conversion or rounding rule shows up as a mismatch here.
 */
#include "colour/DisplayColour.h"
#include "colour/Gradient.h"
#include "colour/Palettes.h"
#include "model/WorkingState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pigmenta;

namespace {
// Every mix carries the marker "0"; gradients return an empty marker, so gradient checks compare
// channels one by one instead of whole colours.
coloreMYC mix(double m, double y, double c) { return coloreMYC{m, y, c, "0"}; }
}  // namespace

TEST(DisplayColour, MatchesTheTableInBothModels) {
    struct Row {
        double m, y, c;
        coloreRGB ryb, myc;
    };
    // Of these rows, the two models agree only on no pigment and on pure yellow; every other mix
    // has a different RGB in each.
    const Row rows[] = {
        {0, 0, 0, {255, 255, 255}, {255, 255, 255}},
        {100, 0, 0, {255, 0, 0}, {255, 0, 255}},
        {0, 100, 0, {255, 255, 0}, {255, 255, 0}},
        {0, 0, 100, {42, 95, 153}, {0, 255, 255}},
        {100, 0, 100, {128, 128, 0}, {0, 0, 255}},
        {100, 100, 0, {255, 128, 0}, {255, 0, 0}},
        {0, 100, 100, {0, 168, 51}, {0, 255, 0}},
        {100, 100, 100, {51, 24, 0}, {0, 0, 0}},
        {50, 50, 0, {255, 159, 64}, {255, 128, 128}},
        {0, 0, 70, {106, 143, 184}, {76, 255, 255}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MYCToRGB(mix(r.m, r.y, r.c), PaletteModel::RYB), r.ryb) << r.m << "/" << r.y << "/" << r.c;
        EXPECT_EQ(MYCToRGB(mix(r.m, r.y, r.c), PaletteModel::MYC), r.myc) << r.m << "/" << r.y << "/" << r.c;
    }
}

TEST(DisplayColour, PacksAlphaRedGreenBlueAndIgnoresTheMarker) {
    EXPECT_EQ(MYCToAlphaColor(mix(100, 0, 0), PaletteModel::RYB), 0xFFFF0000u);
    // The expected word is the RYB cyan row's 42, 95, 153 in hex, with alpha FF as the top byte.
    EXPECT_EQ(MYCToAlphaColor(mix(0, 0, 100), PaletteModel::RYB), 0xFF2A5F99u);
    coloreMYC unmarked = mix(30, 30, 40);
    // Clearing the marker must not change the packed value, so only the three channels feed the
    // colour.
    unmarked.check.clear();
    EXPECT_EQ(MYCToAlphaColor(unmarked, PaletteModel::RYB),
              MYCToAlphaColor(mix(30, 30, 40), PaletteModel::RYB));
}

TEST(DisplayColour, KeepsTheLowEightBitsOutsideTheRange) {
    // 110 % of nothing: (100 - 110) * 255 / 100 = -25.5 -> -26 -> byte 230.
    EXPECT_EQ(MYCToRGB(mix(0, 0, 110), PaletteModel::MYC).R, 230);
}

TEST(Gradient, StepsThroughTheRangeInWholePercent) {
    // Eight layers step M by 12.5 each, and halves round to the even neighbour: 87.5 gives 88,
    // 62.5 gives 62, 37.5 gives 38.
    const int expectedM[] = {100, 88, 75, 62, 50, 38, 25, 12, 0};
    for (int layer = 0; layer <= 8; ++layer) {
        coloreMYC g = gradiente(mix(100, 0, 0), mix(0, 100, 0), 0, 8, layer);
        EXPECT_EQ(g.M, expectedM[layer]) << layer;
        // Y is expected as 100 minus M, so both channels round the same way.
        EXPECT_EQ(g.Y, 100 - expectedM[layer]) << layer;
        EXPECT_EQ(g.C, 0);
        EXPECT_EQ(g.check, "");
    }
}

TEST(Gradient, RoundsEachStepOnItsOwn) {
    struct Row {
        coloreMYC a, b;
        int dal, al, layer;
        double m, y, c;
    };
    const Row rows[] = {
        // An added operation over layers 2..6 reaches the end colour at layer 7.
        {mix(100, 0, 0), mix(0, 100, 0), 2, 7, 3, 80, 20, 0},
        {mix(100, 0, 0), mix(0, 100, 0), 2, 7, 7, 0, 100, 0},
        // Steps -25, 12.5, 12.5 -> the channels sum to 99.
        {mix(100, 0, 0), mix(0, 50, 50), 0, 4, 1, 75, 12, 12},
        {mix(10, 20, 70), mix(35, 40, 25), 0, 4, 1, 16, 25, 59},
        // Negative halves go to the even neighbour: -12.5 -> -12, -37.5 -> -38.
        {mix(50, 0, 50), mix(0, 0, 100), 0, 4, 1, 38, 0, 62},
        {mix(75, 0, 25), mix(0, 0, 100), 0, 2, 1, 37, 0, 63},
        // Outside the range the gradient extrapolates.
        {mix(100, 0, 0), mix(0, 100, 0), 0, 10, 15, -50, 150, 0},
    };
    for (const Row& r : rows) {
        coloreMYC g = gradiente(r.a, r.b, r.dal, r.al, r.layer);
        EXPECT_EQ(g.M, r.m) << r.dal << ".." << r.al << " @" << r.layer;
        EXPECT_EQ(g.Y, r.y) << r.dal << ".." << r.al << " @" << r.layer;
        EXPECT_EQ(g.C, r.c) << r.dal << ".." << r.al << " @" << r.layer;
    }
}

TEST(Gradient, CoincidingEndsAreADivisionByZero) {
    // Equal start and end layers throw for every layer asked, including ones outside the range.
    for (int layer : {3, 4, 100}) EXPECT_THROW(gradiente(mix(100, 0, 0), mix(0, 100, 0), 3, 3, layer), DivisionByZeroError);
}

TEST(Palettes, HaveTheirOrderAndIndices) {
    const auto base = buildBasePalette();
    // The base palette walks in whole-percent steps: M to Y over indices 0..100, Y to C up to 200,
    // then C back to M, ending at 99/0/1 just before it would repeat index 0.
    ASSERT_EQ(base.size(), 300u);
    EXPECT_EQ(base[0], mix(100, 0, 0));
    EXPECT_EQ(base[25], mix(75, 25, 0));
    EXPECT_EQ(base[100], mix(0, 100, 0));
    EXPECT_EQ(base[200], mix(0, 0, 100));
    EXPECT_EQ(base[299], mix(99, 0, 1));

    const auto full = buildFullPalette();
    // One entry per (m, y) with m + y ≤ 100: 101 + 100 + … + 1 = 5151, ordered by m and then y,
    // with C taking the rest.
    ASSERT_EQ(full.size(), 5151u);
    EXPECT_EQ(full[0], mix(0, 0, 100));
    EXPECT_EQ(full[1], mix(0, 1, 99));
    EXPECT_EQ(full[100], mix(0, 100, 0));
    EXPECT_EQ(full[101], mix(1, 0, 99));
    // The m = 0 block fills indices 0..100, so m = 1, y = 3 lands at 101 + 3 = 104.
    EXPECT_EQ(full[104], mix(1, 3, 96));
    EXPECT_EQ(full[5046], mix(87, 0, 13));
    EXPECT_EQ(full[5150], mix(100, 0, 0));
    for (int m = 0; m <= 100; ++m)
        for (int y = 0; m + y <= 100; ++y) EXPECT_EQ(full[fullPaletteIndex(m, y)], mix(m, y, 100 - m - y));
    for (const auto& list : {base, full})
        for (const auto& c : list) ASSERT_EQ(c.M + c.Y + c.C, 100);
}

TEST(WorkingState, StartsEmptyAndStartUpSetsTheColours) {
    WorkingState s;
    EXPECT_TRUE(s.list_punti.empty());
    EXPECT_TRUE(s.codice.empty());
    EXPECT_TRUE(s.posizione_layer.empty());
    EXPECT_EQ(s.N_estrusori, 0);
    EXPECT_EQ(s.coloreA, coloreMYC{});
    // Before startUp every field is at its default; startUp fills the initial colours, both
    // palettes and the view rig.
    startUp(s);
    EXPECT_EQ(s.coloreA_iniziale, mix(100, 0, 0));
    EXPECT_EQ(s.coloreB_iniziale, mix(0, 100, 0));
    EXPECT_EQ(s.coloreA, s.coloreA_iniziale);
    EXPECT_EQ(s.coloreB, s.coloreB_iniziale);
    EXPECT_FALSE(s.barra);
    EXPECT_EQ(s.lista_colori.size(), 300u);
    EXPECT_EQ(s.lista_colori_1.size(), 5151u);
    EXPECT_EQ(s.rig.innerRotationX, -5);
    EXPECT_EQ(s.rig.outerRotationY, 270);
    EXPECT_EQ(s.rig.innerRotationZ, 0);
    EXPECT_EQ(s.rig.cameraZ, -20);
}

TEST(Palettes, PageAndReadOut) {
    // Halves round to even here too: 2.5 gives 2 and 3.5 gives 4.
    const std::pair<double, int> offsets[] = {{0, 0}, {2.5, 2}, {3.5, 4}, {274, 274}, {12.4, 12}};
    for (const auto& [value, offset] : offsets) EXPECT_EQ(pageOffset(value), offset) << value;
    EXPECT_EQ(mixReadout(kBaseReadoutPrefix, mix(100, 0, 0)), "Colori di base  ->  (100,0,0)");
    // The readout rounds each channel the same way, so 12.5 shows as 12 and 13.5 as 14.
    EXPECT_EQ(mixReadout(kGridReadoutPrefix, mix(12.5, 13.5, 74)), "Colore %  ->  (12,14,74)");
}
