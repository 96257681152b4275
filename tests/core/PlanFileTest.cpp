/*
 * Tests the plan file reader and writer. parsePlan turns JSON text into a Plan made of operations
 * and an optional output object, and throws PlanError whose one-line message starts with the file
 * name and the place of the bad input. checkPlanTools then checks each operation's tool against
 * the tool count of a G-code file, and planToJson writes a plan that parsePlan reads back equal.
 * The helpers build plan text by splicing: op makes one accepted operation, and swap or replace
 * alter one substring of it to make each bad case.
 */
#include "plan/PlanFile.h"

#include <gtest/gtest.h>

using namespace pigmenta;

namespace {
// Colour objects as an operation holds them; kZero has M, Y and C all 0.
const std::string kRed = R"({"M": 100, "Y": 0, "C": 0})";
const std::string kYellow = R"({"M": 0, "Y": 100, "C": 0})";
const std::string kZero = R"({"M": 0, "Y": 0, "C": 0})";

// One operation from layer 2 to 6, with red then yellow. `overrides` goes in just before the
// closing brace, so it must start with a comma.
std::string op(const std::string& overrides) {
    return R"({"layer_inizio": 2, "Layer_fine": 6, "checkGradiente": false, "comboestrusore": 0, "combocolore": 0, "Colore1": )" +
           kRed + R"(, "colore2": )" + kYellow + overrides + "}";
}
std::string plan(const std::string& ops) { return R"({"operations": [)" + ops + "]}"; }
// `text` with its first `from` made `to`.
std::string swap(std::string text, const std::string& from, const std::string& to) {
    // `from` must occur in `text`. Only its first occurrence changes, so swapping "false" alters
    // checkGradiente, the first false in op's text.
    return text.replace(text.find(from), from.size(), to);
}
}  // namespace

// The second operation flips every field of the first (gradient on, tool 1, colour 1, fractional
// shares), and an empty list gives no operations.
TEST(PlanFile, ReadsOperationsWithTheirFields) {
    const auto ops = parsePlan(plan(op("") + "," +
                                    R"({"layer_inizio": 0, "Layer_fine": 9, "checkGradiente": true, "comboestrusore": 1,
                                        "combocolore": 1, "Colore1": {"M": 12.5, "Y": 0, "C": 87.5}, "colore2": )" +
                                    kYellow + "}"),
                               "p.json").operations;
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].layer_inizio, 2);
    EXPECT_EQ(ops[0].Layer_fine, 6);
    EXPECT_FALSE(ops[0].checkGradiente);
    EXPECT_EQ(ops[0].Colore1.M, 100);
    EXPECT_EQ(ops[0].colore2.Y, 100);
    EXPECT_TRUE(ops[1].checkGradiente);
    EXPECT_EQ(ops[1].comboestrusore, 1);
    EXPECT_EQ(ops[1].combocolore, 1);
    EXPECT_EQ(ops[1].Colore1.C, 87.5);
    EXPECT_TRUE(parsePlan(R"({"operations": []})", "p.json").operations.empty());
}

