// The command line's commands: apply a colour plan to a G-code file, or tell
// what the reader finds in one.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace pigmenta::cli {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kBadInput = 1;  // a file, plan or G-code that cannot be used
inline constexpr int kUsage = 2;     // wrong arguments

// Runs the command line with its arguments (without the program name).
// Results go to `out`, one-line error messages to `err`; returns the exit status.
// Bad input never creates or changes an output file.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pigmenta::cli
