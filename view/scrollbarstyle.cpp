#include "view/scrollbarstyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

// Grooves kept: both bars of the view, each hovered or not, and a size or two while the window is resized.
constexpr int kGrooves = 8;

// The same style as the application's. Under a style sheet the application's style has no name; a proxy without
// a base takes the one the application would take by itself (the program sets none).
QStyle *applicationBaseStyle()
{
    const QString name = QApplication::style() ? QApplication::style()->name() : QString();
    return name.isEmpty() ? nullptr : QStyleFactory::create(name);
}

// Device pixels per painter unit when the painter draws one for one onto whole device pixels with nothing mixed in
// (a copied image then lands exactly where the style's own drawing would), otherwise 0. The transform, not the
// device: a widget rendered into an image paints through the widget, whose own ratio may differ.
int wholeDensity(const QPainter &painter)
{
    if (painter.opacity() < 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return 0;
    const QTransform t = painter.deviceTransform();
    const int density = int(t.m11());
    if (t.type() > QTransform::TxScale || density < 1 || t.m11() != density || t.m22() != density ||
        t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return 0;
    return density;
}

bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

ScrollBarStyle::ScrollBarStyle() : QProxyStyle(applicationBaseStyle()) {}

ScrollBarStyle::~ScrollBarStyle() = default;

bool ScrollBarStyle::cachesGrooves() const
{
    return baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                        const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    const int density = control == CC_ScrollBar && bar && painter ? wholeDensity(*painter) : 0;
    // A transient bar fades and grows over its groove: drawn as the style draws it.
    if (density <= 0 || !(bar->subControls & SC_ScrollBarGroove) || bar->rect.isEmpty() || !cachesGrooves() ||
        styleHint(SH_ScrollBar_Transient, option, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPixmap pixmap = groove(*bar, density, *painter, widget).pixmap;
    if (pixmap.isNull()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The groove covers the whole bar opaquely, so the style would have drawn everything else over exactly these
    // pixels.
    painter->drawPixmap(bar->rect.topLeft(), pixmap);
    QStyleOptionSlider rest(*bar);
    rest.subControls &= ~SC_ScrollBarGroove;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}

const ScrollBarStyle::Groove &ScrollBarStyle::groove(const QStyleOptionSlider &bar, int density,
                                                     const QPainter &target, const QWidget *widget) const
{
    Groove key;
    key.size = bar.rect.size();
    key.density = density;
    key.state = int(bar.state);
    key.direction = int(bar.direction);
    key.orientation = int(bar.orientation);
    key.activeControls = int(bar.activeSubControls);
    key.palette = bar.palette.cacheKey();
    for (int i = 0; i < m_grooves.size(); ++i) {
        const Groove &g = m_grooves.at(i);
        if (g.size == key.size && g.density == key.density && g.state == key.state && g.direction == key.direction &&
            g.orientation == key.orientation && g.activeControls == key.activeControls && g.palette == key.palette) {
            m_grooves.move(i, 0);
            return m_grooves.first();
        }
    }

    QImage image(key.size * density, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(density);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(target.pen());
        painter.setBrush(target.brush());
        painter.setFont(target.font());
        painter.setBackground(target.background());
        painter.setRenderHints(target.renderHints());
        QStyleOptionSlider only(bar);
        only.rect.moveTo(0, 0);
        only.subControls = SC_ScrollBarGroove;
        QProxyStyle::drawComplexControl(CC_ScrollBar, &only, &painter, widget);
    }
    // Only an opaque groove stands for what the style draws over the view's own pixels.
    if (isOpaque(image))
        key.pixmap = QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
    m_grooves.prepend(key);
    while (m_grooves.size() > kGrooves)
        m_grooves.removeLast();
    return m_grooves.first();
}
