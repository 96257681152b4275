// "Salva Gcode": the line walk that copies the loaded lines with the mix blocks
// placed, and the whole save to a file.
#pragma once

#include "model/LineStore.h"
#include "model/Records.h"
#include "model/WorkingState.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace pigmenta {

// Receives the output in order, in chunks of up to kWriterChunk bytes (a line
// longer than that may come alone in a larger chunk). Calls come one at a time,
// possibly on another thread than writeGcode's caller, so that writing overlaps
// the walk; writeGcode returns only after the last call has finished. It may
// throw; the walk then stops and the exception passes to writeGcode's caller.
using GcodeSink = std::function<void(std::string_view)>;

inline constexpr std::size_t kWriterChunk = 4 << 20;

// Walks every line of `codice` in order and passes to `sink` each line, byte for
// byte, ended by "\r\n", with the mix blocks (appendMixBlock) placed:
//  - a line containing "LAYER" whose text after its first ':' (up to the next
//    ':') is a decimal integer (blanks before and a sign allowed, nothing after)
//    is a layer line: the layer takes its number; a number inside the schedule
//    also selects that entry's colour for the current tool and becomes the
//    schedule position. Other "LAYER" lines are copied like any line.
//  - a line that is exactly "T0" or "T1" selects the tool and its colour at the
//    schedule position; once the layer is 0 or more the block comes before it
//    and the line is written with ';' in front.
//  - a line containing "RAFT" is preceded by the block of entry 0's colour for
//    the current tool.
//  - once the layer is 0 or more, a line without ';' that contains "G0" and "Z"
//    is followed by the block of the current colour and sets the travel height;
//    then one that contains "G1" and "Z" is followed by the block of the current
//    colour when its height equals the travel height, of its nudged mix
//    otherwise. A height is the text after the first 'Z' up to the next blank,
//    'Z' or the end; a text that is no number reads 0.
// Before any colour is selected the current colour is entry 0's `E0`.
// `ordinati` must hold at least one entry (buildSchedule guarantees it).
void writeGcode(const LineStore& codice, const std::vector<ordine_layer>& ordinati, const GcodeSink& sink);

// Saves the loaded lines with the colours of `state.list_punti` to `target`:
// builds the schedule (buildSchedule with `lastLayer` and the initial colours),
// walks the lines into a temporary file in the target's folder, flushes it to
// the disk and renames it over the target. Saving over the loaded file is safe.
// On any failure the temporary file is removed, an existing target keeps its
// bytes and SaveError is thrown naming `target` and the reason.
void saveGcodeFile(const std::filesystem::path& target, const WorkingState& state, std::int32_t lastLayer);

}  // namespace pigmenta
