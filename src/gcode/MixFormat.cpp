/*
 * Turns a colour's M, Y, C shares into the text of mix commands for Marlin, RepRapFirmware or
 * Klipper, and recognises the one-line forms it writes. Weights take one integer path: a
 * percentage becomes signed ten-thousandths, whose digits are written by hand so that no locale
 * can change the point. The part-based forms first pass through mixParts, which turns shares into
 * whole units with a fixed total, and appendPart prints each part as a short decimal. readPart and
 * isOwnParts parse exactly that printed form back. appendMix picks the branch from the settings.
 */
#include "gcode/MixFormat.h"

#include "model/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace pigmenta {

namespace {

// Ten-thousandths of a weight, kept within the 64-bit range so that the
// conversion is always defined.
std::int64_t tenThousandths(double percentage) {
    // The weight in ten-thousandths: 100/3 gives 3333.33…, rounded to 3333, which is written as
    // "0.3333".
    const double x = roundHalfEven(percentage / 100 * 10000);
    // NaN has no integer conversion, so it becomes 0 and is written as "0.0".
    if (std::isnan(x)) return 0;
    // 9.2e18 lies just below 2^63, so every clamped value converts without overflow, and so does
    // its negation at the next clamp.
    constexpr double limit = 9.2e18;
    if (x >= limit) return static_cast<std::int64_t>(limit);
    if (x <= -limit) return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(x);
}

// The weight text of n ten-thousandths.
std::size_t appendTenThousandths(char* out, std::int64_t n) {
    // The negation is done in unsigned arithmetic, where wrapping is defined, so even the most
    // negative 64-bit value gets its magnitude.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // Example: -0.5 percent gives n = -50, so the integer part is 0 and the fraction is 50. The
    // fraction digits are "0050", trimmed to "005", so the text is "-0.005".
    std::uint64_t intero = magnitude / 10000;
    unsigned frazione = static_cast<unsigned>(magnitude % 10000);

    std::size_t length = 0;
    // The sign comes from n, not from the integer part, so values between -1 and 0 keep their
    // "-0".
    if (n < 0) out[length++] = '-';
    char digits[24];
    std::size_t count = 0;
    // The do-while writes at least one digit, so a zero integer part still gives "0". Digits are
    // gathered least significant first and reversed below, and 24 chars hold the 20 digits of any
    // 64-bit value.
    do {
        digits[count++] = static_cast<char>('0' + intero % 10);
        intero /= 10;
    } while (intero != 0);
    while (count > 0) out[length++] = digits[--count];
    out[length++] = '.';

    char fraction[4];
    // Always four digits with leading zeros, so the point keeps its place: 50 becomes "0050".
    for (int i = 3; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + frazione % 10);
        frazione /= 10;
    }
    int kept = 4;
    while (kept > 1 && fraction[kept - 1] == '0') --kept;
    for (int i = 0; i < kept; ++i) out[length++] = fraction[i];
    return length;
}

}  // namespace

std::size_t appendWeight(char* out, double percentage) {
    return appendTenThousandths(out, tenThousandths(percentage));
}

std::string formatWeight(double percentage) {
    char text[kMaxWeightText];
    // The text is built from the returned length, so the buffer needs no terminator.
    return std::string(text, appendWeight(text, percentage));
}

