#include "preview/MotionDetail.h"

#include "preview/SegmentColouring.h"

#include <algorithm>
#include <stdexcept>

namespace pigmenta {

std::size_t listDrawnVertices(std::span<const std::uint32_t> colours, std::span<const std::int32_t> layers,
                              std::size_t budget, std::vector<std::uint32_t>& vertices) {
    if (colours.size() != layers.size())
        throw std::invalid_argument("listDrawnVertices: one layer per segment");
    vertices.clear();
    const std::size_t drawn = static_cast<std::size_t>(
        std::count_if(colours.begin(), colours.end(), [](std::uint32_t c) { return c != kHiddenSegment; }));
    const std::int64_t k = budget == 0 || drawn <= budget ? 1 : static_cast<std::int64_t>((drawn + budget - 1) / budget);
    const auto add = [&](std::size_t i) {
        vertices.push_back(static_cast<std::uint32_t>(2 * i));
        vertices.push_back(static_cast<std::uint32_t>(2 * i + 1));
    };
    const auto first = [&](std::size_t i) { return std::int64_t{layers[i]} % k == 0; };
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (colours[i] != kHiddenSegment && first(i)) add(i);
    const std::size_t firstPart = vertices.size();
    if (k > 1)
        for (std::size_t i = 0; i < colours.size(); ++i)
            if (colours[i] != kHiddenSegment && !first(i)) add(i);
    return firstPart;
}

}  // namespace pigmenta
