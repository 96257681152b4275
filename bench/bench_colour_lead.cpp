// Speed of the colour-change lead on a large input: builds a >= 100 MB G-code
// file in memory from the Benchy fixture (its layers repeated with renumbered
// layer comments), stores its lines as a load does and places every layer's
// block with a 5 mm³ lead. Prints the time next to a plain pass that only
// counts the lines' bytes, and the heap allocations of the lead.
#include "gcode/ColourLead.h"
#include "model/LineStore.h"

#include "support/AllocationCounter.h"
#include "support/LargeInput.h"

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

using namespace pigmenta;
using namespace pigmenta::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
    const fs::path fixture = benchyFixture();
    if (!fs::exists(fixture)) {
        std::cout << "bench_colour_lead: fixture " << fixture << " not found, skipped\n";
        return 0;
    }

    CuraBody body = curaBody(fixture);
    std::vector<std::string>& lines = body.lines;
    const std::size_t first = body.first, lastElapsed = body.lastElapsed;
    const int layersPerCopy = body.layers;
    const int copies = static_cast<int>((100u << 20) / body.bytes + 1);

    LineStore store;
    std::vector<std::size_t> starts;
    auto add = [&](const std::string& line) {
        store.push_back(line);
        if (line.rfind(";LAYER:", 0) == 0) starts.push_back(store.size());
    };
    for (std::size_t i = 0; i < first; ++i) add(lines[i]);
    for (int k = 0; k < copies; ++k)
        for (std::size_t i = first; i <= lastElapsed; ++i)
            add(lines[i].rfind(";LAYER:", 0) == 0
                    ? ";LAYER:" + std::to_string(std::atoi(lines[i].c_str() + 7) + k * layersPerCopy)
                    : lines[i]);
    for (std::size_t i = lastElapsed + 1; i < lines.size(); ++i) add(lines[i]);
    lines.clear();

    std::size_t bytes = 0;
    for (std::size_t i = 0; i < store.size(); ++i) bytes += store[i].size() + 1;
    std::cout << "bench_colour_lead: " << store.size() << " lines, " << bytes / 1e6 << " MB, " << starts.size()
              << " layer starts\n";

    double leadBest = 1e9, passBest = 1e9;
    long leadAllocations = 0;
    std::size_t moved = 0, sink = 0;
    for (int run = 0; run < 3; ++run) {
        // The floor: touching every line once, looking for ';' as the lead does.
        auto t0 = Clock::now();
        for (std::size_t i = 0; i < store.size(); ++i) {
            const std::string_view line = store[i];
            sink += line.size() + (std::memchr(line.data(), ';', line.size()) != nullptr);
        }
        passBest = std::min(passBest, seconds(t0));

        const long before = bench::allocationCount();
        t0 = Clock::now();
        const std::vector<std::size_t> placed = leadLayerStarts(store, starts, 5.0, 1.75);
        leadBest = std::min(leadBest, seconds(t0));
        leadAllocations = bench::allocationCount() - before;
        moved = 0;
        for (std::size_t j = 0; j < placed.size(); ++j) moved += placed[j] != starts[j];
    }

    std::printf("lead of 5 mm3 (best of 3): %.3f s, %.0f MB/s; %zu of %zu blocks moved\n", leadBest,
                bytes / 1e6 / leadBest, moved, starts.size());
    std::printf("plain pass over the lines:  %.3f s (checksum %zu)\n", passBest, sink);
    std::printf("heap allocations in one lead: %ld for %zu lines\n", leadAllocations, store.size());
    return 0;
}
