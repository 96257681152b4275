// Reading files of every slicer family: how each marks its layers and names
// its features, files without markers layered by their extruding moves, the
// fixtures of each family, and the files that are refused.
#include "support/ReadText.h"
#include "support/SameRead.h"
#include "support/TestFiles.h"

#include "gcode/GcodeReader.h"
#include "gcode/MappedInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string trimmedRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// True when a point of the path (the end point aside) lies at G-code X `x`,
// for a path whose origin is at X 10.
bool recordedAtX(const ReadResult& r, float x) {
    for (std::size_t i = 0; i + 1 < r.list_punti.size(); ++i)
        if (std::fabs(r.list_punti[i].Coordinate.X * 20 + 10 - x) < 1e-4f) return true;
    return false;
}

}  // namespace

TEST(SlicerFamilies, RecognisesEachFamilyByItsLayerMarker) {
    // The line is given twice, with a move between and an extruding move after.
    struct Case {
        const char* line;
        const char* family;     // "no markers" when the line is no layer marker
        std::int32_t contLayer;  // after both copies
    };
    const Case cases[] = {
        {";LAYER:0", "Cura", 1},
        {";LAYER:5", "Cura", 6},            // Cura's numbers are the file's own
        {";LAYER:-1", "Cura", 0},           // a raft layer
        {";LAYER_CHANGE", "PrusaSlicer", 2},  // PrusaSlicer and OrcaSlicer share it
        {";LAYER_CHANGE \t", "PrusaSlicer", 2},
        {"; CHANGE_LAYER", "Bambu Studio", 2},
        {"; layer 2, Z = 0.69", "Simplify3D", 2},
        {"; layer 1, Z = 0.480", "Simplify3D", 2},
        {"; BEGIN_LAYER_OBJECT z=0.25", "KISSlicer", 2},
        // Look-alikes that mark no layer: the file is read without markers.
        {"; layer end", "no markers", 1},
        {"; layerHeight,0.2", "no markers", 1},
        {"; Layer 2, Z = 0.69", "no markers", 1},
        {";LAYER_COUNT:3", "no markers", 1},
        {";LAYER_CHANGED", "no markers", 1},
        {" ;LAYER_CHANGE", "no markers", 1},
        {";CHANGE_LAYER", "no markers", 1},
        {"; END_LAYER_OBJECT z=0.25", "no markers", 1},
        {"; Z_HEIGHT: 0.2", "no markers", 1},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.line) + "\nG0 X10.0 Y10.0 Z0.2\n" + c.line +
                                 "\nG1 X12.0 Y10.0 E1.0\n";
        ReadResult r;
        ASSERT_NO_THROW(r = read(text)) << c.line;
        ASSERT_NE(r.family, nullptr) << c.line;
        EXPECT_EQ(r.family->name, c.family) << c.line;
        EXPECT_EQ(r.cont_layer, c.contLayer) << c.line;
        if (std::string(c.family) == "no markers") {
            // Its one layer starts before the extruding move.
            EXPECT_EQ(r.layerStarts, (std::vector<LayerStart>{{3, 0, true}})) << c.line;
        } else if (c.contLayer == 2) {
            EXPECT_EQ(r.layerStarts, (std::vector<LayerStart>{{0, 0, false}, {2, 1, false}})) << c.line;
        }
    }
}

