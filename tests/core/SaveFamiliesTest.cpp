// Saving files of every slicer family. The saved file is the input with mix
// blocks inserted and nothing else changed (tool lines aside, which the save
// writes as comments, and line ends); each layer starts with its block, after
// the family's marker or before the move that starts a layer of a file without
// markers; and played on a mixing extruder, every extruding move of layers
// 0..last prints in the mix the plan gives its layer and tool.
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
#include "plan/PlanFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A saved file taken apart against its input.
struct Stripped {
    std::vector<std::size_t> inputOf;      // per saved line: the input line it is, or kNone (a block line)
    std::vector<std::size_t> blocksBefore; // per block: the input line it comes before
    std::vector<std::size_t> toolLines;    // input lines the save wrote as comments
    std::string problem;                   // empty when the saved file is the input plus blocks
};

// Walks the saved lines: each is the next input line, a block, or the next
// input line "T0"/"T1" written as a comment; the last line is the plan line.
Stripped strip(const std::vector<std::string>& input, const std::vector<std::string>& out) {
    Stripped s;
    s.inputOf.assign(out.size(), kNone);
    std::size_t in = 0, o = 0;
    while (o < out.size()) {
        if (in < input.size() && out[o] == input[in]) {
            s.inputOf[o++] = in++;
        } else if (isBlockAt(out, o)) {
            s.blocksBefore.push_back(in);
            o += 4;
        } else if (in < input.size() && (input[in] == "T0" || input[in] == "T1") && out[o] == ";" + input[in]) {
            s.toolLines.push_back(in);
            s.inputOf[o++] = in++;
        } else if (in == input.size() && o + 1 == out.size() && out[o].rfind(kPlanLinePrefix, 0) == 0) {
            ++o;
        } else {
            std::ostringstream why;
            why << "saved line " << o + 1 << " '" << out[o] << "' is neither input line " << in + 1 << " '"
                << (in < input.size() ? input[in] : std::string()) << "' nor a block";
            s.problem = why.str();
            return s;
        }
    }
    if (in != input.size()) s.problem = "input lines missing from line " + std::to_string(in + 1);
    if (out.empty() || out.back().rfind(kPlanLinePrefix, 0) != 0) s.problem += " no plan line at the end";
    return s;
}

// The layer of input line `i`: the number of layer starts passed, less one.
long layerOfLine(const std::vector<LayerStart>& starts, std::size_t i) {
    long passed = 0;
    for (const LayerStart& st : starts)
        if (st.beforeLine ? st.line <= i : st.line < i) ++passed;
    return passed - 1;
}

bool close(const Mix& a, const Mix& b) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) > 5e-4) return false;
    return true;
}

class SaveFamilies : public PlanningFixture {
protected:
    SaveFamilies() : PlanningFixture("pigmenta-families-") {}

    // Loads `file`, which must be of a family.
    void load(const fs::path& file) {
        PlanningFixture::load(file);
        ASSERT_NE(state_.family, nullptr);
    }

    std::string save() {
        const fs::path out = dir_ / "out.gcode";
        saveGcodeFile(out, state_, state_.cont_layer - 1);
        return fileBytes(out);
    }

    bool cura() const { return state_.family->name == "Cura"; }

    // Plays the saved bytes of the loaded `input` and checks every extruding
    // move of layers 0..last against the plan. A Cura file gives its layers by
    // its layer lines and may print a nudged mix after a height move; in any
    // other family a move's layer is the number of layer starts passed, and its
    // mix is exactly the planned one. Every layer 0..last must print.
    void playAndCheck(const std::vector<std::string>& input, const std::string& bytes) {
        const std::vector<std::string> out = linesOf(bytes);
        const Stripped s = strip(input, out);
        ASSERT_EQ(s.problem, "");
        FirmwarePlayer player;
        player.play(bytes);
        EXPECT_EQ(failuresText(player), "");
        const PlanColours planned = planColours(state_);
        const long last = state_.cont_layer - 1;
        std::set<long> printed;
        std::size_t wrong = 0;
        std::ostringstream report;
        for (const ExtrudingMove& m : player.moves()) {
            const std::size_t in = s.inputOf[m.line - 1];
            ASSERT_NE(in, kNone) << "a move inside a block, saved line " << m.line;
            const long layer = cura() ? m.layer : layerOfLine(state_.layerStarts, in);
            if (layer < 0 || layer > last) continue;
            printed.insert(layer);
            bool ok = false;
            if (m.mix)
                for (const Mix& want : mixesOf(planned.colour(m.tool, layer), cura())) ok = ok || close(*m.mix, want);
            if (!ok && ++wrong <= 10)
                report << "input line " << in + 1 << " (layer " << layer << ", tool " << m.tool
                       << "): " << (m.mix ? mixText(*m.mix) : std::string("no mix")) << "\n";
        }
        EXPECT_EQ(wrong, 0u) << report.str();
        if (!cura()) {
            // Every layer prints, but for a last one that a slicer left empty
            // (Simplify3D 4.0 marks a layer with nothing in it before its end).
            EXPECT_GE(printed.size() + 1, static_cast<std::size_t>(last + 1)) << "layers without an extruding move";
            for (long layer = 0; layer < last; ++layer) EXPECT_EQ(printed.count(layer), 1u) << "layer " << layer;
        }
    }
};

