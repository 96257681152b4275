// The first look at a file offered as G-code: is it text, and does it hold
// any G-code at all?
#pragma once

#include <string>
#include <string_view>

namespace pigmenta {

// Throws LoadError "<file>: not a G-code text file (...)" when `bytes` (the
// whole file) holds a NUL byte in its first 64 KiB, or has no line that is a
// G-code command: after blanks and an optional line number ("N12 "), the
// letter G, M or T (either case) and a digit. An empty file, or one of blank
// lines only, is refused too. Reads up to the first command line.
void checkGcodeText(std::string_view bytes, const std::string& file);

}  // namespace pigmenta
