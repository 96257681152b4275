// Speed of the colour-change lead on a large input: builds a >= 100 MB G-code
// file in memory from the Benchy fixture (its layers repeated with renumbered
// layer comments), stores its lines as a load does and places every layer's
// block with a 5 mm³ lead. Prints the time next to a plain pass that only
// counts the lines' bytes, and the heap allocations of the lead.
#include "gcode/ColourLead.h"
#include "model/LineStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace pigmenta;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
    const fs::path fixture = fs::path(PIGMENTA_FIXTURES) / "cura_4.12.1_CE3_3DBenchy-New_large.gcode";
    if (!fs::exists(fixture)) {
        std::cout << "bench_colour_lead: fixture " << fixture << " not found, skipped\n";
        return 0;
    }

    std::vector<std::string> lines;
    {
        std::ifstream in(fixture, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    std::size_t first = 0, lastElapsed = 0;
    int layersPerCopy = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (first == 0 && lines[i] == ";LAYER:0") first = i;
        if (lines[i].rfind(";LAYER:", 0) == 0) layersPerCopy = std::atoi(lines[i].c_str() + 7) + 1;
        if (lines[i].rfind(";TIME_ELAPSED:", 0) == 0) lastElapsed = i;
    }
    std::size_t bodyBytes = 0;
    for (std::size_t i = first; i <= lastElapsed; ++i) bodyBytes += lines[i].size() + 1;
    const int copies = static_cast<int>((100u << 20) / bodyBytes + 1);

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

        const long before = allocations.load();
        t0 = Clock::now();
        const std::vector<std::size_t> placed = leadLayerStarts(store, starts, 5.0, 1.75);
        leadBest = std::min(leadBest, seconds(t0));
        leadAllocations = allocations.load() - before;
        moved = 0;
        for (std::size_t j = 0; j < placed.size(); ++j) moved += placed[j] != starts[j];
    }

    std::printf("lead of 5 mm3 (best of 3): %.3f s, %.0f MB/s; %zu of %zu blocks moved\n", leadBest,
                bytes / 1e6 / leadBest, moved, starts.size());
    std::printf("plain pass over the lines:  %.3f s (checksum %zu)\n", passBest, sink);
    std::printf("heap allocations in one lead: %ld for %zu lines\n", leadAllocations, store.size());
    return 0;
}
