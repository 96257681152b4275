// Saves for every firmware played back as a mixing extruder plays them: every
// extruding move prints the planned proportions of its layer and tool (with
// the minimum share where one is set), the colour-change lead moves each
// layer's mix the asked volume earlier, and a saved file saves again to the
// same bytes.
//
// The layer of a move: Cura-family files give it on their ";LAYER:<n>" lines;
// for the other families the player takes the saved file's line numbers of
// the layer starts the reader found (savedLayerStarts).
#include "support/FirmwarePlayer.h"

#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/MixFormat.h"
#include "gcode/SaveError.h"
#include "plan/OperationList.h"
#include "plan/PlanColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr Firmware kFirmwares[] = {Firmware::Marlin, Firmware::RepRapFirmware, Firmware::Klipper};

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string_view> linesOf(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

// The saved file's line numbers (1-based) at which the layers of
// `state.layerStarts` begin: the stored lines are found again in the saved
// file in order (a tool line may come back as ";T0"/";T1"), every other line
// being one the save put in. A start after its marker begins at the marker,
// which moves nothing; a start before a line begins at that line.
std::vector<FirmwarePlayer::LayerStartLine> savedLayerStarts(std::string_view saved, const WorkingState& state) {
    const std::vector<std::string_view> lines = linesOf(saved);
    std::vector<std::size_t> savedLine;  // stored line index -> saved line number
    savedLine.reserve(state.codice.size());
    for (std::size_t n = 0; n < lines.size() && savedLine.size() < state.codice.size(); ++n) {
        const std::string_view stored = state.codice[savedLine.size()];
        const bool commentedTool = (stored == "T0" || stored == "T1") && lines[n].size() == 3 &&
                                   lines[n][0] == ';' && lines[n].substr(1) == stored;
        if (lines[n] == stored || commentedTool) savedLine.push_back(n + 1);
    }
    EXPECT_EQ(savedLine.size(), state.codice.size()) << "the saved file lost a stored line";
    std::vector<FirmwarePlayer::LayerStartLine> starts;
    for (const LayerStart& s : state.layerStarts)
        starts.push_back({s.line < savedLine.size() ? savedLine[s.line] : lines.size() + 1, s.layer});
    return starts;
}

// The mixes a firmware prints for the planned colour `c`: its proportions p,
// each made m + (1 - 3m) p by the minimum share m. Klipper drops a part under
// 0.01 and normalises the rest; a part within a thousandth of 0.01 may be
// rounded either side of it, so both are accepted there.
std::vector<Mix> printedMixes(const coloreMYC& c, const OutputSettings& s) {
    const auto p = proportions(c.M, c.Y, c.C);
    if (!p) return {};
    const double m = s.minSharePercent / 100;
    Mix q;
    for (int i = 0; i < 3; ++i) q[i] = m + (1 - 3 * m) * (*p)[i];
    if (s.firmware != Firmware::Klipper) return {q};
    std::vector<Mix> mixes;
    for (int dropped = 0; dropped < 8; ++dropped) {
        Mix r = q;
        bool possible = true;
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            const bool drop = (dropped >> i) & 1;
            if (drop ? q[i] >= 0.011 : q[i] < 0.009) possible = false;
            if (drop) r[i] = 0;
            sum += r[i];
        }
        if (!possible || !(sum > 0)) continue;
        for (double& part : r) part /= sum;
        mixes.push_back(r);
    }
    return mixes;
}

// How far a printed part may be from the exact proportion: Marlin writes four
// decimals, the others thousandths (largest remainder: under one unit each);
// Klipper's normalisation after a dropped part can double that.
double tolerance(Firmware f) {
    switch (f) {
        case Firmware::Marlin: return 5e-4;
        case Firmware::RepRapFirmware: return 1e-3 + 1e-9;
        case Firmware::Klipper: return 2e-3 + 1e-9;
    }
    return 0;
}

