/*
 * Paints a button in two layers: the ordinary push button first, then an icon with a rounded
 * colour bar below it. The bar's fill is the colour last set, and its outline is computed from
 * that colour at each paint.
 */
#include "widgets/imagecolorbtn.h"

#include <QPainter>

namespace {
constexpr double kDisabledOpacity = 0.4;
} // namespace

ImageColorBtn::ImageColorBtn(const QIcon &icon, QWidget *parent) : QPushButton(parent), m_icon(icon)
{
    setFlat(true);
}

void ImageColorBtn::setSecondColor(const QColor &color)
{
    m_barColor = color;
}

QColor ImageColorBtn::outlineColor() const
{
    // The default overlay is black with alpha 38, so keep is about 0.851 and a bar channel of 200
    // becomes 170.
    const double keep = 1.0 - m_overlay.alphaF();
    auto channel = [keep](int overlay, int bar) { return int((double(overlay) + double(bar)) * keep); };
    return QColor(channel(m_overlay.red(), m_barColor.red()), channel(m_overlay.green(), m_barColor.green()),
                  channel(m_overlay.blue(), m_barColor.blue()));
}

void ImageColorBtn::paintEvent(QPaintEvent *event)
{
    // Must come first, or the button's own painting would cover the icon and the bar.
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    painter.drawPixmap(QRect(8, 2, 18, 18),
                       m_icon.pixmap(QSize(18, 18), enabled ? QIcon::Normal : QIcon::Disabled, QIcon::On));
    // The bar fades like the icon of a disabled button.
    painter.setOpacity(enabled ? 1.0 : kDisabledOpacity);
    painter.setPen(outlineColor());
    painter.setBrush(m_barColor);
    painter.drawRoundedRect(QRectF(8, 21, 18, 5), 2.5, 2.5);
}
