#include "gcode/LineScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace pigmenta;

namespace {

struct Found {
    std::size_t start;
    LineMarks marks;
};

// The marks of every line, found byte by byte.
std::vector<Found> reference(const std::string& text) {
    std::vector<Found> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        LineMarks m;
        m.length = line.size();
        const std::size_t semi = line.find(';');
        m.semi = semi == std::string::npos ? kNoMark : semi;
        const std::string command = line.substr(0, semi);
        for (auto [letter, field] : {std::pair{'X', &m.x}, {'Y', &m.y}, {'Z', &m.z}}) {
            const std::size_t at = command.find(letter);
            *field = at == std::string::npos ? kNoMark : at;
        }
        m.g0 = line.find("G0") != std::string::npos;
        out.push_back({start, m});
        start = end + 1;
    }
    return out;
}

std::vector<Found> scanned(const std::string& text, BlockMaskRoutine masks) {
    std::vector<Found> out;
    forEachLine(
        text.data(), text.size(),
        [&](std::size_t start, const LineMarks& m) { out.push_back({start, m}); }, masks);
    return out;
}

// Lines of every length from the bytes the scan looks for, from a fixed seed.
std::string randomText(std::size_t size, std::uint32_t seed) {
    static const char alphabet[] = "GXYZ0;1 .GX0";
    std::string text;
    std::uint32_t state = seed;
    while (text.size() + 1 < size) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t pick = state >> 24;
        // Lines from empty to a few hundred bytes.
        if (pick < 3 || (pick < 12 && text.size() % 7 == 0)) text.push_back('\n');
        else text.push_back(alphabet[pick % (sizeof alphabet - 1)]);
    }
    text.push_back('\n');
    return text;
}

}  // namespace

TEST(LineScan, FindsTheSameMarksAsAByteByByteScan) {
    // Every mask routine this processor runs, over texts that end anywhere in
    // a block and span several runs of blocks.
    ASSERT_FALSE(blockMaskRoutines().empty());
    EXPECT_EQ(fastestBlockMasks(), blockMaskRoutines().front().routine);
    EXPECT_STREQ(blockMaskRoutines().back().name, "portable");
    for (const auto& [name, routine] : blockMaskRoutines()) {
        for (std::size_t size : {1u, 2u, 17u, 63u, 64u, 65u, 66u, 127u, 128u, 129u, 300u, 4095u,
                                 4096u, 4097u, 4160u, 4161u, 5000u, 100000u}) {
            for (std::uint32_t seed = 1; seed <= 5; ++seed) {
                const std::string text = randomText(size, seed);
                const auto expected = reference(text);
                const auto actual = scanned(text, routine);
                ASSERT_EQ(actual.size(), expected.size())
                    << name << " size " << size << " seed " << seed;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    const LineMarks& a = actual[i].marks;
                    const LineMarks& e = expected[i].marks;
                    const std::string where = std::string(name) + " size " + std::to_string(size) +
                                              " seed " + std::to_string(seed) + " line " +
                                              std::to_string(i);
                    ASSERT_EQ(actual[i].start, expected[i].start) << where;
                    EXPECT_EQ(a.length, e.length) << where;
                    EXPECT_EQ(a.semi, e.semi) << where;
                    EXPECT_EQ(a.x, e.x) << where;
                    EXPECT_EQ(a.y, e.y) << where;
                    EXPECT_EQ(a.z, e.z) << where;
                    EXPECT_EQ(a.g0, e.g0) << where;
                }
            }
        }
    }
}

TEST(LineScan, SurveysLinesCarriageReturnsAndTheEnd) {
    struct Case {
        std::string text;
        std::size_t end, lines;
        bool cr;
    };
    std::string manyLines(10000, '\n');  // more than a byte counter holds
    std::string lateSub = std::string(5000, 'a') + "\n\r" + std::string(3000, '\n');
    lateSub[6000] = '\x1a';
    std::string earlyCr = std::string(100, 'a') + "\r" + std::string(200, '\n') + "x";
    std::string blockSub(200, '\n');
    blockSub[64] = '\x1a';  // first byte of the second 64-byte block
    // The same with a last byte that is no line end: the byte 26 is text.
    const std::string lateSubInText = lateSub + "x";
    const std::string blockSubInText = blockSub + "x";
    const Case cases[] = {
        {"", 0, 0, false},
        {"a\nb\n", 4, 2, false},
        {"a\r\nb", 4, 1, true},
        // A byte 26 ends the input only as a DOS end mark: nothing but 26, CR
        // and LF after it.
        {"a\n\x1a" "b\r\n", 6, 2, true},
        {"\x1a\n", 0, 0, false},
        {"a\n\x1a\r\n\x1a", 2, 1, false},
        {manyLines, 10000, 10000, false},
        {lateSub, 6000, 1 + 998, true},
        {lateSubInText, 8003, 1 + 2999, true},
        {earlyCr, 302, 200, true},
        {blockSub, 64, 64, false},
        {blockSubInText, 201, 199, false},
    };
    for (bool wide : {true, false}) {
        for (const auto& c : cases) {
            const InputSurvey s = surveyInput(c.text.data(), c.text.size(), wide);
            EXPECT_EQ(s.end, c.end) << c.text.size() << (wide ? " wide" : "");
            EXPECT_EQ(s.lines, c.lines) << c.text.size() << (wide ? " wide" : "");
            EXPECT_EQ(s.cr, c.cr) << c.text.size() << (wide ? " wide" : "");
        }
    }
}

TEST(LineScan, RemovesEveryCarriageReturnInPlace) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},          {"abc", "abc"},     {"\r", ""},           {"a\r\nb\r\n", "a\nb\n"},
        {"\r\r\ra", "a"},  {"a\rb\rc", "abc"}, {"ab\r\r\n\r", "ab\n"},
    };
    for (auto [text, expected] : cases) {
        text.resize(removeCarriageReturns(text.data(), text.size()));
        EXPECT_EQ(text, expected);
    }
}