// What the plan of `state` gives a move of (layer, tool) as the firmware of
// `state.output` prints it; a family with height-move blocks may also print
// the nudged mix there.
FirmwarePlayer::Expected plannedMix(const WorkingState& state) {
    const bool nudges = !state.family || state.family->heightMoveBlocks;
    return [plan = planColours(state), output = state.output, nudges](long layer, int tool) {
        const coloreMYC& c = plan.colour(tool, layer);
        std::vector<Mix> mixes = printedMixes(c, output);
        if (nudges)
            for (const Mix& n : printedMixes(nudgeMix(c), output)) mixes.push_back(n);
        return mixes;
    };
}

bool near(const std::optional<Mix>& printed, const std::vector<Mix>& wanted, double tol) {
    if (!printed) return false;
    for (const Mix& w : wanted) {
        bool all = true;
        for (int i = 0; i < 3; ++i) all = all && std::fabs((*printed)[i] - w[i]) <= tol;
        if (all) return true;
    }
    return false;
}

EditorValues plainOp(int tool, int from, int to, const coloreMYC& c) {
    EditorValues v;
    v.Edit2 = std::to_string(from);
    v.Edit3 = std::to_string(to);
    v.ComboColore = tool;
    v.coloreA = tool == 0 ? c : coloreMYC{100, 0, 0, "0"};
    v.coloreB = tool == 1 ? c : coloreMYC{0, 100, 0, "0"};
    return v;
}

EditorValues gradientOp(int tool, int from, int to, const coloreMYC& a, const coloreMYC& b) {
    EditorValues v;
    v.Edit2 = std::to_string(from);
    v.Edit3 = std::to_string(to);
    v.Check_gradiente = true;
    v.Combo_estrusore = tool;
    v.coloreA = a;
    v.coloreB = b;
    return v;
}

const coloreMYC kGrey{30, 30, 40, "0"};
const coloreMYC kCyan{0, 0, 100, "0"};
const coloreMYC kMagenta{100, 0, 0, "0"};
const coloreMYC kYellow{0, 100, 0, "0"};
const coloreMYC kOrange{40, 60, 0, "0"};
// A small share next to large ones: Klipper's 0.01 edge and the minimum share.
const coloreMYC kAlmostYellow{0.5, 99.5, 0, "0"};

void plan(WorkingState& state, const std::vector<EditorValues>& ops) {
    clearOperations(state);
    for (std::size_t k = 0; k < ops.size(); ++k) addOperation(state, ops[k], k);
}

// Overlapping plain operations, the later winning, for both tools (a file
// may print with either); the rest keeps the initial colours.
void plainPlan(WorkingState& state) {
    const int last = std::max(state.cont_layer - 1, 1);
    plan(state, {plainOp(0, std::min(2, last), std::max(last / 2, 1), kGrey),
                 plainOp(0, last / 3, std::max(last - 1, 0), kAlmostYellow), plainOp(1, 0, last / 2, kOrange)});
}

// Gradients over most of the print, one per tool, with a plain layer 0.
void gradientPlan(WorkingState& state) {
    const int last = std::max(state.cont_layer - 1, 1);
    plan(state, {plainOp(0, 0, 0, kGrey), gradientOp(0, 1, last - 1 > 1 ? last - 1 : 2, kMagenta, kCyan),
                 gradientOp(1, 0, last, kCyan, kYellow)});
}

struct LoadedFixture {
    std::string name;
    WorkingState state;
};

// Every fixture, loaded once for all the tests here.
const std::vector<LoadedFixture>& fixtures() {
    static const std::vector<LoadedFixture> loaded = [] {
        std::vector<LoadedFixture> all;
        if (!fs::is_directory(PIGMENTA_FIXTURES)) return all;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(PIGMENTA_FIXTURES))
            if (entry.path().extension() == ".gcode") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            LoadedFixture f{file.filename().string(), {}};
            startUp(f.state);
            installLoad(f.state, readGcodeFile(file, f.state.coloreA_iniziale, f.state.coloreB_iniziale));
            all.push_back(std::move(f));
        }
        return all;
    }();
    return loaded;
}

const LoadedFixture* fixtureStartingWith(std::string_view prefix) {
    for (const LoadedFixture& f : fixtures())
        if (f.name.rfind(prefix, 0) == 0) return &f;
    return nullptr;
}

