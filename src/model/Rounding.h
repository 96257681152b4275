// The one rounding rule of the program: nearest integer, an exact half going
// to the even neighbour (12.5 -> 12, 13.5 -> 14, -12.5 -> -12). std::round
// sends halves away from zero and must not be used where the program rounds.
#pragma once

#include <cmath>
#include <cstdint>

namespace pigmenta {

// Nearest integral value, ties to even, as a double. NaN and infinities pass through.
inline double roundHalfEven(double x) {
    double r = std::round(x);
    if (std::fabs(r - x) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}

// Nearest integer, ties to even. The caller keeps x within the 64-bit range.
inline std::int64_t roundToInt(double x) {
    return static_cast<std::int64_t>(roundHalfEven(x));
}

}  // namespace pigmenta
