// Any bytes as a plan file: parsePlan either throws PlanError or gives a plan
// that its own JSON form reads back to unchanged.
#include "plan/PlanFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace pigmenta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Plan plan;
    try {
        plan = parsePlan(text, "fuzz.json");
    } catch (const PlanError& e) {
        // One line, naming the file.
        const std::string_view message = e.what();
        if (message.rfind("fuzz.json: ", 0) != 0 || message.find('\n') != std::string_view::npos) {
            std::fprintf(stderr, "bad message: %s\n", e.what());
            std::abort();
        }
        return 0;
    }
    if (plan.operations.size() > kMaxPlanOperations) std::abort();
    const std::string json = planToJson(plan);
    if (json.find('\n') != std::string::npos) std::abort();
    if (!(parsePlan(json, "again") == plan)) {
        std::fprintf(stderr, "round trip changed the plan: %s\n", json.c_str());
        std::abort();
    }
    return 0;
}
