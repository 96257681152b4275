#include "gcode/MixFormat.h"

#include "model/Rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace pigmenta {

namespace {

// Ten-thousandths of a weight, kept within the 64-bit range so that the
// conversion is always defined.
std::int64_t tenThousandths(double percentage) {
    const double x = roundHalfEven(percentage / 100 * 10000);
    if (std::isnan(x)) return 0;
    constexpr double limit = 9.2e18;
    if (x >= limit) return static_cast<std::int64_t>(limit);
    if (x <= -limit) return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(x);
}

}  // namespace

std::size_t appendWeight(char* out, double percentage) {
    const std::int64_t n = tenThousandths(percentage);
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::uint64_t intero = magnitude / 10000;
    unsigned frazione = static_cast<unsigned>(magnitude % 10000);

    std::size_t length = 0;
    if (n < 0) out[length++] = '-';
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + intero % 10);
        intero /= 10;
    } while (intero != 0);
    while (count > 0) out[length++] = digits[--count];
    out[length++] = '.';

    char fraction[4];
    for (int i = 3; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + frazione % 10);
        frazione /= 10;
    }
    int kept = 4;
    while (kept > 1 && fraction[kept - 1] == '0') --kept;
    for (int i = 0; i < kept; ++i) out[length++] = fraction[i];
    return length;
}

std::string formatWeight(double percentage) {
    char text[kMaxWeightText];
    return std::string(text, appendWeight(text, percentage));
}

coloreMYC nudgeMix(const coloreMYC& c) {
    Max ranking[3] = {{"M", static_cast<float>(c.M)},
                      {"Y", static_cast<float>(c.Y)},
                      {"C", static_cast<float>(c.C)}};
    // This exact exchange order decides ties: equal shares are never swapped.
    Max buffer;
    for (int p = 0; p < 2; ++p) {
        for (int q = p + 1; q < 3; ++q) {
            if (ranking[q].valore > ranking[p].valore) {
                buffer = ranking[p];
                ranking[p] = ranking[q];
                ranking[q] = buffer;
            }
        }
    }
    ranking[0].valore = static_cast<float>(static_cast<double>(ranking[0].valore) - 1);
    ranking[1].valore = static_cast<float>(static_cast<double>(ranking[1].valore) - 1);
    ranking[2].valore = static_cast<float>(static_cast<double>(ranking[2].valore) + 2);

    coloreMYC nudged;
    for (const Max& entry : ranking) {
        if (entry.colore == "M") nudged.M = entry.valore;
        else if (entry.colore == "Y") nudged.Y = entry.valore;
        else nudged.C = entry.valore;
    }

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
    char weight[kMaxWeightText];
    out.append("M163 S0 P");
    out.append(weight, appendWeight(weight, c.M));
    out.append("\r\nM163 S1 P");
    out.append(weight, appendWeight(weight, c.Y));
    out.append("\r\nM163 S2 P");
    out.append(weight, appendWeight(weight, c.C));
    out.append("\r\nM164 S0\r\n");
}

}  // namespace pigmenta
