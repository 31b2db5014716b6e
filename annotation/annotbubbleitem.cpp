/*
 * Paints the note marker in fixed item coordinates: a filled speech bubble with two short
 * translucent dark bars over it.
 */
#include "annotation/annotbubbleitem.h"

#include <QPainter>
#include <QPainterPath>

// The QObject base gets no parent, so a graphics parent is what deletes the item.
AnnotBubbleItem::AnnotBubbleItem(PageItem *page, QGraphicsItem *parent)
    : QObject(nullptr), QGraphicsItem(parent), m_page(page)
{
}

QRectF AnnotBubbleItem::boundingRect() const
{
    return QRectF(0, 0, 12, 12);
}

void AnnotBubbleItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    QPainterPath bubble(QPointF(2, 3));
    bubble.lineTo(2, 9);
    // Qt angles run counter-clockwise from three o'clock: 180 plus a sweep of 90 goes from (2, 9)
    // to (3, 10).
    bubble.arcTo(QRectF(2, 8, 2, 2), 180, 90); // the tail's tip
    bubble.lineTo(4, 9);
    bubble.lineTo(9, 9);
    bubble.arcTo(QRectF(8, 7, 2, 2), 270, 90);
    bubble.lineTo(10, 3);
    bubble.arcTo(QRectF(8, 2, 2, 2), 0, 90);
    bubble.lineTo(3, 2);
    bubble.arcTo(QRectF(2, 2, 2, 2), 90, 90);
    bubble.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->fillPath(bubble, QBrush(m_color));
    painter->restore();

    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(22, 24, 28, 66));
    painter->drawRoundedRect(QRectF(4, 4, 4, 1), 0.5, 0.5, Qt::AbsoluteSize);
    painter->drawRoundedRect(QRectF(4, 6, 2, 1), 0.5, 0.5, Qt::AbsoluteSize);
    painter->restore();
}
