/*
 * Reads each edit's text as a layer, with a ConversionError from readLayerText becoming no layer.
 * Each layer is judged alone against 0..lastLayer, and the two are compared only when both pass.
 */
#include "plan/RangeCheck.h"

#include "model/ConversionError.h"
#include "plan/EditorRules.h"

#include <optional>

namespace pigmenta {

namespace {

std::optional<std::int32_t> layerOf(std::string_view text) {
    try {
        return readLayerText(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

}  // namespace

RangeCheck checkRange(std::string_view Edit2, std::string_view Edit3, std::int32_t lastLayer) {
    const auto start = layerOf(Edit2);
    const auto end = layerOf(Edit3);
    auto own = [lastLayer](const std::optional<std::int32_t>& layer) {
        if (!layer) return RangeProblem::NotANumber;
        if (*layer < 0 || *layer > lastLayer) return RangeProblem::OutOfRange;
        return RangeProblem::None;
    };
    RangeCheck check{own(start), own(end)};
    // ok() guarantees both optionals hold a value, so dereferencing is sound here. For example, 7
    // and 3 mark both edits StartAfterEnd, while 3 and 3 stay None.
    if (check.ok() && *start > *end) check = {RangeProblem::StartAfterEnd, RangeProblem::StartAfterEnd};
    return check;
}

}  // namespace pigmenta
