#include "support/TestFiles.h"

#include "gcode/ColourLead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pigmenta;

namespace {

// One line of a made-up file and the filament length (mm) it extrudes in a
// move, as the file was designed: 0 for anything that is not an extruding move.
struct DesignedLine {
    std::string text;
    double length = 0;
};

// A made-up file whose volumes are known line by line. Each layer line is
// followed by its layer-start block, so the block goes before the next line.
struct MadeUpFile {
    LineStore lines;
    std::vector<double> length;
    std::vector<std::size_t> starts;

    explicit MadeUpFile(const std::vector<DesignedLine>& design) {
        for (const DesignedLine& line : design) {
            lines.push_back(line.text);
            length.push_back(line.length);
            if (line.text.starts_with(";LAYER:")) starts.push_back(lines.size());
        }
    }

    // Volume (mm³) the lines [from, to) extrude with filament of `diameter`.
    double volume(std::size_t from, std::size_t to, double diameter) const {
        double sum = 0;
        for (std::size_t i = from; i < to && i < length.size(); ++i) sum += length[i];
        return sum * std::numbers::pi * diameter * diameter / 4;
    }
};

// Checks the promise of the lead for every layer start against the designed
// volumes: the extruded volume between each moved block and its layer start
// is at least the lead and, without the first move after the block, less;
// a layer that extrudes less than the lead takes the block to its first
// extruding move and no further.
void expectLeadHolds(const MadeUpFile& file, const std::vector<std::size_t>& placed, double lead, double diameter) {
    ASSERT_EQ(placed.size(), file.starts.size());
    if (placed.empty()) return;
    EXPECT_EQ(placed[0], file.starts[0]) << "the first layer has no previous layer";
    const double reach = lead * (1 - 1e-9);
    for (std::size_t j = 1; j < placed.size(); ++j) {
        const std::size_t previous = file.starts[j - 1], start = file.starts[j], r = placed[j];
        SCOPED_TRACE(testing::Message() << "layer start " << j << " at line " << start << ", lead " << lead);
        ASSERT_GE(r, previous);
        ASSERT_LE(r, start);
        std::size_t firstMove = start;
        for (std::size_t i = previous; i < start; ++i)
            if (file.length[i] > 0) {
                firstMove = i;
                break;
            }
        if (file.volume(previous, start, diameter) >= reach) {
            ASSERT_LT(r, start);
            EXPECT_GT(file.length[r], 0) << "the block goes right before an extruding move";
            EXPECT_GE(file.volume(r, start, diameter), reach);
            EXPECT_LT(file.volume(r + 1, start, diameter), reach);
        } else {
            EXPECT_EQ(r, firstMove) << "a short layer takes the block to its first extruding move";
        }
    }
}

double area(double diameter) { return std::numbers::pi * diameter * diameter / 4; }

// Absolute E, with retractions, G92, arcs, comments, a compact line, a line
// number, a short layer and a layer that extrudes nothing.
const std::vector<DesignedLine> kAbsolute = {
    {";FLAVOR:Marlin"},                 // 0
    {"M82"},                            // 1
    {"G92 E0"},                         // 2
    {"G1 X0 Y0 E3"},                    // 3  purge: before the first layer, counted for no one
    {";LAYER:0"},                       // 4  -> block before 5
    {"G0 X10 Y10 Z0.3"},                // 5
    {"G1 X20 Y10 E4", 1},               // 6
    {"G1 X20 Y20 E5.5", 1.5},           // 7
    {"G1 E4.7"},                        // 8  retract
    {"G0 X30 Y30"},                     // 9
    {"G1 E5.5"},                        // 10 unretract: no X or Y
    {"G1 X40 Y30 E6", 0.5},             // 11
    {"G1 X40 Y40 E8 ; E99", 2},         // 12 E only from the command part
    {";LAYER:1"},                       // 13 -> block before 14
    {"G0 X10 Y10 Z0.5"},                // 14
    {"G1X15Y10E9", 1},                  // 15 compact
    {"G92 E0"},                         // 16
    {"G1 X20 Y10 E0.25", 0.25},         // 17 after the reset
    {"G1 X20 Y20 ; E5"},                // 18 no E in the command
    {"G2 X25 Y25 I2 J2 E1.25", 1},      // 19 arc
    {"G1 X30 Y30 E1.0"},                // 20 wipe: E goes back
    {"G1 X31 Y30 E1.5", 0.5},           // 21
    {";LAYER:2"},                       // 22 -> block before 23
    {"G0 Z0.7"},                        // 23
    {"G1 X1 Y1 E1.75", 0.25},           // 24
    {"N12 G1 X2 Y1 E2.0*57", 0.25},     // 25 line number and checksum
    {";LAYER:3"},                       // 26 -> block before 27
    {"G0 Z0.9"},                        // 27 a layer without extrusion
    {";LAYER:4"},                       // 28 -> block before 29
    {"G1 X5 Y5 E3.0", 1},               // 29
    {";TIME_ELAPSED:12"},               // 30
};

// Relative E, then G91 and G90, then back to absolute E.
const std::vector<DesignedLine> kRelative = {
    {"M83"},                            // 0
    {"G1 X0 Y0 E5"},                    // 1  purge
    {";LAYER:0"},                       // 2  -> block before 3
    {"G1 X1 Y0 E1", 1},                 // 3
    {"G1 E-0.8"},                       // 4  retract
    {"G0 X5 Y5"},                       // 5
    {"G1 E0.8"},                        // 6  unretract: no X or Y
    {"G1 X6 Y5 E0.5", 0.5},             // 7
    {"G1 X7 Y5 E-0.3"},                 // 8  wipe
    {"G1 X8 Y5 E0"},                    // 9
    {"G1 X9 Y5 E+2", 2},                // 10
    {";LAYER:1"},                       // 11 -> block before 12
    {"G91"},                            // 12
    {"G1 X1 Y1 E0.75", 0.75},           // 13
    {"G90"},                            // 14 E stays relative: M83 is in force
    {"G1 X2 Y2 E1", 1},                 // 15
    {"M82"},                            // 16
    {"G92 E10"},                        // 17
    {"G1 X3 Y3 E10.5", 0.5},            // 18
    {"G91"},                            // 19 relative again, whatever M82 says
    {"G1 X1 E0.25", 0.25},              // 20
    {"G90"},                            // 21
    {";LAYER:2"},                       // 22 -> block before 23
    {"G1 X4 Y4 E11", 0.25},             // 23 absolute again: the last E is 10.75
    {"G1 X5 Y4 E12", 1},                // 24
    {";LAYER:3"},                       // 25 -> block before 26
};

}  // namespace

