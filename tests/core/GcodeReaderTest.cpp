/*
 * Checks the G-code reader from end to end. read(text) and readGcodeFile(path, colours) turn bytes
 * into the kept lines (codice), a path of recorded points (list_punti), an index of where each
 * layer starts in that path (posizione_layer), the layer count (cont_layer), the tool count
 * (N_estrusori), colours and a box around the print; on bad input they throw LoadError naming the
 * line. Expected values come from hand-worked numbers, from the number routine tryStrTosingle,
 * from a small reference model of the index, or from real slicer files. The tests also check that
 * a file read across two threads gives what the same text read in one go gives, and that
 * installLoad swaps a result into a WorkingState.
 */
#include "support/ReadText.h"
#include "support/TestFiles.h"

#include "gcode/GcodeReader.h"
#include "model/PointList.h"
#include "model/TextRoutines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace pigmenta;
using namespace testsupport;

namespace {

// The expected shape of one point: coordinates in view units.
struct P {
    float x, y, z;
    // The layer the point belongs to; the closing end point carries cont_layer, one past the last
    // layer number, e.g. layer 2 after a file's last ";LAYER:1".
    std::int32_t layer;
    // Tool index set by the latest bare "T<n>" line; expectPoints maps 0 to kColoreA and any other
    // value to kColoreB.
    std::uint8_t tool;
    // In the expectations here it is true on points of lines holding a G0 or G01 (a G0 counts even
    // inside a comment), on the point where a wall marker starts a stroke and on the end point,
    // and false on other G1 points.
    bool start;
};

// Asserts the count first, so a short path stops the check instead of indexing past its end. It
// then compares each coordinate within float tolerance, plus the layer, the tool, the start flag,
// and the colour that the result's colour table gives the point.
void expectPoints(const ReadResult& r, const std::vector<P>& expected, const std::string& context) {
    const PointList& actual = r.list_punti;
    ASSERT_EQ(actual.size(), expected.size()) << context;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Punto& a = actual[i];
        const P& e = expected[i];
        const std::string where = context + ", point " + std::to_string(i);
        EXPECT_FLOAT_EQ(a.Coordinate.X, e.x) << where;
        EXPECT_FLOAT_EQ(a.Coordinate.Y, e.y) << where;
        EXPECT_FLOAT_EQ(a.Coordinate.Z, e.z) << where;
        EXPECT_EQ(a.Layer, e.layer) << where;
        EXPECT_EQ(a.estrusore, e.tool) << where;
        EXPECT_EQ(a.start, e.start) << where;
        EXPECT_EQ(r.colori.of(a, i), e.tool == 0 ? kColoreA : kColoreB) << where;
    }
}

// Joins a fixture name onto the PIGMENTA_FIXTURES folder; OtherDialects skips names whose file
// does not exist.
std::string fixture(const std::string& name) {
    return std::string(PIGMENTA_FIXTURES) + "/" + name;
}

}  // namespace

TEST(GcodeReader, ReadsTheThirteenLineExample) {
    const std::vector<std::string> file = {
        "G28 X0 Y0",
        "G0 X100.0 Y50.0 Z0.3",
        ";LAYER:0",
        "G0 X110.0 Y50.0",
        ";TYPE:WALL-OUTER",
        "G1 X110.0 Y60.0 E1.2",
        ";TYPE:FILL",
        "G1 X120.0 Y60.0 E2.0",
        ";LAYER:1",
        "T1",
        ";TYPE:SKIN",
        "G0 X120.0 Y70.0 Z0.5",
        "G1 X125.0 Y70.0 E3.0",
    };
    std::string text;
    // Each line is closed with CR LF, so the check below also proves that CRs are dropped from the
    // kept lines.
    for (const auto& l : file) text += l + "\r\n";

    const ReadResult r = read(text);

    // lines() must give back exactly the 13 input lines; the CR LF after the last one adds no
    // empty line.
    EXPECT_EQ(lines(r.codice), file);
    // Worked numbers: the first G0 at X100 Y50 is the origin, so the wall starting at X110 Y50
    // Z0.3 gives ((110-100)/20, (50-50)/20, 0.3/20) = (0.5, 0, 0.015). The fill move to X120 is
    // not recorded. The layer-1 G0 at X120 Y70 Z0.5 gives (1.0, 1.0, 0.025), with tool 1 from the
    // T1 line.
    expectPoints(r,
                 {
                     {0.5f, 0.0f, 0.015f, 0, 0, true},
                     {0.5f, 0.5f, 0.015f, 0, 0, false},
                     {1.0f, 1.0f, 0.025f, 1, 1, true},
                     {1.25f, 1.0f, 0.025f, 1, 1, false},
                     {1.25f, 1.0f, 0.025f, 2, 1, true},  // end point
                 },
                 "example");
    // Layer 0 starts at point 0 and layer 1 at point 2; the last entry is the path length 5, end
    // point included.
    EXPECT_EQ(r.posizione_layer, (std::vector<std::int32_t>{0, 2, 5}));
    // A T1 line means two tools; cont_layer is the last layer number 1 plus one.
    EXPECT_EQ(r.N_estrusori, 2);
    EXPECT_EQ(r.cont_layer, 2);
}

// One input together with the path, layer index, layer count and tool count it must give, or a
// flag saying it must throw.
struct IndexCase {
    const char* name;
    std::string text;
    std::vector<P> points;  // the end point last
    // For each layer number the point where that layer starts, then one closing entry equal to the
    // path length.
    std::vector<std::int32_t> index;
    std::int32_t cont_layer;
    std::uint8_t tools;
    bool refused = false;  // no layer anywhere: the read is refused
};

