/*
 * Puts a WorkingState into its start-up values, overwriting what it held before.
 */
#include "model/WorkingState.h"

#include "colour/Palettes.h"

namespace pigmenta {

void startUp(WorkingState& state) {
    state.barra = false;
    state.coloreA_iniziale = coloreMYC{100, 0, 0, "0"};
    state.coloreB_iniziale = coloreMYC{0, 100, 0, "0"};
    // The slots copy the initial colours, so those must be set first.
    state.coloreA = state.coloreA_iniziale;
    state.coloreB = state.coloreB_iniziale;
    state.rig.setStandardPose();
    state.lista_colori = buildBasePalette();
    state.lista_colori_1 = buildFullPalette();
}

}  // namespace pigmenta
