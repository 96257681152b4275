#include "gcode/ColourSchedule.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pigmenta;

namespace {

const coloreMYC kInitialA{100, 0, 0, "0"};
const coloreMYC kInitialB{0, 100, 0, "0"};

coloreMYC colour(double m) { return {m, 100 - m, 0, ""}; }

Punto point(std::int32_t layer, std::uint8_t tool, const coloreMYC& c) {
    Punto p;
    p.Layer = layer;
    p.estrusore = tool;
    p.colore = c;
    return p;
}

struct Expected {
    std::int32_t layer;
    coloreMYC E0;
    coloreMYC E1;
};

void expectSchedule(const std::vector<ordine_layer>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_EQ(got[i].layer, want[i].layer);
        EXPECT_EQ(got[i].E0, want[i].E0);
        EXPECT_EQ(got[i].E1, want[i].E1);
    }
}

}  // namespace

TEST(ColourSchedule, LastPointOfEachToolDecidesItsLayer) {
    const auto A = colour(10), B = colour(20), C = colour(30), D = colour(40);
    // One tool, layers 0, 0, 1, 1, then the end point in layer 2.
    const std::vector<Punto> path = {point(0, 0, A), point(0, 0, B), point(1, 0, C), point(1, 0, D),
                                     point(2, 0, D)};
    expectSchedule(buildSchedule(path, 1, kInitialA, kInitialB),
                   {{0, B, kInitialB}, {1, D, kInitialB}, {2, D, kInitialB}});
}

TEST(ColourSchedule, CursorMovesAtMostOnePerPoint) {
    const auto A = colour(10), B = colour(20), C = colour(30), D = colour(40), E = colour(50);
    // Layer 1 has no points: the first layer-2 point fills its entry.
    const std::vector<Punto> path = {point(0, 0, A), point(0, 0, B), point(2, 0, C), point(2, 0, D),
                                     point(2, 0, E)};
    expectSchedule(buildSchedule(path, 2, kInitialA, kInitialB),
                   {{0, B, kInitialB}, {2, C, kInitialB}, {2, E, kInitialB}, {0, E, kInitialB}});
}

TEST(ColourSchedule, NegativeLayersAreFiledInEntryZero) {
    const auto A = colour(10), B = colour(20), C = colour(30);
    const std::vector<Punto> path = {point(-2, 0, A), point(-1, 0, B), point(0, 0, C)};
    expectSchedule(buildSchedule(path, 0, kInitialA, kInitialB), {{0, C, kInitialB}, {0, C, kInitialB}});
}

TEST(ColourSchedule, TwoToolsShareAnEntry) {
    const auto A = colour(10), B = colour(20), C = colour(30), D = colour(40);
    const std::vector<Punto> path = {point(0, 0, A), point(0, 1, B), point(0, 0, C),
                                     point(1, 1, D)};
    expectSchedule(buildSchedule(path, 0, kInitialA, kInitialB), {{0, C, B}, {1, C, D}});
}

TEST(ColourSchedule, HalvesNoPointReachedKeepTheColourBefore) {
    const auto A = colour(10), B = colour(20), C = colour(30);
    // Tool 1 prints in layer 0 only, tool 0 from layer 1 on; entry 0's E0 and
    // every E1 after it are filled from before, never left all-zero.
    const std::vector<Punto> path = {point(0, 1, A), point(1, 0, B), point(2, 0, C), point(3, 0, C)};
    expectSchedule(buildSchedule(path, 2, kInitialA, kInitialB),
                   {{0, kInitialA, A}, {1, B, A}, {2, C, A}, {3, C, A}});
}

TEST(ColourSchedule, LayersThatFallBackStartAgain) {
    const auto A = colour(10), B = colour(20), C = colour(30), D = colour(40), E = colour(50);
    // Two objects one after another: layers 0..3, then 0..1 and the end point
    // (layer 2); the last layer line says 1. The second object's layers are
    // the ones the layer lines select, so its colours fill entries 0..2.
    const std::vector<Punto> path = {point(0, 0, A), point(1, 0, B), point(2, 0, C), point(3, 0, D),
                                     point(0, 0, E), point(1, 0, E), point(2, 0, E)};
    expectSchedule(buildSchedule(path, 1, kInitialA, kInitialB),
                   {{0, E, kInitialB}, {1, E, kInitialB}, {2, E, kInitialB}, {3, D, kInitialB}});
    // Raft layers after points of layer 0 stay in entry 0.
    const std::vector<Punto> raft = {point(0, 0, A), point(-2, 0, B), point(-1, 0, C), point(0, 0, D), point(1, 0, E)};
    expectSchedule(buildSchedule(raft, 0, kInitialA, kInitialB), {{0, D, kInitialB}, {1, E, kInitialB}});
}

TEST(ColourSchedule, EmptyPathGivesInitialColours) {
    const auto ordinati = buildSchedule({}, 249, kInitialA, kInitialB);
    ASSERT_EQ(ordinati.size(), 251u);
    for (const auto& entry : ordinati) {
        EXPECT_EQ(entry.layer, 0);
        EXPECT_EQ(entry.E0, kInitialA);
        EXPECT_EQ(entry.E1, kInitialB);
    }
    // A last layer of -2 or less still leaves entry 0 for raft and tool lines.
    EXPECT_EQ(buildSchedule({}, -5, kInitialA, kInitialB).size(), 1u);
    EXPECT_EQ(buildSchedule({point(-4, 0, colour(1))}, -5, kInitialA, kInitialB).size(), 1u);
}
