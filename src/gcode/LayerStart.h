// Where a layer of a loaded file starts, as the reader found it: the save
// writes the layer's mix block there.
#pragma once

#include <cstdint>

namespace pigmenta {

struct LayerStart {
    std::uint32_t line = 0;   // index of the stored line (entry i is line i + 1 after re-processing)
    std::int32_t layer = 0;   // the layer's number
    bool beforeLine = false;  // the block goes before the line (a move) rather than after it (a marker)

    friend bool operator==(const LayerStart&, const LayerStart&) = default;
};

}  // namespace pigmenta
