// The tests' firmware player: the mixes it sees are the ones a mixing
// extruder would print with, so the save checks built on it can be trusted.
#include "support/FirmwarePlayer.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

Mix mixOf(double m, double y, double c) { return *proportions(m, y, c); }

std::string play(FirmwarePlayer& player, const std::string& text) {
    player.play(text);
    return failuresText(player);
}

}  // namespace

TEST(FirmwarePlayer, CommitsWeightsAsProportions) {
    struct Row {
        const char* block;
        Mix mix;
    };
    const Row rows[] = {
        {"M163 S0 P1.0\nM163 S1 P0.0\nM163 S2 P0.0\nM164 S0\n", {1, 0, 0}},
        {"M163 S0 P0.3\nM163 S1 P0.3\nM163 S2 P0.4\nM164 S0\n", {0.3, 0.3, 0.4}},
        {"M163 S0 P2\nM163 S1 P1\nM163 S2 P1\nM164\n", {0.5, 0.25, 0.25}},          // scaled to a sum of 1
        {"M163 S0 P0.985\nM163 S1 P-0.005\nM163 S2 P0.02\nM164 S0\n", mixOf(98.5, 0, 2)},  // negative as 0
        {"M163 S2 P1 ; cyan\r\nM163 S0 P0\r\nM163 S1 P0\r\nM164 S0\r\n", {0, 0, 1}},  // comments, CR LF
    };
    for (const Row& r : rows) {
        FirmwarePlayer player;
        EXPECT_EQ(play(player, r.block), "") << r.block;
        ASSERT_TRUE(player.mix()) << r.block;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((*player.mix())[i], r.mix[i], 1e-12) << r.block;
    }
}

TEST(FirmwarePlayer, AnAllZeroCommitFailsWithItsLine) {
    FirmwarePlayer player;
    play(player, "G28\nM163 S0 P0.5\nM163 S1 P0.5\nM163 S2 P0\nM164 S0\n"
                 "M163 S0 P0.0\nM163 S1 P-0.01\nM163 S2 P0.0\nM164 S0\nM163 S4 P1\n");
    ASSERT_EQ(player.failures().size(), 2u);
    EXPECT_EQ(player.failures()[0].line, 9u);
    EXPECT_EQ(player.failures()[1].line, 10u);  // no such channel
    // The failed commit leaves the mix before it.
    EXPECT_EQ(*player.mix(), (Mix{0.5, 0.5, 0}));
}

TEST(FirmwarePlayer, RecordsExtrudingMovesWithLayerToolAndMix) {
    FirmwarePlayer player;
    const std::string text =
        "G1 X1 Y1 E1\n"                                       // 1: no mix yet, layer -1
        ";LAYER:0\n"                                          // 2
        "M163 S0 P1\nM163 S1 P0\nM163 S2 P0\nM164 S0\n"       // 3..6
        "G1 X2 Y2 E2\n"                                       // 7: extrudes
        "G1 X3 Y3 E2\n"                                       // 8: same E: travel
        "G1 E1.5\n"                                           // 9: retraction, no X or Y
        "G1 X4 E2.5\n"                                        // 10: extrudes (1.5 -> 2.5)
        "G0 X5 Y5 E3\n"                                       // 11: G0 never counts
        "G92 E0\n"                                            // 12
        "G1 X6 Y6 E0.5\n"                                     // 13: extrudes after the reset
        "M163 S0 P0\nM163 S1 P0\nM163 S2 P1\nM164 S0\n;T1\n"  // 14..18
        ";LAYER:1 \n"                                         // 19: trailing blank
        "G2 X7 Y7 I1 J0 E1\n"                                 // 20: extrudes
        "M83\n"                                               // 21
        "G1 X8 Y8 E0.2\n"                                     // 22: relative, extrudes
        "G1 X9 Y9 E-0.2\n"                                    // 23: relative, retracts
        "G3 Y10 E0.1 ; arc\n"                                 // 24: extrudes
        "T0\n;LAYER:-1\nG1 X1 Y1 E1\n"                        // 25..27: raft layer
        "G10\nG11\nG1 X2 Y2 F300\n";                          // no E: no extrusion
    EXPECT_EQ(play(player, text), "");
    struct Want {
        std::size_t line;
        long layer;
        int tool;
        bool hasMix;
        Mix mix;
    };
    const Want want[] = {{1, -1, 0, false, {}},      {7, 0, 0, true, {1, 0, 0}},  {10, 0, 0, true, {1, 0, 0}},
                         {13, 0, 0, true, {1, 0, 0}}, {20, 1, 1, true, {0, 0, 1}}, {22, 1, 1, true, {0, 0, 1}},
                         {24, 1, 1, true, {0, 0, 1}}, {27, -1, 0, true, {0, 0, 1}}};
    ASSERT_EQ(player.moves().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const ExtrudingMove& m = player.moves()[i];
        EXPECT_EQ(m.line, want[i].line) << i;
        EXPECT_EQ(m.layer, want[i].layer) << i;
        EXPECT_EQ(m.tool, want[i].tool) << i;
        ASSERT_EQ(m.mix.has_value(), want[i].hasMix) << i;
        if (m.mix) {
            EXPECT_EQ(*m.mix, want[i].mix) << i;
        }
    }
}