TEST(ColourLead, BlocksMoveBackByTheLeadVolume) {
    const MadeUpFile file(kAbsolute);
    ASSERT_EQ(file.starts, (std::vector<std::size_t>{5, 14, 23, 27, 29}));
    const double d = 1.75;
    struct Case {
        double leadLength;  // lead as mm of filament
        std::vector<std::size_t> placed;
    };
    const Case cases[] = {
        // 2 mm: the last move of layer 0 alone is enough.
        {1, {5, 12, 19, 24, 29}},
        // 2.5 mm: exactly the last two moves of layer 0.
        {2.5, {5, 11, 15, 24, 29}},
        {2.6, {5, 7, 15, 24, 29}},
        // More than any layer: each block goes to its layer's first move.
        {100, {5, 6, 15, 24, 29}},
    };
    for (const Case& c : cases) {
        const std::vector<std::size_t> placed = leadLayerStarts(file.lines, file.starts, c.leadLength * area(d), d);
        EXPECT_EQ(placed, c.placed) << "lead of " << c.leadLength << " mm of filament";
        expectLeadHolds(file, placed, c.leadLength * area(d), d);
    }
}

TEST(ColourLead, HoldsForManyLeadsDiametersAndBothEModes) {
    for (const auto* design : {&kAbsolute, &kRelative}) {
        const MadeUpFile file(*design);
        for (const double d : {1.75, 2.85, 0.4}) {
            for (double lead = 0.05; lead < 20; lead *= 1.37) {
                const std::vector<std::size_t> placed = leadLayerStarts(file.lines, file.starts, lead, d);
                expectLeadHolds(file, placed, lead, d);
            }
        }
    }
}

TEST(ColourLead, RelativeEAndCoordinateModes) {
    const MadeUpFile file(kRelative);
    ASSERT_EQ(file.starts, (std::vector<std::size_t>{3, 12, 23, 26}));
    const double d = 1.75;
    // Layer 0 extrudes 1, 0.5, 2; layer 1 0.75, 1, 0.5, 0.25; layer 2 0.25, 1.
    EXPECT_EQ(leadLayerStarts(file.lines, file.starts, 2.5 * area(d), d), (std::vector<std::size_t>{3, 7, 13, 23}));
    EXPECT_EQ(leadLayerStarts(file.lines, file.starts, 0.5 * area(d), d), (std::vector<std::size_t>{3, 10, 18, 24}));
    EXPECT_EQ(leadLayerStarts(file.lines, file.starts, 0.75 * area(d), d), (std::vector<std::size_t>{3, 10, 18, 24}));
    EXPECT_EQ(leadLayerStarts(file.lines, file.starts, 0.76 * area(d), d), (std::vector<std::size_t>{3, 10, 15, 24}));
}

