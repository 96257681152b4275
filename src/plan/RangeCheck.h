// Whether the range typed into "Da:" (Edit2) and "A:" (Edit3) can be used by
// Aggiungi and Modifica, checked as the user types, so that a bad range is
// shown at its edit instead of in an error dialog.
#pragma once

#include <cstdint>
#include <string_view>

namespace pigmenta {

enum class RangeProblem {
    None,
    NotANumber,   // the text is empty or no decimal integer (readLayerText refuses it)
    OutOfRange,   // below 0 or above the last layer
    StartAfterEnd // the start layer is above the end layer (marked on both edits)
};

struct RangeCheck {
    RangeProblem start = RangeProblem::None;  // Edit2's problem
    RangeProblem end = RangeProblem::None;    // Edit3's problem

    bool ok() const { return start == RangeProblem::None && end == RangeProblem::None; }
    friend bool operator==(const RangeCheck&, const RangeCheck&) = default;
};

// Checks both texts against layers 0..lastLayer. Each text's own problem
// (not a number, out of range) comes first; only when both are usable layers
// is a start above the end reported, on both. Equal ends are a valid range.
// Never throws.
RangeCheck checkRange(std::string_view Edit2, std::string_view Edit3, std::int32_t lastLayer);

}  // namespace pigmenta
