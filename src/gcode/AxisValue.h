// Reading the number an axis letter gives in a G-code line: plain numbers on a
// quick path, every other text as the general number reader reads it.
#pragma once

#include "model/TextRoutines.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace pigmenta::reading {

// axisValue of every text but a plain number: the general number reader.
[[gnu::noinline]] inline float axisValueSlow(const char* p, const char* end, char letter) {
    const char* stop = p;
    while (stop != end && *stop != ' ' && *stop != letter) ++stop;
    return tryStrTosingle(std::string_view(p, static_cast<std::size_t>(stop - p))).value_or(0.0f);
}

// The inverse powers of ten that plain numbers of at most eight digits are
// scaled by.
inline constexpr double kInverso[] = {1, 1 / 10.0, 1 / 100.0, 1 / 1e3, 1 / 1e4, 1 / 1e5, 1 / 1e6, 1 / 1e7, 1 / 1e8};
// The powers of ten they are divided by where the result must be exact.
inline constexpr double kTens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// A number's text as read digit by digit: sign, digits, one point, digits.
// `value` is unsigned: a long digit run wraps harmlessly, since it is only
// used for eight digits or fewer and longer texts are read otherwise. The
// text ends where a line's command part, a field or the line ends, at a ';',
// ':' or '\n', so the digit loops need no bound.
struct DigitRun {
    std::uint64_t value = 0;
    std::ptrdiff_t digits = 0, fraction = 0;  // before and after the point
    bool negative = false;
    const char* end = nullptr;  // the first byte after the number
};

[[gnu::always_inline]] inline DigitRun digitRun(const char* p) {
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    DigitRun run;
    const char* q = p;
    run.negative = *q == '-';
    if (run.negative || *q == '+') ++q;
    const char* digitsBegin = q;
    while (digit(*q)) run.value = run.value * 10 + (*q++ - '0');
    run.digits = q - digitsBegin;
    if (*q == '.') {
        const char* fractionBegin = ++q;
        while (digit(*q)) run.value = run.value * 10 + (*q++ - '0');
        run.fraction = q - fractionBegin;
    }
    run.end = q;
    return run;
}

// The value of a run of at most eight digits, as the double the float of
// tryStrTosingle is rounded from: it divides by a power of ten in double;
// multiplying by the double nearest the inverse can land one step away in
// double, but for every value of at most eight digits and every fraction
// length the float is the same (checked for all of them), and a
// multiplication costs a fraction of a division. An empty fraction reads as
// "0": the value times 10, over 10, which is the value itself.
inline double shortRunValue(const DigitRun& run) {
    const double magnitude = static_cast<double>(run.value) * kInverso[run.fraction];
    return run.negative ? -magnitude : magnitude;
}

// The quick path of the readers below: a plain number (sign, digits, one
// point, digits; at most eight digits) that ends at `end`, a blank or
// `letter` is read into `out`. False for any other text. `*end` must be a
// ';', ':' or '\n'.
[[gnu::always_inline]] inline bool plainValue(const char* p, const char* end, char letter, double& out) {
    const DigitRun run = digitRun(p);
    const char* const q = run.end;
    if ((q == end || *q == ' ' || *q == letter) && run.digits + run.fraction <= 8) {
        out = shortRunValue(run);  // no digits: 0
        return true;
    }
    return false;
}

// The value of an axis letter whose value text starts at `p`: the text up to
// the next blank, the next same letter or `end`, read to the same float as
// tryStrTosingle reads it. A text that is no number reads as 0: an axis value
// never stops a load. `*end` as for plainValue.
inline float axisValue(const char* p, const char* end, char letter) {
    double value = 0;
    if (plainValue(p, end, letter, value)) return static_cast<float>(value);
    return axisValueSlow(p, end, letter);
}

