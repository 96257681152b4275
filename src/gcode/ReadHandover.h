// Reading the lines while the file still arrives, and sharing them between two
// readers on two threads: the first from the start, the second from a point
// the first has not reached, their findings joined as one reading.
#pragma once

#include "gcode/GcodeReader.h"
#include "gcode/LineReader.h"
#include "model/LineStore.h"
#include "model/Records.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace pigmenta::reading {

// Large buffers are filled page by page; on huge pages that costs far fewer
// page faults. Only a hint: nothing changes where the system ignores it, or
// when setHugePagesForReads(false) was called.
void adviseHugePages(const void* data, std::size_t bytes);

// How far the input has arrived: bytes [0, ready) of the buffer are final
// (read, their CRs removed), and once the input is complete its last line
// ends with '\n'. One thread reads the file while another reads its lines.
class Arrival {
public:
    struct Seen {
        std::size_t ready = 0;
        bool complete = false;
    };
    static Seen completeAt(std::size_t size) { return {size, true}; }

    // Waits until more than `seen` is ready or the input is complete.
    Seen waitBeyond(Seen seen) const {
        const std::uint64_t was = encode(seen);
        std::uint64_t now = state_.load(std::memory_order_acquire);
        while (now == was) {
            state_.wait(was, std::memory_order_acquire);
            now = state_.load(std::memory_order_acquire);
        }
        return {static_cast<std::size_t>(now & ~kComplete), (now & kComplete) != 0};
    }
    void publish(std::size_t ready, bool complete) {
        state_.store(ready | (complete ? kComplete : 0), std::memory_order_release);
        state_.notify_all();
    }

private:
    static constexpr std::uint64_t kComplete = std::uint64_t{1} << 63;
    static std::uint64_t encode(Seen s) { return s.ready | (s.complete ? kComplete : 0); }
    std::atomic<std::uint64_t> state_{0};
};

// The lines read as those of a file without markers, by a reader of their
// own, alongside the pass for as long as no family's marker has been seen:
// a file that turns out to have none is then read once, not twice.
struct UnmarkedReading {
    ReadResult result;
    std::unique_ptr<LineReader> reader;
    std::exception_ptr error;  // what stopped that reader; raised only if the file has no markers
};

// One reading of the lines, with its reader. Once the pass is over the reader
// is asked only what it found (recognised, layersStarted, edits): the result
// it wrote to may have moved since.
struct Pass {
    ReadResult result;
    std::vector<LineStore::Offset> marks;  // where every kStride-th line starts
    std::size_t count = 0;                 // lines read
    std::unique_ptr<LineReader> reader;
    // For benchmarks: when this reader had read its lines and when it had
    // joined the second reader's, and where that one took over (0: nowhere).
    // Of a second reader: when it was done.
    std::chrono::steady_clock::time_point linesDone, joined, secondDone;
    std::size_t handedOverAt = 0;
    // The lines read hold a CR or a byte 26: a buffer that was not prepared
    // (see holdsBytesToPrepare) would need it.
    bool toPrepare = false;
    // Kept only when the pass met no family's marker.
    std::unique_ptr<UnmarkedReading> unmarked;
};

// The points a file of `bytes` bytes most likely holds: more than a G-code
// file of typical lines (25 to 35 bytes, half of them or fewer recorded)
// gives, while the address space reserved stays near the file's size.
inline std::size_t likelyPoints(std::size_t bytes) { return bytes / 16; }

// Where the line after the one holding text[at] starts, in a text of `size`
// bytes whose last byte is '\n' (at < size): past its '\n'.
inline std::size_t nextLineStart(const char* text, std::size_t size, std::size_t at) {
    return static_cast<std::size_t>(static_cast<const char*>(std::memchr(text + at, '\n', size - at)) - text) + 1;
}

// How the lines of a buffer are shared between two readers on two threads.
// The first reads from the start and claims the text step by step before it
// reads it. Once the whole buffer is in, the second may take over the lines
// from a point beyond the claim: then the first stops there, waits for the
// second and joins what it found.
class Handover {
public:
    struct Claim {
        std::size_t end;  // how far the first reader may read
        bool taken;       // the lines from `end` on are the second reader's
    };

