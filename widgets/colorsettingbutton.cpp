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
    QPainterPath path;
    path.addRoundedRect(QRectF(6, 20, 16, 4), 4, 4);
    painter.fillPath(path, m_color);
}
