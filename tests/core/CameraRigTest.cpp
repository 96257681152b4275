#include "preview/CameraRig.h"
#include "preview/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace pigmenta;

namespace {

// Where a point of the tool path lands in normalised device coordinates
// (x right, y up) of a square view.
Vec3 onScreen(const CameraRig& rig, Vec3 pathPoint) {
    const Mat4 mvp = projectionMatrix(1.0) * rig.viewMatrix() * pathNodeMatrix();
    return mvp.transformPoint(pathPoint);
}

float distanceToCentre(const CameraRig& rig) {
    const Mat4 c = rig.cameraToScene();
    return std::hypot(c.at(0, 3), c.at(1, 3), c.at(2, 3));
}

}  // namespace

TEST(CameraRig, DragTurnsAndTiltsOneDegreePerPixelFromThePress) {
    struct Step {
        std::string what;
        bool press;  // press or move
        bool left;
        float x, y;
        float tilt, turn;
    };
    const std::vector<Step> steps = {
        {"press with the left button", true, true, 100, 100, -5, 270},
        {"move right and up", false, true, 130, 90, 5, 300},
        {"move without the left button does nothing", false, false, 500, 500, 5, 300},
        {"move back to the press point", false, true, 100, 100, -5, 270},
        {"right-button press keeps the anchors", true, false, 0, 0, -5, 270},
        {"so a move still counts from the first press", false, true, 90, 110, -15, 260},
        {"a new press anchors at the current pose", true, true, 10, 10, -15, 260},
        {"drag far: no limits", false, true, 510, -390, 385, 760},
    };
    CameraRig rig;
    rig.setStandardPose();
    for (const Step& s : steps) {
        const bool changed = s.press ? rig.press(s.left, s.x, s.y) : rig.move(s.left, s.x, s.y);
        EXPECT_EQ(changed, s.left) << s.what;
        EXPECT_FLOAT_EQ(rig.innerRotationX, s.tilt) << s.what;
        EXPECT_FLOAT_EQ(rig.outerRotationY, s.turn) << s.what;
    }
    EXPECT_FLOAT_EQ(rig.ang_rot, -5);
    EXPECT_FLOAT_EQ(rig.turnAnchor, 250);
}

TEST(CameraRig, WheelMovesTheCameraAlongItsLineOfSight) {
    struct Case {
        std::vector<int> deltas;
        float z;
    };
    const Case cases[] = {
        {{120, 120, 120}, -17},
        {{-120}, -21},
        {{60}, -19.5f},
        {std::vector<int>(20, 120), 0},
        {std::vector<int>(25, 120), 5},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        rig.setStandardPose();
        const float before = distanceToCentre(rig);
        for (int d : c.deltas) rig.wheel(d);
        EXPECT_FLOAT_EQ(rig.cameraZ, c.z);
        if (c.deltas.size() == 3) {
            EXPECT_LT(distanceToCentre(rig), before) << "a positive delta comes nearer";
        }
    }
}

TEST(CameraRig, ResetRestoresThePoseButNotThePan) {
    CameraRig rig;
    rig.cameraX = -2;
    rig.cameraY = 1;
    rig.innerRotationX = 33;
    rig.outerRotationY = 12;
    rig.innerRotationZ = 7;
    rig.cameraZ = -3;
    rig.setStandardPose();
    EXPECT_EQ(rig.innerRotationX, -5);
    EXPECT_EQ(rig.outerRotationY, 270);
    EXPECT_EQ(rig.innerRotationZ, 0);
    EXPECT_EQ(rig.cameraZ, -20);
    EXPECT_EQ(rig.cameraX, -2);
    EXPECT_EQ(rig.cameraY, 1);
}

