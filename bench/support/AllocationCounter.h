// Counts every heap allocation of the program, for the benchmarks that show
// how many allocations a piece of work makes. It replaces the global operator
// new and delete, so it goes into one file of a program only (a benchmark is
// one file); a second copy fails to link.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace pigmenta::bench {

inline std::atomic<long> allocations{0};

// The heap allocations made so far by the whole program.
inline long allocationCount() { return allocations.load(); }

}  // namespace pigmenta::bench

// These operators replace the global ones, so new and free do match here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    pigmenta::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