// Whether `c`, the byte before an axis letter, puts the letter inside a
// word rather than at the start of one: the Y of Klipper's
// SET_VELOCITY_LIMIT or the X of EXCLUDE_OBJECT gives no axis.
inline constexpr auto kWordBytes = [] {
    std::array<bool, 256> bytes{};
    for (int c = 'A'; c <= 'Z'; ++c) bytes[static_cast<unsigned char>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) bytes[static_cast<unsigned char>(c)] = true;
    bytes['_'] = true;
    return bytes;
}();
inline bool withinWord(char c) { return kWordBytes[static_cast<unsigned char>(c)]; }

// The first `letter` of `command` after `at` that starts a word; npos when
// there is none.
[[gnu::noinline]] inline std::size_t nextAxisWord(std::string_view command, char letter, std::size_t at) {
    do at = command.find(letter, at + 1);
    while (at != std::string_view::npos && at > 0 && withinWord(command[at - 1]));
    return at;
}

// The first `letter` of `command` that starts a word, looking from `at` (the
// first `letter` of `command`, or npos) on; npos when there is none. Most
// letters start one: they cost a look at the byte before.
inline std::size_t axisWordAt(std::string_view command, char letter, std::size_t at) {
    if (at == std::string_view::npos || at == 0 || !withinWord(command.data()[at - 1])) return at;
    return nextAxisWord(command, letter, at);
}

// The value of a run of at most eight digits rounded correctly: both the
// digits and the power of ten are exact doubles, so the quotient is the
// double nearest the number, as std::from_chars gives for longer texts.
// Slower than shortRunValue, but "3.000" and "3.00000" read the same.
inline double exactRunValue(const DigitRun& run) {
    const double magnitude = static_cast<double>(run.value) / kTens[run.fraction];
    return run.negative ? -magnitude : magnitude;
}

// wordValue and extrusionValue of every text but a plain number that ends at
// a blank, the same letter or `end`; `roundCorrectly` as extrusionValue.
[[gnu::noinline]] inline double wordValueSlow(const char* p, const char* end, char letter, bool roundCorrectly) {
    const DigitRun run = digitRun(p);
    const char* const q = run.end;
    const bool ends = q == end || *q == ' ' || *q == '\t' || *q == '*' || withinWord(*q);
    if (!ends || run.digits + run.fraction == 0) return axisValue(p, end, letter);
    if (run.digits + run.fraction <= 8) return roundCorrectly ? exactRunValue(run) : shortRunValue(run);
    double exact = 0;
    const char* const number = p + (*p == '+');  // from_chars takes no '+'
    const auto [last, error] = std::from_chars(number, q, exact, std::chars_format::fixed);
    if (error != std::errc() || last != q || !std::isfinite(exact)) return axisValue(p, end, letter);
    return exact;
}

// The value of an axis word in a file without markers, whose text starts at
// `p`, in double precision: the number there (sign, digits, a point, digits),
// of any length, up to a blank, a tab, the next word's letter ("G1X20Y10"),
// a checksum's '*' or `end`. Such files are often written by programs, with
// all the digits a double has, and an absolute E grows with the print: past
// 16 m of filament a float no longer tells 0.001 mm apart. Any other text
// reads as axisValue reads it. `*end` as for axisValue.
inline double wordValue(const char* p, const char* end, char letter) {
    double value = 0;
    if (plainValue(p, end, letter, value)) return value;
    return wordValueSlow(p, end, letter, false);
}

// wordValue of an E, rounded correctly whatever its length. A move extrudes
// when its E goes beyond the one before, so the same number must read the
// same however many digits it is written with.
inline double extrusionValue(const char* p, const char* end) {
    const DigitRun run = digitRun(p);
    const char* const q = run.end;
    if ((q == end || *q == ' ' || *q == 'E') && run.digits + run.fraction <= 8) return exactRunValue(run);
    return wordValueSlow(p, end, 'E', true);
}

// The value after the first `letter` of `text` that starts a word, 0 when
// there is none.
inline float axisValueIn(std::string_view text, char letter) {
    const std::size_t at = axisWordAt(text, letter, text.find(letter));
    if (at == std::string_view::npos) return 0.0f;
    return axisValue(text.data() + at + 1, text.data() + text.size(), letter);
}

}  // namespace pigmenta::reading
