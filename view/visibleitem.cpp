/*
 * Draws a green frame over its parent thumbnail and darkens the rest of the picture. The frame is
 * stored at the item's own origin, so it is moved by moving the item, and the parent's picture is
 * mapped into local coordinates for both the bounds and the shading.
 */
#include "view/visibleitem.h"

#include "view/thumbnailitem.h"

#include <QPainter>
#include <QPen>
#include <QRegion>

VisibleItem::VisibleItem(QGraphicsItem *parent) : QObject(nullptr), QGraphicsRectItem(parent)
{
    setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable
             | QGraphicsItem::ItemSendsGeometryChanges);
}

VisibleItem::~VisibleItem() = default;

void VisibleItem::setSize(QSizeF size)
{
    // Must come before m_rect changes, because boundingRect() is computed from it.
    prepareGeometryChange();
    m_rect = QRectF(QPointF(0, 0), size);
    setRect(m_rect);
    update();
}

QRectF VisibleItem::boundingRect() const
{
    // The shading covers the whole picture: a repaint of a strip of it outside the frame must draw this item too.
    // The pen straddles the frame's edge.
    QRectF bounds = m_rect.adjusted(-1, -1, 1, 1);
    if (auto *thumb = dynamic_cast<ThumbnailItem *>(parentItem()))
        bounds |= mapRectFromParent(thumb->getPixmapRect());
    return bounds;
}

QPainterPath VisibleItem::shape() const
{
    // Only the frame itself can be hit, not the shaded picture that boundingRect() takes in.
    QPainterPath path;
    path.addRect(m_rect);
    return path;
}

void VisibleItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QGraphicsItem *parent = parentItem();
    if (!parent)
        return;
    painter->save();
    painter->setPen(QPen(QColor(0, 173, 111), 2));
    painter->drawRect(m_rect);
    painter->restore();

    auto *thumb = dynamic_cast<ThumbnailItem *>(parent);
    if (!thumb)
        return;
    const QRect picture = mapRectFromParent(thumb->getPixmapRect()).toRect();
    // With the frame inside the picture this leaves the picture minus the frame.
    const QRegion shaded = QRegion(picture).xored(QRegion(m_rect.toRect()));
    painter->save();
    painter->setOpacity(0.6);
    for (const QRect &r : shaded)
        painter->fillRect(r, Qt::black);
    painter->restore();
}
