#include "gcode/InputCheck.h"

#include "gcode/LoadError.h"

#include <cstdint>
#include <cstring>

namespace pigmenta {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the line starting at `p` starts with a command word; `end` is the
// end of the whole text.
bool isCommandLine(const char* p, const char* end) {
    while (p != end && isBlank(*p)) ++p;
    if (p != end && (*p == 'N' || *p == 'n') && p + 1 != end && isDigit(p[1])) {
        ++p;
        while (p != end && isDigit(*p)) ++p;
        while (p != end && isBlank(*p)) ++p;
    }
    if (end - p < 2) return false;
    const char letter = *p;
    const bool word = letter == 'G' || letter == 'M' || letter == 'T' || letter == 'g' || letter == 'm' ||
                      letter == 't';
    return word && isDigit(p[1]);
}

}  // namespace

void checkGcodeText(std::string_view bytes, const std::string& file) {
    const auto refuse = [&](const std::string& why) {
        throw LoadError(file + ": not a G-code text file (" + why + ")");
    };
    // Binary files show a NUL early; text never holds one.
    constexpr std::size_t kProbe = 64 * 1024;
    const std::size_t probe = bytes.size() < kProbe ? bytes.size() : kProbe;
    if (const void* nul = std::memchr(bytes.data(), '\0', probe))
        refuse("a NUL byte at offset " +
               std::to_string(static_cast<const char*>(nul) - bytes.data()));

    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        // Empty lines one byte at a time: a file of millions of them is
        // refused in well under a second.
        if (*p == '\n') {
            constexpr std::uint64_t kNewlines = 0x0a0a0a0a0a0a0a0aull;
            std::uint64_t word;
            while (end - p >= 8 && (std::memcpy(&word, p, 8), word == kNewlines)) p += 8;
            while (p != end && *p == '\n') ++p;
            continue;
        }
        // The look at a line's start never passes its '\n'.
        if (isCommandLine(p, end)) return;
        const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!newline) break;
        p = static_cast<const char*>(newline) + 1;
    }
    refuse(bytes.empty() ? "the file is empty" : "no G-code command in it");
}

}  // namespace pigmenta
