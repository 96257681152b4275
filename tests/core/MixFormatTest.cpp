/*
 * Tests how a mix of three percentage shares, M, Y and C, becomes printer text. Shares are written
 * as weight texts, and a mix may be nudged first. Integer parts that always add up to a fixed unit
 * count are split out of it. appendMix turns a mix into the chosen firmware's command: a Marlin
 * block of four lines, or a single RepRapFirmware or Klipper line that isOwnMixLine must recognise
 * again. Table tests pin exact texts, while the sweep mixes drive property tests that check sums
 * and bounds over many inputs.
 */
#include "gcode/MixFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pigmenta;

// Shares are written as fractions of 100 with at most four decimals and at least one: 25 gives
// 0.25 and 100 gives 1.0. 0.006 % is 0.00006 and rounds up to 0.0001, while 0.004 % rounds to 0.0.
// A result that rounds to zero carries no sign, so -0.004 gives 0.0, while -0.5 stays -0.005.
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
    // A share that is not a number gives the zero text instead of NaN, and the extremes stay
    // shorter than kMaxWeightText, keep a decimal point and keep their sign.
    EXPECT_EQ(formatWeight(std::nan("")), "0.0");
    const std::string huge = formatWeight(1e300);
    EXPECT_LT(huge.size(), kMaxWeightText);
    EXPECT_NE(huge.find('.'), std::string::npos);
    EXPECT_EQ(formatWeight(-1e300)[0], '-');
}

// One nudge row: the colour handed to nudgeMix and the weight texts its three nudged shares must
// format to.
struct NudgeCase {
    coloreMYC colour;
    std::string M, Y, C;  // weight texts of the nudged mix
};

// In every row the three shifts add up to zero, so the total of the shares is kept: 60, 40, 0
// becomes 59, 39, 2, and 100, 0, 0 becomes 98, 1, 1. Results may leave the 0..100 range, as the
// empty mix and 99.5, 0.5, 0 show.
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
        // Whether the input's check text is "0" or empty, the nudged mix comes back with it empty.
        EXPECT_EQ(n.check, "");
    }
}

TEST(MixFormat, NudgedValuesAreSinglePrecision) {
    const coloreMYC n = nudgeMix({60, 39.995, 0.005, "0"});
    EXPECT_EQ(n.M, 59.0);
    // The expected values repeat the arithmetic in single precision: the share is narrowed to
    // float, shifted in double and narrowed again, so exact equality holds only if nudgeMix rounds
    // the same way.
    EXPECT_EQ(n.Y, static_cast<double>(static_cast<float>(static_cast<double>(39.995f) - 1)));
    EXPECT_EQ(n.C, static_cast<double>(static_cast<float>(static_cast<double>(0.005f) + 2)));
    // Lying above 2.005 is why C formats as 0.0201 rather than 0.02 in the nudge table.
    EXPECT_GT(n.C, 2.005);

    const coloreMYC full = nudgeMix({100, 100, 0, ""});
    EXPECT_EQ(full.M, 101.0);
    EXPECT_EQ(full.Y, 98.0);
    EXPECT_EQ(full.C, 1.0);
}

TEST(MixFormat, BlockIsFourCrLfLinesAppended) {
    // The block is appended after text already in the string rather than replacing it: three M163
    // lines with the weight texts of M, Y and C on S0..S2, then M164 S0, each ending in CR LF.
    std::string out = "G0 Z0.3\r\n";
    appendMixBlock(out, {60, 40, 0, "0"});
    EXPECT_EQ(out, "G0 Z0.3\r\nM163 S0 P0.6\r\nM163 S1 P0.4\r\nM163 S2 P0.0\r\nM164 S0\r\n");

    std::string zero;
    // A default-constructed colour writes the zero weight 0.0 on all three channels.
    appendMixBlock(zero, {});
    EXPECT_EQ(zero, "M163 S0 P0.0\r\nM163 S1 P0.0\r\nM163 S2 P0.0\r\nM164 S0\r\n");
}

