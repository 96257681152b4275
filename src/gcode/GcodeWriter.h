// "Salva Gcode": the line walk that copies the loaded lines with the mix blocks
// placed, and the whole save to a file.
#pragma once

#include "gcode/LayerStart.h"
#include "gcode/OutputSettings.h"
#include "model/LineStore.h"
#include "model/Records.h"
#include "model/WorkingState.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pigmenta {

// Receives the output in order, in chunks of up to kWriterChunk bytes (a line
// longer than that may come alone in a larger chunk). Calls come one at a time,
// possibly on another thread than writeGcode's caller, so that writing overlaps
// the walk; writeGcode returns only after the last call has finished. It may
// throw; the walk then stops and the exception passes to writeGcode's caller.
using GcodeSink = std::function<void(std::string_view)>;

inline constexpr std::size_t kWriterChunk = 1 << 20;

// What a save wrote.
struct SaveReport {
    std::size_t blocks = 0;               // mix blocks written
    Firmware firmware = Firmware::Marlin; // the firmware they were written for
};

struct Plan;
// The plan line: kPlanLinePrefix followed by the plan as one-line JSON.
std::string planLine(const Plan& plan);

// True for a line that starts a layer: ";LAYER:" followed by a whole number
// (digits only) and nothing after it but blanks.
bool isLayerStart(std::string_view line);

// Where the layers of the lines start, and which rules of the walk apply.
struct SaveLayout {
    std::span<const LayerStart> layerStarts;  // in line order
    // The rules that read the text: layer lines (";LAYER..."), "RAFT" lines and
    // height moves (G0/G1 with Z). Cura's files use them; other families rely
    // on `layerStarts` alone, since their travel moves would trigger them.
    bool textRules = true;
    // The firmware's commands and the adjustments of every mix written.
    OutputSettings output;
};

// The layer starts with the colour-change lead of `output` applied: each
// block that leadLayerStarts moves earlier goes before the line it names.
// Without a lead, the starts as they are. Throws ColourLeadError for a lead on
// a file that extrudes by volume.
std::vector<LayerStart> leadStarts(const LineStore& codice, std::span<const LayerStart> starts,
                                   const OutputSettings& output);

// The layer starts of a Cura file found from its text: every isLayerStart line.
std::vector<LayerStart> layerStartsFromText(const LineStore& codice);

// Walks every line of `codice` in order and passes to `sink` each line, byte for
// byte, ended by "\r\n", with the mix blocks (appendMixBlock) placed:
//  - a line containing "LAYER" whose text after its first ':' (up to the next
//    ':') is a decimal integer (blanks before and a sign allowed, nothing after)
//    is a layer line: the layer takes its number; a number inside the schedule
//    also selects that entry's colour for the current tool and becomes the
//    schedule position. Other "LAYER" lines are copied like any line.
//  - a line that is exactly "T0" or "T1" selects the tool and its colour at the
//    schedule position; once the layer is 0 or more the block comes before it
//    and the line is written with ';' in front. Before that (the start code,
//    raft layers) it is written so too when it selects a tool other than the
//    one the blocks commit to (tool 0 for Marlin, `output.tool` for
//    RepRapFirmware; Klipper's name none); one that selects that tool is
//    copied as it is, after the block of its colour once a line before it was
//    written so.
//  - at each layer start of `layout` (after its line, or before it for a
//    start marked `beforeLine`), the layer's number selects its schedule
//    entry's colour for the current tool and its block is written: each layer
//    starts in its own colour.
//  - a line containing "RAFT" is preceded by the block of entry 0's colour for
//    the current tool.
//  - once the layer is 0 or more, a line without ';' that contains "G0" and "Z"
//    is followed by the block of the current colour and sets the travel height;
//    then one that contains "G1" and "Z" is followed by the block of the current
//    colour when its height equals the travel height, of its nudged mix
//    otherwise. A height is the text after the first 'Z' up to the next blank,
//    'Z' or the end; a text that is no number reads 0.
// Before any colour is selected the current colour is entry 0's `E0`.
// `trailer`, when not empty, is written as one more line at the end.
// `ordinati` must hold at least one entry (buildSchedule guarantees it).
// Without `layout.textRules` only the layer starts and the tool lines apply.
SaveReport writeGcode(const LineStore& codice, const std::vector<ordine_layer>& ordinati, const GcodeSink& sink,
                      std::string_view trailer, const SaveLayout& layout);

// The walk of a Cura file: the text rules, with layerStartsFromText(codice).
SaveReport writeGcode(const LineStore& codice, const std::vector<ordine_layer>& ordinati, const GcodeSink& sink,
                      std::string_view trailer = {});

// Saves the loaded lines with the plan of `state` (its operation list and its
// output settings: the firmware's commands, the minimum share, the lead) to `target`: builds the schedule (buildSchedule with
// `lastLayer`), walks the lines, ending with the plan line, into a temporary file in the target's folder, flushes it to
// the disk and renames it over the target. Saving over the loaded file is safe.
// On any failure the temporary file is removed, an existing target keeps its
// bytes and SaveError is thrown naming `target` and the reason.
SaveReport saveGcodeFile(const std::filesystem::path& target, const WorkingState& state, std::int32_t lastLayer);

// The same with the colours of the plan given: `colours` must be what
// planColours(state) gives (a load's plannedLayers spares its pass over the points).
SaveReport saveGcodeFile(const std::filesystem::path& target, const WorkingState& state, std::int32_t lastLayer,
                         const PlanColours& colours);

}  // namespace pigmenta
