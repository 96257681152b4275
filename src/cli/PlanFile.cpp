/*
 * Turns plan JSON into a list of operazione records and checks it. parsePlan checks the document's
 * shape, then each operation's fields with strict types and ranges, rejecting unknown fields;
 * readPlanFile reads a whole file and hands its text to parsePlan under the file's name.
 * checkPlanTools is a separate, later step, since the tool count is known only once a G-code file
 * is loaded. Every failure is a PlanError naming the file or text, the operation's index and the
 * field.
 */
#include "cli/PlanFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace pigmenta::cli {

using nlohmann::json;

namespace {

struct Place {
    // A reference: the name must outlive the Place, which holds in parsePlan and checkPlanTools
    // where it is made from their own argument.
    const std::string& file;
    std::size_t index;

    [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
        // Gives messages such as: plan.json: operation 2, field "Colore1.M": must be a number.
        throw PlanError(file + ": operation " + std::to_string(index) + ", field \"" + field + "\": " + problem);
    }
};

const json& field(const json& object, const char* key, const Place& at) {
    auto it = object.find(key);
    if (it == object.end()) at.fail(key, "missing");
    return *it;
}

std::int32_t integer(const json& v, const std::string& name, const Place& at, std::int64_t lo, std::int64_t hi) {
    // is_number_integer rejects 3.0 and "3"; the range test runs on the 64-bit value before
    // narrowing, so 3000000000 fails instead of wrapping around.
    if (!v.is_number_integer()) at.fail(name, "must be an integer");
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) at.fail(name, "must be within " + std::to_string(lo) + " and " + std::to_string(hi));
    return static_cast<std::int32_t>(n);
}

coloreMYC colour(const json& v, const std::string& name, const Place& at) {
    if (!v.is_object()) at.fail(name, "must be an object with \"M\", \"Y\" and \"C\"");
    coloreMYC c;
    c.check = "0";
    // Unknown keys are rejected before the channels are read, so "m" in lower case is reported as
    // unknown, not as a missing "M".
    for (const auto& [key, value] : v.items())
        if (key != "M" && key != "Y" && key != "C") at.fail(name + "." + key, "unknown field");
    double* channels[] = {&c.M, &c.Y, &c.C};
    const char* keys[] = {"M", "Y", "C"};
    for (int i = 0; i < 3; ++i) {
        const std::string channel = name + "." + keys[i];
        auto it = v.find(keys[i]);
        if (it == v.end()) at.fail(channel, "missing");
        if (!it->is_number()) at.fail(channel, "must be a number");
        const double share = it->get<double>();
        // Each share lies within 0 and 100 inclusive; the three shares are not required to add up
        // to 100.
        if (!(share >= 0 && share <= 100)) at.fail(channel, "must be within 0 and 100");
        *channels[i] = share;
    }
    return c;
}

}  // namespace

std::vector<operazione> parsePlan(const std::string& text, const std::string& name) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // e.byte is the byte offset where the JSON parser stopped.
        throw PlanError(name + ": not valid JSON (byte " + std::to_string(e.byte) + ")");
    }
    if (!doc.is_object() || !doc.contains("operations"))
        throw PlanError(name + ": expected an object with an \"operations\" list");
    const json& list = doc["operations"];
    if (!list.is_array()) throw PlanError(name + ": \"operations\" must be a list");

    static const std::set<std::string> known = {"layer_inizio", "Layer_fine", "checkGradiente", "comboestrusore",
                                                "combocolore",  "Colore1",    "colore2"};
    // Layer numbers may take any 32-bit value, negative ones included; whether they fit the file
    // is judged later.
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    std::vector<operazione> plan;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Place at{name, i};
        const json& o = list[i];
        if (!o.is_object()) throw PlanError(name + ": operation " + std::to_string(i) + " must be an object");
        for (const auto& [key, value] : o.items())
            if (!known.count(key)) at.fail(key, "unknown field");
        operazione op;
        op.layer_inizio = integer(field(o, "layer_inizio", at), "layer_inizio", at, lo, hi);
        op.Layer_fine = integer(field(o, "Layer_fine", at), "Layer_fine", at, lo, hi);
        const json& gradient = field(o, "checkGradiente", at);
        if (!gradient.is_boolean()) at.fail("checkGradiente", "must be true or false");
        op.checkGradiente = gradient.get<bool>();
        // Both tool choices are limited to 0 or 1 before narrowing to uint8_t.
        op.comboestrusore = static_cast<std::uint8_t>(integer(field(o, "comboestrusore", at), "comboestrusore", at, 0, 1));
        op.combocolore = static_cast<std::uint8_t>(integer(field(o, "combocolore", at), "combocolore", at, 0, 1));
        op.Colore1 = colour(field(o, "Colore1", at), "Colore1", at);
        op.colore2 = colour(field(o, "colore2", at), "colore2", at);
        // Compared in 64 bits so Layer_fine at the 32-bit maximum cannot overflow; a gradient from
        // 11 to 10 fails, while 10 to 10 or 12 to 10 pass.
        if (op.checkGradiente && std::int64_t{op.layer_inizio} == std::int64_t{op.Layer_fine} + 1)
            at.fail("Layer_fine", "a gradient needs two different ends (layer_inizio must not be Layer_fine + 1)");
        plan.push_back(op);
    }
    return plan;
}

std::vector<operazione> readPlanFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code form keeps a missing path or a directory from throwing filesystem_error; both
    // become PlanError.
    if (!std::filesystem::is_regular_file(file, ec)) throw PlanError(file.string() + ": cannot be read");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PlanError(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // The whole file is read as bytes; only a failed read, not an empty file, ends here, and
    // parsePlan then rejects the empty text.
    if (in.bad()) throw PlanError(file.string() + ": cannot be read");
    return parsePlan(text.str(), file.string());
}

void checkPlanTools(const std::vector<operazione>& plan, int tools, const std::string& name) {
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const operazione& op = plan[i];
        // A gradient's tool is comboestrusore, otherwise combocolore; with a one-tool file,
        // combocolore 1 gives "tool 1 is not in the G-code file, which has 1 tool".
        const char* key = op.checkGradiente ? "comboestrusore" : "combocolore";
        const int tool = op.checkGradiente ? op.comboestrusore : op.combocolore;
        if (tool >= tools)
            Place{name, i}.fail(key, "tool " + std::to_string(tool) + " is not in the G-code file, which has " +
                                         std::to_string(tools) + (tools == 1 ? " tool" : " tools"));
    }
}

}  // namespace pigmenta::cli
