#include "gcode/MappedInput.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace pigmenta {

namespace {

// What the signal handlers know of a mapping. Plain atomics: a handler may
// run on any thread at any time.
struct GuardSlot {
    // Writing: the program writes into the mapping, and a copy would lose
    // what it writes; a break meanwhile waits for it (breakWanted).
    // Unguarded: no copy could be made, and the lease went.
    enum State : int { Free, Opening, Active, Writing, Detaching, Detached, Unguarded, Closing };
    std::atomic<int> state{Free};
    std::atomic<int> fd{-1};
    std::atomic<std::uintptr_t> begin{0}, end{0};  // the file's pages
    std::atomic<std::uintptr_t> spare{0};          // room as large, reserved for a copy
    std::atomic<bool> hit{false};                  // a page went missing
    std::atomic<bool> leased{false};               // its lease is taken
    std::atomic<bool> breakWanted{false};          // a break came while Writing
};
constexpr int kSlots = 8;
GuardSlot guardSlots[kSlots];
std::atomic<bool> mappingAllowed{false};
std::uintptr_t pageSize = 4096;

// Another program wants to write the mapped file of `slot` and waits for its
// lease: the mapping becomes a copy of itself, byte for byte, on memory of
// the program's own, and the lease goes. The readers never see a difference:
// the copy takes the mapping's place in one step. The lease let go proves
// that no other program wrote meanwhile; one the system had already broken
// cannot be let go, and then the copy may hold another program's bytes.
// Does nothing unless the slot is Active; safe in a signal handler.
void detach(GuardSlot& slot) {
    int active = GuardSlot::Active;
    if (!slot.state.compare_exchange_strong(active, GuardSlot::Detaching)) return;
    const std::uintptr_t begin = slot.begin.load(), length = slot.end.load() - begin;
    void* const spare = reinterpret_cast<void*>(slot.spare.load());
    // A file shorter than a page has nothing mapped to copy.
    if (length > 0) std::memcpy(spare, reinterpret_cast<const void*>(begin), length);
    const bool moved =
        length == 0 ||
        ::mremap(spare, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(begin)) != MAP_FAILED;
    if (::fcntl(slot.fd.load(), F_SETLEASE, F_UNLCK) != 0 || !moved)
        slot.hit.store(true, std::memory_order_release);
    if (!moved) {
        // No copy, and none is tried again: the other program goes on, and
        // the lines no longer count as the file.
        if (length > 0) ::madvise(spare, length, MADV_DONTNEED);
        slot.state.store(GuardSlot::Unguarded, std::memory_order_release);
        return;
    }
    slot.state.store(GuardSlot::Detached, std::memory_order_release);
}

// A lease break is signalled once, whichever lease it is, and a second one
// signalled meanwhile is not: every mapping whose lease is no longer plainly
// held is looked at.
void onLeaseBreak(int, siginfo_t*, void*) {
    const int saved = errno;
    for (GuardSlot& slot : guardSlots) {
        const int state = slot.state.load(std::memory_order_acquire);
        if ((state != GuardSlot::Active && state != GuardSlot::Writing) || !slot.leased.load() ||
            ::fcntl(slot.fd.load(), F_GETLEASE) == F_RDLCK)
            continue;
        if (state == GuardSlot::Writing) {
            slot.breakWanted.store(true, std::memory_order_release);
            // The writing may have ended in between, and missed the flag.
            if (slot.state.load(std::memory_order_acquire) != GuardSlot::Active) continue;
        }
        detach(slot);
    }
    errno = saved;
}

// Waits out a copy under way on another thread, then moves the slot to `to`
// if `from` allows it from the state it is in. Returns that state.
template <class From>
int moveAfterCopy(GuardSlot& slot, int to, From&& from) {
    for (int state = slot.state.load(std::memory_order_acquire);;) {
        if (state == GuardSlot::Detaching) {
            std::this_thread::yield();
            state = slot.state.load(std::memory_order_acquire);
            continue;
        }
        if (!from(state) || slot.state.compare_exchange_weak(state, to, std::memory_order_acq_rel)) return state;
    }
}

void onBusError(int, siginfo_t* info, void*) {
    if (info->si_code > 0) {  // raised by a fault, not sent
        const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (GuardSlot& slot : guardSlots) {
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            if (begin == 0 || at < begin || at >= slot.end.load(std::memory_order_acquire)) continue;
            // The file shrank under the mapping: empty lines stand in for what
            // is gone, and the file counts as changed, so that nothing read
            // from it is used.
            void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
            if (::mmap(page, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED) {
                std::memset(page, '\n', pageSize);
                slot.hit.store(true, std::memory_order_release);
                return;
            }
        }
    }
    // Not a mapped file's: the signal does what it would have done.
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) ::raise(SIGBUS);
}

// File systems of this machine's own disks and memory, where a read lease
// holds off every writer. On a network file system another machine could
// change the file regardless.
bool localFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// A writer waits for the lease at most this long before the system breaks
// it; the mapping must outlast any command by far.
bool leasesHoldLongEnough() {
    constexpr int kLeastSeconds = 30;
    static const bool enough = [] {
        std::FILE* f = std::fopen("/proc/sys/fs/lease-break-time", "r");
        if (!f) return false;
        int seconds = 0;
        const bool read = std::fscanf(f, "%d", &seconds) == 1;
        std::fclose(f);
        return read && seconds >= kLeastSeconds;
    }();
    return enough;
}

}  // namespace

