#include "gcode/InputCheck.h"

#include "gcode/LoadError.h"

#include <cstring>

namespace pigmenta {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the line [p, end) starts with a command word.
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
        const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* lineEnd = newline ? static_cast<const char*>(newline) : end;
        if (isCommandLine(p, lineEnd)) return;
        p = newline ? lineEnd + 1 : end;
    }
    refuse(bytes.empty() ? "the file is empty" : "no G-code command in it");
}

}  // namespace pigmenta
