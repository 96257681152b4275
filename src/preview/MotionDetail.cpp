/*
 * Decides which segment vertices a frame draws. drawnEnd trims trailing hidden segments for a
 * frame at rest. listMotionVertices thins the drawn segments to whole layers spaced k apart when
 * they exceed the budget.
 */
#include "preview/MotionDetail.h"

#include "preview/SegmentColouring.h"

#include <algorithm>
#include <stdexcept>

namespace pigmenta {

std::size_t drawnEnd(std::span<const std::uint32_t> colours) {
    std::size_t end = colours.size();
    while (end > 0 && colours[end - 1] == kHiddenSegment) --end;
    return end;
}

bool listMotionVertices(std::span<const std::uint32_t> colours, std::span<const std::int32_t> layers,
                        std::size_t budget, std::vector<std::uint32_t>& vertices) {
    if (colours.size() != layers.size())
        throw std::invalid_argument("listMotionVertices: one layer per segment");
    vertices.clear();
    const std::size_t drawn = static_cast<std::size_t>(
        std::count_if(colours.begin(), colours.end(), [](std::uint32_t c) { return c != kHiddenSegment; }));
    // A zero budget returns early, which also avoids dividing by zero below.
    if (budget == 0 || drawn <= budget) return false;
    // Rounded-up division; 30000 drawn segments with budget 12000 give k = 3, keeping layers 0, 3,
    // 6 and so on.
    const std::int64_t k = static_cast<std::int64_t>((drawn + budget - 1) / budget);
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (colours[i] != kHiddenSegment && std::int64_t{layers[i]} % k == 0) {
            vertices.push_back(static_cast<std::uint32_t>(2 * i));
            vertices.push_back(static_cast<std::uint32_t>(2 * i + 1));
        }
    return !vertices.empty();
}

}  // namespace pigmenta
