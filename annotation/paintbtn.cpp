/*
 * Draws a button as a filled circle in its current colour; a valid pick from its menu replaces
 * that colour, is signalled and triggers a repaint.
 */
#include "annotation/paintbtn.h"

#include "widgets/popupcolormenu.h"

#include <QPainter>

PaintBtn::PaintBtn(QWidget *parent, const QColor &shadeColor, const QColor &secondColor)
    : QPushButton(parent), m_shadeColor(shadeColor), m_secondColor(secondColor)
{
    setFlat(true);
    m_menu = new PopupColorMenu(this);
    setMenu(m_menu);
    connect(m_menu, &PopupColorMenu::colorChange, this, &PaintBtn::onColorChange);
}

void PaintBtn::setFullyTransparent()
{
    m_menu->setFullyTransparent(true);
}

void PaintBtn::onColorChange(const QColor &color)
{
    // A cancelled colour dialog reports an invalid colour.
    if (!color.isValid())
        return;
    // Stored before the signal, so a slot that reads secondColor() gets the new colour.
    m_secondColor = color;
    emit ToColorChange(color);
    update();
}

void PaintBtn::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    if (m_secondColor.rgba() == QColor(Qt::transparent).rgba()) {
        painter.drawImage(QRect(4, 4, 20, 20), QImage(QStringLiteral("://img/annot/transparentBtn.png")));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the shade's alpha counts: it darkens the outline. Alpha 128 keeps about 0.498, so red
    // 200 becomes 99; alpha 0 leaves the outline in the fill colour.
    const double keep = 1.0 - m_shadeColor.alphaF();
    painter.setPen(
        QColor(int(m_secondColor.red() * keep), int(m_secondColor.green() * keep), int(m_secondColor.blue() * keep)));
    painter.setBrush(m_secondColor);
    painter.drawEllipse(QRect(width() / 2 - 10, height() / 2 - 10, 20, 20));
}
