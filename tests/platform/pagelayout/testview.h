/*
 * Puts a DocumentLayout on a real graphics view with blank pages, so tests can check positions and
 * scrolling by arithmetic. TestView makes one TestPageItem per size and then the layout, which is
 * given only the view and can reach the pages through its overrides. The items in turn ask the
 * view which part of the scene is visible.
 */
#pragma once

// A minimal document view for the layout and render tests: fixed-size pages, no frame, hidden scroll bars, so
// the viewport is exactly the widget size.
#include <pagelayout/abstractpageitem.h>
#include <pagelayout/documentlayout.h>
#include <pagelayout/idocumentview.h>
#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

class TestPageItem : public AbstractPageItem
{
    Q_OBJECT

public:
    TestPageItem(const QSizeF &size, IDocumentView *view) : m_size(size), m_view(view) {}

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
    QRectF getItemExposedRect() override
    {
        // A hidden page exposes nothing, even where its rectangle lies in the view. At scale 1, a
        // 400 x 500 page with its top 300 units scrolled off gives (0, 300, 400, 200).
        if (!isVisible())
            return QRectF();
        return mapFromScene(m_view->getVisibleSceneArea()).boundingRect().intersected(boundingRect());
    }
    void setSize(const QSizeF &size)
    {
        // Must come before the size changes, as the scene still indexes the item by its old
        // rectangle. The layout is not told; callers run calcLayout afterwards.
        prepareGeometryChange();
        m_size = size;
    }

private:
    QSizeF m_size;
    IDocumentView *m_view;
};

class TestView : public IDocumentView
{
    Q_OBJECT

public:
    explicit TestView(const QList<QSizeF> &sizes, const QSize &viewport = QSize(800, 600))
    {
        setScene(new QGraphicsScene(this));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With an anchor the view would scroll by itself on a zoom or resize and disturb the
        // position the layout sets.
        setTransformationAnchor(QGraphicsView::NoAnchor);
        setResizeAnchor(QGraphicsView::NoAnchor);
        for (const QSizeF &size : sizes) {
            auto *item = new TestPageItem(size, this);
            scene()->addItem(item);
            m_items.append(item);
        }
        // Needs the items in place, and must exist before anything asks for the current page or
        // visible range, as both go through it.
        layout = std::make_unique<DocumentLayout>(this);
        resize(viewport);
        show();
    }

    int pageCount() const override { return int(m_items.size()); }
    QPair<int, int> visiblePageRange() const override
    {
        int first = 0;
        int last = 0;
        // Without pages both come back as -1.
        layout->visiblePageRange(&first, &last);
        return qMakePair(first, last);
    }
    int currentPage() const override { return layout->currentPage(); }
    AbstractPageItem *getAbstractPageItem(int index) const override
    {
        return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
    }
    QList<AbstractPageItem *> pageItemList() const override
    {
        QList<AbstractPageItem *> list;
        for (TestPageItem *item : m_items)
            list.append(item);
        return list;
    }
    TestPageItem *item(int index) const { return m_items.value(index); }

    // Viewport rectangle of a page as laid out.
    QRectF pageViewportRect(int page) const
    {
        return viewportTransform().mapRect(layout->pageSceneRect(page));
    }
    // Scrolls so that scene y is at the top of the viewport.
    void scrollToSceneY(double y)
    {
        const QRectF visible = getVisibleSceneArea();
        // A rectangle as large as the view is brought to the top-left corner; a smaller one would
        // be placed with room around it.
        layout->setShowViewRect(QRectF(visible.left(), y, visible.width(), visible.height()));
    }

    // Destroyed before the base class, so the scene and its items still exist when the layout
    // goes.
    std::unique_ptr<DocumentLayout> layout;

private:
    QList<TestPageItem *> m_items;
};

inline QList<QSizeF> pageSizes(int count, const QSizeF &size)
{
    return QList<QSizeF>(count, size);
}
