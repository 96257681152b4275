// The sensitivity a freshly loaded path starts with.
#pragma once

#include "model/PointList.h"
#include "model/Records.h"
#include "preview/ViewFit.h"

#include <vector>

namespace pigmenta {

// The smallest whole sensitivity (the bar's value; a segment shows when value
// * 0.01 is strictly greater than its length on the floor plane) that keeps
// every extruding outer-wall and skin segment of `points`, never below 10 and
// never above 1000.
//
// A drawn segment counts as extruding when both its ends lie within the X and
// Y spans of printBox (ViewFit.h): the jumps to or from the origin or a
// parking place stay hidden.
// Travel moves (points with `start`) are never drawn and play no part.
// Returns 10 for a path without drawn segments.
int defaultSensitivity(const PointList& points);

// The same with printBox(points) already worked out (`print`).
int defaultSensitivity(const PointList& points, const Box& print);

}  // namespace pigmenta
