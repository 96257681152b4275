// Appending one point list to another, as the join of two readers does: by
// moving the pages of a large list, or by copying.
#include "model/PointList.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// The system's mremap, which this test program puts in place of the C
// library's: while `failingMoves` is set, it fails as a system may fail a
// move, after it has unmapped the room the pages were to go to.
namespace {
bool failingMoves = false;
}  // namespace

extern "C" void* mremap(void* from, size_t length, size_t newLength, int flags, ...) noexcept {
    void* to = nullptr;
    if (flags & MREMAP_FIXED) {
        va_list more;
        va_start(more, flags);
        to = va_arg(more, void*);
        va_end(more);
        if (failingMoves) {
            ::munmap(to, newLength);
            errno = ENOMEM;
            return MAP_FAILED;
        }
    }
    return reinterpret_cast<void*>(::syscall(SYS_mremap, from, length, newLength, flags, to));
}

namespace pigmenta {
namespace {

Punto pointAt(std::size_t i) {
    return Punto{{float(i) + 0.25f, -float(i), float(i % 13)}, std::int32_t(i % 1000), std::uint8_t(i % 2),
                 i % 3 == 0};
}

PointList pointsFrom(std::size_t first, std::size_t count, std::size_t room) {
    PointList points;
    points.reserve(room);
    for (std::size_t i = first; i < first + count; ++i) points.push_back(pointAt(i));
    return points;
}

// Whether no page of [at, at + bytes) is mapped any more.
bool unmapped(const void* at, std::size_t bytes) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
    for (std::uintptr_t p = begin; p < reinterpret_cast<std::uintptr_t>(at) + bytes; p += page) {
        unsigned char one = 0;
        if (::mincore(reinterpret_cast<void*>(p), page, &one) == 0 || errno != ENOMEM) return false;
    }
    return true;
}

void expectJoined(const PointList& to, std::size_t count, std::size_t shiftFrom, std::int32_t layers,
                  std::size_t base, const char* name) {
    ASSERT_EQ(to.size(), count) << name;
    for (std::size_t i = 0; i < count; ++i) {
        Punto expected = pointAt(i);
        if (i >= base + shiftFrom) expected.Layer += layers;
        ASSERT_TRUE(to[i].Coordinate == expected.Coordinate && to[i].Layer == expected.Layer &&
                    to[i].estrusore == expected.estrusore && to[i].start == expected.start)
            << name << ": point " << i;
    }
}

TEST(PointList, ALargeListStartsOnAHugePageOfItsOwn) {
    const PointList small = pointsFrom(0, 10, 1000);
    EXPECT_FALSE(hasOwnPages(small));
    const PointList large = pointsFrom(0, 10, pointstore::kMappedFrom / sizeof(Punto) + 1);
    EXPECT_TRUE(hasOwnPages(large));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % pointstore::kAlignment, 0u);
    const PointList copy = large;
    EXPECT_EQ(copy.size(), 10u);
    EXPECT_TRUE(copy[9].Coordinate == pointAt(9).Coordinate);
}

TEST(PointList, AppendingGivesEveryPointInOrderWithItsLayerShifted) {
    constexpr std::size_t kLarge = pointstore::kMappedFrom / sizeof(Punto) * 3;
    constexpr std::size_t kPerHugePage = pointstore::kAlignment / sizeof(Punto);
    struct Case {
        const char* name;
        std::size_t first;      // points of `to`
        std::size_t toRoom;     // the room reserved in `to`
        std::size_t second;     // points of `from`
        std::size_t fromRoom;   // the room reserved in `from`
        std::size_t shiftFrom;
        std::int32_t layers;
        bool moved;             // the pages of `from` were moved, not copied
    };
    const Case cases[] = {
        {"into an empty list", 0, kLarge * 2, kLarge, kLarge, 0, 3, true},
        {"ending on a huge page boundary", kPerHugePage * 4 + 4, kLarge * 3, kLarge, kLarge, 0, 0, true},
        {"ending just after a boundary", kPerHugePage * 4 + 5, kLarge * 3, kLarge, kLarge, 17, 5, true},
        {"ending just before a boundary", kPerHugePage * 5 - 1, kLarge * 3, kLarge + 7, kLarge + 7, 0, 0, true},
        {"in the middle of a page", kLarge / 2 + 333, kLarge * 3, kLarge, kLarge * 2, kLarge, 9, true},
        {"fewer points than the room up to the boundary", kPerHugePage + 1, kLarge * 3, 100,
         pointstore::kMappedFrom / sizeof(Punto) + 1, 0, 2, false},
        {"a small list into a large one", 1000, kLarge * 2, 500, 500, 100, 1, false},
        {"a large list into a small one", 1000, 1000, kLarge, kLarge, 0, 4, true},
        {"into a list that must grow", kLarge, kLarge, kLarge, kLarge, 1, -1, true},
        {"nothing", 1000, kLarge, 0, 0, 0, 8, false},
    };
    for (const Case& c : cases) {
        PointList to = pointsFrom(0, c.first, c.toRoom);
        PointList from = pointsFrom(c.first, c.second, c.fromRoom);
        const void* const store = from.data();
        const std::size_t bytes = c.second * sizeof(Punto);
        appendPoints(to, from, c.shiftFrom, c.layers);
        expectJoined(to, c.first + c.second, c.shiftFrom, c.layers, c.first, c.name);
        EXPECT_TRUE(from.empty()) << c.name;
        // Moved pages are no longer mapped where they were.
        if (c.moved) {
            EXPECT_TRUE(unmapped(static_cast<const char*>(store) + bytes / 2, bytes / 4)) << c.name;
        }
        // The list goes on as any other.
        to.push_back(pointAt(0));
        EXPECT_EQ(to.size(), c.first + c.second + 1) << c.name;
    }
}

TEST(PointList, PagesThatCannotMoveAreCopied) {
    constexpr std::size_t kLarge = pointstore::kMappedFrom / sizeof(Punto) * 3;
    struct Case {
        const char* name;
        bool fails;        // the system fails the move
        bool splitAdvice;  // advice over part of the store splits its mapping in two
    };
    for (const Case c : {Case{"a failed move", true, false}, Case{"a store of two mappings", false, true}}) {
        PointList to = pointsFrom(0, 1234, kLarge * 3);
        PointList from = pointsFrom(1234, kLarge, kLarge);
        if (c.splitAdvice) {
            ASSERT_EQ(::madvise(from.data(), pointstore::kAlignment, MADV_NOHUGEPAGE), 0);
        }
        failingMoves = c.fails;
        appendPoints(to, from, 10, 6);
        failingMoves = false;
        expectJoined(to, 1234 + kLarge, 10, 6, 1234, c.name);
        EXPECT_TRUE(from.empty()) << c.name;
        // The room after the points is there to be written.
        const std::size_t size = to.size();
        while (to.size() < to.capacity()) to.push_back(pointAt(to.size() - size));
        EXPECT_TRUE(to.back().Coordinate == pointAt(to.size() - size - 1).Coordinate) << c.name;
    }
}

}  // namespace
}  // namespace pigmenta
