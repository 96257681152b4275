// Saved files played as a mixing extruder plays them: every extruding move on
// layers 0..last prints in the mix the plan gives its layer and tool. A move
// right after the nudged block of a G1 move to another height prints in the
// nudged mix of that colour, so a move may have the planned colour or its
// nudged variant; any other mix, no mix at all, or an all-zero block fails.
#include "support/FirmwarePlayer.h"
#include "support/PlanBuilders.h"
#include "support/PlanningFixture.h"
#include "support/SavedFiles.h"
#include "support/TestFiles.h"

#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/MixFormat.h"
#include "plan/OperationList.h"
#include "plan/PlanColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// What the plan of `state` gives a move of (layer, tool): the planned mix or its nudged variant.
FirmwarePlayer::Expected plannedMix(const WorkingState& state) {
    return [plan = planColours(state)](long layer, int tool) { return mixesOf(plan.colour(tool, layer), true); };
}

class PrintedColours : public PlanningFixture {
protected:
    PrintedColours() : PlanningFixture("pigmenta-printed-") {}

    // Saves, plays the file and checks every extruding move of layers 0..last;
    // every layer that has a layer line must have at least one. Returns the saved bytes.
    std::string saveAndPlay() {
        const fs::path out = dir_ / "out.gcode";
        const SaveReport report = saveGcodeFile(out, state_, state_.cont_layer - 1);
        const std::string bytes = fileBytes(out);
        FirmwarePlayer player;
        player.play(bytes);
        EXPECT_EQ(failuresText(player), "");
        const long last = state_.cont_layer - 1;
        std::size_t checked = 0;
        EXPECT_EQ(player.check(0, last, plannedMix(state_), &checked), "");
        std::set<long> printed, numbered;
        for (const ExtrudingMove& m : player.moves())
            if (m.layer >= 0 && m.layer <= last) printed.insert(m.layer);
        for (long layer : player.layers())
            if (layer >= 0 && layer <= last) numbered.insert(layer);
        EXPECT_EQ(printed, numbered) << "layers without an extruding move";
        EXPECT_GT(checked, static_cast<std::size_t>(last));
        EXPECT_GE(report.blocks, static_cast<std::size_t>(last + 1));
        return bytes;
    }
};

}  // namespace

TEST_F(PrintedColours, EveryCuraFixturePrintsItsPlan) {
    if (!fs::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    int played = 0;
    for (const fs::path& file : fixtureFiles("cura_")) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        ++played;
        load(file);
        const int last = state_.cont_layer - 1;
        ASSERT_GE(last, 6);

        // Plain: overlapping operations, the later winning, for both tools
        // (a file may print with either); the rest keeps the initial colours.
        plan({plainOp(0, 2, last / 2, kGrey), plainOp(0, last / 3, last - 1, kCyan), plainOp(1, 1, last / 2, kOrange)});
        {
            SCOPED_TRACE("plain plan");
            saveAndPlay();
        }

        // Gradients over most of the print, one per tool, with a plain layer 0.
        plan({plainOp(0, 0, 0, kGrey), gradientOp(0, 1, last - 1, kMagenta, kCyan),
              gradientOp(1, 0, last, kCyan, kYellow)});
        {
            SCOPED_TRACE("gradient plan");
            saveAndPlay();
        }
    }
    if (played == 0) GTEST_SKIP() << "no Cura fixtures";
}