    // The first reader: may it read text[.., want)?
    Claim claim(std::size_t want) {
        std::uint64_t c = claim_.load(std::memory_order_acquire);
        for (;;) {
            if (c & kTaken) return {static_cast<std::size_t>(c & ~kTaken), true};
            if (want <= c) return {want, false};
            if (claim_.compare_exchange_weak(c, want, std::memory_order_acq_rel, std::memory_order_acquire))
                return {want, false};
        }
    }

    // The first reader, once it knows what a second would need: first,
    // perhaps, for a file without markers, and again once it recognises a
    // family. Each kind is offered at most once; the latest offer counts.
    void offer(const Continuation& from) {
        Continuation& slot = from.markerless ? unmarked_ : marked_;
        if (offered_.load(std::memory_order_relaxed) == &slot) return;
        if (&slot == &unmarked_ && offered_.load(std::memory_order_relaxed)) return;
        slot = from;
        offered_.store(&slot, std::memory_order_release);
    }
    const Continuation* offered() const { return offered_.load(std::memory_order_acquire); }

    // The second reader: takes the lines from `at` on unless the first has
    // claimed beyond it; `claimed` gets the claim then.
    bool take(std::size_t at, std::uint64_t& claimed) {
        if (claimed > at) return false;
        return claim_.compare_exchange_strong(claimed, at | kTaken, std::memory_order_acq_rel,
                                              std::memory_order_acquire);
    }
    std::uint64_t claimed() const { return claim_.load(std::memory_order_acquire); }

    // The second reader is done (or stopped), its lines in `second`.
    void finished() {
        second.secondDone = std::chrono::steady_clock::now();
        done_.store(true, std::memory_order_release);
        done_.notify_all();
    }
    void waitFinished() const {
        while (!done_.load(std::memory_order_acquire)) done_.wait(false, std::memory_order_acquire);
    }

    Continuation taken;                // what the second reader started from
    Pass second;                       // the second reader's lines: marks of its own every kStride-th line
    // The length of each of its lines, 255 for 255 or more: where the lines
    // of the whole file's kept starts lie is found from them.
    std::vector<std::uint8_t> lengths;
    std::exception_ptr secondError;    // what stopped it
    bool refused = false;              // it could not go on, or started wrong: the first reader reads its lines
    std::atomic<bool> cancelled{false};  // the first reader failed: the second's lines are not needed

private:
    static constexpr std::uint64_t kTaken = std::uint64_t{1} << 63;
    std::atomic<std::uint64_t> claim_{0};
    std::atomic<const Continuation*> offered_{nullptr};
    Continuation marked_, unmarked_;
    std::atomic<bool> done_{false};
};

// Reads the lines of text[at, size) (text[size - 1] is '\n') as the second
// reader of `handover`, from `from`, `at` being the start of a line after one
// for which recordingAfter(from, ...) gave `recording`. Always ends with
// handover.finished().
void readSecond(const char* text, std::size_t size, std::size_t at, const Continuation& from, bool recording,
                Handover& handover, const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale);

// The reading thread, once text[0, size) is all in: takes over the second
// half of what the first reader has not claimed yet, from the first line
// there after which it can be continued, and reads it. Does nothing when the first
// reader cannot be continued yet, or is nearly done.
void takeOver(const char* text, std::size_t size, Handover& handover, const coloreMYC& coloreA_iniziale,
              const coloreMYC& coloreB_iniziale);

// Reads the lines of `text` as they arrive (`arrival` null: all of
// text[0, size) is there). `pointsHint` is the expected number of points.
// With a `handover`, the lines from where its second reader took over are
// that reader's, and are joined to this pass's. Until a family's marker is
// seen the lines are also read as those of a file without markers; if none
// is seen, that reading is in `unmarked`.
Pass readPass(const char* text, std::size_t size, const Arrival* arrival, std::size_t pointsHint,
              const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale, Handover* handover = nullptr);

}  // namespace pigmenta::reading