TEST(GcodeReader, BuildsPathAndIndexForEdgeCases) {
    // Cases worth noting: a count header after layer 0 acts like a layer line numbered 3, giving
    // five index entries and cont_layer 4. ";LAYER:$10" is read as hexadecimal 16, so cont_layer
    // is 17 with 18 entries. A last layer of -3 leaves only the closing entry, at index 0, with
    // cont_layer -2. A bare T1 keeps the tool count at two even after T0.
    const IndexCase cases[] = {
        {"empty file", "", {}, {}, 0, 0, true},
        {"no layer lines and no extruding move",
         "G0 X1.0 Y1.0\n;TYPE:SKIN\nG1 X3.0 Y5.0\n", {}, {}, 0, 0, true},
        {"a layer line before the first move",
         ";LAYER:0\nG0 X1.0 Y1.0\n;TYPE:SKIN\nG1 X3.0 Y5.0\n",
         {{0.1f, 0.2f, 0, 0, 0, false}, {0.1f, 0.2f, 0, 1, 0, true}},
         {0, 2}, 1, 1},
        {"negative layers before layer 0",
         ";LAYER:-2\n;TYPE:SKIN\nG1 X2.0 Y2.0\n;LAYER:-1\nG1 X4.0 Y2.0\n;LAYER:0\nG1 X6.0 Y2.0\n",
         {{0.1f, 0.1f, 0, -2, 0, false},
          {0.2f, 0.1f, 0, -1, 0, false},
          {0.3f, 0.1f, 0, 0, 0, false},
          {0.3f, 0.1f, 0, 1, 0, true}},
         {2, 4}, 1, 1},
        // A count header is no layer marker: alone it leaves a file without layers.
        {"layer count header alone", ";LAYER_COUNT:3\n", {}, {}, 0, 0, true},
        {"layer count header after layer 0", ";LAYER:0\n;LAYER_COUNT:3\n", {{0, 0, 0, 4, 0, true}},
         {0, 0, 0, 0, 1}, 4, 1},
        {"layer count header cut back by layer 0",
         ";LAYER_COUNT:250\n;LAYER:0\n", {{0, 0, 0, 1, 0, true}}, {0, 1}, 1, 1},
        {"bare T1 makes two tools", "T1\n;LAYER:0\n", {{0, 0, 0, 1, 1, true}}, {0, 1}, 1, 2},
        {"T1 with a comment is no tool line", "T1 ;x\n;LAYER:0\n", {{0, 0, 0, 1, 0, true}}, {0, 1}, 1, 1},
        {"T0 returns to the first tool", "T1\nT0\n;LAYER:0\n", {{0, 0, 0, 1, 0, true}}, {0, 1}, 1, 2},
        {"G01 sets the origin and the start flag",
         ";LAYER:0\n;TYPE:SKIN\nG01 X1.5 Y1.5\nG1 X2.5 Y1.5\n",
         {{0, 0, 0, 0, 0, true}, {0.05f, 0, 0, 0, 0, false}, {0.05f, 0, 0, 1, 0, true}},
         {0, 3}, 1, 1},
        {"wall marker with a trailing blank is no marker",
         ";LAYER:0\nG1 X1.0 Y1.0\n;TYPE:WALL-OUTER \nG1 X2.0 Y2.0\n",
         {{0.1f, 0.1f, 0, 1, 0, true}}, {0, 1}, 1, 1},
        // Feature lines count from the first layer marker on, so the earliest
        // a wall marker can come is right after it.
        {"wall marker right after the first layer line starts at 0, 0",
         ";LAYER:0\n;TYPE:WALL-OUTER\nG1 X2.0 Y4.0 Z0.2\n",
         {{0, 0, 0, 0, 0, true}, {0.1f, 0.2f, 0.01f, 0, 0, false}, {0.1f, 0.2f, 0.01f, 1, 0, true}},
         {0, 3}, 1, 1},
        {"wall marker after a line without X and Y",
         ";LAYER:0\nG0 X10.0 Y10.0 Z0.2\nM107\n;TYPE:WALL-OUTER\n",
         {{-0.5f, -0.5f, 0.01f, 0, 0, true}, {0, 0, 0.01f, 1, 0, true}}, {0, 2}, 1, 1},
        {"recording stops at inner walls, skirt, fill, support and raft",
         ";LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0\n;TYPE:WALL-INNER\nG1 X2.0 Y2.0\n;TYPE:SKIN\n;TYPE:SKIRT\n"
         "G1 X3.0 Y3.0\n;TYPE:SKIN\n;TYPE:FILL\nG1 X3.0 Y3.0\n;TYPE:SKIN\n;TYPE:SUPPORT\n"
         "G1 X3.0 Y3.0\n;TYPE:SKIN\n;RAFT\nG1 X3.0 Y3.0\n;TYPE:SKIN\n;TYPE:PRIME-TOWER\n"
         "G1 X4.0 Y4.0\n",
         {{0.05f, 0.05f, 0, 0, 0, false}, {0.2f, 0.2f, 0, 0, 0, false}, {0.2f, 0.2f, 0, 1, 0, true}},
         {0, 3}, 1, 1},
        {"a line with only X records nothing but moves X",
         ";LAYER:0\n;TYPE:SKIN\nG1 X10.5 E0.5\nG1 Y2.0\n", {{0.525f, 0.1f, 0, 1, 0, true}}, {0, 1}, 1, 1},
        {"layers 0, 1, 3 leave entry 2 at 0",
         ";LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0\n;LAYER:1\nG1 X1.0 Y1.0\n;LAYER:3\nG1 X1.0 Y1.0\n",
         {{0.05f, 0.05f, 0, 0, 0, false},
          {0.05f, 0.05f, 0, 1, 0, false},
          {0.05f, 0.05f, 0, 3, 0, false},
          {0.05f, 0.05f, 0, 4, 0, true}},
         {0, 1, 0, 2, 4}, 4, 1},
        {"layer 3 first", ";LAYER:3\n", {{0, 0, 0, 4, 0, true}}, {0, 0, 0, 0, 1}, 4, 1},
        {"objects restarting at layer 0 cut the index back",
         ";LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0\n;LAYER:1\nG1 X1.0 Y1.0\n;LAYER:0\nG1 X1.0 Y1.0\n",
         {{0.05f, 0.05f, 0, 0, 0, false},
          {0.05f, 0.05f, 0, 1, 0, false},
          {0.05f, 0.05f, 0, 0, 0, false},
          {0.05f, 0.05f, 0, 1, 0, true}},
         {2, 4}, 1, 1},
        {"last layer -1", ";LAYER:-1\n", {{0, 0, 0, 0, 0, true}}, {1}, 0, 1},
        {"last layer -3 keeps just the end entry",
         ";LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0\n;LAYER:1\n;LAYER:-3\nG1 X2.0 Y1.0\n",
         {{0.05f, 0.05f, 0, 0, 0, false},
          {0.1f, 0.05f, 0, -3, 0, false},
          {0.1f, 0.05f, 0, -2, 0, true}},
         {3}, -2, 1},
        {"hexadecimal layer number", ";LAYER:$10\n", {{0, 0, 0, 17, 0, true}},
         [] { std::vector<std::int32_t> v(18, 0); v[17] = 1; return v; }(), 17, 1},
    };
    // Refused inputs must throw LoadError; the others must read without throwing before their
    // path, index and counts are compared.
    for (const auto& c : cases) {
        if (c.refused) {
            EXPECT_THROW(read(c.text), LoadError) << c.name;
            continue;
        }
        ReadResult r;
        // The assignment sits inside ASSERT_NO_THROW, so a throw ends the test with the case name
        // instead of escaping the loop.
        ASSERT_NO_THROW(r = read(c.text)) << c.name;
        expectPoints(r, c.points, c.name);
        EXPECT_EQ(r.posizione_layer, c.index) << c.name;
        EXPECT_EQ(r.cont_layer, c.cont_layer) << c.name;
        EXPECT_EQ(r.N_estrusori, c.tools) << c.name;
    }
}

