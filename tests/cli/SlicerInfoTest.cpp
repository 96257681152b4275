// `pigmenta-cli info` names the slicer family it recognised, and files the
// reader refuses end with status 1 and the reader's message.
#include "support/CliRun.h"
#include "cli/Commands.h"

#include "../core/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;
using pigmenta::cli::run;

namespace {

}  // namespace

// Runs `info` in plain and `--json` form over each fixture and expects the slicer family and last
// layer the reader reports; a fixture file that is absent is passed over rather than failed.
TEST(SlicerInfo, InfoNamesTheSlicerOfEachFixture) {
    if (!fs::is_directory(PIGMENTA_FIXTURES)) GTEST_SKIP() << "no fixtures";
    struct Case {
        const char* file;
        const char* slicer;
        const char* lastLayer;
    };
    const Case cases[] = {
        {"cura_4.13.1_CE3_30mm_cube.gcode", "Cura", "149"},
        {"ideamaker_5.1.4_example.gcode", "Cura", "19"},
        {"prusaslicer_2.7.4_screw.gcode", "PrusaSlicer", "138"},
        {"orcaslicer_2.3.0-beta2_klipper_T1.gcode", "OrcaSlicer", "189"},
        {"bambustudio_01.10.02.76_K1Max_klipper.gcode", "Bambu Studio", "24"},
        {"simplify3d_4.1.2_relativeE.gcode", "Simplify3D", "48"},
        {"kisslicer_1.1.0.5_motor_mount_CRLF.gcode", "KISSlicer", "121"},
        {"slic3r_1.3.0_xyz_cube_no_markers.gcode", "no markers", "99"},
    };
    // Counts the fixtures actually present, so a fixture folder holding none of them ends as a
    // skip instead of a pass with nothing checked.
    int done = 0;
    for (const Case& c : cases) {
        const fs::path file = fs::path(PIGMENTA_FIXTURES) / c.file;
        if (!fs::exists(file)) continue;
        SCOPED_TRACE(c.file);
        ++done;
        const Result text = cli({"info", file.string()});
        ASSERT_EQ(text.status, 0) << text.err;
        // The plain output pads each label to a fixed width before its value; matching the
        // trailing newline keeps an expected "14" from matching a reported "149".
        EXPECT_NE(text.out.find(std::string("slicer:      ") + c.slicer + "\n"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(std::string("last layer:  ") + c.lastLayer + "\n"), std::string::npos) << text.out;
        const Result json = cli({"info", "--json", file.string()});
        ASSERT_EQ(json.status, 0) << json.err;
        // The JSON form is checked only for the slicer key, searched as a substring, so key order
        // and other spacing don't matter.
        EXPECT_NE(json.out.find(std::string("\"slicer\": \"") + c.slicer + "\""), std::string::npos) << json.out;
    }
    if (done == 0) GTEST_SKIP() << "no fixtures";
}

// Writes small files the reader must refuse and expects status 1, nothing on standard output, and
// the reader's reason somewhere in standard error.
TEST(SlicerInfo, RefusedFilesEndWithStatusOneAndTheReason) {
    const testsupport::TempFolder dir("pigmenta-slicer-info-");
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"three.gcode", ";LAYER_CHANGE\nG1 Z0.2\nT0\nT1\nT2\nG1 X1 Y1 E1\n", "more than two tools (T2)"},
        {"travel.gcode", "G28\nG0 X10 Y10 Z0.2\nG1 X20 Y20 F3000\n", "No layer found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        // The temporary stream is flushed and closed at the end of the statement, before the
        // command reads the file; binary mode keeps each "\n" as written.
        std::ofstream(file, std::ios::binary) << c.text;
        const Result r = cli({"info", file.string()});
        EXPECT_EQ(r.status, 1);
        // An empty standard output means a refused file prints no partial report before failing.
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}
