#include "gcode/ReadHandover.h"

#include "gcode/LineScan.h"
#include "model/PointList.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>

#include <sys/mman.h>

namespace pigmenta::reading {

namespace {
std::atomic<bool> hugePagesForReads{true};
}  // namespace

void adviseHugePages(const void* data, std::size_t bytes) {
    if (!hugePagesForReads.load(std::memory_order_relaxed)) return;
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

namespace {

// Room for `count` points (or as many as there are), on huge pages where the
// system has them. A store of its own is advised whole, so that its pages can
// move to another list (appendPoints).
void reservePoints(PointList& points, std::size_t count) {
    points.reserve(std::max(count, points.size()));
    const std::size_t bytes = points.capacity() * sizeof(Punto);
    adviseHugePages(points.data(), hasOwnPages(points) ? pointstore::mappedLength(bytes) : bytes);
}

// Whether the lines of text[at, size) give X and Y in a move that extrudes
// nothing before any move with X or Y extrudes, judged on the first line
// with X or Y among the next few: a reader that does not know where the
// nozzle stands can start there. With no such line near, it may.
bool positionComesFirst(const char* text, std::size_t size, std::size_t at) {
    constexpr int kLooked = 8;
    for (int k = 0; k < kLooked && at < size; ++k) {
        const std::size_t next = nextLineStart(text, size, at);
        std::string_view command(text + at, next - 1 - at);
        command = command.substr(0, command.find(';'));
        at = next;
        const auto gives = [&](char letter) {
            return axisWordAt(command, letter, command.find(letter)) != std::string_view::npos;
        };
        const bool x = gives('X'), y = gives('Y');
        if (x || y) return x && y && !gives('E');
    }
    return true;
}

}  // namespace

// The first reader reads and claims this much text at a time.
constexpr std::size_t kClaimStep = 1 << 20;

void readSecond(const char* text, std::size_t size, std::size_t at, const Continuation& from, bool recording,
                Handover& handover, const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale) {
    handover.taken = from;
    try {
        Pass& pass = handover.second;
        reservePoints(pass.result.list_punti, likelyPoints(size - at) + 1);
        const char* previous = text + at - 1;
        while (previous != text && previous[-1] != '\n') --previous;
        pass.reader = std::make_unique<LineReader>(
            pass.result, coloreA_iniziale, coloreB_iniziale, from,
            std::string_view(previous, static_cast<std::size_t>(text + at - 1 - previous)), recording);
        LineReader& reader = *pass.reader;
        std::size_t toMark = 0;
        handover.lengths.reserve((size - at) / 16);
        const auto visit = [&](std::size_t start, const LineMarks& lineMarks) {
            if (toMark-- == 0) {
                pass.marks.push_back(static_cast<LineStore::Offset>(start));
                toMark = LineStore::kStride - 1;
            }
            handover.lengths.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(lineMarks.length, 255)));
            reader.line(text + start, lineMarks, ++pass.count);
        };
        LineScanState scan{at, at, {}};
        while (!handover.cancelled.load(std::memory_order_relaxed)) {
            const std::size_t to = std::min(size, scan.base + kClaimStep);
            scanLines(text, to, to == size, scan, visit);
            if (to == size) break;
        }
        pass.toPrepare = scan.toPrepare;
    } catch (const CannotContinue&) {
        handover.refused = true;
    } catch (...) {
        handover.secondError = std::current_exception();
    }
    handover.finished();
}

void takeOver(const char* text, std::size_t size, Handover& handover, const coloreMYC& coloreA_iniziale,
              const coloreMYC& coloreB_iniziale) {
    // Less than this left to share is not worth a second reader.
    constexpr std::size_t kLeastShared = 256 << 10;
    const Continuation* from = handover.offered();
    if (!from) return;
    std::uint64_t claimed = handover.claimed();
    for (;;) {
        if (claimed >= size || size - claimed < kLeastShared) return;
        // The second reader takes half of what is left: the two then end at
        // about the same time, with or without markers.
        std::size_t line = claimed + (size - claimed) / 2;
        line = nextLineStart(text, size, line);
        std::optional<bool> recording;
        while (line < size) {
            const std::size_t next = nextLineStart(text, size, line);
            recording = recordingAfter(*from, std::string_view(text + line, next - 1 - line));
            line = next;
            // Without markers the second reader cannot draw from where it does
            // not know the nozzle to be: after a layer's height, say, that
            // follows the travel to the layer's start.
            if (recording && (!from->markerless || positionComesFirst(text, size, line))) break;
            recording.reset();
        }
        if (!recording || line >= size) return;
        if (handover.take(line, claimed)) {
            readSecond(text, size, line, *from, *recording, handover, coloreA_iniziale, coloreB_iniziale);
            return;
        }
    }
}