TEST(CameraRig, StandardPoseShowsThePathUprightFromTheSideAndALittleAbove) {
    CameraRig rig;
    rig.setStandardPose();
    // The path's Z points up on screen, and the layers stack upward.
    const Vec3 floor = onScreen(rig, {0, 0, 0});
    const Vec3 top = onScreen(rig, {0, 0, 2});
    EXPECT_NEAR(floor.x, 0, 1e-5);
    EXPECT_NEAR(top.x, 0, 1e-5);
    EXPECT_GT(top.y, floor.y + 0.1f);
    // A little above: the camera is higher than the floor, by 20 * sin 5 degrees.
    const Mat4 camera = rig.cameraToScene();
    const Vec3 up = pathNodeMatrix().transformDirection({0, 0, 1});
    const float height = camera.at(0, 3) * up.x + camera.at(1, 3) * up.y + camera.at(2, 3) * up.z;
    EXPECT_NEAR(height, 20 * std::sin(5 * 3.14159265 / 180), 1e-4);
    // From the side: looking along the path's X axis, so X runs into the
    // screen and Y across it.
    const Vec3 alongX = onScreen(rig, {3, 0, 0});
    const Vec3 alongY = onScreen(rig, {0, 3, 0});
    EXPECT_NEAR(alongX.x, 0, 1e-5);
    EXPECT_GT(std::fabs(alongY.x), 0.2f);
    // Seen from above, the near end of the floor shows lower on screen than the far end.
    Vec3 nearEnd = onScreen(rig, {3, 0, 0});
    Vec3 farEnd = onScreen(rig, {-3, 0, 0});
    if (nearEnd.z > farEnd.z) std::swap(nearEnd, farEnd);
    EXPECT_LT(nearEnd.y, farEnd.y);
}

TEST(CameraRig, DraggingRightTurnsThePrintWithTheMouse) {
    // A point on the near side of the print moves right on screen when the
    // turn angle grows, as it would under a mouse dragged to the right.
    CameraRig rig;
    rig.setStandardPose();
    const Mat4 toCamera = rig.viewMatrix() * pathNodeMatrix();
    // The point of the floor circle of radius 2 nearest to the camera.
    Vec3 nearest{};
    float best = 1e9f;
    for (int deg = 0; deg < 360; ++deg) {
        const Vec3 p{2 * std::cos(deg * 0.0174533f), 2 * std::sin(deg * 0.0174533f), 0};
        const float depth = -toCamera.transformPoint(p).z;
        if (depth < best) best = depth, nearest = p;
    }
    const float before = onScreen(rig, nearest).x;
    rig.press(true, 0, 0);
    rig.move(true, 10, 0);
    EXPECT_GT(onScreen(rig, nearest).x, before);
    // And dragging down shows more of the top: the camera climbs.
    const float climbBefore = rig.cameraToScene().at(1, 3);
    rig.move(true, 10, 30);
    EXPECT_LT(rig.cameraToScene().at(1, 3), climbBefore) << "scene Y points down";
}

TEST(CameraRig, ViewIsARigidMotionAndRollTurnsAboutTheLineOfSight) {
    CameraRig rig;
    rig.setStandardPose();
    const Mat4 v = rig.viewMatrix();
    const Mat4 c = rig.cameraToScene();
    const Mat4 id = v * c;
    // Apart from the half turn between the camera's and GL's axes, view undoes the camera.
    const Mat4 flip = Mat4::rotationX(180);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(id.at(r, k), flip.at(r, k), 1e-5) << r << "," << k;
    // The pivot centre sits straight ahead, 20 units away, at any roll.
    rig.innerRotationZ = 30;
    const Vec3 centre = rig.viewMatrix().transformPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 0, 1e-4);
    EXPECT_NEAR(centre.y, 0, 1e-4);
    EXPECT_NEAR(centre.z, -20, 1e-4);
}

TEST(Scene, GridLiesOnTheFloorWithMarksEveryFourthLine) {
    const GridLines g = gridLines();
    ASSERT_EQ(g.positions.size(), g.colours.size() * 3);
    EXPECT_EQ(g.colours.size(), 51u * 4);
    const Mat4 toScene = gridNodeMatrix();
    const Vec3 up = pathNodeMatrix().transformDirection({0, 0, 1});
    int marks = 0;
    for (std::size_t v = 0; v < g.colours.size(); ++v) {
        const Vec3 p = toScene.transformPoint({g.positions[3 * v], g.positions[3 * v + 1], g.positions[3 * v + 2]});
        EXPECT_NEAR(p.x * up.x + p.y * up.y + p.z * up.z, 0, 1e-5);
        EXPECT_LE(std::fabs(p.x), 25.0f);
        EXPECT_LE(std::fabs(p.z), 25.0f);
        const std::uint32_t c = g.colours[v];
        const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
        EXPECT_EQ(bytes[0], 80);
        EXPECT_EQ(bytes[1], 80);
        EXPECT_EQ(bytes[2], 80);
        ASSERT_TRUE(bytes[3] == 80 || bytes[3] == 160);
        if (bytes[3] == 160) ++marks;
    }
    // Lines at 0, +-4, ..., +-24 in both directions, two vertices each.
    EXPECT_EQ(marks, 13 * 2 * 2);
}
