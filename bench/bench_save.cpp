// Saving speed on a large input: builds a >= 100 MB, >= 3 million line G-code
// file from the Benchy fixture (its layers repeated with renumbered layer
// comments and raised heights), loads it, colours every layer differently and
// saves it. Prints the save's time next to `cp` of the input file, MB/s and
// memory figures; then the whole command, `pigmenta-cli apply` of the same
// plan, in turns with `cp` as a program (best and median of each, and their
// ratios).
#include "gcode/ColourSchedule.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "plan/OperationList.h"
#include "model/WorkingState.h"

// Every heap allocation of the program is counted, to show that the walk
// allocates per chunk, not per line.
#include "support/AllocationCounter.h"
#include "support/LargeInput.h"
#include "support/ProcessStatus.h"
#include "support/ProcessTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace pigmenta;
using namespace pigmenta::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The line with its height raised by `offset` millimetres.
std::string raised(const std::string& line, double offset) {
    const std::size_t z = line.find(" Z");
    if (z == std::string::npos || line.find(';') != std::string::npos) return line;
    const std::size_t begin = z + 2;
    std::size_t end = line.find(' ', begin);
    if (end == std::string::npos) end = line.size();
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::atof(line.substr(begin, end - begin).c_str()) + offset);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.push_back('0');
    return line.substr(0, begin) + number + line.substr(end);
}

}  // namespace

