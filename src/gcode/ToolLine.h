// The tool lines a save follows: a line that is exactly "T0" or "T1". The
// writer gives each its block and the colour-change lead follows them, so
// both must read them alike.
#pragma once

#include <string_view>

namespace pigmenta {

// 0 or 1 for a line that is exactly "T0" or "T1"; -1 for any other line.
inline int selectedTool(std::string_view line) {
    return line.size() == 2 && line[0] == 'T' && (line[1] == '0' || line[1] == '1') ? line[1] - '0' : -1;
}

}  // namespace pigmenta
