/*
 * Pure rules for the range editor: each one takes the controls as read, works on a copy, and
 * differences() turns the copy into writes that name only what changed. A bar's layer runs
 * opposite to its value (layer = max - value), so every write computes max minus the wanted layer,
 * and keptValue holds the result in range. The barra flag is passed in and cuts a rule short,
 * either to a redraw or to nothing.
 */
#include "plan/EditorRules.h"

#include "model/ConversionError.h"
#include "model/Rounding.h"
#include "model/TextRoutines.h"

#include <algorithm>

namespace pigmenta {

std::int32_t shownLayer(const ScrollBarState& bar) {
    return static_cast<std::int32_t>(roundToInt(bar.max - bar.value));
}

double keptValue(const ScrollBarState& bar, double value) {
    // Not std::clamp: a bar of an empty file has a max below its minimum.
    return std::min(std::max(value, 0.0), bar.max);
}

std::int32_t readLayerText(std::string_view text) {
    // Uses the strict decimal reader, so unlike StrToInt it refuses "$10" or "0x10" typed in an
    // edit.
    if (auto v = tryDecimalInt(text)) return *v;
    throw ConversionError(text);
}

RangeControls RangeWrites::appliedTo(RangeControls range) const {
    if (bar_daValue) range.bar_da.value = keptValue(range.bar_da, *bar_daValue);
    if (bar_AValue) range.bar_A.value = keptValue(range.bar_A, *bar_AValue);
    if (Edit2) range.Edit2 = *Edit2;
    if (Edit3) range.Edit3 = *Edit3;
    return range;
}

namespace {

// The writes that turn `before` into `after`, naming only what differs.
RangeWrites differences(const RangeControls& before, const RangeControls& after) {
    RangeWrites w;
    if (after.bar_da.value != before.bar_da.value) w.bar_daValue = after.bar_da.value;
    if (after.bar_A.value != before.bar_A.value) w.bar_AValue = after.bar_A.value;
    if (after.Edit2 != before.Edit2) w.Edit2 = after.Edit2;
    if (after.Edit3 != before.Edit3) w.Edit3 = after.Edit3;
    // A redraw is asked for even when nothing differs.
    w.redraw = true;
    return w;
}

void editsFromBars(RangeControls& range) {
    range.Edit2 = std::to_string(shownLayer(range.bar_da));
    range.Edit3 = std::to_string(shownLayer(range.bar_A));
}

RangeWrites redrawOnly() {
    RangeWrites w;
    w.redraw = true;
    return w;
}

}  // namespace

RangeControls initialRange(std::int32_t cont_layer) {
    RangeControls r;
    // Example with cont_layer 41: bar_da has max 39 and value 39, so it shows layer 0. bar_A has
    // max 40 and value 0, so it shows 40. The start bar can therefore never reach the last layer.
    r.bar_da.max = static_cast<double>(cont_layer) - 2;
    r.bar_da.value = r.bar_da.max;
    r.bar_A.max = static_cast<double>(cont_layer) - 1;
    r.bar_A.value = 0;
    r.Edit2 = "0";
    r.Edit3 = std::to_string(roundToInt(r.bar_A.max));
    return r;
}

RangeWrites bar_daChange(bool barra, const RangeControls& range) {
    if (barra) return redrawOnly();
    RangeControls after = range;
    const std::int32_t da = shownLayer(range.bar_da);
    const std::int32_t a = shownLayer(range.bar_A);
    // With bar_A max 40 and a start of 30, the value becomes 9 and bar_A shows 31. The layers
    // compared are the ones the bars showed as read, before any move.
    if (da >= a)
        after.bar_A.value = keptValue(after.bar_A, roundHalfEven(after.bar_A.max - da - 1.0));
    editsFromBars(after);
    return differences(range, after);
}

RangeWrites bar_AChange(bool barra, const RangeControls& range) {
    if (barra) return redrawOnly();
    RangeControls after = range;
    const std::int32_t da = shownLayer(range.bar_da);
    std::int32_t a = shownLayer(range.bar_A);
    // An end of 0 is lifted to 1 before the comparison below, so the start bar is moved against
    // the corrected end.
    if (a == 0) {
        a = 1;
        after.bar_A.value = keptValue(after.bar_A, after.bar_A.max - 1.0);
    }
    if (a <= da)
        after.bar_da.value = keptValue(after.bar_da, roundHalfEven(after.bar_da.max - a + 1.0));
    editsFromBars(after);
    return differences(range, after);
}

RangeWrites Edit2ChangeTracking(bool barra, const RangeControls& range) {
    if (barra || range.Edit2.empty()) return {};
    std::int32_t start = readLayerText(range.Edit2);
    const std::int32_t end = readLayerText(range.Edit3);
    // Both texts are read before this test, so an unreadable Edit3 throws even when the start
    // alone would be refused. A refused range returns no writes and no redraw.
    if (start >= end) return {};
    RangeControls after = range;
    if (start < 0) {
        start = 0;
        after.Edit2 = "0";
    }
    after.bar_da.value = keptValue(after.bar_da, after.bar_da.max - start);
    after.bar_A.value = keptValue(after.bar_A, after.bar_A.max - end);
    return differences(range, after);
}

RangeWrites Edit3ChangeTracking(bool barra, const RangeControls& range) {
    if (barra || range.Edit3.empty()) return {};
    // Declared as a 64-bit value so that it can take the roundToInt result below without
    // narrowing.
    std::int64_t end = readLayerText(range.Edit3);
    const std::int32_t start = readLayerText(range.Edit2);
    if (end <= start) return {};
    RangeControls after = range;
    if (end < 1) {
        end = 1;
        after.Edit3 = "1";
    }
    if (static_cast<double>(end) > after.bar_A.max) {
        // Example: "99" typed with bar_A max 40 becomes "40", and bar_A gets value 0.
        end = roundToInt(after.bar_A.max);
        after.Edit3 = std::to_string(end);
    }
    after.bar_A.value = keptValue(after.bar_A, after.bar_A.max - static_cast<double>(end));
    after.bar_da.value = keptValue(after.bar_da, after.bar_da.max - start);
    return differences(range, after);
}

std::vector<std::string> comboColoreItems(bool gradiente, std::uint8_t N_estrusori) {
    if (gradiente) return {"Colore 1", "Colore 2"};
    if (N_estrusori == 2) return {"Estrusore 1", "Estrusore 2"};
    return {"Estrusore 1"};
}

std::vector<std::string> comboEstrusoreItems(std::uint8_t N_estrusori) {
    if (N_estrusori == 2) return {"E0", "E1"};
    return {"E0"};
}

GradientToggle gradientToggled(bool gradiente, std::uint8_t N_estrusori) {
    GradientToggle t;
    t.Combo_estrusoreEnabled = gradiente;
    t.ComboColoreItems = comboColoreItems(gradiente, N_estrusori);
    return t;
}

}  // namespace pigmenta
