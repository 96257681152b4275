#include "cli/Commands.h"

#include "plan/PlanFile.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/SaveError.h"
#include "model/Rounding.h"
#include "model/WorkingState.h"
#include "plan/OperationList.h"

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
    "  pigmenta-cli info [--json] INPUT.gcode\n"
    "  pigmenta-cli --help | --version\n"
    "\n"
    "apply    loads the file as the window's \"Load Gcode\" does, adds the plan's\n"
    "         operations in order as \"Aggiungi\" does, and writes the result as\n"
    "         \"Salva Gcode\" does (the target is replaced only when complete).\n"
    "         With --in-place the file is rewritten, as slicers expect of a\n"
    "         post-processing script (the file's path is the last argument).\n"
    "info     prints the lines, points, last layer number, layers, tools and\n"
    "         the path's bounds in millimetres; --json prints one JSON object.\n"
    "\n"
    "The plan is JSON: {\"operations\": [{\"layer_inizio\": 0, \"Layer_fine\": 10,\n"
    "  \"checkGradiente\": false, \"comboestrusore\": 0, \"combocolore\": 0,\n"
    "  \"Colore1\": {\"M\": 100, \"Y\": 0, \"C\": 0}, \"colore2\": {\"M\": 0, \"Y\": 100, \"C\": 0}}]}\n"
    "\n"
    "Exit status: 0 done, 1 bad input (nothing written), 2 wrong arguments.\n";

struct UsageError {
    std::string message;
};

// A G-code file that cannot be loaded.
struct BadGcode {
    std::string message;
};

// Reads "--name value" or "--name=value".
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                       std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const std::string n = name;
        if (args[i] == n) {
            if (i + 1 >= args.size()) throw UsageError{"option '" + n + "' needs a value"};
            return args[++i];
        }
        if (args[i].rfind(n + "=", 0) == 0) return args[i].substr(n.size() + 1);
    }
    return std::nullopt;
}

std::string loadMessage(const std::string& file, const LoadError& e) {
    if (e.lineNumber() == 0) return e.reason();
    return file + ":" + std::to_string(e.lineNumber()) + ": " + e.reason() + " (line: " + e.lineText() + ")";
}

// A loaded file and the path origin, which the state does not keep.
struct Loaded {
    WorkingState state;
    float X0 = 0, Y0 = 0;
};

Loaded loadFile(const std::string& file) {
    Loaded loaded;
    startUp(loaded.state);
    try {
        ReadResult result = readGcodeFile(file, loaded.state.coloreA_iniziale, loaded.state.coloreB_iniziale);
        loaded.X0 = result.X0;
        loaded.Y0 = result.Y0;
        installLoad(loaded.state, std::move(result));
    } catch (const LoadError& e) {
        throw BadGcode{loadMessage(file, e)};
    } catch (const std::bad_alloc&) {
        throw BadGcode{file + ": not enough memory to load the file"};
    }
    return loaded;
}

int apply(const std::vector<std::string>& args, std::ostream&) {
    std::optional<std::string> plan, output;
    bool inPlace = false;
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (auto v = optionValue(args, i, {"--plan"})) plan = *v;
        else if (auto o = optionValue(args, i, {"-o", "--output"})) output = *o;
        else if (args[i] == "--in-place") inPlace = true;
        else if (args[i].size() > 1 && args[i][0] == '-') throw UsageError{"unknown option '" + args[i] + "'"};
        else inputs.push_back(args[i]);
    }
    if (!plan) throw UsageError{"apply needs --plan PLAN.json"};
    if (inputs.size() != 1) throw UsageError{"apply needs exactly one G-code file"};
    if (inPlace == output.has_value()) throw UsageError{"apply needs either -o OUTPUT.gcode or --in-place"};
    const std::string input = inputs.front();
    const std::string target = inPlace ? input : *output;

    const std::vector<operazione> operations = readPlanFile(*plan).operations;
    WorkingState state = std::move(loadFile(input).state);
    checkPlanTools(operations, state.N_estrusori, *plan);
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const operazione& op = operations[i];
        // The same path as the window: the slots hold the colours, the edits the range.
        state.coloreA = op.Colore1;
        state.coloreB = op.colore2;
        const EditorValues values{std::to_string(op.layer_inizio), std::to_string(op.Layer_fine),
                                  op.checkGradiente, op.combocolore, op.comboestrusore, op.Colore1, op.colore2};
        try {
            addOperation(state, values, i);
        } catch (const std::exception& e) {
            throw PlanError(*plan + ": operation " + std::to_string(i) + ": " + e.what());
        }
    }
    saveGcodeFile(target, state, state.cont_layer - 1);
    return kOk;
}

int info(const std::vector<std::string>& args, std::ostream& out) {
    bool json = false;
    std::vector<std::string> inputs;
    for (const std::string& a : args) {
        if (a == "--json") json = true;
        else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option '" + a + "'"};
        else inputs.push_back(a);
    }
    if (inputs.size() != 1) throw UsageError{"info needs exactly one G-code file"};
    const Loaded loaded = loadFile(inputs.front());
    const WorkingState& state = loaded.state;

    // Bounds of the recorded path in the file's millimetres.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (state.list_punti.size() > 1) {
        const Point3D& first = state.list_punti.front().Coordinate;
        lo[0] = hi[0] = first.X;
        lo[1] = hi[1] = first.Y;
        lo[2] = hi[2] = first.Z;
    }
    // The end point only marks where the file leaves the nozzle: not part of the print.
    const std::size_t printed = state.list_punti.empty() ? 0 : state.list_punti.size() - 1;
    for (std::size_t i = 0; i < printed; ++i) {
        const Punto& p = state.list_punti[i];
        const float c[3] = {p.Coordinate.X, p.Coordinate.Y, p.Coordinate.Z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    // To the micrometre: view units are single precision.
    auto mm = [](float units, float origin = 0) {
        return roundHalfEven((static_cast<double>(units) * 20.0 + origin) * 1000.0) / 1000.0 + 0.0;  // no "-0"
    };
    const std::size_t layers = state.posizione_layer.empty() ? 0 : state.posizione_layer.size() - 1;
    if (json) {
        nlohmann::ordered_json j;
        j["file"] = inputs.front();
        j["lines"] = state.codice.size();
        j["points"] = state.list_punti.size();
        j["last_layer"] = state.cont_layer - 1;
        j["layers"] = layers;
        j["tools"] = state.N_estrusori;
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
        const bool help = std::find(args.begin(), args.end(), "--help") != args.end();
        if (help || command == "-h" || command == "help") {
            out << kUsageText;
            return kOk;
        }
        if (command == "--version") {
            out << "pigmenta-cli " << PIGMENTA_VERSION << '\n';
            return kOk;
        }
        if (command == "apply") return apply(rest, out);
        if (command == "info") return info(rest, out);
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
