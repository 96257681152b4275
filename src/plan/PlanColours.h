// The colours the operation list gives each layer and tool. The list is the
// plan: applying its operations in order to the initial colours decides every
// colour the view shows and every mix a saved file sets.
#pragma once

#include "model/Records.h"
#include "model/WorkingState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pigmenta {

struct PlanColours {
    // Distinct colours by index; 0 and 1 are the initial colours of tool 0 and 1.
    std::vector<coloreMYC> colours;
    // Per tool (0, 1): layer -> index into `colours`, and the index in the list of
    // the operation that set it (-1: the initial colour). Both cover layers
    // 0 .. layers() - 1.
    std::vector<std::uint32_t> layerColour[2];
    std::vector<std::int32_t> layerOperation[2];

    std::size_t layers() const noexcept { return layerColour[0].size(); }
    // The colour of `layer` for `tool` (any tool but 0 counts as 1); a layer
    // outside 0 .. layers() - 1 has the tool's initial colour.
    const coloreMYC& colour(int tool, std::int64_t layer) const noexcept;
    // The operation that set that colour, -1 for the initial colour.
    std::int32_t operation(int tool, std::int64_t layer) const noexcept;
};

// The layer of a gradient at which it reaches its end colour: the layer after
// its range (the largest 32-bit end keeps its own number).
std::int32_t gradientEndLayer(const operazione& op);

// The colour operation `op` gives `layer` of its tool (no range check).
coloreMYC operationColour(const operazione& op, std::int32_t layer);

// The tool an operation re-colours: comboestrusore for a gradient,
// combocolore for a plain one; 255 and any value above 1 match no tool.
std::uint8_t operationTool(const operazione& op);

// Applies `operations` in order over layers 0 .. layers - 1: each colours the
// layers of its range (from layer_inizio to Layer_fine, clipped to the table)
// for its tool; a plain operation with Colore1 (tool 0) or colore2 (tool 1), a
// gradient from Colore1 at layer_inizio to colore2 at Layer_fine + 1. Layers no
// operation covers keep the initial colours. Costs operations × layers covered.
PlanColours planColours(const Lista_operazioni& operations, std::size_t layers,
                        const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale);

// The plan of `state`: its list over every layer a point of its path has.
PlanColours planColours(const WorkingState& state);

}  // namespace pigmenta
