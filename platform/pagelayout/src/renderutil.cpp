#include "pagelayout/renderutil.h"

#include <QCryptographicHash>

#include <cmath>

DpiScale RenderUtil::winDpiScale()
{
    return DpiScale(1.0, 1.0);
}

QString RenderUtil::hashFilePath(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
}

QRectF RenderUtil::calcImageRect(const QRectF &rect, double scale)
{
    if (rect.isEmpty() || !(scale > 0.0))
        return QRectF();
    // A small tolerance keeps rectangles that round() snapped from growing by a pixel through rounding noise.
    constexpr double eps = 1e-6;
    const double left = std::floor(rect.left() * scale + eps);
    const double top = std::floor(rect.top() * scale + eps);
    const double right = std::ceil(rect.right() * scale - eps);
    const double bottom = std::ceil(rect.bottom() * scale - eps);
    return QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

QRectF RenderUtil::round(const QRectF &area, const QSizeF &pageSize, double scale)
{
    const QRectF page(QPointF(0, 0), pageSize);
    const QRectF clipped = area.normalized().intersected(page);
    if (clipped.isEmpty() || !(scale > 0.0))
        return QRectF();
    const QRectF pixels = calcImageRect(clipped, scale);
    QRectF snapped(pixels.left() / scale, pixels.top() / scale, pixels.width() / scale, pixels.height() / scale);
    // Growing to whole pixels may step past the page edge, whose scaled size need not be whole.
    snapped = snapped.intersected(page);
    return snapped;
}
