/*
 * Answers questions about scale, shown area and page size from the view's transform and its page
 * items.
 */
#include "pagelayout/idocumentview.h"

#include "pagelayout/abstractpageitem.h"

IDocumentView::IDocumentView(QWidget *parent) : QGraphicsView(parent) {}

IDocumentView::~IDocumentView() = default;

void IDocumentView::setItemsVisible(bool visible)
{
    for (AbstractPageItem *item : pageItemList()) {
        if (item)
            item->setVisible(visible);
    }
}

AbstractPageItem *IDocumentView::madePageItem(int index) const
{
    return getAbstractPageItem(index);
}

double IDocumentView::getScale() const
{
    // The horizontal factor equals the zoom only without rotation or shear; a 90 degree turn would
    // give 0.
    return transform().m11();
}

QRectF IDocumentView::getVisibleSceneArea() const
{
    // Exact edges: QGraphicsView::mapToScene(QRect) works on whole pixels.
    return viewportTransform().inverted().mapRect(QRectF(viewport()->rect()));
}

void IDocumentView::beforeTransformChange() {}

void IDocumentView::afterTransformChange() {}

QSizeF IDocumentView::getPageSize(int index) const
{
    const AbstractPageItem *item = getAbstractPageItem(index);
    // A missing item yields the invalid size -1 by -1, which callers detect with isValid().
    return item ? item->boundingRect().size() : QSizeF();
}