// Lines end at LF or CR LF, and a lone CR is dropped (A, CR, B gives AB). A final LF adds no empty
// line. All other bytes are kept, NUL and bytes above 127 included.
TEST(GcodeReader, SplitsLinesAndKeepsBytes) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"A", {"A"}},
        {"A\n", {"A"}},
        {"A\n\n", {"A", ""}},
        {"\n", {""}},
        {"A\n\nB", {"A", "", "B"}},
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"A\rB\nC\r", {"AB", "C"}},
        {"A\r\r\nB\r\rC", {"A", "BC"}},
        {"\r", {""}},
        // Only a DOS end mark (byte 26 and then nothing but 26, CR, LF) ends the input.
        {"A\nB\x1a" "C\nD\n", {"A", "B\x1a" "C", "D"}},
        {"A\n\x1a\nB", {"A", "\x1a", "B"}},
        {"\x1a" "A\n", {"\x1a" "A"}},
        {"A\nB\n\x1a", {"A", "B"}},
        {"A\r\nB\x1a\r\n\x1a\x1a\n", {"A", "B"}},
        {"\x1a\x1a", {}},
        {"\xe8\xff\x80\t \x01\n", {"\xe8\xff\x80\t \x01"}},
        {std::string("A\0B\n", 4), {std::string("A\0B", 3)}},
    };
    // Each text follows a layer line, so that it is read as a file with layers.
    for (const auto& [text, expected] : cases) {
        const ReadResult r = read(";LAYER:0\n" + text);
        // The expected lines therefore start with the layer line itself.
        std::vector<std::string> withLayer{";LAYER:0"};
        withLayer.insert(withLayer.end(), expected.begin(), expected.end());
        EXPECT_EQ(lines(r.codice), withLayer) << testing::PrintToString(text);
    }

    // Values read after a dropped CR are those of the cleaned line.
    const ReadResult r = read(";LAYER:0\r\n;TYPE:SKIN\r\nG1 X1\r.5 Y2.0\r\n");
    // "X1", CR, ".5" reads as X1.5 once the CR is dropped, so the point lies at 1.5/20 = 0.075,
    // and Y2.0 gives 2.0/20 = 0.1.
    expectPoints(r, {{0.075f, 0.1f, 0, 0, 0, false}, {0.075f, 0.1f, 0, 1, 0, true}},
                 "lone CR");
}

TEST(GcodeReader, ReadsAxesOnlyFromTheCommandPart) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<P> points;
    };
    // Together these cases show the following. Header comments such as ;MINX hold no axes. A text
    // after an axis letter that is no number reads 0, so "Z=-.005" moves Z from 1.0/20 to 0.
    // Nothing after ';' counts, whether on a move line or on a layer line.
    const Case cases[] = {
        {"MINX and MAXZ header comments",
         ";MINX:93.8\n;MAXZ:30\nG0 X10.0 Y10.0 Z0.3\n;LAYER:0\n;TYPE:SKIN\nG1 X12.0 Y10.0\n",
         {{0.1f, 0, 0.015f, 0, 0, false}, {0.1f, 0, 0.015f, 1, 0, true}}},
        {"a value that is no number reads 0",
         ";LAYER:0\nG0 Z1.0\nSET_GCODE_OFFSET Z=-.005\n", {{0, 0, 0, 1, 0, true}}},
        {"a feature comment keeps Y",
         ";LAYER:0\nG0 X0.0 Y0.0\nG1 X1.0 Y5.0\n;TYPE:SKIN\nG1 X2.0 E1.0\n",
         {{0.1f, 0.25f, 0, 1, 0, true}}},
        {"whole coordinates",
         ";LAYER:0\nG0 X0 Y0\n;TYPE:SKIN\nG1 X120 Y100.5 Z1\n",
         {{6.0f, 5.025f, 0.05f, 0, 0, false}, {6.0f, 5.025f, 0.05f, 1, 0, true}}},
        {"a comment after the command",
         ";LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0 ; X9.0 Y9.0 Z9.0\nG1 X2.0 ;Y7.0\n",
         {{0.05f, 0.05f, 0, 0, 0, false}, {0.1f, 0.05f, 0, 1, 0, true}}},
        {"the wall start ignores the previous line's comment",
         ";LAYER:0\nG1 X4.0 ;Y9.9\n;TYPE:WALL-OUTER\n",
         {{0.2f, 0, 0, 0, 0, true}, {0.2f, 0, 0, 1, 0, true}}},
        {"a layer line's text is comment text", "G0 X1.0\n;LAYER:2 X5.0 Y5.0\n",
         {{0, 0, 0, 3, 0, true}}},
    };
    // None of these inputs is refused, since each holds a layer line.
    for (const auto& c : cases) {
        ReadResult r;
        ASSERT_NO_THROW(r = read(c.text)) << c.name;
        expectPoints(r, c.points, c.name);
    }
}

