// Appending one point list to another, as the join of two readers does: by
// moving the pages of a large list, or by copying.
#include "model/PointList.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// The system's mremap and mmap, which this test program puts in place of the
// C library's. The mremap counts the moves to a fixed place that succeed. It can also
// act as the system may: fail a move after unmapping the room the pages were
// to go to; or, as another thread may, map a page of its own at the place the
// pages left, right after they moved.
namespace {
enum class Moves { AsTheSystem, Failing, Intruding };
Moves moves = Moves::AsTheSystem;
int movedToAFixedPlace = 0;
void* intruder = nullptr;
// While set, the mmap below gives no anonymous memory, as a system out of it.
bool noMemory = false;
}  // namespace

extern "C" void* mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
    if (noMemory && (flags & MAP_ANONYMOUS)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(::syscall(SYS_mmap, at, length, protection, flags, fd, offset));
}

extern "C" void* mremap(void* from, size_t length, size_t newLength, int flags, ...) noexcept {
    void* to = nullptr;
    if (flags & MREMAP_FIXED) {
        va_list more;
        va_start(more, flags);
        to = va_arg(more, void*);
        va_end(more);
        if (moves == Moves::Failing) {
            ::munmap(to, newLength);
            errno = ENOMEM;
            return MAP_FAILED;
        }
    }
    void* const moved = reinterpret_cast<void*>(::syscall(SYS_mremap, from, length, newLength, flags, to));
    if (moved != MAP_FAILED && (flags & MREMAP_FIXED)) {
        ++movedToAFixedPlace;
        if (moves == Moves::Intruding) {
            intruder = ::mmap(from, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                              -1, 0);
            if (intruder != MAP_FAILED && intruder != from) ::munmap(intruder, 4096);
            if (intruder != from) intruder = nullptr;
        }
    }
    return moved;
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

TEST(PointList, APointAppendedWholeIsThePointBuiltFieldByField) {
    // The extremes of every field, into an empty list (which must grow from
    // nothing) and into a large one with pages of its own, well past its room.
    const Punto cases[] = {
        {{1.5f, -2.25f, 0.2f}, 0, 0, false},
        {{0, 0, 0}, kMinPointLayer, 1, true},
        {{-1e30f, 1e30f, -0.0f}, kMaxPointLayer, 0, true},
        {{3, 4, 5}, -1, 1, false},
    };
    for (const std::size_t room : {std::size_t{0}, pointstore::kMappedFrom / sizeof(Punto) + 1}) {
        PointList points;
        points.reserve(room);
        const std::size_t count = room + 1000;
        for (std::size_t i = 0; i < count; ++i) {
            const Punto& p = cases[i % std::size(cases)];
            appendPoint(points, p.Coordinate, p.Layer, p.estrusore, p.start);
        }
        ASSERT_EQ(points.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const Punto& p = cases[i % std::size(cases)];
            ASSERT_TRUE(std::memcmp(&points[i].Coordinate, &p.Coordinate, sizeof p.Coordinate) == 0 &&
                        points[i].Layer == p.Layer && points[i].estrusore == p.estrusore &&
                        points[i].start == p.start)
                << "room " << room << ", point " << i;
        }
    }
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
        {"layers shifted from the middle of the points moved", kLarge / 2 + 333, kLarge * 3, kLarge, kLarge,
         kLarge / 2 + 7, -2, true},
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
        const int movedBefore = movedToAFixedPlace;
        appendPoints(to, from, c.shiftFrom, c.layers);
        expectJoined(to, c.first + c.second, c.shiftFrom, c.layers, c.first, c.name);
        EXPECT_TRUE(from.empty()) << c.name;
        EXPECT_EQ(movedToAFixedPlace - movedBefore, c.moved ? 1 : 0) << c.name;
        // The list goes on as any other.
        to.push_back(pointAt(0));
        EXPECT_EQ(to.size(), c.first + c.second + 1) << c.name;
    }
}

