#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace pngtest {

// A picture with every pixel different and a transparent corner.
inline QImage sample()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 6, y * 8, (x + y) * 3, x < 5 && y < 5 ? 0 : 255));
    return image;
}

constexpr QSize kScaled(20, 15);
constexpr QRect kClip(10, 5, 12, 9);

} // namespace pngtest
