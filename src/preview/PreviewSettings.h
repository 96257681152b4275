// What the editor and the view's controls say at one redraw of the path.
#pragma once

#include "colour/DisplayColour.h"
#include "model/Records.h"

#include <cstdint>
#include <limits>

namespace pigmenta {

struct PreviewSettings {
    // The layer range of the pending edit, already whole numbers: the caller
    // takes bar_da.Max - bar_da.Value and bar_A.Max - bar_A.Value through
    // roundToInt. A range with inizio > fine holds no layer.
    std::int32_t inizio = 0;
    std::int32_t fine = 0;
    bool gradiente = false;      // Check_gradiente ticked
    int comboColore = 0;         // ComboColore item index; -1 when none is selected
    int comboEstrusore = 0;      // Combo_estrusore item index; -1 when none is selected
    coloreMYC coloreA;           // colour slot 1
    coloreMYC coloreB;           // colour slot 2
    double sensibilita = 10;     // bar_sensibilita's value, 0 to 1000, may be fractional
    PaletteModel modello = PaletteModel::RYB;
    // The layer slider beside the view: segments whose first point lies on a
    // later layer are hidden.
    std::int32_t ultimoLayer = std::numeric_limits<std::int32_t>::max();
    // Dim the layers outside inizio .. fine to kDimmed of their brightness.
    bool attenua = false;
};

}  // namespace pigmenta
