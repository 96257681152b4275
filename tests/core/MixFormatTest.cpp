#include "gcode/MixFormat.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

using namespace pigmenta;

TEST(MixFormat, WeightTextsFollowTheTable) {
    const std::pair<double, std::string> cases[] = {
        {100, "1.0"},         {0, "0.0"},          {50, "0.5"},       {25, "0.25"},
        {98, "0.98"},         {12.5, "0.125"},     {33.33, "0.3333"}, {100.0 / 3, "0.3333"},
        {200.0 / 3, "0.6667"}, {12.345, "0.1234"},  {0.004, "0.0"},    {0.006, "0.0001"},
        {101, "1.01"},        {-1, "-0.01"},       {-0.5, "-0.005"},  {-150, "-1.5"},
        {250, "2.5"},         {-0.004, "0.0"},     {1e6, "10000.0"},  {0.005, "0.0"},
        {0.0151, "0.0002"},    {99.995, "1.0"},
    };
    for (const auto& [percentage, text] : cases)
        EXPECT_EQ(formatWeight(percentage), text) << "percentage " << percentage;
}

TEST(MixFormat, OddWeightsStayWellFormed) {
    EXPECT_EQ(formatWeight(std::nan("")), "0.0");
    const std::string huge = formatWeight(1e300);
    EXPECT_LT(huge.size(), kMaxWeightText);
    EXPECT_NE(huge.find('.'), std::string::npos);
    EXPECT_EQ(formatWeight(-1e300)[0], '-');
}

struct NudgeCase {
    coloreMYC colour;
    std::string M, Y, C;  // weight texts of the nudged mix
};

TEST(MixFormat, NudgedMixesFollowTheTable) {
    const NudgeCase cases[] = {
        {{60, 40, 0, ""}, "0.59", "0.39", "0.02"},
        {{100, 0, 0, "0"}, "0.98", "0.01", "0.01"},
        {{0, 0, 100, ""}, "0.01", "0.01", "0.98"},
        {{0, 100, 0, ""}, "0.01", "0.98", "0.01"},
        {{50, 50, 0, ""}, "0.49", "0.49", "0.02"},
        // Equal shares are never exchanged, so the +2 goes to M, not Y.
        {{20, 20, 60, ""}, "0.22", "0.19", "0.59"},
        {{0, 0, 0, ""}, "-0.01", "-0.01", "0.02"},
        {{99.5, 0.5, 0, ""}, "0.985", "-0.005", "0.02"},
        // Every override in turn; the later one wins.
        {{100, 100, 0, ""}, "1.01", "0.98", "0.01"},
        // Single precision decides: 2.005 held as a float lies just above 2.005.
        {{60, 39.995, 0.005, ""}, "0.59", "0.3899", "0.0201"},
    };
    for (const auto& c : cases) {
        const coloreMYC n = nudgeMix(c.colour);
        SCOPED_TRACE(testing::Message() << c.colour.M << ", " << c.colour.Y << ", " << c.colour.C);
        EXPECT_EQ(formatWeight(n.M), c.M);
        EXPECT_EQ(formatWeight(n.Y), c.Y);
        EXPECT_EQ(formatWeight(n.C), c.C);
        EXPECT_EQ(n.check, "");
    }
}

TEST(MixFormat, NudgedValuesAreSinglePrecision) {
    const coloreMYC n = nudgeMix({60, 39.995, 0.005, "0"});
    EXPECT_EQ(n.M, 59.0);
    EXPECT_EQ(n.Y, static_cast<double>(static_cast<float>(static_cast<double>(39.995f) - 1)));
    EXPECT_EQ(n.C, static_cast<double>(static_cast<float>(static_cast<double>(0.005f) + 2)));
    EXPECT_GT(n.C, 2.005);

    const coloreMYC full = nudgeMix({100, 100, 0, ""});
    EXPECT_EQ(full.M, 101.0);
    EXPECT_EQ(full.Y, 98.0);
    EXPECT_EQ(full.C, 1.0);
}

TEST(MixFormat, BlockIsFourCrLfLinesAppended) {
    std::string out = "G0 Z0.3\r\n";
    appendMixBlock(out, {60, 40, 0, "0"});
    EXPECT_EQ(out, "G0 Z0.3\r\nM163 S0 P0.6\r\nM163 S1 P0.4\r\nM163 S2 P0.0\r\nM164 S0\r\n");

    std::string zero;
    appendMixBlock(zero, {});
    EXPECT_EQ(zero, "M163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n");
}
