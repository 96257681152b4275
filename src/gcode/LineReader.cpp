#include "gcode/LineReader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace pigmenta::reading {

void appendReleasing(std::vector<Punto>& to, std::vector<Punto>& from, std::size_t shiftFrom, std::int32_t layers) {
    to.reserve(to.size() + from.size());
    constexpr std::size_t kStep = (1u << 20) / sizeof(Punto);
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(from.data());
    std::uintptr_t released = (begin + page - 1) & ~(page - 1);  // the allocation's own first page stays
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
    std::vector<Punto>().swap(from);
}

void releaseUnusedRoom(std::vector<Punto>& points) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::uintptr_t huge = 2u << 20;
    const auto used = reinterpret_cast<std::uintptr_t>(points.data() + points.size());
    const auto room = reinterpret_cast<std::uintptr_t>(points.data() + points.capacity());
    // Whole pages only: the allocation's own bookkeeping may lie right after it.
    const std::uintptr_t from = (used + page - 1) & ~(page - 1);
    const std::uintptr_t to = std::min(room & ~(page - 1), (used + huge - 1) & ~(huge - 1));
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

namespace {

// Whether `line` is a G0 or G1 that gives Z and neither X, Y nor E, read as
// the reader of a file without markers reads a move.
bool givesOnlyZ(std::string_view line) {
    const std::string_view command = line.substr(0, line.find(';'));
    CommandWord word;
    if (!commandWord(command, word) || word.letter != 'G' || word.code > 1) return false;
    const auto gives = [&](char letter, std::size_t from) {
        return axisWordAt(command, letter, command.find(letter, from)) != std::string_view::npos;
    };
    return gives('Z', 0) && !gives('X', 0) && !gives('Y', 0) && !gives('E', word.rest);
}

}  // namespace

std::optional<bool> recordingAfter(const Continuation& from, std::string_view line) {
    if (from.markerless) {
        if (from.relative || !givesOnlyZ(line)) return std::nullopt;
        return true;
    }
    if (line.empty() || line[0] != ';' || startsWith(line, kPlanLinePrefix) || line == ";T0" || line == ";T1" ||
        line.find(";LAYER") != std::string_view::npos)
        return std::nullopt;
    const FeatureMatch match = matchFeature(from.rules, line);
    if (match.feature) return match.feature->shown;
    if (match.anyName) return false;
    return std::nullopt;
}

}  // namespace pigmenta::reading
