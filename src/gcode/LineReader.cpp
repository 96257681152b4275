#include "gcode/LineReader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace pigmenta::reading {

void releaseUnusedRoom(PointList& points) {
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