// A small two-tool file of a family: five layers, tools changing inside
// layers, travel heights written with G1, lifts, relative extrusion after the
// first layer, and feature lines that show and hide.
struct MadeUpFamily {
    const char* family;
    std::function<std::string(int layer, double z)> marker;  // empty text: no markers
    const char* shown;
    const char* hidden;
};

std::string madeUpFile(const MadeUpFamily& f) {
    std::string text = "; made up\nM82\nG28\nG92 E0\nT0\nG1 Z0.3 F600\nG1 X2 Y2 E1 F1000\n";
    double e = 1;
    for (int layer = 0; layer < 5; ++layer) {
        const double z = 0.2 * (layer + 1);
        const std::string zt = std::to_string(z).substr(0, 3);
        text += f.marker(layer, z);
        text += "G1 Z" + zt + " F600\n";
        if (layer == 1) text += "M83\n";
        const auto extrude = [&](int x, int y) {
            e += 0.5;
            return "G1 X" + std::to_string(x) + ".0 Y" + std::to_string(y) + ".0 E" +
                   (layer == 0 ? std::to_string(e) : std::string("0.5")) + "\n";
        };
        const bool tool1First = layer == 3;
        for (int pass = 0; pass < 2; ++pass) {
            const int tool = (pass == 0) != tool1First ? 0 : 1;
            text += tool == 0 ? "T0\n" : "T1\n";
            text += std::string(pass == 0 ? f.shown : f.hidden) + "\n";
            text += "G1 X10.0 Y10.0 F3000\n" + extrude(20, 10) + extrude(20, 20);
            text += "G1 Z" + std::to_string(z + 0.4).substr(0, 3) + "\nG1 X15.0 Y15.0\nG1 Z" + zt + "\n";
            text += extrude(16, 16) + extrude(10, 20);
        }
    }
    return text + "G1 Z10\nM104 S0\n";
}

}  // namespace

