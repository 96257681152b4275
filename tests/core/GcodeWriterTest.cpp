#include "gcode/GcodeWriter.h"

#include "gcode/MixFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pigmenta;

namespace {

LineStore storeOf(const std::vector<std::string>& lines) {
    LineStore store;
    for (const auto& line : lines) store.push_back(line);
    return store;
}

std::string walk(const std::vector<std::string>& lines, const std::vector<ordine_layer>& ordinati) {
    std::string out;
    writeGcode(storeOf(lines), ordinati, [&out](std::string_view chunk) { out.append(chunk); });
    return out;
}

// The expected output: lines, plain blocks and nudged blocks in order.
struct Out {
    std::string text;
    Out& line(const std::string& l) {
        text += l + "\r\n";
        return *this;
    }
    Out& block(const coloreMYC& c) {
        appendMixBlock(text, c);
        return *this;
    }
    Out& nudged(const coloreMYC& c) {
        appendMixBlock(text, nudgeMix(c));
        return *this;
    }
};

ordine_layer entry(const coloreMYC& e0, const coloreMYC& e1) {
    ordine_layer o;
    o.E0 = e0;
    o.E1 = e1;
    return o;
}

const coloreMYC kRed{100, 0, 0, "0"};
const coloreMYC kBlue{0, 0, 100, "0"};
const coloreMYC kHalf{50, 50, 0, ""};
const coloreMYC kZero{};
const coloreMYC kA{70, 20, 10, ""};
const coloreMYC kB{10, 20, 70, ""};
const coloreMYC kC{30, 30, 40, ""};

// Three layers 0, 1, 2 with distinct colours per tool.
std::vector<ordine_layer> threeLayers() { return {entry(kRed, kBlue), entry(kA, kB), entry(kHalf, kC)}; }

}  // namespace

TEST(GcodeWriter, WorkedExample) {
    const std::vector<ordine_layer> ordinati = {entry(kRed, kBlue), entry(kHalf, kZero)};
    const std::vector<std::string> lines = {"T0",      ";LAYER:0", "G0 X10 Y10 Z0.3", "G1 X20 Y10 E1.5",
                                            "G1 Z1.3", "G1 Z0.3",  "T1",              ";LAYER:1",
                                            "G0 X10 Y10 Z0.5", "T0"};
    // As the classic example, with the block of the layer's own colour right
    // after each layer line.
    const std::string expected =
        "T0\r\n;LAYER:0\r\nM163 S0 P1.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n"
        "G0 X10 Y10 Z0.3\r\nM163 S0 P1.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n"
        "G1 X20 Y10 E1.5\r\n"
        "G1 Z1.3\r\nM163 S0 P0.98\r\nM163 S1 P0.01\r\nM163 S2 P0.01\r\nM164 S0\r\n"
        "G1 Z0.3\r\nM163 S0 P1.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n"
        "M163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P1.0\r\nM164 S0\r\n;T1\r\n"
        ";LAYER:1\r\nM163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n"
        "G0 X10 Y10 Z0.5\r\nM163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n"
        "M163 S0 P0.5\r\nM163 S1 P0.5\r\nM163 S2 P0.0\r\nM164 S0\r\n;T0\r\n";
    std::string out;
    const SaveReport report =
        writeGcode(storeOf(lines), ordinati, [&out](std::string_view chunk) { out.append(chunk); });
    EXPECT_EQ(out, expected);
    EXPECT_EQ(report.blocks, 8u);
}

TEST(GcodeWriter, BeforeTheFirstLayerLinesAreCopied) {
    // No layer line at all: only raft lines get a block, from entry 0 and the current tool.
    EXPECT_EQ(walk({"G28", "T0", "G0 X1 Z0.3", ";RAFT", "G1 Z1.0", "M107 ;RAFT fan"}, threeLayers()),
              Out{}.line("G28").line("T0").line("G0 X1 Z0.3").block(kRed).line(";RAFT").line("G1 Z1.0")
                  .block(kRed).line("M107 ;RAFT fan").text);
    // A negative layer returns the walk to that state; it starts no layer.
    EXPECT_EQ(walk({";LAYER:0", ";LAYER:-1", "G0 Z0.2", "T0", ";LAYER:1", "G0 Z0.4"}, threeLayers()),
              Out{}.line(";LAYER:0").block(kRed).line(";LAYER:-1").line("G0 Z0.2").line("T0").line(";LAYER:1")
                  .block(kA).line("G0 Z0.4").block(kA).text);
}

