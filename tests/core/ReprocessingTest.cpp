// Planning a saved file again: the blocks this program wrote are dropped on
// load, the tool lines it commented come back, the plan line is read back, and
// every other mixing command is kept and reported with its line on disk.
#include "support/PlanBuilders.h"
#include "support/ReadText.h"
#include "support/TestFiles.h"

#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "plan/OperationList.h"
#include "plan/PlanFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A plain operation giving `tool` `colour`; the other tool's slot holds cyan.
operazione plain(std::int32_t from, std::int32_t to, std::uint8_t tool, coloreMYC colour) {
    return plainOperation(tool, from, to, colour, {0, 0, 100, ""});
}

class Reprocessing : public testing::Test {
protected:
    // Loads `bytes`, applies `operations` and saves; returns the saved bytes.
    std::string loadPlanSave(const std::string& bytes, const Lista_operazioni& operations,
                             ReadResult* loaded = nullptr) {
        WorkingState state;
        startUp(state);
        ReadResult r = readGcode(bytes, state.coloreA_iniziale, state.coloreB_iniziale);
        if (loaded) *loaded = r;
        installLoad(state, std::move(r));
        setOperations(state, operations);
        const fs::path file = dir_ / "saved.gcode";
        saveGcodeFile(file, state, state.cont_layer - 1);
        return fileBytes(file);
    }

    TempFolder dir_{"pigmenta-reprocess-"};
};

}  // namespace

