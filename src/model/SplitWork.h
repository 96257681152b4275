// Work over a long range of items, shared between the calling thread and one
// more: a pass over the points of a large print takes milliseconds to tens of
// them on one core, and a machine has at least two.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace pigmenta {

// Below this many items a second thread costs more than it saves.
inline constexpr std::size_t kSplitMinimum = std::size_t{1} << 16;

// Calls work(0, count / 2) on a thread of its own and work(count / 2, count)
// on this one, and returns once both are done. With fewer than `minimum`
// items, or when no thread can be had, calls work(0, count) here instead.
// `work` must be safe to run on two disjoint ranges at once. Should either
// call throw, the exception is passed on once both are done (the one of the
// first half, when both throw).
template <class Work>
void splitWork(std::size_t count, Work&& work, std::size_t minimum = kSplitMinimum) {
    if (count >= minimum && count >= 2) {
        const std::size_t half = count / 2;
        std::exception_ptr firstError;
        std::thread first;
        try {
            first = std::thread([&] {
                try {
                    work(std::size_t{0}, half);
                } catch (...) {
                    firstError = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: all of it here, below.
        } catch (const std::bad_alloc&) {
            // Nor the memory to start one.
        }
        if (first.joinable()) {
            std::exception_ptr secondError;
            try {
                work(half, count);
            } catch (...) {
                secondError = std::current_exception();
            }
            first.join();
            if (firstError) std::rethrow_exception(firstError);
            if (secondError) std::rethrow_exception(secondError);
            return;
        }
    }
    work(std::size_t{0}, count);
}

}  // namespace pigmenta