TEST(GcodeWriter, BeforeTheFirstLayerOnlyTheToolTheBlocksMixForIsSelected) {
    // The printer must stay on the tool the blocks commit to: a tool line
    // that selects another is written as inside the print, and so is every
    // tool line after it. Klipper's blocks name no tool.
    const auto walkFor = [](Firmware firmware, int tool, const std::vector<std::string>& lines) {
        SaveLayout layout;
        layout.output.firmware = firmware;
        layout.output.tool = tool;
        const std::vector<LayerStart> starts = layerStartsFromText(storeOf(lines));
        layout.layerStarts = starts;
        std::string out;
        writeGcode(storeOf(lines), threeLayers(), [&out](std::string_view chunk) { out.append(chunk); }, {},
                   layout);
        return out;
    };
    const auto mixFor = [](Firmware firmware, int tool) {
        return [firmware, tool](const coloreMYC& c) {
            OutputSettings s;
            s.firmware = firmware;
            s.tool = tool;
            std::string text;
            appendMix(text, c, s);
            return text;
        };
    };
    const auto marlin = mixFor(Firmware::Marlin, 0);
    const auto onRrf = mixFor(Firmware::RepRapFirmware, 1);
    const auto onKlipper = mixFor(Firmware::Klipper, 0);
    const std::vector<std::string> raft = {"T1", "G0 Z0.3", ";LAYER:-1", "T0", ";LAYER:0", "G0 Z0.2", "T1"};
    struct Case {
        const char* name;
        Firmware firmware;
        int tool;
        std::vector<std::string> lines;
        std::string expected;
    };
    const Case cases[] = {
        {"Marlin, T1 in the start code", Firmware::Marlin, 0, {"T1", ";LAYER:0", "G0 Z0.2"},
         marlin(kBlue) + ";T1\r\n;LAYER:0\r\n" + marlin(kBlue) + "G0 Z0.2\r\n" + marlin(kBlue)},
        {"Marlin, T1, then T0 in a raft layer", Firmware::Marlin, 0, raft,
         marlin(kBlue) + ";T1\r\nG0 Z0.3\r\n;LAYER:-1\r\n" + marlin(kRed) + "T0\r\n;LAYER:0\r\n" +
             marlin(kRed) + "G0 Z0.2\r\n" + marlin(kRed) + marlin(kBlue) + ";T1\r\n"},
        {"Marlin, no layer line", Firmware::Marlin, 0, {"G28", "T0", ";RAFT", "T1", "M107 ;RAFT fan"},
         "G28\r\nT0\r\n" + marlin(kRed) + ";RAFT\r\n" + marlin(kBlue) + ";T1\r\n" + marlin(kBlue) +
             "M107 ;RAFT fan\r\n"},
        {"Marlin, T0 in the start code", Firmware::Marlin, 0, {"T0", ";LAYER:0", "G0 Z0.2"},
         "T0\r\n;LAYER:0\r\n" + marlin(kRed) + "G0 Z0.2\r\n" + marlin(kRed)},
        {"RepRapFirmware tool 1, T1 in the start code", Firmware::RepRapFirmware, 1, {"T1", ";LAYER:0"},
         "T1\r\n;LAYER:0\r\n" + onRrf(kBlue)},
        {"RepRapFirmware tool 1, T0 in the start code", Firmware::RepRapFirmware, 1, {"T0", ";LAYER:0"},
         onRrf(kRed) + ";T0\r\n;LAYER:0\r\n" + onRrf(kRed)},
        {"RepRapFirmware tool 1, T0, then T1 in a raft layer", Firmware::RepRapFirmware, 1,
         {"T0", ";LAYER:-1", "T1", ";LAYER:0"},
         onRrf(kRed) + ";T0\r\n;LAYER:-1\r\n" + onRrf(kBlue) + "T1\r\n;LAYER:0\r\n" + onRrf(kBlue)},
        {"Klipper", Firmware::Klipper, 0, {"T1", ";LAYER:0"}, "T1\r\n;LAYER:0\r\n" + onKlipper(kBlue)},
    };
    for (const Case& c : cases) EXPECT_EQ(walkFor(c.firmware, c.tool, c.lines), c.expected) << c.name;
}