TEST(GcodeReader, ReadsAxisValuesAsTheNumberRoutineDoes) {
    // Each value text goes through a whole read; the result must be what
    // tryStrTosingle gives, or 0 where it gives nothing.
    const std::string texts[] = {
        "1", "-1", "+1", "0", "-0", "12.5", "-12.25", ".5", "-.5", "+.5", "5.", "-.", ".", "-", "",
        "12345678", "123456789", "99999999.9", "1234567.89", "0.00000001", "0.000000001",
        "00000000001.5", "1.2.3", "1,5", "1,5.25", "1e3", "0x10", "$1.5", "2147483647",
        "-2147483648", "2147483648", "1.5*12", "1.5\t", "12\x01", "--1", "1-", "1..2",
    };
    // Each text goes into the X and Z of a recorded SKIN move; with no G0 the origin is 0, so the
    // point holds value/20.
    for (const auto& text : texts) {
        const ReadResult r = read(";LAYER:0\n;TYPE:SKIN\nG1 X" + text + " Y1.0 Z" + text + "\n");
        // The value is divided as a double and then rounded to float, so the exact comparison
        // demands that the reader rounds the same way; value_or(0.0f) covers texts the routine
        // rejects.
        const float value = tryStrTosingle(text).value_or(0.0f);
        // Two points: the move and the closing end point.
        ASSERT_EQ(r.list_punti.size(), 2u) << text;
        EXPECT_EQ(r.list_punti[0].Coordinate.X,
                  static_cast<float>(static_cast<double>(value) / 20.0)) << "'" << text << "'";
        EXPECT_EQ(r.list_punti[0].Coordinate.Z,
                  static_cast<float>(static_cast<double>(value) / 20.0)) << "'" << text << "'";
    }
}

TEST(GcodeReader, ReadsManyPlainValuesAsTheNumberRoutineDoes) {
    // Plain values (sign, up to eight digits split anywhere by a point) take
    // a faster way than the number routine; they must still give its floats,
    // also where rounding is closest (values near 2^23 and 2^24, long
    // fractions).
    std::vector<std::string> texts = {"8388608.5", "8388607.5", "16777217", "16777219", "99999999",
                                      "0.1", "0.33333333", "1.0000001", "-4194304.25", "9999999.9",
                                      "0.00000001", "-0.0", "12345.678", "5.00000"};
    // A fixed-seed linear congruential generator, so the same 20,000 texts come back on every run;
    // shifting out the low 8 bits avoids their short cycles.
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        // 1 to 8 digits. point runs from 0 to digits: digits means no point and 0 puts it first,
        // e.g. digits 3 with point 0 gives ".xyz".
        const std::uint32_t digits = 1 + next(8);
        const std::uint32_t point = next(digits + 1);  // digits before the point
        // A minus sign on about one text in four.
        std::string text = next(4) == 0 ? "-" : "";
        for (std::uint32_t d = 0; d < digits; ++d) {
            if (d == point && point != digits) text += '.';
            text += static_cast<char>('0' + next(10));
        }
        texts.push_back(text);
    }
    // All texts go into a single read; each G1 with both X and Y under SKIN records one point.
    std::string gcode = ";LAYER:0\n;TYPE:SKIN\n";
    for (const auto& text : texts) gcode += "G1 X" + text + " Y1.0\n";
    const ReadResult r = read(gcode);
    // One point per text plus the end point.
    ASSERT_EQ(r.list_punti.size(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const float value = tryStrTosingle(texts[i]).value_or(0.0f);
        ASSERT_EQ(r.list_punti[i].Coordinate.X,
                  static_cast<float>(static_cast<double>(value) / 20.0)) << "'" << texts[i] << "'";
    }
}

TEST(GcodeReader, FindsMarksAnywhereInLongLines) {
    // The line scan works on blocks of bytes: put every mark at every place
    // within and across them, with both kinds of line end.
    struct Template {
        std::string text;
        bool start;
    };
    const Template templates[] = {
        {"G1 X1.5 Y2.5 Z0.3", false},
        {"G1 X1.5 Y2.5 Z0.3 ;G0 X9.0 Y9.0 Z9.0", true},
        {"G1 X1.5 Y2.5 Z0.3;G1", false},
        {"G0 X1.5 Y2.5 Z0.3", true},
    };
    // Both line ends, every template, and 0 to 39 leading 'M' bytes, so each mark falls at every
    // offset of a byte block and across block edges.
    for (const char* end : {"\n", "\r\n"}) {
        for (const auto& t : templates) {
            for (int pad = 0; pad < 40; ++pad) {
                const std::string line = std::string(pad, 'M') + t.text;
                // After the line come a 61-byte comment and M107, so the following line ends also
                // move through the blocks.
                const std::string text = std::string(";LAYER:0\nG0 X0.5 Y0.5\n;TYPE:SKIN\n") + line + end +
                                         ";" + std::string(60, '-') + end + "M107" + end;
                const ReadResult r = read(text);
                const std::string where = line + (end[0] == '\r' ? " CR LF" : " LF");
                // Six kept lines: the three leading lines, the padded line, the comment and M107.
                ASSERT_EQ(r.codice.size(), 6u) << where;
                EXPECT_EQ(r.codice[3], line);
                // In every template the axes come from the command part: (1.5-0.5)/20 = 0.05,
                // (2.5-0.5)/20 = 0.1 and 0.3/20 = 0.015. Only the start flag follows a G0, and a
                // G0 inside the comment counts too.
                expectPoints(r,
                             {{0.05f, 0.1f, 0.015f, 0, 0, t.start}, {0.05f, 0.1f, 0.015f, 1, 0, true}},
                             where);
            }
        }
    }
}

