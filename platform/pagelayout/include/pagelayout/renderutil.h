#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <utility>

// The display scale: a pair (horizontal, vertical) that also reads as one factor, because page sizes use the
// same factor for width and height.
struct DpiScale : std::pair<double, double>
{
    using std::pair<double, double>::pair;
    operator double() const { return first; }
};

// Small geometry helpers shared by the layout, the page items and the render tasks.
class RenderUtil
{
public:
    // Factor from page points to view units. Qt works in device-independent pixels and applies the screen's
    // device pixel ratio itself, so one point is one view unit on every screen.
    static DpiScale winDpiScale();

    // Stable file name stem for a file's cover image: lower-case hex MD5 of the path's UTF-8 text.
    static QString hashFilePath(const QString &path);

    // Pixel rectangle of the bitmap for `rect` (page units) rendered at `scale`: `rect` times `scale`, grown to
    // whole pixels. Its x and y are the bitmap's origin within the scaled page, its size the bitmap size.
    static QRectF calcImageRect(const QRectF &rect, double scale);

    // `area` (page units) clipped to the page and snapped so that its edges fall on whole pixels at `scale`;
    // an image of `calcImageRect(result, scale)` then maps onto the result without resampling seams.
    static QRectF round(const QRectF &area, const QSizeF &pageSize, double scale);
};
