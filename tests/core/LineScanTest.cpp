/*
 * Checks the line scanner against a plain byte-by-byte model. reference splits LF-ended text into
 * lines and finds the same marks (length, first semicolon, first X, Y and Z before it, any G0)
 * that forEachLine and scanLines must report with each block mask routine, whether the text comes
 * whole or in growing pieces. randomText feeds both from a seeded generator whose bytes are mostly
 * the ones the scan looks for. Further tests fix where inputEnd stops at a DOS end mark, when a CR
 * or byte 26 is flagged for preparing, and that each carriage return remover drops every CR in
 * place and returns the new length.
 */
#include "gcode/LineScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace pigmenta;

namespace {

// One reported line: the offset of its first byte in the text, and its marks.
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
        // Each text fed here ends in LF, as randomText makes it, so end always finds one and the
        // line excludes it.
        const std::string line = text.substr(start, end - start);
        LineMarks m;
        m.length = line.size();
        const std::size_t semi = line.find(';');
        m.semi = semi == std::string::npos ? kNoMark : semi;
        // substr(0, npos) keeps the whole line, so with no semicolon the X, Y and Z search covers
        // all of it.
        const std::string command = line.substr(0, semi);
        for (auto [letter, field] : {std::pair{'X', &m.x}, {'Y', &m.y}, {'Z', &m.z}}) {
            const std::size_t at = command.find(letter);
            *field = at == std::string::npos ? kNoMark : at;
        }
        // Unlike X, Y and Z, G0 counts anywhere in the line, comment included: "X1 ;G0" has x 0
        // and g0 true.
        m.g0 = line.find("G0") != std::string::npos;
        out.push_back({start, m});
        // Skips the LF, so the next line starts just after it.
        start = end + 1;
    }
    return out;
}

// The marks as the real scanner reports them, in call order, with the given mask routine.
std::vector<Found> scanned(const std::string& text, BlockMaskRoutine masks) {
    std::vector<Found> out;
    forEachLine(
        text.data(), text.size(),
        [&](std::size_t start, const LineMarks& m) { out.push_back({start, m}); }, masks);
    return out;
}

// Lines of every length from the bytes the scan looks for, from a fixed seed.
std::string randomText(std::size_t size, std::uint32_t seed) {
    // Twelve bytes drawn from, with G, X and 0 twice, so they come up more often; sizeof counts
    // the closing NUL, hence the minus one.
    static const char alphabet[] = "GXYZ0;1 .GX0";
    std::string text;
    std::uint32_t state = seed;
    // Stops one byte short, leaving room for the closing LF; the result is size bytes long for any
    // size of 1 or more.
    while (text.size() + 1 < size) {
        state = state * 1664525u + 1013904223u;
        // The top 8 bits, 0 to 255: 3 of 256 values always start a new line, 9 more do so only at
        // lengths that are multiples of 7.
        const std::uint32_t pick = state >> 24;
        // Lines from empty to a few hundred bytes.
        if (pick < 3 || (pick < 12 && text.size() % 7 == 0)) text.push_back('\n');
        else text.push_back(alphabet[pick % (sizeof alphabet - 1)]);
    }
    // The text always ends in LF, which reference needs to terminate.
    text.push_back('\n');
    return text;
}

}  // namespace

