#include "colour/Palettes.h"

namespace pigmenta {

namespace {
coloreMYC mix(int m, int y, int c) { return coloreMYC{double(m), double(y), double(c), "0"}; }
}  // namespace

std::vector<coloreMYC> buildBasePalette() {
    std::vector<coloreMYC> list;
    list.reserve(300);
    for (int i = 0; i <= 100; ++i) list.push_back(mix(100 - i, i, 0));
    for (int i = 1; i <= 100; ++i) list.push_back(mix(0, 100 - i, i));
    for (int i = 1; i <= 99; ++i) list.push_back(mix(i, 0, 100 - i));
    return list;
}

std::vector<coloreMYC> buildFullPalette() {
    std::vector<coloreMYC> list;
    list.reserve(5151);
    for (int m = 0; m <= 100; ++m)
        for (int y = 0; m + y <= 100; ++y) list.push_back(mix(m, y, 100 - m - y));
    return list;
}

}  // namespace pigmenta