TEST(GcodeReader, StopsAtALayerLineWithoutAnInteger) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string lineText;
        std::string reason;
    };
    // Numbers outside -1000000..1000000 get the too-large or too-small message. Texts that are no
    // integer get the integer message, and so do numbers past the int32 range such as 99999999999.
    const Case cases[] = {
        // In a file that numbers its layers, every ";LAYER" line is a layer
        // line; ";LAYER_CHANGE" as the first marker makes another family.
        {"G28\n;LAYER:0\nG0 X1.0\n;LAYER_CHANGE\n;LAYER:1\n", 4, ";LAYER_CHANGE",
         "'' is not a valid integer value"},
        {";LAYER:abc\r\n", 1, ";LAYER:abc", "'abc' is not a valid integer value"},
        {";LAYER:0\n;LAYER:1.5\n", 2, ";LAYER:1.5", "'1.5' is not a valid integer value"},
        {";LAYER:1 ;x\n;LAYER:99999999999\n", 2, ";LAYER:99999999999",
         "'99999999999' is not a valid integer value"},
        {";LAYER:2147483647\n", 1, ";LAYER:2147483647",
         "Numero di layer troppo grande: 2147483647 (massimo 1000000)"},
        {";LAYER:0\n;LAYER:-2147483648\n", 2, ";LAYER:-2147483648",
         "Numero di layer troppo piccolo: -2147483648 (minimo -1000000)"},
    };
    for (const auto& c : cases) {
        // what() must be the reason, a newline, then "Riga <n>: " and the failing line's text.
        try {
            read(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const LoadError& e) {
            EXPECT_EQ(e.lineNumber(), c.line) << c.text;
            EXPECT_EQ(e.lineText(), c.lineText) << c.text;
            EXPECT_EQ(e.reason(), c.reason) << c.text;
            EXPECT_EQ(std::string(e.what()),
                      c.reason + "\nRiga " + std::to_string(c.line) + ": " + c.lineText);
        }
    }
    // The upper bound itself is accepted.
    EXPECT_NO_THROW(read(";LAYER:1000000\n"));
    // The lowest layer a file may give is the one its points hold.
    const ReadResult lowest = read(";LAYER:-1000000\n;TYPE:SKIN\nG1 X1 Y1\n");
    ASSERT_EQ(lowest.list_punti.size(), 2u);
    EXPECT_EQ(lowest.list_punti[0].Layer, -1000000);
    // The end point sits one layer above, since cont_layer is -1000000 + 1.
    EXPECT_EQ(lowest.list_punti.back().Layer, -999999);
}

TEST(GcodeReader, LayerNumbersJumpingUpAndDownGiveTheIndexOfTheLatestLine) {
    // The index as a layer line leaves it: exactly number + 1 entries (cut
    // back, or extended with entries of 0), entry number := the points so far.
    struct Reference {
        std::vector<std::int32_t> index;
        std::int32_t cont_layer = 0;
        std::int32_t points = 0;
        // Models the rule stated above. A negative number only sets the count. Any other number
        // cuts the index back or grows it to n+1 entries, with new entries 0, and stores the
        // points so far at entry n.
        void layer(std::int32_t n) {
            cont_layer = n;
            if (n < 0) return;
            index.resize(static_cast<std::size_t>(n) + 1);
            index[static_cast<std::size_t>(n)] = points;
        }
        // The end point adds one point. The closing entry sits at cont_layer + 1, or at 0 when the
        // last layer is below -1, e.g. a last layer of -3 gives max(-2, 0) = 0.
        std::vector<std::int32_t> finish() {
            ++points;  // the end point
            const auto end = static_cast<std::size_t>(std::max(cont_layer + 1, 0));
            index.resize(end + 1);
            index[end] = points;
            return index;
        }
    };
    // The numbers mix 0, small jumps, -1 and the upper bound 1000000, so the index is grown to a
    // million entries and cut back many times.
    const std::int32_t numbers[] = {1000000, 0, 2, 999999, 5, -1, 3, 1000000, 1, 7, 6};
    std::uint32_t state = 7;
    std::string text = ";LAYER:0\n;TYPE:SKIN\n";
    Reference reference;
    reference.layer(0);
    for (int i = 0; i < 60; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::int32_t n = numbers[(state >> 8) % std::size(numbers)];
        text += ";LAYER:" + std::to_string(n) + "\n";
        reference.layer(n);
        // 0 to 2 points per layer line, picked from the state's bits 20 and up.
        for (std::uint32_t p = 0; p < (state >> 20) % 3; ++p) {
            text += "G1 X1.0 Y1.0\n";
            ++reference.points;
        }
    }
    text += ";LAYER:4\nG1 X1.0 Y1.0\n";
    reference.layer(4);
    ++reference.points;
    const ReadResult r = read(text);
    // A last layer of 4 gives cont_layer 5.
    EXPECT_EQ(r.cont_layer, 5);
    EXPECT_TRUE(r.posizione_layer == reference.finish()) << "index differs from the one the lines give";

    // Many alternations between a huge number and 0 end as the last lines say.
    std::string alternating = ";LAYER:0\n;TYPE:SKIN\n";
    // Each round records one point under layer 1000000 and one under layer 0, so the index grows
    // to 1000001 entries and is cut back to 1 entry 20,000 times.
    for (int i = 0; i < 20000; ++i) alternating += ";LAYER:1000000\nG1 X1.0 Y1.0\n;LAYER:0\nG1 X1.0 Y1.0\n";
    alternating += ";LAYER:2\nG1 X1.0 Y1.0\n";
    const ReadResult a = read(alternating);
    EXPECT_EQ(a.cont_layer, 3);
    // Layer 0 starts at its last line (two points before it per round, one
    // since); entry 1 was never given since the last cut; layer 2 after one more.
    EXPECT_EQ(a.posizione_layer, (std::vector<std::int32_t>{39999, 0, 40000, 40002}));
    // 20,000 rounds of two points, one point under layer 2, and the end point: 40,000 + 1 + 1 =
    // 40002.
    ASSERT_EQ(a.list_punti.size(), 40002u);
    // Point 39999 is the one after the last ";LAYER:0", which is why entry 0 holds 39999; the
    // point before it still belongs to layer 1000000.
    EXPECT_EQ(a.list_punti[39999].Layer, 0);
    EXPECT_EQ(a.list_punti[39998].Layer, 1000000);
}

