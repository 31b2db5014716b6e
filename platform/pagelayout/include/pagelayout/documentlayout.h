#pragma once

#include "pagelayout/idocumentview.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVector>

// Places the page items of an IDocumentView and owns its zoom and scrolling: pages centred, a constant gap on
// screen between them, one or two pages per row, continuous or one row at a time. Positions are kept sorted,
// so finding the page at a point or the visible range is a binary search.
class DocumentLayout : public QObject
{
    Q_OBJECT

public:
    // Space between pages and around them, in screen pixels at any zoom.
    static constexpr double kPageGapPx = 8.0;
    static constexpr double kMarginPx = 8.0;
    static constexpr double kMinScale = 0.01;
    static constexpr double kMaxScale = 64.0;

    explicit DocumentLayout(IDocumentView *view, QObject *parent = nullptr);
    ~DocumentLayout() override;

    // Lays the pages out again from their current sizes (after loading, rotation, insertion or removal) and
    // re-applies a fit type. With `keepPosition` the point at the top-left of the view stays where it was;
    // otherwise the current page is shown from its top.
    void calcLayout(bool keepPosition = true);
    // To be called when the viewport changed size: refits and keeps the position.
    void viewResize();

    // Makes `page` current and scrolls to its top. `keepOffset` keeps the view's offset within the page
    // instead; `onlyIfHidden` scrolls only when no part of the page is on screen; `blockSignal` suppresses
    // currentPageChanged.
    void setCurrentPage(int page, bool keepOffset = false, bool onlyIfHidden = false, bool blockSignal = false);
    int currentPage() const;
    // Scrolls so that the scene rectangle is shown: one as large as the view with its top-left at the view's
    // top-left (as far as the range allows), a smaller one inside the view with a margin, scrolling no more than
    // needed.
    void setShowViewRect(const QRectF &rect);

    // First and last page on screen; both -1 and false when there are no pages.
    bool visiblePageRange(int *first, int *last) const;
    // The page under a viewport point; with `nearest` the closest page when the point is in a gap or outside,
    // otherwise -1 there.
    int pageIndexAt(const QPointF &viewportPos, bool nearest = false) const;

    bool isTwoPage() const;
    // True in the arrangements that show one row at a time (single page, two pages).
    bool isSingleView() const;
    // Whether the whole of `page` is on screen.
    bool pageIsFullShow(int page) const;
    bool canTurnPage(bool forward) const;
    // Moves one row on; going back in a one-row arrangement shows the bottom of the previous row.
    bool turnPage(bool forward);
    // Whether the view spans the whole row of `page` in that direction, so there is nothing to scroll to.
    bool isAreaCoverPageItem(Qt::Orientation orientation, int page) const;

    double scale() const;
    // Applies a zoom factor (clamped to kMinScale..kMaxScale). The point under the cursor stays put when
    // `anchorAtCursor` is set and the cursor is over the view; otherwise the point at the view's centre.
    void setScale(double scale, bool anchorAtCursor = false);
    IDocumentView::ViewType viewType() const;
    void setViewType(int type);
    IDocumentView::FitViewType fitViewType() const;
    // Fits the pages to the view; with `recordOnly` only remembers the fit type and keeps the scale (for
    // restoring a state whose scale is applied separately).
    void setFitViewType(int type, bool recordOnly = false);

    // Scene rectangle of a page as laid out; empty for an index out of range.
    QRectF pageSceneRect(int page) const;
    // Gives an item made after the layout its place: its position, and whether its row is the one shown.
    void placeNewItem(int page, AbstractPageItem *item) const;

signals:
    void currentPageChanged(int page);
    void scaleChanged(double scale);
    // The layout changed the arrangement by itself (for example an unknown type fell back to a known one).
    void viewTypeInnerChanged(int type);

public slots:
    void hSliderValueChange(int value);
    void vSliderValueChange(int value);

private:
    struct Row
    {
        int first = 0;
        int count = 0;
        QRectF rect;
    };
    struct Anchor
    {
        int page = -1;
        QPointF offset;
        QPointF viewportPos;
    };

    int rowOf(int page) const;
    int rowAtY(double y, bool nearest) const;
    double gapScene() const;
    double marginScene() const;
    static bool isFitting(IDocumentView::FitViewType type);
    double fitScale(IDocumentView::FitViewType type) const;
    void computeGeometry();
    void applyGeometry();
    void applyTransform();
    void applySceneRect();
    void showOnlyRow(int row);
    Anchor captureAnchor(const QPointF &viewportPos) const;
    void restoreAnchor(const Anchor &anchor);
    void scrollSceneTo(const QPointF &scenePos, const QPointF &viewportPos);
    QRectF visibleArea() const;
    void updateCurrentFromScroll();
    void setCurrentInternal(int page, bool blockSignal);
    void relayout(bool keepPosition, bool refit);

    QPointer<IDocumentView> m_view;
    QVector<QRectF> m_pageRects;
    QVector<int> m_pageRow;
    QVector<Row> m_rows;
    QRectF m_contentRect;
    double m_scale = 1.0;
    IDocumentView::ViewType m_viewType = IDocumentView::SinglePageScroll;
    IDocumentView::FitViewType m_fitType = IDocumentView::FreeZoom;
    int m_currentPage = 0;
    int m_shownRow = -1;
    bool m_scrolling = false;
};
