/*
 * Adjusts the platform style through a proxy: fixed icon sizes, no shortcut underlines and its own
 * down arrow, with other requests passed to QProxyStyle. Two colour helpers derive lighter and
 * darker shades by moving only the HSL lightness.
 */
#include <ribbon/vyxpdfstyle.h>

#include <QPainter>
#include <QStyleOption>

namespace vyxribbon {

VyxPdfStyle::VyxPdfStyle()
    : QProxyStyle()
{
}

VyxPdfStyle::~VyxPdfStyle() = default;

namespace {

// Keeps hue, saturation and alpha, clamps the lightness to 0..1 and converts back to the colour's
// own spec.
QColor withLightness(const QColor &color, qreal lightness)
{
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), qBound<qreal>(0.0, lightness, 1.0), hsl.alphaF())
        .convertTo(color.spec() == QColor::Invalid ? QColor::Rgb : color.spec());
}

} // namespace

QColor VyxPdfStyle::lightColor(const QColor &color, int percent)
{
    if (!color.isValid())
        return color;
    // The percentage is the share of the remaining way to white: lightness 0.4 at 50 gives 0.4 +
    // 0.6 * 0.5 = 0.7.
    const qreal step = qBound(0, percent, 100) / 100.0;
    const qreal lightness = color.toHsl().lightnessF();
    return withLightness(color, lightness + (1.0 - lightness) * step);
}

QColor VyxPdfStyle::darkColor(const QColor &color, int percent)
{
    if (!color.isValid())
        return color;
    // The sign is dropped, so -50 darkens like 50: lightness 0.4 becomes 0.2, and 100 gives 0.
    const qreal step = qBound(0, qAbs(percent), 100) / 100.0;
    return withLightness(color, color.toHsl().lightnessF() * (1.0 - step));
}

int VyxPdfStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    if (hint == SH_UnderlineShortcut)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int VyxPdfStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_SmallIconSize:
    case PM_ToolBarIconSize:
        return 16;
    case PM_MenuButtonIndicator:
        return 12;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void VyxPdfStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    // Without an option there is no rectangle or palette to draw from, so the base style takes the
    // call.
    if (element == PE_IndicatorArrowDown && option) {
        // A thin chevron in the text colour, centred in the indicator's rectangle.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(option->palette.color(option->state & State_Enabled ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText),
                 1.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        const QPointF c = QRectF(option->rect).center();
        // Six units wide and three high; y grows downwards, so the middle point is the tip.
        painter->drawPolyline(QPolygonF({c + QPointF(-3, -1.5), c + QPointF(0, 1.5), c + QPointF(3, -1.5)}));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace vyxribbon
