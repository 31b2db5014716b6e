/*
 * Lets the normal line edit paint itself, then draws the trailing text on top when the edit is
 * unfocused and not empty.
 */
#include "widgets/defaultpaintlineedit.h"

#include <QFontMetrics>
#include <QPainter>

DefaultPaintLineEdit::DefaultPaintLineEdit(const QString &defaultText, const QColor &color, QWidget *parent)
    : QLineEdit(parent), m_defaultText(defaultText), m_color(color)
{
}

void DefaultPaintLineEdit::setDefaultText(const QString &text)
{
    m_defaultText = text;
    update();
}

QColor DefaultPaintLineEdit::paintColor() const
{
    return m_color.isValid() ? m_color : QColor(Qt::gray);
}

void DefaultPaintLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (hasFocus() || text().isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(paintColor());
    const QFontMetrics metrics(font());
    const int x = metrics.horizontalAdvance(text());
    // drawText takes a baseline: with height 30, font height 16 and ascent 13 it is 15 + 13 - 8 =
    // 20.
    const int y = height() / 2 + metrics.ascent() - metrics.height() / 2;
    painter.drawText(x, y, m_defaultText);
}
