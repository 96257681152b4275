// Load, plan and save whole files, then check the saved file against what was
// loaded: every input line comes back, blocks are where they belong and well
// formed, the plan line ends the file, and saving is repeatable.
#include "support/PlanBuilders.h"
#include "support/PlanningFixture.h"
#include "support/SavedFiles.h"
#include "support/TestFiles.h"

#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "plan/OperationList.h"
#include "plan/PlanFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The block starting at out[i], if the four lines there are one (check b).
bool isBlock(const std::vector<std::string>& out, std::size_t i, bool& allZero) {
    if (i + 4 > out.size()) return false;
    for (int s = 0; s < 3; ++s)
        if (out[i + s].rfind("M163 S" + std::to_string(s) + " P", 0) != 0) return false;
    if (out[i + 3] != "M164 S0") return false;
    allZero = true;
    for (int s = 0; s < 3; ++s) {
        const std::string weight = out[i + s].substr(9);
        EXPECT_TRUE(isSavedWeight(weight)) << "line " << i + s + 1 << ": " << out[i + s];
        if (weight != "0.0" && weight != "-0.0") allZero = false;
    }
    return true;
}

// A layer line as the save knows it: "LAYER", then a decimal integer after the
// first ':', up to the next ':' or the first blank.
bool layerNumber(const std::string& line, long& number) {
    if (line.find("LAYER") == std::string::npos) return false;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    std::string text = line.substr(colon + 1);
    text = text.substr(0, text.find(':'));
    text = text.substr(0, text.find(' '));
    if (text.empty() || text[0] == ' ') return false;
    std::size_t used = 0;
    try {
        number = std::stol(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

// Checks a saved file against the loaded lines and the list it was saved
// with; returns the number of blocks.
std::size_t checkSaved(const std::vector<std::string>& input, const std::string& saved,
                       const Lista_operazioni& operations) {
    // Every line ends with CR LF, the last one included.
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (saved[i] == '\n') {
            ++lf;
            crlf += i > 0 && saved[i - 1] == '\r';
        }
    EXPECT_EQ(lf, crlf);
    EXPECT_TRUE(saved.empty() || saved.back() == '\n');
    std::vector<std::string> out = linesOf(saved);

    // The last line carries the plan, which reads back to the list.
    if (out.empty() || out.back().rfind(std::string(kPlanLinePrefix), 0) != 0) {
        ADD_FAILURE() << "no plan line at the end";
    } else {
        const Lista_operazioni read = parsePlan(out.back().substr(kPlanLinePrefix.size()), "plan line").operations;
        EXPECT_EQ(read.size(), operations.size());
        for (std::size_t k = 0; k < read.size() && k < operations.size(); ++k) {
            // The marker texts of the colours do not travel.
            operazione got = read[k], want = operations[k];
            got.Colore1.check = got.colore2.check = want.Colore1.check = want.colore2.check = "";
            EXPECT_EQ(got, want) << "operation " << k;
        }
        out.pop_back();
    }

    std::size_t in = 0, blocks = 0;
    long layer = -1;
    bool blockDue = false;  // check c: a layer start or a G0 line with a Z must be followed by a block
    for (std::size_t o = 0; o < out.size();) {
        bool allZero = false;
        if (in < input.size() && out[o] == input[in]) {
            EXPECT_FALSE(blockDue) << "no block after output line " << o;
            long n;
            if (layerNumber(input[in], n)) layer = n;
            const std::string& line = input[in];
            blockDue = isLayerStart(line) || (layer >= 0 && line.find(';') == std::string::npos &&
                                              line.find("G0") != std::string::npos && line.find('Z') != std::string::npos);
            ++in;
            ++o;
        } else if (in < input.size() && (input[in] == "T0" || input[in] == "T1") && out[o] == ";" + input[in]) {
            EXPECT_FALSE(blockDue);
            ++in;
            ++o;
        } else if (isBlock(out, o, allZero)) {
            EXPECT_FALSE(allZero) << "all-zero block at output line " << o + 1;  // check e
            blockDue = false;
            ++blocks;
            o += 4;
        } else {
            ADD_FAILURE() << "output line " << o + 1 << " '" << out[o] << "' is neither input line " << in + 1
                          << " '" << (in < input.size() ? input[in] : "") << "' nor a block";
            return blocks;
        }
    }
    EXPECT_EQ(in, input.size()) << "input lines missing from the output";  // check a
    EXPECT_FALSE(blockDue);
    return blocks;
}

class SaveEndToEnd : public PlanningFixture {
protected:
    SaveEndToEnd() : PlanningFixture("pigmenta-e2e-") {}

    // A plain colour on the first third of the layers, a gradient over the
    // second third, as the editor would add them.
    void plan() {
        const std::int32_t last = state_.cont_layer - 1;
        addOperation(state_, plainValues(0, "0", std::to_string(last / 3), kGrey, kCyan), 0);
        addOperation(state_, gradientOp(0, last / 3 + 1, 2 * last / 3, kMagenta, kCyan), 1);
    }

    // Saves twice; both files must be the same (check d). Returns the bytes.
    std::string saveTwice() {
        const fs::path first = dir_ / "first.gcode", second = dir_ / "second.gcode";
        saveGcodeFile(first, state_, state_.cont_layer - 1);
        saveGcodeFile(second, state_, state_.cont_layer - 1);
        const std::string bytes = fileBytes(first);
        EXPECT_TRUE(bytes == fileBytes(second)) << "two saves differ";
        return bytes;
    }
};

}  // namespace

TEST_F(SaveEndToEnd, EveryCuraFixtureSavesFaithfully) {
    if (!fs::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    int saved = 0;
    for (const fs::path& file : fixtureFiles("cura_")) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        ++saved;
        load(file);
        plan();
        const std::string bytes = saveTwice();
        const std::size_t blocks = checkSaved(linesOf(fileBytes(file)), bytes, state_.operazioni);
        // At least two blocks per layer: one after its layer line, one after its travel to its height.
        EXPECT_GE(blocks, 2 * static_cast<std::size_t>(state_.cont_layer)) << name;

        // The planned colours reach the file: the plain colour and the gradient's first colour.
        EXPECT_NE(bytes.find("M163 S0 P0.3\r\nM163 S1 P0.3\r\nM163 S2 P0.4\r\n"), std::string::npos);
        EXPECT_NE(bytes.find("M163 S0 P1.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\n"), std::string::npos);
    }
    if (saved == 0) GTEST_SKIP() << "no Cura fixtures";
}

TEST_F(SaveEndToEnd, SavingOverTheLoadedFileIsSafe) {
    const fs::path fixture = fs::path(PIGMENTA_FIXTURES) / "cura_4.13.1_CE3_30mm_cube.gcode";
    if (!fs::exists(fixture)) GTEST_SKIP() << "fixture absent";
    const fs::path loaded = dir_ / "cube.gcode";
    fs::copy_file(fixture, loaded);
    // The fixtures may be read-only, which a save refuses.
    fs::permissions(loaded, fs::perms::owner_write, fs::perm_options::add);
    load(loaded);
    plan();
    const std::string elsewhere = saveTwice();
    saveGcodeFile(loaded, state_, state_.cont_layer - 1);
    EXPECT_TRUE(fileBytes(loaded) == elsewhere);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);
}

TEST_F(SaveEndToEnd, TwoToolsAndARaftSaveWithoutAllZeroBlocks) {
    // Tool 1 records points only in layer 0 and tool 0 only in layer 1; both
    // tools print infill in the other layers. Every half of the schedule that
    // no point reached keeps a colour.
    const std::string text =
        ";FLAVOR:Marlin\nT0\nG28\n;RAFT\n;LAYER:-1\nG0 X1.0 Y1.0 Z0.1\n;LAYER:0\nT1\n;TYPE:SKIN\n"
        "G0 X10.0 Y10.0 Z0.3\nG1 X20.0 Y10.0 E1.0\nG1 Z1.3\nG1 Z0.3\n;LAYER:1\nT0\n;TYPE:WALL-OUTER\n"
        "G0 X10.0 Y10.0 Z0.5\nG1 X20.0 Y20.0 E2.0\n;TYPE:FILL\nT1\nG1 X6.0 Y6.0 E2.5\n;LAYER:2\n"
        "G0 Z0.7\nT0\nG1 X5.0 Y5.0 E3.0\nT1\nG1 X4.0 Y4.0 E3.5\n";
    const fs::path file = dir_ / "two.gcode";
    std::ofstream(file, std::ios::binary) << text;
    load(file);
    ASSERT_EQ(state_.N_estrusori, 2);
    const std::string bytes = saveTwice();
    checkSaved(linesOf(text), bytes, state_.operazioni);
    EXPECT_NE(bytes.find("M164 S0\r\n;T1\r\n;TYPE:SKIN"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nT0\r\nG28\r\nM163 S0 P1.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n;RAFT"),
              std::string::npos);
}
