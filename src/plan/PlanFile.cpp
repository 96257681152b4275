/*
 * Reads, checks and writes the colour plan as JSON text. parsePlan feeds the text through
 * TrailedParser, which passes each parse event to the library's document builder while ParseTrail
 * tracks the nesting. This lets a syntax error, a key given twice or too many operations name the
 * operation and field where it happened. Once the document is built, each operation and the
 * optional "output" object are checked field by field, with Place naming where a check failed.
 * planToJson writes the same form back, and editorOperations runs a parsed plan through
 * readOperation so that the editor's own checks apply as well.
 */
#include "plan/PlanFile.h"

#include "gcode/AtomicFile.h"
#include "plan/OperationList.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace pigmenta {

using nlohmann::json;

namespace {

// A field name as a message shows it: in quotes, with control characters and
// bytes that are no UTF-8 escaped, so that a message stays one line.
std::string shownName(const std::string& name) {
    // Indent -1 gives one line and ensure_ascii false keeps UTF-8 text. Control characters come
    // out as JSON escapes and invalid bytes become U+FFFD, so a key holding a line break shows as
    // "a\nb" inside quotes.
    return json(name).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Holds a reference to the file name, so a Place must not outlive that string; parsePlan builds
// one per operation from its own `name` argument.
struct Place {
    const std::string& file;
    std::size_t index;

    [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
        throw PlanError(file + ": operation " + std::to_string(index) + ", field " + shownName(field) + ": " + problem);
    }
};

// The returned reference points into `object` and stays valid as long as the document does.
const json& field(const json& object, const char* key, const Place& at) {
    auto it = object.find(key);
    if (it == object.end()) at.fail(key, "missing");
    return *it;
}

// is_number_integer is true for both signed and unsigned JSON integers, so both kinds reach the
// range checks below.
std::int32_t integer(const json& v, const std::string& name, const Place& at, std::int64_t lo, std::int64_t hi) {
    if (!v.is_number_integer()) at.fail(name, "must be an integer");
    // An unsigned value above the signed range would read back negative.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
        at.fail(name, "must be within " + std::to_string(lo) + " and " + std::to_string(hi));
    // Without the unsigned check above, 18446744073709551615 would read back as -1 here and pass a
    // range such as the int32 one.
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) at.fail(name, "must be within " + std::to_string(lo) + " and " + std::to_string(hi));
    // Every caller passes bounds inside the 32-bit range, so the narrowing keeps n's value.
    return static_cast<std::int32_t>(n);
}

// Unknown keys are rejected before missing ones are looked for, so {"M":1,"Y":2,"c":3} fails as
// "Colore1.c: unknown field" rather than "Colore1.C: missing".
coloreMYC colour(const json& v, const std::string& name, const Place& at) {
    if (!v.is_object()) at.fail(name, "must be an object with \"M\", \"Y\" and \"C\"");
    coloreMYC c;
    c.check = "0";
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
        if (!(share >= 0 && share <= 100)) at.fail(channel, "must be within 0 and 100");
        *channels[i] = share;
    }
    return c;
}

// 20 as "20", 0.5 as "0.5": bounds in messages read as the user types them.
std::string plainNumber(double d) {
    // For an integral double, the text comes from the long long cast (20.0 gives "20"); other
    // values use the JSON library's shortest form (0.5 gives "0.5").
    if (d == static_cast<double>(static_cast<long long>(d))) return std::to_string(static_cast<long long>(d));
    return json(d).dump();
}