class FirmwareOutput : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pigmenta-firmware-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Saves `state` and plays the saved file; layers by ";LAYER:" lines in
    // the Cura family, by the reader's layer starts otherwise.
    FirmwarePlayer saveAndPlay(const WorkingState& state, std::string* savedBytes = nullptr) {
        const fs::path out = dir_ / "out.gcode";
        const SaveReport report = saveGcodeFile(out, state, state.cont_layer - 1);
        EXPECT_EQ(report.firmware, state.output.firmware);
        const std::string bytes = fileBytes(out);
        FirmwarePlayer player;
        if (state.family && state.family->marker != LayerMarker::Numbered)
            player.setLayerStarts(savedLayerStarts(bytes, state));
        player.play(bytes);
        EXPECT_EQ(failuresText(player), "");
        if (savedBytes) *savedBytes = bytes;
        return player;
    }

    // Every extruding move of layers 0..last prints the plan; `loaded` is
    // layersAndTools(playLoaded(state)).
    void expectPlanPrinted(const FirmwarePlayer& player, const WorkingState& state, const std::string& bytes,
                           const std::vector<std::pair<long, int>>& loaded) {
        const long last = state.cont_layer - 1;
        std::size_t checked = 0;
        EXPECT_EQ(player.check(0, last, plannedMix(state), &checked, tolerance(state.output.firmware)), "");
        EXPECT_GT(checked, static_cast<std::size_t>(last));
        // The same extruding moves as the loaded lines, in the same layers and with the same tools.
        EXPECT_TRUE(layersAndTools(player) == loaded) << "moves lost or moved";
        // The firmware's own commands only.
        const Firmware f = state.output.firmware;
        EXPECT_EQ(bytes.find("\nM163 ") != std::string::npos, f == Firmware::Marlin);
        EXPECT_EQ(bytes.find("\nM567 ") != std::string::npos, f == Firmware::RepRapFirmware);
        EXPECT_EQ(bytes.find("\nSET_MIXING_EXTRUDER ") != std::string::npos, f == Firmware::Klipper);
        if (f == Firmware::RepRapFirmware) {
            EXPECT_EQ(player.mixTool(), state.output.tool);
        }
    }

    // The loaded lines played as they are, with the reader's layer starts.
    static FirmwarePlayer playLoaded(const WorkingState& state) {
        std::string text;
        for (std::size_t i = 0; i < state.codice.size(); ++i) (text += state.codice[i]) += '\n';
        FirmwarePlayer player;
        if (state.family && state.family->marker != LayerMarker::Numbered) {
            std::vector<FirmwarePlayer::LayerStartLine> starts;
            for (const LayerStart& s : state.layerStarts) starts.push_back({s.line + std::size_t{1}, s.layer});
            player.setLayerStarts(starts);
        }
        player.play(text);
        return player;
    }

    static std::vector<std::pair<long, int>> layersAndTools(const FirmwarePlayer& player) {
        std::vector<std::pair<long, int>> moves;
        for (const ExtrudingMove& m : player.moves()) moves.emplace_back(m.layer, m.tool);
        return moves;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(FirmwareOutput, EveryFamilyPrintsItsPlanForEveryFirmware) {
    if (fixtures().empty()) GTEST_SKIP() << "no fixtures";
    std::set<std::string> families;
    for (const LoadedFixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        WorkingState state = f.state;
        ASSERT_NE(state.family, nullptr);
        families.insert(std::string(state.family->name));
        const std::vector<std::pair<long, int>> loaded = layersAndTools(playLoaded(state));
        for (const bool gradient : {false, true}) {
            gradient ? gradientPlan(state) : plainPlan(state);
            for (const Firmware firmware : kFirmwares) {
                SCOPED_TRACE(testing::Message() << (gradient ? "gradient plan, " : "plain plan, ")
                                                << firmwareName(firmware));
                state.output = OutputSettings{firmware, firmware == Firmware::RepRapFirmware ? 2 : 0, 0, 0, 1.75};
                std::string bytes;
                const FirmwarePlayer player = saveAndPlay(state, &bytes);
                expectPlanPrinted(player, state, bytes, loaded);
            }
        }
    }
    std::cout << "families played:";
    for (const std::string& name : families) std::cout << " " << name << ";";
    std::cout << "\n";
}

TEST_F(FirmwareOutput, AMinimumShareKeepsEveryChannelFlowing) {
    for (const char* prefix : {"cura_4.13.1", "prusaslicer_2.7.4"}) {
        const LoadedFixture* f = fixtureStartingWith(prefix);
        if (!f) {
            std::cout << "skipped: no " << prefix << " fixture\n";
            continue;
        }
        SCOPED_TRACE(f->name);
        WorkingState state = f->state;
        // Pure channels and a near-pure one: without the minimum share two
        // channels would get nothing (or almost nothing) on most layers.
        const int last = state.cont_layer - 1;
        const std::vector<std::pair<long, int>> loaded = layersAndTools(playLoaded(state));
        plan(state, {gradientOp(0, 0, last / 2, kMagenta, kCyan), plainOp(0, last / 2 + 1, last, kAlmostYellow)});
        for (const Firmware firmware : kFirmwares) {
            for (const double m : {5.0, 20.0}) {
                SCOPED_TRACE(testing::Message() << firmwareName(firmware) << ", minimum " << m << " %");
                state.output = OutputSettings{firmware, 1, m, 0, 1.75};
                std::string bytes;
                const FirmwarePlayer player = saveAndPlay(state, &bytes);
                expectPlanPrinted(player, state, bytes, loaded);
                std::size_t mixed = 0;
                for (const ExtrudingMove& move : player.moves()) {
                    if (!move.mix) {
                        EXPECT_LT(move.layer, 0) << "line " << move.line << " prints with no mix";
                        continue;
                    }
                    ++mixed;
                    for (int i = 0; i < 3; ++i)
                        ASSERT_GE((*move.mix)[i], m / 100 - 1e-12)
                            << "line " << move.line << ", channel " << i << ": " << mixText(*move.mix);
                }
                EXPECT_GT(mixed, static_cast<std::size_t>(last));
            }
        }
    }
}

TEST_F(FirmwareOutput, ASavedFileSavesAgainToTheSameBytes) {
    if (fixtures().empty()) GTEST_SKIP() << "no fixtures";
    // Per firmware, settings that change what a block looks like and where it goes.
    const OutputSettings settings[] = {
        {Firmware::Marlin, 0, 5, 20, 1.75},
        {Firmware::RepRapFirmware, 3, 0, 0, 1.75},
        {Firmware::Klipper, 0, 2, 5, 2.85},
    };
    for (const LoadedFixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        WorkingState state = f.state;
        gradientPlan(state);
        for (const OutputSettings& output : settings) {
            SCOPED_TRACE(firmwareName(output.firmware));
            state.output = output;
            const fs::path first = dir_ / "first.gcode", second = dir_ / "second.gcode";
            const SaveReport report = saveGcodeFile(first, state, state.cont_layer - 1);

            WorkingState again;
            startUp(again);
            ReadResult read = readGcodeFile(first, again.coloreA_iniziale, again.coloreB_iniziale);
            EXPECT_EQ(read.blocksDropped, report.blocks) << "blocks kept as lines";
            EXPECT_EQ(read.foreignMixCount, 0u);
            ASSERT_TRUE(read.plan) << read.planProblem;
            EXPECT_EQ(read.plan->output, std::optional<OutputSettings>(output));
            installLoad(again, std::move(read));
            EXPECT_EQ(again.cont_layer, state.cont_layer);
            EXPECT_EQ(again.layerStarts, state.layerStarts);
            setOperations(again, state.operazioni);
            again.output = output;
            saveGcodeFile(second, again, again.cont_layer - 1);
            const std::string a = fileBytes(first), b = fileBytes(second);
            ASSERT_EQ(a.size(), b.size());
            EXPECT_TRUE(a == b) << "the second save differs";
        }
    }
}

namespace {

// A made-up print whose every extruding move has a known E length.
struct MadeUpMove {
    int layer;  // -1: before the first layer
    double e;   // mm of filament
};

enum class Dialect { Cura, PrusaSlicer, NoMarkers };

// The lines of a layer: the E lengths of its extruding moves, whether E is
// relative there, and pure E moves (a retraction and its return) between its
// second and third move.
struct MadeUpLayer {
    std::vector<double> e;
    bool relative;
    bool retracts;
};

// Seven layers: a long one, one of equal moves (a lead of whole moves lands on
// exact sums), a short one, one with no extruding move (left out where no
// markers could show it), one more, one of tenths (whose sums are not exact in
// binary) and the last; absolute E, then relative.
const MadeUpLayer kLayers[] = {
    {{1.0, 0.5, 0.25, 0.75, 1.5}, false, false},
    {{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, false, true},
    {{0.25, 0.25}, true, false},
    {{}, true, false},
    {{2.0, 0.125, 0.125, 0.25, 1.0}, true, true},
    {{0.1, 0.1, 0.1, 0.1, 0.1}, false, false},
    {{0.3, 0.3, 0.4}, true, false},
};

// The file's text and its extruding moves in order.
std::string madeUpFile(Dialect dialect, std::vector<MadeUpMove>& moves, const std::string& startCode = "") {
    std::string text = dialect == Dialect::Cura ? ";FLAVOR:Marlin\n"
                       : dialect == Dialect::PrusaSlicer ? "; generated by PrusaSlicer 2.7.4\n" : "";
    text += startCode + "G21\nG90\nM82\nG28\nG92 E0\n";
    moves.clear();
    char line[96];
    // A purge line before the first layer (a marker-less file would count it as one).
    if (dialect != Dialect::NoMarkers) {
        text += "G1 Z0.3 F600\nG1 X5 Y5 E2 F1000\nG92 E0\n";
        moves.push_back({-1, 2});
    }
    double absoluteE = 0;
    int layer = 0;
    for (const MadeUpLayer& l : kLayers) {
        if (l.e.empty() && dialect == Dialect::NoMarkers) continue;
        const double z = 0.2 * (layer + 1);
        if (dialect == Dialect::Cura) {
            std::snprintf(line, sizeof line, ";LAYER:%d\nG0 F3000 X10 Y10 Z%.1f\n;TYPE:WALL-OUTER\n", layer, z);
        } else if (dialect == Dialect::PrusaSlicer) {
            std::snprintf(line, sizeof line, ";LAYER_CHANGE\n;Z:%.1f\n;HEIGHT:0.2\nG1 Z%.1f F720\n;TYPE:External perimeter\n",
                          z, z);
        } else {
            std::snprintf(line, sizeof line, "G1 Z%.1f F720\nG0 X10 Y10\n", z);
        }
        text += line;
        if (l.relative) text += "M83\n";
        for (std::size_t k = 0; k < l.e.size(); ++k) {
            if (l.retracts && k == 2) {
                // Pure E moves and a travel, then E counted afresh.
                if (l.relative) {
                    text += "G1 E-0.8 F2400\nG0 X30 Y30\nG1 E0.8 F2400\n";
                } else {
                    std::snprintf(line, sizeof line, "G1 E%.5f F2400\nG0 X30 Y30\nG1 E%.5f F2400\nG92 E0\n",
                                  absoluteE - 0.8, absoluteE);
                    text += line;
                    absoluteE = 0;
                }
            }
            const double x = 10 + static_cast<double>(k + 1);
            absoluteE += l.e[k];
            std::snprintf(line, sizeof line, "G1 X%.1f Y%.1f E%.5f\n", x, 10 + 0.5 * (layer % 2), l.relative ? l.e[k] : absoluteE);
            text += line;
            moves.push_back({layer, l.e[k]});
        }
        if (l.relative) {
            text += "M82\nG92 E0\n";
            absoluteE = 0;
        }
        ++layer;
    }
    text += "M104 S0\nM84\n";
    return text;
}

bool isBlockLine(std::string_view line) {
    return line.rfind("M163 S0 ", 0) == 0 || line.rfind("M567 ", 0) == 0 || line.rfind("SET_MIXING_EXTRUDER ", 0) == 0;
}

std::size_t blockCount(std::string_view bytes) {
    std::size_t count = 0;
    for (const std::string_view line : linesOf(bytes)) count += isBlockLine(line);
    return count;
}

const char* dialectName(Dialect d) {
    return d == Dialect::Cura ? "Cura" : d == Dialect::PrusaSlicer ? "PrusaSlicer" : "no markers";
}

}  // namespace

TEST_F(FirmwareOutput, TheLeadSetsEachLayersMixItsVolumeEarlier) {
    constexpr double kDiameter = 1.75;
    const double area = std::numbers::pi * kDiameter * kDiameter / 4;
    // Leads in mm of filament; their volumes are these times `area`.
    const double leads[] = {0, 0.1, 0.3, 0.5, 1.0, 1.5, 3.0, 100};
    for (const Dialect dialect : {Dialect::Cura, Dialect::PrusaSlicer, Dialect::NoMarkers}) {
        SCOPED_TRACE(dialectName(dialect));
        std::vector<MadeUpMove> moves;
        const fs::path file = dir_ / "made-up.gcode";
        std::ofstream(file, std::ios::binary) << madeUpFile(dialect, moves);
        WorkingState state;
        startUp(state);
        installLoad(state, readGcodeFile(file, state.coloreA_iniziale, state.coloreB_iniziale));
        const int layers = state.cont_layer;
        ASSERT_EQ(layers, dialect == Dialect::NoMarkers ? 6 : 7);
        ASSERT_EQ(state.layerStarts.size(), static_cast<std::size_t>(layers));
        // Every layer its own colour, so that each move shows which block it follows.
        plan(state, {gradientOp(0, 0, layers - 1, kMagenta, kCyan)});
        const PlanColours colours = planColours(state);

        for (const Firmware firmware : kFirmwares) {
            std::string withoutLead;
            for (const double lead : leads) {
                const double L = lead * area;
                SCOPED_TRACE(testing::Message() << firmwareName(firmware) << ", lead " << L << " mm3");
                state.output = OutputSettings{firmware, 0, 0, L, kDiameter};
                std::string bytes;
                const FirmwarePlayer player = saveAndPlay(state, &bytes);
                ASSERT_EQ(player.moves().size(), moves.size());
                if (lead == 0) withoutLead = bytes;
                // Blocks are moved, never added or dropped; those at height moves stay there.
                EXPECT_EQ(blockCount(bytes), blockCount(withoutLead));
                if (dialect == Dialect::Cura) {
                    const std::vector<std::string_view> lines = linesOf(bytes);
                    for (std::size_t n = 0; n + 1 < lines.size(); ++n)
                        if (lines[n].rfind("G0 F3000 X10 Y10 Z", 0) == 0) {
                            EXPECT_TRUE(isBlockLine(lines[n + 1])) << "no block after line " << n + 1;
                        }
                }

                const auto printsLayer = [&](std::size_t i, long layer) {
                    return near(player.moves()[i].mix, printedMixes(colours.colour(0, layer), state.output),
                                tolerance(firmware));
                };
                for (long layer = -1; layer < layers; ++layer) {
                    SCOPED_TRACE(testing::Message() << "layer " << layer);
                    std::vector<std::size_t> own;
                    for (std::size_t i = 0; i < moves.size(); ++i)
                        if (moves[i].layer == layer) own.push_back(i);
                    // The moves that print the next layer's mix: a tail of this layer.
                    std::size_t tail = own.size();
                    if (layer + 1 < layers)
                        while (tail > 0 && printsLayer(own[tail - 1], layer + 1)) --tail;
                    for (std::size_t k = 0; k < tail; ++k) {
                        if (layer < 0) {
                            // The first layer's block does not move: nothing before it has a mix.
                            EXPECT_FALSE(player.moves()[own[k]].mix) << "line " << player.moves()[own[k]].line;
                        } else {
                            EXPECT_TRUE(printsLayer(own[k], layer)) << "line " << player.moves()[own[k]].line;
                        }
                    }
                    if (layer < 0 || layer + 1 >= layers || own.empty()) {
                        EXPECT_EQ(tail, own.size());
                        continue;
                    }
                    if (L == 0) {
                        EXPECT_EQ(tail, own.size()) << "a block moved without a lead";
                        continue;
                    }
                    double volume = 0;
                    for (std::size_t k = tail; k < own.size(); ++k) volume += moves[own[k]].e * area;
                    ASSERT_LT(tail, own.size()) << "the next layer's block did not move";
                    const double withoutFirst = volume - moves[own[tail]].e * area;
                    // Sums of decimal E values equal to the lead count as reaching it.
                    const double reach = L * (1 - 1e-9);
                    if (tail > 0) {
                        EXPECT_GE(volume, reach) << "the block went too short a way";
                    }
                    EXPECT_LT(withoutFirst, reach) << "the block went too far back";
                }
            }
            // The filament diameter counts only with a lead.
            state.output = OutputSettings{firmware, 0, 0, 0, 2.85};
            std::string otherDiameter;
            saveAndPlay(state, &otherDiameter);
            const auto body = [](const std::string& bytes) { return bytes.substr(0, bytes.rfind(";PIGMENTA_PLAN")); };
            EXPECT_EQ(body(otherDiameter), body(withoutLead));
            EXPECT_NE(body(otherDiameter).size(), 0u);
        }
    }
}

TEST_F(FirmwareOutput, AFileThatExtrudesByVolumeRefusesALead) {
    struct Case {
        const char* startCode;
        bool refused;  // with a lead
    };
    const Case cases[] = {
        {"M200 D1.75\n", true},
        {"M200 S1 D1.75 T0\n", true},
        {"M200 D0\n", false},
        {"M200 S0 D1.75\n", false},
        {"; M200 D1.75 in a comment\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startCode);
        std::vector<MadeUpMove> moves;
        const fs::path file = dir_ / "volumetric.gcode";
        std::ofstream(file, std::ios::binary) << madeUpFile(Dialect::Cura, moves, c.startCode);
        WorkingState state;
        startUp(state);
        installLoad(state, readGcodeFile(file, state.coloreA_iniziale, state.coloreB_iniziale));
        plan(state, {gradientOp(0, 0, 6, kMagenta, kCyan)});
        for (const Firmware firmware : kFirmwares) {
            SCOPED_TRACE(firmwareName(firmware));
            const fs::path target = dir_ / "out.gcode", kept = dir_ / "kept.gcode";
            fs::remove(target);
            std::ofstream(kept, std::ios::binary) << "old bytes\n";

            // Without a lead the file saves as any other.
            state.output = OutputSettings{firmware, 0, 0, 0, 1.75};
            EXPECT_NO_THROW(saveGcodeFile(target, state, state.cont_layer - 1));
            fs::remove(target);

            state.output.leadMm3 = 2;
            for (const fs::path& to : {target, kept}) {
                if (!c.refused) {
                    EXPECT_NO_THROW(saveGcodeFile(to, state, state.cont_layer - 1));
                    continue;
                }
                try {
                    saveGcodeFile(to, state, state.cont_layer - 1);
                    ADD_FAILURE() << "saved with a lead";
                } catch (const SaveError& e) {
                    EXPECT_EQ(e.file(), to);
                    EXPECT_NE(e.reason().find("volumetric"), std::string::npos) << e.reason();
                    // It names the line that sets volumetric extrusion.
                    const std::string line(c.startCode, std::strlen(c.startCode) - 1);
                    EXPECT_NE(e.reason().find(line), std::string::npos) << e.reason();
                }
            }
            if (c.refused) {
                EXPECT_FALSE(fs::exists(target));
                EXPECT_EQ(fileBytes(kept), "old bytes\n");
                // No temporary file left: the input and the kept target only.
                EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
            }
            fs::remove(target);
        }
    }
}
