#include "widgets/colorsettingbutton.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kDisabledOpacity = 0.4;
} // namespace

ColorSettingButton::ColorSettingButton(QWidget *parent) : QPushButton(parent) {}

void ColorSettingButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorSettingButton::setColor(unsigned int rgba)
{
    setColor(QColor::fromRgba(QRgb(rgba)));
}

void ColorSettingButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Faded like the rest of a disabled button.
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    // At (6, 20), or centred 8 above the bottom edge on a button too small to show it there (20 x 20).
    QPainterPath path;
    path.addRoundedRect(QRectF(qMin(6.0, (width() - 16) / 2.0), qMin(20.0, height() - 8.0), 16, 4), 4, 4);
    painter.fillPath(path, m_color);
}
