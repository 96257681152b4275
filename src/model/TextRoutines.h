// Field cutting and number reading for G-code lines. None of these allocate
// on success; a ConversionError is the only failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pigmenta {

// Field number `s` (counted from 1) of `input` cut at every `schar`.
// Field 1 is the text before the first separator, the last field the text after
// the last one; empty fields count. Fewer than `s` fields, or s <= 0, gives an
// empty view. The result views `input`.
std::string_view split(std::string_view input, char schar, int s);

// The integer conversion: leading blanks, an optional sign, then decimal digits
// up to the end; after the sign a prefix "$", "x", "X", "0x" or "0X" makes the
// digits hexadecimal. The value must fit a signed 32-bit integer.
// Returns nothing for any other text, the empty text included.
std::optional<std::int32_t> tryStrToInt(std::string_view text);

// As tryStrToInt; throws ConversionError("'%s' is not a valid integer value").
std::int32_t StrToInt(std::string_view text);

// A strict decimal integer: leading blanks, an optional sign, decimal digits,
// nothing after them, within the signed 32-bit range. No hexadecimal.
std::optional<std::int32_t> tryDecimalInt(std::string_view text);

// Reads a decimal number written with a comma or a point as the separator
// (the point decides when both occur; only the text between the first and
// second separator is the fraction) as a single-precision float.
// A text with neither separator reads as the whole decimal number it is
// ("12" -> 12, " -7" -> -7), or as 0 when it is no such number ("PE:SKIN", "").
// Throws ConversionError with the joined integer-and-fraction text when that
// text is not an integer ("1.5 ", "0.3 F3000", ":93.8").
float strTosingle(std::string_view testo);

// As strTosingle, but a text that would throw reads as nothing.
std::optional<float> tryStrTosingle(std::string_view testo);

// True when `line` contains `what` anywhere (case-sensitive).
inline bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

}  // namespace pigmenta
