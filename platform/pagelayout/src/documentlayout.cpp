#include "pagelayout/documentlayout.h"

#include "pagelayout/abstractpageitem.h"

#include <QCursor>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

bool isTwoPageType(IDocumentView::ViewType type)
{
    return type == IDocumentView::TwoPage || type == IDocumentView::TwoPageScroll;
}

bool isSingleType(IDocumentView::ViewType type)
{
    return type == IDocumentView::SinglePage || type == IDocumentView::TwoPage;
}

double distanceToRange(double v, double lo, double hi)
{
    if (v < lo)
        return lo - v;
    if (v > hi)
        return v - hi;
    return 0.0;
}

} // namespace

DocumentLayout::DocumentLayout(IDocumentView *view, QObject *parent) : QObject(parent), m_view(view)
{
    if (!m_view)
        return;
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DocumentLayout::hSliderValueChange);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentLayout::vSliderValueChange);
}

DocumentLayout::~DocumentLayout() = default;

double DocumentLayout::gapScene() const
{
    return kPageGapPx / m_scale;
}

double DocumentLayout::marginScene() const
{
    return kMarginPx / m_scale;
}

int DocumentLayout::rowOf(int page) const
{
    if (page < 0 || page >= m_pageRow.size())
        return -1;
    return m_pageRow[page];
}

int DocumentLayout::rowAtY(double y, bool nearest) const
{
    if (m_rows.isEmpty())
        return -1;
    if (isSingleView()) {
        const int row = qBound(0, rowOf(m_currentPage), int(m_rows.size()) - 1);
        const QRectF &r = m_rows[row].rect;
        return (nearest || (y >= r.top() && y < r.bottom())) ? row : -1;
    }
    // First row whose bottom lies below y.
    auto it = std::upper_bound(m_rows.cbegin(), m_rows.cend(), y,
                               [](double v, const Row &row) { return v < row.rect.bottom(); });
    if (it != m_rows.cend() && y >= it->rect.top())
        return int(it - m_rows.cbegin());
    if (!nearest)
        return -1;
    if (it == m_rows.cend())
        return int(m_rows.size()) - 1;
    if (it == m_rows.cbegin())
        return 0;
    // y is in the gap between the previous row and this one.
    const auto prev = it - 1;
    return (y - prev->rect.bottom() <= it->rect.top() - y) ? int(prev - m_rows.cbegin())
                                                          : int(it - m_rows.cbegin());
}

void DocumentLayout::computeGeometry()
{
    const int count = m_view ? m_view->pageCount() : 0;
    const int perRow = isTwoPageType(m_viewType) ? 2 : 1;
    const double gap = gapScene();
    const double margin = marginScene();

    m_pageRects.resize(count);
    m_pageRow.resize(count);
    m_rows.clear();
    m_rows.reserve((count + perRow - 1) / perRow);

    QVector<QSizeF> sizes(count);
    double maxWidth = 0.0;
    for (int first = 0; first < count; first += perRow) {
        Row row;
        row.first = first;
        row.count = std::min(perRow, count - first);
        double width = 0.0;
        double height = 0.0;
        for (int i = first; i < first + row.count; ++i) {
            QSizeF size = m_view->getPageSize(i);
            if (!size.isValid())
                size = QSizeF(0, 0);
            sizes[i] = size;
            width += size.width();
            height = std::max(height, size.height());
        }
        width += gap * (row.count - 1);
        row.rect = QRectF(0, 0, width, height);
        maxWidth = std::max(maxWidth, width);
        m_rows.append(row);
    }

    double y = margin;
    for (int r = 0; r < m_rows.size(); ++r) {
        Row &row = m_rows[r];
        const double left = margin + (maxWidth - row.rect.width()) / 2.0;
        row.rect.moveTopLeft(QPointF(left, y));
        double x = left;
        for (int i = row.first; i < row.first + row.count; ++i) {
            // Pages of a spread share a centre line.
            const double top = y + (row.rect.height() - sizes[i].height()) / 2.0;
            m_pageRects[i] = QRectF(QPointF(x, top), sizes[i]);
            m_pageRow[i] = r;
            x += sizes[i].width() + gap;
        }
        y += row.rect.height() + gap;
    }
    const double contentHeight = m_rows.isEmpty() ? 0.0 : y - gap + margin;
    m_contentRect = QRectF(0, 0, maxWidth + 2 * margin, contentHeight);
}