TEST(SlicerFamilies, FeatureLinesSwitchRecordingOnAndOff) {
    enum Effect { On, Off, Keep };
    struct Case {
        const char* marker;  // the family's layer marker
        const char* shown;   // a feature line of the family that records
        const char* line;    // the line under test
        Effect effect;
        const char* family;  // the family named afterwards
    };
    const char* cura = ";LAYER:0";
    const char* prusa = ";LAYER_CHANGE";
    const char* bambu = "; CHANGE_LAYER";
    const char* s3d = "; layer 1, Z = 0.2";
    const char* kiss = "; BEGIN_LAYER_OBJECT z=0.25";
    const char* kissShown = "; 'Perimeter', 0.4 [feed mm/s], 20.0 [head mm/s]";
    const Case cases[] = {
        {cura, ";TYPE:SKIN", ";TYPE:WALL-OUTER", On, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:SKIN", On, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:WALL-INNER", Off, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:SKIRT", Off, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:FILL", Off, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:SUPPORT", Off, "Cura"},
        {cura, ";TYPE:SKIN", ";RAFT", Off, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:PRIME-TOWER", Keep, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:WALL-OUTER ", Keep, "Cura"},
        {cura, ";TYPE:SKIN", ";TYPE:External perimeter", Keep, "Cura"},
        {prusa, ";TYPE:External perimeter", ";TYPE:External perimeter", On, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";TYPE:Overhang perimeter", On, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";TYPE:Top solid infill", On, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";TYPE:Solid infill", On, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";TYPE:Bottom solid infill", On, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";TYPE:Perimeter", Off, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";TYPE:Internal infill", Off, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";TYPE:Skirt/Brim", Off, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";WIDTH:0.45", Keep, "PrusaSlicer"},
        {prusa, ";TYPE:External perimeter", ";Z:0.4", Keep, "PrusaSlicer"},
        // Names both slicers write leave the first of the two in place ...
        {prusa, ";TYPE:External perimeter", ";TYPE:Custom", Off, "PrusaSlicer"},
        // ... and OrcaSlicer's own names tell it apart.
        {prusa, ";TYPE:Outer wall", ";TYPE:Outer wall", On, "OrcaSlicer"},
        {prusa, ";TYPE:Outer wall", ";TYPE:Overhang wall", On, "OrcaSlicer"},
        {prusa, ";TYPE:Outer wall", ";TYPE:Top surface", On, "OrcaSlicer"},
        {prusa, ";TYPE:Outer wall", ";TYPE:Bottom surface", On, "OrcaSlicer"},
        {prusa, ";TYPE:Outer wall", ";TYPE:Internal solid infill", On, "OrcaSlicer"},
        {prusa, ";TYPE:Outer wall", ";TYPE:Inner wall", Off, "OrcaSlicer"},
        {prusa, ";TYPE:Outer wall", ";TYPE:Sparse infill", Off, "OrcaSlicer"},
        {prusa, ";TYPE:Outer wall", ";TYPE:Custom", Off, "OrcaSlicer"},
        {bambu, "; FEATURE: Outer wall", "; FEATURE: Outer wall", On, "Bambu Studio"},
        {bambu, "; FEATURE: Outer wall", "; FEATURE: Top surface", On, "Bambu Studio"},
        {bambu, "; FEATURE: Outer wall", "; FEATURE: Bottom surface", On, "Bambu Studio"},
        {bambu, "; FEATURE: Outer wall", "; FEATURE: Internal solid infill", On, "Bambu Studio"},
        {bambu, "; FEATURE: Outer wall", "; FEATURE: Inner wall", Off, "Bambu Studio"},
        {bambu, "; FEATURE: Outer wall", "; FEATURE: Sparse infill", Off, "Bambu Studio"},
        {bambu, "; FEATURE: Outer wall", ";TYPE:Outer wall", Keep, "Bambu Studio"},
        {bambu, "; FEATURE: Outer wall", "; Z_HEIGHT: 0.2", Keep, "Bambu Studio"},
        {s3d, "; feature outer perimeter", "; feature outer perimeter", On, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; outer perimeter", On, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; feature solid layer", On, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; solid layer", On, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; inner perimeter", Off, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; feature inner perimeter", Off, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; infill", Off, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; feature gap fill", Off, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; feature something new", Off, "Simplify3D"},
        // A bare comment is a feature only when it is one of the names.
        {s3d, "; feature outer perimeter", "; an ordinary comment", Keep, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; tool H0.240 W0.480", Keep, "Simplify3D"},
        {s3d, "; feature outer perimeter", "; outer perimeter of the part", Keep, "Simplify3D"},
        {kiss, kissShown, kissShown, On, "KISSlicer"},
        {kiss, kissShown, "; 'Solid', 1.2 [feed mm/s], 30.0 [head mm/s]", On, "KISSlicer"},
        {kiss, kissShown, "; 'Loop', 0.4 [feed mm/s], 20.0 [head mm/s]", Off, "KISSlicer"},
        {kiss, kissShown, "; 'Sparse Infill', 2.0 [feed mm/s], 40.0 [head mm/s]", Off, "KISSlicer"},
        {kiss, kissShown, "; 'Wipe (and De-string)', 0.0 [feed mm/s], 20.0 [head mm/s]", Off, "KISSlicer"},
        {kiss, kissShown, "; END_LAYER_OBJECT z=0.25", Keep, "KISSlicer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + " / " + c.line);
        const std::string head = std::string(c.marker) + "\nG0 X10.0 Y10.0 Z0.2\n";
        // Recording off before the line, then on.
        for (const bool before : {false, true}) {
            const std::string text = head + (before ? std::string(c.shown) + "\nG1 X11.0 Y10.0 E0.5\n" : "") +
                                     c.line + "\nG1 X12.0 Y10.0 E1.0\n";
            ReadResult r;
            ASSERT_NO_THROW(r = read(text));
            const bool expected = c.effect == On || (c.effect == Keep && before);
            EXPECT_EQ(recordedAtX(r, 12.0f), expected) << (before ? "after a shown feature" : "from the start");
            ASSERT_NE(r.family, nullptr);
            if (before) {
                EXPECT_EQ(r.family->name, c.family);
            }
        }
    }
}

TEST(SlicerFamilies, ExtrudingMovesBeforeTheFirstMarkerCountForNothing) {
    // Until a marker is seen the lines are also read as a file without
    // markers would be, whose layers come from extruding moves; once one is
    // seen, that reading must leave no trace. The same file with the moves
    // before the marker extruding nothing reads the same.
    for (const char* marker : {";LAYER:0", ";LAYER_CHANGE", "; CHANGE_LAYER", "; layer 1, Z = 0.2"}) {
        SCOPED_TRACE(marker);
        const auto text = [&](const char* e1, const char* e2) {
            return std::string("G0 X10 Y10 Z0.2\nG1 X11 Y10") + e1 + "\nG1 X12 Y11" + e2 + "\nG1 Z0.4\n" + marker +
                   "\nG1 X13 Y12 E3\nG1 X14 Y12 E4\n";
        };
        ReadResult extruding, travelling;
        ASSERT_NO_THROW(extruding = read(text(" E1", " E2")));
        ASSERT_NO_THROW(travelling = read(text("", "")));
        ASSERT_NE(extruding.family, nullptr);
        EXPECT_NE(extruding.family->name, "no markers");
        expectSameFindings(extruding, travelling, marker);
    }
}

TEST(SlicerFamilies, TheLinesBeforeALateFirstMarkerCountAsInAnyFile) {
    // Until its first marker a file is read as one without markers; what its
    // start set up must hold all the same once the marker comes megabytes
    // later: read as one text, as a file copied and mapped, and with a second
    // reader taking over part of the start, which gives it back at the marker.
    std::string start =
        "G28\nG0 X5 Y7 Z0.3\nM567 P0 E1:0\nM163 S0 P0.5\nM163 S1 P0.3\nM163 S2 P0.2\nM164 S0\n;T1\n";
    for (int k = 0; start.size() < 3'000'000; ++k) {
        // A travel after each height: a second reader may take over there.
        if (k % 50 == 0) start += "G1 Z" + std::to_string(0.3 + 0.2 * (k / 50)) + "\nG0 X1.5 Y2.5\n";
        start += "G1 X" + std::to_string(k % 90) + ".5 Y" + std::to_string(k % 70) + " E" + std::to_string(k) + "\n";
    }
    start += "G1 Z0.5\n";
    const std::string text = start + ";LAYER:0\nG0 X12 Y14\n;TYPE:WALL-OUTER\nG1 X15 Y17 E1\nG1 X16 Y17 E2\n";
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const auto handingOver = [](const std::string& t, std::size_t from) {
        std::size_t at = 0;
        bool joined = true;
        ReadResult r = readGcodeHandingOver(t, kColoreA, kColoreB, from, at, &joined);
        EXPECT_NE(at, 0u) << "no hand-over tried";
        EXPECT_FALSE(joined) << "the second reader's lines without markers were kept";
        return r;
    };

    allowMappedInput();
    const TempFolder dir("pigmenta_late_marker_");
    const fs::path path = dir / "late.gcode";
    std::ofstream(path, std::ios::binary) << text;
    struct Read {
        const char* how;
        ReadResult result;
    };
    Read reads[] = {{"text", read(text)},
                    {"file", readGcodeFile(path, kColoreA, kColoreB)},
                    {"mapped file", readGcodeFile(path, kColoreA, kColoreB, nullptr, InputAccess{.mapWhenSafe = true})},
                    {"handed over in the start", handingOver(text, lines / 2)}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.how);
        ASSERT_NE(r.result.family, nullptr);
        EXPECT_EQ(r.result.family->name, "Cura");
        // The origin is the first G0's, and the tool the one the block replaced.
        EXPECT_EQ(r.result.X0, 5.0f);
        EXPECT_EQ(r.result.Y0, 7.0f);
        EXPECT_EQ(r.result.N_estrusori, 2);
        EXPECT_EQ(r.result.blocksDropped, 1u);
        EXPECT_EQ(r.result.foreignMixCount, 1u);
        EXPECT_EQ(r.result.foreignMixLines, std::vector<std::size_t>{3});
        ASSERT_EQ(r.result.codice.size(), lines - 4);
        EXPECT_EQ(r.result.codice[3], "T1");
        // The wall starts at the line before it; the height is the start's last.
        const std::vector<std::array<float, 2>> expected = {{12, 14}, {15, 17}, {16, 17}, {16, 17}};
        ASSERT_EQ(r.result.list_punti.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Punto& p = r.result.list_punti[i];
            EXPECT_FLOAT_EQ(p.Coordinate.X * 20 + 5, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(p.Coordinate.Y * 20 + 7, expected[i][1]) << i;
            EXPECT_FLOAT_EQ(p.Coordinate.Z * 20, 0.5f) << i;
            EXPECT_EQ(p.estrusore, 1) << i;
        }
        EXPECT_EQ(r.result.cont_layer, 1);
    }

    // A third tool in the long start stops the read there, marker or none,
    // also where it lies in the part a second reader took over.
    for (const char* end : {";LAYER:0\nG1 X1 Y1 E1\n", "G1 X1 Y1 E1\n"}) {
        SCOPED_TRACE(end);
        std::string third = start.substr(0, start.find('\n', start.size() / 2) + 1);
        const std::size_t line = static_cast<std::size_t>(std::count(third.begin(), third.end(), '\n')) + 1;
        third += "T2\n" + start.substr(third.size()) + end;
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(shared ? "handed over before it" : "one reader");
            try {
                if (shared) {
                    std::size_t at = 0;
                    readGcodeHandingOver(third, kColoreA, kColoreB, line / 2, at);
                } else {
                    read(third);
                }
                ADD_FAILURE() << "no error";
            } catch (const LoadError& e) {
                EXPECT_EQ(e.lineNumber(), line);
                EXPECT_EQ(e.lineText(), "T2");
            }
        }
    }
}

TEST(SlicerFamilies, LayersAFileWithoutMarkersByItsExtrudingMoves) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint32_t> starts;  // 1-based lines where the layers start
        std::vector<float> heights;         // each layer's height, mm
        std::size_t moves;                  // extruding moves recorded
    };
    const Case cases[] = {
        {"absolute heights", "G1 Z0.2\nG1 X1 Y0 E1\nG1 X2 Y0 E2\nG1 Z0.4\nG1 X1 Y0 E3\n", {2, 5}, {0.2f, 0.4f}, 3},
        {"relative heights under G91",
         "G91\nG1 Z0.2\nG1 X1 Y0 E1\nG1 Z0.2\nG1 X-1 Y0 E1\nG90\nG1 Z0.6\nG1 X5 Y5 E9\n", {3, 5, 8},
         {0.2f, 0.4f, 0.6f}, 3},
        {"a lift between moves is no layer",
         "G1 Z0.2\nG1 X1 Y0 E1\nG1 Z0.6\nG1 X5 Y5\nG1 Z0.2\nG1 X6 Y5 E2\nG1 Z0.4\nG1 X7 Y5 E3\n", {2, 8},
         {0.2f, 0.4f}, 3},
        {"a lift within one line is no layer",
         "G1 Z0.2\nG1 X1 Y0 E1\nG0 X5 Y5 Z0.6\nG0 X6 Y5 Z0.2\nG1 X7 Y5 E2\n", {2}, {0.2f}, 2},
        {"relative extrusion under M83",
         "M83\nG1 Z0.2\nG1 X1 Y0 E0.5\nG1 E-1\nG1 Z0.4\nG1 E1\nG1 X2 Y0 E0.5\n", {3, 7}, {0.2f, 0.4f}, 2},
        {"a wipe that retracts extrudes nothing",
         "M83\nG1 Z0.2\nG1 X1 Y0 E0.5\nG1 Z0.4\nG1 X2 Y0 E-0.5\nG1 X3 Y0 E0.5\n", {3, 6}, {0.2f, 0.4f}, 2},
        {"G92 E0 resets absolute extrusion",
         "G1 Z0.2\nG1 X1 Y0 E5\nG92 E0\nG1 Z0.4\nG1 X2 Y0 E1\n", {2, 5}, {0.2f, 0.4f}, 2},
        {"a travel with the same E extrudes nothing",
         "G1 Z0.2\nG1 X1 Y0 E5\nG1 E4\nG1 Z0.4\nG1 X5 Y5 E4\nG1 X6 Y5 E5\n", {2, 6}, {0.2f, 0.4f}, 2},
        {"M82 returns to absolute extrusion",
         "M83\nG1 Z0.2\nG1 X1 Y0 E1\nM82\nG92 E0\nG1 Z0.4\nG1 X2 Y0 E0\nG1 X3 Y0 E1\n", {3, 8},
         {0.2f, 0.4f}, 2},
        {"a spiral rises with every move",
         "G1 Z0.2\nG1 X1 Y0 E1\nG1 X2 Y0 Z0.25 E2\nG1 X3 Y0 Z0.3 E3\nG1 X4 Y0 Z0.35 E4\n", {2, 3, 4, 5},
         {0.2f, 0.25f, 0.3f, 0.35f}, 4},
        {"arcs extrude", "G1 Z0.2\nG1 X1 Y0 E1\nG1 Z0.4\nG2 X2 Y1 I1 J0 E2\nG3 X1 Y2 I-1 J0 E3\n", {2, 4},
         {0.2f, 0.4f}, 3},
        {"a rise below a tenth of a micron is the same layer",
         "G1 Z0.2\nG1 X1 Y0 E1\nG1 Z0.20005\nG1 X2 Y0 E2\n", {2}, {0.2f}, 2},
        {"a comment after the move", "G1 Z0.2 ; Z9\nG1 X1 Y0 E1 ; E-5 Z3\nG1 X2 Y0 E2\n", {2}, {0.2f}, 2},
        // An absolute E grows with the print: long texts and fine steps count.
        {"five decimals past 21474.83647 mm",
         "G1 Z0.2\nG1 X1 Y0 E21474.80000\nG1 X2 Y0 E21474.90000\nG1 Z0.4\nG1 X3 Y0 E21475.00000\n", {2, 5},
         {0.2f, 0.4f}, 3},
        {"more than nine digits", "G1 Z0.2\nG1 X1 Y0 E2148.000000\nG1 X2 Y0 E2148.000100\n", {2}, {0.2f}, 2},
        {"steps of a micron at 20 m",
         "G1 Z0.2\nG1 X1 Y0 E20000.001\nG1 X2 Y0 E20000.002\nG1 X3 Y0 E20000.003\n", {2}, {0.2f}, 3},
        {"G92 sets a long E",
         "G1 Z0.2\nG92 E30000.000001\nG1 X1 Y0 E30000.000002\nG1 X2 Y0 E30000.000001\nG1 X3 Y0 E30000.000003\n",
         {3}, {0.2f}, 2},
        // Files that programs write: all the digits of a double, words run
        // together or apart by tabs, line numbers and checksums.
        {"heights with all the digits of a double",
         "G1 Z0.1\nG1 X1 Y0 E1\nG1 Z0.20000000000000001\nG1 X2 Y0 E2\nG1 Z0.30000000000000004\nG1 X3 Y0 E3\n",
         {2, 4, 6}, {0.1f, 0.2f, 0.3f}, 3},
        {"words without blanks", "G1Z0.2F600\nG1X1Y0E1\nG1Z0.4F600\nG1X2Y0E2\n", {2, 4}, {0.2f, 0.4f}, 2},
        {"tabs between words", "G1\tZ0.2\tF600\nG1\tX1\tY0\tE1\nG1\tZ0.4\tF600\nG1\tX2\tY0\tE2\n", {2, 4},
         {0.2f, 0.4f}, 2},
        {"line numbers and checksums", "N1 G1 Z0.2*12\nN2 G1 X1 Y0 E1*34\nN3 G1 Z0.4*56\nN4 G1 X2 Y0 E2*78\n", {2, 4},
         {0.2f, 0.4f}, 2},
        {"a checksum right after the command word", "N1 G1 Z0.2*1\nN2 M83*2\nN3 G1 X0 Y0*3\nN4 G1 X1 Y0 E1*4\n"
         "N5 G1 X2 Y0 E1*5\n", {4}, {0.2f}, 2},
        {"the same E with more digits is no extrusion",
         "G1 Z0.2\nG1 X1 Y0 E3.00000000\nG1 X2 Y0 E3.000\nG1 X3 Y0 E3.00000\nG1 X4 Y0 E0.300000000\n"
         "G92 E0.3\nG1 X5 Y0 E0.3\n", {2}, {0.2f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r;
        ASSERT_NO_THROW(r = read(c.text));
        ASSERT_NE(r.family, nullptr);
        EXPECT_EQ(r.family->name, "no markers");
        EXPECT_EQ(r.blocksDropped, 0u);
        std::vector<LayerStart> starts;
        for (std::size_t i = 0; i < c.starts.size(); ++i)
            starts.push_back({c.starts[i] - 1, static_cast<std::int32_t>(i), true});
        EXPECT_EQ(r.layerStarts, starts);
        EXPECT_EQ(r.cont_layer, static_cast<std::int32_t>(c.starts.size()));
        // Every extruding move is recorded, in the layer it belongs to and at its height.
        std::size_t moves = 0;
        for (std::size_t i = 0; i + 1 < r.list_punti.size(); ++i) {
            const Punto& p = r.list_punti[i];
            ASSERT_GE(p.Layer, 0);
            ASSERT_LT(static_cast<std::size_t>(p.Layer), c.heights.size());
            EXPECT_NEAR(p.Coordinate.Z * 20, c.heights[static_cast<std::size_t>(p.Layer)], 1e-4) << "point " << i;
            moves += !p.start;
        }
        EXPECT_EQ(moves, c.moves);
        ASSERT_EQ(r.posizione_layer.size(), c.starts.size() + 1);
        for (std::size_t k = 0; k < c.starts.size(); ++k)
            EXPECT_EQ(r.list_punti[static_cast<std::size_t>(r.posizione_layer[k])].Layer,
                      static_cast<std::int32_t>(k));
    }
}

TEST(SlicerFamilies, APlainDrawingMoveReadsAsTheSameMoveInAnyOtherForm) {
    // "G1 X<x> Y<y> E<e>" and nothing else is read the quick way; followed by
    // a comment, by a feed rate or written without blanks, the same move is
    // read word by word. All must give the same path, to the bit, for numbers
    // of every shape, under absolute and relative moves and extrusion, from
    // the first move on (which sets the origin after a G0).
    const std::vector<std::array<const char*, 2>> numbers = {
        {"1", "2"},          {"-1.5", "+2.25"},      {"12345.678", "0.00000001"}, {"123456789", "1.5"},
        {"-0.0", "."},       {"5.", "-0"},            {"99999999", "0.000000001"}, {"7.25", "7.25"},
        {"3", "4"},          {"-2.5", "0.125"},
    };
    // The same E written with more digits extrudes nothing, nor the same E
    // again, nor a lower one (moves 4 to 5 and 8 to 9 are both read the quick
    // way; a negative E extrudes nothing when relative).
    const std::vector<std::string> es = {"0.1", "0.200000", "0.2", "3.00000000", "0.3",
                                         "0.3", "2",        "0.25", "0.5",       "-0.4"};
    const std::vector<std::string> starts = {"G0 X10 Y10\nG1 Z0.2\n", "G0 X10 Y10\nG1 Z0.2\nM83\n",
                                             "G0 X10 Y10\nG1 Z0.2\nG91\n", "G1 Z0.2\nG92 E0\n"};
    const auto form = [](const std::string& x, const std::string& y, const std::string& e, int kind) {
        switch (kind) {
            case 0: return "G1 X" + x + " Y" + y + " E" + e + "\n";
            case 1: return "G1 X" + x + " Y" + y + " E" + e + " ; comment\n";
            case 2: return "G1 X" + x + " Y" + y + " E" + e + " F1200\n";
            default: return "G1X" + x + "Y" + y + "E" + e + "\n";
        }
    };
    for (const std::string& start : starts) {
        std::string texts[4];
        for (int kind = 0; kind < 4; ++kind) {
            texts[kind] = start;
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                texts[kind] += form(numbers[i][0], numbers[i][1], es[i], kind);
                if (i == 3) texts[kind] += "G1 Z0.4\n";
                if (i == 6) texts[kind] += "T1\n";  // a tool change within a stroke
            }
        }
        const ReadResult plain = read(texts[0]);
        ASSERT_NE(plain.family, nullptr);
        EXPECT_EQ(plain.family->name, "no markers");
        EXPECT_GT(plain.list_punti.size(), 3u) << start;
        for (int kind = 1; kind < 4; ++kind) expectSameFindings(read(texts[kind]), plain, texts[kind]);
    }
}

TEST(SlicerFamiliesFixtures, AFileWithoutMarkersReadsTheSameWithEveryMoveReadWordByWord) {
    const fs::path file = fs::path(PIGMENTA_FIXTURES) / "slic3r_1.3.0_xyz_cube_no_markers.gcode";
    if (!fs::is_regular_file(file)) GTEST_SKIP() << "no fixtures";
    // A comment after each move sends it the long way.
    const std::string text = fileBytes(file);
    std::string commented;
    std::size_t moves = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        commented += line;
        if (startsWith(line, "G1 X") && line.find(';') == std::string::npos) {
            commented += " ; c";
            ++moves;
        }
        commented += '\n';
        at = end + 1;
    }
    EXPECT_GT(moves, 1000u);
    const ReadResult plain = read(text);
    EXPECT_GT(plain.list_punti.size(), 1000u);
    expectSameFindings(read(commented), plain, file.filename().string());
}

