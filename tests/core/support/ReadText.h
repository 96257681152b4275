// Reading G-code in the tests: the initial colours a read is given, a read of
// a text with them, and the lines a read stored, as strings.
#pragma once

#include "gcode/GcodeReader.h"
#include "model/LineStore.h"
#include "model/Records.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline const pigmenta::coloreMYC kColoreA{100, 0, 0, "0"};
inline const pigmenta::coloreMYC kColoreB{0, 100, 0, "0"};

// `text` read as a loaded file, with kColoreA and kColoreB as the initial colours.
inline pigmenta::ReadResult read(std::string text) { return pigmenta::readGcode(std::move(text), kColoreA, kColoreB); }

inline std::vector<std::string> lines(const pigmenta::LineStore& store) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < store.size(); ++i) out.emplace_back(store[i]);
    return out;
}

}  // namespace testsupport
