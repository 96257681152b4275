// Time from "Load Gcode" to the first frame of the 3D view, in a real window
// (run it under a display, e.g. xvfb-run -a -s "-screen 0 1280x1024x24"), on
// a file of over 100 MB built from the Benchy fixture, beside the time of
// `pigmenta-cli info` on the same file.
#include "app/PathView.h"
#include "app/TForm1.h"
#include "gcode/GcodeReader.h"
#include "gcode/MappedInput.h"
#include "support/LargeInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace pigmenta::bench;

namespace {

// On a shared machine one run can be slowed by others: each figure is the
// best of kRuns.
constexpr int kRuns = 5;

// The best of kRuns runs of `pigmenta-cli info file`, in seconds.
double infoSeconds(const std::filesystem::path& file) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        QProcess info;
        info.start(PIGMENTA_CLI, {"info", QString::fromStdString(file.string())});
        if (!info.waitForFinished(120000) || info.exitCode() != 0) return -1;
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

}  // namespace

int main(int argc, char* argv[]) {
    // As the program itself does: loaded files are mapped, and their reads
    // take no huge pages.
    pigmenta::allowMappedInput();
    pigmenta::setHugePagesForReads(false);
    QApplication app(argc, argv);
    const std::filesystem::path fixture = benchyFixture();
    if (!std::filesystem::exists(fixture)) {
        std::printf("bench_window_load: skipped, fixture %s not found\n", fixture.c_str());
        return 0;
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("pigmenta_bench_window_load_" + std::to_string(getpid()) + ".gcode");
    const Generated g = generate(fixture, file, ";LAYER:0");
    if (g.lines == 0) {
        std::printf("bench_window_load: cannot write %s\n", file.c_str());
        return 1;
    }
    const double mb = static_cast<double>(g.bytes) / 1e6;
    const double info = infoSeconds(file);  // also brings the file into the page cache

    const auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto openWindow = [&](TForm1& window) {
        window.dialogs.openGcode = [&](QWidget*) { return QString::fromStdString(file.string()); };
        window.dialogs.showError = [](QWidget*, const QString& message) {
            std::printf("bench_window_load: %s\n", qPrintable(message));
        };
        window.show();
        settle(200);
    };
    // One load, until its first frame: {the load handler, the whole}, in seconds.
    const auto timeLoad = [](TForm1& window) {
        QEventLoop frame;
        const auto shown =
            QObject::connect(window.Viewport3D1, &QOpenGLWidget::frameSwapped, &frame, &QEventLoop::quit);
        QTimer::singleShot(120000, &frame, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        window.loadClick();
        const double handler = t.nsecsElapsed() / 1e9;
        frame.exec();
        QObject::disconnect(shown);
        return std::pair{handler, t.nsecsElapsed() / 1e9};
    };

    double best = 1e9, handlerBest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        TForm1 window;
        openWindow(window);
        const auto [handler, whole] = timeLoad(window);
        handlerBest = std::min(handlerBest, handler);
        best = std::min(best, whole);
    }
    // As a user loads file after file: one window, the same file again.
    std::vector<double> again;
    {
        TForm1 window;
        openWindow(window);
        for (int run = 0; run < kRuns; ++run) {
            again.push_back(timeLoad(window).second);
            settle(200);
        }
    }
    std::sort(again.begin(), again.end());
    std::filesystem::remove(file);

    std::printf("input: %.1f MB, %zu lines\n", mb, g.lines);
    std::printf("window: load until the first frame (best of %d): %.3f s, of which the load handler %.3f s "
                "(the read and the controls) and %.3f s the first paint (upload, colouring, drawing)\n",
                kRuns, best, handlerBest, best - handlerBest);
    std::printf("window: loads one after another in one window, until each first frame: best %.3f s, "
                "median %.3f s, worst %.3f s (of %d)\n",
                again.front(), again[again.size() / 2], again.back(), kRuns);
    if (info > 0)
        std::printf("pigmenta-cli info (best of %d): %.3f s; ratio window / info: %.2f (target <= 1.5)\n", kRuns,
                    info, best / info);
    return 0;
}