int main() {
    const fs::path fixture = benchyFixture();
    if (!fs::exists(fixture)) {
        std::cout << "bench_save: fixture " << fixture << " not found, skipped\n";
        return 0;
    }

    // Header up to the first layer, the layers, the footer after the last layer's time stamp.
    const CuraBody body = curaBody(fixture);
    const std::vector<std::string>& lines = body.lines;
    const std::size_t first = body.first, lastElapsed = body.lastElapsed;
    const std::int32_t layersPerCopy = body.layers;
    const double copyHeight = 48.2;

    const std::size_t bodyBytes = body.bytes;
    const std::size_t bodyLines = lastElapsed + 1 - first;
    const int copies = static_cast<int>(std::max((100u << 20) / bodyBytes + 1, 3000000 / bodyLines + 1));
    const std::int32_t lastLayer = copies * layersPerCopy - 1;

    std::string input;
    auto add = [&](const std::string& line) { input.append(line).append("\n"); };
    for (std::size_t i = 0; i < first; ++i)
        add(lines[i].rfind(";LAYER_COUNT:", 0) == 0 ? ";LAYER_COUNT:" + std::to_string(lastLayer + 1) : lines[i]);
    for (int k = 0; k < copies; ++k) {
        for (std::size_t i = first; i <= lastElapsed; ++i) {
            const std::string& line = lines[i];
            if (line.rfind(";LAYER:", 0) == 0)
                add(";LAYER:" + std::to_string(std::atoi(line.c_str() + 7) + k * layersPerCopy));
            else
                add(k == 0 ? line : raised(line, k * copyHeight));
        }
    }
    for (std::size_t i = lastElapsed + 1; i < lines.size(); ++i) add(lines[i]);

    const fs::path dir = fs::temp_directory_path() / ("pigmenta-bench-save-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path inFile = dir / "input.gcode";
    const fs::path cpFile = dir / "copy.gcode";
    const fs::path outFile = dir / "saved.gcode";
    std::ofstream(inFile, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
    const double inputMb = input.size() / 1e6;
    input.clear();
    input.shrink_to_fit();

    // Loaded as the program loads it; then every layer gets its own colour, a
    // gradient from magenta to cyan over the whole print.
    WorkingState state;
    startUp(state);
    installLoad(state, readGcodeFile(inFile, state.coloreA_iniziale, state.coloreB_iniziale));
    if (state.cont_layer - 1 != lastLayer) std::cout << "unexpected last layer " << state.cont_layer - 1 << "\n";
    operazione gradient;
    gradient.checkGradiente = true;
    gradient.layer_inizio = 0;
    gradient.Layer_fine = lastLayer;
    gradient.Colore1 = {100, 0, 0, "0"};
    gradient.colore2 = {0, 0, 100, "0"};

    // An edit re-applies the whole list: ten operations over the print.
    Lista_operazioni ten;
    for (int k = 0; k < 10; ++k) {
        operazione op = gradient;
        op.checkGradiente = k % 2 == 0;
        op.layer_inizio = k * (lastLayer / 10);
        op.Layer_fine = op.layer_inizio + lastLayer / 10 - 1;
        op.Colore1 = {10.0 * k, 50, 100 - 10.0 * k, "0"};
        ten.push_back(op);
    }
    double editBest = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        setOperations(state, ten);
        editBest = std::min(editBest, seconds(t0));
    }
    std::printf("edit with ten operations (best of 3): %.1f ms for %zu points (target: under 150 ms)\n",
                editBest * 1e3, state.list_punti.size());
    setOperations(state, {gradient});

    std::cout << "bench_save: " << state.codice.size() << " lines, " << inputMb << " MB, " << copies
              << " copies, " << lastLayer + 1 << " layers, " << state.list_punti.size() << " points\n";

    // Peak memory of a first save: the high-water mark is reset to the current
    // size first, so the loaded file counts only as the base.
    long baseKb = -1, peakKb = -1;
    if (std::ofstream("/proc/self/clear_refs") << "5") {
        baseKb = statusKb("VmRSS");
        saveGcodeFile(outFile, state, lastLayer);
        peakKb = statusKb("VmHWM");
    }

    const std::string cpCommand = "cp '" + inFile.string() + "' '" + cpFile.string() + "'";
    double cpBest = 1e9, saveBest = 1e9, walkBest = 1e9, scheduleBest = 1e9;
    std::size_t outBytes = 0;
    long walkAllocations = 0;
    // On a shared machine one run can be slowed by others: the best of seven.
    for (int run = 0; run < 7; ++run) {
        fs::remove(cpFile);
        auto t0 = Clock::now();
        if (std::system(cpCommand.c_str()) != 0) std::cout << "cp failed\n";
        cpBest = std::min(cpBest, seconds(t0));

        // Like cp, the save makes a new file.
        fs::remove(outFile);
        t0 = Clock::now();
        saveGcodeFile(outFile, state, lastLayer);
        saveBest = std::min(saveBest, seconds(t0));

        // The schedule and the walk alone, into a sink that only counts: the CPU share of a save.
        t0 = Clock::now();
        const auto ordinati = buildSchedule(state, lastLayer);
        scheduleBest = std::min(scheduleBest, seconds(t0));
        outBytes = 0;
        const long before = bench::allocationCount();
        // Laid out as the save lays it out: the reader's layer starts, the
        // family's text rules.
        writeGcode(state.codice, ordinati, [&](std::string_view chunk) { outBytes += chunk.size(); }, planLine({}),
                   SaveLayout{leadStarts(state.codice, state.layerStarts, state.output),
                              !state.family || state.family->heightMoveBlocks, state.output});
        walkBest = std::min(walkBest, seconds(t0));
        walkAllocations = bench::allocationCount() - before;
    }


    std::printf("save (best of 7):  %.3f s, %.0f MB/s of input, output %.1f MB\n", saveBest, inputMb / saveBest,
                outBytes / 1e6);
    std::printf("  of which the CPU work, into a counting sink: %.3f s (schedule of %zu points %.3f s); the rest "
                "is writing, flushing to the disk and renaming\n",
                walkBest, state.list_punti.size(), scheduleBest);
    std::printf("heap allocations in one walk: %ld for %zu lines\n", walkAllocations, state.codice.size());
    std::printf("cp   (best of 7):  %.3f s\n", cpBest);
    std::printf("ratio save / cp:   %.2f (target: within 3)\n", saveBest / cpBest);
    if (peakKb >= 0)
        std::printf("memory: %.1f MB resident before the first save (the loaded file), peak %.1f MB "
                    "during it: +%.1f MB (the save allocates two %zu MB output buffers and the schedule)\n",
                    baseKb / 1024.0, peakKb / 1024.0, (peakKb - baseKb) / 1024.0, kWriterChunk >> 20);
    else
        std::printf("memory: peak resident of the whole process, input included: %.1f MB\n",
                    statusKb("VmHWM") / 1024.0);

    // The whole command as a user runs it: start, load, plan, save, exit;
    // beside cp as a program, run in turns so that both meet the same machine.
    const fs::path planFile = dir / "gradient.json";
    std::ofstream(planFile) << R"({"operations": [{"layer_inizio": 0, "Layer_fine": )" << lastLayer
                            << R"(, "checkGradiente": true, "comboestrusore": 0, "combocolore": 0,
        "Colore1": {"M": 100, "Y": 0, "C": 0}, "colore2": {"M": 0, "Y": 0, "C": 100}}]})";
    // Each makes a new file, as a save does.
    Spread apply, copy;
    const bool ok = timeInTurns({PIGMENTA_CLI, "apply", "--plan", planFile.string(), inFile.string(), "-o", outFile.string()},
                                {"/bin/cp", inFile.string(), cpFile.string()}, 15, apply, copy, [&] {
                                    fs::remove(outFile);
                                    fs::remove(cpFile);
                                });
    if (ok) {
        std::printf("pigmenta-cli apply of the gradient, whole process, 15 runs in turns with cp: %s; cp %s\n",
                    bestAndMedian(apply).c_str(), bestAndMedian(copy).c_str());
        std::printf("  apply / cp: %.2f x of the medians (target <= 3), %.2f x of the bests; peak %.1f MB = %.2f x file\n",
                    apply.median() / copy.median(), apply.best() / copy.best(), apply.peakKb * 1024 / 1e6,
                    apply.peakKb * 1024 / 1e6 / inputMb);
    } else {
        std::printf("pigmenta-cli apply or cp failed\n");
    }

    fs::remove_all(dir);
    return 0;
}
