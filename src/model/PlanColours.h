// The colours the plan gives the tool path: one per layer and tool, and the
// few points that take another. The list is the plan: applying its operations
// in order to the initial colours decides every colour the view shows and
// every mix a saved file sets. Points carry no colour of their own.
#pragma once

#include "model/Records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pigmenta {

struct PlanColours {
    // Distinct colours by index; 0 and 1 are the initial colours of tool 0 and 1.
    std::vector<coloreMYC> colours;
    // Per tool (0, 1): layer -> index into `colours`, and the index in the list of
    // the operation that set it (-1: the initial colour). Both cover layers
    // 0 .. layers() - 1.
    std::vector<std::uint32_t> layerColour[2];
    std::vector<std::int32_t> layerOperation[2];
    // Points whose colour is not their layer's: (index in the path, index into
    // `colours`), in increasing order of the point.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pointColour;

    std::size_t layers() const noexcept { return layerColour[0].size(); }

    // The colour of `layer` for `tool` (any tool but 0 counts as 1); a layer
    // outside 0 .. layers() - 1 has the tool's initial colour. With no colours
    // at all (a table never built) it is an all-zero colour.
    const coloreMYC& colour(int tool, std::int64_t layer) const noexcept {
        const std::size_t t = tool == 0 ? 0 : 1;
        if (layer < 0 || layer >= static_cast<std::int64_t>(layers())) return initial(t);
        return colours[layerColour[t][static_cast<std::size_t>(layer)]];
    }

    // The operation that set that colour, -1 for the initial colour.
    std::int32_t operation(int tool, std::int64_t layer) const noexcept {
        const std::size_t t = tool == 0 ? 0 : 1;
        if (layer < 0 || layer >= static_cast<std::int64_t>(layers())) return -1;
        return layerOperation[t][static_cast<std::size_t>(layer)];
    }

    // The colour of point `index` of a path, `p` being that point.
    const coloreMYC& of(const Punto& p, std::size_t index) const noexcept {
        if (!pointColour.empty()) {
            const auto at = std::lower_bound(pointColour.begin(), pointColour.end(), index,
                                             [](const auto& entry, std::size_t i) { return entry.first < i; });
            if (at != pointColour.end() && at->first == index) return colours[at->second];
        }
        return colour(p.estrusore, p.Layer);
    }

private:
    const coloreMYC& initial(std::size_t tool) const noexcept {
        static const coloreMYC kNone{};
        return tool < colours.size() ? colours[tool] : kNone;
    }
};

}  // namespace pigmenta
