#include "support/CliRun.h"
#include "cli/Commands.h"
#include "plan/PlanFile.h"

#include "../core/support/FirmwarePlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace testsupport;
using pigmenta::cli::run;

namespace {

// Five layers of a few short moves for tool 0.
std::string gcode() {
    std::string g = "G28 X0 Y0\nG0 X100.0 Y100.0 Z0.2\n";
    for (int layer = 0; layer < 5; ++layer) {
        g += ";LAYER:" + std::to_string(layer) + "\nG0 X100.0 Y100.0 Z" + std::to_string(2 + 2 * layer) +
             ".0\n;TYPE:WALL-OUTER\nG1 X101.0 Y100.0 E1\nG1 X101.0 Y101.0 E2\n";
    }
    return g;
}

// A plain blue operation on layers `from` to `to`, with more `fields`.
std::string op(const std::string& fields, int from = 1, int to = 3) {
    return R"({"layer_inizio": )" + std::to_string(from) + R"(, "Layer_fine": )" + std::to_string(to) +
           R"(, "checkGradiente": false, "comboestrusore": 0, "combocolore": 0,
               "Colore1": {"M": 0, "Y": 0, "C": 100}, "colore2": {"M": 0, "Y": 100, "C": 0})" + fields + "}";
}

class Cli : public ::testing::Test {
protected:
    fs::path dir;
    fs::path input, plan, output;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("pigmenta-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        input = dir / "in.gcode";
        plan = dir / "plan.json";
        output = dir / "out.gcode";
        writeFile(input, gcode());
        writeFile(plan, R"({"operations": [)" + op("") + "]}");
    }
    void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(Cli, AppliesAPlanAndWritesTheBlocks) {
    const Result r = cli({"apply", "--plan", plan.string(), input.string(), "-o", output.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string written = readFile(output);
    EXPECT_NE(written.find("M163 S2 P1.0\r\nM164 S0\r\n"), std::string::npos);  // the blue layers
    EXPECT_NE(written.find("M163 S0 P1.0\r\n"), std::string::npos);             // the others stay magenta
    EXPECT_EQ(readFile(input), gcode());

    // Played on a mixing extruder: layers 1..3 print blue, 0 and 4 magenta.
    testsupport::FirmwarePlayer player;
    player.play(written);
    EXPECT_EQ(testsupport::failuresText(player), "");
    std::size_t checked = 0;
    const auto planned = [](long layer, int) {
        return std::vector<testsupport::Mix>{layer >= 1 && layer <= 3 ? testsupport::Mix{0, 0, 1}
                                                                      : testsupport::Mix{1, 0, 0}};
    };
    EXPECT_EQ(player.check(0, 4, planned, &checked), "");
    // Absolute E counts 1, 2 in every layer: from layer 1 on only the second move extrudes.
    EXPECT_EQ(checked, 6u);

    ASSERT_EQ(cli({"apply", "--in-place", "--plan=" + plan.string(), input.string()}).status, 0);
    EXPECT_EQ(readFile(input), written);
}

// An operation that can colour no layer of the file (its range runs
// backwards, or starts above the highest layer) is named on stderr; the others
// still apply, and the run succeeds.
TEST_F(Cli, OperationsThatColourNoLayerAreNamed) {
    writeFile(plan, R"({"operations": [)" + op("", 3, 1) + "," + op("", 5, 9) + "," + op("", 4, 9) + "," + op("") + "]}");
    const Result r = cli({"apply", "--plan", plan.string(), input.string(), "-o", output.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "pigmenta-cli: warning: operation 0 runs from layer 3 down to layer 1: it colours no layer\n"
              "pigmenta-cli: warning: operation 1 starts at layer 5, above the file's highest layer 4: it colours no "
              "layer\n");
    testsupport::FirmwarePlayer player;
    player.play(readFile(output));
    EXPECT_EQ(testsupport::failuresText(player), "");
    // Layer 4, which the third operation reaches, prints blue with layers 1 to 3.
    const auto planned = [](long layer, int) {
        return std::vector<testsupport::Mix>{layer >= 1 ? testsupport::Mix{0, 0, 1} : testsupport::Mix{1, 0, 0}};
    };
    EXPECT_EQ(player.check(0, 4, planned), "");
}

// Several objects printed one after another, each counting its layers from 0:
// the plan reaches the layers of the last one, as the window shows them.
TEST_F(Cli, APlanOnTheLastOfSeveralObjectsReachesTheFile) {
    writeFile(input, gcode() + gcode());
    ASSERT_EQ(cli({"apply", "--plan", plan.string(), input.string(), "-o", output.string()}).status, 0);
    const std::string written = readFile(output);
    const std::string blue = "M163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P1.0\r\nM164 S0\r\n";
    const std::size_t second = written.rfind(";LAYER:0");
    for (int layer = 1; layer <= 3; ++layer) {
        const std::size_t at = written.find(";LAYER:" + std::to_string(layer), second);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(written.find(blue, at), written.find("M163", at)) << "layer " << layer;
    }
}

// The same with a second object of fewer layers: the file's last layer line
// is below the first object's top layers, which a plan still colours.
TEST_F(Cli, OnlyOperationsAboveTheHighestLayerOfAnyObjectAreNamed) {
    std::string second = "G0 X100.0 Y100.0 Z0.2\n";
    for (int layer = 0; layer < 2; ++layer)
        second += ";LAYER:" + std::to_string(layer) + "\nG0 X100.0 Y100.0 Z" + std::to_string(2 + 2 * layer) +
                  ".0\n;TYPE:WALL-OUTER\nG1 X101.0 Y100.0 E1\nG1 X101.0 Y101.0 E2\n";
    writeFile(input, gcode() + second);
    writeFile(plan, R"({"operations": [)" + op("", 3, 4) + "," + op("", 5, 9) + "]}");
    const Result r = cli({"apply", "--plan", plan.string(), input.string(), "-o", output.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pigmenta-cli: warning: operation 1 starts at layer 5, above the file's highest layer 4: it "
                     "colours no layer\n");
}

TEST_F(Cli, WrongArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"paint"},
        {"apply", input.string(), "-o", output.string()},
        {"apply", "--plan", plan.string(), input.string()},
        {"apply", "--plan", plan.string(), input.string(), "-o", output.string(), "--in-place"},
        {"apply", "--plan", plan.string(), "-o", output.string()},
        {"apply", "--plan", plan.string(), input.string(), input.string(), "-o", output.string()},
        {"apply", "--plan", plan.string(), "--colour", input.string(), "-o", output.string()},
        {"apply", "--plan"},
        {"info"},
        {"info", "--yaml", input.string()},
    };
    for (const auto& args : cases) {
        const Result r = cli(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.err.rfind("pigmenta-cli: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(output));
    }
    EXPECT_EQ(cli({"--help"}).status, 0);
    EXPECT_EQ(cli({"apply", "--help"}).status, 0);
    EXPECT_NE(cli({"--help"}).out.find("pigmenta-cli apply --plan PLAN.json --in-place FILE.gcode"), std::string::npos);
    EXPECT_EQ(cli({"--version"}).out, "pigmenta-cli " PIGMENTA_VERSION "\n");
}

TEST_F(Cli, BadInputNamesThePlaceAndWritesNothing) {
    std::string layerError = gcode();
    layerError.insert(layerError.find(";LAYER:2"), ";LAYER_CHANGE\n");
    struct Case {
        std::string planText;  // empty: keep the good plan
        std::string gcodeText; // empty: keep the good file
        bool removePlan = false;
        bool removeInput = false;
        std::string message;
        bool planIsFolder = false;
    };
    const Case cases[] = {
        {"", "", true, false, plan.string() + ": cannot be read"},
        {"", "", true, false, plan.string() + ": cannot be read", true},
        {"", "", false, true, "in.gcode"},
        {"{operations", "", false, false, plan.string() + ": not valid JSON"},
        {R"({"operations": [{"layer_inizio": 1}]})", "", false, false, plan.string() + ": operation 0, field \"Layer_fine\": missing"},
        {R"({"operations": [)" + op("").replace(op("").find("\"Layer_fine\": 3"), 15, "\"Layer_fine\": \"3\"") + "]}", "", false, false,
         plan.string() + ": operation 0, field \"Layer_fine\": must be an integer"},
        {R"({"operations": [)" + op("").replace(op("").find("\"C\": 100"), 8, "\"C\": 120") + "]}", "", false, false,
         plan.string() + ": operation 0, field \"Colore1.C\": must be within 0 and 100"},
        {R"({"operations": [)" + op("").replace(op("").find("\"combocolore\": 0"), 16, "\"combocolore\": 1") + "]}", "", false,
         false, plan.string() + ": operation 0, field \"combocolore\": tool 1 is not in the G-code file"},
        {R"({"operations": [)" + op("").replace(op("").find("false"), 5, "true").replace(op("").find("\"Layer_fine\": 3"), 15, "\"Layer_fine\": 0") + "]}",
         "", false, false, plan.string() + ": operation 0, field \"Layer_fine\": a gradient needs two different ends"},
        {"", layerError, false, false, input.string() + ":13: '' is not a valid integer value"},
        // No mix at all in a colour that the operation uses.
        {R"({"operations": [)" + op("").replace(op("").find(R"("C": 100)"), 8, R"("C": 0)") + "]}", "", false, false,
         plan.string() + ": operation 0, field \"Colore1\": M, Y and C are all 0"},
        {R"({"operations": [)" + op("") + "," +
             op("").replace(op("").find("false"), 5, "true ")  // same length: the next find still fits
                 .replace(op("").find(R"("Y": 100)"), 8, R"("Y": 0)") + "]}",
         "", false, false, plan.string() + ": operation 1, field \"colore2\": M, Y and C are all 0"},
        // The gradient's ends coincide only because the end cannot go one further.
        {R"({"operations": [{"layer_inizio": 2147483647, "Layer_fine": 2147483647, "checkGradiente": true,
              "comboestrusore": 0, "combocolore": 0, "Colore1": {"M": 0, "Y": 0, "C": 100},
              "colore2": {"M": 0, "Y": 100, "C": 0}}]})",
         "", false, false, plan.string() + ": operation 0: "},
    };
    for (const Case& c : cases) {
        SetUp();
        if (!c.planText.empty()) writeFile(plan, c.planText);
        if (!c.gcodeText.empty()) writeFile(input, c.gcodeText);
        if (c.removePlan) fs::remove(plan);
        if (c.removeInput) fs::remove(input);
        if (c.planIsFolder) fs::create_directory(plan);
        const std::string before = fs::exists(input) ? readFile(input) : "";
        for (bool inPlace : {false, true}) {
            const Result r = inPlace ? cli({"apply", "--plan", plan.string(), "--in-place", input.string()})
                                     : cli({"apply", "--plan", plan.string(), input.string(), "-o", output.string()});
            EXPECT_EQ(r.status, 1) << c.message;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err << "\n  expected: " << c.message;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_FALSE(fs::exists(output));
            if (fs::exists(input)) {
                EXPECT_EQ(readFile(input), before);
            }
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
                  (fs::exists(plan) ? 1 : 0) + (fs::exists(input) ? 1 : 0));  // no temporary file left
    }
}

TEST_F(Cli, InfoTellsWhatTheReaderFound) {
    const Result text = cli({"info", input.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("lines:       27\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("last layer:  4\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("tools:       1\n"), std::string::npos) << text.out;
    const Result json = cli({"info", "--json", input.string()});
    ASSERT_EQ(json.status, 0);
    for (const char* key : {"\"lines\": 27", "\"points\": 20", "\"last_layer\": 4", "\"tools\": 1", "\"bounds_mm\""})
        EXPECT_NE(json.out.find(key), std::string::npos) << key << "\n" << json.out;
    EXPECT_EQ(cli({"info", (dir / "none.gcode").string()}).status, 1);
    // A file name that is not UTF-8 still gives valid JSON.
    const fs::path latin1 = dir / "caf\xe9.gcode";
    fs::copy_file(input, latin1);
    const Result odd = cli({"info", "--json", latin1.string()});
    EXPECT_EQ(odd.status, 0) << odd.err;
}

TEST_F(Cli, TheProgramReturnsTheStatus) {
    const std::string exe = PIGMENTA_CLI;
    EXPECT_EQ(WEXITSTATUS(std::system((exe + " --version > /dev/null").c_str())), 0);
    EXPECT_EQ(WEXITSTATUS(std::system((exe + " apply 2> /dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((exe + " info " + (dir / "none.gcode").string() + " 2> /dev/null").c_str())), 1);
}

// The output options and the plan's "output" object: the option wins, the
// plan's value stands where no option is given, and the written blocks are
// the firmware's. In the file: layers 1..3 are blue, their blocks come after
// the layer lines; each layer extrudes 1 mm of filament per move (two moves in
// layer 0, one in each later layer, whose first move goes back to E1).
TEST_F(Cli, OutputOptionsAndThePlansOutputChooseTheBlocks) {
    const std::string blue = "M163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P1.0\r\nM164 S0\r\n";
    struct Case {
        std::string planOutput;  // the plan's "output" object; empty: none
        std::vector<std::string> options;
        std::string written;     // a text the written file holds
        std::string absent;      // a text it does not hold
    };
    const Case cases[] = {
        {"", {"--firmware", "reprapfirmware", "--tool", "2"}, ";LAYER:1\r\nM567 P2 E0:0:1\r\n", "M163"},
        {"", {"--firmware=klipper"}, ";LAYER:1\r\nSET_MIXING_EXTRUDER FACTORS=0:0:1\r\n", "M163"},
        {R"({"firmware": "klipper"})", {}, ";LAYER:1\r\nSET_MIXING_EXTRUDER FACTORS=0:0:1\r\n", "M163"},
        {R"({"firmware": "klipper", "tool": 4})", {"--firmware", "reprapfirmware"}, "M567 P4 E0:0:1\r\n", "SET_MIXING"},
        {R"({"firmware": "reprapfirmware", "tool": 4})", {"--tool", "2"}, "M567 P2 E0:0:1\r\n", "M567 P4"},
        {R"({"firmware": "reprapfirmware"})", {"--firmware", "marlin"}, ";LAYER:1\r\n" + blue, "M567"},
        {"", {"--min-share", "5"}, ";LAYER:1\r\nM163 S0 P0.05\r\nM163 S1 P0.05\r\nM163 S2 P0.9\r\nM164 S0\r\n", blue},
        {R"({"min_share": 5, "firmware": "reprapfirmware"})", {}, "M567 P0 E0.05:0.05:0.9\r\n", "E0:0:1"},
        {R"({"min_share": 5})", {"--min-share", "0"}, ";LAYER:1\r\n" + blue, "P0.05"},
        // 1 mm of filament of 1.75 mm is 2.4 mm³: a lead of 1 mm³ moves layer
        // 1's block over one move, one of 3 mm³ over both moves of layer 0.
        {"", {"--lead", "1"}, blue + "G1 X101.0 Y101.0 E2\r\n;LAYER:1\r\n", ";LAYER:1\r\nM163"},
        {R"({"lead_mm3": 1})", {}, blue + "G1 X101.0 Y101.0 E2\r\n;LAYER:1\r\n", ";LAYER:1\r\nM163"},
        {R"({"lead_mm3": 1})", {"--lead", "0"}, ";LAYER:1\r\n" + blue, blue + "G1 X101.0 Y101.0 E2\r\n;LAYER:1"},
        {"", {"--lead", "3"}, blue + "G1 X101.0 Y100.0 E1\r\nG1 X101.0 Y101.0 E2\r\n;LAYER:1\r\n", ";LAYER:1\r\nM163"},
        // 1 mm of 2.85 mm filament is 6.4 mm³: the same lead moves over one move only.
        {R"({"lead_mm3": 3})", {"--filament-diameter", "2.85"},
         "G1 X101.0 Y100.0 E1\r\n" + blue + "G1 X101.0 Y101.0 E2\r\n;LAYER:1\r\n", ";LAYER:1\r\nM163"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planOutput + " " + testing::PrintToString(c.options));
        writeFile(plan, R"({"operations": [)" + op("") + "]" +
                            (c.planOutput.empty() ? std::string() : ", \"output\": " + c.planOutput) + "}");
        std::vector<std::string> args = {"apply", "--plan", plan.string(), input.string(), "-o", output.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string written = readFile(output);
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
        EXPECT_EQ(written.find(c.absent), std::string::npos) << written;

        // Played on a mixing extruder: every move of layers 1..3 prints blue
        // (a lead also the moves before them it reaches), the rest magenta.
        testsupport::FirmwarePlayer player;
        player.play(written);
        EXPECT_EQ(testsupport::failuresText(player), "");
        std::size_t blueMoves = 0;
        for (const testsupport::ExtrudingMove& m : player.moves()) {
            ASSERT_TRUE(m.mix) << "line " << m.line;
            blueMoves += (*m.mix)[2] > 0.5;
        }
        EXPECT_GE(blueMoves, 3u);
        fs::remove(output);
    }
}

TEST_F(Cli, BadOutputValuesAreNamedAndWriteNothing) {
    struct Case {
        std::string planOutput;  // the plan's "output" object; empty: none
        std::vector<std::string> options;
        std::string message;     // what the one line of the error holds
        bool volumetric = false; // the input extrudes by volume
    };
    const Case cases[] = {
        {"", {"--min-share", "25"}, "--min-share: output, field \"min_share\": must be within 0 and 20"},
        {"", {"--min-share", "-1"}, "--min-share: "},
        {"", {"--firmware", "smoothie"}, "--firmware: output, field \"firmware\": must be"},
        {"", {"--firmware", "Marlin"}, "--firmware: "},
        {"", {"--lead", "-1"}, "--lead: output, field \"lead_mm3\""},
        {"", {"--lead", "abc"}, "--lead: 'abc' is not a number"},
        {"", {"--tool", "x"}, "--tool: 'x' is not a number"},
        {"", {"--tool", "-1"}, "--tool: output, field \"tool\""},
        {"", {"--tool", "1.5"}, "--tool: output, field \"tool\""},
        {"", {"--filament-diameter", "0"}, "--filament-diameter: output, field \"filament_diameter\""},
        // A good option next to a bad one: the bad one is named.
        {"", {"--tool", "2", "--min-share", "25"}, "--min-share: "},
        {R"({"min_share": 25})", {}, "output, field \"min_share\": must be within 0 and 20"},
        {R"({"firmware": "smoothie"})", {}, "output, field \"firmware\""},
        {R"({"lead_mm3": -1})", {}, "output, field \"lead_mm3\""},
        {R"({"tool": "x"})", {}, "output, field \"tool\""},
        {R"({"colour": 1})", {}, "output, field \"colour\": unknown field"},
        {"[]", {}, "\"output\" must be an object"},
        // A lead needs E as a length of filament.
        {"", {"--lead", "5"}, "sets volumetric extrusion at line 1: M200 D1.75", true},
        {R"({"lead_mm3": 5})", {}, "sets volumetric extrusion at line 1: M200 D1.75", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planOutput + " " + testing::PrintToString(c.options));
        SetUp();
        writeFile(plan, R"({"operations": [)" + op("") + "]" +
                            (c.planOutput.empty() ? std::string() : ", \"output\": " + c.planOutput) + "}");
        if (c.volumetric) writeFile(input, "M200 D1.75\n" + gcode());
        const std::string before = readFile(input);
        for (const bool inPlace : {false, true}) {
            std::vector<std::string> args = {"apply", "--plan", plan.string(), input.string()};
            if (inPlace) args.push_back("--in-place");
            else args.insert(args.end(), {"-o", output.string()});
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Result r = cli(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("pigmenta-cli: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err << "\n  expected: " << c.message;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_FALSE(fs::exists(output));
            EXPECT_EQ(readFile(input), before);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no temporary file left
    }

    // The program itself: the status and the written commands.
    const std::string exe = PIGMENTA_CLI;
    const std::string apply = exe + " apply --plan " + plan.string() + " " + input.string() + " -o " + output.string();
    writeFile(plan, R"({"operations": [)" + op("") + "]}");
    writeFile(input, gcode());
    EXPECT_EQ(WEXITSTATUS(std::system((apply + " --min-share 25 2> /dev/null").c_str())), 1);
    EXPECT_FALSE(fs::exists(output));
    ASSERT_EQ(WEXITSTATUS(std::system((apply + " --firmware reprapfirmware --tool 2").c_str())), 0);
    const std::string written = readFile(output);
    EXPECT_NE(written.find(";LAYER:1\r\nM567 P2 E0:0:1\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find(";LAYER:0\r\nM567 P2 E1:0:0\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("M163"), std::string::npos) << written;
}

TEST_F(Cli, TheSavedFileCarriesItsPlanAndCanBePlannedAgain) {
    writeFile(plan, R"({"operations": [)" + op("") + R"(], "output": {"firmware": "klipper", "min_share": 2}})");
    ASSERT_EQ(cli({"apply", "--plan", plan.string(), input.string(), "-o", output.string()}).status, 0);
    const std::string first = readFile(output);

    // The last line is the plan, as the plan file gives it.
    const std::string prefix(pigmenta::kPlanLinePrefix);
    const std::size_t at = first.rfind(prefix);
    ASSERT_NE(at, std::string::npos);
    std::string line = first.substr(at + prefix.size());
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    line.resize(line.size() - 2);
    EXPECT_EQ(pigmenta::parsePlan(line, "line"), pigmenta::readPlanFile(plan));

    // Applying the same plan to the saved file gives the same bytes; another
    // plan replaces the colours rather than adding to them.
    const fs::path again = dir / "again.gcode";
    ASSERT_EQ(cli({"apply", "--plan", plan.string(), output.string(), "-o", again.string()}).status, 0);
    EXPECT_EQ(readFile(again), first);

    const fs::path other = dir / "other.json";
    writeFile(other, R"({"operations": [{"layer_inizio": 0, "Layer_fine": 4, "checkGradiente": true,
                       "comboestrusore": 0, "combocolore": 0, "Colore1": {"M": 0, "Y": 100, "C": 0},
                       "colore2": {"M": 0, "Y": 0, "C": 100}}]})");
    const fs::path fresh = dir / "fresh.gcode", replanned = dir / "replanned.gcode";
    ASSERT_EQ(cli({"apply", "--plan", other.string(), input.string(), "-o", fresh.string()}).status, 0);
    ASSERT_EQ(cli({"apply", "--plan", other.string(), output.string(), "-o", replanned.string()}).status, 0);
    EXPECT_EQ(readFile(replanned), readFile(fresh));
}
