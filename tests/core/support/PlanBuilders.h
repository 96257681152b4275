// Operations for the tests' plans: as the editor gives them (EditorValues,
// layers as typed texts) and as the list stores them (operazione), plain or
// gradient, with a few named colours.
#pragma once

#include "model/Records.h"
#include "plan/OperationList.h"

#include <cstdint>
#include <string>
#include <utility>

namespace testsupport {

inline const pigmenta::coloreMYC kGrey{30, 30, 40, "0"};
inline const pigmenta::coloreMYC kCyan{0, 0, 100, "0"};
inline const pigmenta::coloreMYC kMagenta{100, 0, 0, "0"};
inline const pigmenta::coloreMYC kYellow{0, 100, 0, "0"};
inline const pigmenta::coloreMYC kOrange{40, 60, 0, "0"};

// The editor's values of a plain operation of `tool` (its colour combo) over
// layers `from`..`to` as typed, with colour slots `a` and `b`.
inline pigmenta::EditorValues plainValues(int tool, std::string from, std::string to, const pigmenta::coloreMYC& a,
                                          const pigmenta::coloreMYC& b) {
    pigmenta::EditorValues v;
    v.Edit2 = std::move(from);
    v.Edit3 = std::move(to);
    v.ComboColore = tool;
    v.coloreA = a;
    v.coloreB = b;
    return v;
}

// The editor's values of a gradient on `tool` over layers `from`..`to` as
// typed, from `first` to `second`.
inline pigmenta::EditorValues gradientValues(int tool, std::string from, std::string to,
                                             const pigmenta::coloreMYC& first, const pigmenta::coloreMYC& second) {
    pigmenta::EditorValues v;
    v.Edit2 = std::move(from);
    v.Edit3 = std::move(to);
    v.Check_gradiente = true;
    v.Combo_estrusore = tool;
    v.coloreA = first;
    v.coloreB = second;
    return v;
}

// A plain operation giving `tool` colour `c` on layers `from`..`to`; the
// other slot holds magenta (slot 1) or yellow (slot 2).
inline pigmenta::EditorValues plainOp(int tool, int from, int to, const pigmenta::coloreMYC& c) {
    return plainValues(tool, std::to_string(from), std::to_string(to), tool == 0 ? c : kMagenta,
                       tool == 1 ? c : kYellow);
}

// A gradient on `tool` over layers `from`..`to`, from `a` to `b`.
inline pigmenta::EditorValues gradientOp(int tool, int from, int to, const pigmenta::coloreMYC& a,
                                         const pigmenta::coloreMYC& b) {
    return gradientValues(tool, std::to_string(from), std::to_string(to), a, b);
}

// A stored plain operation giving `tool` colour `c` on layers `from`..`to`;
// the other tool's slot holds `other`.
inline pigmenta::operazione plainOperation(int tool, std::int32_t from, std::int32_t to,
                                           const pigmenta::coloreMYC& c, const pigmenta::coloreMYC& other) {
    pigmenta::operazione op;
    op.combocolore = static_cast<std::uint8_t>(tool);
    op.layer_inizio = from;
    op.Layer_fine = to;
    (tool == 0 ? op.Colore1 : op.colore2) = c;
    (tool == 0 ? op.colore2 : op.Colore1) = other;
    return op;
}

// A stored gradient on `tool` over layers `from`..`to`, from `first` to `second`.
inline pigmenta::operazione gradientOperation(int tool, std::int32_t from, std::int32_t to,
                                              const pigmenta::coloreMYC& first, const pigmenta::coloreMYC& second) {
    pigmenta::operazione op;
    op.checkGradiente = true;
    op.comboestrusore = static_cast<std::uint8_t>(tool);
    op.layer_inizio = from;
    op.Layer_fine = to;
    op.Colore1 = first;
    op.colore2 = second;
    return op;
}

}  // namespace testsupport
