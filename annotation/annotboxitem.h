#pragma once

#include "annotation/annotbase.h"

#include <QGraphicsTextItem>
#include <QRectF>
#include <QRegion>
#include <QSizeF>

// The movable, resizable box of the text-box and sticker items: a child of the page item with a margin around the
// annotation's box for a dashed frame and eight round resize handles, which stay the same size on screen at every
// zoom. Moving and resizing keep the box inside the page. Positions are in page-item coordinates; the item's
// position is the top-left corner of its bounding rectangle, the box starts a margin further in.
class AnnotBoxItem : public QGraphicsTextItem, public AnnotBase
{
    Q_OBJECT

public:
    // Handles in press order: the first that contains the press wins.
    enum Handle {
        HandleNone = 0,
        HandleTopLeft = 1,
        HandleTopRight = 2,
        HandleBottomLeft = 3,
        HandleBottomRight = 4,
        HandleTop = 5,
        HandleLeft = 6,
        HandleRight = 7,
        HandleBottom = 8,
    };
    // The smallest box kept when a subclass sets no minimum of its own.
    static constexpr double kMinBoxSide = 8.0;

    explicit AnnotBoxItem(PageItem *page);
    ~AnnotBoxItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setBBoxSize(double width, double height);
    void setBBoxSize(const QSizeF &size) { setBBoxSize(size.width(), size.height()); }
    QSizeF annotBBoxSize() const { return QSizeF(m_boxWidth, m_boxHeight); }
    // The box's top-left corner.
    QPointF BBoxPos() const { return pos() + QPointF(m_margin, m_margin); }
    void setBBoxPos(const QPointF &point);
    // Sets the box from the size of the whole item (box plus the margin on each side).
    void setSize(const QSizeF &size);
    double margin() const { return m_margin; }
    // Handle 1 to 8 in item coordinates.
    QRectF handleRect(int handle) const { return handle >= 1 && handle <= 8 ? m_handles[handle - 1] : QRectF(); }
    QRegion frameRing() const { return m_frameRing; }
    int dragKind() const { return m_dragKind; }

public Q_SLOTS:
    void OnTextChanged();
    void OnScaleChanged();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

    // During a resize: may change the proposed item size and position. Keeps the box at least kMinBoxSide each
    // way, the dragged edges giving way; a subclass with a minimum of its own replaces it.
    virtual void checkMiniSize(QSizeF &size, QPointF &pos);
    // After the box's size or position was set.
    virtual void AnnotBoxResizeEvent(const QPointF &boxTopLeft, const QSizeF &boxSize);
    // Keeps a moved (drag kind 0) or resized item inside the page; true when something was corrected. delta is
    // the pointer's offset in the item during a resize.
    virtual bool MoveRangeCheck(QSizeF &delta, QSizeF &size, QPointF &pos);
    // A subclass whose drag turns into another handle (a corner dragged over the opposite edge).
    void setDragKind(int kind) { m_dragKind = kind; }

private:
    bool BodyMoveRangeCheck(QSizeF &size, QPointF &pos) const;
    bool ZoomMoveRangeCheck(QSizeF &delta, QSizeF &size, QPointF &pos) const;
    void updateHandles();
    double viewScale() const;

    QSizeF m_boundingSize = QSizeF(0, 0);
    double m_boxWidth = 0;
    double m_boxHeight = 0;
    QRectF m_handles[8];
    QRegion m_frameRing;
    double m_dpiScale = 1.0;
    double m_margin = 3.0;
    double m_halfMargin = 1.5;
    int m_dragKind = HandleNone;
};
