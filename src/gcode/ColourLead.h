// The colour-change lead: the mixing chamber and the nozzle still hold some of
// the old mix when a layer starts, so the mix that starts a layer is set a
// fixed extrusion volume earlier.
#pragma once

#include "gcode/LayerStart.h"
#include "model/LineStore.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pigmenta {

// A lead asked of a file that extrudes by volume (M200 with a diameter): its E
// values are not lengths of filament, so no volume can be measured from them.
class ColourLeadError : public std::runtime_error {
public:
    // `lineIndex` counts the stored lines from 0; `lineText` is that line.
    // what() reads: "a colour-change lead needs a file that extrudes by
    // length; this one sets volumetric extrusion at line <lineIndex + 1>:
    // <lineText>".
    ColourLeadError(std::size_t lineIndex, std::string_view lineText);

    std::size_t lineIndex() const noexcept { return lineIndex_; }
    const std::string& lineText() const noexcept { return lineText_; }

private:
    std::size_t lineIndex_;
    std::string lineText_;
};

// Where the blocks that start layers go once they lead by `leadMm3`.
//
// `layerStarts` holds, in the order of the file (non-decreasing), the index of
// the stored line before which each layer-start block is written; an index may
// be codice.size() (a block after the last line). The result has one entry per
// layer start: the index of the line before which its block goes instead.
//
// The lines from one layer start up to the next form the previous layer of the
// next one. In it, the block moves back over whole extruding moves, from the
// last one, until the filament volume of the moves between the block and the
// layer start is at least `leadMm3`; without the first of those moves it is
// less. Volume is the E length times pi * filamentDiameter² / 4; sums equal to
// the lead within a relative 1e-9 count as reaching it (decimal E values are
// not exact in binary). A previous layer that extrudes less than the lead moves
// the block to its first extruding move, never further back; one without any
// extruding move leaves the block where it was. The first layer start has no
// previous layer and stays. So every result r[j] lies within layerStarts[j-1]
// and layerStarts[j], and the results are in the same order.
//
// An extruding move is a G0, G1, G2 or G3 line with X or Y (G2 and G3 always
// move) whose E extrudes: with absolute E (as at the start, or after M82,
// while G90 is in force) E above the last E; with relative E (after M83, or
// while G91 is in force) E above 0; G90 returns E to what M82/M83 last set. "G92 E<v>" sets the last E, "G92" alone sets it to 0. Words are read
// only from the text before ';', in upper case ("G1 X5 E0.4", "G1X5E0.4"); a
// leading "N<digits>" line number is skipped. Pure E moves (retract, unretract)
// only move the last E.
//
// leadMm3 == 0 returns `layerStarts` unchanged without reading a line.
// Throws ColourLeadError, for a lead above 0, when any line turns on volumetric
// extrusion: M200 with a non-zero D (unless S0 on the same line), or M200 S
// with a non-zero S and no D. Throws std::invalid_argument when leadMm3 is
// negative or not a number, when filamentDiameter is not above 0 (or not
// finite) while leadMm3 is above 0, or when layerStarts is not non-decreasing
// or holds an index above codice.size().
// One pass over the lines; memory grows with the extruding moves of the
// longest layer, not with the file.
// `firstTools`, when given, receives for each layer start the tool in force at
// the layer's first extruding move (0 before any tool line; a line "T0" or
// "T1" sets it), or -1 when the layer has none before the next layer start.
// It is filled only for a lead above 0.
std::vector<std::size_t> leadLayerStarts(const LineStore& codice, std::span<const std::size_t> layerStarts,
                                         double leadMm3, double filamentDiameter,
                                         std::vector<std::int8_t>* firstTools = nullptr);

// The same for the layer starts the reader found: each block goes before
// `line` when `beforeLine` is set, right after it otherwise. The result holds,
// for each layer start in order, the index of the line before which its block
// goes once it leads. Throws as the other form does.
std::vector<std::size_t> leadLayerStarts(const LineStore& codice, std::span<const LayerStart> layerStarts,
                                         double leadMm3, double filamentDiameter,
                                         std::vector<std::int8_t>* firstTools = nullptr);

}  // namespace pigmenta