TEST(FirmwarePlayer, AMovePrintsWithTheMixOfTheSelectedTool) {
    // Each tool keeps its own mix; a tool line (not its comment) selects the
    // printer's tool; before any, a move prints with the mix last committed.
    const std::string red = "M163 S0 P1\nM163 S1 P0\nM163 S2 P0\n", blue = "M163 S0 P0\nM163 S1 P0\nM163 S2 P1\n";
    struct Row {
        const char* name;
        std::string text;
        std::optional<Mix> mix;  // of the move at the end
    };
    const Row rows[] = {
        {"no tool selected", red + "M164 S1\n", Mix{1, 0, 0}},
        {"tool 1 selected, mix of tool 0", "T1\n" + red + "M164 S0\n", std::nullopt},
        {"tool 1 selected, mix of tool 1", "T1\n" + red + "M164 S0\n" + blue + "M164 S1\n", Mix{0, 0, 1}},
        {"back on tool 0", "T1\n" + red + "M164 S0\n" + blue + "M164 S1\nT0\n", Mix{1, 0, 0}},
        {"a commented tool line selects nothing", ";T1\n" + red + "M164 S0\n", Mix{1, 0, 0}},
        {"M567 for another tool", "T2\nM567 P2 E0:1:0\nT3\nM567 P3 E1:0:0\nT2\n", Mix{0, 1, 0}},
    };
    for (const Row& r : rows) {
        FirmwarePlayer player;
        EXPECT_EQ(play(player, r.text + "G1 X1 Y1 E1\n"), "") << r.name;
        ASSERT_EQ(player.moves().size(), 1u) << r.name;
        EXPECT_EQ(player.moves()[0].mix, r.mix) << r.name;
    }
}

TEST(FirmwarePlayer, ChecksMovesAgainstThePlannedMix) {
    FirmwarePlayer player;
    play(player,
         ";LAYER:0\nM163 S0 P0.5\nM163 S1 P0.5\nM163 S2 P0\nM164 S0\nG1 X1 Y1 E1\n"
         ";LAYER:1\nG1 X2 Y2 E2\n"  // layer 1 still in layer 0's mix
         ";LAYER:2\nM163 S0 P0.3333\nM163 S1 P0.3333\nM163 S2 P0.3334\nM164 S0\nG1 X3 Y3 E3\n");
    const auto planned = [](long layer, int) {
        return std::vector<Mix>{layer == 2 ? mixOf(100, 100, 100) : mixOf(50, 50, 0)};
    };
    std::size_t checked = 0;
    EXPECT_EQ(player.check(0, 2, planned, &checked), "");
    EXPECT_EQ(checked, 3u);
    const auto layerOneBlue = [&](long layer, int tool) {
        return layer == 1 ? std::vector<Mix>{{0, 0, 1}} : planned(layer, tool);
    };
    const std::string report = player.check(0, 2, layerOneBlue);
    EXPECT_NE(report.find("line 8 (layer 1, tool 0): 0.5/0.5/0, expected 0/0/1"), std::string::npos) << report;
    // Moves outside the layers asked for are not checked; no mix at all is reported.
    EXPECT_EQ(player.check(0, 0, layerOneBlue, &checked), "");
    EXPECT_EQ(checked, 1u);
    FirmwarePlayer none;
    none.play(";LAYER:0\nG1 X1 Y1 E1\n");
    EXPECT_NE(none.check(0, 0, planned).find("no mix"), std::string::npos);
}