void DocumentLayout::applyGeometry()
{
    if (!m_view)
        return;
    const int count = std::min(int(m_pageRects.size()), m_view->pageCount());
    for (int i = 0; i < count; ++i) {
        AbstractPageItem *item = m_view->madePageItem(i);
        if (item && item->pos() != m_pageRects[i].topLeft())
            item->setPos(m_pageRects[i].topLeft());
    }
    m_shownRow = -1;
    if (isSingleView()) {
        m_view->setItemsVisible(false);
        showOnlyRow(rowOf(m_currentPage));
    } else {
        m_view->setItemsVisible(true);
    }
    applySceneRect();
}

void DocumentLayout::showOnlyRow(int row)
{
    if (!m_view || row == m_shownRow)
        return;
    auto setRowVisible = [this](int r, bool visible) {
        if (r < 0 || r >= m_rows.size())
            return;
        for (int i = m_rows[r].first; i < m_rows[r].first + m_rows[r].count; ++i) {
            if (AbstractPageItem *item = visible ? m_view->getAbstractPageItem(i) : m_view->madePageItem(i))
                item->setVisible(visible);
        }
    };
    setRowVisible(m_shownRow, false);
    setRowVisible(row, true);
    m_shownRow = row;
}

void DocumentLayout::applySceneRect()
{
    if (!m_view)
        return;
    QRectF rect = m_contentRect;
    const int row = rowOf(m_currentPage);
    if (isSingleView() && row >= 0) {
        const double margin = marginScene();
        rect = m_rows[row].rect.adjusted(-margin, -margin, margin, margin);
    }
    m_view->setSceneRect(rect);
}

void DocumentLayout::applyTransform()
{
    if (!m_view)
        return;
    if (qFuzzyCompare(m_view->transform().m11(), m_scale) && qFuzzyCompare(m_view->transform().m22(), m_scale))
        return;
    m_view->beforeTransformChange();
    m_view->setTransform(QTransform::fromScale(m_scale, m_scale));
    m_view->afterTransformChange();
}

bool DocumentLayout::isFitting(IDocumentView::FitViewType type)
{
    return type == IDocumentView::FitHeight || type == IDocumentView::FitWidth || type == IDocumentView::FitWindow;
}

