// The camera of the 3D view: hung on an outer pivot (turn about Y) and an
// inner pivot (tilt about X, roll about Z), looking along its own +Z toward
// the pivot centre, which sits at the rig's target. Angles in degrees,
// positions in view units, all single precision.
//
// The scene's frame has X to the right, Y down and Z away from a viewer at the
// default camera; it is right-handed and rotations follow the right-hand rule
// in it. So a negative tilt lifts the camera above the floor, and a larger
// turn swings the camera to the left of the print, which then seems to turn
// to the right.
#pragma once

#include "preview/Mat4.h"
#include "preview/ViewFit.h"

namespace pigmenta {

// The angles of a fitted pose: a view from the side of the print's +X (the
// standard turn) and from 25 degrees above, so that the top skin reads too.
inline constexpr float kFitTilt = -25;
inline constexpr float kFitTurn = 270;
// No zoom comes nearer than this, well beyond the near clipping plane.
inline constexpr float kMinDistance = 0.2f;
// No zoom goes farther than this, well inside the far clipping plane.
inline constexpr float kMaxDistance = 400;

struct CameraRig {
    float outerRotationY = 270;  // turn
    float innerRotationX = -5;   // tilt
    float innerRotationZ = 0;    // roll, only ever 0
    float cameraX = 0;           // sideways pan, in the inner pivot's frame
    float cameraY = 0;           // vertical pan
    float cameraZ = -20;         // -20: twenty units from the pivot centre

    // The pivot centre in scene coordinates: the model's centre after a fit,
    // so that dragging turns about the model.
    Vec3 target;
    // The model the last fit was made for (path coordinates) and the camera's
    // distance in that fit; the zoom bounds follow from the distance.
    Box fittedBox;
    float fittedDistance = 20;

    // Drag anchors of the last press.
    float ang_rot = 0;     // tilt + mouse Y at the press
    float turnAnchor = 0;  // turn - mouse X at the press

    // Tilt -5, turn 270, roll 0 and camera Z -20, in that order; the camera's
    // X and Y and the target stay where they are.
    void setStandardPose() {
        innerRotationX = -5;
        outerRotationY = 270;
        innerRotationZ = 0;
        cameraZ = -20;
    }

    // Frames `pathBox` (path coordinates) from the angles `tilt` and `turn`
    // (by default the fitted ones; roll 0) for a view of width / height
    // `aspect` (> 0): the target
    // becomes the box's centre, the pans go back to 0 and the distance makes
    // the box fill kFitFill of the view (fitDistance). An empty box gives the
    // standard distance 20 about the origin. The box is kept for refit().
    void fit(const Box& pathBox, double aspect, float tilt = kFitTilt, float turn = kFitTurn);
    // fit() again for the box of the last fit (reset button).
    void refit(double aspect) { fit(fittedBox, aspect); }

    // The zoom bounds: the camera stays between these distances of the target.
    float minDistance() const;  // fittedDistance / 10, at least kMinDistance
    float maxDistance() const;  // fittedDistance * 10, at most kMaxDistance

    // A mouse press at (x, y) pixels of the view. With the left button held it
    // stores both drag anchors and returns true; otherwise nothing changes.
    bool press(bool leftHeld, float x, float y);

    // A mouse move to (x, y). With the left button held: tilt = ang_rot - y and
    // turn = turn anchor + x (one degree per pixel from the pose at the press,
    // no limits); returns true. Without it nothing changes.
    bool move(bool leftHeld, float x, float y);

    // A wheel turn of `delta` (120 per notch): the distance to the target is
    // multiplied by 0.9 per notch away from the user (positive delta, nearer)
    // and divided by 0.9 per notch toward the user, proportionally for partial
    // notches, and kept within minDistance() .. maxDistance(). The camera never
    // reaches or passes the target.
    void wheel(int delta);

    // Where the camera sits in the scene:
    // translation(target) * outer pivot * inner pivot * camera.
    Mat4 cameraToScene() const;

    // Scene to GL eye coordinates (GL eye: X right, Y up, looking along -Z).
    Mat4 viewMatrix() const;

    // The eye depths (distance along the line of sight) between which the
    // fitted model lies from the current camera: the nearest first, both > 0.
    // Without a fitted model, a range about the target of the standard scene.
    void modelDepths(float& nearest, float& farthest) const;
};

}  // namespace pigmenta