Pass readPass(const char* text, std::size_t size, const Arrival* arrival, std::size_t pointsHint,
              const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale, Handover* handover) {
    Pass pass;
    pass.marks.reserve(pointsHint / LineStore::kStride + 1);
    // The points are reserved for what the input most likely holds and grow
    // past it if need be; the pages of an unused tail are never touched. The
    // reader with markers records none before it knows the family, and in a
    // file without markers it only adds its end point: its points are
    // reserved once it reads every line. A reservation's first page costs a
    // huge page, which the system may take milliseconds to find.
    const auto reserveMarked = [&] { reservePoints(pass.result.list_punti, pointsHint + 1); };
    pass.reader = std::make_unique<LineReader>(pass.result, coloreA_iniziale, coloreB_iniziale);
    LineReader& reader = *pass.reader;
    auto unmarked = std::make_unique<UnmarkedReading>();
    unmarked->reader = std::make_unique<LineReader>(unmarked->result, coloreA_iniziale, coloreB_iniziale);
    unmarked->reader->readWithoutMarkers();
    LineReader* unmarkedReader = unmarked->reader.get();  // null once it is no longer needed or failed
    // Most files name their family within their first lines: the points of a
    // file without markers are reserved for, and its reading offered to a
    // second reader, once that many bytes have none.
    constexpr std::size_t kUnmarkedReserveAfter = 1 << 20;
    bool unmarkedReserved = false;
    // Until a marker shows, only the reading without markers reads the
    // lines. The reader with markers reads them once a marker, or an error
    // of that reading, calls for it: then every line from where it stopped.
    // Most files show a marker after a short start, and a file without any
    // is read once, not twice. Before its first marker the reader with
    // markers can only stop at a tool line, which stops the other reading too.
    std::size_t markerReaderAt = 0;     // the first byte of the lines it has not read
    std::size_t markerReaderLines = 0;  // the lines it has read
    const auto catchUp = [&](std::size_t upTo) {
        LineScanState behind{markerReaderAt, markerReaderAt, {}};
        scanLines(text, upTo, true, behind, [&](std::size_t start, const LineMarks& lineMarks) {
            reader.line(text + start, lineMarks, ++markerReaderLines);
        });
        markerReaderAt = upTo;
    };
    std::size_t toMark = 0;  // lines until the next kept start
    const auto visit = [&](std::size_t start, const LineMarks& lineMarks) {
        if (toMark-- == 0) {
            pass.marks.push_back(static_cast<LineStore::Offset>(start));
            toMark = LineStore::kStride - 1;
        }
        const std::size_t number = ++pass.count;
        if (!unmarkedReader) {
            reader.line(text + start, lineMarks, number);
            return;
        }
        const std::size_t next = start + lineMarks.length + 1;
        if (lineMarks.semi != kNoMark &&
            LineReader::findMarker(std::string_view(text + start, lineMarks.length), lineMarks.semi)) {
            catchUp(next);
            if (reader.recognised()) {
                reserveMarked();
                unmarkedReader = nullptr;
                unmarked.reset();
                return;
            }
        }
        try {
            if (!unmarkedReserved && start >= kUnmarkedReserveAfter) {
                // Every extruding move is a point: the reservation of the pass.
                reservePoints(unmarked->result.list_punti, pointsHint + 1);
                unmarkedReserved = true;
            }
            unmarkedReader->line(text + start, lineMarks, number);
        } catch (...) {
            unmarked->error = std::current_exception();
            unmarkedReader = nullptr;
            reserveMarked();
            catchUp(next);
        }
    };
    LineScanState scan;
    Arrival::Seen seen = arrival ? Arrival::Seen{} : Arrival::completeAt(size);
    bool handedOver = false;
    try {
        for (bool over = false; !over;) {
            if (arrival) seen = arrival->waitBeyond(seen);
            if (!handover) {
                scanLines(text, seen.ready, seen.complete, scan, visit);
                over = seen.complete;
                continue;
            }
            // Step by step, so that the second reader can take over the rest.
            for (;;) {
                const Handover::Claim claim = handover->claim(std::min(seen.ready, scan.base + kClaimStep));
                const bool last = claim.taken || (seen.complete && claim.end == seen.ready);
                scanLines(text, claim.end, last, scan, visit);
                if (!reader.recognised()) {
                    if (unmarkedReader && scan.base >= kUnmarkedReserveAfter)
                        handover->offer(*unmarkedReader->continuation());
                } else if (const auto from = reader.continuation()) {
                    handover->offer(*from);
                }
                handedOver = claim.taken;
                over = last;
                if (over || claim.end == seen.ready) break;
            }
        }
    } catch (...) {
        if (handover) handover->cancelled.store(true, std::memory_order_relaxed);
        throw;
    }
    pass.linesDone = std::chrono::steady_clock::now();
    pass.toPrepare = scan.toPrepare;
    bool sameLayer = false;  // the second reader's first layer is the file's layer at the hand-over
    bool unmarkedHandover = false;
    if (handedOver) {
        handover->waitFinished();
        // What it started from is only known once it is done.
        unmarkedHandover = handover->taken.markerless;
        // The second reader started from the state as it was offered, which
        // the lines read since may have changed. A file without markers is
        // only continued while this reader has seen no marker and the reading
        // without them goes on. An error in its second part is no error if a
        // marker follows it, which the second reader, stopped there, cannot
        // see: this reader reads those lines itself.
        LineReader* const joining = !unmarkedHandover ? &reader : reader.recognised() ? nullptr : unmarkedReader;
        if (!joining || (unmarkedHandover && handover->secondError))
            handover->refused = true;
        else if (!handover->refused && !handover->secondError)
            handover->refused = !joining->canJoin(*handover->second.reader, sameLayer);
        if (handover->refused) {
            handedOver = false;
            if (arrival)
                while (!seen.complete) seen = arrival->waitBeyond(seen);
            LineScanState rest{scan.lineStart, scan.lineStart, {}};
            scanLines(text, seen.ready, true, rest, visit);
            pass.toPrepare = pass.toPrepare || rest.toPrepare;
        }
    }
    if (handedOver) {
        const std::size_t lines = pass.count;
        if (handover->secondError) {
            // Its line numbers count from where it took over.
            try {
                std::rethrow_exception(handover->secondError);
            } catch (const LoadError& e) {
                if (e.lineNumber() == 0) throw;
                throw LoadError(e.reason(), e.lineNumber() + lines, e.lineText());
            }
        }
        Pass& second = handover->second;
        // Its kept starts are every kStride-th of its own lines; those of the
        // whole file lie a few lines further on. They and its line lengths
        // are let go before its points are joined, the read's fullest moment.
        const std::size_t shift = (LineStore::kStride - lines % LineStore::kStride) % LineStore::kStride;
        const std::uint8_t* const lengths = handover->lengths.data();
        for (std::size_t k = 0; k * LineStore::kStride + shift < second.count; ++k) {
            std::size_t at = second.marks[k];
            for (std::size_t i = k * LineStore::kStride; i < k * LineStore::kStride + shift; ++i)
                at = lengths[i] < 255 ? at + lengths[i] + 1 : nextLineStart(text, size, at);
            pass.marks.push_back(static_cast<LineStore::Offset>(at));
        }
        std::vector<std::uint8_t>().swap(handover->lengths);
        std::vector<LineStore::Offset>().swap(second.marks);
        (unmarkedHandover ? unmarkedReader : &reader)->join(*second.reader, lines, sameLayer);
        pass.count += second.count;
        pass.handedOverAt = scan.lineStart;
        pass.toPrepare = pass.toPrepare || second.toPrepare;
        pass.secondDone = second.secondDone;
    }
    reader.finish();
    if (!reader.recognised()) {
        if (!unmarked->error) {
            try {
                unmarked->reader->finish();
            } catch (...) {
                unmarked->error = std::current_exception();
            }
        }
        pass.unmarked = std::move(unmarked);
    }
    pass.joined = std::chrono::steady_clock::now();
    return pass;
}

}  // namespace pigmenta::reading

namespace pigmenta {

void setHugePagesForReads(bool on) { reading::hugePagesForReads.store(on, std::memory_order_relaxed); }

}  // namespace pigmenta
