#include "plan/RangeCheck.h"

#include <gtest/gtest.h>

using namespace pigmenta;

TEST(RangeCheck, EachEditItsOwnProblemThenTheOrder) {
    using P = RangeProblem;
    struct Case {
        const char* start;
        const char* end;
        RangeCheck expected;
    };
    const Case cases[] = {
        {"0", "40", {P::None, P::None}},
        {"7", "7", {P::None, P::None}},            // one layer is a range
        {"40", "40", {P::None, P::None}},          // the last layer itself
        {"", "10", {P::NotANumber, P::None}},      // emptied while typing
        {"3", "", {P::None, P::NotANumber}},
        {"2x", "-", {P::NotANumber, P::NotANumber}},
        {"41", "10", {P::OutOfRange, P::None}},    // past the last layer: not an order problem
        {"-1", "10", {P::OutOfRange, P::None}},
        {"0", "99999999999", {P::None, P::NotANumber}},  // beyond 32 bits
        {"0", "41", {P::None, P::OutOfRange}},
        {"100", "20", {P::OutOfRange, P::None}},
        {"30", "20", {P::StartAfterEnd, P::StartAfterEnd}},
        {"21", "20", {P::StartAfterEnd, P::StartAfterEnd}},
    };
    for (const Case& c : cases) {
        const RangeCheck got = checkRange(c.start, c.end, 40);
        EXPECT_EQ(got, c.expected) << c.start << " / " << c.end;
        EXPECT_EQ(got.ok(), c.expected.start == P::None && c.expected.end == P::None);
    }
}

TEST(RangeCheck, NoLayersMeansNoUsableRange) {
    // Before a load (last layer -1) even layer 0 lies outside.
    EXPECT_EQ(checkRange("0", "0", -1), (RangeCheck{RangeProblem::OutOfRange, RangeProblem::OutOfRange}));
}
