#include "gcode/GcodeWriter.h"

#include "gcode/AtomicFile.h"
#include "gcode/ColourLead.h"
#include "gcode/ColourSchedule.h"
#include "gcode/MixFormat.h"
#include "gcode/RuleLineScan.h"
#include "gcode/SaveError.h"
#include "gcode/ToolLine.h"
#include "plan/PlanColours.h"
#include "plan/PlanFile.h"
#include "model/TextRoutines.h"

#include <cstring>
#include <optional>
#include <exception>
#include <future>
#include <memory>
#include <string>

namespace pigmenta {

namespace {

// Collects the output in large buffers and hands each full one to the sink on
// another thread while the walk fills the other, so that producing the text
// and writing it out overlap. The last buffer goes to the sink on the calling
// thread, so an output that fits one buffer starts no thread at all; buffers
// grow as the output does, so a small output allocates little. The per-line
// cost is a memcpy.
class ChunkBuffer {
public:
    explicit ChunkBuffer(const GcodeSink& sink) : sink_(sink) {}

    void put(std::string_view bytes) {
        if (bytes.size() > kWriterChunk - used_) {
            handOver();
            if (bytes.size() > kWriterChunk) {
                // A giant line goes straight from the store, after what came before it.
                waitForSink();
                sink_(bytes);
                return;
            }
        }
        makeRoom(bytes.size());
        std::memcpy(buffers_[current_].get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    // A line and its "\r\n", the common case, in one step.
    void putLine(std::string_view line) {
        if (line.size() + 2 > capacity_[current_] - used_) {
            if (line.size() + 2 > kWriterChunk - used_) {
                put(line);
                put("\r\n");
                return;
            }
            makeRoom(line.size() + 2);
        }
        char* at = buffers_[current_].get() + used_;
        std::memcpy(at, line.data(), line.size());
        at[line.size()] = '\r';
        at[line.size() + 1] = '\n';
        used_ += line.size() + 2;
    }

    // putLine for a line of a text that goes on at least kWideCopy bytes from
    // its start (to `readable`): a short line goes in one copy of fixed size,
    // which needs no call, and what it copies past the line is overwritten next.
    void putLineOf(std::string_view line, const char* readable) {
        if (line.size() + 2 <= kWideCopy && kWideCopy <= capacity_[current_] - used_ &&
            readable - line.data() >= static_cast<std::ptrdiff_t>(kWideCopy)) {
            char* at = buffers_[current_].get() + used_;
            std::memcpy(at, line.data(), kWideCopy);
            at[line.size()] = '\r';
            at[line.size() + 1] = '\n';
            used_ += line.size() + 2;
            return;
        }
        putLine(line);
    }

    // Passes on what is left and waits until the sink has taken everything;
    // rethrows what the sink threw.
    void finish() {
        waitForSink();
        if (used_ == 0) return;
        const std::string_view chunk(buffers_[current_].get(), used_);
        used_ = 0;
        sink_(chunk);
    }

private:
    static constexpr std::size_t kFirstCapacity = 64 << 10;
    static constexpr std::size_t kWideCopy = 64;

    // Grows the current buffer to hold `more` bytes after the used ones;
    // used_ + more <= kWriterChunk. The buffer in the sink's hands is never
    // the current one, so it never moves.
    void makeRoom(std::size_t more) {
        std::size_t& capacity = capacity_[current_];
        if (more <= capacity - used_) return;
        std::size_t grown = capacity ? capacity : kFirstCapacity;
        while (grown < used_ + more) grown *= 2;
        if (grown > kWriterChunk) grown = kWriterChunk;
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (used_) std::memcpy(bigger.get(), buffers_[current_].get(), used_);
        buffers_[current_] = std::move(bigger);
        capacity = grown;
    }

    void handOver() {
        if (used_ == 0) return;
        // The other buffer becomes the one to fill: its previous write must be done.
        waitForSink();
        const std::string_view chunk(buffers_[current_].get(), used_);
        pending_ = std::async(std::launch::async, [this, chunk] { sink_(chunk); });
        current_ ^= 1;
        used_ = 0;
    }

    void waitForSink() {
        if (pending_.valid()) pending_.get();
    }

    const GcodeSink& sink_;
    std::unique_ptr<char[]> buffers_[2];
    std::size_t capacity_[2] = {0, 0};
    std::size_t current_ = 0;
    std::size_t used_ = 0;
    // Declared after the buffers: on an exception its destructor waits for the
    // write in flight before the buffers go.
    std::future<void> pending_;
};

// The block text of the last colour asked for, re-formatted only when the
// colour changes; the string keeps its capacity, so this does not allocate
// once warm.
class BlockCache {
public:
    explicit BlockCache(const OutputSettings& output) : output_(output) {}

    std::string_view plain(const coloreMYC& c) {
        if (!plainValid_ || !sameMix(plainKey_, c)) {
            plainText_.clear();
            appendMix(plainText_, c, output_);
            setKey(plainKey_, c);
            plainValid_ = true;
        }
        return plainText_;
    }

    std::string_view nudged(const coloreMYC& c) {
        if (!nudgedValid_ || !sameMix(nudgedKey_, c)) {
            nudgedText_.clear();
            appendMix(nudgedText_, nudgeMix(c), output_);
            setKey(nudgedKey_, c);
            nudgedValid_ = true;
        }
        return nudgedText_;
    }

private:
    struct Key {
        double M = 0, Y = 0, C = 0;
    };
    static bool sameMix(const Key& k, const coloreMYC& c) { return k.M == c.M && k.Y == c.Y && k.C == c.C; }
    static void setKey(Key& k, const coloreMYC& c) { k = {c.M, c.Y, c.C}; }

    const OutputSettings& output_;
    Key plainKey_, nudgedKey_;
    bool plainValid_ = false, nudgedValid_ = false;
    std::string plainText_, nudgedText_;
};

// The height of a move: the text after the first 'Z' up to the next blank,
// the next 'Z' or the end. A text that is no number reads 0, so an odd line
// never stops a save.
float heightOf(std::string_view line) {
    const std::size_t z = line.find('Z');
    if (z == std::string_view::npos) return 0;
    std::string_view text = line.substr(z + 1);
    const std::size_t end = text.find_first_of(" Z");
    if (end != std::string_view::npos) text = text.substr(0, end);
    return tryStrTosingle(text).value_or(0.0f);
}

const coloreMYC& half(const ordine_layer& entry, int estrusore) { return estrusore == 0 ? entry.E0 : entry.E1; }

}  // namespace

bool isLayerStart(std::string_view line) {
    constexpr std::string_view kMarker = ";LAYER:";
    if (line.substr(0, kMarker.size()) != kMarker) return false;
    std::size_t i = kMarker.size();
    const std::size_t digitsBegin = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digitsBegin) return false;
    for (; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t') return false;
    return true;
}

std::string planLine(const Plan& plan) { return std::string(kPlanLinePrefix) + planToJson(plan); }

SaveReport writeGcode(const LineStore& codice, const std::vector<ordine_layer>& ordinati, const GcodeSink& sink,
                      std::string_view trailer, const SaveLayout& layout) {
    ChunkBuffer out(sink);
    SaveReport report;
    report.firmware = layout.output.firmware;
    BlockCache blocks(layout.output);

    const std::int64_t scheduleLength = static_cast<std::int64_t>(ordinati.size());
    std::int32_t layer = -1;
    std::int32_t position = 0;
    int estrusore = 0;
    const coloreMYC* colore = &ordinati.at(0).E0;
    float Z0 = 0;
    float Z1 = 0;
    // Blocks wait here for the next line. A comment line that reads just ";T0"
    // or ";T1" goes before them: right after a block it would read back as a
    // tool line this program commented, and be a tool change the next time.
    // For the printer a block one comment line later is the same.
    std::string pending;
    pending.reserve(512);
    const std::optional<int> mixTool = mixedTool(layout.output);
    // Before the first layer (and in raft layers, numbered below 0) a tool
    // line that selects the tool the blocks mix for is passed on: a start code
    // may need that selection. One that selects another tool would keep the
    // printer there for the whole print, since the print's tool lines become
    // comments and no block sets that tool's mix: it is written as inside the
    // print. Every tool line after such a one gets the block of its colour,
    // so that the mix follows the tool.
    bool toolLinesReplaced = false;
    const auto block = [&](std::string_view text) {
        pending.append(text);
        ++report.blocks;
    };
    const auto putBlocks = [&] {
        out.put(pending);
        pending.clear();
    };
    // A layer starts in its own colour, whatever moves came before it: that
    // of the tool in force, or of the tool that starts the layer for a block
    // the lead moved earlier.
    const auto startLayer = [&](const LayerStart& start) {
        const std::int32_t n = start.layer;
        layer = n;
        if (n >= 0 && n < scheduleLength) {
            position = n;
            colore = &half(ordinati[static_cast<std::size_t>(position)], start.tool >= 0 ? start.tool : estrusore);
        }
        block(blocks.plain(*colore));
    };
    const std::span<const LayerStart> starts = layout.layerStarts;
    std::size_t next = 0;
    constexpr std::size_t kNoStart = static_cast<std::size_t>(-1);
    std::size_t nextStartLine = starts.empty() ? kNoStart : starts[0].line;
    const bool textRules = layout.textRules;

    std::size_t i = 0;
    // A line that may start a layer or that a rule may act on: every rule.
    // `textBytes`: the line holds a byte the text rules look for.
    const auto ruleLine = [&](const std::string_view parola, bool textBytes) {
        const bool triggers = textRules && textBytes;

        // Most lines start no layer: one comparison tells.
        const bool atStart = i >= nextStartLine;
        if (atStart)
            while (next < starts.size() && starts[next].line <= i && starts[next].beforeLine)
                startLayer(starts[next++]);

        if (triggers && contains(parola, "LAYER")) {
            // A "LAYER" text without an integer (a macro such as
            // SET_PRINT_STATS_INFO TOTAL_LAYER=150) is an ordinary line.
            // The number is read as the reader reads it: up to the first blank.
            if (const auto number = tryDecimalInt(split(split(parola, ':', 2), ' ', 1))) {
                layer = *number;
                // A number outside the schedule (a layer count in a header)
                // keeps the colour and the position as they were.
                if (layer >= 0 && layer < scheduleLength) {
                    position = layer;
                    colore = &half(ordinati[static_cast<std::size_t>(position)], estrusore);
                }
            }
        }

        bool commented = false;
        if (const int selected = selectedTool(parola); selected >= 0) {
            estrusore = selected;
            colore = &half(ordinati[static_cast<std::size_t>(position)], estrusore);
            const bool selectsMixTool = mixTool && estrusore == *mixTool;
            if (layer < 0 && mixTool && !selectsMixTool) toolLinesReplaced = true;
            if (layer >= 0 || toolLinesReplaced) {
                block(blocks.plain(*colore));
                commented = layer >= 0 || !selectsMixTool;
            }
        }

        if (triggers && contains(parola, "RAFT")) {
            colore = &half(ordinati[0], estrusore);
            block(blocks.plain(*colore));
        }

        if (!pending.empty() && !(parola == ";T0" || parola == ";T1")) putBlocks();
        if (commented) out.put(";");
        out.putLine(parola);
        if (atStart) {
            while (next < starts.size() && starts[next].line <= i) startLayer(starts[next++]);
            nextStartLine = next < starts.size() ? starts[next].line : kNoStart;
        }

        if (triggers && layer >= 0 && !commented && !contains(parola, ";") && contains(parola, "Z")) {
            if (contains(parola, "G0")) {
                Z0 = heightOf(parola);
                block(blocks.plain(*colore));
            }
            if (contains(parola, "G1")) {
                Z1 = heightOf(parola);
                block(Z1 == Z0 ? blocks.plain(*colore) : blocks.nudged(*colore));
            }
        }
    };
    const std::string_view text = codice.text();
    const char* const textEnd = text.data() + text.size();
    forEachRuleLine(text.data(), text.size(), [&](std::string_view parola, bool textBytes, bool toolBytes) {
        if (!textBytes && !toolBytes && i < nextStartLine) {
            // Nearly every line: no rule can act on it, so it goes out as it is.
            if (!pending.empty()) putBlocks();
            out.putLineOf(parola, textEnd);
        } else {
            ruleLine(parola, textBytes);
        }
        ++i;
    });
    if (!pending.empty()) putBlocks();
    if (!trailer.empty()) out.putLine(trailer);
    out.finish();
    return report;
}

std::vector<LayerStart> layerStartsFromText(const LineStore& codice) {
    std::vector<LayerStart> starts;
    std::size_t i = 0;
    for (auto at = codice.begin(); at != codice.end(); ++at, ++i) {
        const std::string_view line = *at;
        if (isLayerStart(line))
            if (const auto n = tryDecimalInt(split(split(line, ':', 2), ' ', 1)))
                starts.push_back({static_cast<std::uint32_t>(i), *n, false});
    }
    return starts;
}

SaveReport writeGcode(const LineStore& codice, const std::vector<ordine_layer>& ordinati, const GcodeSink& sink,
                      std::string_view trailer) {
    const std::vector<LayerStart> starts = layerStartsFromText(codice);
    return writeGcode(codice, ordinati, sink, trailer, SaveLayout{starts, true, OutputSettings{}});
}

std::vector<LayerStart> leadStarts(const LineStore& codice, std::span<const LayerStart> starts,
                                   const OutputSettings& output) {
    std::vector<LayerStart> moved(starts.begin(), starts.end());
    if (output.leadMm3 <= 0) return moved;
    std::vector<std::int8_t> firstTools;
    const std::vector<std::size_t> before =
        leadLayerStarts(codice, starts, output.leadMm3, output.filamentDiameter, &firstTools);
    for (std::size_t k = 0; k < moved.size(); ++k) {
        // A block that stays where it was keeps its place after its marker.
        const std::size_t was = moved[k].beforeLine ? moved[k].line : moved[k].line + std::size_t{1};
        if (before[k] == was) continue;
        moved[k].line = static_cast<std::uint32_t>(before[k]);
        moved[k].beforeLine = true;
        // What the nozzle holds when the layer starts is what the block sets:
        // the colour of the tool that starts the layer, even where the moves
        // before it print with the other tool.
        moved[k].tool = firstTools[k];
    }
    return moved;
}

namespace {

// `colours`: the plan's colours, or null to work them out afresh (a state
// filled by hand may not have applied its list). Either way inside the
// save, so that a failure there is reported as the save's.
SaveReport saveWith(const std::filesystem::path& target, const WorkingState& state, std::int32_t lastLayer,
                    const PlanColours* colours) {
    try {
        std::optional<PlanColours> fresh;
        if (!colours) colours = &fresh.emplace(planColours(state));
        const std::vector<ordine_layer> ordinati = buildSchedule(*colours, lastLayer, state.list_punti);
        Plan plan{state.operazioni, std::nullopt};
        if (state.output != OutputSettings{}) plan.output = state.output;
        AtomicFile file(target);
        const GcodeSink sink = [&file](std::string_view chunk) { file.write(chunk); };
        // A state filled by hand, without a reader's family, is read as Cura's.
        const std::vector<LayerStart> found =
            state.family ? std::vector<LayerStart>{} : layerStartsFromText(state.codice);
        const std::vector<LayerStart> starts =
            leadStarts(state.codice, state.family ? state.layerStarts : found, state.output);
        const SaveReport report = writeGcode(state.codice, ordinati, sink, planLine(plan),
                                             SaveLayout{starts, !state.family || state.family->heightMoveBlocks,
                                                        state.output});
        // Lines still read from a mapped file are only as good as that file.
        if (!state.codice.intact())
            throw SaveError(target, "il file G-code caricato è cambiato sul disco mentre era in uso");
        file.commit();
        return report;
    } catch (const SaveError&) {
        throw;
    } catch (const std::exception& e) {
        throw SaveError(target, e.what());
    }
}

}  // namespace

SaveReport saveGcodeFile(const std::filesystem::path& target, const WorkingState& state, std::int32_t lastLayer) {
    return saveWith(target, state, lastLayer, nullptr);
}

SaveReport saveGcodeFile(const std::filesystem::path& target, const WorkingState& state, std::int32_t lastLayer,
                         const PlanColours& colours) {
    return saveWith(target, state, lastLayer, &colours);
}

}  // namespace pigmenta