TEST(SlicerFamilies, ACommentNoRuleReadsCountsAsALineLikeAnyOther) {
    // Most comments of a PrusaSlicer file (";WIDTH:0.45") are read by no rule,
    // and skipped the short way. Yet such a line still ends a run of block
    // lines, and one holding "G0" before the first move still takes the
    // origin: as the command line in its place does.
    const std::string layer = ";LAYER_CHANGE\n;Z:0.2\n";
    const std::string moves = "G0 X5 Y5\n;TYPE:External perimeter\nG1 X6 Y6 E1\nG1 X7 Y6 E2\n";
    struct Case {
        const char* what;
        std::string withComment, withCommand;
    };
    const Case cases[] = {
        {"a block broken off", layer + "M163 S0 P0.5\nM163 S1 P0.25\n;WIDTH:0.4\nM163 S2 P0.25\nM164 S0\n" + moves,
         layer + "M163 S0 P0.5\nM163 S1 P0.25\nG4 P0\nM163 S2 P0.25\nM164 S0\n" + moves},
        {"G0 before the first move", layer + ";WIDTH G0\nG1 X1 Y1\n" + moves, layer + "M117 G0\nG1 X1 Y1\n" + moves},
    };
    for (const Case& c : cases) {
        const ReadResult comment = read(c.withComment);
        ASSERT_NE(comment.family, nullptr);
        EXPECT_EQ(comment.family->name, "PrusaSlicer") << c.what;
        expectSameFindings(comment, read(c.withCommand), c.what);
    }
}