// Only the keys present are read, so any key left out keeps the default member value of
// OutputSettings.
OutputSettings outputSettings(const json& v, const std::string& name) {
    const auto fail = [&](const std::string& key, const std::string& problem) {
        throw PlanError(name + ": output, field " + shownName(key) + ": " + problem);
    };
    if (!v.is_object()) throw PlanError(name + ": \"output\" must be an object");
    OutputSettings out;
    const auto number = [&](const std::string& key, double lo, double hi) {
        // at() cannot miss here, because `key` comes from the loop over v's own items.
        const json& x = v.at(key);
        if (!x.is_number()) fail(key, "must be a number");
        const double d = x.get<double>();
        if (!(d >= lo && d <= hi)) fail(key, "must be within " + plainNumber(lo) + " and " + plainNumber(hi));
        return d;
    };
    for (const auto& [key, value] : v.items()) {
        if (key == "firmware") {
            const auto f = value.is_string() ? firmwareFromName(value.get<std::string>()) : std::nullopt;
            if (!f) fail(key, "must be \"marlin\", \"reprapfirmware\" or \"klipper\"");
            out.firmware = *f;
        } else if (key == "tool") {
            // A negative value fails the < 0 test, as does an unsigned value too large for int64,
            // which reads back negative.
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > kMaxMixTool)
                fail(key, "must be an integer within 0 and " + std::to_string(kMaxMixTool));
            out.tool = static_cast<int>(value.get<std::int64_t>());
        } else if (key == "min_share") {
            out.minSharePercent = number(key, 0, kMaxMinSharePercent);
        } else if (key == "lead_mm3") {
            out.leadMm3 = number(key, 0, kMaxLeadMm3);
        } else if (key == "filament_diameter") {
            out.filamentDiameter = number(key, 0, kMaxFilamentDiameter);
            // The range check lets 0 through, so this test turns a diameter of 0 into "must be
            // above 0".
            if (out.filamentDiameter <= 0) fail(key, "must be above 0");
        } else {
            fail(key, "unknown field");
        }
    }
    return out;
}

// Where the parser is, kept from its events so that a failure inside the
// text (a number out of range, a key given twice) can name the operation and
// the field. Also stops a plan with too many operations early, before the
// whole document is built.
class ParseTrail {
public:
    // Keeps a reference to `name`, which must outlive the trail.
    explicit ParseTrail(const std::string& name) : name_(name) {}

    void start(bool array) {
        // A new object or array is itself an element of the enclosing array, so it is counted
        // before its own frame is pushed.
        countElement();
        frames_.push_back({array, {}, {}, 0});
    }
    void end() {
        if (!frames_.empty()) frames_.pop_back();
    }
    void key(const std::string& key) {
        // f.key is set before the duplicate check, so prefix() names the repeated key, e.g.
        // "plan.json: operation 0, field \"Colore1\": given twice".
        Frame& f = frames_.back();
        f.key = key;
        for (const std::string& seen : f.keys)
            if (seen == key) throw PlanError(prefix() + "given twice");
        f.keys.push_back(key);
    }
    void value() { countElement(); }

    // "<name>: operation 3, field \"Colore1.M\": ", or as much of it as is known.
    std::string prefix() const {
        // Frame 0 is the root object, 1 the "operations" array, 2 one operation and 3 a colour
        // inside it. The field part joins the object keys from frame 2 on and stops at any array.
        std::string text = name_ + ": ";
        if (frames_.empty() || frames_[0].array || frames_[0].key.empty()) return text;
        const bool inOperations = frames_[0].key == "operations" && frames_.size() >= 2 && frames_[1].array;
        std::size_t fieldFrom = 0;
        if (inOperations) {
            // A count of 0 means no element has started yet, for example when the text breaks off
            // right after "[".
            if (frames_[1].count == 0) return text + "\"operations\": ";
            text += "operation " + std::to_string(frames_[1].count - 1);
            // The failure sits inside the list but no operation object has been opened, e.g. a
            // bare number as an element.
            if (frames_.size() < 3) return text + ": ";
            text += ", ";
            fieldFrom = 2;
        }
        std::string field;
        for (std::size_t i = fieldFrom; i < frames_.size(); ++i) {
            if (frames_[i].array) break;
            if (!field.empty()) field += '.';
            field += frames_[i].key;
        }
        if (!field.empty()) text += "field " + shownName(field) + ": ";
        return text;
    }

private:
    struct Frame {
        bool array;
        std::string key;                // the latest key of an object
        std::vector<std::string> keys;  // every key of an object so far
        std::size_t count;              // elements of an array so far
    };

    void countElement() {
        if (frames_.empty() || !frames_.back().array) return;
        ++frames_.back().count;
        // Only direct elements of the root's "operations" array count toward the limit. The
        // 100001st element throws during parsing, before the rest of the document is built.
        if (frames_.size() == 2 && frames_[0].key == "operations" && frames_[1].count > kMaxPlanOperations)
            throw PlanError(name_ + ": too many operations (more than " + std::to_string(kMaxPlanOperations) + ")");
    }

    const std::string& name_;
    std::vector<Frame> frames_;
};

