// The colour schedule `ordinati` of a save: one colour per layer and per tool.
#pragma once

#include "model/PlanColours.h"
#include "model/PointList.h"
#include "model/Records.h"
#include "model/WorkingState.h"

#include <cstdint>
#include <vector>

namespace pigmenta {

// Builds the schedule from the plan's colours: entry n stands for layer n and
// holds the colour the plan gives layer n for tool 0 (`E0`) and tool 1 (`E1`),
// whether or not the layer records any point.
//
// Length: the larger of lastLayer + 2 and plan.layers() (at least 1). The end
// entry, lastLayer + 1, is the exception when no layer of that number exists
// (it lies beyond every other layer): the half of the end point's tool takes
// the end point's colour, the other half copies the entry before.
std::vector<ordine_layer> buildSchedule(const PlanColours& plan, std::int32_t lastLayer,
                                        const PointList& list_punti);

// The schedule of a loaded state: the colours of its list (worked out afresh),
// its last layer and its end point.
std::vector<ordine_layer> buildSchedule(const WorkingState& state, std::int32_t lastLayer);

}  // namespace pigmenta