TEST(SlicerFamilies, AnAxisLetterInsideAWordIsNoAxis) {
    // Klipper's commands hold capitals: the Y of SET_VELOCITY_LIMIT, which
    // OrcaSlicer writes before a wall that starts where the nozzle stands, and
    // the X of EXCLUDE_OBJECT move no axis. A letter right after a number
    // starts a word of its own.
    const ReadResult orca = read(
        ";LAYER_CHANGE\n;Z:0.2\nG1 Z.2 F30000\nG0 X80.643 Y78.306 F30000\n"
        "SET_VELOCITY_LIMIT ACCEL=5000 ACCEL_TO_DECEL=5000\n;TYPE:Outer wall\nG1 X90 Y78.306 E.5\n"
        "G1 X90 Y90 E.5\nEXCLUDE_OBJECT_END NAME=part\n");
    ASSERT_NE(orca.family, nullptr);
    EXPECT_EQ(orca.family->name, "OrcaSlicer");
    const std::vector<std::array<float, 2>> expected = {{80.643f, 78.306f}, {90, 78.306f}, {90, 90}, {90, 90}};
    ASSERT_EQ(orca.list_punti.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(orca.list_punti[i].Coordinate.X * 20 + orca.X0, expected[i][0], 1e-3) << i;
        EXPECT_NEAR(orca.list_punti[i].Coordinate.Y * 20 + orca.Y0, expected[i][1], 1e-3) << i;
    }
    EXPECT_NEAR(orca.bounds.min.Y * 20 + orca.Y0, 78.306f, 1e-3);

    const ReadResult joined = read(";LAYER:0\n;TYPE:WALL-OUTER\nG1 X5Y6 E1\nG1 X7 Y8Z0.3 E2\n");
    ASSERT_GE(joined.list_punti.size(), 3u);
    EXPECT_NEAR(joined.list_punti[2].Coordinate.X * 20 + joined.X0, 7, 1e-4);
    EXPECT_NEAR(joined.list_punti[2].Coordinate.Z * 20, 0.3f, 1e-4);
}

