/*
 * Draws a grey ring with a green arc over it, both placed by one value that counts in hundredths
 * of a turn. In progress mode the value sets the arc's length, otherwise its start.
 */
#include "widgets/progresswidget.h"

#include <QPainter>

ProgressWidget::ProgressWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void ProgressWidget::setValue(int value)
{
    m_value = value;
    update();
}

int ProgressWidget::arcStart() const
{
    // Qt counts from three o'clock, counter-clockwise when positive: -1440 is six o'clock.
    return m_hasProgress ? -1440 : m_value * -5760 / 100;
}

int ProgressWidget::arcSpan() const
{
    // Negative spans run clockwise: 25 gives -1440, a quarter turn. The turning arc stays at 60
    // degrees.
    return m_hasProgress ? m_value * -5760 / 100 : -960;
}

void ProgressWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF arcRect(8, 8, width() - 16, height() - 16);
    QPen pen(QColor(QStringLiteral("#E7E7E9")), 6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(arcRect, 0, 5760);
    pen.setColor(QColor(QStringLiteral("#58D696")));
    painter.setPen(pen);
    painter.drawArc(arcRect, arcStart(), arcSpan());
    if (m_showText) {
        QFont font;
        font.setWeight(QFont::Bold);
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(QPen(QColor(QStringLiteral("#58D696")), 1));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_value) + QLatin1Char('%'));
    }
}
