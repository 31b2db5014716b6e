#pragma once

#include "document/bus/lifecheck.h"

#include <pagelayout/renderparam.h>

#include <QGraphicsItem>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class PageManageView;

// One page of the page organiser's grid: the page's thumbnail in a rounded cell with its number below. It only
// reads the organiser's zoom and selection; the organiser places it, selects it and handles the drop of the drag
// it starts. Painting never renders: it draws what the render manager has and asks for a repaint when the
// render arrives. GUI thread only.
class PageManageItem : public QObject, public QGraphicsItem, public LifeCheck
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    PageManageItem(int pageIndex, QSizeF pageSize, PageManageView *view);
    ~PageManageItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int getPageIndex() const { return m_pageIndex; }
    void setPageIndex(int index) { m_pageIndex = index; }
    bool isSelected() const { return m_isSelected; }
    // Records the state only; the organiser asks for the repaint.
    void setIsSelected(bool selected) { m_isSelected = selected; }
    QSizeF getPixmapSize() const { return m_pixmapSize; }
    void setPixmapSize(const QSizeF &size) { m_pixmapSize = size; }
    QRectF getPixmapRectF() const { return m_pixmapRect; }
    void setPixmapRectF(const QRectF &rect) { m_pixmapRect = rect; }

    // The thumbnail request at the organiser's zoom: the on-screen size times the screen's pixel ratio.
    PageImageParam createRenderParam(double zoom) const;
    // The request of the drag image: the last selected page at scale 0.2.
    PageImageParam createRenderParamFromItems() const;
    void refreshItem();

    // The cell changes size with the organiser's zoom.
    void zoomChanged() { prepareGeometryChange(); }
    // The page's image rectangle in the item at zoom 1, unzoomed size (what paint computes first).
    QRectF fittedPixmapRect() const;

Q_SIGNALS:
    void uiUpdate();
    void doubleClicked(int pageIndex);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    std::function<void()> repaintCallback() const;
    double pixelRatio() const;
    void paintDragImage(QPainter *painter);

    PageManageView *m_view = nullptr;
    QRectF m_itemRect = QRectF(0, 0, 152, 222);
    QSizeF m_pixmapSize;
    QRectF m_pixmapRect = QRectF(13, 13, 126, 178);
    int m_pageIndex = 0;
    bool m_isSelected = false;
};