TEST(ColourLead, ReadsEveryWayOfWritingANumber) {
    // Relative E: each of these moves extrudes 0.5 mm, each written differently.
    const MadeUpFile file({
        {"M83"},
        {";LAYER:0"},
        {"G1 X1 E.5", 0.5},
        {"G1 X2 E+0.5", 0.5},
        {"G1 X3 E0.50000000000000000000001", 0.5},  // beyond 15 digits
        {"G1 X4 E5e-1 ; no exponents in G-code: E5 then a stray letter", 5},
        {"G1 X5 E0.5\t", 0.5},
        {"G1 X6 E-0"},
        {"G1 X7 E"},
        {"G1 X8 E-.5"},
        {"G1 X9 E0000.5000", 0.5},
        {"G1 Y1 E00.500000000000000", 0.5},
        {"  G1 X1 E0.5", 0.5},
        {"G1 X1 E 0.5"},  // a blank after the letter: no value
        {"G11 X1 E1"},    // not a move
        {"G1.1 X1 E1"},   // a sub-code: another command
        {";LAYER:1"},
    });
    for (const double lead : {0.5, 1.0, 1.4, 3.0, 5.0, 5.5, 6.0, 8.0, 9.0}) {
        const double d = 1.75;
        expectLeadHolds(file, leadLayerStarts(file.lines, file.starts, lead * area(d), d), lead * area(d), d);
    }
}

TEST(ColourLead, RealFilesKeepBlocksInTheirPreviousLayerBeforeAnExtrudingMove) {
    const std::filesystem::path folder = PIGMENTA_FIXTURES;
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no fixtures at " << folder;
    }
    std::size_t files = 0;
    for (const std::filesystem::path& file : testsupport::fixtureFiles()) {
        SCOPED_TRACE(file.filename().string());
        LineStore lines;
        std::vector<std::size_t> starts;
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            if (line.starts_with(";LAYER:") || line.starts_with(";LAYER_CHANGE") || line.starts_with("; layer "))
                starts.push_back(lines.size());
        }
        ++files;
        const std::vector<std::size_t> placed = leadLayerStarts(lines, starts, 8, 1.75);
        ASSERT_EQ(placed.size(), starts.size());
        std::size_t moved = 0;
        for (std::size_t j = 1; j < starts.size(); ++j) {
            ASSERT_GE(placed[j], starts[j - 1]);
            ASSERT_LE(placed[j], starts[j]);
            if (placed[j] == starts[j]) continue;
            ++moved;
            const std::string_view move = lines[placed[j]];
            const std::string_view command = move.substr(move.find_first_not_of(' '));
            EXPECT_TRUE(command.starts_with("G1 ") || command.starts_with("G2 ") || command.starts_with("G3 ") ||
                        command.starts_with("G0 "))
                << "line " << placed[j] + 1 << ": " << move;
            EXPECT_NE(move.substr(0, move.find(';')).find('E'), std::string_view::npos) << move;
        }
        if (starts.size() > 2) {
            EXPECT_GT(moved, 0u);
        }
    }
    EXPECT_GT(files, 0u);
}

TEST(ColourLead, NoLeadMovesNothingAndReadsNothing) {
    MadeUpFile file(kAbsolute);
    // Even a file that extrudes by volume keeps its blocks without a lead.
    file.lines.push_back("M200 D1.75");
    EXPECT_EQ(leadLayerStarts(file.lines, file.starts, 0, 1.75), file.starts);
    EXPECT_EQ(leadLayerStarts(file.lines, file.starts, 0, 0), file.starts);
    EXPECT_TRUE(leadLayerStarts(MadeUpFile(kAbsolute).lines, std::span<const std::size_t>(), 10, 1.75).empty());
}

TEST(ColourLead, OddLayerStarts) {
    const MadeUpFile file(kAbsolute);
    const double d = 1.75;
    // Two blocks at the same line: the second has an empty previous layer.
    // A block after the last line leads into the lines before it.
    const std::vector<std::size_t> starts = {14, 14, 23, file.lines.size()};
    EXPECT_EQ(leadLayerStarts(file.lines, starts, 0.3 * area(d), d),
              (std::vector<std::size_t>{14, 14, 21, 29}));
}

