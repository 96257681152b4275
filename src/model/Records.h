// The records every part of Pigmenta shares. Field names, order and widths are
// fixed: other code (and the plan files of the command line) rely on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pigmenta {

// A mixing colour: the share of each filament channel, in percent (0 to 100).
struct coloreMYC {
    double M = 0;
    double Y = 0;
    double C = 0;
    // Marker text: "0" for start-up and palette colours, empty for gradient
    // results. It travels with the colour; nothing reads it.
    std::string check;

    friend bool operator==(const coloreMYC&, const coloreMYC&) = default;
};

// A display colour, 8 bits per channel.
struct coloreRGB {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;

    friend bool operator==(const coloreRGB&, const coloreRGB&) = default;
};

// A point in view units (one unit is 20 mm of G-code).
struct Point3D {
    float X = 0;
    float Y = 0;
    float Z = 0;

    friend bool operator==(const Point3D&, const Point3D&) = default;
};

// The box around the printed points of a path (the end point left out), in
// view units; `empty` when there are none.
struct PathBounds {
    Point3D min;
    Point3D max;
    bool empty = true;

    friend bool operator==(const PathBounds&, const PathBounds&) = default;
};

// One point of the tool path: 16 bytes, nothing to free. Its planned colour
// is the plan's for its layer and tool (PlanColours::of). The layer, the tool
// and the stroke share four bytes: a path holds millions of points, and every
// byte of them is memory the system must clear before the read writes it.
struct Punto {
    Point3D Coordinate;              // X, Y relative to the path origin; Z absolute
    std::int32_t Layer : 30 = 0;     // layer number in force (kMinPointLayer .. kMaxPointLayer);
                                     // the end point carries last + 1
    std::uint8_t estrusore : 1 = 0;  // tool in force: 0 for T0 (and before any tool line), 1 for T1
    bool start : 1 = false;          // begins a new stroke: no segment is drawn to it
};
static_assert(sizeof(Punto) == 16);
// The layers a point can hold.
inline constexpr std::int32_t kMinPointLayer = -(1 << 29), kMaxPointLayer = (1 << 29) - 1;

// One entry of the colour plan. Note the capitals: `Colore1` but `colore2`,
// `layer_inizio` but `Layer_fine`.
struct operazione {
    std::uint8_t comboestrusore = 0;  // tool of a gradient: 0 = "E0", 1 = "E1"
    coloreMYC Colore1;                // copy of colour slot 1
    coloreMYC colore2;                // copy of colour slot 2
    std::uint8_t combocolore = 0;     // plain: tool and slot; gradient: slot being edited
    std::int32_t layer_inizio = 0;    // first layer of the range
    std::int32_t Layer_fine = 0;      // last layer of the range
    bool checkGradiente = false;      // gradient from Colore1 to colore2

    friend bool operator==(const operazione&, const operazione&) = default;
};

using Lista_operazioni = std::vector<operazione>;

// One entry of the colour schedule built while saving.
struct ordine_layer {
    std::int32_t layer = 0;
    coloreMYC E0;  // colour of tool 0 in this layer
    coloreMYC E1;  // colour of tool 1 in this layer
};

// A channel and its share, ranked while nudging a mix.
struct Max {
    std::string colore;  // "M", "Y" or "C"
    float valore = 0;    // share in percent, single precision
};

}  // namespace pigmenta