TEST(SlicerFamilies, AFileWithoutMarkersEndsWhereTheNozzleStops) {
    // The origin is taken at the first G0; the end point is the last position,
    // relative moves included.
    const ReadResult r = read("G0 X10 Y20 Z5\nG1 Z0.2\nG1 X11 Y20 E1\nG91\nG1 X4 Y7 Z3\n");
    ASSERT_EQ(r.list_punti.size(), 3u);
    const Punto& end = r.list_punti.back();
    EXPECT_TRUE(end.start);
    EXPECT_EQ(end.Layer, 1);
    EXPECT_FLOAT_EQ(end.Coordinate.X, 5.0f / 20);
    EXPECT_FLOAT_EQ(end.Coordinate.Y, 7.0f / 20);
    EXPECT_FLOAT_EQ(end.Coordinate.Z, 3.2f / 20);
}

TEST(SlicerFamilies, RefusesMoreThanTwoToolsAndFilesWithoutLayers) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;  // 0: no line named
        const char* message;
    };
    const char* const noLayer = "No layer found";
    const char* const tools = "The file changes among more than two tools (";
    const Case cases[] = {
        {"T2 in a Cura file", ";LAYER:0\nT0\nT1\nT2\nG1 X1 Y1 E1\n", 4, tools},
        {"T254 in a PrusaSlicer file", ";LAYER_CHANGE\nG1 Z0.2\nT254\n", 3, tools},
        {"T3 in a file without markers", "G1 Z0.2\nG1 X1 Y0 E1\nT3\nG1 X2 Y0 E2\n", 3, tools},
        {"T2 before any layer", "T2\n;LAYER:0\n", 1, tools},
        {"empty", "", 0, noLayer},
        {"only comments", "; generated by hand\n;FLAVOR:Marlin\n", 0, noLayer},
        {"travel moves only", "G28\nG0 X1 Y1 Z0.2\nG1 X2 Y2 F3000\nG1 E5\n", 0, noLayer},
        {"only a layer count", ";LAYER_COUNT:12\nG1 X1 Y1\n", 0, noLayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read(c.text);
            ADD_FAILURE() << "no error";
        } catch (const LoadError& e) {
            EXPECT_EQ(e.lineNumber(), c.line);
            EXPECT_EQ(e.reason().rfind(c.message, 0), 0u) << e.reason();
        }
    }
    // The message says what the plan covers and what was looked for.
    try {
        read(";LAYER:0\nT7\n");
        ADD_FAILURE() << "T7 loaded";
    } catch (const LoadError& e) {
        EXPECT_EQ(e.reason(), "The file changes among more than two tools (T7): a mixing nozzle plan covers at most "
                              "two, T0 and T1");
        EXPECT_EQ(e.lineText(), "T7");
    }
    try {
        read("G28\n");
        ADD_FAILURE() << "a file without layers loaded";
    } catch (const LoadError& e) {
        for (const char* looked : {";LAYER:", ";LAYER_CHANGE", "; CHANGE_LAYER", "; layer", "; BEGIN_LAYER_OBJECT",
                                   "extruding move"})
            EXPECT_NE(e.reason().find(looked), std::string::npos) << looked << " in " << e.reason();
    }

    // Numbers that are no tool change for a mixing plan load as they are.
    for (const char* line : {"T255", "T1000", "T2 ; comment", "T02", "TX", "T-1"}) {
        ReadResult r;
        EXPECT_NO_THROW(r = read(std::string(";LAYER:0\n") + line + "\n")) << line;
        EXPECT_EQ(r.N_estrusori, 1) << line;
    }
}

