// Read bytes as G-code, add a random valid plan as the window's "Aggiungi"
// does, save to memory for a random firmware, minimum share and colour-change
// lead, and check what the save promises:
//  - taking out the mix blocks and the ';' of commented tool lines gives the
//    lines that were read;
//  - no block is an all-zero mix;
//  - a second save gives the same bytes;
//  - (planningTheSavedFileAgainGivesTheSameBytes) reading the saved file and
//    planning it again gives the same bytes.
// The plan is taken from the end of the input, the G-code from the rest.
#include "gcode/ColourLead.h"
#include "gcode/ColourSchedule.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/MixFormat.h"
#include "gcode/OutputSettings.h"
#include "model/WorkingState.h"
#include "plan/EditorRules.h"
#include "plan/OperationList.h"
#include "plan/PlanFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace pigmenta;

namespace {

// The reader drops the mix blocks this program wrote, so a saved file planned
// again does not get its blocks twice.
constexpr bool kCheckPlanningAgain = true;

// Small choices taken one byte each from the end of the input, so that the
// front stays G-code text that mutations of the seeds keep meaningful.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    int inRange(int lo, int hi) {
        if (size_ == 0) return lo;
        const int byte = data_[--size_];
        return lo + byte % (hi - lo + 1);
    }
    bool flag() { return inRange(0, 1) == 1; }
    std::string rest() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// A palette-like colour: whole shares that add up to 100, never all zero.
coloreMYC colour(Choices& in) {
    const int m = in.inRange(0, 100);
    const int y = in.inRange(0, 100 - m);
    return coloreMYC{double(m), double(y), double(100 - m - y), "0"};
}

// The bytes saveGcodeFile writes, to memory.
std::string save(const WorkingState& state) {
    const std::vector<ordine_layer> schedule = buildSchedule(state, state.cont_layer - 1);
    const Plan plan{state.operazioni, std::nullopt};
    std::string out;
    const std::vector<LayerStart> found = state.family ? std::vector<LayerStart>{} : layerStartsFromText(state.codice);
    const std::vector<LayerStart> starts =
        leadStarts(state.codice, state.family ? state.layerStarts : found, state.output);
    writeGcode(state.codice, schedule, [&out](std::string_view chunk) { out.append(chunk); }, planLine(plan),
               SaveLayout{starts, !state.family || state.family->heightMoveBlocks, state.output});
    return out;
}

// Loads `bytes` and applies `plan` as the command line does; nothing when the
// reader refuses the bytes.
std::optional<WorkingState> load(const std::string& bytes, const std::vector<EditorValues>& plan,
                                 const OutputSettings& output) {
    WorkingState state;
    state.output = output;
    state.coloreA_iniziale = state.coloreA = coloreMYC{100, 0, 0, "0"};
    state.coloreB_iniziale = state.coloreB = coloreMYC{0, 100, 0, "0"};
    try {
        installLoad(state, readGcode(bytes, state.coloreA_iniziale, state.coloreB_iniziale));
    } catch (const LoadError&) {
        return std::nullopt;
    }
    Lista_operazioni operations;
    for (EditorValues values : plan) {
        // The window offers only the tools the file has.
        if (values.ComboColore >= state.N_estrusori) values.ComboColore = 0;
        if (values.Combo_estrusore >= state.N_estrusori) values.Combo_estrusore = 0;
        try {
            operations.push_back(readOperation(values));
        } catch (const GradientRangeError&) {
        }
    }
    setOperations(state, std::move(operations));
    return state;
}

std::vector<std::string_view> outputLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) fail("output does not end with CR LF");
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

bool weightLine(std::string_view line, char channel, bool& zero) {
    const std::string head = std::string("M163 S") + channel + " P";
    if (line.substr(0, head.size()) != head) return false;
    zero = line.substr(head.size()) == "0.0";
    return true;
}

