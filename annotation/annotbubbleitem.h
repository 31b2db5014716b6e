#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QObject>

class PageItem;

// The note marker: a 12 x 12 speech bubble in the annotation's colour above an annotation that has a note. The
// page item keeps one per annotation and replaces it when colour, note or place change. GUI thread only.
class AnnotBubbleItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    AnnotBubbleItem(PageItem *page, QGraphicsItem *parent);

    // Shown at the next repaint.
    void setColor(const QColor &color) { m_color = color; }
    QColor color() const { return m_color; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    PageItem *m_page = nullptr;
    QColor m_color = QColor(255, 255, 255);
};
