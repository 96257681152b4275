// Working out the plan's colours from the operation list.
#pragma once

#include "model/PlanColours.h"
#include "model/Records.h"
#include "model/WorkingState.h"

#include <cstddef>
#include <cstdint>

namespace pigmenta {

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
// operation covers keep the initial colours. Costs about operations + layers.
// `pointColour` stays empty.
PlanColours planColours(const Lista_operazioni& operations, std::size_t layers,
                        const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale);

// The plan of `state` over every layer a point of its path has, with the
// points whose colour is not their layer's: the first point of the layer after
// an operation's range takes that operation's colour when no later operation
// covers that point's layer (the operation's walk ends on that point). For a
// gradient that is its colour at the point's layer, within the gradient's
// layers: a point that lies further on (the layers between have no points)
// takes the end colour.
PlanColours planColours(const WorkingState& state);
// The same, for a state whose plannedLayers is `plannedLayers` (a read gives
// it): no pass over the points to find it.
PlanColours planColours(const WorkingState& state, std::size_t plannedLayers);

// The layers the plan of `state` covers, 0 .. plannedLayers(state) - 1: up to
// the last layer, and up to the highest layer any printed point has in a file
// whose layer numbers fall back (objects printed one after another).
std::size_t plannedLayers(const WorkingState& state);

}  // namespace pigmenta