TEST(GcodeReader, InstallLoadSwapsOnlyTheReadResults) {
    WorkingState state;
    startUp(state);
    // operazioni gets three entries, so the final check can show that installLoad leaves them
    // alone.
    state.operazioni.resize(3);
    installLoad(state, read(";LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0\n"));
    // A full copy taken after a good first load of one tool and one layer.
    const WorkingState before = state;

    // A failed load never reaches the state.
    try {
        // The LAYER_CHANGE line after numbered layers makes read throw, so installLoad is never
        // reached with this text.
        installLoad(state, read("T1\n;LAYER:0\n;TYPE:SKIN\nG1 X1.0 Y1.0\n;LAYER_CHANGE\n"));
        ADD_FAILURE() << "no error";
    } catch (const LoadError&) {
    }
    EXPECT_EQ(lines(state.codice), lines(before.codice));
    EXPECT_EQ(state.list_punti.size(), before.list_punti.size());
    EXPECT_EQ(state.posizione_layer, before.posizione_layer);
    // The counts are still those of the first load, not the two tools of the refused text.
    EXPECT_EQ(state.N_estrusori, 1);
    EXPECT_EQ(state.cont_layer, 1);

    ReadResult next = read("T1\n;LAYER:4\n");
    // installLoad swaps: the state takes the new lines, index and counts, and next is left holding
    // the old ones, as the last checks show.
    installLoad(state, std::move(next));
    EXPECT_EQ(lines(state.codice), (std::vector<std::string>{"T1", ";LAYER:4"}));
    // Layer 4 is the only layer: entries 0 to 4 hold 0 points, and the closing entry holds the
    // single end point.
    EXPECT_EQ(state.posizione_layer, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(state.list_punti.size(), 1u);
    EXPECT_EQ(state.N_estrusori, 2);
    EXPECT_EQ(state.cont_layer, 5);
    // Everything else stays.
    EXPECT_EQ(state.operazioni, before.operazioni);
    EXPECT_EQ(state.coloreA, before.coloreA);
    EXPECT_EQ(state.coloreB_iniziale, before.coloreB_iniziale);
    EXPECT_EQ(state.lista_colori.size(), before.lista_colori.size());
    // The result now holds the previous load.
    EXPECT_EQ(lines(next.codice), lines(before.codice));
    EXPECT_EQ(next.cont_layer, 1);
}

TEST(GcodeReader, ReadsFilesAndNamesTheFileOnFailure) {
    const TempFolder dir("pigmenta_reader_");
    const auto path = dir / "part.gcode";
    // No terminator after the last line: the spare byte of the buffer closes it.
    const std::string text = ";LAYER:0\r\n;TYPE:SKIN\nG1 X1.0 Y2.0\x1a\x1a\r\n";
    // Written in binary mode, so the CRs and the bytes 26 reach the file unchanged.
    std::ofstream(path, std::ios::binary) << text;

    // The file read must match a read of the same bytes; the trailing 26, 26, CR LF is a DOS end
    // mark and adds no line.
    const ReadResult fromFile = readGcodeFile(path, kColoreA, kColoreB);
    const ReadResult fromBytes = read(text);
    EXPECT_EQ(lines(fromFile.codice), lines(fromBytes.codice));
    EXPECT_EQ(fromFile.posizione_layer, fromBytes.posizione_layer);
    // One recorded SKIN point and the end point.
    EXPECT_EQ(fromFile.list_punti.size(), 2u);

    const auto missing = dir / "missing.gcode";
    try {
        readGcodeFile(missing, kColoreA, kColoreB);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const LoadError& e) {
        // A file that cannot be opened has no line, so lineNumber is 0, and what() is the reason
        // alone, naming the path and the system error text.
        EXPECT_EQ(e.lineNumber(), 0u);
        EXPECT_EQ(std::string(e.what()), e.reason());
        EXPECT_NE(e.reason().find(missing.string()), std::string::npos) << e.what();
        EXPECT_NE(e.reason().find(std::strerror(ENOENT)), std::string::npos) << e.what();
    }
    try {
        // Opening a folder must fail with the system's is-a-directory text.
        readGcodeFile(dir.path(), kColoreA, kColoreB);
        ADD_FAILURE() << "no error for a folder";
    } catch (const LoadError& e) {
        EXPECT_NE(e.reason().find(std::strerror(EISDIR)), std::string::npos) << e.what();
    }
}

// A file is read on one thread while another reads the lines that have
// arrived: what it gives must be what the same text read in one go gives,
// with pieces, CRs, long lines, end marks and many lines.
TEST(GcodeReader, AFileReadOnTwoThreadsGivesWhatItsTextGives) {
    const TempFolder dir("pigmenta_reader_");
    std::string many = ";LAYER:0\n;TYPE:WALL-OUTER\n";
    // 120,000 recorded WALL-OUTER moves, with X cycling through 97 values and Y through 89.
    for (int k = 0; k < 120000; ++k) many += "G1 X" + std::to_string(k % 97) + ".5 Y" + std::to_string(k % 89) + " E1\n";
    std::string crlf;
    // A layer line and a SKIN marker every 500 lines, all ended with CR LF.
    for (int k = 0; k < 60000; ++k)
        crlf += (k % 500 == 0 ? ";LAYER:" + std::to_string(k / 500) + "\r\n;TYPE:SKIN" : "G1 X" + std::to_string(k % 50) + " Y3") +
                "\r\n";
    // Long lines: the axes after 70,000 blanks.
    const std::string far = ";LAYER:0\n;TYPE:SKIN\nG0 X1 Y1 Z0.2\nG1 " + std::string(70000, ' ') +
                            "X5 Y6 E1\n;" + std::string(70000, 'c') + "X9\nG1 X7 Y8 E2";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"many lines", many},
        {"CR LF across the pieces", crlf},
        {"long lines", far},
        {"a DOS end mark after the pieces", many + "\x1a\r\n\x1a"},
        {"a byte 26 inside", ";LAYER:0\n;TYPE:SKIN\nG1 X1 Y1 ; \x1a\nG1 X2 Y2\n"},
        {"one line, no end", "G1 X1 Y1 E1"},
    };
    for (const Case& c : cases) {
        const auto path = dir / "part.gcode";
        // Each case overwrites the same file.
        std::ofstream(path, std::ios::binary) << c.text;
        const ReadResult fromFile = readGcodeFile(path, kColoreA, kColoreB);
        const ReadResult fromText = read(c.text);
        // Lines, index, and every point's coordinates, layer and start flag must be equal.
        EXPECT_EQ(lines(fromFile.codice), lines(fromText.codice)) << c.what;
        EXPECT_EQ(fromFile.posizione_layer, fromText.posizione_layer) << c.what;
        ASSERT_EQ(fromFile.list_punti.size(), fromText.list_punti.size()) << c.what;
        for (std::size_t i = 0; i < fromText.list_punti.size(); ++i) {
            const Punto &a = fromFile.list_punti[i], &b = fromText.list_punti[i];
            ASSERT_TRUE(a.Coordinate.X == b.Coordinate.X && a.Coordinate.Y == b.Coordinate.Y &&
                        a.Coordinate.Z == b.Coordinate.Z && a.Layer == b.Layer && a.start == b.start)
                << c.what << " point " << i;
        }
    }
}