coloreMYC nudgeMix(const coloreMYC& c) {
    Max ranking[3] = {{"M", static_cast<float>(c.M)},
                      {"Y", static_cast<float>(c.Y)},
                      {"C", static_cast<float>(c.C)}};
    // This exact exchange order decides ties: equal shares are never swapped.
    Max buffer;
    // After these passes the largest share is in ranking[0] and the smallest in ranking[2]. Only a
    // strictly larger share is swapped forward.
    for (int p = 0; p < 2; ++p) {
        for (int q = p + 1; q < 3; ++q) {
            if (ranking[q].valore > ranking[p].valore) {
                buffer = ranking[p];
                ranking[p] = ranking[q];
                ranking[q] = buffer;
            }
        }
    }
    // Example: M 50, Y 30, C 20 keeps the order M, Y, C and becomes M 49, Y 29, C 22.
    ranking[0].valore = static_cast<float>(static_cast<double>(ranking[0].valore) - 1);
    ranking[1].valore = static_cast<float>(static_cast<double>(ranking[1].valore) - 1);
    ranking[2].valore = static_cast<float>(static_cast<double>(ranking[2].valore) + 2);

    coloreMYC nudged;
    // The labels send each ranked value back to its own channel, whatever its rank; anything that
    // is not M or Y is taken as C.
    for (const Max& entry : ranking) {
        if (entry.colore == "M") nudged.M = entry.valore;
        else if (entry.colore == "Y") nudged.Y = entry.valore;
        else nudged.C = entry.valore;
    }

    // These tests read the original `c` and assign all three channels, so they replace the ranked
    // result. Example: M 100, Y 0, C 0 gives 98, 1, 1 instead of the ranking's 99, -1, 2.
    if (c.M == 100) {
        nudged.M = c.M - 2;
        nudged.Y = c.Y + 1;
        nudged.C = c.C + 1;
    }
    if (c.Y == 100) {
        nudged.Y = c.Y - 2;
        nudged.M = c.M + 1;
        nudged.C = c.C + 1;
    }
    if (c.C == 100) {
        nudged.C = c.C - 2;
        nudged.Y = c.Y + 1;
        nudged.M = c.M + 1;
    }
    return nudged;
}

void appendMixBlock(std::string& out, const coloreMYC& c) {
    // One buffer serves all three weights, because each append copies the text before the next
    // weight overwrites it.
    char weight[kMaxWeightText];
    out.append("M163 S0 P");
    out.append(weight, appendWeight(weight, c.M));
    out.append("\r\nM163 S1 P");
    out.append(weight, appendWeight(weight, c.Y));
    out.append("\r\nM163 S2 P");
    out.append(weight, appendWeight(weight, c.C));
    out.append("\r\nM164 S0\r\n");
}

namespace {

void checkMinShare(double minSharePercent) {
    // The test is written as a negated range so that NaN also fails it and throws.
    if (!(minSharePercent >= 0 && minSharePercent <= 20))
        throw std::invalid_argument("the minimum share must be within 0 and 20 percent");
}

// Writes a part of `thousandths` (0 to kPartUnits) as formatPart promises; at
// most 5 chars.
std::size_t appendPart(char* out, std::int32_t thousandths) {
    if (thousandths <= 0) {
        out[0] = '0';
        return 1;
    }
    if (thousandths >= kPartUnits) {
        out[0] = '1';
        return 1;
    }
    out[0] = '0';
    out[1] = '.';
    // Example: 50 gives the digits "050", so the text "0.050" is trimmed to "0.05".
    out[2] = static_cast<char>('0' + thousandths / 100);
    out[3] = static_cast<char>('0' + thousandths / 10 % 10);
    out[4] = static_cast<char>('0' + thousandths % 10);
    std::size_t length = 5;
    while (out[length - 1] == '0') --length;
    return length;
}

void appendParts(std::string& out, const std::array<std::int32_t, 3>& parts) {
    char text[8];
    out.append(text, appendPart(text, parts[0]));
    out.push_back(':');
    out.append(text, appendPart(text, parts[1]));
    out.push_back(':');
    out.append(text, appendPart(text, parts[2]));
}

// Reads a part written by appendPart at line[i...], moving i past it; -1 when
// the text there is not in that form.
int readPart(std::string_view line, std::size_t& i) {
    if (i >= line.size()) return -1;
    // A '1' is the whole part. Text after it is left to the caller, which rejects anything but ':'
    // or the end of the line.
    if (line[i] == '1') {
        ++i;
        return kPartUnits;
    }
    if (line[i] != '0') return -1;
    ++i;
    if (i == line.size() || line[i] != '.') return 0;
    ++i;
    int value = 0;
    int digits = 0;
    // At most three digits are read. A fourth is left in place and then fails the caller's check
    // for ':' or the end.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 3) {
        value = value * 10 + (line[i] - '0');
        ++digits;
        ++i;
    }
    // A last digit of 0 is a trailing zero that appendPart never writes, so "0.50" is rejected,
    // and so is "0." with no digits.
    if (digits == 0 || line[i - 1] == '0') return -1;
    // The value is scaled to thousandths: "0.5" reads 5, which becomes 500.
    for (int d = digits; d < 3; ++d) value *= 10;
    return value;
}

