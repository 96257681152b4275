// The camera of the 3D view: hung on an outer pivot (turn about Y) and an
// inner pivot (tilt about X, roll about Z), looking along its own +Z toward
// the pivot centre. Angles in degrees, positions in view units, all single
// precision.
//
// The scene's frame has X to the right, Y down and Z away from a viewer at the
// default camera; it is right-handed and rotations follow the right-hand rule
// in it. So a negative tilt lifts the camera above the floor, and a larger
// turn swings the camera to the left of the print, which then seems to turn
// to the right.
#pragma once

#include "preview/Mat4.h"

namespace pigmenta {

struct CameraRig {
    float outerRotationY = 270;  // turn
    float innerRotationX = -5;   // tilt
    float innerRotationZ = 0;    // roll, only ever 0
    float cameraX = 0;           // not part of the standard pose
    float cameraY = 0;
    float cameraZ = -20;         // -20: twenty units from the centre

    // Drag anchors of the last press.
    float ang_rot = 0;     // tilt + mouse Y at the press
    float turnAnchor = 0;  // turn - mouse X at the press

    // Tilt -5, turn 270, roll 0 and camera Z -20, in that order; the camera's
    // X and Y stay where they are.
    void setStandardPose() {
        innerRotationX = -5;
        outerRotationY = 270;
        innerRotationZ = 0;
        cameraZ = -20;
    }

    // A mouse press at (x, y) pixels of the view. With the left button held it
    // stores both drag anchors and returns true; otherwise nothing changes.
    bool press(bool leftHeld, float x, float y);

    // A mouse move to (x, y). With the left button held: tilt = ang_rot - y and
    // turn = turn anchor + x (one degree per pixel from the pose at the press,
    // no limits); returns true. Without it nothing changes.
    bool move(bool leftHeld, float x, float y);

    // A wheel turn of `delta` (120 per notch): camera Z + delta / 120, worked in
    // double precision and stored as single. A positive delta brings the camera
    // nearer; there are no limits.
    void wheel(int delta);

    // Where the camera sits in the scene: outer pivot * inner pivot * camera.
    Mat4 cameraToScene() const;

    // Scene to GL eye coordinates (GL eye: X right, Y up, looking along -Z).
    Mat4 viewMatrix() const;
};

}  // namespace pigmenta
