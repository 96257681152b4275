#include "gcode/RuleLineScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace pigmenta;

namespace {

struct Seen {
    std::size_t start;
    std::size_t length;
    bool text;  // holds 'L', 'R', ';' or 'Z'
    bool tool;  // holds 'T'
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::vector<Seen> reference(const std::string& text) {
    std::vector<Seen> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        out.push_back({start, line.size(), line.find_first_of("LR;Z") != std::string::npos,
                       line.find('T') != std::string::npos});
        start = end + 1;
    }
    return out;
}

std::vector<Seen> scanned(const std::string& text, RuleMaskRoutine masks) {
    std::vector<Seen> out;
    forEachRuleLine(
        text.data(), text.size(),
        [&](std::string_view line, bool textBytes, bool toolBytes) {
            out.push_back({static_cast<std::size_t>(line.data() - text.data()), line.size(), textBytes, toolBytes});
        },
        masks);
    return out;
}

// Lines from empty to a few hundred bytes, the bytes a rule looks for now
// and then, from a fixed seed.
std::string randomText(std::size_t size, std::uint32_t seed) {
    static const char alphabet[] = "G1 X0.5Y E;LRZT";
    std::string text;
    std::uint32_t state = seed;
    while (text.size() + 1 < size) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t pick = state >> 24;
        if (pick < 4 || (pick < 12 && text.size() % 5 == 0)) text.push_back('\n');
        // Mostly quiet bytes, so that quiet lines of every length occur.
        else text.push_back(alphabet[pick % 16 < 11 ? pick % 10 : pick % 15]);
    }
    text.push_back('\n');
    return text;
}

}  // namespace

TEST(RuleLineScan, FindsTheSameRuleBytesAsAByteByByteLook) {
    ASSERT_FALSE(ruleMaskRoutines().empty());
    EXPECT_EQ(fastestRuleMasks(), ruleMaskRoutines().front().routine);
    EXPECT_STREQ(ruleMaskRoutines().back().name, "portable");
    // Long lines carry their state over blocks and runs of blocks: a rule
    // byte at every place in a line that crosses one, two or many blocks.
    std::vector<std::string> texts;
    for (std::size_t size : {1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 4095u, 4096u, 4097u, 4161u, 100000u})
        for (std::uint32_t seed = 1; seed <= 4; ++seed) texts.push_back(randomText(size, seed));
    for (std::size_t length : {63u, 64u, 65u, 200u, 5000u})
        for (std::size_t at = 0; at < length; at += length / 40 + 1) {
            std::string line(length, 'x');
            line[at] = "LR;ZT"[at % 5];
            texts.push_back("G1 X1\n" + line + "\nG1\n" + std::string(length, 'y') + "\nZ\n");
        }
    for (const auto& [name, routine] : ruleMaskRoutines())
        for (const std::string& text : texts) {
            const auto expected = reference(text);
            ASSERT_EQ(scanned(text, routine), expected) << name << " size " << text.size();
        }
}
