#include "colour/DisplayColour.h"

#include "model/Rounding.h"

namespace pigmenta {

namespace {

std::uint8_t lowByte(double channel) { return static_cast<std::uint8_t>(roundToInt(channel)); }

// One corner of the RYB cube: which factor of each component it takes
// (true: the share itself, false: one minus it) and its RGB value.
struct Corner {
    bool m, c, y;
    double rgb[3];
};

constexpr Corner kCorners[8] = {
    {false, false, false, {1, 1, 1}},
    {true, false, false, {1, 0, 0}},
    {false, true, false, {0.163, 0.373, 0.6}},
    {true, true, false, {0.5, 0.5, 0}},
    {false, false, true, {1, 1, 0}},
    {true, false, true, {1, 0.5, 0}},
    {false, true, true, {0, 0.66, 0.2}},
    {true, true, true, {0.2, 0.094, 0}},
};

coloreRGB ryb(const coloreMYC& col) {
    const double m = col.M / 100, y = col.Y / 100, c = col.C / 100;
    double sum[3] = {0, 0, 0};
    for (const Corner& k : kCorners) {
        const double fm = k.m ? m : 1 - m;
        const double fc = k.c ? c : 1 - c;
        const double fy = k.y ? y : 1 - y;
        for (int ch = 0; ch < 3; ++ch) {
            // The order of the products matters to the last bit: fm x value x fc x fy,
            // a value of 1 not multiplied in, a value of 0 giving exactly 0.
            const double v = k.rgb[ch];
            double term;
            if (v == 0) term = 0;
            else if (v == 1) term = fm * fc * fy;
            else term = fm * v * fc * fy;
            sum[ch] += term;
        }
    }
    return {lowByte(sum[0] * 255), lowByte(sum[1] * 255), lowByte(sum[2] * 255)};
}

coloreRGB myc(const coloreMYC& col) {
    return {lowByte((100 - col.C) * 255 / 100), lowByte((100 - col.M) * 255 / 100),
            lowByte((100 - col.Y) * 255 / 100)};
}

}  // namespace

coloreRGB MYCToRGB(const coloreMYC& c, PaletteModel model) {
    return model == PaletteModel::RYB ? ryb(c) : myc(c);
}

}  // namespace pigmenta
