// The five actions on the colour plan: add, modify, remove, clear and select.
// The list is the plan: after every change the colours of the tool path are
// what applying the list's operations in order to the initial colours gives
// (applyPlan), so an edit leaves nothing behind and a removal takes away only
// that operation's effect.
//
// Add and Modify read and check everything before they change anything: when
// they throw (ConversionError for a range text that is no integer,
// GradientRangeError for a gradient whose two ends coincide, ZeroMixError for
// a colour with no filament at all) the list and the tool path are exactly as
// before.
#pragma once

#include "model/Records.h"
#include "model/WorkingState.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pigmenta {

// Raised by Add and Modify for a gradient whose start layer and end layer
// (the end + 1 for Add) coincide, before anything has changed.
class GradientRangeError : public std::runtime_error {
public:
    GradientRangeError()
        : std::runtime_error(
              "Intervallo di layer non valido per il gradiente: il layer iniziale e quello "
              "finale coincidono. Controllare i valori di \"Da:\" e \"A:\".") {}
};

// The editor's controls as Add and Modify read them.
struct EditorValues {
    std::string Edit2;             // start layer text
    std::string Edit3;             // end layer text
    bool Check_gradiente = false;  // gradient operation
    int ComboColore = 0;           // item index: plain 0 = tool 0 / slot 1, 1 = tool 1 / slot 2
    int Combo_estrusore = 0;       // item index: the tool a gradient re-colours
    coloreMYC coloreA;             // colour slot 1
    coloreMYC coloreB;             // colour slot 2
};

// Raised by Add and Modify when the colour an operation uses (the plain
// colour of its tool, or either end of a gradient) is 0/0/0: the printer's
// mix of nothing is undefined.
class ZeroMixError : public std::runtime_error {
public:
    ZeroMixError()
        : std::runtime_error(
              "Il colore scelto non contiene alcun filamento (M, Y e C sono tutti 0): la stampante "
              "non può miscelarlo. Scegliere un colore con almeno un canale sopra 0.") {}
};

// The operation the editor describes. Reads Edit2 then Edit3 as decimal
// integers (readLayerText: throws ConversionError for the first that is not
// one). For a gradient, throws GradientRangeError when its ends coincide
// (start == end + 1). Throws ZeroMixError when a colour it uses is 0/0/0. A
// plain operation's range is stored as typed, in order or not. Combo indices
// are stored as their 8-bit values (-1, an empty combo, becomes 255 and
// matches no tool).
operazione readOperation(const EditorValues& values);

// "Operazione " followed by index + 1: the caption of list item `index`.
std::string operationCaption(std::size_t index);

// Re-colours the path from the list: `colori` becomes planColours(state).
void applyPlan(WorkingState& state);

// Replaces the list and re-colours the path from it (undo, plan files, a
// plan restored from a saved file).
void setOperations(WorkingState& state, Lista_operazioni operations);

// Add: reads the operation (may throw; nothing changed then), sets the length
// of `operazioni` to `itemCount` + 1 (`itemCount`: the list box's items before
// the add), fills the new last entry and re-colours the path. Returns
// `itemCount`, the new item's index.
std::size_t addOperation(WorkingState& state, const EditorValues& values, std::size_t itemCount);

// Modify operation k: nothing (false) when k is not an index of `operazioni`.
// Otherwise reads the operation (may throw; nothing changed then), overwrites
// entry k, re-colours the path and returns true.
bool modifyOperation(WorkingState& state, std::ptrdiff_t k, const EditorValues& values);

// Remove operation k: nothing (false) when k is not an index of `operazioni`.
// Otherwise removes entry k, moving the later entries up by one, re-colours
// the path and returns true.
bool removeOperation(WorkingState& state, std::ptrdiff_t k);

// Clear: empties the list; every point takes the initial colour of its tool.
void clearOperations(WorkingState& state);

// What selecting an operation puts back into the editor.
struct Selection {
    double bar_daValue = 0;        // max - layer_inizio, rounded, kept within the bar
    double bar_AValue = 0;         // max - Layer_fine, rounded, kept within the bar
    bool Check_gradiente = false;
    int Combo_estrusore = 0;
    int ComboColore = 0;
    std::string Edit2;             // the layer bar_da then shows
    std::string Edit3;             // the layer bar_A then shows
};

// Select operation k: nothing (no value) when k is not an index of
// `operazioni`. Otherwise copies its colours into the slots `coloreA` and
// `coloreB` and returns the editor's values; the path and the list stay as they are.
std::optional<Selection> selectOperation(WorkingState& state, std::ptrdiff_t k,
                                         double bar_daMax, double bar_AMax);

}  // namespace pigmenta
