// The one-line mix commands of RepRapFirmware and Klipper as the tests'
// firmware player prints them, and the mix text of every firmware played back.
#include "gcode/MixFormat.h"
#include "support/FirmwarePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

struct PlayedCase {
    const char* line;
    bool fails;
    Mix mix;  // the mix in force after the line (the one before it when it fails)
};

}  // namespace

TEST(FirmwarePlayerMixLines, SetsTheMixOrFails) {
    const Mix before = {0.25, 0.25, 0.5};
    const PlayedCase cases[] = {
        {"M567 P0 E0.5:0.3:0.2", false, {0.5, 0.3, 0.2}},
        {"M567 P1 E1:0:0 ; red", false, {1, 0, 0}},
        {"M567 P0 E0.334:0.333:0.333", false, {0.334, 0.333, 0.333}},
        // RepRapFirmware takes the parts as they are: they must add up to 1.
        {"M567 P0 E0.5:0.5:0.1", true, before},
        {"M567 P0 E0.333:0.333:0.333", true, before},
        {"M567 P0 E0.5:0.5", true, before},
        {"M567 P0 E0.5:0.5:0:0", true, before},
        {"M567 P0 E1.5:-0.5:0", true, before},
        {"M567 E1:0:0", true, before},
        {"M567 P0 E0.5:x:0.5", true, before},
        // Klipper normalises and drops factors under 0.01.
        {"SET_MIXING_EXTRUDER FACTORS=2:1:1", false, {0.5, 0.25, 0.25}},
        {"SET_MIXING_EXTRUDER FACTORS=0.6:0.4:0", false, {0.6, 0.4, 0}},
        {"SET_MIXING_EXTRUDER FACTORS=0.995:0.005:0", false, {1, 0, 0}},
        {"SET_MIXING_EXTRUDER FACTORS=0.98:0.01:0.01", false, {0.98, 0.01, 0.01}},
        {"SET_MIXING_EXTRUDER FACTORS=0:0:0", true, before},
        {"SET_MIXING_EXTRUDER FACTORS=0.005:0.005:0", true, before},
        {"SET_MIXING_EXTRUDER FACTORS=1:-1:1", true, before},
        {"SET_MIXING_EXTRUDER FACTORS=1:0", true, before},
        {"SET_MIXING_EXTRUDER", true, before},
    };
    for (const PlayedCase& c : cases) {
        SCOPED_TRACE(c.line);
        FirmwarePlayer player;
        player.setMix(before);
        player.play(std::string(";LAYER:0\n") + c.line + "\nG1 X1 Y1 E1\n");
        EXPECT_EQ(player.failures().size(), c.fails ? 1u : 0u) << failuresText(player);
        ASSERT_EQ(player.moves().size(), 1u);
        ASSERT_TRUE(player.moves()[0].mix);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((*player.moves()[0].mix)[i], c.mix[i], 1e-12) << "channel " << i;
    }

    FirmwarePlayer player;
    player.play("M567 P3 E1:0:0\n");
    EXPECT_EQ(player.mixTool(), 3);
}

TEST(FirmwarePlayerMixLines, EveryFirmwarePrintsThePlannedProportions) {
    using pigmenta::Firmware;
    std::vector<pigmenta::coloreMYC> mixes;
    for (int m = 0; m <= 100; m += 5)
        for (int y = 0; y <= 100 - m; y += 5) mixes.push_back({double(m), double(y), double(100 - m - y), ""});
    mixes.push_back({100.0 / 3, 100.0 / 3, 100.0 / 3, ""});
    mixes.push_back({12.345, 50, 37.655, ""});

    for (const Firmware firmware : {Firmware::Marlin, Firmware::RepRapFirmware, Firmware::Klipper}) {
        for (const double minShare : {0.0, 1.0, 5.0, 20.0}) {
            const pigmenta::OutputSettings settings{firmware, 2, minShare, 0, 1.75};
            for (const pigmenta::coloreMYC& c : mixes) {
                SCOPED_TRACE(testing::Message() << pigmenta::firmwareName(firmware) << " min " << minShare << ": "
                                                << c.M << ", " << c.Y << ", " << c.C);
                std::string text = ";LAYER:0\n";
                pigmenta::appendMix(text, c, settings);
                text += "G1 X1 Y1 E1\n";
                FirmwarePlayer player;
                player.play(text);
                ASSERT_EQ(failuresText(player), "");
                ASSERT_EQ(player.moves().size(), 1u);
                ASSERT_TRUE(player.moves()[0].mix);
                const Mix printed = *player.moves()[0].mix;
                const double m = minShare / 100;
                const Mix planned = *proportions(c.M, c.Y, c.C);
                for (int i = 0; i < 3; ++i) {
                    // Klipper drops a part under 0.01: only a minimum share of 1 % or more keeps it.
                    const bool dropped = firmware == Firmware::Klipper && m < 0.01 && planned[i] < 0.01;
                    if (dropped) continue;
                    // Largest remainder is within one unit: a thousandth, a ten-thousandth for Marlin.
                    const double unit = firmware == Firmware::Marlin ? 1e-4 : 1e-3;
                    EXPECT_NEAR(printed[i], m + (1 - 3 * m) * planned[i], unit + 1e-12) << "channel " << i;
                    EXPECT_GE(printed[i], m - 1e-12) << "channel " << i;
                }
            }
        }
    }
}