// The number of lines of the mix block at out[j] (Marlin's four, or a
// one-line command), or 0; `zero` tells an all-zero one.
std::size_t blockAt(const std::vector<std::string_view>& out, std::size_t j, bool& zero) {
    if (j < out.size() && isOwnMixLine(out[j])) {
        zero = false;  // its parts add up to exactly 1
        return 1;
    }
    if (j + 4 > out.size() || out[j + 3] != "M164 S0") return 0;
    bool z0, z1, z2;
    if (!weightLine(out[j], '0', z0) || !weightLine(out[j + 1], '1', z1) || !weightLine(out[j + 2], '2', z2))
        return 0;
    zero = z0 && z1 && z2;
    return 4;
}

// The output is the input's lines with blocks put in and tool lines
// commented. Lines of the input may look like a block themselves, so every
// way of matching is followed (few are ever open at once).
void checkLinesKept(const LineStore& in, const std::vector<std::string_view>& out) {
    std::set<std::pair<std::size_t, std::size_t>> seen;
    std::vector<std::pair<std::size_t, std::size_t>> open{{0, 0}};
    while (!open.empty()) {
        const auto [i, j] = open.back();
        open.pop_back();
        if (!seen.insert({i, j}).second) continue;
        if (i == in.size() && j == out.size()) return;
        if (j == out.size()) continue;
        bool zero = false;
        if (const std::size_t length = blockAt(out, j, zero)) {
            if (zero) fail("an all-zero mix block");
            open.push_back({i, j + length});
        }
        if (i < in.size()) {
            const std::string_view line = in[i];
            if (out[j] == line) open.push_back({i + 1, j + 1});
            if ((line == "T0" || line == "T1") && out[j].size() == 3 && out[j][0] == ';' &&
                out[j].substr(1) == line)
                open.push_back({i + 1, j + 1});
        }
    }
    fail("the saved lines are not the read lines with blocks put in");
}

// Reading the saved file and planning it again gives the same bytes: the
// blocks of the first save are not kept as lines of the second.
void planningTheSavedFileAgainGivesTheSameBytes(const std::string& saved, const std::vector<EditorValues>& plan,
                                                 const OutputSettings& output) {
    const std::optional<WorkingState> again = load(saved, plan, output);
    if (!again) fail("the saved file cannot be read back");
    if (save(*again) != saved) fail("planning the saved file again changes it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices in(data, size);
    // The plan: up to four operations over the layers a small file has.
    std::vector<EditorValues> plan(static_cast<std::size_t>(in.inRange(0, 4)));
    for (EditorValues& v : plan) {
        v.Edit2 = std::to_string(in.inRange(-2, 40));
        v.Edit3 = std::to_string(in.inRange(-2, 40));
        v.Check_gradiente = in.flag();
        v.ComboColore = in.inRange(0, 1);
        v.Combo_estrusore = in.inRange(0, 1);
        v.coloreA = colour(in);
        v.coloreB = colour(in);
    }
    OutputSettings output;
    output.firmware = static_cast<Firmware>(in.inRange(0, 2));
    output.tool = in.inRange(0, 3);
    if (in.flag()) output.minSharePercent = in.inRange(1, 20);
    if (in.flag()) output.leadMm3 = in.inRange(1, 200) / 10.0;
    const std::string bytes = in.rest();

    const std::optional<WorkingState> state = load(bytes, plan, output);
    if (!state) return 0;
    std::string saved;
    try {
        saved = save(*state);
    } catch (const ColourLeadError&) {
        // A lead asked of a file that extrudes by volume: the save refuses it.
        if (output.leadMm3 <= 0) fail("a lead error without a lead");
        return 0;
    }
    std::vector<std::string_view> lines = outputLines(saved);
    // The last line is the plan line; the rest are the read lines and the blocks.
    if (lines.empty() || !lines.back().starts_with(kPlanLinePrefix)) fail("no plan line at the end");
    lines.pop_back();
    checkLinesKept(state->codice, lines);
    if (save(*state) != saved) fail("a second save gives other bytes");
    if (kCheckPlanningAgain) planningTheSavedFileAgainGivesTheSameBytes(saved, plan, output);
    return 0;
}