TEST(ColourLead, TakesTheReadersLayerStarts) {
    const MadeUpFile file(kAbsolute);
    const double d = 1.75;
    // Markers have their block after them; a start found at a move has it before.
    const std::vector<LayerStart> found = {{4, 0, false}, {13, 1, false}, {23, 2, true}, {26, 3, false}};
    const std::vector<std::size_t> before = {5, 14, 23, 27};
    EXPECT_EQ(leadLayerStarts(file.lines, std::span<const LayerStart>(found), 1 * area(d), d),
              leadLayerStarts(file.lines, std::span<const std::size_t>(before), 1 * area(d), d));
    EXPECT_EQ(leadLayerStarts(file.lines, std::span<const LayerStart>(found), 1 * area(d), d),
              (std::vector<std::size_t>{5, 12, 19, 24}));
}

TEST(ColourLead, TellsTheToolOfEachLayersFirstExtrudingMove) {
    // Layers start before lines 0, 3, 7 and 9: the first prints with T0 (no
    // tool line yet); the second with T1, named before its start; the third
    // names T0 but extrudes nothing before the next start, whose first move
    // prints with T0 after a travel and a retraction. A tool line with more
    // on it names no tool.
    LineStore lines;
    for (const char* line : {"G1 X1 E1", "T1", "G1 X2 E2", "G1 X3 E3", "T1 ; again", "G1 X4 E4", "T0", "G0 X1",
                             "G1 E3", "G1 E4", "G1 X5 E5"})
        lines.push_back(line);
    const std::vector<std::size_t> starts = {0, 3, 7, 9};
    std::vector<std::int8_t> tools;
    leadLayerStarts(lines, starts, 1, 1.75, &tools);
    EXPECT_EQ(tools, (std::vector<std::int8_t>{0, 1, -1, 0}));
}

TEST(ColourLead, RefusesAFileThatExtrudesByVolume) {
    struct Case {
        const char* line;
        bool refused;
    };
    const Case cases[] = {
        {"M200 D1.75", true},     {"M200 D2.85 T0", true},  {"M200 S1", true},     {"N3 M200 D1.75*12", true},
        {"M200 D0", false},       {"M200 D1.75 S0", false}, {"M200 S0", false},    {"M200", false},
        {";M200 D1.75", false},   {"G1 X1 ; M200 D1.75", false},                   {"M2000 D1", false},
        {"M20 D1", false},
    };
    for (const Case& c : cases) {
        for (const std::size_t at : {std::size_t{1}, std::size_t{20}, std::size_t{30}}) {
            std::vector<DesignedLine> design = kAbsolute;
            design.insert(design.begin() + static_cast<std::ptrdiff_t>(at), {c.line});
            const MadeUpFile file(design);
            SCOPED_TRACE(testing::Message() << c.line << " at line " << at);
            if (!c.refused) {
                EXPECT_NO_THROW(leadLayerStarts(file.lines, file.starts, 5, 1.75));
                continue;
            }
            try {
                leadLayerStarts(file.lines, file.starts, 5, 1.75);
                ADD_FAILURE() << "no error";
            } catch (const ColourLeadError& e) {
                EXPECT_EQ(e.lineIndex(), at);
                EXPECT_EQ(e.lineText(), c.line);
                const std::string message = e.what();
                EXPECT_NE(message.find("a colour-change lead needs a file that extrudes by length"), std::string::npos);
                EXPECT_NE(message.find("line " + std::to_string(at + 1) + ": " + c.line), std::string::npos) << message;
            }
        }
    }
}

TEST(ColourLead, RefusesBadArguments) {
    const MadeUpFile file(kAbsolute);
    const std::vector<std::size_t> unsorted = {14, 5};
    const std::vector<std::size_t> beyond = {5, file.lines.size() + 1};
    EXPECT_THROW(leadLayerStarts(file.lines, unsorted, 1, 1.75), std::invalid_argument);
    EXPECT_THROW(leadLayerStarts(file.lines, beyond, 1, 1.75), std::invalid_argument);
    EXPECT_THROW(leadLayerStarts(file.lines, file.starts, -1, 1.75), std::invalid_argument);
    EXPECT_THROW(leadLayerStarts(file.lines, file.starts, std::nan(""), 1.75), std::invalid_argument);
    EXPECT_THROW(leadLayerStarts(file.lines, file.starts, INFINITY, 1.75), std::invalid_argument);
    EXPECT_THROW(leadLayerStarts(file.lines, file.starts, 1, 0), std::invalid_argument);
    EXPECT_THROW(leadLayerStarts(file.lines, file.starts, 1, -1.75), std::invalid_argument);
    EXPECT_THROW(leadLayerStarts(file.lines, file.starts, 1, std::nan("")), std::invalid_argument);
}
