#include "model/PointList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace pigmenta {

namespace pointstore {

void* mapStore(std::size_t bytes) {
    const std::size_t length = mappedLength(bytes);
    if (length < bytes || length + kAlignment < length) throw std::bad_alloc();
    // Mapped one boundary longer, then cut to start on a boundary.
    void* const mapped =
        ::mmap(nullptr, length + kAlignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t store = (begin + kAlignment - 1) & ~(kAlignment - 1);
    if (store > begin) ::munmap(mapped, store - begin);
    ::munmap(reinterpret_cast<void*>(store + length), begin + kAlignment - store);
    return reinterpret_cast<void*>(store);
}

void unmapStore(void* store, std::size_t bytes) noexcept { ::munmap(store, mappedLength(bytes)); }

}  // namespace pointstore

namespace {

// The copy, giving back the pages of `from` as it goes. `to` has room.
void copyReleasing(PointList& to, PointList& from, std::size_t shiftFrom, std::int32_t layers) {
    constexpr std::size_t kStep = (1u << 20) / sizeof(Punto);
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(from.data());
    // Whole pages only: a heap block shares its first page with others.
    std::uintptr_t released = (begin + page - 1) & ~(page - 1);
    for (std::size_t done = 0; done < from.size();) {
        const std::size_t n = std::min(kStep, from.size() - done);
        to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(done),
                  from.begin() + static_cast<std::ptrdiff_t>(done + n));
        if (layers != 0) {
            Punto* const chunk = to.data() + to.size() - n;
            for (std::size_t i = std::max(shiftFrom, done) - done; i < n; ++i) chunk[i].Layer += layers;
        }
        done += n;
        const std::uintptr_t copied = (begin + done * sizeof(Punto)) & ~(page - 1);
        if (copied > released && done < from.size()) {
            ::madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
            released = copied;
        }
    }
    PointList().swap(from);
}

// Adds `layers` to the layer of points [begin, end) of `points` from
// `shiftFrom` on.
void addLayers(Punto* points, std::size_t begin, std::size_t end, std::size_t shiftFrom, std::int32_t layers) {
    if (layers == 0) return;
    for (std::size_t i = std::max(begin, shiftFrom); i < end; ++i) points[i].Layer += layers;
}

// Moves the points [first, count) of `points` down by `by` bytes, their
// layers shifted from `shiftFrom` on: block by block, each shifted in place
// and moved while it is still in the cache, so that memory is gone over once.
// The bytes [by, first * sizeof(Punto)) go down as they are.
void shiftDown(Punto* points, std::size_t by, std::size_t first, std::size_t count, std::size_t shiftFrom,
               std::int32_t layers) {
    constexpr std::size_t kSize = sizeof(Punto), kBlock = (32u << 10) / kSize;
    auto* const bytes = reinterpret_cast<std::byte*>(points);
    if (layers == 0 || shiftFrom >= count) {
        std::memmove(bytes, bytes + by, count * kSize - by);
        return;
    }
    std::memmove(bytes, bytes + by, first * kSize - by);
    // A block goes below its own place: over its own bytes and those of the
    // blocks before, already moved.
    for (std::size_t begin = first; begin < count; begin += kBlock) {
        const std::size_t end = std::min(count, begin + kBlock);
        addLayers(points, begin, end, shiftFrom, layers);
        std::memmove(bytes + begin * kSize - by, bytes + begin * kSize, (end - begin) * kSize);
    }
}

// Moves the pages of `from` to the end of `to` (see appendPoints), the
// layers of its points from `shiftFrom` on shifted by `layers`; false, with
// nothing changed, where the two lists do not allow it. `to` has room.
bool movePages(PointList& to, PointList& from, std::size_t shiftFrom, std::int32_t layers) {
    using pointstore::kAlignment;
    if (!hasOwnPages(to) || !hasOwnPages(from)) return false;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto* const end = reinterpret_cast<std::byte*>(to.data() + to.size());
    // The pages go to the first boundary after the last point of `to`, so that
    // huge pages stay whole; the points of `from` that fill the room up to
    // there are copied.
    auto* const target = reinterpret_cast<std::byte*>((reinterpret_cast<std::uintptr_t>(end) + kAlignment - 1) &
                                                      ~(kAlignment - 1));
    const std::size_t copied = static_cast<std::size_t>(target - end);
    const std::size_t bytes = from.size() * sizeof(Punto);
    if (bytes <= copied) return false;
    auto* const source = reinterpret_cast<std::byte*>(from.data());
    const std::size_t length = (bytes - copied + page - 1) & ~(page - 1);

    // The points that go, whole or in part, into the room of `to` take their
    // layers first; the others on their way down.
    const std::size_t reaching = std::min(from.size(), (copied + sizeof(Punto) - 1) / sizeof(Punto));
    addLayers(from.data(), 0, reaching, shiftFrom, layers);
    if (copied > 0) {
        std::memcpy(end, source, copied);
        shiftDown(from.data(), copied, reaching, from.size(), shiftFrom, layers);
    } else {
        addLayers(from.data(), reaching, from.size(), shiftFrom, layers);
    }
    // The old place stays mapped, with no pages: another thread's mapping
    // cannot land there before `from` gives its store back.
    if (::mremap(source, length, length, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, target) == MAP_FAILED) {
        // The system may have unmapped the room of `to` there before it
        // failed (it refuses flags it does not know before that): map it
        // again, unless it is still there, and copy.
        void* const again = ::mmap(target, length, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (again == MAP_FAILED && errno != EEXIST) {
            PointList().swap(to);
            PointList().swap(from);
            throw std::bad_alloc();
        }
        // A system that does not know the flag may map elsewhere: the room is
        // then still there.
        if (again != MAP_FAILED && again != target) ::munmap(again, length);
        std::memcpy(target, source, bytes - copied);
    }
    // The points now lie after the last one of `to`: count them in.
    for (std::size_t i = from.size(); i > 0; --i) to.emplace_back(pointstore::InPlace{});
    PointList().swap(from);
    return true;
}

}  // namespace

void appendPoints(PointList& to, PointList& from, std::size_t shiftFrom, std::int32_t layers) {
    const std::size_t base = to.size(), count = from.size();
    to.reserve(base + count);
    if (!movePages(to, from, shiftFrom, layers)) copyReleasing(to, from, shiftFrom, layers);
}

}  // namespace pigmenta
