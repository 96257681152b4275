#include "plan/PlanColours.h"

#include "colour/Gradient.h"
#include "model/SplitWork.h"

#include <algorithm>
#include <limits>

namespace pigmenta {

std::int32_t gradientEndLayer(const operazione& op) {
    if (op.Layer_fine == std::numeric_limits<std::int32_t>::max()) return op.Layer_fine;
    return op.Layer_fine + 1;
}

std::uint8_t operationTool(const operazione& op) {
    return op.checkGradiente ? op.comboestrusore : op.combocolore;
}

coloreMYC operationColour(const operazione& op, std::int32_t layer) {
    if (op.checkGradiente) return gradiente(op.Colore1, op.colore2, op.layer_inizio, gradientEndLayer(op), layer);
    return op.combocolore == 0 ? op.Colore1 : op.colore2;
}

PlanColours planColours(const Lista_operazioni& operations, std::size_t layers,
                        const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale) {
    PlanColours plan;
    plan.colours = {coloreA_iniziale, coloreB_iniziale};
    for (int t = 0; t < 2; ++t) {
        plan.layerColour[t].assign(layers, static_cast<std::uint32_t>(t));
        plan.layerOperation[t].assign(layers, -1);
    }
    if (layers == 0) return plan;

    // The last operation covering a layer decides it. Going through the list
    // backwards, each layer is set once and then skipped: `next[l]` leads to the
    // first layer from l on that is still open (path halving keeps the chains
    // short), so a list of many operations over many layers costs about
    // operations + layers, never their product.
    std::vector<std::uint32_t> next(layers + 1);
    const auto open = [&next](std::uint32_t l) {
        while (next[l] != l) {
            next[l] = next[next[l]];
            l = next[l];
        }
        return l;
    };
    for (int t = 0; t < 2; ++t) {
        for (std::size_t l = 0; l <= layers; ++l) next[l] = static_cast<std::uint32_t>(l);
        for (std::size_t k = operations.size(); k-- > 0;) {
            const operazione& op = operations[k];
            if (operationTool(op) != t) continue;
            const std::int64_t first = std::max<std::int64_t>(op.layer_inizio, 0);
            const std::int64_t last = std::min<std::int64_t>(op.Layer_fine, static_cast<std::int64_t>(layers) - 1);
            if (first > last) continue;
            for (std::uint32_t l = open(static_cast<std::uint32_t>(first)); l <= last; l = open(l)) {
                plan.layerOperation[t][l] = static_cast<std::int32_t>(k);
                next[l] = l + 1;
            }
        }
    }

    // Colours are made once: one per plain operation, one per layer of a gradient.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> plainColour(operations.size(), kNone);
    for (int t = 0; t < 2; ++t) {
        for (std::size_t l = 0; l < layers; ++l) {
            const std::int32_t k = plan.layerOperation[t][l];
            if (k < 0) continue;
            const operazione& op = operations[static_cast<std::size_t>(k)];
            std::uint32_t& index = plan.layerColour[t][l];
            if (op.checkGradiente) {
                index = static_cast<std::uint32_t>(plan.colours.size());
                plan.colours.push_back(operationColour(op, static_cast<std::int32_t>(l)));
            } else {
                if (plainColour[static_cast<std::size_t>(k)] == kNone) {
                    plainColour[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(plan.colours.size());
                    plan.colours.push_back(operationColour(op, 0));
                }
                index = plainColour[static_cast<std::size_t>(k)];
            }
        }
    }
    return plan;
}

std::size_t plannedLayers(const WorkingState& state) {
    // The end point stands after the last layer: only the walk of an
    // operation that reaches it gives it a colour.
    const std::size_t printed = state.list_punti.empty() ? 0 : state.list_punti.size() - 1;
    std::int32_t highest[2] = {-1, -1};  // of each half of the points walked at once
    splitWork(printed, [&](std::size_t begin, std::size_t end) {
        std::int32_t high = -1;
        for (std::size_t i = begin; i < end; ++i) high = std::max(high, state.list_punti[i].Layer);
        highest[begin == 0 ? 0 : 1] = high;
    });
    return static_cast<std::size_t>(std::max<std::int64_t>(
        {std::int64_t{state.cont_layer}, std::int64_t{highest[0]} + 1, std::int64_t{highest[1]} + 1, 0}));
}

PlanColours planColours(const WorkingState& state) { return planColours(state, plannedLayers(state)); }

PlanColours planColours(const WorkingState& state, std::size_t layers) {
    PlanColours plan = planColours(state.operazioni, layers, state.coloreA_iniziale, state.coloreB_iniziale);

    const auto& points = state.list_punti;
    const auto& index = state.posizione_layer;
    if (points.empty() || index.empty()) return plan;
    const auto firstPointOf = [&](std::int64_t layer) {
        const std::int64_t last = static_cast<std::int64_t>(index.size()) - 1;
        const std::int32_t entry = index[static_cast<std::size_t>(std::clamp<std::int64_t>(layer, 0, last))];
        return entry < 0 ? std::size_t{0} : static_cast<std::size_t>(entry);
    };
    for (std::size_t k = 0; k < state.operazioni.size(); ++k) {
        const operazione& op = state.operazioni[k];
        const std::size_t begin = firstPointOf(op.layer_inizio);
        const std::size_t end = std::min(firstPointOf(std::int64_t{op.Layer_fine} + 1), points.size() - 1);
        if (begin > end) continue;
        const Punto& p = points[end];
        if (operationTool(op) != p.estrusore) continue;
        if (static_cast<std::int32_t>(k) < plan.operation(p.estrusore, p.Layer)) continue;
        // A gradient never goes past its end colour: a point beyond the layer
        // after the range (the layers between have no points) takes that colour,
        // where going on would give shares below 0 or above 100.
        std::int32_t layer = p.Layer;
        if (op.checkGradiente && op.layer_inizio <= gradientEndLayer(op))
            layer = std::clamp(layer, op.layer_inizio, gradientEndLayer(op));
        plan.colours.push_back(operationColour(op, layer));
        plan.pointColour.emplace_back(static_cast<std::uint32_t>(end),
                                      static_cast<std::uint32_t>(plan.colours.size() - 1));
    }
    // In point order; of the operations ending on one point the later one
    // (pushed later, with the higher colour index) wins.
    auto& pc = plan.pointColour;
    std::sort(pc.begin(), pc.end());
    const auto kept = std::unique(pc.rbegin(), pc.rend(), [](const auto& a, const auto& b) { return a.first == b.first; });
    pc.erase(pc.begin(), kept.base());
    return plan;
}

}  // namespace pigmenta