double DocumentLayout::fitScale(IDocumentView::FitViewType type) const
{
    if (!m_view || m_rows.isEmpty())
        return m_scale;
    if (type == IDocumentView::ActualSize)
        return 1.0;
    if (type == IDocumentView::FreeZoom)
        return m_scale;
    const int row = qBound(0, rowOf(m_currentPage), int(m_rows.size()) - 1);
    const Row &r = m_rows[row];
    double contentWidth = 0.0;
    for (int i = r.first; i < r.first + r.count; ++i)
        contentWidth += m_pageRects[i].width();
    const double contentHeight = r.rect.height();
    const double gaps = kPageGapPx * (r.count - 1);
    const auto fitTo = [&](double viewWidth, double viewHeight) {
        const double availWidth = viewWidth - 2 * kMarginPx - gaps;
        const double availHeight = viewHeight - 2 * kMarginPx;
        const double byWidth = contentWidth > 0 ? availWidth / contentWidth : m_scale;
        const double byHeight = contentHeight > 0 ? availHeight / contentHeight : m_scale;
        double s = m_scale;
        switch (type) {
        case IDocumentView::FitWidth:
            s = byWidth;
            break;
        case IDocumentView::FitHeight:
            s = byHeight;
            break;
        case IDocumentView::FitWindow:
            s = std::min(byWidth, byHeight);
            break;
        default:
            break;
        }
        return qBound(kMinScale, s, kMaxScale);
    };
    if (!isSingleView()) {
        const QSize viewport = m_view->viewport()->size();
        return fitTo(viewport.width(), viewport.height());
    }

    // One row at a time: fit to the viewport this row will have, with a scroll bar shown as needed only where the
    // fitted row overflows. The bars left by the row shown before do not count, so a page always gets the same fit.
    const QSize bare = m_view->maximumViewportSize();
    const auto extent = [](const QScrollBar *bar, Qt::Orientation o) {
        if (bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
            return 0;
        return o == Qt::Horizontal ? bar->sizeHint().height() : bar->sizeHint().width();
    };
    const bool hAsNeeded = m_view->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    const bool vAsNeeded = m_view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    double width = bare.width();
    double height = bare.height();
    bool hBar = false;
    bool vBar = false;
    double s = fitTo(width, height);
    // A bar that appears takes room from the other direction, which may call for the other bar.
    for (int pass = 0; pass < 2; ++pass) {
        const bool needH = hAsNeeded && !hBar && contentWidth * s + 2 * kMarginPx + gaps > width + 0.5;
        const bool needV = vAsNeeded && !vBar && contentHeight * s + 2 * kMarginPx > height + 0.5;
        if (!needH && !needV)
            break;
        if (needH) {
            hBar = true;
            height -= extent(m_view->horizontalScrollBar(), Qt::Horizontal);
        }
        if (needV) {
            vBar = true;
            width -= extent(m_view->verticalScrollBar(), Qt::Vertical);
        }
        s = fitTo(width, height);
    }
    return s;
}

QRectF DocumentLayout::visibleArea() const
{
    return m_view ? m_view->getVisibleSceneArea() : QRectF();
}

DocumentLayout::Anchor DocumentLayout::captureAnchor(const QPointF &viewportPos) const
{
    Anchor anchor;
    anchor.viewportPos = viewportPos;
    anchor.page = pageIndexAt(viewportPos, true);
    if (anchor.page >= 0 && m_view) {
        const QPointF scenePos = m_view->viewportTransform().inverted().map(viewportPos);
        // A point in the gap under a row holds on to the row shown below it: the rows above may change height
        // (sizes read after the layout was made) and must not move what is on screen.
        const int row = rowOf(anchor.page);
        if (row >= 0 && row + 1 < m_rows.size() && scenePos.y() >= m_rows[row].rect.bottom())
            anchor.page = m_rows[row + 1].first;
        anchor.offset = scenePos - m_pageRects[anchor.page].topLeft();
        // Above or left of its page the point is in a gap or margin, which is constant on screen: that part is kept
        // in screen pixels (restoreAnchor converts back at the scale then), so that a new scale keeps the gap.
        if (anchor.offset.y() < 0)
            anchor.offset.setY(anchor.offset.y() * m_scale);
        if (anchor.offset.x() < 0)
            anchor.offset.setX(anchor.offset.x() * m_scale);
    }
    return anchor;
}

void DocumentLayout::restoreAnchor(const Anchor &anchor)
{
    if (anchor.page < 0 || anchor.page >= m_pageRects.size())
        return;
    QPointF offset = anchor.offset;
    if (offset.y() < 0)
        offset.setY(offset.y() / m_scale);
    if (offset.x() < 0)
        offset.setX(offset.x() / m_scale);
    scrollSceneTo(m_pageRects[anchor.page].topLeft() + offset, anchor.viewportPos);
}

void DocumentLayout::scrollSceneTo(const QPointF &scenePos, const QPointF &viewportPos)
{
    if (!m_view)
        return;
    const QPointF delta = m_view->viewportTransform().map(scenePos) - viewportPos;
    QScrollBar *h = m_view->horizontalScrollBar();
    QScrollBar *v = m_view->verticalScrollBar();
    h->setValue(h->value() + int(std::lround(delta.x())));
    v->setValue(v->value() + int(std::lround(delta.y())));
}

void DocumentLayout::relayout(bool keepPosition, bool refit)
{
    if (!m_view)
        return;
    const Anchor anchor = captureAnchor(QPointF(0, 0));
    // A shorter scene clamps the scroll bar on the way: that is no scroll of the user's, and the page it would
    // announce is not the one put back below.
    m_scrolling = true;
    computeGeometry();
    if (m_view->pageCount() > 0)
        m_currentPage = qBound(0, m_currentPage, m_view->pageCount() - 1);
    else
        m_currentPage = 0;
    if (refit && m_fitType != IDocumentView::FreeZoom) {
        const double s = fitScale(m_fitType);
        if (!qFuzzyCompare(s, m_scale)) {
            m_scale = s;
            // The gaps are constant on screen, so a new scale moves the pages.
            computeGeometry();
            applyGeometry();
            applyTransform();
            emit scaleChanged(m_scale);
        } else {
            applyGeometry();
            applyTransform();
        }
    } else {
        applyGeometry();
        applyTransform();
    }
    m_scrolling = true;
    if (keepPosition && anchor.page >= 0 && (!isSingleView() || rowOf(anchor.page) == rowOf(m_currentPage))) {
        restoreAnchor(anchor);
    } else if (m_currentPage < m_pageRects.size()) {
        const QRectF r = m_pageRects[m_currentPage];
        scrollSceneTo(QPointF(r.left(), r.top() - gapScene()), QPointF(0, 0));
    }
    m_scrolling = false;
    updateCurrentFromScroll();
}

void DocumentLayout::calcLayout(bool keepPosition)
{
    relayout(keepPosition, true);
}

void DocumentLayout::viewResize()
{
    relayout(true, true);
}

void DocumentLayout::setCurrentInternal(int page, bool blockSignal)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    if (!blockSignal)
        emit currentPageChanged(page);
}