void allowMappedInput() {
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction lease {};
        lease.sa_sigaction = onLeaseBreak;
        lease.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&lease.sa_mask);
        struct sigaction bus {};
        bus.sa_sigaction = onBusError;
        bus.sa_flags = SA_SIGINFO;
        sigemptyset(&bus.sa_mask);
        if (::sigaction(SIGIO, &lease, nullptr) == 0 && ::sigaction(SIGBUS, &bus, nullptr) == 0)
            mappingAllowed.store(true, std::memory_order_release);
    });
}

std::shared_ptr<MappedInput> MappedInput::mapIfSafe(int fd, std::size_t size) {
    if (!mappingAllowed.load(std::memory_order_acquire) || size == 0) return nullptr;
    if (!localFileSystem(fd) || !leasesHoldLongEnough()) return nullptr;
    std::shared_ptr<MappedInput> mapped(new MappedInput);
    for (int i = 0; i < kSlots && mapped->slot_ < 0; ++i) {
        int free = GuardSlot::Free;
        if (guardSlots[i].state.compare_exchange_strong(free, GuardSlot::Opening)) mapped->slot_ = i;
    }
    if (mapped->slot_ < 0) return nullptr;  // every guard in use: no mapping without one
    GuardSlot& guard = guardSlots[mapped->slot_];
    guard.hit.store(false);
    guard.leased.store(false);
    guard.breakWanted.store(false);

    // A descriptor of its own names the mapping to the handlers; the lease,
    // which belongs to the open file the caller's descriptor shares, is let
    // go explicitly.
    mapped->fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (mapped->fd_ < 0 || ::fcntl(mapped->fd_, F_SETSIG, SIGIO) != 0) return nullptr;

    // The file's pages are mapped but for its last, which is read into
    // memory of the program's own, with room for one byte after it. So the
    // file's last byte stays whatever becomes of the file, and every line of
    // what was read keeps a LF to end it. Beside them, address space as large
    // as the mapped pages for the copy that may replace them: reserved now,
    // so that making the copy allocates nothing.
    const std::size_t filePages = (size - 1) / pageSize * pageSize;
    const std::size_t roomSize = filePages + 2 * pageSize;
    void* room = ::mmap(nullptr, roomSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return nullptr;
    mapped->base_ = static_cast<char*>(room);
    mapped->room_ = roomSize;
    void* spare = nullptr;
    if (filePages > 0) {
        spare = ::mmap(nullptr, filePages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        if (spare == MAP_FAILED) return nullptr;
        mapped->spare_ = static_cast<char*>(spare);
        mapped->spareSize_ = filePages;
    }
    if (filePages > 0 &&
        ::mmap(room, filePages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, mapped->fd_, 0) == MAP_FAILED) {
        // A failed fixed mapping may have left a hole in the room, which
        // something else may take: the room is reserved again, or left alone.
        if (::mmap(room, mapped->room_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            mapped->base_ = nullptr;
        return nullptr;
    }

    // The slot is ready before the lease: a break that comes at once finds it.
    guard.begin.store(reinterpret_cast<std::uintptr_t>(mapped->base_));
    guard.end.store(reinterpret_cast<std::uintptr_t>(mapped->base_) + filePages);
    guard.spare.store(reinterpret_cast<std::uintptr_t>(spare));
    guard.fd.store(mapped->fd_);
    guard.state.store(GuardSlot::Active, std::memory_order_release);
    if (::fcntl(mapped->fd_, F_SETLEASE, F_RDLCK) != 0) return nullptr;
    mapped->leased_ = true;
    // A break is signalled to the process, not to the thread that took the
    // lease, which may be gone by then.
    ::fcntl(mapped->fd_, F_SETOWN, ::getpid());
    guard.leased.store(true, std::memory_order_release);
    // What was mapped must be the whole file as it is now, under a lease that
    // no other program is waiting for yet.
    struct stat info {};
    if (::fstat(mapped->fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(size))
        return nullptr;
    for (std::size_t at = filePages; at < size;) {
        const ssize_t got = ::pread(mapped->fd_, mapped->base_ + at, size - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return nullptr;
        at += static_cast<std::size_t>(got);
    }
    if (!mapped->intact()) return nullptr;
    return mapped;
}

MappedInput::~MappedInput() {
    if (slot_ >= 0) {
        GuardSlot& guard = guardSlots[slot_];
        // After this the handlers leave this mapping be. A copy made took the
        // spare room's pages along.
        if (moveAfterCopy(guard, GuardSlot::Closing, [](int) { return true; }) == GuardSlot::Detached)
            spareSize_ = 0;
        guard.fd.store(-1);
        guard.leased.store(false);
        guard.begin.store(0, std::memory_order_release);
        guard.end.store(0);
        guard.spare.store(0);
    }
    // The lease belongs to the open file, which the caller's descriptor
    // shares and may keep open: it goes now, if a copy has not let it go.
    if (leased_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    if (spare_ && spareSize_) ::munmap(spare_, spareSize_);
    if (base_) ::munmap(base_, room_);
    if (fd_ >= 0) ::close(fd_);
    if (slot_ >= 0) guardSlots[slot_].state.store(GuardSlot::Free, std::memory_order_release);
}

void MappedInput::beginWriting() noexcept {
    if (slot_ < 0) return;
    // Once made, a copy is the program's own and is written like any memory.
    moveAfterCopy(guardSlots[slot_], GuardSlot::Writing, [](int state) { return state == GuardSlot::Active; });
}

void MappedInput::endWriting() noexcept {
    if (slot_ < 0) return;
    GuardSlot& guard = guardSlots[slot_];
    int writing = GuardSlot::Writing;
    if (!guard.state.compare_exchange_strong(writing, GuardSlot::Active, std::memory_order_acq_rel)) return;
    if (guard.breakWanted.exchange(false)) detach(guard);
}

bool MappedInput::intact() const noexcept {
    if (slot_ < 0) return true;
    GuardSlot& guard = guardSlots[slot_];
    const auto copied = [&] {
        if (guard.hit.load(std::memory_order_acquire)) return std::optional<bool>(false);
        const int state = guard.state.load(std::memory_order_acquire);
        if (state == GuardSlot::Detached) return std::optional<bool>(true);
        if ((state == GuardSlot::Active || state == GuardSlot::Writing) && ::fcntl(fd_, F_GETLEASE) == F_RDLCK)
            return std::optional<bool>(true);
        if (state == GuardSlot::Unguarded) return std::optional<bool>(false);
        return std::optional<bool>();
    };
    // Without the lease plainly held, a break is under way: its handler makes
    // the copy in a moment. A lease gone without a copy leaves nothing sure.
    for (int wait = 0; wait < 250; ++wait) {
        if (const auto known = copied()) return *known;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace pigmenta