TEST(LineScan, FindsTheSameMarksAsAByteByByteScan) {
    // Every mask routine this processor runs, over texts that end anywhere in
    // a block and span several runs of blocks.
    ASSERT_FALSE(blockMaskRoutines().empty());
    // The routines are listed fastest first and the portable one last.
    EXPECT_EQ(fastestBlockMasks(), blockMaskRoutines().front().routine);
    EXPECT_STREQ(blockMaskRoutines().back().name, "portable");
    for (const auto& [name, routine] : blockMaskRoutines()) {
        // Sizes just below, at and just above 64, 128 and 4096 bytes, so a text ends before, on
        // and after those edges.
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

TEST(LineScan, TheInputEndsOnlyAtADosEndMark) {
    struct Case {
        std::string text;
        std::size_t end;
    };
    // 5000 bytes of a, then LF, CR and 3000 LFs: 8002 bytes; byte 6000 falls inside the LFs, so
    // only CR and LF follow the 26 placed there and the input ends at 6000.
    std::string lateSub = std::string(5000, 'a') + "\n\r" + std::string(3000, '\n');
    // One more byte, x, after this mark makes the 26 ordinary and the end the full 8003.
    lateSub[6000] = '\x1a';
    std::string blockSub(200, '\n');
    blockSub[64] = '\x1a';
    // Each case: the text and where inputEnd must say it ends.
    const Case cases[] = {
        {"", 0},
        {"a\nb\n", 4},
        {"a\r\nb", 4},
        // A byte 26 ends the input only as a DOS end mark: nothing but 26, CR
        // and LF after it.
        {"a\n\x1a" "b\r\n", 6},
        {"\x1a\n", 0},
        {"a\n\x1a\r\n\x1a", 2},
        {lateSub, 6000},
        {lateSub + "x", 8003},
        {blockSub, 64},
        {blockSub + "x", 201},
    };
    // The size is printed on failure, as a text with control bytes shows poorly.
    for (const auto& c : cases) EXPECT_EQ(inputEnd(c.text.data(), c.text.size()), c.end) << c.text.size();
}

TEST(LineScan, ATextThatArrivesInPiecesGivesTheSameLines) {
    // Pieces of every size around a block, each scan stopping where the text
    // ends for now; the last call sees the whole text.
    const std::string text = randomText(20000, 7);
    const auto expected = reference(text);
    for (std::size_t piece : {1u, 13u, 63u, 64u, 65u, 127u, 4096u, 5000u}) {
        std::vector<Found> actual;
        LineScanState state;
        const auto visit = [&](std::size_t start, const LineMarks& m) { actual.push_back({start, m}); };
        // Each call sees only the first arrived bytes and is told more may come; state carries a
        // part-read line over to the next call.
        for (std::size_t arrived = piece; arrived < text.size(); arrived += piece)
            scanLines(text.data(), arrived, false, state, visit);
        // The last call is marked final, so a line that is still open is reported.
        scanLines(text.data(), text.size(), true, state, visit);
        ASSERT_EQ(actual.size(), expected.size()) << piece;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(actual[i].start, expected[i].start) << piece << " line " << i;
            const LineMarks &a = actual[i].marks, &e = expected[i].marks;
            EXPECT_TRUE(a.length == e.length && a.semi == e.semi && a.x == e.x && a.y == e.y && a.z == e.z &&
                        a.g0 == e.g0)
                << piece << " line " << i;
        }
    }
}

// A CR or a byte 26 anywhere, at the edges of blocks and runs of blocks too,
// is found by the scan with every mask routine, as by the look of its own.
TEST(LineScan, TellsWhetherTheBytesNeedPreparing) {
    const std::string text = randomText(9000, 3);
    // The alphabet holds neither CR nor 26, so the unmarked text needs no preparing.
    ASSERT_FALSE(holdsBytesToPrepare(text.data(), text.size()));
    for (const auto& [name, routine] : blockMaskRoutines()) {
        LineScanState clean;
        scanLines(text.data(), text.size(), true, clean, [](std::size_t, const LineMarks&) {}, routine);
        EXPECT_FALSE(clean.toPrepare) << name;
        for (const char byte : {'\r', '\x1a'})
            for (const std::size_t at : {0u, 1u, 62u, 63u, 64u, 65u, 127u, 128u, 4095u, 4096u, 4097u, 8999u}) {
                std::string marked = text;
                // Inserting rather than overwriting keeps every other byte, so the mark is the
                // only difference.
                marked.insert(at, 1, byte);
                const std::string where = std::string(name) + " byte " + std::to_string(int(byte)) + " at " +
                                          std::to_string(at);
                EXPECT_TRUE(holdsBytesToPrepare(marked.data(), marked.size())) << where;
                // In pieces, as a file arrives: the mark stays once seen.
                LineScanState state;
                // Fed in 1000-byte steps, so the mark may arrive in any call; toPrepare must stay
                // set after the call that sees it.
                for (std::size_t arrived = 1000; arrived < marked.size(); arrived += 1000)
                    scanLines(marked.data(), arrived, false, state, [](std::size_t, const LineMarks&) {}, routine);
                scanLines(marked.data(), marked.size(), true, state, [](std::size_t, const LineMarks&) {}, routine);
                EXPECT_TRUE(state.toPrepare) << where;
            }
    }
}

TEST(LineScan, RemovesEveryCarriageReturnInPlace) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},          {"abc", "abc"},     {"\r", ""},           {"a\r\nb\r\n", "a\nb\n"},
        {"\r\r\ra", "a"},  {"a\rb\rc", "abc"}, {"ab\r\r\n\r", "ab\n"},
    };
    for (auto [text, expected] : cases) {
        // The remover returns the new length; the bytes past it are left as they are, so resize
        // drops them.
        text.resize(removeCarriageReturns(text.data(), text.size()));
        EXPECT_EQ(text, expected);
    }
    // Every way this processor runs, over texts of every length around the
    // 16-byte steps: CRs spaced out, in runs of every length at every place
    // of a step, texts of nothing but CRs, and random texts half CRs.
    ASSERT_FALSE(carriageReturnRemovers().empty());
    EXPECT_STREQ(carriageReturnRemovers().back().name, "portable");
    std::vector<std::string> texts;
    for (const auto& c : cases) texts.push_back(c.first);
    for (std::size_t size = 0; size <= 70; ++size)
        for (std::size_t at = 0; at < size; at += 3) {
            std::string text(size, 'x');
            // CRs at every 7 to 17 bytes from a start that moves by 3, so they land on every place
            // of a 16-byte step.
            for (std::size_t i = at; i < size; i += 7 + at % 11) text[i] = '\r';
            texts.push_back(text);
        }
    for (std::size_t run = 1; run <= 20; ++run)
        for (std::size_t at = 0; at < 32; ++at) {
            std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKL";
            // A run of run CRs from at; near the end the replaced span is cut at the text's end,
            // so the text grows, as at 31 with run 20.
            text.replace(at, run, run, '\r');
            texts.push_back(text);
        }
    for (std::size_t size : {16u, 32u, 33u}) texts.push_back(std::string(size, '\r'));
    std::uint32_t state = 5;
    for (int k = 0; k < 8; ++k) {
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top bit of the state picks a CR about half the time, else a letter from the next
            // bits.
            text.push_back(state >> 31 ? '\r' : static_cast<char>('a' + (state >> 24) % 26));
        }
        texts.push_back(text);
    }
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        std::string text = randomText(5000, seed);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || text[i] == ';') text.insert(i++, 1, '\r');
        texts.push_back(text);
    }
    for (const auto& [name, routine] : carriageReturnRemovers())
        for (const std::string& text : texts) {
            // Expected is the text with each CR dropped byte by byte, the model every remover must
            // match.
            std::string expected;
            for (const char c : text)
                if (c != '\r') expected.push_back(c);
            std::string actual = text;
            actual.resize(routine(actual.data(), actual.size()));
            ASSERT_EQ(actual, expected) << name << " size " << text.size();
        }
}
