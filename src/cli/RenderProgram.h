// The render command runs as its own program, pigmenta-cli-render, installed
// beside pigmenta-cli: it draws with Qt, and loading Qt would cost every other
// command several milliseconds and megabytes at start.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace pigmenta::cli {

// The drawing program's file name; it lies in the folder of the running program.
inline constexpr const char* kRenderProgram = "pigmenta-cli-render";

// Runs the drawing program with `args` (those after "render") and waits for
// it. Its messages are passed on to `err`; returns its exit status, or
// kBadInput with one line on `err` when it cannot be started.
int runRenderProgram(const std::vector<std::string>& args, std::ostream& err);

}  // namespace pigmenta::cli
