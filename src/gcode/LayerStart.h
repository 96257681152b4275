// Where a layer of a loaded file starts, as the reader found it: the save
// writes the layer's mix block there.
#pragma once

#include <cstdint>

namespace pigmenta {

struct LayerStart {
    std::uint32_t line = 0;   // index of the stored line (entry i is line i + 1 after re-processing)
    std::int32_t layer = 0;   // the layer's number
    bool beforeLine = false;  // the block goes before the line (a move) rather than after it (a marker)
    // A block moved earlier by the colour-change lead: the tool whose colour it
    // sets, that of the layer's first extruding move (a tool line may lie
    // between); -1 for the tool in force where the block stands.
    std::int8_t tool = -1;

    friend bool operator==(const LayerStart&, const LayerStart&) = default;
};

}  // namespace pigmenta