TEST_F(PrintedColours, TwoToolsChangingInsideLayersPrintTheirPlans) {
    // Tools change inside layers; tool 1 has no outer wall or skin in layer 2
    // (only infill), tool 0 none in layer 4; layer 3 starts with tool 1; heights
    // are lifted and lowered by G1 moves; E is relative after the first layer.
    std::string text = ";FLAVOR:Marlin\n;LAYER_COUNT:6\nM82\nT0\nG28\nG92 E0\nG1 X5 Y5 E3 F1000\n";
    double e = 3;
    for (int layer = 0; layer < 6; ++layer) {
        const std::string z = std::to_string(0.2 * (layer + 1)).substr(0, 3);
        const auto extrude = [&](double x, double y) {
            e += 0.5;
            return "G1 X" + std::to_string(x).substr(0, 5) + " Y" + std::to_string(y).substr(0, 5) + " E" +
                   (layer == 0 ? std::to_string(e) : std::string("0.5")) + "\n";
        };
        text += "G0 F3000 X10 Y10 Z" + z + "\n;LAYER:" + std::to_string(layer) + "\n";
        if (layer == 1) text += "M83\n";
        const bool tool1First = layer == 3;
        for (int pass = 0; pass < 2; ++pass) {
            const int tool = (pass == 0) != tool1First ? 0 : 1;
            text += tool == 0 ? "T0\n" : "T1\n";
            const bool recorded = !(tool == 1 && layer == 2) && !(tool == 0 && layer == 4);
            text += recorded ? (tool == 0 ? ";TYPE:WALL-OUTER\n" : ";TYPE:SKIN\n") : ";TYPE:FILL\n";
            text += extrude(20, 10) + extrude(20, 20);
            text += "G1 Z" + std::to_string(0.2 * (layer + 1) + 1).substr(0, 3) + "\nG0 X15 Y15\n";
            text += extrude(16, 16);  // printed at the lifted height: the nudged mix
            text += "G1 Z" + z + "\n" + extrude(10, 20);
        }
    }
    text += "M104 S0\n";
    const fs::path file = dir_ / "tools.gcode";
    std::ofstream(file, std::ios::binary) << text;
    load(file);
    ASSERT_EQ(state_.N_estrusori, 2);
    ASSERT_EQ(state_.cont_layer, 6);

    plan({plainOp(0, 1, 3, kGrey), gradientOp(1, 0, 4, kMagenta, kCyan), plainOp(1, 2, 2, kOrange),
          gradientOp(0, 4, 5, kYellow, kCyan)});
    const std::string bytes = saveAndPlay();
    // The nudged blocks are there and the moves after them were accepted.
    EXPECT_NE(bytes.find("G1 Z1.4\r\nM163 S0 P0.32\r\nM163 S1 P0.29\r\nM163 S2 P0.39\r\n"), std::string::npos);

    // And the same file with no plan at all: the initial colours.
    plan({});
    saveAndPlay();
}

TEST_F(PrintedColours, APrintThatStartsOnTheSecondToolPrintsItsPlan) {
    // Cura's start code selects the first extruder the print uses, here T1,
    // and a raft layer prints with both tools before layer 0. The printer
    // must stay on the tool the blocks mix for: no "T1" reaches it.
    std::string text = ";FLAVOR:Marlin\nT1\nM82\nG28\nG92 E0\n;LAYER_COUNT:4\n;LAYER:-1\nT1\n;TYPE:SKIN\n"
                       "G0 X1 Y1 Z0.3\nG1 X9.0 Y1.0 E1.0\nT0\nG1 X9.0 Y9.0 E2.0\n";
    double e = 2;
    for (int layer = 0; layer < 4; ++layer) {
        const std::string z = std::to_string(0.6 + 0.2 * layer).substr(0, 3);
        text += ";LAYER:" + std::to_string(layer) + "\nG0 X1 Y1 Z" + z + "\n";
        for (const char* tool : {"T1\n", "T0\n"}) {
            text += std::string(tool) + ";TYPE:WALL-OUTER\n";
            e += 1;
            text += "G1 X9.0 Y1.0 E" + std::to_string(e) + "\n";
            e += 1;
            text += "G1 X9.0 Y9.0 E" + std::to_string(e) + "\n";
        }
    }
    const fs::path file = dir_ / "second-tool.gcode";
    std::ofstream(file, std::ios::binary) << text;
    load(file);
    ASSERT_EQ(state_.N_estrusori, 2);
    plan({plainOp(0, 0, 3, kGrey), gradientOp(1, 0, 3, kMagenta, kCyan)});
    const std::string bytes = saveAndPlay();
    EXPECT_EQ(bytes.find("\r\nT1\r\n"), std::string::npos);
}

