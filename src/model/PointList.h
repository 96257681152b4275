// The list of the tool path's points. It is a std::vector of points; a large
// one keeps its points on memory pages of its own, so that a read can hand
// the points of one list to the end of another by moving the pages that hold
// them rather than copying them into fresh ones.
#pragma once

#include "model/Records.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace pigmenta {

namespace pointstore {

// A store of at least kMappedFrom bytes is a mapping of its own, starting on
// a kAlignment boundary (a huge page) and as long as its bytes rounded up to
// the next boundary. A smaller one comes from the usual heap.
inline constexpr std::size_t kMappedFrom = std::size_t{4} << 20;
inline constexpr std::size_t kAlignment = std::size_t{2} << 20;

constexpr std::size_t mappedLength(std::size_t bytes) noexcept {
    return (bytes + kAlignment - 1) & ~(kAlignment - 1);
}

// Throws std::bad_alloc when the system gives no such mapping.
void* mapStore(std::size_t bytes);
void unmapStore(void* store, std::size_t bytes) noexcept;

}  // namespace pointstore

namespace pointstore {
// Constructs a point from the bytes already where it is to be: appendPoints
// counts in the points whose pages it moved. Only a type that is nothing but
// its bytes can be made so.
struct InPlace {};
}  // namespace pointstore

template <class T>
struct PointAllocator {
    using value_type = T;

    PointAllocator() = default;
    template <class U>
    PointAllocator(const PointAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>())) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= pointstore::kMappedFrom) return static_cast<T*>(pointstore::mapStore(bytes));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= pointstore::kMappedFrom) pointstore::unmapStore(p, bytes);
        else std::allocator<T>().deallocate(p, n);
    }

    template <class U, class... Args>
        requires(!(sizeof...(Args) == 1 && (std::is_same_v<std::remove_cvref_t<Args>, pointstore::InPlace> && ...)))
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    void construct(U*, pointstore::InPlace) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }

    template <class U>
    friend bool operator==(const PointAllocator&, const PointAllocator<U>&) noexcept {
        return true;
    }
};

using PointList = std::vector<Punto, PointAllocator<Punto>>;

namespace pointstore {
// The word a point's layer, tool and stroke share, as this compiler lays it out.
constexpr std::uint32_t pointWord(std::int32_t layer, std::uint8_t tool, bool start) noexcept {
    return (static_cast<std::uint32_t>(layer) & 0x3FFFFFFFu) | static_cast<std::uint32_t>(tool & 1u) << 30 |
           static_cast<std::uint32_t>(start) << 31;
}
struct PointBytes {
    Point3D at;
    std::uint32_t word;
};
// Clang (16) cannot bit_cast bit-fields at compile time; the tests check the
// layout on every compiler.
#if !defined(__clang__)
static_assert(std::bit_cast<PointBytes>(Punto{{1, 2, 3}, -5, 1, false}).word == pointWord(-5, 1, false));
static_assert(std::bit_cast<PointBytes>(Punto{{1, 2, 3}, kMaxPointLayer, 0, true}).word ==
              pointWord(kMaxPointLayer, 0, true));
#endif
}  // namespace pointstore

// Appends a point, `layer` within kMinPointLayer .. kMaxPointLayer. Its bytes
// are written with plain stores, none read first: a point built in its place
// field by field reads the word its layer, tool and stroke share before
// writing it, and on a fresh page that first read maps the system's zero
// page, which the write must then replace (a second fault, a copy, and a
// flush of the other core's address cache). Built elsewhere and copied, its
// copy would read back bytes just written in parts, which stalls.
// Throws what growing the list throws (std::bad_alloc).
inline void appendPoint(PointList& points, const Point3D& at, std::int32_t layer, std::uint8_t tool, bool start) {
    if (points.size() == points.capacity()) points.reserve(std::max<std::size_t>(16, points.size() * 2));
    auto* const slot = reinterpret_cast<std::byte*>(points.data() + points.size());
    const std::uint32_t word = pointstore::pointWord(layer, tool, start);
    std::memcpy(slot, &at, sizeof at);
    std::memcpy(slot + sizeof at, &word, sizeof word);
    points.emplace_back(pointstore::InPlace{});
}

// Whether the store of `points` is a mapping of its own (pointstore).
inline bool hasOwnPages(const PointList& points) noexcept {
    return points.capacity() * sizeof(Punto) >= pointstore::kMappedFrom;
}

// Appends `from` to `to` and empties `from`, adding `layers` to the layer of
// every point from `from[shiftFrom]` on.
// Where both lists have pages of their own, the pages that hold the points of
// `from` become pages of `to`, after its last point: the points are shifted
// within them to line up, and only those that fill the room of `to` up to the
// next huge page are copied. Where `to` already had room for both, no fresh
// memory is taken. The system must be able to move the pages and leave their
// old place mapped (Linux 5.7 and later).
// Otherwise the points are copied, and the pages of `from` already copied are
// given back as the copy goes on, so that the two do not hold the points twice
// over at once (except when the system, unusually, fails to move pages it can
// move: then they are copied from `from` as it is).
// Throws std::bad_alloc when `to` cannot grow; `from` is then unchanged. When
// the system can neither move the pages nor map others in their place, throws
// std::bad_alloc with both lists emptied.
void appendPoints(PointList& to, PointList& from, std::size_t shiftFrom = 0, std::int32_t layers = 0);

}  // namespace pigmenta
