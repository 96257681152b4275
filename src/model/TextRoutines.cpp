/*
 * Cuts G-code text into fields and reads integers and decimal numbers from it. Every integer read
 * goes through skipBlanksAndSign and then readDigits, so the blank, sign and range rules are the
 * same for the prefixed and the strict decimal forms. A decimal number is cut at its separator,
 * and its integer and fraction texts are joined into one integer text. That text is read by
 * tryStrToInt and divided by ten once per fraction digit. The throwing and optional forms differ
 * only in how a failure reaches the caller.
 */
#include "model/TextRoutines.h"

#include "model/ConversionError.h"

#include <cstring>
#include <limits>
#include <string>

namespace pigmenta {

std::string_view split(std::string_view input, char schar, int s) {
    if (s <= 0) return {};
    std::size_t begin = 0;
    // Walks from separator to separator, counting fields from 1. For example, split("a,,b", ',',
    // 2) returns the empty field between the commas, while asking for field 4 stops at the npos
    // check and gives an empty view.
    for (int field = 1;; ++field) {
        std::size_t end = input.find(schar, begin);
        if (field == s) {
            return end == std::string_view::npos ? input.substr(begin)
                                                 : input.substr(begin, end - begin);
        }
        if (end == std::string_view::npos) return {};
        begin = end + 1;
    }
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits in `base` up to the end of `digits`; at least one; the magnitude may
// reach 2^31 only when negative.
std::optional<std::int32_t> readDigits(std::string_view digits, int base, bool negative) {
    if (digits.empty()) return std::nullopt;
    // The check runs after every digit, so value is at most 2^31 before the next multiply and the
    // 64-bit sum cannot overflow. The one extra unit allowed for a negative number admits
    // -2147483648.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (char c : digits) {
        int d = base == 10 ? (c >= '0' && c <= '9' ? c - '0' : -1) : hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * base + d;
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// Leading blanks, then an optional sign; returns the rest and the sign.
std::string_view skipBlanksAndSign(std::string_view t, bool& negative) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    return t.substr(i);
}

}  // namespace

std::optional<std::int32_t> tryStrToInt(std::string_view text) {
    bool negative;
    std::string_view rest = skipBlanksAndSign(text, negative);
    // The sign is read before the prefix, so "-$1F" gives -31. A prefix with no digits after it,
    // such as "0x", fails in readDigits.
    if (!rest.empty() && rest[0] == '$') return readDigits(rest.substr(1), 16, negative);
    if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'X'))
        return readDigits(rest.substr(1), 16, negative);
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return readDigits(rest.substr(2), 16, negative);
    return readDigits(rest, 10, negative);
}

std::int32_t StrToInt(std::string_view text) {
    if (auto v = tryStrToInt(text)) return *v;
    throw ConversionError(text);
}

std::optional<std::int32_t> tryDecimalInt(std::string_view text) {
    bool negative;
    const std::string_view digits = skipBlanksAndSign(text, negative);
    return readDigits(digits, 10, negative);
}

namespace {

struct Parts {
    std::string_view intero;
    std::string_view decimale;
    bool separated = false;
};

Parts cut(std::string_view testo) {
    Parts p;
    if (testo.find(',') != std::string_view::npos) {
        p.intero = split(testo, ',', 1);
        p.decimale = split(testo, ',', 2);
        p.separated = true;
    }
    if (testo.find('.') != std::string_view::npos) {
        p.intero = split(testo, '.', 1);
        p.decimale = split(testo, '.', 2);
        p.separated = true;
    }
    // An empty side reads as "0". So ".5" joins to "05", and "12." joins to "120", which the
    // single fraction digit then divides back to 12.
    if (p.intero.empty()) p.intero = "0";
    if (p.decimale.empty()) p.decimale = "0";
    return p;
}

// The joined text lives in a stack buffer: number texts are short, and the
// reader calls this for every coordinate of every line.
std::optional<float> convertJoined(const Parts& p, std::string* failed) {
    char buffer[64];
    std::string heap;
    std::string_view joined;
    const std::size_t length = p.intero.size() + p.decimale.size();
    if (length <= sizeof buffer) {
        std::memcpy(buffer, p.intero.data(), p.intero.size());
        std::memcpy(buffer + p.intero.size(), p.decimale.data(), p.decimale.size());
        joined = std::string_view(buffer, length);
    } else {
        heap.append(p.intero).append(p.decimale);
        joined = heap;
    }
    auto value = tryStrToInt(joined);
    if (!value) {
        if (failed) *failed = std::string(joined);
        return std::nullopt;
    }
    // Beyond nine fraction digits a 32-bit power of ten overflows; an exact
    // double power keeps such texts meaningful.
    double multiplo = 1;
    // Worked example: "-1.25" joins to "-125", which reads as -125 and is divided by 100 to give
    // -1.25. The sign rides on the integer part, so "-0.5" joins to "-05", reads as -5, and gives
    // -0.5.
    for (std::size_t i = 0; i < p.decimale.size(); ++i) multiplo *= 10;
    return static_cast<float>(static_cast<double>(*value) / multiplo);
}

}  // namespace

float strTosingle(std::string_view testo) {
    Parts p = cut(testo);
    // Without a separator the text takes the strict decimal path, and any failure there reads as 0
    // instead of throwing.
    if (!p.separated) {
        auto whole = tryDecimalInt(testo);
        return whole ? static_cast<float>(*whole) : 0.0f;
    }
    std::string failed;
    if (auto v = convertJoined(p, &failed)) return *v;
    throw ConversionError(failed);
}

std::optional<float> tryStrTosingle(std::string_view testo) {
    Parts p = cut(testo);
    if (!p.separated) {
        auto whole = tryDecimalInt(testo);
        return whole ? static_cast<float>(*whole) : 0.0f;
    }
    return convertJoined(p, nullptr);
}

}  // namespace pigmenta
