// The render command, run as its own program with no display at all.
#ifdef PIGMENTA_RENDER

#include "../app/support/ImageShades.h"

#include "colour/DisplayColour.h"
#include "colour/Gradient.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace pigmenta;

namespace {

// A round tower of 20 layers of outer wall for tool 0, 40 mm across.
std::string tower() {
    // Builds the tower as text: a header, then for each layer a layer marker, a travel to the
    // layer's height and 64 extruding moves with E0.1 each.
    std::string g = ";FLAVOR:Marlin\nG28 X0 Y0\nG0 X120.0 Y100.0 Z0.2\n";
    for (int layer = 0; layer < 20; ++layer) {
        // Each layer sits 0.4 mm above the last, from 0.2 at layer 0 to 7.8 at layer 19;
        // std::to_string writes six decimals, such as 0.200000.
        const std::string z = std::to_string(0.2 + 0.4 * layer);
        g += ";LAYER:" + std::to_string(layer) + "\nG0 X120.0 Y100.0 Z" + z + "\n;TYPE:WALL-OUTER\n";
        for (int k = 1; k <= 64; ++k) {
            // The angle runs from one 64th of a turn up to a full turn, so the 64th move ends at
            // X120 Y100, where the layer's travel began, closing the circle.
            const double a = 2 * 3.141592653589793 * k / 64;
            g += "G1 X" + std::to_string(100 + 20 * std::cos(a)) + " Y" + std::to_string(100 + 20 * std::sin(a)) +
                 " E0.1\n";
        }
    }
    // A trailing heater-off line after the last layer, outside any layer's moves.
    return g + "M104 S0\n";
}

// Gradient on tool 0 from magenta (red in RYB) at layer 0 to cyan at layer 19.
const char* const kPlan = R"({"operations": [{"layer_inizio": 0, "Layer_fine": 19, "checkGradiente": true,
  "comboestrusore": 0, "combocolore": 0,
  "Colore1": {"M": 100, "Y": 0, "C": 0}, "colore2": {"M": 0, "Y": 0, "C": 100}}]})";

// The program with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed from
// its environment; its exit status.
int renderWithoutDisplay(const std::string& args) {
    // env -u drops the three variables before the program starts, so it cannot reach a display
    // server; stderr is discarded and only the status is checked.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(PIGMENTA_CLI) + " render " + args +
        " 2> /dev/null";
    const int status = std::system(command.c_str());
    // A run ended by a signal gives -1, which matches none of the statuses 0, 1 or 2 that the
    // tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pixels that are `colour` with every channel scaled by one factor of at least 0.3.
int countShades(const QImage& image, QRgb colour) { return testsupport::shadePixels(image, colour, 0.3, 4); }

class Render : public ::testing::Test {
protected:
    fs::path dir, input, plan;

    // The folder is named after the running test, so each test works in its own folder; removing
    // it first clears what an earlier interrupted run left.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("pigmenta-render-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        input = dir / "tower.gcode";
        plan = dir / "plan.json";
        // The temporary stream is flushed and closed at the end of the statement, so both files
        // are complete before the test body runs.
        std::ofstream(input, std::ios::binary) << tower();
        std::ofstream(plan, std::ios::binary) << kPlan;
    }
    void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(Render, WritesAPictureOfTheAskedSizeInThePlansShadedColoursWithoutADisplay) {
    const fs::path out = dir / "tower.png";
    ASSERT_EQ(renderWithoutDisplay("--plan " + plan.string() + " " + input.string() + " -o " + out.string() +
                                   " --size 320x200"),
              0);
    const QImage image(QString::fromStdString(out.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 200));
    // The first and the last layer's colours show, shaded but not shifted in
    // hue; the last is the gradient's step before slot 2, as the plan paints it.
    const coloreMYC magenta{100, 0, 0, "0"}, cyan{0, 0, 100, "0"};
    // The expected colours come from the same gradient and palette functions the plan is painted
    // with: step 0 and step 19 of 20 steps, the first and last layer.
    for (const coloreMYC& layerColour : {gradiente(magenta, cyan, 0, 20, 0), gradiente(magenta, cyan, 0, 20, 19)}) {
        const std::uint32_t argb = MYCToAlphaColor(layerColour, PaletteModel::RYB);
        // The ARGB value is split into its 8-bit red, green and blue parts, dropping alpha; more
        // than 50 pixels must be shades of each colour.
        EXPECT_GT(countShades(image, qRgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)), 50)
            << layerColour.M << "/" << layerColour.Y << "/" << layerColour.C;
    }
    // The background is neutral grey, darker at the top.
    const QRgb top = image.pixel(2, 2), bottom = image.pixel(2, 197);
    // Equal red and blue is taken as the sign of a neutral grey.
    EXPECT_EQ(qRed(top), qBlue(top));
    EXPECT_LT(qRed(top), qRed(bottom));
}

