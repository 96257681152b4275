#include "model/PointList.h"
#include "model/SplitWork.h"
#include "preview/CameraRig.h"
#include "preview/Scene.h"
#include "preview/ViewFit.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A point of the tool path at (x, y, z); `start` for one a travel move goes to.
Punto at(float x, float y, float z, bool start = false) {
    Punto p;
    p.Coordinate = {x, y, z};
    p.start = start;
    return p;
}

// Expects `b` to run from `lo` to `hi`, each coordinate exactly.
void expectBox(const Box& b, Vec3 lo, Vec3 hi) {
    EXPECT_EQ(b.lo.x, lo.x) << "lo.x";
    EXPECT_EQ(b.lo.y, lo.y) << "lo.y";
    EXPECT_EQ(b.lo.z, lo.z) << "lo.z";
    EXPECT_EQ(b.hi.x, hi.x) << "hi.x";
    EXPECT_EQ(b.hi.y, hi.y) << "hi.y";
    EXPECT_EQ(b.hi.z, hi.z) << "hi.z";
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

TEST(CameraRig, WheelZoomsByATenthPerNotchWithinBounds) {
    // Without a fitted model the distance of the fit is 20: bounds 2 and 200.
    struct Case {
        std::vector<int> deltas;
        float z;
    };
    const Case cases[] = {
        {{120, 120, 120}, -20 * 0.729f},
        {{-120}, -20 / 0.9f},
        {{60}, -20 * std::sqrt(0.9f)},
        {{120, -120}, -20},
        {std::vector<int>(40, 120), -2},     // never reaches the target
        {std::vector<int>(40, -120), -200},  // nor runs off
        {std::vector<int>(40, 120000), -2},  // a huge delta is held too
    };
    for (const Case& c : cases) {
        CameraRig rig;
        rig.setStandardPose();
        const float before = distanceToCentre(rig);
        for (int d : c.deltas) rig.wheel(d);
        EXPECT_NEAR(rig.cameraZ, c.z, 1e-4f * std::fabs(c.z));
        EXPECT_LT(rig.cameraZ, 0) << "the camera stays on its side of the target";
        if (c.deltas.size() == 3) {
            EXPECT_LT(distanceToCentre(rig), before) << "a positive delta comes nearer";
        }
    }
}

TEST(CameraRig, ZoomBoundsFollowTheFittedDistance) {
    const Box boxes[] = {
        Box{{0, 0, 0}, {1.5f, 1.5f, 1.5f}},        // a 30 mm cube
        Box{{0, 0, 0}, {0.05f, 0.05f, 0.05f}},     // a speck
        Box{{-20, -20, 0}, {20, 20, 40}},          // larger than any bed
    };
    for (const Box& box : boxes) {
        CameraRig rig;
        rig.fit(box, 1.5);
        EXPECT_FLOAT_EQ(rig.minDistance(), std::max(rig.fittedDistance / 10, kMinDistance));
        EXPECT_FLOAT_EQ(rig.maxDistance(), std::min(rig.fittedDistance * 10, kMaxDistance));
        for (int i = 0; i < 60; ++i) rig.wheel(120);
        EXPECT_FLOAT_EQ(-rig.cameraZ, rig.minDistance());
        for (int i = 0; i < 120; ++i) rig.wheel(-120);
        EXPECT_FLOAT_EQ(-rig.cameraZ, rig.maxDistance());
        EXPECT_LT(rig.maxDistance(), 1000.0f) << "inside the far clipping plane";
    }
}

// Every corner of a path box, on screen (x right, y up, from -1 to 1).
static std::vector<Vec3> cornersOnScreen(const CameraRig& rig, const Box& b, double aspect) {
    const Mat4 mvp = projectionMatrix(aspect) * rig.viewMatrix() * pathNodeMatrix();
    std::vector<Vec3> out;
    for (int k = 0; k < 8; ++k)
        out.push_back(mvp.transformPoint({k & 1 ? b.hi.x : b.lo.x, k & 2 ? b.hi.y : b.lo.y, k & 4 ? b.hi.z : b.lo.z}));
    return out;
}

TEST(ViewFit, FitCentresTheBoxAndFillsFourFifthsOfTheView) {
    struct Case {
        const char* what;
        Box box;
        double aspect;
    };
    const Case cases[] = {
        {"cube off the origin", Box{{0.4f, 0.4f, 0}, {1.9f, 1.9f, 1.5f}}, 1.5},
        {"flat plate, tall view", Box{{-5, -3, 0}, {5, 3, 0.01f}}, 0.6},
        {"tall tower, wide view", Box{{7, 4, 0}, {7.5f, 4.5f, 9}}, 2.0},
        {"a single point", Box{{3, 3, 1}, {3, 3, 1}}, 1.0},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        rig.cameraX = 3;  // pans go back to 0
        rig.fit(c.box, c.aspect);
        EXPECT_EQ(rig.innerRotationX, kFitTilt) << c.what;
        EXPECT_EQ(rig.outerRotationY, kFitTurn) << c.what;
        EXPECT_EQ(rig.cameraX, 0) << c.what;
        // The target is the box's centre, in scene coordinates.
        const Vec3 centre = pathNodeMatrix().transformPoint(c.box.centre());
        EXPECT_NEAR(rig.target.x, centre.x, 1e-5) << c.what;
        EXPECT_NEAR(rig.target.y, centre.y, 1e-5) << c.what;
        EXPECT_NEAR(rig.target.z, centre.z, 1e-5) << c.what;
        const Vec3 mid = onScreen(rig, c.box.centre());
        EXPECT_NEAR(mid.x, 0, 1e-4) << c.what;
        EXPECT_NEAR(mid.y, 0, 1e-4) << c.what;
        // Every corner inside 80 % of the view, and one of them on that edge.
        double reach = 0;
        for (const Vec3& p : cornersOnScreen(rig, c.box, c.aspect)) {
            EXPECT_LE(std::fabs(p.x), kFitFill + 1e-4) << c.what;
            EXPECT_LE(std::fabs(p.y), kFitFill + 1e-4) << c.what;
            reach = std::max({reach, double(std::fabs(p.x)), double(std::fabs(p.y))});
        }
        if (c.box.radius() > 0) EXPECT_NEAR(reach, kFitFill, 1e-3) << c.what;
        else EXPECT_EQ(rig.fittedDistance, 0.5f) << c.what;
        EXPECT_EQ(rig.cameraZ, -rig.fittedDistance) << c.what;
    }
}

TEST(ViewFit, RefitReturnsToTheFittedPoseAndAnEmptyBoxToTheStandardDistance) {
    CameraRig rig;
    const Box cube{{0, 0, 0}, {1.5f, 1.5f, 1.5f}};
    rig.fit(cube, 1.5);
    const CameraRig fitted = rig;
    rig.press(true, 0, 0);
    rig.move(true, 40, 30);
    rig.wheel(360);
    rig.cameraX = 2;
    rig.refit(1.5);
    EXPECT_EQ(rig.innerRotationX, fitted.innerRotationX);
    EXPECT_EQ(rig.outerRotationY, fitted.outerRotationY);
    EXPECT_EQ(rig.cameraZ, fitted.cameraZ);
    EXPECT_EQ(rig.cameraX, 0);

    rig.fit(Box{}, 1.5);
    EXPECT_EQ(rig.cameraZ, -20);
    EXPECT_EQ(rig.target.x, 0);
    EXPECT_EQ(rig.target.y, 0);
    EXPECT_EQ(rig.target.z, 0);
}

TEST(ViewFit, DragTurnsAboutTheModelsCentre) {
    CameraRig rig;
    const Box box{{6, 4, 0}, {8, 5, 1}};
    rig.fit(box, 1.5);
    for (float x : {0.f, 45.f, 130.f}) {
        rig.press(true, 0, 0);
        rig.move(true, x, 20);
        const Vec3 mid = onScreen(rig, box.centre());
        EXPECT_NEAR(mid.x, 0, 1e-4) << x;
        EXPECT_NEAR(mid.y, 0, 1e-4) << x;
    }
}

TEST(ViewFit, PathBoxHoldsOnlyPointsOfDrawnSegments) {
    // A travel target far away that no segment leaves, then a square, then the end point.
    const PointList points = {at(-9, -9, 0, true), at(1, 1, 0.1f, true), at(2, 1, 0.1f, false),
                              at(2, 3, 0.2f, false), at(40, 40, 5, true)};
    const Box b = pathBox(points);
    expectBox(b, {1, 1, 0.1f}, {2, 3, 0.2f});
    EXPECT_TRUE(pathBox({at(0, 0, 0, true), at(1, 1, 1, true)}).empty());
    EXPECT_TRUE(pathBox({}).empty());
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

TEST(ViewFit, PrintBoxLeavesOutThePlacesTheNozzleOnlyJumpsTo) {
    // A print of 20 layers at (7..8.5, 4..5); a wall start recorded at the
    // origin jumps into it, and the end of the print moves off to park.
    PointList points;
    for (int l = 0; l < 20; ++l) {
        const float z = 0.01f * (l + 1);
        for (const Punto& p : {at(7, 4, z, true), at(8.5f, 4, z), at(8.5f, 5, z), at(7.4f, 5, z), at(7, 4, z)})
            points.push_back(p);
    }
    points.push_back(at(0, 0, 0.21f, true));
    points.push_back(at(7.2f, 4.2f, 0.21f));
    points.push_back(at(-4, 11, 3));
    const Box all = pathBox(points);
    EXPECT_EQ(all.lo.x, -4);
    EXPECT_EQ(all.hi.z, 3);
    const Box print = printBox(points);
    expectBox(print, {7, 4, 0.01f}, {8.5f, 5, 0.21f});
    EXPECT_TRUE(printBox({}).empty());
}

namespace {

// printBox worked out the plain way: every end point sorted, the 1st and 99th
// percentiles, the walks outward over gaps under kPrintGap (or a tenth of the
// span), and Z over the end points inside.
Box printBoxByFullSort(const PointList& points) {
    std::vector<float> xs, ys;
    for (std::size_t a = 1; a < points.size(); ++a) {
        if (points[a].start) continue;
        for (const Punto* p : {&points[a - 1], &points[a]}) {
            xs.push_back(p->Coordinate.X);
            ys.push_back(p->Coordinate.Y);
        }
    }
    if (xs.empty()) return {};
    const auto span = [](std::vector<float>& v, float& lo, float& hi) {
        std::sort(v.begin(), v.end());
        const std::size_t last = v.size() - 1;
        std::size_t i = static_cast<std::size_t>(0.01 * static_cast<double>(last));
        std::size_t j = static_cast<std::size_t>(0.99 * static_cast<double>(last));
        const float gap = std::max(kPrintGap, 0.1f * (v[j] - v[i]));
        while (i > 0 && v[i] - v[i - 1] < gap) --i;
        while (j < last && v[j + 1] - v[j] < gap) ++j;
        lo = v[i];
        hi = v[j];
    };
    Box area, box;
    span(xs, area.lo.x, area.hi.x);
    span(ys, area.lo.y, area.hi.y);
    for (std::size_t a = 1; a < points.size(); ++a) {
        if (points[a].start) continue;
        for (const Punto* p : {&points[a - 1], &points[a]}) {
            const Point3D& c = p->Coordinate;
            if (c.X >= area.lo.x && c.X <= area.hi.x && c.Y >= area.lo.y && c.Y <= area.hi.y) box.add({c.X, c.Y, c.Z});
        }
    }
    return box;
}

}  // namespace

TEST(ViewFit, PrintBoxAgreesWithSortingEveryEndPoint) {
    // Random prints: a dense body, a few far jumps, travel starts, values on
    // both sides of zero and many equal values, in sizes around the
    // percentiles' steps. Some bodies lie beyond 128 view units, where values
    // a gap apart can share one bucket of values, with a few jumps just
    // below and above them.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // The last rounds are long enough for the passes to share the work
    // between two threads.
    for (int round = 0; round < 64; ++round) {
        PointList points;
        const std::size_t count =
            round < 60 ? 1 + next() % (round < 30 ? 300 : 20000) : kSplitMinimum + next() % (2 * kSplitMinimum);
        const bool far = round % 4 == 1;
        const float centre = far ? 128.7f : static_cast<float>(next() % 2000) / 100.0f - 10.0f;
        for (std::size_t k = 0; k < count; ++k) {
            float x = centre + static_cast<float>(next() % (far ? 160 : 400)) / 100.0f;
            float y = -centre + static_cast<float>(next() % 100) / 50.0f;
            if (next() % (far ? 200 : 50) == 0)  // a jump
                x = far ? (next() % 2 ? 128.0f : 130.8f) + static_cast<float>(next() % 20) / 100.0f
                        : static_cast<float>(next() % 4000) / 100.0f - 20.0f;
            if (round % 3 == 0) y = static_cast<float>(next() % 3);                           // many equal
            points.push_back(at(x, y, 0.01f * static_cast<float>(k % 40), next() % 7 == 0));
        }
        const Box expected = printBoxByFullSort(points);
        const Box actual = printBox(points);
        ASSERT_EQ(actual.empty(), expected.empty()) << round;
        if (expected.empty()) continue;
        expectBox(actual, {expected.lo.x, expected.lo.y, expected.lo.z}, {expected.hi.x, expected.hi.y, expected.hi.z});
    }
}

TEST(ViewFit, PrintBoxCountsThePointsWhereItsPassesSplit) {
    // A path long enough for the passes to run over two halves. The one point
    // above the rest lies where the second half begins: it ends the segment
    // before it and, in one case, starts none. Either way it tops the box.
    for (const bool startsNone : {true, false}) {
        const std::size_t n = 2 * kSplitMinimum + 2;
        PointList points;
        for (std::size_t k = 0; k < n; ++k)
            points.push_back(at(static_cast<float>(k % 100) / 50.0f, static_cast<float>(k % 37) / 20.0f,
                                0.01f * static_cast<float>(k % 50), k % 1000 == 0));
        const std::size_t middle = n / 2;
        points[middle] = at(1, 1, 5);
        points[middle + 1].start = startsNone;
        const Box box = printBox(points);
        EXPECT_EQ(box.hi.z, 5.0f) << startsNone;
        const Box expected = printBoxByFullSort(points);
        expectBox(box, {expected.lo.x, expected.lo.y, expected.lo.z}, {expected.hi.x, expected.hi.y, expected.hi.z});
    }
}
