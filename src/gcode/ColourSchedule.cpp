#include "gcode/ColourSchedule.h"

#include "plan/PlanColours.h"

#include <algorithm>

namespace pigmenta {

std::vector<ordine_layer> buildSchedule(const PlanColours& plan, std::int32_t lastLayer,
                                        const PointList& list_punti) {
    const Punto* endPoint = list_punti.empty() ? nullptr : &list_punti.back();
    // 64-bit sizes: lastLayer + 2 must not wrap for the largest layer numbers.
    const std::int64_t endEntry = std::int64_t{lastLayer} + 1;
    const std::int64_t length =
        std::max({endEntry + 1, static_cast<std::int64_t>(plan.layers()), std::int64_t{1}});
    std::vector<ordine_layer> ordinati(static_cast<std::size_t>(length));
    for (std::int64_t n = 0; n < length; ++n) {
        ordine_layer& entry = ordinati[static_cast<std::size_t>(n)];
        entry.layer = static_cast<std::int32_t>(n);
        entry.E0 = plan.colour(0, n);
        entry.E1 = plan.colour(1, n);
    }
    // The end point stands after the last layer; its colour carries the end of
    // an operation that reaches it. Where a layer of that number exists (an
    // object printed before the last one, and taller), it keeps its plan.
    if (endPoint && endEntry >= 1 && endEntry + 1 == length && endEntry == endPoint->Layer &&
        std::int64_t(plan.layers()) <= endEntry) {
        ordine_layer& end = ordinati[static_cast<std::size_t>(endEntry)];
        const ordine_layer& before = ordinati[static_cast<std::size_t>(endEntry - 1)];
        const coloreMYC& colour = plan.of(*endPoint, list_punti.size() - 1);
        end.E0 = endPoint->estrusore == 0 ? colour : before.E0;
        end.E1 = endPoint->estrusore == 0 ? before.E1 : colour;
    }
    return ordinati;
}

std::vector<ordine_layer> buildSchedule(const WorkingState& state, std::int32_t lastLayer) {
    // Worked out afresh: a state filled by hand may not have applied its list.
    return buildSchedule(planColours(state), lastLayer, state.list_punti);
}

}  // namespace pigmenta
