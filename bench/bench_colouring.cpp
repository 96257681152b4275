// Time of one colouring pass of the 3D view over one million segments.
#include "colour/DisplayColour.h"
#include "model/PointList.h"
#include "preview/SegmentColouring.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace pigmenta;

namespace {

// With 250 layers each layer gets 4000 points, so 10 rings of 400; each ring's first point is a
// travel, leaving 3990 drawable per layer and 997,500 in all before the top-up.
constexpr int kSegments = 1'000'000;
constexpr int kLayers = 250;
constexpr int kPasses = 15;

// Rings of short segments, layer by layer, two tools taking turns every ring
// and a travel move before each ring; a few planned colours per layer.
PointList makePath() {
    PointList points;
    // The loop makes 1,000,000 points and the top-up 2,500 more, so the reserve of 1,020,008 takes
    // the whole path without growing.
    points.reserve(kSegments + kSegments / 50 + 8);
    const int perLayer = kSegments / kLayers;
    const int perRing = 400;
    int made = 0;
    for (int layer = 0; layer < kLayers; ++layer) {
        for (int k = 0; k < perLayer; ++k) {
            // Rings 0 to 9 widen by 0.05 each, and ring % 2 switches the tool, so neighbouring
            // rings alternate tools.
            const int ring = k / perRing;
            const int step = k % perRing;
            const double angle = 2 * 3.141592653589793 * step / perRing;
            const double radius = 1.0 + 0.05 * ring;
            Punto p;
            p.Coordinate = {static_cast<float>(radius * std::cos(angle)),
                            static_cast<float>(radius * std::sin(angle)), layer * 0.01f};
            p.Layer = layer;
            p.estrusore = static_cast<std::uint8_t>(ring % 2);
            p.start = step == 0;  // travel to the ring's first point
            points.push_back(p);
            // Only points that are not travels add to the count the top-up completes.
            if (!p.start) ++made;
        }
    }
    // Top up with plain segments so exactly kSegments are drawable.
    while (made < kSegments) {
        // Each extra point copies the last one and moves 0.01 along X, so it continues the final
        // ring as a short drawn segment rather than starting a new one.
        Punto p = points.back();
        p.start = false;
        p.Coordinate.X += 0.01f;
        points.push_back(p);
        ++made;
    }
    return points;
}

// Seven planned colours, layer by layer, for both tools.
PlanColours makeColours() {
    PlanColours c;
    // Entries 0 and 1 are the two tool colours; the seven made below sit at indices 2 to 8, which
    // is why layerColour adds 2.
    c.colours = {coloreMYC{100, 0, 0, "0"}, coloreMYC{0, 100, 0, "0"}};
    for (int k = 0; k < 7; ++k) c.colours.push_back(coloreMYC{k * 10.0, 100 - k * 10.0, 0, "0"});
    for (int t = 0; t < 2; ++t)
        for (int layer = 0; layer < kLayers; ++layer) {
            // Layer 9, for example, takes index 2 + 9 % 7 = 4; both tools get the same colour and
            // operation 0 on every layer.
            c.layerColour[t].push_back(2 + layer % 7);
            c.layerOperation[t].push_back(0);
        }
    return c;
}

// Every pass writes into the same out buffer, which must already hold one entry per segment of
// ends; only the fastest pass is kept, and the visible count comes from the last pass's output.
double bestPassMs(const PointList& points, const PlanColours& colori, const std::vector<std::uint32_t>& ends,
                  const PreviewSettings& s, std::vector<std::uint32_t>& out, std::size_t& visible) {
    double best = 1e300;
    for (int i = 0; i < kPasses; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        colourSegments(points, colori, ends, s, out);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    visible = static_cast<std::size_t>(std::count_if(out.begin(), out.end(),
                                                     [](std::uint32_t c) { return c != kHiddenSegment; }));
    return best;
}

}  // namespace

int main() {
    const PointList points = makePath();
    const PlanColours colori = makeColours();
    const auto t0 = std::chrono::steady_clock::now();
    // Worked out once and timed apart from the passes, since the colouring passes only read it.
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    const auto t1 = std::chrono::steady_clock::now();
    // The one output buffer is sized here and reused by every scenario.
    std::vector<std::uint32_t> out(ends.size());
    std::printf("path: %zu points, %zu segments; drawableSegments once per load: %.2f ms\n", points.size(),
                ends.size(), std::chrono::duration<double, std::milli>(t1 - t0).count());

    struct Scenario {
        const char* name;
        PreviewSettings s;
    };
    PreviewSettings plain;
    plain.coloreA = coloreMYC{100, 0, 0, "0"};
    plain.coloreB = coloreMYC{0, 100, 0, "0"};
    plain.inizio = 0;
    plain.fine = -1;
    plain.sensibilita = 10;

    // Each scenario copies an earlier one and changes only a few fields, so the printed times
    // differ in just those settings.
    PreviewSettings slot = plain;
    slot.inizio = 50;
    slot.fine = 200;
    slot.comboColore = 0;

    PreviewSettings gradient = plain;
    gradient.inizio = 0;
    gradient.fine = kLayers - 1;
    gradient.gradiente = true;
    gradient.comboEstrusore = 1;

    PreviewSettings myc = gradient;
    // Differs from the gradient scenario only in the palette model, so these two lines compare RYB
    // and MYC directly.
    myc.modello = PaletteModel::MYC;

    PreviewSettings none = plain;
    none.sensibilita = 0;

    const Scenario scenarios[] = {
        {"planned colours only (RYB)", plain},
        {"range 50..200 in slot 1 (RYB)", slot},
        {"gradient over every layer, tool 1 (RYB)", gradient},
        {"gradient over every layer, tool 1 (MYC)", myc},
        {"sensitivity 0 (all hidden)", none},
    };
    for (const Scenario& sc : scenarios) {
        std::size_t visible = 0;
        const double ms = bestPassMs(points, colori, ends, sc.s, out, visible);
        std::printf("colouring pass, 1M segments, %-42s best of %d: %7.2f ms (%zu drawn)\n", sc.name, kPasses, ms,
                    visible);
    }
    return 0;
}