namespace {

// The mixes the firmware sweeps below go through: a grid over the three
// shares, awkward thirds and sevenths, and shares that do not add up to 100.
std::vector<coloreMYC> sweepMixes() {
    // Grid rows step M by 7 and Y by 9, with C taking the rest so each adds to 100. The k loop
    // adds thirds and sevenths that do not add to 100, near-zero M shares, and equal shares
    // summing to 3k.
    std::vector<coloreMYC> mixes;
    for (int m = 0; m <= 100; m += 7)
        for (int y = 0; y <= 100 - m; y += 9) mixes.push_back({double(m), double(y), double(100 - m - y), ""});
    for (int k = 1; k <= 13; ++k) {
        mixes.push_back({100.0 / k, 100.0 / 3, 100.0 / 7, ""});
        mixes.push_back({k * 0.1, k * 0.2, 100 - k * 0.3, ""});
        mixes.push_back({double(k), double(k), double(k), ""});
        mixes.push_back({0.0004 * k, 50, 50, ""});
    }
    mixes.push_back({60, 39.995, 0.005, ""});
    // Shares of 1e300 push the arithmetic far beyond usual values. Every sweep mix is non-negative
    // with a positive largest share, which the property test below divides by.
    mixes.push_back({1e300, 1e300, 1, ""});
    return mixes;
}

// Writes three parts as a:b:c, the form the parts tables expect.
std::string join(const std::array<std::int32_t, 3>& parts) {
    return std::to_string(parts[0]) + ":" + std::to_string(parts[1]) + ":" + std::to_string(parts[2]);
}

}  // namespace

struct PartsCase {
    coloreMYC mix;
    std::string parts;  // thousandths of M, Y, C
    std::string text;   // as the firmware line carries them
};

// The expected parts are each share's thousandths rounded down, with the leftover units handed out
// by remainder. For 1, 1, 4 the exact values are 166.67, 166.67 and 666.67. Their floors 166, 166
// and 666 leave 2 units, and the tied remainders give them to M and Y, for 167:167:666.
TEST(MixParts, LargestRemainderFollowsTheTable) {
    const PartsCase cases[] = {
        {{100, 0, 0, ""}, "1000:0:0", "1:0:0"},
        {{0, 100, 0, ""}, "0:1000:0", "0:1:0"},
        {{50, 50, 0, ""}, "500:500:0", "0.5:0.5:0"},
        {{10, 20, 70, ""}, "100:200:700", "0.1:0.2:0.7"},
        {{5, 0, 95, ""}, "50:0:950", "0.05:0:0.95"},
        // Equal remainders go to M, then Y, then C.
        {{100.0 / 3, 100.0 / 3, 100.0 / 3, ""}, "334:333:333", "0.334:0.333:0.333"},
        {{1, 1, 4, ""}, "167:167:666", "0.167:0.167:0.666"},
        {{4, 1, 1, ""}, "667:167:166", "0.667:0.167:0.166"},
        // Otherwise the larger remainder wins, whatever the channel.
        {{1, 2, 0, ""}, "333:667:0", "0.333:0.667:0"},
        {{0, 1, 2, ""}, "0:333:667", "0:0.333:0.667"},
        // Shares are proportions: their sum need not be 100.
        {{20, 20, 20, ""}, "334:333:333", "0.334:0.333:0.333"},
        {{30, 30, 0, ""}, "500:500:0", "0.5:0.5:0"},
        {{150, 50, 0, ""}, "750:250:0", "0.75:0.25:0"},
        // A share too small for a thousandth leaves its units to the others.
        {{0.0004, 50, 50, ""}, "0:500:500", "0:0.5:0.5"},
        // A nudged mix may carry a negative share: it counts as 0.
        {{98.5, -0.5, 2, ""}, "980:0:20", "0.98:0:0.02"},
        // Broken preconditions stay well-formed: never a division by zero.
        {{0, 0, 0, ""}, "334:333:333", "0.334:0.333:0.333"},
        {{-1, -1, 0, ""}, "334:333:333", "0.334:0.333:0.333"},
        {{std::nan(""), 50, 50, ""}, "0:500:500", "0:0.5:0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mix.M << ", " << c.mix.Y << ", " << c.mix.C);
        // With no unit count given, the parts come back in thousandths, as every expected row sums
        // to 1000.
        const auto parts = mixParts(c.mix, 0);
        EXPECT_EQ(join(parts), c.parts);
        EXPECT_EQ(formatPart(parts[0]) + ":" + formatPart(parts[1]) + ":" + formatPart(parts[2]), c.text);
    }
}

TEST(MixParts, AlwaysAddUpToExactlyOneAndStayWithinAUnit) {
    for (const coloreMYC& mix : sweepMixes()) {
        for (const std::int32_t units : {1000, 10000}) {
            SCOPED_TRACE(testing::Message() << mix.M << ", " << mix.Y << ", " << mix.C << " in " << units);
            const auto parts = mixParts(mix, 0, units);
            EXPECT_EQ(parts[0] + parts[1] + parts[2], units);
            const double largest = std::max({mix.M, mix.Y, mix.C});
            // The reference share divides each channel by the largest one before summing, so the
            // reference values stay between 0 and 3 whatever the size of the inputs.
            const double sum = mix.M / largest + mix.Y / largest + mix.C / largest;
            const double share[3] = {mix.M / largest / sum, mix.Y / largest / sum, mix.C / largest / sum};
            // Handing out remainders leaves each part less than one unit away from its exact
            // share, in thousandths and in ten-thousandths alike.
            for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(parts[i] - share[i] * units), 1.0) << "channel " << i;
        }
    }
}

