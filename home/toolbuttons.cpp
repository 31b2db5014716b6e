/*
 * Draws the start page's two kinds of tile by hand. Both paint methods fill a style option from
 * the button, pass it through beginPaint() for the text size, the state and the painter setup, and
 * then draw background, icon and text in that order. Positions are fixed pixel offsets, so the
 * tiles depend on being given a fitting size.
 */
#include "home/toolbuttons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionToolButton>

namespace {

const QColor textColor(22, 24, 28, 224);
const QColor checkedTextColor(0, 173, 111, 255);

struct PaintStart
{
    QStyleOptionToolButton option;
    int textWidth = 0;
    int textHeight = 0;
    bool down = false;
    bool hovered = false;
};

// The common start: the text's one-line size, the state, and a pen that draws no outline.
PaintStart beginPaint(const QStyleOptionToolButton &option, QPainter &painter)
{
    PaintStart start;
    start.option = option;
    const QFontMetrics metrics(option.font);
    start.textWidth = metrics.horizontalAdvance(option.text);
    start.textHeight = metrics.height();
    // A checked button (State_On) looks the same as one being pressed (State_Sunken).
    start.down = option.state & (QStyle::State_Sunken | QStyle::State_On);
    start.hovered = option.state & QStyle::State_MouseOver;
    // Without a pen QPainter draws no text either, so both paint methods set a coloured pen before
    // drawText().
    QPen pen(Qt::NoPen);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing);
    return start;
}

} // namespace

void ToolButtonIconLeft::setIconsPath(const QString &normalPath, const QString &checkedPath, const QSize &iconSize)
{
    m_normalIcon = QIcon(normalPath);
    m_iconSize = iconSize;
    m_checkedIcon = QIcon(checkedPath.isEmpty() ? normalPath : checkedPath);
    update();
}

void ToolButtonIconLeft::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const PaintStart start = beginPaint(option, painter);
    const QRect rect = start.option.rect;
    // Pressed and hovered share one fill; only the icon and the text colour tell them apart.
    painter.setBrush(start.down || start.hovered ? QColor(255, 255, 255, 255) : QColor(249, 250, 251, 255));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4, Qt::AbsoluteSize);

    const int w = m_iconSize.width();
    const int h = m_iconSize.height();
    // Centres the icon in a 24 by 24 box at (10, 10). A 20 by 20 icon gets an offset of 2 and
    // lands at (12, 12); its text starts at x = 14 + 20 + 4 = 38, the same as for a 24 pixel icon,
    // so texts line up.
    const QRect iconRect(10 + (24 - w) / 2, 10 + (24 - h) / 2, w, h);
    (start.down ? m_checkedIcon : m_normalIcon).paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    painter.setPen(start.down ? checkedTextColor : textColor);
    painter.setFont(start.option.font);
    const QRect textRect(14 + w + 2 * ((24 - w) / 2), 10 + (24 - h) / 2 + (h - start.textHeight) / 2, start.textWidth,
                         start.textHeight);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, start.option.text);
}

void ToolButtonIconUnder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const PaintStart start = beginPaint(option, painter);
    const QRect rect = start.option.rect;
    // Pressed is tested first and so wins over hovered.
    painter.setBrush(start.down      ? QColor(236, 238, 240, 255)
                     : start.hovered ? QColor(244, 245, 247, 255)
                                     : QColor(249, 250, 251, 255));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 8, 8, Qt::AbsoluteSize);

    const QSize size = start.option.iconSize;
    start.option.icon.paint(&painter, QRect(QPoint(16, 6), size), Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    painter.setPen(textColor);
    painter.setFont(start.option.font);
    // Centred across the button, 4 pixels below the icon: a 24 pixel icon covers y = 6 to 30 and
    // the text starts at 34.
    painter.drawText(QRect((width() - start.textWidth) / 2, size.height() + 10, start.textWidth, start.textHeight),
                     Qt::AlignCenter, start.option.text);
}