TEST(SlicerFamiliesFixtures, EveryFixtureGivesItsFamilyAndOneLayerPerMarker) {
    if (!fs::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    // The family by the file's name, and how its markers look.
    struct Family {
        const char* prefix;
        const char* name;
        bool (*marker)(const std::string&);
    };
    const auto cura = [](const std::string& l) {
        if (!startsWith(l, ";LAYER:")) return false;
        const std::string n = trimmedRight(l.substr(7));
        return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
    };
    const auto layerChange = [](const std::string& l) { return trimmedRight(l) == ";LAYER_CHANGE"; };
    const Family families[] = {
        {"cura_", "Cura", cura},
        {"ideamaker_", "Cura", cura},
        {"prusaslicer_", "PrusaSlicer", layerChange},
        {"orcaslicer_", "OrcaSlicer", layerChange},
        {"bambustudio_", "Bambu Studio", [](const std::string& l) { return trimmedRight(l) == "; CHANGE_LAYER"; }},
        {"simplify3d_", "Simplify3D",
         [](const std::string& l) { return startsWith(l, "; layer ") && l.size() > 8 && std::isdigit(l[8]); }},
        {"kisslicer_", "KISSlicer", [](const std::string& l) { return startsWith(l, "; BEGIN_LAYER_OBJECT"); }},
        {"slic3r_", "no markers", [](const std::string&) { return false; }},
    };
    int loaded = 0;
    for (const fs::path& path : fixtureFiles()) {
        const std::string file = path.filename().string();
        const auto family = std::find_if(std::begin(families), std::end(families),
                                         [&](const Family& f) { return startsWith(file, f.prefix); });
        ASSERT_NE(family, std::end(families)) << "a fixture of an unknown family: " << file;
        SCOPED_TRACE(file);
        ++loaded;
        ReadResult r;
        ASSERT_NO_THROW(r = readGcodeFile(path, kColoreA, kColoreB));
        ASSERT_NE(r.family, nullptr);
        EXPECT_EQ(r.family->name, family->name);

        const std::vector<std::string> lines = linesOf(fileBytes(path));
        std::vector<std::uint32_t> markers;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (family->marker(lines[i])) markers.push_back(static_cast<std::uint32_t>(i));
        std::vector<std::uint32_t> starts;
        for (const LayerStart& s : r.layerStarts) starts.push_back(s.line);

        if (std::string(family->name) == "no markers") {
            // The Slic3r cube: a first layer of 0.3 mm, then 0.2 mm layers up to
            // 20.1 mm, with lifts of 0.4 mm between; a layer per height.
            EXPECT_EQ(r.cont_layer, 100);
            EXPECT_EQ(r.layerStarts.size(), 100u);
            for (std::int32_t k = 0; k < r.cont_layer; ++k) {
                const auto first = static_cast<std::size_t>(r.posizione_layer[static_cast<std::size_t>(k)]);
                // The end point, which follows the last layer, aside.
                const auto end = std::min(
                    static_cast<std::size_t>(r.posizione_layer[static_cast<std::size_t>(k) + 1]),
                    r.list_punti.size() - 1);
                ASSERT_LT(first, end) << "layer " << k << " is empty";
                for (std::size_t i = first; i < end; ++i)
                    ASSERT_NEAR(r.list_punti[i].Coordinate.Z * 20, 0.3 + 0.2 * k, 1e-4) << "layer " << k;
            }
            for (const LayerStart& s : r.layerStarts) {
                EXPECT_TRUE(s.beforeLine);
                EXPECT_NE(lines[s.line].find('E'), std::string::npos) << lines[s.line];
            }
        } else {
            // A layer per marker, starting at it.
            EXPECT_EQ(starts, markers);
            if (std::string(family->name) == "Cura") {
                std::int32_t last = -1;
                for (const std::uint32_t m : markers) last = std::max(last, std::stoi(lines[m].substr(7)));
                EXPECT_EQ(r.cont_layer, last + 1);
            } else {
                EXPECT_EQ(r.cont_layer, static_cast<std::int32_t>(markers.size()));
                for (std::size_t k = 0; k < r.layerStarts.size(); ++k)
                    EXPECT_EQ(r.layerStarts[k].layer, static_cast<std::int32_t>(k));
            }
        }
    }
    if (loaded == 0) GTEST_SKIP() << "no fixtures";
}
