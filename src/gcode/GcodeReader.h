// Reading a sliced G-code file: every line for the writer, the layer index and
// the tool path of the outer walls and skin, and the number of tools.
#pragma once

#include "gcode/LayerStart.h"
#include "gcode/LoadError.h"
#include "gcode/SlicerFamily.h"
#include "model/LineStore.h"
#include "model/PointList.h"
#include "model/Records.h"
#include "model/WorkingState.h"
#include "plan/PlanFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pigmenta {

// What one read builds. A read fills a fresh result; the working state only
// changes when installLoad takes a complete one.
struct ReadResult {
    LineStore codice;                           // every line, in order; entry i is line i + 1
    std::vector<std::int32_t> posizione_layer;  // layer number -> index of its first point
    PointList list_punti;                       // the tool path; the last point is the end point
    std::uint8_t N_estrusori = 1;               // 1, or 2 when a line is exactly "T1"
    std::int32_t cont_layer = 0;                // last layer number + 1 (as the read leaves it)
    float X0 = 0, Y0 = 0;                       // path origin in G-code millimetres
    const SlicerFamily* family = nullptr;       // the slicer family recognised
    PlanColours colori;                         // the path's colours: the initial ones
    PathBounds bounds;                          // around the printed points, worked out while reading
    std::vector<LayerStart> layerStarts;        // where each layer starts, in line order
    std::size_t plannedLayers = 0;              // plannedLayers of a state that holds this path

    // A file this program saved carries its plan on its last line; the mix
    // blocks it wrote are not kept as lines (see readGcode).
    std::optional<Plan> plan;                   // the plan line's plan, when there is one that reads
    std::string planProblem;                    // why a plan line could not be read; empty otherwise
    std::size_t blocksDropped = 0;              // mix blocks this program wrote, not kept
    // Mixing commands the program did not write, kept as they are: the line
    // numbers on disk of the first kMaxForeignMixLines, and how many in all.
    std::vector<std::size_t> foreignMixLines;
    std::size_t foreignMixCount = 0;
};

inline constexpr std::size_t kMaxForeignMixLines = 100;

// The greatest layer number a file may give. The index holds one entry per
// layer number, so a bigger number would only be a broken or hostile file.
inline constexpr std::int32_t kMaxLayerNumber = 1'000'000;
// The lowest: rafts are numbered a few layers below 0, and a point holds
// layers from kMinPointLayer on only.
inline constexpr std::int32_t kMinLayerNumber = -1'000'000;
static_assert(kMinLayerNumber > kMinPointLayer && kMaxLayerNumber < kMaxPointLayer);

// Reads the G-code held in `bytes` (the whole file). Lines end at LF or CR LF;
// a CR not followed by LF is dropped from its line; a terminator at the very
// end makes no extra empty line; a DOS end mark (a byte 26 followed by
// nothing but bytes 26, CR and LF) ends the input, any other byte 26 is text. Bytes are stored as
// they are. Points get the colour of their tool: `coloreA_iniziale` for tool 0,
// `coloreB_iniziale` for tool 1. Coordinates are in view units (20 mm each),
// X and Y relative to the origin taken at the first line containing "G0".
// X, Y and Z are read only from the text before a line's first ';'; a value
// that is no number reads as 0. The last point is the end point (start set,
// Layer = cont_layer). posizione_layer has max(cont_layer, 0) + 1 entries and
// its last entry is the number of points.
// Throws LoadError with the line's number and text when a layer line (one
// containing ";LAYER") does not give an integer ("'%s' is not a valid integer
// value") or gives one above kMaxLayerNumber or below kMinLayerNumber; throws LoadError (line 0) when
// the input is larger than LineStore::kMaxBytes (4 GiB). May throw
// std::bad_alloc. `bytes` is copied once into the line buffer; for files,
// readGcodeFile reads straight into it.
//
// Re-processing: a file this program saved can be planned again. A run of four
// lines "M163 S0 P<w>", "M163 S1 P<w>", "M163 S2 P<w>", "M164 S0" (exactly that
// form, <w> a weight text) is a block this program wrote: it is not kept as
// lines; so is a line in exactly the one-line form written for RepRapFirmware
// or Klipper (isOwnMixLine). A ";T0" or ";T1" line right after such a block is the tool line the
// block replaced: it is read and kept as "T0" or "T1". A line starting with
// kPlanLinePrefix is the saved plan: it is not kept, and its JSON goes to
// `plan` (or the reason it cannot be read to `planProblem`). Any other mixing
// command (M163, M164, M165, M166, M567, SET_MIXING_EXTRUDER) is kept and
// listed in `foreignMixLines`. Line numbers in LoadError are those on disk.
ReadResult readGcode(std::string bytes, const coloreMYC& coloreA_iniziale,
                     const coloreMYC& coloreB_iniziale);