void DocumentLayout::setCurrentPage(int page, bool keepOffset, bool onlyIfHidden, bool blockSignal)
{
    if (!m_view || m_pageRects.isEmpty())
        return;
    page = qBound(0, page, int(m_pageRects.size()) - 1);
    const QRectF visible = visibleArea();
    const int oldPage = std::min(m_currentPage, int(m_pageRects.size()) - 1);
    const QPointF offset = visible.topLeft() - m_pageRects[std::max(0, oldPage)].topLeft();
    const bool wasShown = !isSingleView() || rowOf(page) == rowOf(m_currentPage);
    const bool hidden = !wasShown || !m_pageRects[page].intersects(visible);

    // The scroll below must not let the scroll-driven current page override the requested one.
    m_scrolling = true;
    bool refitted = false;
    QRectF shown = visible;
    if (isSingleView()) {
        m_currentPage = page;
        // Each row shown on its own gets the fit of its own size.
        const double s = isFitting(m_fitType) && !wasShown ? fitScale(m_fitType) : m_scale;
        if (!qFuzzyCompare(s, m_scale)) {
            m_scale = s;
            computeGeometry();
            applyGeometry();
            applyTransform();
            shown = visibleArea();
            refitted = true;
        } else {
            showOnlyRow(rowOf(page));
            applySceneRect();
        }
    }
    if (!onlyIfHidden || hidden) {
        const QRectF &r = m_pageRects[page];
        if (keepOffset) {
            scrollSceneTo(r.topLeft() + offset, QPointF(0, 0));
        } else {
            const double left = (r.left() >= shown.left() && r.right() <= shown.right()) ? shown.left() : r.left();
            scrollSceneTo(QPointF(left, r.top() - gapScene()), QPointF(0, 0));
        }
    }
    m_scrolling = false;
    m_currentPage = oldPage;
    setCurrentInternal(page, blockSignal);
    if (refitted)
        emit scaleChanged(m_scale);
}

int DocumentLayout::currentPage() const
{
    return m_currentPage;
}

void DocumentLayout::setShowViewRect(const QRectF &rect)
{
    if (!m_view || m_pageRects.isEmpty())
        return;
    QRectF area = rect;
    if (isSingleView()) {
        const QPointF centre = area.center();
        int row = -1;
        for (int r = 0; r < m_rows.size() && row < 0; ++r) {
            if (m_rows[r].rect.contains(centre))
                row = r;
        }
        if (row >= 0 && row != rowOf(m_currentPage)) {
            // Fitting the new row moves the rows (the gaps are constant on screen): the target moves with its row.
            const QPointF before = m_rows[row].rect.topLeft();
            setCurrentPage(m_rows[row].first, false, false, false);
            area.translate(m_rows[row].rect.topLeft() - before);
        }
    }
    // An area as large as the view (a restored or dragged view) goes to the top-left corner. A smaller target (a
    // search hit, a comment) is brought in with room around it and no further than needed: put at the top edge,
    // a target at the foot of a page would leave the next page filling the view and counted as current.
    const QRectF visible = visibleArea();
    const auto start = [](double from, double to, double viewFrom, double viewTo) {
        const double extent = viewTo - viewFrom;
        const double margin = extent / 5.0;
        if (to - from + 2.0 * margin > extent)
            return from;
        if (from - margin < viewFrom)
            return from - margin;
        if (to + margin > viewTo)
            return to + margin - extent;
        return viewFrom;
    };
    scrollSceneTo(QPointF(start(area.left(), area.right(), visible.left(), visible.right()),
                          start(area.top(), area.bottom(), visible.top(), visible.bottom())),
                  QPointF(0, 0));
}

