// The colour of one layer of a gradient between two mixing colours.
#pragma once

#include "model/Records.h"

#include <cstdint>
#include <stdexcept>

namespace pigmenta {

// Raised by gradiente when its two layer ends coincide.
class DivisionByZeroError : public std::runtime_error {
public:
    DivisionByZeroError() : std::runtime_error("Floating point division by zero") {}
};

// The colour of layer `incremento` in a gradient that has `colore1` at layer
// `dalLayer` and reaches `colore2` at layer `AlLayer`.
// The position is rounded to whole percent and each channel's step to a whole
// number (ties to even); layers outside the range extrapolate. The result's
// `check` is empty. Throws DivisionByZeroError when AlLayer == dalLayer.
coloreMYC gradiente(const coloreMYC& colore1, const coloreMYC& colore2, std::int32_t dalLayer,
                    std::int32_t AlLayer, std::int32_t incremento);

}  // namespace pigmenta
