// The five actions on the colour plan: add, modify, remove, clear and select.
// Add and Modify write an operation's colours into the points of its range at
// once; Remove and Clear put the initial colours back. Nothing re-applies the
// list: the colours in `list_punti` are the result of the edits in the order
// they were made.
//
// Each window handler shows the busy message, reads its controls, makes one
// call, then updates the list box and the buttons:
//
//   AggiungiClick   std::size_t k = addOperation(state, editorValues(), list_operazioni->count());
//                   append operationCaption(k); enable Salva and svuota; clear the
//                   selection; disable rimuovi and Modifica.
//   ModificaClick   if (modifyOperation(state, currentRow, editorValues())) ...
//                   disable rimuovi and Modifica; clear the selection; redraw.
//   rimuoviClick    if (removeOperation(state, currentRow, Edit2 text, Edit3 text)):
//                   delete item k, re-caption items k.. with operationCaption;
//                   Salva and svuota enabled exactly when items remain; redraw.
//   svuotaClick     clearOperations(state); empty the list box; disable svuota,
//                   Modifica, rimuovi and Salva; redraw.
//   list_operazioniItemClick
//                   if (auto s = selectOperation(state, row, bar_da max, bar_A max)):
//                   under a MuteGuard on state.barra write the bars, Check_gradiente,
//                   then the two item indices, the colour wells and the edits;
//                   enable rimuovi and Modifica.
//
// Add, Modify and Remove read and check everything before they change anything:
// when they throw (ConversionError for a range text that is no integer,
// GradientRangeError for a gradient whose two ends coincide) the list and the
// tool path are exactly as before; hide the busy message and show the error.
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

// Which action the operation is read for: the gradient of an added operation
// reaches its end colour on the layer after the range, that of a modified one
// on the range's last layer.
enum class PlanAction { Add, Modify };

// The operation the editor describes. Reads Edit2 then Edit3 as decimal
// integers (readLayerText: throws ConversionError for the first that is not
// one). For a gradient, throws GradientRangeError when its ends coincide
// (Add: start == end + 1; Modify: start == end). A plain operation's range is
// stored as typed, in order or not. Combo indices are stored as their 8-bit
// values (-1, an empty combo, becomes 255 and matches no tool).
operazione readOperation(const EditorValues& values, PlanAction action);

// "Operazione " followed by index + 1: the caption of list item `index`.
std::string operationCaption(std::size_t index);

// Add: reads the operation (may throw; nothing changed then), sets the length
// of `operazioni` to `itemCount` + 1 (`itemCount`: the list box's items before
// the add), fills the new last entry and re-colours the points from the first
// point of the start layer to the first point of layer end + 1 (the end point
// included when the end is the last layer): a gradient gives the points of its
// tool gradiente(coloreA, coloreB, start, end + 1, point's Layer); a plain
// operation gives tool 0 coloreA (ComboColore 0) or tool 1 coloreB (ComboColore 1).
// Returns the new item's index, `itemCount`.
std::size_t addOperation(WorkingState& state, const EditorValues& values, std::size_t itemCount);

// Modify operation k: nothing (false) when k is not an index of `operazioni`.
// Otherwise reads the operation (may throw; nothing changed then), overwrites
// entry k and re-colours the points from the first point of the start layer to
// the first point of the end layer: a gradient as Add but reaching coloreB on
// the end layer; a plain operation gives every point of the range its tool's
// slot (tool 0 coloreA, tool 1 coloreB). Returns true.
bool modifyOperation(WorkingState& state, std::ptrdiff_t k, const EditorValues& values);

// Remove operation k over the range typed in the edits: nothing (false) when k
// is not an index of `operazioni`. Otherwise reads both texts (may throw;
// nothing changed then), gives the points from the first point of the start
// layer to the first point of the end layer the initial colour of their tool
// (earlier operations are not re-applied), and removes entry k, moving the later
// entries up by one. Returns true.
bool removeOperation(WorkingState& state, std::ptrdiff_t k, std::string_view Edit2,
                     std::string_view Edit3);

// Clear: every point but the end point takes the initial colour of its tool.
// `operazioni` keeps its entries; the next Add cuts it to the list's count.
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