// "<a>:<b>:<c>" as appendParts writes it, adding up to exactly 1, and nothing after.
bool isOwnParts(std::string_view line, std::size_t i) {
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= line.size() || line[i] != ':') return false;
            ++i;
        }
        const int part = readPart(line, i);
        if (part < 0) return false;
        sum += part;
    }
    // The end check rejects any text after the last part, including '\r'. For example,
    // "0.5:0.25:0.25" adds up to 1000 and is accepted.
    return i == line.size() && sum == kPartUnits;
}

}  // namespace

std::array<std::int32_t, 3> mixParts(const coloreMYC& c, double minSharePercent, std::int32_t units) {
    checkMinShare(minSharePercent);
    if (units <= 0) throw std::invalid_argument("mix parts need a positive number of units");

    double share[3] = {c.M, c.Y, c.C};
    double largest = 0;
    for (double& v : share) {
        // The negated test also turns NaN into 0.
        if (!(v > 0) || !std::isfinite(v)) v = 0;
        if (v > largest) largest = v;
    }
    double proportion[3];
    if (largest > 0) {
        // Scaled by the largest share first, so that the sum cannot overflow.
        double sum = 0;
        // Each share is now at most 1, so the sum is at most 3.
        for (double& v : share) sum += v /= largest;
        for (int i = 0; i < 3; ++i) proportion[i] = share[i] / sum;
    } else {
        for (double& p : proportion) p = 1.0 / 3;
    }

    const double m = minSharePercent / 100;
    std::array<std::int32_t, 3> parts{};
    std::int64_t key[3];
    std::int32_t given = 0;
    for (int i = 0; i < 3; ++i) {
        // The x values add up to `units`, because 3m + (1 - 3m) = 1. Example: m = 0.05, proportion
        // 0.5, units 1000 gives (0.05 + 0.85 × 0.5) × 1000 = 475.
        const double x = (m + (1 - 3 * m) * proportion[i]) * units;
        // A value a hair below a whole number is that number: decimal shares
        // such as 0.7 are not exact in binary.
        double whole = std::floor(x + 1e-9);
        if (whole < 0) whole = 0;
        if (whole > units) whole = units;
        parts[i] = static_cast<std::int32_t>(whole);
        // Remainders compared to a millionth of a unit, so that equal ones
        // stay equal and go to the channel order.
        key[i] = std::llround(std::max(0.0, x - whole) * 1e6);
        given += parts[i];
    }

    bool served[3] = {false, false, false};
    // Example: three equal thirds of 1000 each floor to 333, so one unit is missing. The keys are
    // equal, and the strict comparison picks the lowest index, so M gets it: 334, 333, 333. Once
    // every channel has had a unit, the flags reset for another round.
    for (std::int32_t missing = units - given; missing > 0; --missing) {
        if (served[0] && served[1] && served[2]) served[0] = served[1] = served[2] = false;
        int best = -1;
        for (int i = 0; i < 3; ++i)
            if (!served[i] && (best < 0 || key[i] > key[best])) best = i;
        served[best] = true;
        ++parts[best];
    }
    // Only rounding beyond the tolerance could leave too many units; take them
    // from the largest part.
    for (std::int32_t extra = given - units; extra > 0; --extra) {
        int top = 0;
        for (int i = 1; i < 3; ++i)
            if (parts[i] > parts[top]) top = i;
        --parts[top];
    }

    if (m > 0) {
        // Rounding down must not leave a channel below the minimum.
        const auto floorUnits = static_cast<std::int32_t>(std::ceil(m * units - 1e-9));
        for (int i = 0; i < 3; ++i) {
            if (parts[i] >= floorUnits) continue;
            int top = 0;
            for (int j = 1; j < 3; ++j)
                if (parts[j] > parts[top]) top = j;
            // The largest part pays for the shortfall, so the total stays `units`.
            parts[top] -= floorUnits - parts[i];
            parts[i] = floorUnits;
        }
    }
    return parts;
}

