// The number routines against plain reference versions written from their
// promises, and the reader's own fast reading of axis values against the
// general routine.
#include "gcode/GcodeReader.h"
#include "model/TextRoutines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace pigmenta;

namespace {

// Aborting makes the fuzzer keep this input as a failing one. The text is printed with an explicit
// length because a view of fuzz data has no terminating NUL.
[[noreturn]] void fail(const char* routine, std::string_view text) {
    std::fprintf(stderr, "%s differs from the reference on \"%.*s\"\n", routine, int(text.size()), text.data());
    std::abort();
}

// Digits of `base` making up all of `digits`, within the 32-bit range.
std::optional<std::int32_t> digitsValue(std::string_view digits, int base, bool negative) {
    // An empty digit run has no value, so "", "-" or a bare "0x" all give nothing.
    if (digits.empty()) return std::nullopt;
    // 128 bits with the cap below keep value * base from overflowing. After 2^40 one more
    // hexadecimal digit still fits easily.
    __int128 value = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        value = value * base + d;
        if (value > (__int128{1} << 40)) return std::nullopt;  // far beyond the range already
    }
    // Negating before the range check lets "-2147483648" through while "2147483648" fails.
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Skips leading spaces and one sign, then takes an optional hexadecimal prefix when allowed. For
// example, "-$1F" gives the rest "$1F", then digits "1F" in base 16, which is -31.
std::optional<std::int32_t> referenceInt(std::string_view t, bool hexadecimal) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const std::string_view rest = t.substr(i);
    if (hexadecimal) {
        if (rest.starts_with("0x") || rest.starts_with("0X")) return digitsValue(rest.substr(2), 16, negative);
        if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X"))
            return digitsValue(rest.substr(1), 16, negative);
    }
    // Anything left over, such as a trailing space or a stray letter, makes the base-10 read fail.
    return digitsValue(rest, 10, negative);
}

// Fields are numbered from 1, and the input's end closes the last one. With ',' on "a,,b", field 2
// is "", field 3 is "b", and field 4 or any field up to 0 is empty.
std::string_view referenceSplit(std::string_view input, char separator, int field) {
    if (field <= 0) return {};
    int current = 1;
    std::size_t begin = 0;
    // Running i up to size inclusive closes the last field at the end of input.
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == separator) {
            if (current == field) return input.substr(begin, i - begin);
            ++current;
            begin = i + 1;
        }
    }
    return {};
}

// A text without '.' or ',' is a whole number, and a failed read gives 0 rather than nothing.
// Otherwise the point wins over the comma. The first two fields are joined and scaled: "-1.25"
// joins to "-125", and -125 / 100 is -1.25. "1.2.3" reads as 1.2.
std::optional<float> referenceSingle(std::string_view text) {
    const bool point = text.find('.') != std::string_view::npos;
    const bool comma = text.find(',') != std::string_view::npos;
    if (!point && !comma) {
        const auto whole = referenceInt(text, false);
        return whole ? static_cast<float>(*whole) : 0.0f;
    }
    const char separator = point ? '.' : ',';
    std::string intero(referenceSplit(text, separator, 1));
    std::string decimale(referenceSplit(text, separator, 2));
    if (intero.empty()) intero = "0";
    if (decimale.empty()) decimale = "0";
    const auto joined = referenceInt(intero + decimale, true);
    if (!joined) return std::nullopt;
    double power = 1;
    for (std::size_t i = 0; i < decimale.size(); ++i) power *= 10;
    return static_cast<float>(static_cast<double>(*joined) / power);
}

bool same(std::optional<float> a, std::optional<float> b) {
    if (a.has_value() != b.has_value()) return false;
    // Two present values also match when both are NaN, since only NaN differs from itself.
    return !a || *a == *b || (*a != *a && *b != *b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the separator for split, and the rest is the text under test.
    const char separator = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (tryStrToInt(text) != referenceInt(text, true)) fail("tryStrToInt", text);
    if (tryDecimalInt(text) != referenceInt(text, false)) fail("tryDecimalInt", text);
    // Fields -1 to 4 cover the non-positive, first, middle and past-the-end cases.
    for (int field = -1; field <= 4; ++field) {
        const std::string_view got = split(text, separator, field);
        if (got != referenceSplit(text, separator, field)) fail("split", text);
        // A non-empty result must point inside the input, not into a copy.
        if (!got.empty() && (got.data() < text.data() || got.data() + got.size() > text.data() + text.size()))
            fail("split (not a view of its input)", text);
    }
    const std::optional<float> single = tryStrTosingle(text);
    if (!same(single, referenceSingle(text))) fail("tryStrTosingle", text);

    // The reader's fast path for axis values gives the general routine's
    // value, for every text that stays one axis value of a move.
    if (text.size() <= 40 && text.find_first_of(" \t\r\n;:XYZG\x1a") == std::string_view::npos) {
        const std::string gcode = ";LAYER:0\n;TYPE:SKIN\nG1 X" + std::string(text) + " Y0 E1\n";
        const coloreMYC a{100, 0, 0, "0"};
        const ReadResult r = readGcode(gcode, a, a);
        // A text the general routine rejects counts as 0. The division is done in double and then
        // rounded to float, as the comparison needs.
        const float expected = static_cast<float>(static_cast<double>(single.value_or(0.0f)) / 20.0);
        // at throws when the read produced no point, which also ends the run.
        const float got = r.list_punti.at(0).Coordinate.X;
        if (!(got == expected || (got != got && expected != expected))) fail("the reader's axis value", text);
    }
    return 0;
}