TEST_F(Reprocessing, EveryFixtureSavedAgainGivesTheSameBytes) {
    if (!fs::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    int done = 0;
    for (const fs::path& file : fixtureFiles()) {
        SCOPED_TRACE(file.filename().string());
        ++done;
        const std::string original = fileBytes(file);
        const ReadResult first = read(original);
        const std::int32_t last = first.cont_layer - 1;
        Lista_operazioni operations = {plain(0, last / 3, 0, {30, 30, 40, ""})};
        if (last >= 2)
            operations.push_back(gradientOperation(0, last / 3 + 1, 2 * last / 3, {100, 0, 0, ""}, {0, 0, 100, ""}));
        const std::string saved = loadPlanSave(original, operations);

        // The saved file reads back as the original: the same lines, layers
        // and family, its plan, and no mixing command of anyone else.
        ReadResult again;
        const std::string resaved = loadPlanSave(saved, operations, &again);
        EXPECT_TRUE(lines(again.codice) == lines(first.codice)) << "lines differ after dropping the blocks";
        EXPECT_EQ(again.layerStarts, first.layerStarts);
        EXPECT_EQ(again.family, first.family);
        EXPECT_EQ(again.cont_layer, first.cont_layer);
        EXPECT_EQ(again.N_estrusori, first.N_estrusori);
        EXPECT_EQ(again.blocksDropped, count(saved, "M164 S0\r\n"));
        EXPECT_EQ(again.foreignMixCount, 0u);
        ASSERT_TRUE(again.plan.has_value()) << again.planProblem;
        EXPECT_EQ(planToJson({again.plan->operations, std::nullopt}), planToJson({operations, std::nullopt}));

        // Saving again with the same plan gives the same bytes: no block doubled.
        EXPECT_TRUE(resaved == saved) << "a second save differs";
        EXPECT_EQ(count(resaved, "M164 S0"), count(saved, "M164 S0"));

        // A new plan replaces the old colours, as if the original had been planned.
        const Lista_operazioni other = {plain(0, last, 0, {0, 50, 50, ""})};
        EXPECT_TRUE(loadPlanSave(saved, other) == loadPlanSave(original, other)) << "the old plan shows through";
    }
    if (done == 0) GTEST_SKIP() << "no fixtures";
}

// The store keeps where every 32nd line starts; dropped blocks before, on and
// after those lines, and a tool line uncommented among them, leave every line
// found the same by number and by walking.
TEST_F(Reprocessing, DroppedLinesAroundTheStoredLineStarts) {
    std::vector<std::string> kept = {";LAYER:0", "G0 X1.0 Y1.0 Z0.2", ";TYPE:SKIN"};
    for (int k = 0; k < 130; ++k) kept.push_back("G1 X" + std::to_string(k) + ".0 Y1.0 E" + std::to_string(k));
    const std::vector<std::size_t> blocksBefore = {0, 3, 29, 30, 31, 32, 33, 62, 64, 96, 120, 133};
    std::string original, saved;
    for (std::size_t i = 0; i <= kept.size(); ++i) {
        for (std::size_t b : blocksBefore)
            if (b == i) saved += "M163 S0 P0.25\nM163 S1 P0.25\nM163 S2 P0.5\nM164 S0\n";
        if (i == 64) {
            saved += ";T0\n";  // the tool line the block before it replaced
            original += "T0\n";
        }
        if (i == kept.size()) break;
        saved += kept[i] + "\n";
        original += kept[i] + "\n";
    }
    const ReadResult r = read(saved);
    const std::vector<std::string> expected = lines(read(original).codice);
    ASSERT_EQ(expected.size(), kept.size() + 1);
    EXPECT_EQ(lines(r.codice), expected);
    std::vector<std::string> walked;
    for (std::string_view line : r.codice) walked.emplace_back(line);
    EXPECT_EQ(walked, expected);
}

TEST_F(Reprocessing, ToolLinesTheSaveCommentedComeBack) {
    // Two tools that change inside layers.
    const std::string text =
        ";LAYER:0\nT0\n;TYPE:SKIN\nG0 X1.0 Y1.0 Z0.2\nG1 X2.0 Y1.0 E1.0\nT1\nG1 X3.0 Y1.0 E2.0\n;LAYER:1\n"
        "G0 X1.0 Y1.0 Z0.4\nG1 X2.0 Y1.0 E3.0\nT0\nG1 X3.0 Y1.0 E4.0\n";
    const Lista_operazioni operations = {plain(0, 1, 0, {0, 100, 0, ""}), plain(1, 1, 1, {0, 0, 100, ""})};
    const std::string saved = loadPlanSave(text, operations);
    ASSERT_NE(saved.find("M164 S0\r\n;T1\r\n"), std::string::npos);
    ASSERT_NE(saved.find("M164 S0\r\n;T0\r\n"), std::string::npos);

    const ReadResult r = read(saved);
    EXPECT_EQ(lines(r.codice), lines(read(text).codice));
    EXPECT_EQ(r.N_estrusori, 2);
    // Points after the restored T1 belong to tool 1.
    ASSERT_GE(r.list_punti.size(), 3u);
    EXPECT_EQ(r.list_punti[2].estrusore, 1);
    EXPECT_EQ(loadPlanSave(saved, operations), saved);

    // A commented tool line that no block of ours precedes is a comment.
    for (const std::string& before : {std::string("G1 X1.0 Y1.0 E1.0\n"),
                                      std::string("M163 S0 P1.0\nM163 S1 P0.0\nM163 S2 P0.0\nM164 S0\n\n"),
                                      std::string("M163 S0 P1.0\nM163 S1 P0.0\nM163 S2 P0.0\nM164 S1\n")}) {
        const ReadResult c = read(";LAYER:0\n" + before + ";T1\n");
        EXPECT_EQ(c.codice[c.codice.size() - 1], ";T1") << before;
        EXPECT_EQ(c.N_estrusori, 1) << before;
    }
    // Nor is one on the file's first line, where no block can precede it.
    const ReadResult first = read(";T1\n;LAYER:0\nG1 X1 Y1 E1\n");
    EXPECT_EQ(first.codice[0], ";T1");
    EXPECT_EQ(first.N_estrusori, 1);
}

TEST_F(Reprocessing, ToolLinesOfTheStartCodeTheSaveCommentedComeBack) {
    // A print that starts on tool 1, with a raft layer that switches to tool 0:
    // the save writes the first as inside the print, and a block before the second.
    const std::string text =
        "T1\nG28\n;LAYER:-1\n;TYPE:SKIN\nG0 X1.0 Y1.0 Z0.2\nG1 X2.0 Y1.0 E1.0\nT0\nG1 X3.0 Y1.0 E2.0\n"
        ";LAYER:0\nG0 X1.0 Y1.0 Z0.4\nG1 X2.0 Y1.0 E3.0\nT1\nG1 X3.0 Y1.0 E4.0\n";
    const Lista_operazioni operations = {plain(0, 0, 0, {0, 100, 0, ""}), plain(0, 0, 1, {50, 0, 50, ""})};
    const std::string saved = loadPlanSave(text, operations);
    ASSERT_EQ(saved.rfind("M163 S0 ", 0), 0u);
    ASSERT_NE(saved.find("M164 S0\r\n;T1\r\nG28\r\n"), std::string::npos);
    ASSERT_NE(saved.find("M164 S0\r\nT0\r\n"), std::string::npos);

    const ReadResult original = read(text), r = read(saved);
    EXPECT_EQ(lines(r.codice), lines(original.codice));
    EXPECT_EQ(r.N_estrusori, 2);
    ASSERT_EQ(r.list_punti.size(), original.list_punti.size());
    for (std::size_t i = 0; i < r.list_punti.size(); ++i)
        EXPECT_EQ(r.list_punti[i].estrusore, original.list_punti[i].estrusore) << "point " << i;
    EXPECT_EQ(loadPlanSave(saved, operations), saved);
}

TEST_F(Reprocessing, ACommentThatReadsLikeACommentedToolLineStaysAComment) {
    // The file's own ";T1" and ";T0" comments come where the save puts blocks:
    // before a layer marker's next line, after a height move, and where a tool
    // line's block goes. Read back, they must stay comments: one tool, the
    // same lines, and the same bytes when saved again.
    const std::string text =
        ";LAYER:0\n;T1\n;TYPE:SKIN\nG0 X1.0 Y1.0 Z0.2\n;T0\n;T1\nG1 X2.0 Y1.0 E1.0\n;LAYER:1\n;T0\n"
        "G0 X1.0 Y1.0 Z0.4\nG1 X2.0 Y1.0 E3.0\nT0\n;T1\nG1 X3.0 Y1.0 E4.0\n";
    const Lista_operazioni operations = {plain(0, 1, 0, {0, 100, 0, ""})};
    ReadResult loaded;
    const std::string saved = loadPlanSave(text, operations, &loaded);
    ASSERT_EQ(loaded.N_estrusori, 1);

    const ReadResult r = read(saved);
    EXPECT_EQ(lines(r.codice), lines(loaded.codice));
    EXPECT_EQ(r.N_estrusori, 1);
    for (const Punto& p : r.list_punti) EXPECT_EQ(p.estrusore, 0);
    EXPECT_EQ(loadPlanSave(saved, operations), saved);
}

TEST_F(Reprocessing, ForeignMixingCommandsAreKeptAndReportedByTheirLineOnDisk) {
    const std::vector<std::string> file = {
        ";LAYER:0",                            // 1
        "M163 S0 P1.0",                        // 2  a block of ours: dropped
        "M163 S1 P0.0",                        // 3
        "M163 S2 P0.0",                        // 4
        "M164 S0",                             // 5
        "G1 X1.0 Y1.0 E1.0",                   // 6
        "M163 S0 P0.5",                        // 7  a weight alone
        "G1 X2.0 Y1.0 E2.0",                   // 8
        "M163 S0 P1.0",                        // 9  a run that breaks off
        "M163 S1 P0.0",                        // 10
        "G1 X3.0 Y1.0 E3.0",                   // 11
        "M165 A0.5 B0.5",                      // 12
        "M567 P0 E0.5:0.5:0.0",                // 13
        "SET_MIXING_EXTRUDER WEIGHTS=0.5,0.5", // 14
        "M164 S0",                             // 15 a commit alone
        "M166 S1 A0 B100 I0 J1",               // 16
        "M163 S0 P1",                          // 17 not the form this program writes
        "M163 S1 P0.0",                        // 18 ... nor a run starting with it
        "M163 S0 P0.2",                        // 19 a run with another commit:
        "M163 S1 P0.3",                        // 20
        "M163 S2 P0.5",                        // 21
        "M164 S1",                             // 22
        "M163 S0 P0.0",                        // 23 a block of ours: dropped
        "M163 S1 P1.0",                        // 24
        "M163 S2 P0.0",                        // 25
        "M164 S0",                             // 26
        "M163 S0 P1.0 ; by hand",              // 27 with a comment
        "M1630",                               // 28 no mixing command
        "M16",                                 // 29
        ";PIGMENTA_PLAN {\"operations\":[]}",  // 30 the plan line: dropped
        "M567 P1 E1.0",                        // 31
    };
    std::string text;
    for (const auto& l : file) text += l + "\r\n";
    const ReadResult r = read(text);

    const std::vector<std::size_t> foreign = {7, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 31};
    EXPECT_EQ(r.foreignMixLines, foreign);
    EXPECT_EQ(r.foreignMixCount, foreign.size());
    EXPECT_EQ(r.blocksDropped, 2u);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < file.size(); ++i)
        if (!(i + 1 >= 2 && i + 1 <= 5) && !(i + 1 >= 23 && i + 1 <= 26) && i + 1 != 30) kept.push_back(file[i]);
    EXPECT_EQ(lines(r.codice), kept);
    ASSERT_TRUE(r.plan.has_value());
    EXPECT_TRUE(r.plan->operations.empty());

    // Only the first lines are listed, all are counted.
    std::string many = ";LAYER:0\n";
    for (std::size_t i = 0; i < kMaxForeignMixLines + 20; ++i) many += "M165 A1.0\n";
    const ReadResult m = read(many);
    EXPECT_EQ(m.foreignMixCount, kMaxForeignMixLines + 20);
    ASSERT_EQ(m.foreignMixLines.size(), kMaxForeignMixLines);
    EXPECT_EQ(m.foreignMixLines.front(), 2u);
    EXPECT_EQ(m.foreignMixLines.back(), kMaxForeignMixLines + 1);
}