bool DocumentLayout::visiblePageRange(int *first, int *last) const
{
    int a = -1;
    int b = -1;
    if (!m_rows.isEmpty() && m_view) {
        const QRectF visible = visibleArea();
        int r0;
        int r1;
        if (isSingleView()) {
            r0 = r1 = qBound(0, rowOf(m_currentPage), int(m_rows.size()) - 1);
        } else {
            r0 = rowAtY(visible.top(), true);
            r1 = rowAtY(visible.bottom(), true);
            // A row that only touches the edge of the view is not on screen.
            if (r0 < r1 && m_rows[r0].rect.bottom() <= visible.top())
                ++r0;
            if (r1 > r0 && m_rows[r1].rect.top() >= visible.bottom())
                --r1;
        }
        a = m_rows[r0].first;
        b = m_rows[r1].first + m_rows[r1].count - 1;
        // In a spread, a page scrolled out sideways is not on screen.
        if (m_rows[r0].count == 2 && !m_pageRects[a].intersects(visible) && m_pageRects[a + 1].intersects(visible))
            ++a;
        if (m_rows[r1].count == 2 && !m_pageRects[b].intersects(visible) && m_pageRects[b - 1].intersects(visible))
            --b;
    }
    if (first)
        *first = a;
    if (last)
        *last = b;
    return a >= 0;
}

