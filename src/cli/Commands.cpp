/*
 * Runs the pigmenta-cli command line: run takes the first argument as the command, answers help
 * and version itself, and hands the rest to apply, info or, when built with it, the render
 * program. apply reads the plan and merges the command line's output options into its output
 * settings before loading the G-code, then checks tools, builds the layer colours and writes the
 * target. info loads the file the same way and prints its counts and bounds as text or JSON. Every
 * failure is thrown as UsageError, BadGcode, PlanError, SaveError or a standard exception, and
 * only run turns it into a message on err and an exit status.
 */
#include "cli/Commands.h"

#include "cli/RenderProgram.h"

#include "plan/PlanFile.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/SaveError.h"
#include "model/Rounding.h"
#include "model/WorkingState.h"
#include "plan/OperationList.h"
#include "plan/PlanColours.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <ostream>

namespace pigmenta::cli {

namespace {

constexpr const char* kUsageText =
    "Usage:\n"
    "  pigmenta-cli apply --plan PLAN.json INPUT.gcode -o OUTPUT.gcode\n"
    "  pigmenta-cli apply --plan PLAN.json --in-place FILE.gcode\n"
    "        [--firmware marlin|reprapfirmware|klipper] [--tool N] [--min-share PERCENT]\n"
    "        [--lead MM3] [--filament-diameter MM]\n"
    "  pigmenta-cli info [--json] INPUT.gcode\n"
    "  pigmenta-cli render [--plan PLAN.json] INPUT.gcode -o PICTURE.png\n"
    "                      [--size 1200x900] [--view iso|front|top]\n"
    "  pigmenta-cli --help | --version\n"
    "\n"
    "apply    loads the file as the window's \"Load Gcode\" does, adds the plan's\n"
    "         operations in order as \"Aggiungi\" does, and writes the result as\n"
    "         \"Salva Gcode\" does (the target is replaced only when complete).\n"
    "         With --in-place the file is rewritten, as slicers expect of a\n"
    "         post-processing script (the file's path is the last argument).\n"
    "         The output options (and the plan's \"output\" object, which they\n"
    "         override) choose the firmware's mixing command (Marlin's M163/M164,\n"
    "         RepRapFirmware's M567 P<tool>, Klipper's SET_MIXING_EXTRUDER), a\n"
    "         minimum share for every channel (0-20 %), and a colour-change lead:\n"
    "         each layer's mix is set that volume (mm3) of extrusion earlier.\n"
    "info     prints the lines, points, last layer number, layers, tools and\n"
    "         the path's bounds in millimetres; --json prints one JSON object.\n"
    "render   draws the file with the plan's colours as the 3D view shows it,\n"
    "         fitted and shaded, into a PNG; needs no display.\n"
    "\n"
    "The plan is JSON: {\"operations\": [{\"layer_inizio\": 0, \"Layer_fine\": 10,\n"
    "  \"checkGradiente\": false, \"comboestrusore\": 0, \"combocolore\": 0,\n"
    "  \"Colore1\": {\"M\": 100, \"Y\": 0, \"C\": 0}, \"colore2\": {\"M\": 0, \"Y\": 100, \"C\": 0}}]}\n"
    "\n"
    "Exit status: 0 done, 1 bad input (nothing written), 2 wrong arguments.\n";

// Wrong arguments; run prints the message with a hint to --help and returns kUsage.
struct UsageError {
    std::string message;
};

// A G-code file that cannot be loaded.
struct BadGcode {
    // run prints this message alone and returns kBadInput.
    std::string message;
};

// Reads "--name value" or "--name=value".
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                       std::initializer_list<const char*> names) {
    // Names are tried in order; a match with a separate value moves i onto the value, so the
    // caller's ++i skips it: for {"--plan", "a.json"} at i = 0 this returns "a.json" with i = 1.
    for (const char* name : names) {
        const std::string n = name;
        if (args[i] == n) {
            if (i + 1 >= args.size()) throw UsageError{"option '" + n + "' needs a value"};
            return args[++i];
        }
        // rfind at position 0 is a prefix test; "--plan=" alone yields an empty value and does not
        // consume the next argument.
        if (args[i].rfind(n + "=", 0) == 0) return args[i].substr(n.size() + 1);
    }
    return std::nullopt;
}

std::string loadMessage(const std::string& file, const LoadError& e) {
    // Line number 0 marks an error with no line of its own, which gets the reason only; otherwise
    // the message reads like "in.gcode:42: reason (line: text)".
    if (e.lineNumber() == 0) return e.reason();
    return file + ":" + std::to_string(e.lineNumber()) + ": " + e.reason() + " (line: " + e.lineText() + ")";
}

// A loaded file and the path origin, which the state does not keep.
struct Loaded {
    WorkingState state;
    float X0 = 0, Y0 = 0;
    std::size_t plannedLayers = 0;  // plannedLayers(state), as the read gave it
};

// One line on stderr for each operation that colours no layer of the file:
// its range runs backwards, or starts above the file's highest layer. A plan
// kept for many prints may hold one, so it is no error.
void warnIdleOperations(const std::vector<operazione>& plan, std::size_t plannedLayers, std::ostream& err) {
    // last is signed, so a file with no planned layers gives -1 and every start from 0 upward
    // warns; with 50 layers last is 49 and an operation starting at 60 warns.
    const std::int64_t last = static_cast<std::int64_t>(plannedLayers) - 1;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const operazione& op = plan[i];
        // A backwards range such as 10 down to 5 is reported as that, even when it also starts
        // above the last layer.
        if (op.layer_inizio > op.Layer_fine)
            err << "pigmenta-cli: warning: operation " << i << " runs from layer " << op.layer_inizio
                << " down to layer " << op.Layer_fine << ": it colours no layer\n";
        else if (op.layer_inizio > last)
            err << "pigmenta-cli: warning: operation " << i << " starts at layer " << op.layer_inizio
                << ", above the file's highest layer " << last << ": it colours no layer\n";
    }
}