TEST(GcodeWriter, OnlyWholeToolLinesAreToolLines) {
    EXPECT_EQ(walk({";LAYER:1", "T0 ;x", "T1 ", " T1", "t1", "T2", "G0 Z1.0"}, threeLayers()),
              Out{}.line(";LAYER:1").block(kA).line("T0 ;x").line("T1 ").line(" T1").line("t1").line("T2")
                  .line("G0 Z1.0").block(kA).text);
}

TEST(GcodeWriter, MoveBlocksFollowTheirLines) {
    const std::vector<std::string> lines = {
        ";LAYER:0",
        "G1 Z0.2",             // before any travel height: against 0, nudged
        "G1 Z0",               // whole number, equal to 0: plain
        "G0 Z1 ;travel",       // comments never get a block
        ";G0 Z1",              //
        "G00 X1 Z0.4",         // G00 counts as G0
        "G10 Z0.4",            // G10 counts as G1; same height
        "G10 Z0.5",            //
        "G1 X5 Y5 E1",         // no Z
        "G0 X1 Y1",            // no Z
        "G0 G1 Z0.4",          // both rules, one after the other
    };
    EXPECT_EQ(walk(lines, threeLayers()),
              Out{}.line(";LAYER:0").block(kRed).line("G1 Z0.2").nudged(kRed).line("G1 Z0").block(kRed)
                  .line("G0 Z1 ;travel").line(";G0 Z1").line("G00 X1 Z0.4").block(kRed)
                  .line("G10 Z0.4").block(kRed).line("G10 Z0.5").nudged(kRed).line("G1 X5 Y5 E1")
                  .line("G0 X1 Y1").line("G0 G1 Z0.4").block(kRed).block(kRed).text);
}

TEST(GcodeWriter, HeightsNeverStopASave) {
    const std::vector<std::string> lines = {
        ";LAYER:1",
        "G0 X1 Z10.5 F600",  // the height ends at the blank
        "G1 Z10.5 F600",     // same height: plain
        "G1 Z10.5F600",      // no number: reads 0
        "G0 Zabc",           // travel height 0
        "G1 Z=-.005",        // 0 again: plain
        "G1 Z0.3Z9",         // ends at the next Z
        "G0 Z1,5",           // a comma reads as a point
        "G1 Z1.5",
    };
    EXPECT_EQ(walk(lines, threeLayers()),
              Out{}.line(";LAYER:1").block(kA).line("G0 X1 Z10.5 F600").block(kA).line("G1 Z10.5 F600").block(kA)
                  .line("G1 Z10.5F600").nudged(kA).line("G0 Zabc").block(kA).line("G1 Z=-.005").block(kA)
                  .line("G1 Z0.3Z9").nudged(kA).line("G0 Z1,5").block(kA).line("G1 Z1.5").block(kA).text);
}

TEST(GcodeWriter, LayerLinesThatAreNoIntegerAreCopied) {
    const std::vector<std::string> lines = {
        "SET_PRINT_STATS_INFO TOTAL_LAYER=150",
        ";LAYER_CHANGE",
        ";LAYER:abc",
        ";LAYER: +1",  // the number ends at the first blank: none here
        "G0 Z0.1",     // still before the first layer
        ";LAYER:1 ",   // read up to the first blank, as the reader does: layer 1, and it starts it
        "G0 Z0.2",
        ";LAYER:2:x",  // the number ends at the next ':'; selects layer 2 but starts nothing
        "G0 Z0.3",
    };
    EXPECT_EQ(walk(lines, threeLayers()),
              Out{}.line(lines[0]).line(lines[1]).line(lines[2]).line(lines[3]).line("G0 Z0.1")
                  .line(";LAYER:1 ").block(kA).line("G0 Z0.2").block(kA).line(";LAYER:2:x").line("G0 Z0.3")
                  .block(kHalf).text);
}