// A refusal while the file is still coming ends the read, with the line.
TEST(GcodeReader, ARefusalPartWayEndsAFileRead) {
    const TempFolder dir("pigmenta_reader_");
    std::string text = ";LAYER:0\nT2\n";
    for (int k = 0; k < 200000; ++k) text += "G1 X1 Y2 E3\n";
    const auto path = dir / "three-tools.gcode";
    std::ofstream(path, std::ios::binary) << text;
    try {
        readGcodeFile(path, kColoreA, kColoreB);
        ADD_FAILURE() << "a third tool was read";
    } catch (const LoadError& e) {
        EXPECT_EQ(e.lineNumber(), 2u) << e.what();
    }
}

TEST(GcodeReaderFixtures, LoadsEveryCuraFile) {
    if (!std::filesystem::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    // Last layer number of each file, from its layer comments.
    const std::pair<const char*, std::int32_t> known[] = {
        {"cura_2.3.1_puzzle_all_reprap.gcode", 118},
        {"cura_3.5.0_CE3_xyzCalibration_cube_noMINX.gcode", 99},
        {"cura_4.11.0_CE3_Part3_CRLF.gcode", 39},
        {"cura_4.12.1_CE3_3DBenchy-New_large.gcode", 239},
        {"cura_4.13.1_CE3_30mm_cube.gcode", 149},
        {"cura_5.2.2_UMS5_Griffin_3DBenchy_large.gcode", 318},
        {"cura_5.6.0_CE3E3V2_xyzCalibration_cube.gcode", 99},
        {"cura_5.9.0_CE3E3V2_3DBenchy.gcode", 143},
    };
    // Counts the Cura files found; the test is skipped when there are none.
    int loaded = 0;
    for (const std::filesystem::path& file : fixtureFiles("cura_")) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        ++loaded;
        ReadResult r;
        ASSERT_NO_THROW(r = readGcodeFile(file, kColoreA, kColoreB));

        // The lines give back the file, line ends aside.
        std::string rebuilt;
        // Each kept line plus LF must rebuild the file once CR LF pairs become LF. Lone CRs stay
        // in plain, so this also expects these files to hold none and to end with a line end.
        for (std::size_t i = 0; i < r.codice.size(); ++i) rebuilt.append(r.codice[i]).push_back('\n');
        std::string original = fileBytes(file);
        std::string plain;
        for (std::size_t i = 0; i < original.size(); ++i)
            if (!(original[i] == '\r' && i + 1 < original.size() && original[i + 1] == '\n'))
                plain.push_back(original[i]);
        EXPECT_EQ(rebuilt, plain);

        // cont_layer is one more than the last layer number, e.g. 118 gives 119.
        for (const auto& [file, last] : known) {
            if (name == file) {
                EXPECT_EQ(r.cont_layer, last + 1);
            }
        }
        EXPECT_GT(r.cont_layer, 10);
        // One entry per layer number plus the closing entry, which equals the path length.
        ASSERT_EQ(r.posizione_layer.size(), static_cast<std::size_t>(r.cont_layer) + 1);
        EXPECT_EQ(r.posizione_layer.back(), static_cast<std::int32_t>(r.list_punti.size()));
        // Entries of numbers a file skips hold 0 (the Griffin Benchy has no
        // layer 173 or 196); the others climb.
        std::int32_t previous = 0;
        // Zero entries are skipped, since numbers a file skips keep 0, and so does layer 0's own
        // start.
        for (std::size_t k = 0; k < r.posizione_layer.size(); ++k) {
            if (r.posizione_layer[k] == 0) continue;
            EXPECT_LE(previous, r.posizione_layer[k]) << "entry " << k;
            previous = r.posizione_layer[k];
        }
        EXPECT_EQ(r.N_estrusori, 1);
        EXPECT_GT(r.list_punti.size(), 1000u);

        float maxZ = 0;
        int outside = 0;
        for (const Punto& p : r.list_punti) {
            // Coordinates are millimetres divided by 20, so the bound of 30 allows 600 mm from the
            // origin in X and Y and up to 600 mm in Z.
            if (std::fabs(p.Coordinate.X) >= 30 || std::fabs(p.Coordinate.Y) >= 30 ||
                p.Coordinate.Z < 0 || p.Coordinate.Z >= 30)
                ++outside;
            maxZ = std::max(maxZ, p.Coordinate.Z);
        }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(maxZ, 0.2f);  // heights climb beyond the first layers
        // The closing end point is a start point and carries cont_layer.
        const Punto& end = r.list_punti.back();
        EXPECT_TRUE(end.start);
        EXPECT_EQ(end.Layer, r.cont_layer);
    }
    if (loaded == 0) GTEST_SKIP() << "no Cura fixtures";
}

