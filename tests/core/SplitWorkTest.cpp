/*
 * Checks splitWork. The callback must see every index below the count exactly once. It gets either
 * one call on the calling thread or, where the table says to split, two halves cut at count / 2,
 * with at least one half run on another thread. An exception from either half is rethrown only
 * after the other half has run.
 */
#include "model/SplitWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pigmenta;

TEST(SplitWork, EveryItemOnceInTwoHalvesOrAllHere) {
    const struct {
        std::size_t count, minimum;
        bool split;
    } cases[] = {{0, 1, false}, {1, 1, false}, {2, 2, true}, {7, 4, true}, {7, 8, false}, {100001, 1000, true}};
    for (const auto& t : cases) {
        std::vector<int> seen(t.count, 0);
        std::vector<std::pair<std::size_t, std::size_t>> ranges(2, {0, 0});
        std::atomic<int> calls{0};
        std::atomic<bool> otherThread{false};
        const std::thread::id here = std::this_thread::get_id();
        splitWork(
            t.count,
            [&](std::size_t begin, std::size_t end) {
                // A call starting at 0 is the first half or the single call; for 7 items with
                // minimum 4 the halves are [0, 3) and [3, 7).
                ranges[begin == 0 ? 0 : 1] = {begin, end};
                if (std::this_thread::get_id() != here) otherThread = true;
                for (std::size_t i = begin; i < end; ++i) ++seen[i];
                ++calls;
            },
            t.minimum);
        EXPECT_EQ(seen, std::vector<int>(t.count, 1)) << t.count;
        // Even a count of 0 gets one call, with an empty range.
        EXPECT_EQ(calls, t.split ? 2 : 1) << t.count;
        EXPECT_EQ(otherThread, t.split) << t.count;
        if (t.split) {
            EXPECT_EQ(ranges[0], std::make_pair(std::size_t{0}, t.count / 2));
            EXPECT_EQ(ranges[1], std::make_pair(t.count / 2, t.count));
        }
    }
}

TEST(SplitWork, AnExceptionIsPassedOnOnceBothHalvesAreDone) {
    for (const bool inFirst : {true, false}) {
        std::atomic<int> done{0};
        EXPECT_THROW(splitWork(
                         10,
                         [&](std::size_t begin, std::size_t) {
                             if ((begin == 0) == inFirst) throw std::runtime_error("half");
                             ++done;
                         },
                         2),
                     std::runtime_error);
        // The half that did not throw still counted, so it finished before the exception left
        // splitWork.
        EXPECT_EQ(done, 1) << inFirst;
    }
}