TEST_F(PrintedColours, ObjectsPrintedOneAfterAnotherPrintTheirPlan) {
    // Two objects, the first the taller: its top layer is numbered one above
    // the last layer line, where the end point's layer lies too. That layer
    // prints in its own planned colour (here the initial one, as no operation
    // covers it), not in the colour that reaches the end point.
    std::string text = ";FLAVOR:Marlin\nM82\nG92 E0\n";
    double e = 0;
    const auto object = [&](int layers, double x) {
        for (int layer = 0; layer < layers; ++layer) {
            const std::string z = std::to_string(0.2 + 0.2 * layer).substr(0, 3);
            text += ";LAYER:" + std::to_string(layer) + "\nG0 X" + std::to_string(x) + " Y1 Z" + z +
                    "\n;TYPE:WALL-OUTER\n";
            for (const char* to : {" Y9.0", " Y1.0"}) {
                e += 1;
                text += "G1 X" + std::to_string(x + 1) + to + " E" + std::to_string(e) + "\n";
            }
        }
    };
    object(3, 1);
    object(2, 20);
    const fs::path file = dir_ / "one-after-another.gcode";
    std::ofstream(file, std::ios::binary) << text;
    load(file);
    ASSERT_EQ(state_.cont_layer, 2);
    plan({plainOp(0, 0, 1, kGrey)});
    saveAndPlay();
    // The first object's top layer too.
    const fs::path out = dir_ / "out.gcode";
    FirmwarePlayer player;
    player.play(fileBytes(out));
    std::size_t checked = 0;
    EXPECT_EQ(player.check(2, 2, plannedMix(state_), &checked), "");
    EXPECT_EQ(checked, 2u);
    EXPECT_EQ(planColours(state_).colour(0, 2), state_.coloreA_iniziale);
}

TEST_F(PrintedColours, ALeadAcrossAToolChangeSetsTheColourThatStartsTheLayer) {
    // Each layer prints with T0, then with T1, and the next starts with T0.
    // The lead moves the next layer's block back into the T1 moves: the mix
    // it sets is what the nozzle holds when the next layer starts, so it is
    // that layer's T0 colour, not its T1 colour.
    std::string text = ";FLAVOR:Marlin\nM82\nG92 E0\nT0\n";
    int e = 0;
    const auto move = [&](const char* to) { text += std::string("G1 ") + to + " E" + std::to_string(++e) + "\n"; };
    constexpr int kLayers = 3;
    for (int layer = 0; layer < kLayers; ++layer) {
        text += ";LAYER:" + std::to_string(layer) + "\nT0\nG0 X1 Y1 Z" + std::to_string(layer + 1) +
                "\n;TYPE:WALL-OUTER\n";
        for (const char* to : {"X5 Y1", "X5 Y5", "X1 Y5"}) move(to);
        text += "T1\n;TYPE:WALL-OUTER\n";
        for (const char* to : {"X1 Y1", "X5 Y1"}) move(to);
    }
    const fs::path file = dir_ / "tools-and-lead.gcode";
    std::ofstream(file, std::ios::binary) << text;
    load(file);
    ASSERT_EQ(state_.N_estrusori, 2);
    plan({gradientOp(0, 0, kLayers - 1, kMagenta, kCyan), gradientOp(1, 0, kLayers - 1, kYellow, kCyan)});
    // 2 mm3 of a filament of 1 mm2: the last two moves of each layer, those of T1.
    state_.output.leadMm3 = 2;
    state_.output.filamentDiameter = 2 / std::sqrt(std::numbers::pi);
    const fs::path out = dir_ / "out.gcode";
    saveGcodeFile(out, state_, state_.cont_layer - 1);
    FirmwarePlayer player;
    player.play(fileBytes(out));
    EXPECT_EQ(failuresText(player), "");
    const PlanColours colours = planColours(state_);
    std::size_t checked = 0;
    EXPECT_EQ(player.check(0, kLayers - 1,
                           [&](long layer, int tool) {
                               const bool leads = tool == 1 && layer + 1 < kLayers;
                               return mixesOf(leads ? colours.colour(0, layer + 1) : colours.colour(tool, layer), true);
                           },
                           &checked),
              "");
    EXPECT_EQ(checked, std::size_t{5 * kLayers});
}