int DocumentLayout::pageIndexAt(const QPointF &viewportPos, bool nearest) const
{
    if (!m_view || m_rows.isEmpty())
        return -1;
    const QPointF p = m_view->viewportTransform().inverted().map(viewportPos);
    const int row = rowAtY(p.y(), nearest);
    if (row < 0)
        return -1;
    const Row &r = m_rows[row];
    int best = -1;
    double bestDistance = 0.0;
    for (int i = r.first; i < r.first + r.count; ++i) {
        const QRectF &pr = m_pageRects[i];
        if (pr.contains(p))
            return i;
        const double d = std::hypot(distanceToRange(p.x(), pr.left(), pr.right()),
                                    distanceToRange(p.y(), pr.top(), pr.bottom()));
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return nearest ? best : -1;
}

bool DocumentLayout::isTwoPage() const
{
    return isTwoPageType(m_viewType);
}

bool DocumentLayout::isSingleView() const
{
    return isSingleType(m_viewType);
}

bool DocumentLayout::pageIsFullShow(int page) const
{
    if (page < 0 || page >= m_pageRects.size() || m_pageRects[page].isEmpty())
        return false;
    if (isSingleView() && rowOf(page) != rowOf(m_currentPage))
        return false;
    // Half a pixel of slack for rounding in the scroll position.
    const double slack = 0.5 / m_scale;
    return visibleArea().adjusted(-slack, -slack, slack, slack).contains(m_pageRects[page]);
}

bool DocumentLayout::canTurnPage(bool forward) const
{
    const int row = rowOf(m_currentPage);
    if (row < 0)
        return false;
    return forward ? row + 1 < m_rows.size() : row > 0;
}

bool DocumentLayout::turnPage(bool forward)
{
    if (!canTurnPage(forward))
        return false;
    const int row = rowOf(m_currentPage) + (forward ? 1 : -1);
    const int page = m_rows[row].first;
    setCurrentPage(page, false, false, false);
    if (!forward && isSingleView()) {
        // Coming back from the next page continues from the bottom of this one.
        const QRectF &r = m_rows[row].rect;
        const double viewHeight = m_view->viewport()->height();
        m_scrolling = true;
        scrollSceneTo(QPointF(visibleArea().left(), r.bottom() + marginScene()), QPointF(0, viewHeight));
        m_scrolling = false;
    }
    return true;
}

bool DocumentLayout::isAreaCoverPageItem(Qt::Orientation orientation, int page) const
{
    const int row = rowOf(page);
    if (row < 0 || !m_view)
        return true;
    const QRectF visible = visibleArea();
    const QRectF &r = m_rows[row].rect;
    const double slack = 0.5 / m_scale;
    if (orientation == Qt::Horizontal)
        return r.width() <= visible.width() + slack;
    return r.height() <= visible.height() + slack;
}

double DocumentLayout::scale() const
{
    return m_scale;
}

void DocumentLayout::setScale(double scale, bool anchorAtCursor)
{
    if (!m_view || !std::isfinite(scale) || scale <= 0.0)
        return;
    scale = qBound(kMinScale, scale, kMaxScale);
    QPointF anchorPos(m_view->viewport()->width() / 2.0, m_view->viewport()->height() / 2.0);
    if (anchorAtCursor) {
        const QPoint cursor = m_view->viewport()->mapFromGlobal(QCursor::pos());
        if (m_view->viewport()->rect().contains(cursor))
            anchorPos = cursor;
    }
    const Anchor anchor = captureAnchor(anchorPos);
    const bool changed = !qFuzzyCompare(scale, m_scale);
    m_scale = scale;
    computeGeometry();
    applyGeometry();
    applyTransform();
    m_scrolling = true;
    restoreAnchor(anchor);
    m_scrolling = false;
    updateCurrentFromScroll();
    if (changed)
        emit scaleChanged(m_scale);
}

IDocumentView::ViewType DocumentLayout::viewType() const
{
    return m_viewType;
}

void DocumentLayout::setViewType(int type)
{
    IDocumentView::ViewType newType;
    bool corrected = false;
    if (type >= IDocumentView::SinglePage && type <= IDocumentView::TwoPageScroll) {
        newType = IDocumentView::ViewType(type);
    } else {
        newType = IDocumentView::SinglePageScroll;
        corrected = true;
    }
    const int page = m_currentPage;
    m_viewType = newType;
    relayout(false, true);
    setCurrentPage(page, false, false, true);
    if (corrected)
        emit viewTypeInnerChanged(newType);
}

IDocumentView::FitViewType DocumentLayout::fitViewType() const
{
    return m_fitType;
}

void DocumentLayout::setFitViewType(int type, bool recordOnly)
{
    if (type < IDocumentView::FitHeight || type > IDocumentView::FreeZoom)
        return;
    m_fitType = IDocumentView::FitViewType(type);
    if (recordOnly || m_fitType == IDocumentView::FreeZoom || !m_view || m_rows.isEmpty())
        return;
    const double s = fitScale(m_fitType);
    if (qFuzzyCompare(s, m_scale))
        return;
    // Keep the current page at the top so a fit does not wander off to another page.
    const int page = m_currentPage;
    m_scale = s;
    // As in relayout: the scroll bar clamped by a shorter scene announces no page.
    m_scrolling = true;
    computeGeometry();
    applyGeometry();
    applyTransform();
    m_scrolling = false;
    setCurrentPage(page, false, false, true);
    emit scaleChanged(m_scale);
}

QRectF DocumentLayout::pageSceneRect(int page) const
{
    if (page < 0 || page >= m_pageRects.size())
        return QRectF();
    return m_pageRects[page];
}

void DocumentLayout::placeNewItem(int page, AbstractPageItem *item) const
{
    if (!item || page < 0 || page >= m_pageRects.size())
        return;
    item->setPos(m_pageRects[page].topLeft());
    // As applyGeometry leaves the items made before: in the one-row arrangements only the shown row is visible.
    item->setVisible(!isSingleView() || rowOf(page) == m_shownRow);
}

void DocumentLayout::updateCurrentFromScroll()
{
    if (m_scrolling || isSingleView() || m_rows.isEmpty() || !m_view)
        return;
    const QScrollBar *v = m_view->verticalScrollBar();
    const QRectF visible = visibleArea();
    int row;
    if (v->maximum() > v->minimum() && v->value() >= v->maximum()) {
        // At the end the last row counts as read even when it is short.
        row = int(m_rows.size()) - 1;
    } else {
        // The row at the top of the view, unless less than half of it (or of the view) is left on screen.
        row = rowAtY(visible.top(), true);
        const QRectF &r = m_rows[row].rect;
        const double shown = r.bottom() - std::max(visible.top(), r.top());
        if (row + 1 < m_rows.size() && shown < std::min(r.height(), visible.height()) / 2.0)
            ++row;
    }
    if (rowOf(m_currentPage) == row)
        return;
    setCurrentInternal(m_rows[row].first, false);
}

void DocumentLayout::hSliderValueChange(int)
{
    // Rows stack vertically: sideways scrolling never changes the current page.
}

void DocumentLayout::vSliderValueChange(int)
{
    updateCurrentFromScroll();
}