TEST_F(Render, EveryViewAndTheDefaultSize) {
    struct Case {
        std::string args;
        QSize size;
    };
    const Case cases[] = {
        {"", QSize(1200, 900)},
        {"--view front --size 200x300", QSize(200, 300)},
        {"--view=top --size=64x48", QSize(64, 48)},
        {"--view iso --size 16x16", QSize(16, 16)},
    };
    // A new file name for each case keeps a picture from an earlier case from passing a later one.
    int k = 0;
    for (const Case& c : cases) {
        const fs::path out = dir / ("view" + std::to_string(k++) + ".png");
        ASSERT_EQ(renderWithoutDisplay(input.string() + " -o " + out.string() + " " + c.args), 0) << c.args;
        const QImage image(QString::fromStdString(out.string()));
        EXPECT_EQ(image.size(), c.size) << c.args;
        // Without a plan: the file's own colour, red for tool 0.
        if (c.size.width() >= 64) {
            EXPECT_GT(countShades(image, qRgb(255, 0, 0)), 10) << c.args;
        }
    }
}

TEST_F(Render, WrongArgumentsAndBadInputWriteNothing) {
    const fs::path out = dir / "never.png";
    struct Case {
        std::string args;
        int status;
    };
    // Bad sizes, an unknown view and a missing output or input end with status 2; a file that does
    // not exist ends with 1.
    const Case cases[] = {
        {input.string() + " -o " + out.string() + " --size 10x10", 2},
        {input.string() + " -o " + out.string() + " --size 300", 2},
        {input.string() + " -o " + out.string() + " --size 300x20000", 2},
        {input.string() + " -o " + out.string() + " --view side", 2},
        {input.string(), 2},
        {"-o " + out.string(), 2},
        {(dir / "none.gcode").string() + " -o " + out.string(), 1},
        {"--plan " + (dir / "none.json").string() + " " + input.string() + " -o " + out.string(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderWithoutDisplay(c.args), c.status) << c.args;
        // No case may leave even a partial picture behind.
        EXPECT_FALSE(fs::exists(out)) << c.args;
    }
}

TEST(RenderFixture, CubeWithAGradientPlan) {
    const fs::path cube = fs::path(PIGMENTA_FIXTURES) / "cura_4.13.1_CE3_30mm_cube.gcode";
    // The test is skipped, not failed, when the fixture file is absent.
    if (!fs::exists(cube)) GTEST_SKIP() << "fixture not present";
    const fs::path dir = fs::temp_directory_path() / "pigmenta-render-cube";
    fs::create_directories(dir);
    std::ofstream(dir / "plan.json") << R"({"operations": [{"layer_inizio": 0, "Layer_fine": 149,
        "checkGradiente": true, "comboestrusore": 0, "combocolore": 0,
        "Colore1": {"M": 100, "Y": 0, "C": 0}, "colore2": {"M": 0, "Y": 0, "C": 100}}]})";
    const fs::path out = dir / "cube.png";
    ASSERT_EQ(renderWithoutDisplay("--plan " + (dir / "plan.json").string() + " " + cube.string() + " -o " +
                                   out.string() + " --size 400x300"),
              0);
    const QImage image(QString::fromStdString(out.string()));
    EXPECT_EQ(image.size(), QSize(400, 300));
    // Each of the two colours must show in more than 200 shaded pixels of the 400x300 picture.
    EXPECT_GT(countShades(image, qRgb(255, 0, 0)), 200);
    EXPECT_GT(countShades(image, qRgb(42, 95, 153)), 200);
    fs::remove_all(dir);
}

#endif
