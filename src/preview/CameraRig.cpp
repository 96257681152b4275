/*
 * Frames a path box from a given pose (fit) and turns the pivots with the left-button drag (press
 * then move). It zooms along the camera's Z within bounds that follow the last fit (wheel). Camera
 * and view matrices are built from the pivots, and modelDepths feeds depth shading.
 */
#include "preview/CameraRig.h"

#include "preview/Scene.h"

#include <algorithm>
#include <cmath>

namespace pigmenta {

void CameraRig::fit(const Box& pathBox, double aspect, float tilt, float turn) {
    fittedBox = pathBox;
    innerRotationX = tilt;
    outerRotationY = turn;
    innerRotationZ = 0;
    cameraX = 0;
    cameraY = 0;
    if (pathBox.empty()) {
        target = {};
        fittedDistance = 20;
    } else {
        const Mat4 node = pathNodeMatrix();
        Box scene;
        // Each bit of k picks lo or hi on one axis; k = 5 (binary 101) is (hi.x, lo.y, hi.z). The
        // eight corners turned by the path node give the box in scene coordinates.
        for (int k = 0; k < 8; ++k)
            scene.add(node.transformPoint({k & 1 ? pathBox.hi.x : pathBox.lo.x, k & 2 ? pathBox.hi.y : pathBox.lo.y,
                                           k & 4 ? pathBox.hi.z : pathBox.lo.z}));
        target = scene.centre();
        // These are the same pivots as cameraToScene, with roll already set to 0 above.
        const Mat4 rotation = Mat4::rotationY(outerRotationY) * Mat4::rotationX(innerRotationX);
        // A non-positive aspect is read as 1, and the distance is capped at kMaxDistance.
        fittedDistance = std::min(fitDistance(scene, rotation, kFieldOfViewY, aspect > 0 ? aspect : 1.0),
                                  kMaxDistance);
    }
    // Negative Z puts the camera behind the pivot, looking along +Z at the target.
    cameraZ = -fittedDistance;
}

float CameraRig::minDistance() const { return std::max(fittedDistance / 10, kMinDistance); }

float CameraRig::maxDistance() const { return std::min(fittedDistance * 10, kMaxDistance); }

bool CameraRig::press(bool leftHeld, float x, float y) {
    if (!leftHeld) return false;
    // Storing tilt + y lets move subtract the new y. For example, tilt -5 pressed at y 100 gives
    // anchor 95, and moving to y 110 gives tilt -15.
    ang_rot = static_cast<float>(double{innerRotationX} + y);
    turnAnchor = static_cast<float>(double{outerRotationY} - x);
    return true;
}

bool CameraRig::move(bool leftHeld, float x, float y) {
    if (!leftHeld) return false;
    innerRotationX = static_cast<float>(double{ang_rot} - y);
    outerRotationY = static_cast<float>(double{turnAnchor} + x);
    return true;
}

void CameraRig::wheel(int delta) {
    // cameraZ is negative, hence fabs. A delta of 240 gives factor 0.81 and -120 gives 1/0.9,
    // about 1.11.
    const double distance = std::fabs(double{cameraZ}) * std::pow(0.9, delta / 120.0);
    cameraZ = -std::clamp(static_cast<float>(distance), minDistance(), maxDistance());
}

Mat4 CameraRig::cameraToScene() const {
    // The inner pivot tilts first and then rolls about its own Z.
    return Mat4::translation(target.x, target.y, target.z) * Mat4::rotationY(outerRotationY) *
           Mat4::rotationX(innerRotationX) * Mat4::rotationZ(innerRotationZ) *
           Mat4::translation(cameraX, cameraY, cameraZ);
}

Mat4 CameraRig::viewMatrix() const {
    // The camera looks along its +Z with its Y down; the GL eye looks along -Z
    // with Y up: a half turn about X between the two.
    return Mat4::rotationX(180) * cameraToScene().rigidInverse();
}

void CameraRig::modelDepths(float& nearest, float& farthest) const {
    // Camera distance from the target, since the pans and Z are all in the pivot frame.
    const float distance = std::hypot(cameraX, cameraY, cameraZ);
    const float radius = fittedBox.empty() ? 2.0f : fittedBox.radius();
    // Both depths are kept positive, with farthest at least 0.05 beyond nearest, so a depth range
    // never collapses.
    nearest = std::max(distance - radius, 0.05f);
    farthest = std::max(distance + radius, nearest + 0.05f);
}

}  // namespace pigmenta