// The document builder of the JSON library, with the trail kept from the
// same events. (The library's callback parser would do, but it looks through
// a whole list at the end of each of its objects: slow for long plans.)
class TrailedParser {
public:
    // The second argument lets the builder throw on errors; parsePlan's handlers catch those
    // exceptions.
    TrailedParser(json& doc, ParseTrail& trail) : dom_(doc, true), trail_(trail) {}

    // The comma operator updates the trail first, then returns the builder's result. A PlanError
    // from the trail propagates out of sax_parse.
    bool null() { return trail_.value(), dom_.null(); }
    bool boolean(bool v) { return trail_.value(), dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return trail_.value(), dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return trail_.value(), dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& text) {
        return trail_.value(), dom_.number_float(v, text);
    }
    bool string(json::string_t& v) { return trail_.value(), dom_.string(v); }
    bool binary(json::binary_t& v) { return trail_.value(), dom_.binary(v); }
    bool start_object(std::size_t n) { return trail_.start(false), dom_.start_object(n); }
    bool key(json::string_t& k) { return trail_.key(k), dom_.key(k); }
    bool end_object() { return trail_.end(), dom_.end_object(); }
    bool start_array(std::size_t n) { return trail_.start(true), dom_.start_array(n); }
    bool end_array() { return trail_.end(), dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        // The builder raises the library exception here, and parsePlan catches it with the trail
        // still positioned where parsing failed.
        return dom_.parse_error(position, token, e);
    }

private:
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    ParseTrail& trail_;
};

// Writes only the three channels, always in the order M, Y, C.
nlohmann::ordered_json colourJson(const coloreMYC& c) {
    nlohmann::ordered_json j;
    j["M"] = c.M;
    j["Y"] = c.Y;
    j["C"] = c.C;
    return j;
}

}  // namespace

std::string planToJson(const Plan& plan) {
    // ordered_json keeps keys in insertion order, so every plan is written with the same field
    // order.
    nlohmann::ordered_json doc;
    doc["operations"] = nlohmann::ordered_json::array();
    for (const operazione& op : plan.operations) {
        nlohmann::ordered_json o;
        o["layer_inizio"] = op.layer_inizio;
        o["Layer_fine"] = op.Layer_fine;
        o["checkGradiente"] = op.checkGradiente;
        o["comboestrusore"] = op.comboestrusore;
        o["combocolore"] = op.combocolore;
        o["Colore1"] = colourJson(op.Colore1);
        o["colore2"] = colourJson(op.colore2);
        doc["operations"].push_back(std::move(o));
    }
    // "output" is written only when present, so a plan without it reads back with no output and
    // compares equal.
    if (plan.output) {
        const OutputSettings& s = *plan.output;
        doc["output"] = {{"firmware", firmwareName(s.firmware)},
                         {"tool", s.tool},
                         {"min_share", s.minSharePercent},
                         {"lead_mm3", s.leadMm3},
                         {"filament_diameter", s.filamentDiameter}};
    }
    // Indent -1 puts everything on one line, which the single G-code comment line after
    // kPlanLinePrefix requires.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void writePlanFile(const std::filesystem::path& file, const Plan& plan) {
    AtomicFile out(file);
    out.write(planToJson(plan) + "\n");
    // commit() runs only after write() succeeds, so if write() throws, commit() is never called.
    out.commit();
}

