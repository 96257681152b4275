#include "plan/OperationList.h"

#include "colour/Gradient.h"
#include "model/Rounding.h"
#include "plan/EditorRules.h"

#include <algorithm>
#include <limits>

namespace pigmenta {

namespace {

// The layer at which a gradient reaches its end colour. An added gradient
// reaches it on the layer after the range; the largest end layer has no such
// layer in 32 bits and keeps its own number.
std::int32_t gradientEnd(const operazione& op, PlanAction action) {
    if (action == PlanAction::Modify) return op.Layer_fine;
    if (op.Layer_fine == std::numeric_limits<std::int32_t>::max()) return op.Layer_fine;
    return op.Layer_fine + 1;
}

// Index in `list_punti` of the first point of `layer`. A layer outside the
// index (below 0, above last + 1) is looked up as the nearest one inside it.
std::size_t firstPointOf(const WorkingState& state, std::int64_t layer) {
    const auto& index = state.posizione_layer;
    const std::int64_t top = static_cast<std::int64_t>(index.size()) - 1;
    const std::int32_t entry = index[static_cast<std::size_t>(std::clamp<std::int64_t>(layer, 0, top))];
    return entry < 0 ? 0 : static_cast<std::size_t>(entry);
}

// The points a walk covers, as [begin, end): from the first point of
// `fromLayer` to the first point of `toLayer`, both included. The first point
// of last + 1 lies one past the end point, so a walk to it ends at the end point.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

Span walkSpan(const WorkingState& state, std::int64_t fromLayer, std::int64_t toLayer) {
    const std::size_t n = state.list_punti.size();
    if (n == 0 || state.posizione_layer.empty()) return {};
    const std::size_t inizio = firstPointOf(state, fromLayer);
    const std::size_t fine = std::min(firstPointOf(state, toLayer), n - 1);
    if (inizio > fine) return {};
    return {inizio, fine + 1};
}

void paintGradient(WorkingState& state, Span span, const operazione& op, std::int32_t alLayer) {
    for (std::size_t i = span.begin; i < span.end; ++i) {
        Punto& p = state.list_punti[i];
        if (p.estrusore == op.comboestrusore)
            p.colore = gradiente(op.Colore1, op.colore2, op.layer_inizio, alLayer, p.Layer);
    }
}

void paintInitial(WorkingState& state, Span span) {
    for (std::size_t i = span.begin; i < span.end; ++i) {
        Punto& p = state.list_punti[i];
        p.colore = p.estrusore == 0 ? state.coloreA_iniziale : state.coloreB_iniziale;
    }
}

bool isIndex(const WorkingState& state, std::ptrdiff_t k) {
    return k >= 0 && static_cast<std::size_t>(k) < state.operazioni.size();
}

}  // namespace

operazione readOperation(const EditorValues& values, PlanAction action) {
    operazione op;
    op.Colore1 = values.coloreA;
    op.colore2 = values.coloreB;
    op.combocolore = static_cast<std::uint8_t>(values.ComboColore);
    op.comboestrusore = static_cast<std::uint8_t>(values.Combo_estrusore);
    op.layer_inizio = readLayerText(values.Edit2);
    op.Layer_fine = readLayerText(values.Edit3);
    op.checkGradiente = values.Check_gradiente;
    // A gradient whose ends coincide would divide by zero on its first point;
    // refusing it here keeps the list and the path untouched.
    if (op.checkGradiente && gradientEnd(op, action) == op.layer_inizio)
        throw GradientRangeError();
    return op;
}

std::string operationCaption(std::size_t index) {
    return "Operazione " + std::to_string(index + 1);
}

std::size_t addOperation(WorkingState& state, const EditorValues& values, std::size_t itemCount) {
    operazione op = readOperation(values, PlanAction::Add);
    state.operazioni.resize(itemCount + 1);
    state.operazioni[itemCount] = op;

    const Span span = walkSpan(state, op.layer_inizio, std::int64_t{op.Layer_fine} + 1);
    if (op.checkGradiente) {
        paintGradient(state, span, op, gradientEnd(op, PlanAction::Add));
    } else if (op.combocolore == 0 || op.combocolore == 1) {
        const std::uint8_t tool = op.combocolore;
        const coloreMYC& colour = tool == 0 ? op.Colore1 : op.colore2;
        for (std::size_t i = span.begin; i < span.end; ++i) {
            Punto& p = state.list_punti[i];
            if (p.estrusore == tool) p.colore = colour;
        }
    }
    return itemCount;
}

bool modifyOperation(WorkingState& state, std::ptrdiff_t k, const EditorValues& values) {
    if (!isIndex(state, k)) return false;
    const operazione op = readOperation(values, PlanAction::Modify);
    state.operazioni[static_cast<std::size_t>(k)] = op;

    const Span span = walkSpan(state, op.layer_inizio, op.Layer_fine);
    if (op.checkGradiente) {
        paintGradient(state, span, op, gradientEnd(op, PlanAction::Modify));
    } else {
        for (std::size_t i = span.begin; i < span.end; ++i) {
            Punto& p = state.list_punti[i];
            p.colore = p.estrusore == 0 ? op.Colore1 : op.colore2;
        }
    }
    return true;
}

bool removeOperation(WorkingState& state, std::ptrdiff_t k, std::string_view Edit2,
                     std::string_view Edit3) {
    if (!isIndex(state, k)) return false;
    const std::int32_t start = readLayerText(Edit2);
    const std::int32_t end = readLayerText(Edit3);
    paintInitial(state, walkSpan(state, start, end));
    state.operazioni.erase(state.operazioni.begin() + k);
    return true;
}

void clearOperations(WorkingState& state) {
    const std::size_t n = state.list_punti.size();
    if (n < 2) return;
    paintInitial(state, Span{0, n - 1});
}

std::optional<Selection> selectOperation(WorkingState& state, std::ptrdiff_t k, double bar_daMax,
                                         double bar_AMax) {
    if (!isIndex(state, k)) return std::nullopt;
    const operazione& op = state.operazioni[static_cast<std::size_t>(k)];
    state.coloreA = op.Colore1;
    state.coloreB = op.colore2;

    ScrollBarState da{bar_daMax, 0};
    ScrollBarState a{bar_AMax, 0};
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
