/*
 * Computes one layer's colour in a linear gradient. The layer's position between the two ends is
 * taken as a whole percent, and each channel moves from colore1 toward colore2 by that percent,
 * with the step rounded half to even.
 */
#include "colour/Gradient.h"

#include "model/Rounding.h"

namespace pigmenta {

coloreMYC gradiente(const coloreMYC& colore1, const coloreMYC& colore2, std::int32_t dalLayer,
                    std::int32_t AlLayer, std::int32_t incremento) {
    if (AlLayer == dalLayer) throw DivisionByZeroError();
    // 64-bit differences: the same values as 32-bit ones wherever those do not overflow.
    const double quotient = static_cast<double>(std::int64_t{incremento} - dalLayer) /
                            static_cast<double>(std::int64_t{AlLayer} - dalLayer);
    // Ends 0 and 10, layer 3: quotient 0.3 gives 30; M going from 100 to 0 gives 100 + round(-30)
    // = 70.
    const double percentuale = roundHalfEven(quotient * 100.0);
    auto channel = [percentuale](double a, double b) {
        return a + roundHalfEven(percentuale * (b - a) / 100.0);
    };
    coloreMYC result;
    result.M = channel(colore1.M, colore2.M);
    result.Y = channel(colore1.Y, colore2.Y);
    result.C = channel(colore1.C, colore2.C);
    return result;
}

}  // namespace pigmenta
