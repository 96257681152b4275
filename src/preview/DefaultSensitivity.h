// The sensitivity a freshly loaded path starts with.
#pragma once

#include "model/Records.h"

#include <vector>

namespace pigmenta {

// 0.5 view units (10 mm): an empty strip at least this wide separates the
// print from a place the nozzle only jumps to.
inline constexpr float kPrintGap = 0.5f;

// The smallest whole sensitivity (the bar's value; a segment shows when value
// * 0.01 is strictly greater than its length on the floor plane) that keeps
// every extruding outer-wall and skin segment of `points`, never below 10 and
// never above 1000.
//
// The points carry no extrusion amounts, so a drawn segment counts as
// extruding when both its ends lie within the print's area. On X and on Y
// separately, the area starts as the span of the middle 98 % of the drawn
// segments' end points and grows outward over every end point that lies less
// than kPrintGap (or a tenth of that span, when larger) beyond the last one
// taken. The jumps that a wall's start point or the end of the print make, to
// or from the origin or a parking place, leave that area and stay hidden.
// Travel moves (points with `start`) are never drawn and play no part.
// Returns 10 for a path without drawn segments.
int defaultSensitivity(const std::vector<Punto>& points);

}  // namespace pigmenta
