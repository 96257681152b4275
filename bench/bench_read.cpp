// Reading speed and memory of the G-code reader on a large file.
//
// Builds a file of at least 100 MB and 3 million lines from the Cura Benchy
// fixture (its layers repeated with renumbered layer comments and raised
// heights), then prints the read's best time of three, the time of `wc -l` on
// the same file, their ratio, MB/s, points per second and the peak resident
// memory of a process that only reads, and which instructions the line scan
// uses (the figures depend on them), and where the time of the fastest read
// went; then the same read through a mapping of the file, as the window and
// pigmenta-cli read it, and the whole `pigmenta-cli info` in turns with `wc -l`
// (best and median of each, and their ratios). Each read runs in its own child
// process, so neither the generation nor an earlier read shows in its peak.
// Then the same for files of the same size from a fixture of each other
// slicer family and from a Slic3r fixture without markers, each read in turns
// with the Cura file and beside the Cura speed of those same rounds.
#include "gcode/GcodeReader.h"
#include "gcode/MappedInput.h"
#include "gcode/LineScan.h"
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
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace pigmenta;
using namespace pigmenta::bench;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `wc -l` on the file with its output discarded; the wall time.
double timeWc(const std::filesystem::path& file) { return timeProcess({"/usr/bin/wc", "-l", file.string()}).seconds; }


struct ReadFigures {
    double seconds = 0;
    long baselineKb = 0;  // resident before the read
    long peakKb = 0;      // VmHWM after it
    std::size_t lines = 0;
    std::size_t points = 0;
    std::int32_t cont_layer = 0;
    ReadPhases phases;
    bool ok = false;
};

// How the window and pigmenta-cli read a large file: through a mapping where
// that is safe.
constexpr InputAccess kMapped{.mapWhenSafe = true};

// One read in a child process; the figures come back through a pipe.
ReadFigures readInChild(const std::filesystem::path& file, InputAccess access = {}) {
    int fds[2];
    ReadFigures f;
    if (pipe(fds) != 0) return f;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Start the peak from what the child holds now.
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        ReadFigures c;
        if (access.mapWhenSafe) allowMappedInput();
        c.baselineKb = statusKb("VmRSS");
        try {
            const coloreMYC a{100, 0, 0, "0"}, b{0, 100, 0, "0"};
            const auto begin = Clock::now();
            const ReadResult r = readGcodeFile(file, a, b, &c.phases, access);
            c.seconds = seconds(Clock::now() - begin);
            c.peakKb = statusKb("VmHWM");
            c.lines = r.codice.size();
            c.points = r.list_punti.size();
            c.cont_layer = r.cont_layer;
            c.ok = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "read failed: %s\n", e.what());
        }
        [[maybe_unused]] auto written = write(fds[1], &c, sizeof c);
        _exit(0);
    }
    close(fds[1]);
    if (pid > 0) {
        if (::read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f.ok = false;
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return f;
}

// The split by phase of one read: the two threads side by side, then the rest.
void printPhases(const ReadPhases& p) {
    std::printf("  phases of the fastest read, from its start: the file %s %.3f s; "
                "the first reader's lines %.3f s",
                p.mapped ? "mapped" : "in memory (reading thread)", p.fileIn, p.linesDone);
    if (p.handedOver)
        std::printf(", the second reader's from %.0f %% of the file on %.3f s, joined %.3f s",
                    100.0 * static_cast<double>(p.handedOver) / static_cast<double>(p.bytes), p.secondDone,
                    p.joined);
    else
        std::printf(" (no hand-over), finished %.3f s", p.joined);
    std::printf("; lines stored %.3f s\n", p.stored);
}

// On a shared machine one run can be slowed by others: every figure is the
// best of kRuns.
constexpr int kRuns = 7;
// The whole command and wc -l, whose medians are compared, run more often.
constexpr int kTurns = 15;

// Best of kRuns reads in children, with the peak of the worst.
struct Measured {
    double readBest = 1e9;
    long peakKb = 0, baselineKb = 0;
    ReadFigures last;
    ReadPhases bestPhases;  // of the fastest read
    bool ok = true;
};
// Adds one read; false when it failed.
bool add(Measured& m, const ReadFigures& f) {
    if (!f.ok) {
        m.ok = false;
        return false;
    }
    if (f.seconds < m.readBest) m.bestPhases = f.phases;
    m.readBest = std::min(m.readBest, f.seconds);
    m.peakKb = std::max(m.peakKb, f.peakKb);
    m.baselineKb = f.baselineKb;
    m.last = f;
    return true;
}

Measured measureReads(const std::filesystem::path& file, InputAccess access = {}) {
    Measured m;
    for (int run = 0; run < kRuns && add(m, readInChild(file, access)); ++run) {
    }
    return m;
}

// Reads of two files taken in turns, so that both see the same moments of a
// shared machine: their ratio is then worth more than two separate bests.
std::pair<Measured, Measured> measureInTurns(const std::filesystem::path& one, const std::filesystem::path& other,
                                              InputAccess access) {
    std::pair<Measured, Measured> m;
    for (int run = 0; run < kRuns && add(m.first, readInChild(one, access)) && add(m.second, readInChild(other, access));
         ++run) {
    }
    return m;
}

}  // namespace

