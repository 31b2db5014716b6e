#pragma once

#include <QGraphicsView>
#include <QList>
#include <QPair>

class AbstractPageItem;

// The view the layout and the render manager work on: a QGraphicsView whose scene holds one page item per
// page, in page order. The zoom is the view transform; scene units are page units at scale 1.
class IDocumentView : public QGraphicsView
{
    Q_OBJECT

public:
    enum ViewType {
        SinglePage = 0,
        SinglePageScroll = 1,
        TwoPage = 2,
        TwoPageScroll = 3,
    };
    Q_ENUM(ViewType)

    enum FitViewType {
        FitHeight = 0,
        FitWidth = 1,
        ActualSize = 2,
        FitWindow = 3,
        FreeZoom = 4,
    };
    Q_ENUM(FitViewType)

    explicit IDocumentView(QWidget *parent = nullptr);
    ~IDocumentView() override;

    virtual int pageCount() const = 0;
    // First and last visible page; the owner forwards to its DocumentLayout.
    virtual QPair<int, int> visiblePageRange() const = 0;
    // The owner forwards to its DocumentLayout.
    virtual int currentPage() const = 0;
    virtual void setItemsVisible(bool visible);
    // Null when the index is out of range. A view that makes its items when first asked for makes it here.
    virtual AbstractPageItem *getAbstractPageItem(int index) const = 0;
    // The item only if it is made already: what walks over every page (placing, hiding) does not make them all.
    virtual AbstractPageItem *madePageItem(int index) const;
    // The horizontal scale of the view transform.
    virtual double getScale() const;
    // The viewport's rectangle in scene coordinates.
    virtual QRectF getVisibleSceneArea() const;
    virtual QList<AbstractPageItem *> pageItemList() const = 0;
    // Called by the layout around every change of the view transform.
    virtual void beforeTransformChange();
    virtual void afterTransformChange();
    // Page size at scale 1; empty for an index without a page.
    virtual QSizeF getPageSize(int index) const;
};
