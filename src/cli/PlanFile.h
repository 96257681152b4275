// The colour plan file of the command line: JSON of the form
//   {"operations": [ {"layer_inizio": 0, "Layer_fine": 10, "checkGradiente": false,
//                     "comboestrusore": 0, "combocolore": 0,
//                     "Colore1": {"M": 100, "Y": 0, "C": 0}, "colore2": {"M": 0, "Y": 100, "C": 0}} ]}
// with exactly the fields of an operation.
#pragma once

#include "model/Records.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pigmenta::cli {

// Bad plan input; what() is one line naming the file and the place.
class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses plan text; `name` is the file name used in messages. Checks types,
// missing and unknown fields, tool indices 0 or 1, channels within 0..100
// and, for a gradient, that its two ends differ (start != end + 1).
std::vector<operazione> parsePlan(const std::string& text, const std::string& name);

// Reads and parses a plan file.
std::vector<operazione> readPlanFile(const std::filesystem::path& file);

// Checks every operation against a file's tool count; throws PlanError.
void checkPlanTools(const std::vector<operazione>& plan, int tools, const std::string& name);

}  // namespace pigmenta::cli