// Parts outside 0..1000 are clamped in the text, so -3 writes 0 and 1200 writes 1. Within the
// range, trailing zeros and a bare point are dropped: 1000 is 1 and 120 is 0.12.
TEST(MixParts, PartTextsAreShortAndPlain) {
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "0"}, {1000, "1"}, {500, "0.5"}, {50, "0.05"}, {5, "0.005"}, {333, "0.333"},
        {120, "0.12"}, {999, "0.999"}, {1, "0.001"}, {-3, "0"}, {1200, "1"},
    };
    for (const auto& [thousandths, text] : cases) EXPECT_EQ(formatPart(thousandths), text) << thousandths;
}

struct MinShareCase {
    coloreMYC mix;
    double minSharePercent;
    std::string parts;
};

// The expected parts fit this reading: every channel first holds the minimum, and the rest is
// split by share. For the nudged 98, 1, 1 at 5 %, each channel gets 50, then 850 × 0.98 = 833 goes
// to M for 883. Y and C get 8.5 each, and the tie gives the spare unit to Y: 883:59:58. At 3.33 %
// each low channel needs 34, because 33 would fall under 33.3.
TEST(MixParts, MinimumShareLiftsEveryChannel) {
    const MinShareCase cases[] = {
        {{100, 0, 0, ""}, 5, "900:50:50"},
        {{100, 0, 0, ""}, 20, "600:200:200"},
        {{50, 50, 0, ""}, 10, "450:450:100"},
        {{100.0 / 3, 100.0 / 3, 100.0 / 3, ""}, 10, "334:333:333"},
        // The nudge (98, 1, 1) comes first, then the minimum share.
        {nudgeMix({100, 0, 0, ""}), 5, "883:59:58"},
        // 3.33 % is 33.3 thousandths: rounding may not leave a channel at 33.
        {{100, 0, 0, ""}, 3.33, "932:34:34"},
        {{0, 0, 0, ""}, 5, "334:333:333"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mix.M << ", " << c.mix.Y << ", " << c.mix.C << " min " << c.minSharePercent);
        EXPECT_EQ(join(mixParts(c.mix, c.minSharePercent)), c.parts);
    }

    for (const double minShare : {0.1, 0.5, 1.0, 2.5, 3.33, 5.0, 7.77, 12.5, 19.99, 20.0}) {
        for (const coloreMYC& plain : sweepMixes()) {
            // Nudged mixes bring negative shares into the sweep.
            for (const coloreMYC& mix : {plain, nudgeMix(plain)}) {
                for (const std::int32_t units : {1000, 10000}) {
                    SCOPED_TRACE(testing::Message() << mix.M << ", " << mix.Y << ", " << mix.C << " min "
                                                    << minShare << " in " << units);
                    const auto parts = mixParts(mix, minShare, units);
                    EXPECT_EQ(parts[0] + parts[1] + parts[2], units);
                    // The 1e-9 slack keeps a bound like 3.33 / 100 × 10000 from failing when
                    // floating point puts it a hair above the whole number 333.
                    for (const std::int32_t part : parts) EXPECT_GE(part, minShare / 100 * units - 1e-9);
                }
            }
        }
    }
}

