#pragma once

#include <QGraphicsRectItem>
#include <QObject>

// The frame on the current page's thumbnail around the part of the page that the page view shows; the rest of
// the picture is shaded. Its parent is the thumbnail it lies on, and it moves between thumbnails.
class VisibleItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    explicit VisibleItem(QGraphicsItem *parent = nullptr);
    ~VisibleItem() override;

    // The frame becomes (0, 0, width, height).
    void setSize(QSizeF size);
    QRectF getRect() const { return m_rect; }
    void setVisibleRegion(const QRectF &region) { m_visibleRegion = region; }
    QRectF visibleRegion() const { return m_visibleRegion; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void movePos(const QRectF &rect);

private:
    QRectF m_rect;
    QRectF m_visibleRegion;
};