// Reads `file` as readGcode reads its text, with the same result. The file is
// read into the line buffer on a second thread while this one reads the lines
// that have arrived (one after the other where no thread can be started);
// once the file is in, that thread takes over the second half of the lines
// not read yet (see readGcodeHandingOver).
// Throws LoadError naming the file with the system's reason when it cannot be
// opened or read; when it is not a regular file (a folder, a device, a pipe)
// or larger than LineStore::kMaxBytes, before reading anything; when it is no
// G-code text (checkGcodeText, before any error of the lines); when memory
// runs out (instead of std::bad_alloc); and the errors of readGcode.
// With `phases`, says where the time went (for benchmarks).
//
// With `access.mapWhenSafe`, a file of at least `access.mapFrom` bytes is
// mapped instead where MappedInput::mapIfSafe finds that safe (the program
// called allowMappedInput, among others) and it holds no CR and no byte 26:
// the result is the same, but its lines keep the mapping and its read lease
// (a program that opens the file to write it gets a copy made in the
// mapping's place first). codice.intact() then tells whether the file changed
// under the lines all the same; such a change during the read throws
// LoadError. A mapped read that meets a CR, a byte 26 or an error reads a
// copy of the file instead, with that read's result or error.
struct ReadPhases;
struct InputAccess {
    bool mapWhenSafe = false;
    std::size_t mapFrom = std::size_t{1} << 20;
};
ReadResult readGcodeFile(const std::filesystem::path& file, const coloreMYC& coloreA_iniziale,
                         const coloreMYC& coloreB_iniziale, ReadPhases* phases = nullptr,
                         InputAccess access = {});

// Where the time of a file read went, in seconds from its start, and how the
// lines were shared.
struct ReadPhases {
    double fileIn = 0;         // the reading thread has the whole file in memory
    double linesDone = 0;      // this thread has read its lines
    double joined = 0;         // ... and joined those of the second reader
    double secondDone = 0;     // the second reader had read its lines (0: there was none)
    double stored = 0;         // the lines are stored: the read is over
    std::size_t bytes = 0;     // the file's size
    std::size_t handedOver = 0;  // the byte where the second reader took over; 0: it did not
    bool mapped = false;       // the file was mapped (fileIn: when), not copied
};

// Reads `bytes` as readGcode does, with the same result, but hands the lines
// over to a second reader as the read of a large file does with the part its
// first reader has not reached: from the first line at or after line `from`
// (counted from 0) that may be handed over, which follows a feature line once
// the family is known, or, while no marker has been seen, a move that gives
// only a height. `handedOverAt` gets that line, or 0 when there is none.
// Where the second reader cannot go on alone, or started from what the lines
// before it no longer give, the first reads those lines after all;
// `handedOverAt` still tells where the hand-over was tried, and `joined`
// (when given) whether the second reader's lines were kept.
// For tests of the hand-over at every point of a file.
ReadResult readGcodeHandingOver(std::string bytes, const coloreMYC& coloreA_iniziale,
                                const coloreMYC& coloreB_iniziale, std::size_t from, std::size_t& handedOverAt,
                                bool* joined = nullptr);

// Whether reads ask the system for huge pages for their large buffers (the
// points, the text of a copied file); on unless turned off. Huge pages save
// page faults, but taking one can stop the reader while the system makes it
// ready: in a window that had been open a while, loads of a 100 MB file took
// three to four times as long with them. The window turns them off; a
// command that reads once and ends keeps them. For the whole process.
void setHugePagesForReads(bool on);

// Puts a complete result, as a read gives it, into the state: codice, posizione_layer,
// list_punti, N_estrusori, cont_layer, family, layerStarts and bounds, then works out
// `colori` of the state's own list over the new path (over result.plannedLayers layers).
// Touches nothing else. `result` is left holding the state's previous values.
void installLoad(WorkingState& state, ReadResult&& result);

}  // namespace pigmenta