// The sweep above accepts 0 and 20 as minimum shares. Below 0, above 20, NaN, and a unit count of
// 0 each throw invalid_argument.
TEST(MixParts, RefusesAMinimumShareOutsideItsRange) {
    for (const double bad : {-0.1, 20.01, 34.0, std::nan("")})
        EXPECT_THROW(mixParts({100, 0, 0, ""}, bad), std::invalid_argument) << bad;
    EXPECT_THROW(mixParts({100, 0, 0, ""}, 0, 0), std::invalid_argument);
}

TEST(AppendMix, MarlinDefaultsAreTheBlockByteForByte) {
    std::vector<coloreMYC> mixes = sweepMixes();
    // Colours the default block writes as they come: empty, nudged, beyond 100.
    for (const coloreMYC& odd : std::initializer_list<coloreMYC>{
             {0, 0, 0, ""}, {99.5, 0.5, 0, ""}, {100, 100, 0, ""}, {12.345, 0.006, 101, ""}, {-1, -0.5, 250, ""}}) {
        mixes.push_back(odd);
        mixes.push_back(nudgeMix(odd));
    }
    // Default settings must give the same bytes as appendMixBlock, also for colours the block
    // writes unchanged: the empty mix, negative nudged shares and shares above 100.
    const OutputSettings defaults;
    for (const coloreMYC& mix : mixes) {
        std::string expected = "G0 Z1\r\n";
        appendMixBlock(expected, mix);
        std::string out = "G0 Z1\r\n";
        appendMix(out, mix, defaults);
        EXPECT_EQ(out, expected) << mix.M << ", " << mix.Y << ", " << mix.C;
    }
}

struct FirmwareLineCase {
    coloreMYC mix;
    OutputSettings settings;
    std::string text;
};

TEST(AppendMix, EachFirmwareGetsItsOwnCommand) {
    // As the cases show, the second field is the tool written after P and the third is the minimum
    // share in percent. Klipper's line carries no tool, so the 7 in its settings never appears.
    const OutputSettings rrf{Firmware::RepRapFirmware, 0, 0, 0, 1.75};
    const OutputSettings rrfTool3{Firmware::RepRapFirmware, 3, 5, 0, 1.75};
    const OutputSettings klipper{Firmware::Klipper, 7, 0, 0, 1.75};
    const OutputSettings klipperMin{Firmware::Klipper, 0, 20, 0, 1.75};
    const OutputSettings marlinMin{Firmware::Marlin, 4, 5, 0, 1.75};
    // RepRapFirmware and Klipper lines carry parts in thousandths, written by formatPart. Marlin
    // with a minimum share writes weight texts with four decimals, so the thirds come out as
    // 0.3334 there, against 0.334 in the M567 line.
    const FirmwareLineCase cases[] = {
        {{100.0 / 3, 100.0 / 3, 100.0 / 3, ""}, rrf, "M567 P0 E0.334:0.333:0.333\r\n"},
        {{60, 40, 0, ""}, rrf, "M567 P0 E0.6:0.4:0\r\n"},
        {{0, 0, 100, ""}, rrfTool3, "M567 P3 E0.05:0.05:0.9\r\n"},
        {nudgeMix({99.5, 0.5, 0, ""}), rrf, "M567 P0 E0.98:0:0.02\r\n"},
        {{60, 40, 0, ""}, klipper, "SET_MIXING_EXTRUDER FACTORS=0.6:0.4:0\r\n"},
        {{100, 0, 0, ""}, klipperMin, "SET_MIXING_EXTRUDER FACTORS=0.6:0.2:0.2\r\n"},
        // Marlin with a minimum share: weights that add up to 1, in the weight text.
        {{100, 0, 0, ""}, marlinMin, "M163 S0 P0.9\r\nM163 S1 P0.05\r\nM163 S2 P0.05\r\nM164 S0\r\n"},
        {{100.0 / 3, 100.0 / 3, 100.0 / 3, ""},
         marlinMin,
         "M163 S0 P0.3334\r\nM163 S1 P0.3333\r\nM163 S2 P0.3333\r\nM164 S0\r\n"},
    };
    for (const auto& c : cases) {
        std::string out = "G1 Z2\r\n";
        appendMix(out, c.mix, c.settings);
        EXPECT_EQ(out, "G1 Z2\r\n" + c.text) << c.mix.M << ", " << c.mix.Y << ", " << c.mix.C;
    }

    std::string big;
    // The largest int32 tool number is written in full.
    appendMix(big, {1, 0, 0, ""}, {Firmware::RepRapFirmware, 2147483647, 0, 0, 1.75});
    EXPECT_EQ(big, "M567 P2147483647 E1:0:0\r\n");
}