// One line on stderr for mixing commands the program did not write: they stay
// in the file and may fight the plan's mixes.
void warnForeignMixes(const std::string& file, const ReadResult& result, std::ostream& err) {
    if (result.foreignMixCount == 0) return;
    err << "pigmenta-cli: warning: " << file << ": " << result.foreignMixCount
        << " mixing command(s) not written by pigmenta are kept as they are (line";
    if (result.foreignMixLines.size() > 1) err << 's';
    // At most five line numbers are listed; when the count is larger than those shown, ", ..."
    // follows them.
    const std::size_t shown = std::min<std::size_t>(result.foreignMixLines.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) err << (i ? ", " : " ") << result.foreignMixLines[i];
    if (result.foreignMixCount > shown) err << ", ...";
    err << ")\n";
}

Loaded loadFile(const std::string& file, std::ostream& err) {
    Loaded loaded;
    // startUp prepares the state first, so the initial colours passed to the reader exist.
    startUp(loaded.state);
    try {
        ReadResult result = readGcodeFile(file, loaded.state.coloreA_iniziale, loaded.state.coloreB_iniziale,
                                          nullptr, InputAccess{.mapWhenSafe = true});
        // X0, Y0 and plannedLayers are copied out before the result is moved into the state.
        loaded.X0 = result.X0;
        loaded.Y0 = result.Y0;
        loaded.plannedLayers = result.plannedLayers;
        warnForeignMixes(file, result, err);
        installLoad(loaded.state, std::move(result));
    } catch (const LoadError& e) {
        throw BadGcode{loadMessage(file, e)};
    } catch (const std::bad_alloc&) {
        // Running out of memory while reading is reported as this file's failure, exit status 1,
        // not as a crash.
        throw BadGcode{file + ": not enough memory to load the file"};
    }
    return loaded;
}

// The output options of apply and the plan keys they stand for.
struct OutputOption {
    const char* option;
    const char* key;
};
constexpr OutputOption kOutputOptions[] = {
    {"--firmware", "firmware"},         {"--tool", "tool"},
    {"--min-share", "min_share"},       {"--lead", "lead_mm3"},
    {"--filament-diameter", "filament_diameter"},
};