TEST(GcodeReaderFixtures, OtherDialects) {
    if (!std::filesystem::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    // Every family other than Cura's numbers its layers 0, 1, 2, ... in the
    // order of its markers; ideaMaker writes Cura's numbered markers.
    struct Case {
        const char* file;
        const char* family;
        std::int32_t layers;  // markers in the file (ideaMaker: its last number + 1);
                              // Simplify3D closes with "; layer end", which is none
        std::uint8_t tools;
    };
    const Case cases[] = {
        {"prusaslicer_2.6.0_Bed_Level_Test_MK3S.gcode", "PrusaSlicer", 1, 1},
        {"prusaslicer_2.7.4_screw.gcode", "PrusaSlicer", 139, 1},
        {"orcaslicer_2.3.0-beta2_klipper_T1.gcode", "OrcaSlicer", 190, 2},
        {"bambustudio_01.10.02.76_K1Max_klipper.gcode", "Bambu Studio", 25, 1},
        {"simplify3d_4.0.0_Ender_3_Beeper_Silencer.gcode", "Simplify3D", 36, 1},
        {"simplify3d_4.1.2_relativeE.gcode", "Simplify3D", 49, 1},
        {"kisslicer_1.1.0.5_motor_mount_CRLF.gcode", "KISSlicer", 122, 1},
        {"ideamaker_5.1.4_example.gcode", "Cura", 20, 1},
        {"slic3r_1.3.0_xyz_cube_no_markers.gcode", "no markers", 100, 1},
    };
    int loaded = 0;
    // Missing files are passed over; the test is skipped when none was found.
    for (const Case& c : cases) {
        const std::string path = fixture(c.file);
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(c.file);
        ++loaded;
        ReadResult r;
        ASSERT_NO_THROW(r = readGcodeFile(path, kColoreA, kColoreB));
        // Each file must be matched to a slicer family.
        ASSERT_NE(r.family, nullptr);
        EXPECT_EQ(r.family->name, c.family);
        EXPECT_EQ(r.cont_layer, c.layers);
        EXPECT_EQ(r.N_estrusori, c.tools);
        // layerStarts has one entry per layer marker of the file.
        EXPECT_EQ(r.layerStarts.size(), static_cast<std::size_t>(c.layers));

        // The index climbs over every layer; almost every layer records points.
        ASSERT_EQ(r.posizione_layer.size(), static_cast<std::size_t>(r.cont_layer) + 1);
        EXPECT_EQ(r.posizione_layer.back(), static_cast<std::int32_t>(r.list_punti.size()));
        int empty = 0;
        // Every layer but the closing entry; a layer whose entry equals the next one's recorded no
        // point.
        for (std::size_t k = 0; k + 1 < r.posizione_layer.size(); ++k) {
            EXPECT_LE(r.posizione_layer[k], r.posizione_layer[k + 1]) << "entry " << k;
            empty += r.posizione_layer[k] == r.posizione_layer[k + 1];
        }
        // At most a tenth of the layers, or one, may be empty, e.g. 139 layers allow 13.
        EXPECT_LE(empty, std::max(1, c.layers / 10));
        EXPECT_GT(r.list_punti.size(), 100u);
        // Points carry the layers in order, and heights climb with them.
        std::int32_t layer = 0;
        float z = 0;
        // The end point is left out, since it carries cont_layer, which the ASSERT_LT below would
        // reject.
        for (std::size_t i = 0; i + 1 < r.list_punti.size(); ++i) {
            const Punto& p = r.list_punti[i];
            ASSERT_GE(p.Layer, layer) << "point " << i;
            ASSERT_LT(p.Layer, r.cont_layer) << "point " << i;
            if (p.Layer > layer) {
                // On each new layer the first point's Z may not fall below the previous layer's,
                // with 0.0001 of slack for float rounding.
                EXPECT_GE(p.Coordinate.Z, z - 0.0001f) << "first point of layer " << p.Layer;
                z = p.Coordinate.Z;
            }
            layer = p.Layer;
        }
        EXPECT_EQ(r.list_punti.back().Layer, r.cont_layer);
    }
    if (loaded == 0) GTEST_SKIP() << "no fixtures of other slicers";
}

// The box around the print holds the recorded points, not the end point the
// file leaves the nozzle at; an axis text that is no number reads as 0.
TEST(GcodeReader, TheBoxHoldsThePrintedPointsOnly) {
    // Under SKIN the G0 and both G1 moves are recorded, and the first G0, at X10 Y10, is also the
    // origin.
    const std::string print = ";LAYER:0\n;TYPE:SKIN\nG0 X10 Y10 Z0.2\nG1 X20 Y15 E1\nG1 X5 Y30 E2\n";
    // WALL-INNER stops recording, so the G0 to Z5 only moves the nozzle and puts the end point at
    // Z 5/20 = 0.25.
    const std::string away = ";TYPE:WALL-INNER\nG0 X100 Y100 Z5\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"printed points, then away", print + away},
        {"an axis that is no number", print + "G1 Xnan Y90 E3\n" + away},
    };
    for (const Case& c : cases) {
        const ReadResult r = read(c.text);
        // The box is rebuilt here from every recorded point but the end point; the first point
        // seeds both corners.
        PathBounds expected;  // every recorded point but the end point
        for (std::size_t i = 0; i + 1 < r.list_punti.size(); ++i) {
            const Point3D& p = r.list_punti[i].Coordinate;
            // "Xnan" must read as 0, so no recorded coordinate may be NaN.
            ASSERT_FALSE(std::isnan(p.X) || std::isnan(p.Y) || std::isnan(p.Z)) << c.what << ", point " << i;
            if (expected.empty) expected.min = expected.max = p;
            expected.empty = false;
            expected.min = {std::min(expected.min.X, p.X), std::min(expected.min.Y, p.Y), std::min(expected.min.Z, p.Z)};
            expected.max = {std::max(expected.max.X, p.X), std::max(expected.max.Y, p.Y), std::max(expected.max.Z, p.Z)};
        }
        ASSERT_GE(r.list_punti.size(), 4u) << c.what;
        EXPECT_EQ(r.bounds, expected) << c.what;
        // The end point lies outside the box: it does not count.
        EXPECT_GT(r.list_punti.back().Coordinate.Z, r.bounds.max.Z) << c.what;
    }
}

TEST(GcodeReader, ALoadWorksOutThePlanColoursOverItsOwnLayers) {
    // A file of two layers loaded after one of six: the state's colours span
    // the new file's layers, as those of a first load do.
    const auto layers = [](int count) {
        // Layer l gets a SKIN move at Z l+1 and a second point, so a file of count layers records
        // points on each of them.
        std::string text;
        for (int l = 0; l < count; ++l)
            text += ";LAYER:" + std::to_string(l) + "\n;TYPE:SKIN\nG1 X1 Y1 Z" + std::to_string(l + 1) + "\nG1 X2 Y1\n";
        return text;
    };
    WorkingState fresh;
    // A fresh state loaded once with two layers gives the colour span a first load produces.
    installLoad(fresh, read(layers(2)));
    WorkingState reused;
    installLoad(reused, read(layers(6)));
    // Six layers are loaded first, so a span kept from the old load would show up as more layers
    // than the fresh state has.
    ASSERT_GT(reused.colori.layers(), fresh.colori.layers());
    installLoad(reused, read(layers(2)));
    EXPECT_EQ(reused.cont_layer, fresh.cont_layer);
    EXPECT_EQ(reused.colori.layers(), fresh.colori.layers());
}
