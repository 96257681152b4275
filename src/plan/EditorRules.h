// The rules of the range editor: the two vertical scroll bars `bar_da` (start
// layer) and `bar_A` (end layer), their edit boxes `Edit2` ("Da:") and `Edit3`
// ("A:"), and the item lists of `ComboColore` and `Combo_estrusore`.
//
// Each window handler reads its controls, makes one call, writes back what the
// call returns:
//
//   bar_daChange          RangeWrites w = bar_daChange(state.barra, readRange());
//   bar_AChange           RangeWrites w = bar_AChange(state.barra, readRange());
//   Edit2ChangeTracking   RangeWrites w = Edit2ChangeTracking(state.barra, readRange());
//   Edit3ChangeTracking   RangeWrites w = Edit3ChangeTracking(state.barra, readRange());
//       then: { MuteGuard mute(state.barra); write w's controls; }  if (w.redraw) redraw.
//       The edit rules throw ConversionError for a text that is no integer: show
//       it in the error dialog and write nothing (the text stays as typed).
//   Check_gradienteChange GradientToggle t = gradientToggled(ticked, state.N_estrusori);
//   after a load          RangeControls r = initialRange(state.cont_layer), written
//                         under a MuteGuard; comboColoreItems(false, N_estrusori) and
//                         comboEstrusoreItems(N_estrusori) fill the combo boxes.
//
// A scroll bar here holds a double, as the rules are worked out on real values:
// a QScrollBar's int converts exactly, and fractional values still give the
// right layer (rounded ties to even).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pigmenta {

// A range scroll bar. Its minimum is always 0; it keeps its value between 0 and
// `max`. The top of the vertical bar (value 0) is its highest layer.
struct ScrollBarState {
    double max = 0;
    double value = 0;

    friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

// The layer a bar shows: max - value, rounded to the nearest integer, ties to even
// (max 40, value 12.5 -> 28; value 13.5 -> 26).
std::int32_t shownLayer(const ScrollBarState& bar);

// The value a bar ends up with when `value` is written into it: kept within
// 0 and its max (a bar whose max is below 0 holds its max).
double keptValue(const ScrollBarState& bar, double value);

// The text of a range edit as a layer number: a decimal integer (leading blanks
// and a sign allowed, nothing after the digits, within 32 bits).
// Throws ConversionError ("'%s' is not a valid integer value") for any other
// text: an empty text, a lone "-", letters, a hexadecimal prefix.
std::int32_t readLayerText(std::string_view text);

// The four range controls as the window shows them.
struct RangeControls {
    ScrollBarState bar_da;
    ScrollBarState bar_A;
    std::string Edit2;
    std::string Edit3;

    friend bool operator==(const RangeControls&, const RangeControls&) = default;
};

// What a range handler writes: only the controls whose value or text changes
// are set. `redraw` asks for a redraw of the 3D view.
struct RangeWrites {
    std::optional<double> bar_daValue;
    std::optional<double> bar_AValue;
    std::optional<std::string> Edit2;
    std::optional<std::string> Edit3;
    bool redraw = false;

    bool any() const { return bar_daValue || bar_AValue || Edit2 || Edit3; }
    // `range` with these writes applied (bar values kept within their bars).
    RangeControls appliedTo(RangeControls range) const;
};

// The range a load leaves: bar_da max cont_layer - 2 with the value at its max
// (layer 0), bar_A max cont_layer - 1 with value 0 (the last layer), Edit2 "0",
// Edit3 the last layer number. `cont_layer` is the last layer number + 1.
RangeControls initialRange(std::int32_t cont_layer);

// `bar_da` changed; `range` holds the controls after the change. With `barra`
// set it only asks for a redraw. Otherwise, when the start layer is not below
// the end layer, bar_A moves so that the end layer is start + 1; both edits take
// the layers the bars show. Never throws.
RangeWrites bar_daChange(bool barra, const RangeControls& range);

// `bar_A` changed. With `barra` set it only asks for a redraw. Otherwise an end
// layer of 0 is put back to 1 (bar_A at max - 1); when the end layer is not
// above the start layer, bar_da moves so that the start layer is end - 1; both
// edits take the layers the bars show. Never throws.
RangeWrites bar_AChange(bool barra, const RangeControls& range);

// `Edit2` changed (typed or pasted). Nothing with `barra` set or an empty Edit2.
// Reads Edit2 then Edit3 (throws ConversionError for the first that is no
// integer, an empty Edit3 included). A start not below the end changes nothing.
// Otherwise a negative start becomes "0", and both bars take the edits' layers
// (bar value = max - layer, kept within the bar); a redraw is asked for.
RangeWrites Edit2ChangeTracking(bool barra, const RangeControls& range);

// `Edit3` changed. Nothing with `barra` set or an empty Edit3. Reads Edit3 then
// Edit2 (throws ConversionError as above). An end not above the start changes
// nothing. Otherwise an end below 1 becomes "1", then an end above bar_A's max
// becomes that max (the last layer); both bars take the edits' layers; a redraw
// is asked for.
RangeWrites Edit3ChangeTracking(bool barra, const RangeControls& range);

// The items of `ComboColore`: "Colore 1", "Colore 2" for a gradient; otherwise
// "Estrusore 1", and "Estrusore 2" as well when the file has two tools.
std::vector<std::string> comboColoreItems(bool gradiente, std::uint8_t N_estrusori);

// The items of `Combo_estrusore`: "E0", and "E1" as well when the file has two tools.
std::vector<std::string> comboEstrusoreItems(std::uint8_t N_estrusori);

// What `Check_gradienteChange` sets: `Combo_estrusore` enabled exactly for a
// gradient, `ComboColore`'s items rebuilt, both item indices 0, a redraw.
struct GradientToggle {
    bool Combo_estrusoreEnabled = false;
    std::vector<std::string> ComboColoreItems;
    int ComboColoreIndex = 0;
    int Combo_estrusoreIndex = 0;
    bool redraw = true;
};
GradientToggle gradientToggled(bool gradiente, std::uint8_t N_estrusori);

// Sets a mute flag (`barra`) for its lifetime and puts back its former value at
// the end, so that the change handlers of the controls written meanwhile skip
// their work, also when one guarded write leads to another.
class MuteGuard {
public:
    explicit MuteGuard(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~MuteGuard() { flag_ = before_; }
    MuteGuard(const MuteGuard&) = delete;
    MuteGuard& operator=(const MuteGuard&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace pigmenta
