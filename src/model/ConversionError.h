// The error raised when a text is not the integer the program expects.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pigmenta {

class ConversionError : public std::runtime_error {
public:
    // The message reads "'<text>' is not a valid integer value".
    explicit ConversionError(std::string_view text)
        : std::runtime_error("'" + std::string(text) + "' is not a valid integer value"),
          text_(text) {}

    // The text that failed to convert.
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

}  // namespace pigmenta
