#pragma once

#include "document/bus/lifecheck.h"

#include <pagelayout/renderparam.h>

#include <QGraphicsItem>
#include <QObject>
#include <QRectF>
#include <QSizeF>

class ThumbGraphics;

// One page's cell in the thumbnail pane: the page's picture, scaled to fit the cell, and its page number. The
// picture comes from the document's render manager; a render callback that arrives after the item is gone does
// nothing. GUI thread only, apart from the callback.
class ThumbnailItem : public QObject, public QGraphicsItem, public LifeCheck
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    static constexpr int kCellWidth = 184;
    static constexpr int kCellHeight = 210;

    ThumbnailItem(QSizeF pageSize, int index, ThumbGraphics *graphics);
    ~ThumbnailItem() override;

    // The cell in item coordinates; the picture and label follow it.
    void setRect(const QRectF &rect);
    QRectF getRect() const { return m_rect; }
    // A new page size (view units at zoom 1); the picture is refitted to the current cell.
    void setPixmapRect(const QSizeF &pageSize);
    QRectF getPixmapRect() const { return m_pixmapRect; }
    QRectF getLabelRect() const { return m_labelRect; }
    double getScale() const { return m_scale; }
    QSizeF pageSize() const { return m_pageSize; }
    void setIndex(int index);
    int index() const { return m_index; }
    bool isPainted() const { return m_painted; }

    // The request for the whole page at the picture's scale times the screen's pixel density.
    PageImageParam createRenderParam();
    // Renders the picture again (after the page's content changed).
    void refreshPage();

    QPainterPath shape() const override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void toUIUpdate();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void calcGeometry();

    int m_index = 0;
    QRectF m_rect = QRectF(0, 0, kCellWidth, kCellHeight);
    ThumbGraphics *m_graphics = nullptr;
    double m_scale = 0.0;
    QSizeF m_pageSize;
    QRectF m_pixmapRect;
    QRectF m_labelRect;
    bool m_painted = false;
};
