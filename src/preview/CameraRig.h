// The camera of the 3D view: hung on an outer pivot (turn about Y) and an
// inner pivot (tilt about X, roll about Z), looking along its own +Z toward
// the pivot centre. Angles in degrees, positions in view units.
#pragma once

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

    // Tilt, turn, roll and distance of the standard pose; the camera's X and Y stay.
    void setStandardPose() {
        innerRotationX = -5;
        outerRotationY = 270;
        innerRotationZ = 0;
        cameraZ = -20;
    }
};

}  // namespace pigmenta
