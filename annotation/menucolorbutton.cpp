/*
 * Paints a push button with a round colour swatch on top, its rim derived from the fill colour.
 */
#include "annotation/menucolorbutton.h"

#include <QPainter>

MenuColorButton::MenuColorButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
}

QColor MenuColorButton::outlineColor() const
{
    // Shade alpha 38 keeps 217/255 of each channel, so the default 253, 250, 61 gives 215, 212,
    // 51, fractions cut.
    const double keep = 1.0 - m_shadeColor.alphaF();
    return QColor(int(m_secondColor.red() * keep), int(m_secondColor.green() * keep), int(m_secondColor.blue() * keep));
}

void MenuColorButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outlineColor());
    painter.setBrush(m_secondColor);
    // Left of centre, leaving the menu arrow its room.
    painter.drawEllipse(QRect((width() - 12) / 2 - 10, height() / 2 - 10, 20, 20));
}