// The plan's output settings with the options given on the command line over
// them; each value is checked as the plan's key is.
OutputSettings outputSettings(const Plan& plan, const std::vector<std::pair<const OutputOption*, std::string>>& given) {
    // The plan's output settings, or the defaults when the plan has none, are turned back into
    // their JSON object, so options and plan keys merge under the same key names.
    nlohmann::json output = nlohmann::json::parse(planToJson(Plan{{}, plan.output.value_or(OutputSettings{})}))["output"];
    for (const auto& [option, text] : given) {
        if (std::string_view(option->key) == "firmware") {
            output[option->key] = text;
            continue;
        }
        // Non-firmware values are parsed as JSON without exceptions; "abc" gives a discarded
        // value, fails is_number and is named by its option, while "2" or "1e2" pass as numbers.
        const nlohmann::json number = nlohmann::json::parse(text, nullptr, false);
        if (!number.is_number()) throw PlanError(std::string(option->option) + ": '" + text + "' is not a number");
        output[option->key] = number;
    }
    // Each option alone first, so that a bad value is named by its option.
    for (const auto& [option, text] : given) {
        const nlohmann::json one = {{"operations", nlohmann::json::array()},
                                    {"output", {{option->key, output[option->key]}}}};
        // parsePlan checks the value's type and range and throws PlanError naming the option, for
        // instance "--tool", rather than the plan.
        parsePlan(one.dump(), option->option);
    }
    const nlohmann::json doc = {{"operations", nlohmann::json::array()}, {"output", output}};
    // The merged object is parsed once more to get the OutputSettings the plan reader builds from
    // it.
    return *parsePlan(doc.dump(), "the output options").output;
}

int apply(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    std::optional<std::string> plan, output;
    bool inPlace = false;
    std::vector<std::string> inputs;
    std::vector<std::pair<const OutputOption*, std::string>> outputOptions;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool taken = false;
        // Output options are tried first and each keeps a pointer into kOutputOptions, so
        // outputSettings can name it in errors.
        for (const OutputOption& o : kOutputOptions)
            if (auto v = optionValue(args, i, {o.option})) {
                outputOptions.emplace_back(&o, *v);
                taken = true;
                break;
            }
        if (taken) continue;
        if (auto v = optionValue(args, i, {"--plan"})) plan = *v;
        else if (auto o = optionValue(args, i, {"-o", "--output"})) output = *o;
        else if (args[i] == "--in-place") inPlace = true;
        else if (args[i].size() > 1 && args[i][0] == '-') throw UsageError{"unknown option '" + args[i] + "'"};
        else inputs.push_back(args[i]);
    }
    if (!plan) throw UsageError{"apply needs --plan PLAN.json"};
    if (inputs.size() != 1) throw UsageError{"apply needs exactly one G-code file"};
    // Exactly one of -o and --in-place is allowed; giving both, or neither, is a usage error.
    if (inPlace == output.has_value()) throw UsageError{"apply needs either -o OUTPUT.gcode or --in-place"};
    const std::string input = inputs.front();
    const std::string target = inPlace ? input : *output;

    // Plan and options are checked before the G-code is loaded, so a bad plan fails before the
    // larger read and nothing is written.
    const Plan planFile = readPlanFile(*plan);
    const OutputSettings settings = outputSettings(planFile, outputOptions);
    Loaded loaded = loadFile(input, err);
    WorkingState& state = loaded.state;
    // The tool check waits for the load because the tool count comes from the G-code file.
    checkPlanTools(planFile.operations, state.N_estrusori, *plan);
    Lista_operazioni operations = editorOperations(planFile, *plan);
    // The last operation's two colours become the state's current colours; an empty plan leaves
    // the ones startUp set.
    if (!operations.empty()) {
        state.coloreA = operations.back().Colore1;
        state.coloreB = operations.back().colore2;
    }
    // The list's colours over the layers the read found, without a pass of
    // their own over the points.
    state.operazioni = std::move(operations);
    state.colori = planColours(state, loaded.plannedLayers);
    state.output = settings;
    // The target is written up to the last layer, cont_layer - 1, with the colours built above.
    saveGcodeFile(target, state, state.cont_layer - 1, state.colori);
    // Warnings about idle operations come only after the file was written.
    warnIdleOperations(planFile.operations, loaded.plannedLayers, err);
    return kOk;
}