TEST_F(Reprocessing, ABrokenPlanLineIsReportedAndTheFileStillLoads) {
    const std::string body = ";LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0 E1.0\n";
    const std::string broken[] = {
        ";PIGMENTA_PLAN {\"operations\": [",
        ";PIGMENTA_PLAN ",
        ";PIGMENTA_PLAN {\"operations\":[{\"layer_inizio\":0}]}",
        ";PIGMENTA_PLAN {\"operations\":[],\"output\":{\"firmware\":\"none\"}}",
    };
    for (const std::string& line : broken) {
        SCOPED_TRACE(line);
        ReadResult r;
        ASSERT_NO_THROW(r = read(body + line + "\n"));
        EXPECT_FALSE(r.plan.has_value());
        EXPECT_FALSE(r.planProblem.empty());
        EXPECT_EQ(lines(r.codice), lines(read(body).codice));
        EXPECT_EQ(r.cont_layer, 1);
    }
    // A plan line that reads gives the plan and no problem.
    Plan plan{{plain(0, 0, 0, {10, 20, 70, ""})}, std::nullopt};
    const ReadResult r = read(body + planLine(plan) + "\n");
    ASSERT_TRUE(r.plan.has_value()) << r.planProblem;
    EXPECT_TRUE(r.planProblem.empty());
    EXPECT_EQ(r.plan->operations.size(), 1u);
    EXPECT_EQ(r.plan->operations[0].Colore1.C, 70);
}

TEST_F(Reprocessing, LoadMessagesNameTheLineOnDiskAfterDroppedBlocks) {
    const std::string block = "M163 S0 P1.0\nM163 S1 P0.0\nM163 S2 P0.0\nM164 S0\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
        std::string lineText;
    };
    const Case cases[] = {
        {"a layer line without a number", ";LAYER:0\n" + block + ";T1\n" + block + "G1 X1 Y1 E1\n;LAYER:x\n", 12,
         ";LAYER:x"},
        {"a third tool", ";LAYER_CHANGE\n" + block + ";PIGMENTA_PLAN {}\nT5\n", 7, "T5"},
        {"a third tool without markers", "G1 Z0.2\n" + block + "G1 X1 Y1 E1\n" + block + "T2\n", 11, "T2"},
        {"a layer number too large", block + block + ";LAYER:2000000\n", 9, ";LAYER:2000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read(c.text);
            ADD_FAILURE() << "no error";
        } catch (const LoadError& e) {
            EXPECT_EQ(e.lineNumber(), c.line);
            EXPECT_EQ(e.lineText(), c.lineText);
        }
    }
}