std::string formatPart(std::int32_t thousandths) {
    char text[8];
    return std::string(text, appendPart(text, thousandths));
}

void appendMix(std::string& out, const coloreMYC& c, const OutputSettings& s) {
    checkMinShare(s.minSharePercent);
    if (s.tool < 0) throw std::invalid_argument("the mixing tool must be 0 or more");

    switch (s.firmware) {
        case Firmware::Marlin: {
            if (s.minSharePercent == 0) {
                appendMixBlock(out, c);
                return;
            }
            // With 10000 units each part is already a weight in ten-thousandths, printed directly:
            // 2500 is written as "0.25" and 10000 as "1.0".
            const auto parts = mixParts(c, s.minSharePercent, 10000);
            char weight[kMaxWeightText];
            out.append("M163 S0 P");
            out.append(weight, appendTenThousandths(weight, parts[0]));
            out.append("\r\nM163 S1 P");
            out.append(weight, appendTenThousandths(weight, parts[1]));
            out.append("\r\nM163 S2 P");
            out.append(weight, appendTenThousandths(weight, parts[2]));
            out.append("\r\nM164 S0\r\n");
            return;
        }
        case Firmware::RepRapFirmware: {
            char tool[16];
            std::size_t length = 0;
            // The tool was checked to be nonnegative above, so the conversion to unsigned keeps
            // its value. Its digits are gathered in reverse and pushed most significant first.
            unsigned value = static_cast<unsigned>(s.tool);
            do {
                tool[length++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value != 0);
            out.append("M567 P");
            while (length > 0) out.push_back(tool[--length]);
            out.append(" E");
            appendParts(out, mixParts(c, s.minSharePercent));
            out.append("\r\n");
            return;
        }
        case Firmware::Klipper:
            out.append("SET_MIXING_EXTRUDER FACTORS=");
            appendParts(out, mixParts(c, s.minSharePercent));
            out.append("\r\n");
            return;
    }
    // Only reached for a Firmware value outside the three named ones.
    throw std::invalid_argument("unknown firmware");
}

std::optional<int> mixedTool(const OutputSettings& s) {
    switch (s.firmware) {
        case Firmware::Marlin: return 0;
        case Firmware::RepRapFirmware: return s.tool;
        case Firmware::Klipper: return std::nullopt;
    }
    return std::nullopt;
}

bool isOwnMixLine(std::string_view line) {
    constexpr std::string_view klipper = "SET_MIXING_EXTRUDER FACTORS=";
    // substr stops at the end of the line, so a shorter line simply compares unequal.
    if (line.substr(0, klipper.size()) == klipper) return isOwnParts(line, klipper.size());

    constexpr std::string_view rrf = "M567 P";
    if (line.substr(0, rrf.size()) != rrf) return false;
    std::size_t i = rrf.size();
    const std::size_t digits = i;
    std::uint64_t tool = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - digits < 10) tool = tool * 10 + (line[i++] - '0');
    const std::size_t count = i - digits;
    // A leading zero is rejected because appendMix never writes one: "M567 P01" fails, "M567 P0"
    // passes.
    if (count == 0 || (count > 1 && line[digits] == '0') || tool > std::numeric_limits<int>::max()) return false;
    if (line.substr(i, 2) != " E") return false;
    return isOwnParts(line, i + 2);
}

}  // namespace pigmenta