TEST(GcodeWriter, OnlyLayerStartsGetTheLayersBlock) {
    struct Row {
        const char* line;
        bool start;
    };
    const Row rows[] = {
        {";LAYER:0", true},      {";LAYER:2", true},       {";LAYER:1 ", true},    {";LAYER:1 \t ", true},
        {";LAYER:007", true},    {";LAYER:", false},       {";LAYER:-1", false},   {";LAYER:+1", false},
        {";LAYER:1a", false},    {";LAYER:1 x", false},    {";LAYER:1;", false},   {"; LAYER:1", false},
        {" ;LAYER:1", false},    {";layer:1", false},      {";LAYER_COUNT:2", false}, {";LAYER:2:x", false},
        {"G0 ;LAYER:1", false},  {";LAYER:1.5", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(isLayerStart(r.line), r.start) << r.line;
        // In a walk: the layer's block right after the line for a layer start only.
        const std::string out = walk({"T0", r.line}, threeLayers());
        const bool block = out.find("M164 S0") != std::string::npos;
        EXPECT_EQ(block, r.start) << r.line << "\n" << out;
    }
}

TEST(GcodeWriter, TheTrailerEndsTheFileAndTheReportCountsBlocks) {
    std::string out;
    const SaveReport report = writeGcode(
        storeOf({";LAYER:0", "G0 Z0.2", "T1", "G1 Z0.4", "; end"}), threeLayers(),
        [&out](std::string_view chunk) { out.append(chunk); }, ";PIGMENTA_PLAN {}");
    EXPECT_EQ(out, Out{}.line(";LAYER:0").block(kRed).line("G0 Z0.2").block(kRed).block(kBlue).line(";T1")
                       .line("G1 Z0.4").nudged(kBlue).line("; end").line(";PIGMENTA_PLAN {}").text);
    EXPECT_EQ(report.blocks, 4u);
    EXPECT_EQ(report.firmware, Firmware::Marlin);
    EXPECT_EQ(writeGcode(storeOf({}), threeLayers(), [](std::string_view) {}).blocks, 0u);
}

TEST(GcodeWriter, LayerNumbersAtAndBeyondTheScheduleEnd) {
    // The last entry (last + 1) is selected like any other, and left again.
    EXPECT_EQ(walk({";LAYER_COUNT:2", "G0 Z0.1", ";LAYER:0", "G0 Z0.2"}, threeLayers()),
              Out{}.line(";LAYER_COUNT:2").line("G0 Z0.1").block(kHalf).line(";LAYER:0").block(kRed)
                  .line("G0 Z0.2").block(kRed).text);
    // Outside: the layer takes the number, colour and position stay.
    EXPECT_EQ(walk({";LAYER:1", ";LAYER_COUNT:101", "G0 Z1.0", "T1", "G0 Z1.2"}, threeLayers()),
              Out{}.line(";LAYER:1").block(kA).line(";LAYER_COUNT:101").line("G0 Z1.0").block(kA).block(kB)
                  .line(";T1").line("G0 Z1.2").block(kB).text);
    // Before any colour was selected, entry 0 of tool 0.
    EXPECT_EQ(walk({";LAYER_COUNT:101", "G0 Z0.2", "T1"}, threeLayers()),
              Out{}.line(";LAYER_COUNT:101").line("G0 Z0.2").block(kRed).block(kBlue).line(";T1").text);
}

TEST(GcodeWriter, ColoursChangeWithEveryLayer) {
    // Alternating colours must never reuse a stale block text.
    const std::vector<std::string> lines = {";LAYER:0", "G0 Z0.2", "G1 Z0.4", ";LAYER:1", "G0 Z0.4",
                                            "G1 Z0.6",  ";LAYER:2", "G0 Z0.6", "G1 Z0.8", ";LAYER:1",
                                            "G0 Z0.8",  "G1 Z1.0",  "T1",       "G1 Z1.2"};
    EXPECT_EQ(walk(lines, threeLayers()),
              Out{}.line(";LAYER:0").block(kRed).line("G0 Z0.2").block(kRed).line("G1 Z0.4").nudged(kRed)
                  .line(";LAYER:1").block(kA).line("G0 Z0.4").block(kA).line("G1 Z0.6").nudged(kA)
                  .line(";LAYER:2").block(kHalf).line("G0 Z0.6").block(kHalf).line("G1 Z0.8").nudged(kHalf)
                  .line(";LAYER:1").block(kA).line("G0 Z0.8").block(kA).line("G1 Z1.0").nudged(kA)
                  .block(kB).line(";T1").line("G1 Z1.2").nudged(kB).text);
}

TEST(GcodeWriter, LinesAreCopiedByteForByte) {
    const std::string big(kWriterChunk + 123, 'x');
    const std::vector<std::string> lines = {"", "  G1 X1\tY2  ", "M117 \xe8 caf\xc3\xa9", "a\rb", big,
                                            ";LAYER:0", "", std::string(kWriterChunk - 3, 'y'), "end"};
    Out expected;
    for (const auto& l : lines) {
        expected.line(l);
        if (l == ";LAYER:0") expected.block(kRed);
    }

    std::string out;
    std::vector<std::size_t> chunks;
    writeGcode(storeOf(lines), threeLayers(), [&](std::string_view chunk) {
        chunks.push_back(chunk.size());
        out.append(chunk);
    });
    EXPECT_EQ(out, expected.text);
    for (std::size_t size : chunks) EXPECT_TRUE(size <= kWriterChunk || size == big.size()) << size;

    EXPECT_EQ(walk({}, threeLayers()), "");
}

TEST(GcodeWriter, TriggerCharactersCountAnywhereInLongLines) {
    // Lines of every length around the 16-byte steps, with the one character
    // that makes them a move with a height (or a comment) at every place.
    for (std::size_t length = 3; length <= 40; ++length) {
        for (std::size_t at = 2; at < length; ++at) {
            std::string move = "G0" + std::string(length - 2, ' ');
            move[at] = 'Z';
            std::string comment = "G0 Z0.2" + std::string(length, ' ');
            comment[7 + at] = ';';
            SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
            EXPECT_EQ(walk({";LAYER:0", move, comment}, threeLayers()),
                      Out{}.line(";LAYER:0").block(kRed).line(move).block(kRed).line(comment).text);
        }
    }
}

TEST(GcodeWriter, SinkFailureStopsTheWalk) {
    struct Full {};
    std::vector<std::string> lines(400000, "G1 X10.5 Y20.25 E0.125");
    std::string out;
    int calls = 0;
    EXPECT_THROW(writeGcode(storeOf(lines), threeLayers(),
                            [&](std::string_view chunk) {
                                if (++calls == 2) throw Full{};
                                out.append(chunk);
                            }),
                 Full);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(out.size(), kWriterChunk - kWriterChunk % 24);
}

TEST(GcodeWriter, RuleLinesCountWhereverTheyFallInTheText) {
    // A layer line, a move with a height and a tool line after quiet lines
    // of every length, so that each starts and ends at every place of the
    // 64-byte steps in which the text is looked at. Quiet lines are copied
    // 64 bytes at once, but for those within 64 bytes of the text's end,
    // which are copied as long as they are.
    for (std::size_t length = 0; length <= 140; ++length) {
        const std::string quiet = "G1 X" + std::string(length, '1');
        const std::string move = "G0 X1 Z0.4";
        SCOPED_TRACE(testing::Message() << "length " << length);
        EXPECT_EQ(walk({quiet, ";LAYER:0", quiet, move, quiet, "T1", quiet}, threeLayers()),
                  Out{}.line(quiet).line(";LAYER:0").block(kRed).line(quiet).line(move).block(kRed).line(quiet)
                      .block(kBlue).line(";T1").line(quiet).text);
    }
}

TEST(GcodeWriter, LayerStartsFoundByTheReaderCountOnQuietLines) {
    // Starts on lines that hold nothing a text rule looks at, after runs of
    // such lines long enough to be copied 64 bytes at once, with and without
    // the text rules: a block before the move or after the line.
    const auto quiet = [](int n) { return "G1 X" + std::to_string(n) + " Y100.125 E0.5 F1500"; };
    const std::string move = "G1 X1 Y2 E3";
    const std::vector<std::string> lines = {quiet(0), quiet(1), quiet(2), move, quiet(4), move, quiet(6), quiet(7)};
    const std::vector<LayerStart> starts = {{3, 0, true}, {5, 1, false}};
    for (const bool textRules : {false, true}) {
        SCOPED_TRACE(testing::Message() << "text rules " << textRules);
        std::string out;
        writeGcode(storeOf(lines), threeLayers(), [&out](std::string_view chunk) { out.append(chunk); }, "",
                   SaveLayout{starts, textRules, OutputSettings{}});
        EXPECT_EQ(out, Out{}
                           .line(quiet(0)).line(quiet(1)).line(quiet(2))
                           .block(kRed).line(move).line(quiet(4))
                           .line(move).block(kA).line(quiet(6)).line(quiet(7))
                           .text);
    }
}