Plan parsePlan(std::string_view text, const std::string& name) {
    json doc;
    ParseTrail trail(name);
    try {
        TrailedParser parser(doc, trail);
        // A PlanError from ParseTrail is not a json::exception, so none of the handlers below
        // catch it and it leaves parsePlan unchanged.
        json::sax_parse(text, &parser);
    } catch (const json::parse_error& e) {
        // e.byte is the library's position of the failure in the input.
        throw PlanError(trail.prefix() + "not valid JSON (byte " + std::to_string(e.byte) + ")");
    } catch (const json::out_of_range&) {
        // A number beyond the range of a double, such as 1e309.
        throw PlanError(trail.prefix() + "number out of range");
    } catch (const json::exception& e) {
        throw PlanError(trail.prefix() + e.what());
    }
    // The object test comes first, because contains() on an array or number cannot find a key.
    if (!doc.is_object() || !doc.contains("operations"))
        throw PlanError(name + ": expected an object with an \"operations\" list");
    for (const auto& [key, value] : doc.items())
        if (key != "operations" && key != "output") throw PlanError(name + ": unknown field " + shownName(key));
    // doc is not const, but the key was just found, so operator[] looks it up and adds nothing.
    const json& list = doc["operations"];
    if (!list.is_array()) throw PlanError(name + ": \"operations\" must be a list");

    static const std::set<std::string> known = {"layer_inizio", "Layer_fine", "checkGradiente", "comboestrusore",
                                                "combocolore",  "Colore1",    "colore2"};
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    Plan plan;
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
        // Both tool fields are required and checked to be 0 or 1, even though a plain operation
        // uses only combocolore.
        op.comboestrusore = static_cast<std::uint8_t>(integer(field(o, "comboestrusore", at), "comboestrusore", at, 0, 1));
        op.combocolore = static_cast<std::uint8_t>(integer(field(o, "combocolore", at), "combocolore", at, 0, 1));
        op.Colore1 = colour(field(o, "Colore1", at), "Colore1", at);
        op.colore2 = colour(field(o, "colore2", at), "colore2", at);
        // The sum is done in 64 bits: with Layer_fine 2147483647, the 32-bit sum would overflow,
        // while 2147483648 is a value no layer_inizio can equal.
        if (op.checkGradiente && std::int64_t{op.layer_inizio} == std::int64_t{op.Layer_fine} + 1)
            at.fail("Layer_fine", "a gradient needs two different ends (layer_inizio must not be Layer_fine + 1)");
        const auto zero = [](const coloreMYC& c) { return c.M == 0 && c.Y == 0 && c.C == 0; };
        // A plain operation uses only its tool's slot, so with combocolore 0 a colore2 of 0/0/0 is
        // accepted.
        const bool usesColore1 = op.checkGradiente || op.combocolore == 0;
        const bool usesColore2 = op.checkGradiente || op.combocolore == 1;
        if (usesColore1 && zero(op.Colore1)) at.fail("Colore1", "M, Y and C are all 0; the printer cannot mix nothing");
        if (usesColore2 && zero(op.colore2)) at.fail("colore2", "M, Y and C are all 0; the printer cannot mix nothing");
        plan.operations.push_back(op);
    }
    // "output" is checked after the operations, so when both are bad the operation's error is the
    // one reported.
    if (auto it = doc.find("output"); it != doc.end()) plan.output = outputSettings(*it, name);
    return plan;
}

Plan readPlanFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload does not throw; a missing file or a directory gives the same message
    // as an unreadable one.
    if (!std::filesystem::is_regular_file(file, ec)) throw PlanError(file.string() + ": cannot be read");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PlanError(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // bad() signals a failure during the read; reaching end of file alone does not set it.
    if (in.bad()) throw PlanError(file.string() + ": cannot be read");
    return parsePlan(text.str(), file.string());
}

std::vector<operazione> editorOperations(const Plan& plan, const std::string& name) {
    std::vector<operazione> operations;
    operations.reserve(plan.operations.size());
    for (std::size_t i = 0; i < plan.operations.size(); ++i) {
        const operazione& op = plan.operations[i];
        // The fields follow EditorValues' order (Edit2, Edit3, Check_gradiente, ComboColore,
        // Combo_estrusore, coloreA, coloreB). The layers pass through text so that readLayerText
        // checks them as if typed.
        const EditorValues values{std::to_string(op.layer_inizio), std::to_string(op.Layer_fine),
                                  op.checkGradiente, op.combocolore, op.comboestrusore, op.Colore1, op.colore2};
        try {
            operations.push_back(readOperation(values));
        } catch (const std::exception& e) {
            // Any error from readOperation is rethrown as PlanError with the file name and
            // operation index in front.
            throw PlanError(name + ": operation " + std::to_string(i) + ": " + e.what());
        }
    }
    return operations;
}

void checkPlanTools(const std::vector<operazione>& plan, int tools, const std::string& name) {
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const operazione& op = plan[i];
        const char* key = op.checkGradiente ? "comboestrusore" : "combocolore";
        const int tool = op.checkGradiente ? op.comboestrusore : op.combocolore;
        // The tool tested is the one the operation colours. With tools = 1, a plain operation with
        // combocolore 1 fails as "tool 1 is not in the G-code file, which has 1 tool".
        if (tool >= tools)
            Place{name, i}.fail(key, "tool " + std::to_string(tool) + " is not in the G-code file, which has " +
                                         std::to_string(tools) + (tools == 1 ? " tool" : " tools"));
    }
}

}  // namespace pigmenta
