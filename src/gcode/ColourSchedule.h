// The colour schedule `ordinati` of a save: one colour per layer and per tool,
// condensed from the colours stored in the tool path.
#pragma once

#include "model/Records.h"

#include <cstdint>
#include <vector>

namespace pigmenta {

// Builds the schedule from the points of `list_punti`, in path order.
//
// Length: the larger of lastLayer + 2 and the largest `Layer` among the points
// + 1 (at least 1), so that files whose layer numbers fall back still fit.
// Entry n stands for layer n: a cursor starts at entry 0 and moves on by one
// entry when a point's `Layer` is above it (never more than one per point, never
// back); each point's colour goes to the cursor entry's `E0` (tool 0) or `E1`
// (any other tool), and its `Layer` to the entry's `layer`. The last point filed
// in a half decides that half's colour.
//
// A half that no point reached takes the same half of the entry before it; in
// entry 0, `coloreA_iniziale` for `E0` and `coloreB_iniziale` for `E1`. So no
// half of the result is an all-zero mix unless an initial colour is one.
std::vector<ordine_layer> buildSchedule(const std::vector<Punto>& list_punti, std::int32_t lastLayer,
                                        const coloreMYC& coloreA_iniziale,
                                        const coloreMYC& coloreB_iniziale);

}  // namespace pigmenta