int main() {
    const std::filesystem::path fixtures(PIGMENTA_FIXTURES);
    const std::filesystem::path fixture = benchyFixture();
    if (!std::filesystem::exists(fixture)) {
        std::printf("bench_read: skipped, fixture %s not found\n", fixture.c_str());
        return 0;
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("pigmenta_bench_read_" + std::to_string(getpid()) + ".gcode");

    const Generated g = generate(fixture, file, ";LAYER:0");
    if (g.lines == 0) {
        std::printf("bench_read: cannot write %s\n", file.c_str());
        return 1;
    }
    const double mb = static_cast<double>(g.bytes) / 1e6;
    std::printf("input: %s, %.1f MB, %zu lines (%d copies of the Benchy layers)\n", file.c_str(), mb,
                g.lines, g.copies);

    timeWc(file);  // brings the file into the page cache
    double wcBest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const double w = timeWc(file);
        if (w > 0) wcBest = std::min(wcBest, w);
    }
    const Measured cura = measureReads(file);
    // The whole command: start, read, print, free and exit, as a user runs it,
    // in turns with wc -l.
    Spread info, wc;
    const bool infoOk = cura.ok && timeInTurns({PIGMENTA_CLI, "info", file.string()},
                                               {"/usr/bin/wc", "-l", file.string()}, kTurns, info, wc);
    if (!cura.ok) {
        std::filesystem::remove(file);
        std::printf("bench_read: the read failed\n");
        return 1;
    }

    const double readBest = cura.readBest;
    const double peakMb = static_cast<double>(cura.peakKb) * 1024 / 1e6;
    const double growthMb = static_cast<double>(cura.peakKb - cura.baselineKb) * 1024 / 1e6;
    const ReadFigures& last = cura.last;
    std::printf("read: %zu lines, %zu points, cont_layer %d\n", last.lines, last.points, last.cont_layer);
    std::printf("line scan:               %s\n", blockMaskRoutines().front().name);
    std::printf("read time (best of %d):   %8.3f s (in the process, the read alone, of a copy: a file that "
                "cannot be mapped)\n",
                kRuns, readBest);
    std::printf("wc -l time (best of %d):  %8.3f s\n", kRuns, wcBest);
    std::printf("ratio read / wc -l:      %8.2f\n", readBest / wcBest);
    printPhases(cura.bestPhases);
    std::printf("throughput:              %8.1f MB/s\n", mb / readBest);
    std::printf("points per second:       %8.2f million\n", static_cast<double>(last.points) / readBest / 1e6);
    std::printf("peak resident (VmHWM):   %8.1f MB = %.2f x file\n", peakMb, peakMb / mb);
    std::printf("  of which the read:     %8.1f MB = %.2f x file (resident before: %.1f MB)\n", growthMb,
                growthMb / mb, static_cast<double>(cura.baselineKb) * 1024 / 1e6);
    const Measured mapped = measureReads(file, kMapped);
    if (mapped.ok) {
        std::printf("read of a mapping, as the window and pigmenta-cli read it (best of %d): %.3f s = %.2f x wc -l, "
                    "peak %.1f MB = %.2f x file (the file's pages count as resident)\n",
                    kRuns, mapped.readBest, mapped.readBest / wcBest,
                    static_cast<double>(mapped.peakKb) * 1024 / 1e6,
                    static_cast<double>(mapped.peakKb) * 1024 / 1e6 / mb);
        printPhases(mapped.bestPhases);
    }
    if (infoOk) {
        const double infoMb = static_cast<double>(info.peakKb) * 1024 / 1e6;
        std::printf("pigmenta-cli info, whole process, %d runs in turns with wc -l: %s; wc -l %s\n", kTurns,
                    bestAndMedian(info).c_str(), bestAndMedian(wc).c_str());
        std::printf("  info / wc -l: %.2f x of the medians (target <= 5), %.2f x of the bests; "
                    "peak %.1f MB = %.2f x file (target <= 1.5)\n",
                    info.median() / wc.median(), info.best() / wc.best(), infoMb, infoMb / mb);
    }

    // The same size of file from other families, and one without markers,
    // layered by the heights of its moves. Each is read in turns with the Cura
    // file, both through a mapping as the program reads them, and compared
    // with the Cura reads of the same rounds.
    const std::filesystem::path other = std::filesystem::temp_directory_path() /
                                        ("pigmenta_bench_read_other_" + std::to_string(getpid()) + ".gcode");
    struct Family {
        const char* name;
        const char* fixture;
        const char* firstLayer;  // the line the repeated part starts with
    };
    const Family families[] = {
        {"PrusaSlicer family", "prusaslicer_2.7.4_screw.gcode", ";LAYER_CHANGE"},
        {"OrcaSlicer", "orcaslicer_2.3.0-beta2_klipper_T1.gcode", ";LAYER_CHANGE"},
        {"Bambu Studio", "bambustudio_01.10.02.76_K1Max_klipper.gcode", "; CHANGE_LAYER"},
        {"Simplify3D", "simplify3d_4.1.2_relativeE.gcode", "; layer 1,"},
        {"KISSlicer", "kisslicer_1.1.0.5_motor_mount_CRLF.gcode", "; BEGIN_LAYER_OBJECT"},
        {"ideaMaker", "ideamaker_5.1.4_example.gcode", ";LAYER:0"},
        {"no markers (Slic3r)", "slic3r_1.3.0_xyz_cube_no_markers.gcode", "G1 Z0.400"},
    };
    for (const Family& family : families) {
        const std::filesystem::path source = fixtures / family.fixture;
        if (!std::filesystem::exists(source)) continue;
        const Generated fg = generate(source, other, family.firstLayer);
        const auto [curaTurns, m] = measureInTurns(file, other, kMapped);
        std::filesystem::remove(other);
        if (!m.ok || !curaTurns.ok) std::printf("%s: the read failed\n", family.name);
        if (m.ok && curaTurns.ok) {
            const double fmb = static_cast<double>(fg.bytes) / 1e6;
            std::printf("%s: %.1f MB, %zu points, read %.3f s = %.1f MB/s, %.0f %% of the Cura "
                        "speed (Cura %.3f s in the same rounds; target >= 80 %%)\n",
                        family.name, fmb, m.last.points, m.readBest, fmb / m.readBest,
                        100 * (fmb / m.readBest) / (mb / curaTurns.readBest), curaTurns.readBest);
            printPhases(m.bestPhases);
        }
    }
    std::filesystem::remove(file);
    return 0;
}