TEST(PointList, PagesThatCannotMoveAreCopied) {
    constexpr std::size_t kLarge = pointstore::kMappedFrom / sizeof(Punto) * 3;
    struct Case {
        const char* name;
        Moves moves;
        bool splitAdvice;  // advice over part of the store splits its mapping in two
    };
    for (const Case c : {Case{"a failed move", Moves::Failing, false},
                         Case{"a store of two mappings", Moves::AsTheSystem, true}}) {
        PointList to = pointsFrom(0, 1234, kLarge * 3);
        PointList from = pointsFrom(1234, kLarge, kLarge);
        if (c.splitAdvice) {
            ASSERT_EQ(::madvise(from.data(), pointstore::kAlignment, MADV_NOHUGEPAGE), 0);
        }
        moves = c.moves;
        appendPoints(to, from, 10, 6);
        moves = Moves::AsTheSystem;
        expectJoined(to, 1234 + kLarge, 10, 6, 1234, c.name);
        EXPECT_TRUE(from.empty()) << c.name;
        // The room after the points is there to be written.
        const std::size_t size = to.size();
        while (to.size() < to.capacity()) to.push_back(pointAt(to.size() - size));
        EXPECT_TRUE(to.back().Coordinate == pointAt(to.size() - size - 1).Coordinate) << c.name;
    }
}

TEST(PointList, RunningOutOfMemoryLeavesListsThatCanBeUsed) {
    constexpr std::size_t kLarge = pointstore::kMappedFrom / sizeof(Punto) * 3;
    {
        // `to` cannot grow: `from` stays as it was.
        PointList to = pointsFrom(0, 1000, 1000);
        PointList from = pointsFrom(1000, kLarge, kLarge);
        noMemory = true;
        EXPECT_THROW(appendPoints(to, from, 0, 2), std::bad_alloc);
        noMemory = false;
        expectJoined(to, 1000, 0, 0, 0, "to, unchanged");
        ASSERT_EQ(from.size(), kLarge);
        for (std::size_t i = 0; i < kLarge; ++i)
            ASSERT_TRUE(from[i].Coordinate == pointAt(1000 + i).Coordinate && from[i].Layer == pointAt(1000 + i).Layer)
                << "from, point " << i;
    }
    {
        // The pages neither move nor can others be mapped in their place:
        // both lists are emptied, and can be filled again.
        PointList to = pointsFrom(0, 1000, kLarge * 2);
        PointList from = pointsFrom(1000, kLarge, kLarge);
        moves = Moves::Failing;
        noMemory = true;
        EXPECT_THROW(appendPoints(to, from), std::bad_alloc);
        noMemory = false;
        moves = Moves::AsTheSystem;
        EXPECT_TRUE(to.empty());
        EXPECT_TRUE(from.empty());
        to = pointsFrom(0, kLarge, kLarge);
        from = pointsFrom(kLarge, 10, 10);
        appendPoints(to, from);
        expectJoined(to, kLarge + 10, 0, 0, 0, "filled again");
    }
}

TEST(PointList, ThePlaceThePagesLeftStaysTheirsUntilTheListLetsItGo) {
    // Another thread mapping memory while the pages move must not have its
    // mapping taken away when the emptied list gives back its store.
    constexpr std::size_t kLarge = pointstore::kMappedFrom / sizeof(Punto) * 3;
    PointList to = pointsFrom(0, 777, kLarge * 3);
    PointList from = pointsFrom(777, kLarge, kLarge);
    moves = Moves::Intruding;
    intruder = nullptr;
    appendPoints(to, from);
    moves = Moves::AsTheSystem;
    expectJoined(to, 777 + kLarge, 0, 0, 777, "joined");
    if (intruder) {
        unsigned char resident = 0;
        EXPECT_EQ(::mincore(intruder, 4096, &resident), 0) << "the other thread's page was unmapped";
        ::munmap(intruder, 4096);
    }
}

}  // namespace
}  // namespace pigmenta
