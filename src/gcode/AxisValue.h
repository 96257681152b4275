// Reading the number an axis letter gives in a G-code line: plain numbers on a
// quick path, every other text as the general number reader reads it.
#pragma once

#include "model/TextRoutines.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace pigmenta::reading {

// The value of an axis letter whose value text starts at `p`: the text up to
// the next blank, the next same letter or `end`. A text that is no number
// reads as 0: an axis value never stops a load.
[[gnu::noinline]] inline float axisValueSlow(const char* p, const char* end, char letter) {
    const char* stop = p;
    while (stop != end && *stop != ' ' && *stop != letter) ++stop;
    return tryStrTosingle(std::string_view(p, static_cast<std::size_t>(stop - p))).value_or(0.0f);
}

// `*end` must be a ';', ':' or '\n' (the text ends where a line's command
// part, a field or the line ends), so the digit loops need no bound.
inline float axisValue(const char* p, const char* end, char letter) {
    // Plain numbers (sign, digits, one point, digits; at most eight digits)
    // are read here to the same float as tryStrTosingle, which takes every
    // other text. It divides by a power of ten in double; multiplying by the
    // double nearest the inverse can land one step away in double, but for
    // every value of at most eight digits and every fraction length the
    // float is the same (checked for all of them), and a multiplication
    // costs a fraction of a division.
    static constexpr double kInverso[] = {1, 1 / 10.0, 1 / 100.0, 1 / 1e3, 1 / 1e4,
                                          1 / 1e5, 1 / 1e6, 1 / 1e7, 1 / 1e8};
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    const char* q = p;
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    // Unsigned: a long digit run wraps harmlessly; it is only used for
    // eight digits or fewer, and longer texts go to the general reader.
    std::uint64_t value = 0;
    const char* digitsBegin = q;
    while (digit(*q)) value = value * 10 + (*q++ - '0');
    const auto digits = q - digitsBegin;
    if (*q == '.') {
        const char* fractionBegin = ++q;
        while (digit(*q)) value = value * 10 + (*q++ - '0');
        const auto fraction = q - fractionBegin;
        if ((q == end || *q == ' ' || *q == letter) && digits + fraction <= 8) {
            // An empty fraction reads as "0": the value times 10, over 10,
            // which is the value itself.
            const double signedValue = negative ? -static_cast<double>(value) : static_cast<double>(value);
            return static_cast<float>(signedValue * kInverso[fraction]);
        }
    } else if ((q == end || *q == ' ' || *q == letter) && digits <= 8) {
        const double signedValue = negative ? -static_cast<double>(value) : static_cast<double>(value);
        return static_cast<float>(signedValue);  // no digits: 0
    }
    return axisValueSlow(p, end, letter);
}

// The value of an extrusion text (after 'E') whose text starts at `p`, as
// axisValue delimits it, in double precision: an absolute E grows with the
// print, and at 16 m of filament a float no longer tells 0.001 mm apart, nor
// does the general number reader take more than nine digits in all. A plain
// number (sign, digits, a point, digits) is read to the nearest double
// whatever its length; any other text as axisValue reads it.
[[gnu::noinline]] inline double extrusionValueSlow(const char* p, const char* end) {
    const char* stop = p;
    while (stop != end && *stop != ' ' && *stop != 'E') ++stop;
    const char* first = p;
    if (first != stop && *first == '+') ++first;
    if (first != stop && *first != '-' && *first != '.' && static_cast<unsigned>(*first - '0') >= 10)
        return tryStrTosingle(std::string_view(p, static_cast<std::size_t>(stop - p))).value_or(0.0f);
    double value = 0;
    const auto [last, error] = std::from_chars(first, stop, value, std::chars_format::fixed);
    if (error != std::errc() || last != stop || !std::isfinite(value))
        return tryStrTosingle(std::string_view(p, static_cast<std::size_t>(stop - p))).value_or(0.0f);
    return value;
}

// `*end` as for axisValue.
inline double extrusionValue(const char* p, const char* end) {
    static constexpr double kInverso[] = {1, 1 / 10.0, 1 / 100.0, 1 / 1e3, 1 / 1e4,
                                          1 / 1e5, 1 / 1e6, 1 / 1e7, 1 / 1e8};
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    const char* q = p;
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    std::uint64_t value = 0;
    const char* digitsBegin = q;
    while (digit(*q)) value = value * 10 + (*q++ - '0');
    const auto digits = q - digitsBegin;
    std::ptrdiff_t fraction = 0;
    if (*q == '.') {
        const char* fractionBegin = ++q;
        while (digit(*q)) value = value * 10 + (*q++ - '0');
        fraction = q - fractionBegin;
    }
    if ((q == end || *q == ' ' || *q == 'E') && digits + fraction <= 8) {
        const double magnitude = static_cast<double>(value) * kInverso[fraction];
        return negative ? -magnitude : magnitude;
    }
    return extrusionValueSlow(p, end);
}

// The value after the first `letter` of `text`, 0 when there is none.
inline float axisValueIn(std::string_view text, char letter) {
    const std::size_t at = text.find(letter);
    if (at == std::string_view::npos) return 0.0f;
    return axisValue(text.data() + at + 1, text.data() + text.size(), letter);
}

}  // namespace pigmenta::reading