TEST(AppendMix, RefusesSettingsOutOfRange) {
    std::string out;
    EXPECT_THROW(appendMix(out, {100, 0, 0, ""}, {Firmware::Marlin, 0, 21, 0, 1.75}), std::invalid_argument);
    EXPECT_THROW(appendMix(out, {100, 0, 0, ""}, {Firmware::Klipper, 0, -1, 0, 1.75}), std::invalid_argument);
    EXPECT_THROW(appendMix(out, {100, 0, 0, ""}, {Firmware::RepRapFirmware, -1, 0, 0, 1.75}), std::invalid_argument);
    // A refused call appends nothing, so out is still empty after all three throws.
    EXPECT_EQ(out, "");
}

TEST(OwnMixLine, EveryLineAppendMixWritesIsRecognised) {
    for (const Firmware firmware : {Firmware::RepRapFirmware, Firmware::Klipper}) {
        for (const int tool : {0, 1, 9, 10, 123}) {
            for (const double minShare : {0.0, 3.33, 20.0}) {
                for (const coloreMYC& mix : sweepMixes()) {
                    std::string out;
                    appendMix(out, mix, {firmware, tool, minShare, 0, 1.75});
                    // Each written line ends in exactly one CR LF with no other CR inside, and
                    // isOwnMixLine is given the line without it. Tools of one to three digits and
                    // minimum shares of 0, 3.33 and 20 are all covered.
                    ASSERT_EQ(out.substr(out.size() - 2), "\r\n");
                    const std::string line = out.substr(0, out.size() - 2);
                    EXPECT_EQ(line.find('\r'), std::string::npos);
                    EXPECT_TRUE(isOwnMixLine(line)) << line;
                }
            }
        }
    }
}

// Each line here differs from what appendMix writes in one respect. Examples are parts not adding
// up to one, a tool or part spelled another way, a missing or extra field, spacing or trailing
// text, a stray CR, lowercase, or a Marlin command.
TEST(OwnMixLine, OtherFormsAreNotOurs) {
    const char* const lines[] = {
        "",
        "M567 P0 E0.5:0.5:0.1",            // adds up to 1.1
        "M567 P0 E0.5:0.4:0",              // adds up to 0.9
        "M567 P01 E1:0:0",                 // leading zero in the tool
        "M567 P-1 E1:0:0",
        "M567 P E1:0:0",
        "M567 P99999999999 E1:0:0",        // beyond an int
        "M567 P0 E0.50:0.5:0",             // trailing zero
        "M567 P0 E1.0:0:0",
        "M567 P0 E0.0:1:0",
        "M567 P0 E.5:.5:0",
        "M567 P0 E0.5000:0.5:0",
        "M567 P0 E1:0",
        "M567 P0 E1:0:0:0",
        "M567 P0 E1:0:0 ",
        "M567 P0 E1:0:0;mix",
        "M567 P0  E1:0:0",
        " M567 P0 E1:0:0",
        "M567 E1:0:0",
        "M567 P0 E0.5:0.5:0\r",
        "M5670 P0 E1:0:0",
        "SET_MIXING_EXTRUDER FACTORS=0.5:0.5",
        "SET_MIXING_EXTRUDER FACTORS=0.5:0.5:0\r",
        "SET_MIXING_EXTRUDER FACTORS=0.6:0.6:0",
        "SET_MIXING_EXTRUDER FACTORS=",
        "SET_MIXING_EXTRUDER  FACTORS=1:0:0",
        "SET_MIXING_EXTRUDER EXTRUDER=mixer FACTORS=1:0:0",
        "set_mixing_extruder factors=1:0:0",
        "M163 S0 P1.0",
        "M164 S0",
    };
    for (const char* line : lines) EXPECT_FALSE(isOwnMixLine(line)) << '"' << line << '"';
    // Parts need no order and may be zero: 0:0.001:0.999 is accepted.
    EXPECT_TRUE(isOwnMixLine("M567 P0 E1:0:0"));
    EXPECT_TRUE(isOwnMixLine("SET_MIXING_EXTRUDER FACTORS=0:0.001:0.999"));
}
