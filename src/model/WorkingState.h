// The one set of working data: owned by the main window (or by the command
// line) for the whole run and shared by every feature.
#pragma once

#include "colour/DisplayColour.h"
#include "gcode/LayerStart.h"
#include "gcode/OutputSettings.h"
#include "gcode/SlicerFamily.h"
#include "model/LineStore.h"
#include "model/PlanColours.h"
#include "model/PointList.h"
#include "model/Records.h"
#include "preview/CameraRig.h"

#include <cstdint>
#include <vector>

namespace pigmenta {

struct WorkingState {
    // Colour slots: slot 1 and slot 2 of the editor.
    coloreMYC coloreA;
    coloreMYC coloreB;
    // The colours every point of tool 0 and tool 1 starts with.
    coloreMYC coloreA_iniziale;
    coloreMYC coloreB_iniziale;

    // What a load builds.
    PointList list_punti;                        // the tool path; its last point is the end point
    LineStore codice;                            // every line of the file, in order
    std::vector<std::int32_t> posizione_layer;   // layer number -> index of its first point
    std::uint8_t N_estrusori = 0;                // 1 or 2 after a load
    std::int32_t cont_layer = 0;                 // last layer number + 1, after a load
    const SlicerFamily* family = nullptr;        // the slicer family of the loaded file
    PathBounds bounds;                           // around the path's printed points
    std::vector<LayerStart> layerStarts;         // where each layer of the loaded file starts

    // The colour plan, its colours on the path (applyPlan keeps them in step
    // with the list), and how a save writes it.
    Lista_operazioni operazioni;
    PlanColours colori;
    OutputSettings output;

    // Swatch palettes, built once at start-up.
    std::vector<coloreMYC> lista_colori;
    std::vector<coloreMYC> lista_colori_1;

    // Set while the program itself writes the range and sensitivity controls,
    // so that their change handlers do not echo each other.
    bool barra = false;

    // Display model of the colours; the window's radio buttons set it.
    PaletteModel modello = PaletteModel::RYB;

    // The 3D view's camera.
    CameraRig rig;
};

// The start-up values: barra false, the initial colours M 100 and Y 100 (check
// "0"), both slots copies of them, both palettes built, the standard pose.
void startUp(WorkingState& state);

}  // namespace pigmenta