int info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool json = false;
    std::vector<std::string> inputs;
    for (const std::string& a : args) {
        if (a == "--json") json = true;
        else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option '" + a + "'"};
        else inputs.push_back(a);
    }
    if (inputs.size() != 1) throw UsageError{"info needs exactly one G-code file"};
    const Loaded loaded = loadFile(inputs.front(), err);
    const WorkingState& state = loaded.state;

    // Bounds of the recorded path in the file's millimetres.
    const PathBounds& box = state.bounds;
    const float lo[3] = {box.min.X, box.min.Y, box.min.Z}, hi[3] = {box.max.X, box.max.Y, box.max.Z};
    // To the micrometre: view units are single precision.
    auto mm = [](float units, float origin = 0) {
        // A view unit is 20 mm; the result is rounded half-even to thousandths, so 0.123456 units
        // give 2.46912 mm, 2469.12, then 2469, printed as 2.469.
        return roundHalfEven((static_cast<double>(units) * 20.0 + origin) * 1000.0) / 1000.0 + 0.0;  // no "-0"
    };
    // The layer count is one less than posizione_layer's size, and 0 when that list is empty.
    const std::size_t layers = state.posizione_layer.empty() ? 0 : state.posizione_layer.size() - 1;
    if (json) {
        nlohmann::ordered_json j;
        j["file"] = inputs.front();
        j["lines"] = state.codice.size();
        j["points"] = state.list_punti.size();
        j["last_layer"] = state.cont_layer - 1;
        j["layers"] = layers;
        j["tools"] = state.N_estrusori;
        // A file whose slicer family was not recognised gives an empty slicer name.
        j["slicer"] = state.family ? std::string(state.family->name) : std::string();
        j["bounds_mm"] = {{"x", {mm(lo[0], loaded.X0), mm(hi[0], loaded.X0)}},
                          {"y", {mm(lo[1], loaded.Y0), mm(hi[1], loaded.Y0)}}, {"z", {mm(lo[2]), mm(hi[2])}}};
        // File names need not be UTF-8; JSON text must be.
        out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
        out << "file:        " << inputs.front() << '\n'
            << "lines:       " << state.codice.size() << '\n'
            << "points:      " << state.list_punti.size() << '\n'
            << "last layer:  " << state.cont_layer - 1 << '\n'
            << "layers:      " << layers << '\n'
            << "tools:       " << int(state.N_estrusori) << '\n'
            << "slicer:      " << (state.family ? state.family->name : std::string_view()) << '\n'
            << "bounds (mm): X " << mm(lo[0], loaded.X0) << " .. " << mm(hi[0], loaded.X0) << ", Y "
            << mm(lo[1], loaded.Y0) << " .. " << mm(hi[1], loaded.Y0) << ", Z " << mm(lo[2]) << " .. " << mm(hi[2])
            << '\n';
    }
    return kOk;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) throw UsageError{"no command given"};
        const std::string& command = args.front();
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        // --help anywhere wins, so "apply --help" prints the usage instead of running apply.
        const bool help = std::find(args.begin(), args.end(), "--help") != args.end();
        if (help || command == "-h" || command == "help") {
            out << kUsageText;
            return kOk;
        }
        if (command == "--version") {
            out << "pigmenta-cli " << PIGMENTA_VERSION << '\n';
            return kOk;
        }
        if (command == "apply") return apply(rest, out, err);
        if (command == "info") return info(rest, out, err);
#ifdef PIGMENTA_RENDER
        if (command == "render") return runRenderProgram(rest, err);
#else
        if (command == "render") throw UsageError{"render comes only with the window (CMake option PIGMENTA_WINDOW)"};
#endif
        throw UsageError{"unknown command '" + command + "'"};
    } catch (const UsageError& e) {
        err << "pigmenta-cli: " << e.message << " (see pigmenta-cli --help)\n";
        return kUsage;
    } catch (const BadGcode& e) {
        err << "pigmenta-cli: " << e.message << '\n';
        return kBadInput;
    } catch (const PlanError& e) {
        err << "pigmenta-cli: " << e.what() << '\n';
        return kBadInput;
    } catch (const SaveError& e) {
        err << "pigmenta-cli: " << e.what() << '\n';
        return kBadInput;
    } catch (const std::bad_alloc&) {
        err << "pigmenta-cli: not enough memory\n";
        return kBadInput;
    } catch (const std::exception& e) {
        err << "pigmenta-cli: " << e.what() << '\n';
        return kBadInput;
    }
}

}  // namespace pigmenta::cli
