// The colour plan as a file: JSON of the form
//   {"operations": [ {"layer_inizio": 0, "Layer_fine": 10, "checkGradiente": false,
//                     "comboestrusore": 0, "combocolore": 0,
//                     "Colore1": {"M": 100, "Y": 0, "C": 0}, "colore2": {"M": 0, "Y": 100, "C": 0}} ],
//    "output": {"firmware": "marlin", "tool": 0, "min_share": 0, "lead_mm3": 0,
//               "filament_diameter": 1.75}}
// with exactly the fields of an operation; "output" and each of its keys are optional.
// The command line, the window's plan files and the plan line a saved G-code
// carries all use this form.
#pragma once

#include "gcode/OutputSettings.h"
#include "model/Records.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pigmenta {

// The start of the comment line that carries a saved G-code file's plan, as
// its last line: the prefix, then planToJson of the plan.
inline constexpr std::string_view kPlanLinePrefix = ";PIGMENTA_PLAN ";

// Bad plan input; what() is one line naming the file and, where known, the
// operation and the field.
class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Plan {
    std::vector<operazione> operations;
    std::optional<OutputSettings> output;  // none when the text has no "output" object

    friend bool operator==(const Plan&, const Plan&) = default;
};

// The most operations a plan may hold.
inline constexpr std::size_t kMaxPlanOperations = 100'000;

// Parses plan text; `name` is the file name used in messages. Checks types,
// missing and unknown fields, tool indices 0 or 1, channels within 0..100,
// that a gradient's two ends differ (start != end + 1) and the output keys
// (firmware name, tool 0 or more, min_share 0..20, lead_mm3 0 or more,
// filament_diameter above 0), integers within the signed 32-bit range, keys
// given twice in one object, numbers beyond a double's range and at most
// kMaxPlanOperations operations. Throws PlanError.
Plan parsePlan(std::string_view text, const std::string& name);

// The plan as compact JSON on one line (no line break anywhere), in the form
// parsePlan reads back to an equal plan. Colour `check` texts are not kept.
std::string planToJson(const Plan& plan);

// Reads and parses a plan file. Throws PlanError.
Plan readPlanFile(const std::filesystem::path& file);

// Writes planToJson(plan) and a line end to `file`, replacing it only when
// complete. Throws SaveError naming the file.
void writePlanFile(const std::filesystem::path& file, const Plan& plan);

// The plan's operations read as the window's editor reads them
// (readOperation), so that the same checks apply. Throws PlanError naming
// `name` and the operation.
std::vector<operazione> editorOperations(const Plan& plan, const std::string& name);

// Checks every operation against a file's tool count; throws PlanError.
void checkPlanTools(const std::vector<operazione>& plan, int tools, const std::string& name);

}  // namespace pigmenta