TEST_F(SaveFamilies, EveryFixtureKeepsItsLinesAndStartsEachLayerWithABlock) {
    if (!fs::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    int saved = 0;
    for (const fs::path& file : fixtureFiles()) {
        SCOPED_TRACE(file.filename().string());
        ++saved;
        load(file);
        const int last = state_.cont_layer - 1;
        if (last >= 2)
            plan({plainOp(0, 0, last / 2, kGrey), gradientOp(0, last / 2 + 1, last, kMagenta, kCyan)});
        else
            plan({gradientOp(0, 0, last, kMagenta, kCyan)});
        const std::vector<std::string> input = linesOf(fileBytes(file));
        const Stripped s = strip(input, linesOf(save()));
        ASSERT_EQ(s.problem, "");

        // A block at every layer start: after its marker, or before the move
        // that starts a layer of a file without markers.
        std::multiset<std::size_t> blocks(s.blocksBefore.begin(), s.blocksBefore.end());
        std::multiset<std::size_t> expected;
        for (const LayerStart& st : state_.layerStarts) {
            const std::size_t at = st.beforeLine ? st.line : st.line + 1;
            EXPECT_EQ(blocks.count(at) >= 1, true) << "no block at the start of layer " << st.layer;
            expected.insert(at);
        }
        // Each commented tool line has its block right before it.
        for (const std::size_t t : s.toolLines) {
            EXPECT_GE(blocks.count(t), 1u) << "no block before the tool line at input line " << t + 1;
            expected.insert(t);
        }
        // Other families get no block anywhere else: not at their height moves.
        if (!cura()) {
            EXPECT_TRUE(blocks == expected) << blocks.size() << " blocks, " << expected.size() << " expected";
        }
    }
    if (saved == 0) GTEST_SKIP() << "no fixtures";
}

TEST_F(SaveFamilies, EveryFixtureFamilyPrintsItsPlan) {
    if (!fs::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    int played = 0;
    for (const fs::path& file : fixtureFiles()) {
        const std::string name = file.filename().string();
        // Cura's own files are played by the tests of printed colours.
        if (name.rfind("cura_", 0) == 0) continue;
        SCOPED_TRACE(name);
        ++played;
        load(file);
        const std::vector<std::string> input = linesOf(fileBytes(file));
        const int last = state_.cont_layer - 1;
        const int a = std::min(1, last), b = std::max(last / 2, a), c = std::max(last - 1, a);

        // Plain: overlapping operations, the later winning, for both tools.
        plan({plainOp(0, a, b, kGrey), plainOp(0, last / 3, c, kCyan), plainOp(1, a, b, kOrange)});
        {
            SCOPED_TRACE("plain plan");
            playAndCheck(input, save());
        }
        // Gradients, one per tool, with a plain layer 0.
        plan({plainOp(0, 0, 0, kGrey), gradientOp(0, a, c, kMagenta, kCyan), gradientOp(1, 0, last, kCyan, kYellow)});
        {
            SCOPED_TRACE("gradient plan");
            playAndCheck(input, save());
        }
    }
    if (played == 0) GTEST_SKIP() << "no fixtures of other slicers";
}

TEST_F(SaveFamilies, TwoToolFilesOfEveryFamilyPrintTheirPlan) {
    const auto numbered = [](int layer, double) { return ";LAYER:" + std::to_string(layer) + "\n"; };
    const MadeUpFamily families[] = {
        {"Cura", numbered, ";TYPE:WALL-OUTER", ";TYPE:FILL"},
        {"PrusaSlicer",
         [](int, double z) { return ";LAYER_CHANGE\n;Z:" + std::to_string(z).substr(0, 3) + "\n;HEIGHT:0.2\n"; },
         ";TYPE:External perimeter", ";TYPE:Internal infill"},
        {"OrcaSlicer", [](int, double) { return std::string(";LAYER_CHANGE\n"); }, ";TYPE:Outer wall",
         ";TYPE:Sparse infill"},
        {"Bambu Studio",
         [](int, double z) { return "; CHANGE_LAYER\n; Z_HEIGHT: " + std::to_string(z).substr(0, 3) + "\n"; },
         "; FEATURE: Outer wall", "; FEATURE: Sparse infill"},
        {"Simplify3D",
         [](int layer, double z) {
             return "; layer " + std::to_string(layer + 1) + ", Z = " + std::to_string(z).substr(0, 5) + "\n";
         },
         "; feature outer perimeter", "; feature infill"},
        {"KISSlicer",
         [](int, double z) { return "; BEGIN_LAYER_OBJECT z=" + std::to_string(z).substr(0, 4) + "\n"; },
         "; 'Perimeter', 0.4 [feed mm/s], 20.0 [head mm/s]", "; 'Sparse Infill', 2.0 [feed mm/s], 40.0 [head mm/s]"},
        {"no markers", [](int, double) { return std::string(); }, "; outer", "; inner"},
    };
    for (const MadeUpFamily& f : families) {
        SCOPED_TRACE(f.family);
        const std::string text = madeUpFile(f);
        const fs::path file = dir_ / "tools.gcode";
        std::ofstream(file, std::ios::binary) << text;
        load(file);
        EXPECT_EQ(state_.family->name, f.family);
        ASSERT_EQ(state_.N_estrusori, 2);
        ASSERT_EQ(state_.cont_layer, 5);
        const std::vector<std::string> input = linesOf(text);

        plan({plainOp(0, 1, 3, kGrey), gradientOp(1, 0, 4, kMagenta, kCyan), plainOp(1, 2, 2, kOrange),
              gradientOp(0, 4, 4, kYellow, kCyan)});
        {
            SCOPED_TRACE("two-tool plan");
            playAndCheck(input, save());
        }
        plan({});
        {
            SCOPED_TRACE("no plan");
            playAndCheck(input, save());
        }
    }
}
