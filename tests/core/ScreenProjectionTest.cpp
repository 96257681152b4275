#include "model/PointList.h"
#include "preview/ScreenProjection.h"
#include "preview/SegmentColouring.h"
#include "preview/Shading.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pigmenta;

namespace {

Punto at(float x, float y, float z, bool start = false) {
    Punto p;
    p.Coordinate = {x, y, z};
    p.start = start;
    return p;
}

}  // namespace

TEST(ScreenProjection, FittedModelLandsInsideThePictureFarthestFirstAndShaded) {
    // Two parallel walls one unit apart, on the floor and 1.5 units up.
    const PointList points = {at(0, 0, 0.5f, true), at(0, 1.5f, 0.5f), at(1, 0, 0.5f, true),
                              at(1, 1.5f, 0.5f), at(1, 1.5f, 0.6f, true)};
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    ASSERT_EQ(ends.size(), 2u);
    const std::uint32_t red = toVertexColour(200, 0, 0, 255);
    const std::vector<std::uint32_t> colours = {red, red};
    CameraRig rig;
    rig.fit(pathBox(points), 4.0 / 3.0);
    const std::vector<ScreenSegment> segs = projectSegments(points, ends, colours, rig, 400, 300);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_GE(segs[0].depth, segs[1].depth) << "farthest first";
    for (const ScreenSegment& s : segs) {
        for (float x : {s.x0, s.x1}) EXPECT_TRUE(x >= 0 && x <= 400) << x;
        for (float y : {s.y0, s.y1}) EXPECT_TRUE(y >= 0 && y <= 300) << y;
        const auto* b = reinterpret_cast<const std::uint8_t*>(&s.rgba);
        EXPECT_EQ(b[1], 0);
        EXPECT_EQ(b[2], 0);
        EXPECT_EQ(b[3], 255);
        EXPECT_GE(b[0], 200 * kFarShade - 1);
        EXPECT_LE(b[0], 200);
    }
    // The farther wall is the darker one.
    EXPECT_LT(reinterpret_cast<const std::uint8_t*>(&segs[0].rgba)[0],
              reinterpret_cast<const std::uint8_t*>(&segs[1].rgba)[0]);
    EXPECT_THROW(projectSegments(points, ends, std::vector<std::uint32_t>{red}, rig, 400, 300),
                 std::invalid_argument);
}

TEST(ScreenProjection, HiddenSegmentsAndWhatLiesBehindTheCameraAreLeftOut) {
    const PointList points = {at(0, 0, 0, true), at(1, 0, 0), at(2, 0, 0)};
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    CameraRig rig;
    rig.fit(pathBox(points), 1.0);
    const std::uint32_t c = toVertexColour(10, 200, 10, 255);
    EXPECT_EQ(projectSegments(points, ends, std::vector<std::uint32_t>{c, kHiddenSegment}, rig, 100, 100).size(), 1u);
    // Turned right round, the camera looks away from the path: nothing left.
    rig.target = {0, 0, 0};
    rig.cameraZ = 30;  // past the target, looking away from it
    EXPECT_TRUE(projectSegments(points, ends, std::vector<std::uint32_t>{c, c}, rig, 100, 100).empty());
    // The grid's lines that pass under the camera are cut, not dropped.
    CameraRig standard;
    standard.setStandardPose();
    EXPECT_GT(projectGrid(standard, 200, 100).size(), 60u);
}
