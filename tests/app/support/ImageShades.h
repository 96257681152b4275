// Finding a colour in a rendered picture, shaded as the preview shades it:
// every channel scaled by one factor, the hue never shifted. Qt Gui only, so
// that the render command's tests can use it without a window.
#pragma once

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

// Whether `p` is `colour` with every channel scaled by one factor between
// `lowest` and 1, each channel within `tolerance` of it. Black is the shade
// of nothing.
inline bool isShadeOf(QRgb p, QRgb colour, double lowest, int tolerance) {
    const int c[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    const int v[3] = {qRed(p), qGreen(p), qBlue(p)};
    const int k = int(std::max_element(c, c + 3) - c);
    if (c[k] == 0) return false;
    const double f = double(v[k]) / c[k];
    if (f < lowest || f > 1.01) return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(v[i] - f * c[i]) > tolerance) return false;
    return true;
}

// The pixels of `image` that are shades of `colour` (isShadeOf).
inline int shadePixels(const QImage& image, QRgb colour, double lowest, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isShadeOf(image.pixel(x, y), colour, lowest, tolerance)) ++n;
    return n;
}

}  // namespace testsupport
