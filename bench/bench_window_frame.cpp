// Time of one frame of the 3D path view in a real window (run it under a
// display, e.g. xvfb-run -a -s "-screen 0 1280x1024x24"): a camera move only,
// and a redraw with its colouring pass. The camera is fitted to the path as a
// load fits it, so the model fills the view; the sensitivities are the one a
// load sets from the file and the bar's maximum. A camera move draws the
// lighter frame of a moving camera; the whole path is timed once it rests.
//
// Two paths: the large Benchy fixture's (skipped without the fixtures folder)
// and a larger one made here (~200k points over 320 layers).
#include "app/PathView.h"
#include "gcode/GcodeReader.h"
#include "model/PointList.h"
#include "model/WorkingState.h"
#include "plan/PlanColours.h"
#include "preview/DefaultSensitivity.h"
#include "preview/SegmentColouring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace pigmenta;

namespace {

constexpr const char* kFixture = PIGMENTA_FIXTURES "/cura_5.2.2_UMS5_Griffin_3DBenchy_large.gcode";
constexpr int kLayers = 320;
constexpr int kPointsPerLayer = 640;
constexpr int kFrames = 20;

// A hull-like shell: a rounded box contour that narrows toward the bottom,
// two walls per layer, a travel move before each, two tools taking turns.
PointList makePath() {
    PointList points;
    points.reserve(kLayers * kPointsPerLayer + 1);
    for (int layer = 0; layer < kLayers; ++layer) {
        const double z = 0.15 * (layer + 1) / 20;  // 0.15 mm layers in view units
        const double shrink = 0.75 + 0.25 * std::min(1.0, layer / 80.0);
        for (int wall = 0; wall < 2; ++wall) {
            const int n = kPointsPerLayer / 2;
            for (int k = 0; k < n; ++k) {
                const double a = 2 * 3.141592653589793 * k / (n - 1);
                const double c = std::cos(a), s = std::sin(a);
                // Superellipse of half-widths 1.5 x 0.75 units (60 x 30 mm).
                const double rx = (1.5 - 0.02 * wall) * shrink, ry = (0.75 - 0.02 * wall) * shrink;
                Punto p;
                p.Coordinate = {static_cast<float>(rx * std::copysign(std::pow(std::fabs(c), 0.5), c)),
                                static_cast<float>(ry * std::copysign(std::pow(std::fabs(s), 0.5), s)),
                                static_cast<float>(z)};
                p.Layer = layer;
                p.estrusore = static_cast<std::uint8_t>(wall);
                p.start = k == 0;
                points.push_back(p);
            }
        }
    }
    Punto end = points.back();
    end.start = true;
    end.Layer = kLayers;
    points.push_back(end);
    return points;
}

struct Times {
    double best = 1e300;
    double median = 0;
};

template <typename Step>
Times timeFrames(Step step) {
    for (int i = 0; i < 3; ++i) step(i);  // warm up
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WorkingState state;
    startUp(state);

    PreviewSettings settings;
    settings.inizio = 100;
    settings.fine = 200;
    settings.gradiente = true;
    settings.comboEstrusore = 0;
    settings.coloreA = state.coloreA;
    settings.coloreB = state.coloreB;
    settings.sensibilita = 10;

    QWidget window;
    window.resize(700, 470);
    PathView view(state, &window);
    view.setObjectName("Viewport3D1");
    view.setGeometry(10, 10, 673, 449);
    int passes = 0;
    view.setSettingsProvider([&] {
        ++passes;
        return settings;
    });
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.windowHandle()->isExposed()) {
        std::fprintf(stderr, "no window: run under a display\n");
        return 1;
    }
    view.grabFramebuffer();

    // One path after the other: the fixture (when present), then a larger one made here.
    auto measure = [&](const char* source) {
        settings.sensibilita = defaultSensitivity(state.list_punti);
        QElapsedTimer load;
        load.start();
        view.pathLoaded();
        view.grabFramebuffer();
        const double loadMs = load.nsecsElapsed() / 1e6;
        std::printf("path: %s\n%zu points; first frame after pathLoaded (upload, colouring, draw): %.1f ms\n",
                    source, state.list_punti.size(), loadMs);
        for (const double sensitivity : {settings.sensibilita, 1000.0}) {
            settings.sensibilita = sensitivity;
            view.requestRedraw();
            view.grabFramebuffer();
            const std::vector<std::uint32_t> ends = drawableSegments(state.list_punti);
            std::vector<std::uint32_t> colours(ends.size());
            colourSegments(state.list_punti, state.colori, ends, settings, colours);
            const auto drawn = std::count_if(colours.begin(), colours.end(),
                                             [](std::uint32_t c) { return c != kHiddenSegment; });
            std::printf("sensitivity %-6.0f %td of %zu segments drawn\n", sensitivity, drawn, ends.size());
            const int passesBefore = passes;
            // A camera move as the window makes one: the lighter frame.
            const Times camera = timeFrames([&](int i) {
                state.rig.press(true, 0, 0);
                state.rig.move(true, float(i % 7), 0);
                view.cameraMoved();
                view.grabFramebuffer();
            });
            const int cameraPasses = passes - passesBefore;
            const Times shown = timeFrames([&](int i) {
                state.rig.press(true, 0, 0);
                state.rig.move(true, float(i % 7), 0);
                view.cameraMoved();
                view.repaint();
                QApplication::processEvents();
            });
            // The camera at rest: the whole path.
            QElapsedTimer rest;
            rest.start();
            while (view.moving() && rest.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
            const Times whole = timeFrames([&](int i) {
                state.rig.press(true, 0, 0);
                state.rig.move(true, float(i % 7), 0);
                view.update();
                view.grabFramebuffer();
            });
            const Times recolour = timeFrames([&](int i) {
                settings.coloreA.M = i % 2 ? 100 : 50;
                view.requestRedraw();
                view.grabFramebuffer();
            });
            std::printf("sensitivity %-6.0f camera move (move + paint + read back): best %.1f ms, median %.1f ms"
                        " (%d colouring passes)\n",
                        sensitivity, camera.best, camera.median, cameraPasses);
            std::printf("sensitivity %-6.0f camera move shown in the window (repaint + events): best %.1f ms,"
                        " median %.1f ms\n",
                        sensitivity, shown.best, shown.median);
            std::printf("sensitivity %-6.0f whole path once the camera rests (paint + read back): best %.1f ms,"
                        " median %.1f ms\n",
                        sensitivity, whole.best, whole.median);
            std::printf("sensitivity %-6.0f redraw with colouring pass + upload + paint + read back: best %.1f ms,"
                        " median %.1f ms\n",
                        sensitivity, recolour.best, recolour.median);
        }
    };

    if (std::filesystem::exists(kFixture)) {
        installLoad(state, readGcodeFile(kFixture, state.coloreA_iniziale, state.coloreB_iniziale));
        measure(kFixture);
    }
    state.list_punti = makePath();
    // Every wall in its tool's initial colour.
    state.colori = planColours(state);
    measure("made here (hull-like shell, 320 layers)");
    return 0;
}
