/*
 * Edits the colour plan in WorkingState. Every change first reads and checks its input, then
 * alters state.operazioni, then calls applyPlan to rebuild state.colori. Because of that order, a
 * throw or a bad index leaves both the list and the path colours as they were. selectOperation
 * works the other way: it loads one operation into the colour slots and works out the bar values
 * and edit texts that show its range.
 */
#include "plan/OperationList.h"

#include "colour/Gradient.h"
#include "model/Rounding.h"
#include "plan/EditorRules.h"
#include "plan/PlanColours.h"

#include <algorithm>
#include <limits>

namespace pigmenta {

namespace {

bool isIndex(const WorkingState& state, std::ptrdiff_t k) {
    // The index is signed, so -1 or any other negative value is refused before the unsigned
    // comparison.
    return k >= 0 && static_cast<std::size_t>(k) < state.operazioni.size();
}

}  // namespace

bool isZeroMix(const coloreMYC& c) { return c.M == 0 && c.Y == 0 && c.C == 0; }

operazione readOperation(const EditorValues& values) {
    operazione op;
    op.Colore1 = values.coloreA;
    op.colore2 = values.coloreB;
    op.combocolore = static_cast<std::uint8_t>(values.ComboColore);
    op.comboestrusore = static_cast<std::uint8_t>(values.Combo_estrusore);
    // Edit2 is read before Edit3, so when neither can be read, the start's error is the one
    // reported.
    op.layer_inizio = readLayerText(values.Edit2);
    op.Layer_fine = readLayerText(values.Edit3);
    op.checkGradiente = values.Check_gradiente;
    // A gradient whose ends coincide would divide by zero on its first point;
    // refusing it here keeps the list and the path untouched.
    if (op.checkGradiente && gradientEndLayer(op) == op.layer_inizio) throw GradientRangeError();
    // Marlin divides the weights by their largest: 0/0/0 is no mix at all.
    if (op.checkGradiente ? isZeroMix(op.Colore1) || isZeroMix(op.colore2)
                          : (op.combocolore == 0 && isZeroMix(op.Colore1)) ||
                                (op.combocolore == 1 && isZeroMix(op.colore2)))
        throw ZeroMixError();
    return op;
}

std::string operationCaption(std::size_t index) {
    return "Operazione " + std::to_string(index + 1);
}

void applyPlan(WorkingState& state) { state.colori = planColours(state); }

void setOperations(WorkingState& state, Lista_operazioni operations) {
    state.operazioni = std::move(operations);
    applyPlan(state);
}

std::size_t addOperation(WorkingState& state, const EditorValues& values, std::size_t itemCount) {
    const operazione op = readOperation(values);
    // Resizing to itemCount + 1 puts the new entry at index itemCount. For example, a list of 3
    // with itemCount 3 grows to 4. A smaller itemCount drops the entries after it, and a larger
    // one pads the list with default operations.
    state.operazioni.resize(itemCount + 1);
    state.operazioni[itemCount] = op;
    applyPlan(state);
    return itemCount;
}

bool modifyOperation(WorkingState& state, std::ptrdiff_t k, const EditorValues& values) {
    if (!isIndex(state, k)) return false;
    // readOperation runs before the assignment, so a throw leaves the entry unchanged.
    state.operazioni[static_cast<std::size_t>(k)] = readOperation(values);
    applyPlan(state);
    return true;
}

bool removeOperation(WorkingState& state, std::ptrdiff_t k) {
    if (!isIndex(state, k)) return false;
    state.operazioni.erase(state.operazioni.begin() + k);
    applyPlan(state);
    return true;
}

void clearOperations(WorkingState& state) {
    state.operazioni.clear();
    applyPlan(state);
}

std::optional<Selection> selectOperation(WorkingState& state, std::ptrdiff_t k, double bar_daMax,
                                         double bar_AMax) {
    if (!isIndex(state, k)) return std::nullopt;
    const operazione& op = state.operazioni[static_cast<std::size_t>(k)];
    state.coloreA = op.Colore1;
    state.coloreB = op.colore2;

    ScrollBarState da{bar_daMax, 0};
    ScrollBarState a{bar_AMax, 0};
    // Example: bar_daMax 39 and layer_inizio 50 give -11, which is kept at 0, so Edit2 shows 39
    // instead of the stored 50.
    da.value = keptValue(da, roundHalfEven(da.max - op.layer_inizio));
    a.value = keptValue(a, roundHalfEven(a.max - op.Layer_fine));

    Selection s;
    s.bar_daValue = da.value;
    s.bar_AValue = a.value;
    s.Check_gradiente = op.checkGradiente;
    s.Combo_estrusore = op.comboestrusore;
    s.ComboColore = op.combocolore;
    s.Edit2 = std::to_string(shownLayer(da));
    s.Edit3 = std::to_string(shownLayer(a));
    return s;
}

}  // namespace pigmenta