// Messages are compared as prefixes, so a case can leave out what follows, as the bounds after
// "must be within" for 3000000000.
TEST(PlanFile, NamesTheFileAndThePlaceOfBadInput) {
    struct Case {
        std::string text;
        std::string message;
    };
    // In the gradient case, the position of "6" comes from a fresh op(""), yet it still fits: the
    // "6" lies before "false", so writing the shorter "true" does not shift it. Layer_fine becomes
    // 1, below layer_inizio 2.
    const Case cases[] = {
        {"{", "p.json: not valid JSON"},
        {"[]", "p.json: expected an object with an \"operations\" list"},
        {R"({"operations": 3})", "p.json: \"operations\" must be a list"},
        {plan("1"), "p.json: operation 0 must be an object"},
        {plan(op("") + "," + R"({"Layer_fine": 1})"), "p.json: operation 1, field \"layer_inizio\": missing"},
        {plan(op(R"(, "colour": 1)")), "p.json: operation 0, field \"colour\": unknown field"},
        {plan(R"({"layer_inizio": "2"})"), "p.json: operation 0, field \"layer_inizio\": must be an integer"},
        {plan(R"({"layer_inizio": 2.5})"), "p.json: operation 0, field \"layer_inizio\": must be an integer"},
        {plan(R"({"layer_inizio": 1, "Layer_fine": 3000000000})"),
         "p.json: operation 0, field \"Layer_fine\": must be within"},
        {plan(R"({"layer_inizio": 1, "Layer_fine": 3, "checkGradiente": 1})"),
         "p.json: operation 0, field \"checkGradiente\": must be true or false"},
        {plan(R"({"layer_inizio": 1, "Layer_fine": 3, "checkGradiente": true, "comboestrusore": 2})"),
         "p.json: operation 0, field \"comboestrusore\": must be within 0 and 1"},
        {plan(op("").replace(op("").find(kRed), kRed.size(), R"({"M": 101, "Y": 0, "C": 0})")),
         "p.json: operation 0, field \"Colore1.M\": must be within 0 and 100"},
        {plan(op("").replace(op("").find(kYellow), kYellow.size(), R"({"M": 0, "Y": -1, "C": 0})")),
         "p.json: operation 0, field \"colore2.Y\": must be within 0 and 100"},
        {plan(op("").replace(op("").find(kRed), kRed.size(), R"({"M": 100, "Y": 0})")),
         "p.json: operation 0, field \"Colore1.C\": missing"},
        {plan(op("").replace(op("").find(kRed), kRed.size(), R"({"M": "x", "Y": 0, "C": 0})")),
         "p.json: operation 0, field \"Colore1.M\": must be a number"},
        {plan(op("").replace(op("").find("false"), 5, "true").replace(op("").find("6"), 1, "1")),
         "p.json: operation 0, field \"Layer_fine\": a gradient needs two different ends"},
        // A colour in use with no filament: the plain colour of the tool, either end of a gradient.
        {plan(swap(op(""), kRed, kZero)), "p.json: operation 0, field \"Colore1\": M, Y and C are all 0"},
        {plan(op("") + "," + swap(swap(op(""), "\"combocolore\": 0", "\"combocolore\": 1"), kYellow, kZero)),
         "p.json: operation 1, field \"colore2\": M, Y and C are all 0"},
        {plan(swap(swap(op(""), "false", "true"), kYellow, kZero)),
         "p.json: operation 0, field \"colore2\": M, Y and C are all 0"},
        {plan(swap(swap(op(""), "false", "true"), kRed, kZero)),
         "p.json: operation 0, field \"Colore1\": M, Y and C are all 0"},
    };
    for (const Case& c : cases) {
        try {
            parsePlan(c.text, "p.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const PlanError& e) {
            // rfind from position 0 returns 0 only when the message starts with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what() << "\n  expected: " << c.message;
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

// Here the other colour slot is 0/0/0 and the plan is accepted: tool 0 with colore2, and tool 1
// with Colore1.
TEST(PlanFile, AZeroColourThatNoToolUsesIsAccepted) {
    // A plain operation uses only its tool's slot; the other may be 0/0/0.
    const auto tool0 = parsePlan(plan(swap(op(""), kYellow, kZero)), "p.json").operations;
    EXPECT_EQ(tool0.at(0).colore2.M + tool0[0].colore2.Y + tool0[0].colore2.C, 0);
    EXPECT_NO_THROW(parsePlan(plan(swap(swap(op(""), "\"combocolore\": 0", "\"combocolore\": 1"), kRed, kZero)), "p.json"));
}

TEST(PlanFile, ChecksToolsAgainstTheFile) {
    // The override adds "combocolore": 1, and the replace cuts the 18 characters of "combocolore":
    // 0 with its comma and space, so the key appears once. The cut position, taken from op(""),
    // still holds because the override only adds text at the end.
    auto ops = parsePlan(plan(op(R"(, "combocolore": 1)").replace(op("").find("\"combocolore\": 0, "), 18, "")), "p.json").operations;
    // Tool 1 fits a file with two tools, but not one with only one tool.
    EXPECT_NO_THROW(checkPlanTools(ops, 2, "p.json"));
    try {
        checkPlanTools(ops, 1, "p.json");
        ADD_FAILURE();
    } catch (const PlanError& e) {
        EXPECT_STREQ(e.what(), "p.json: operation 0, field \"combocolore\": tool 1 is not in the G-code file, which has 1 tool");
    }
    // A file that cannot be read is also reported as a PlanError.
    EXPECT_THROW(readPlanFile("/nonexistent/plan.json"), PlanError);
}

// A value with more digits, 12.345, must survive the write. The output must fit on one line.
TEST(PlanFile, WritesJsonItReadsBackEqual) {
    std::string gradient = op("");
    gradient.replace(gradient.find("false"), 5, "true");
    Plan p = parsePlan(plan(op("") + "," + gradient), "p.json");
    ASSERT_TRUE(p.operations[1].checkGradiente);
    p.operations[1].Colore1.M = 12.345;
    // Every colour gets the same check string, so the equality below covers that field as well.
    for (auto& o : p.operations) o.Colore1.check = o.colore2.check = "0";
    EXPECT_EQ(parsePlan(planToJson(p), "again").operations, p.operations);
    EXPECT_EQ(planToJson(p).find('\n'), std::string::npos);

    // The output object, when present, also comes back equal.
    p.output = OutputSettings{Firmware::Klipper, 2, 5, 12.5, 2.85};
    const Plan back = parsePlan(planToJson(p), "again");
    ASSERT_TRUE(back.output);
    EXPECT_EQ(*back.output, *p.output);
}

// Fields left out of the output object take their defaults, such as 1.75 for filamentDiameter. A
// plan with no "output" key gives an empty output.
TEST(PlanFile, ReadsTheOutputObjectAndNamesABadKey) {
    const Plan p = parsePlan(R"({"operations": [], "output": {"firmware": "reprapfirmware", "tool": 3}})", "p.json");
    ASSERT_TRUE(p.output);
    EXPECT_EQ(p.output->firmware, Firmware::RepRapFirmware);
    EXPECT_EQ(p.output->tool, 3);
    EXPECT_EQ(p.output->filamentDiameter, 1.75);
    EXPECT_FALSE(parsePlan(R"({"operations": []})", "p.json").output);

    const std::pair<const char*, const char*> cases[] = {
        {R"("firmware": "smoothie")", "field \"firmware\""},
        {R"("tool": -1)", "field \"tool\""},
        {R"("min_share": 25)", "field \"min_share\": must be within 0 and 20"},
        {R"("lead_mm3": -1)", "field \"lead_mm3\""},
        {R"("filament_diameter": 0)", "field \"filament_diameter\""},
        {R"("speed": 1)", "field \"speed\": unknown field"},
    };
    // Each case is checked by substring only, and each message must start at the output object,
    // "p.json: output".
    for (const auto& [body, message] : cases) {
        try {
            parsePlan(std::string(R"({"operations": [], "output": {)") + body + "}}", "p.json");
            ADD_FAILURE() << body;
        } catch (const PlanError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("p.json: output", 0), 0u) << e.what();
        }
    }
}
