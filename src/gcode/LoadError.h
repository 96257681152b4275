// The error that stops a G-code load: a file that cannot be read, or a layer
// line whose number is not an integer the program can use.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pigmenta {

class LoadError : public std::runtime_error {
public:
    // A file system failure: `reason` names the file and says what went wrong.
    // lineNumber() is 0 and lineText() empty; what() is the reason alone.
    explicit LoadError(std::string reason)
        : std::runtime_error(reason), reason_(std::move(reason)) {}

    // A failure at line `lineNumber` (counted from 1) whose stored text is
    // `lineText`. what() reads "<reason>\nRiga <lineNumber>: <lineText>".
    LoadError(std::string reason, std::size_t lineNumber, std::string_view lineText)
        : std::runtime_error(reason + "\nRiga " + std::to_string(lineNumber) + ": " +
                             std::string(lineText)),
          lineNumber_(lineNumber),
          lineText_(lineText),
          reason_(std::move(reason)) {}

    // Line of the file that failed, counted from 1; 0 for a file system failure.
    std::size_t lineNumber() const noexcept { return lineNumber_; }
    // That line as stored (no terminator, bytes as in the file).
    const std::string& lineText() const noexcept { return lineText_; }
    // The reason alone, e.g. "'' is not a valid integer value".
    const std::string& reason() const noexcept { return reason_; }

private:
    std::size_t lineNumber_ = 0;
    std::string lineText_;
    std::string reason_;
};

}  // namespace pigmenta
