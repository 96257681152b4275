#include "preview/CameraRig.h"

namespace pigmenta {

bool CameraRig::press(bool leftHeld, float x, float y) {
    if (!leftHeld) return false;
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
    cameraZ = static_cast<float>(double{cameraZ} + delta / 120.0);
}

Mat4 CameraRig::cameraToScene() const {
    // The inner pivot tilts first and then rolls about its own Z.
    return Mat4::rotationY(outerRotationY) * Mat4::rotationX(innerRotationX) *
           Mat4::rotationZ(innerRotationZ) * Mat4::translation(cameraX, cameraY, cameraZ);
}

Mat4 CameraRig::viewMatrix() const {
    // The camera looks along its +Z with its Y down; the GL eye looks along -Z
    // with Y up: a half turn about X between the two.
    return Mat4::rotationX(180) * cameraToScene().rigidInverse();
}

}  // namespace pigmenta
