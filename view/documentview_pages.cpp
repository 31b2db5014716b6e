// Page-set changes and redraw requests of DocumentView.
#include "view/documentview.h"

#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/messagecenter.h"
#include "view/pageitem.h"
#include "document/bus/signalcenter.h"
#include "view/snapshotcommand.h"

#include <pagelayout/documentlayout.h>
#include <pagelayout/rendermanager.h>

#include <QGraphicsScene>
#include <QUndoStack>
#include <algorithm>

// Keeps the page items, the layout and the recorded view positions in step while pages are
// inserted, removed, moved or redrawn. Changes travel as messages: senders hand them to the
// message centre, and onMessageNotify picks the update by type. A change to the page set needs a
// fixed order: pageSetState records items and rectangles, the item list is altered and laid out,
// and followPages then carries the history and the current position over to the new numbers.
// Removed items are not deleted but stashed, one stash per removal, and an insertion takes back
// the latest one.
void DocumentView::pageModify(const QList<int> &pages, int type, const QList<int> &targets)
{
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = type;
    msg->pages = pages;
    msg->targets = targets;
    if (auto bus = messageCenter())
        bus->notifyMessage(type, msg);
}

void DocumentView::updateRenderView(int page, const QRectF &rect)
{
    if (page < 0 || page >= pageCount())
        return;
    // The view as context drops the call if the view is destroyed within the 10 ms. The page set
    // can still change meanwhile, so the number checked above may no longer be valid when the
    // signal goes out.
    QTimer::singleShot(10, this, [this, page, rect] { emit triggerRenderView(page, rect); });
}

void DocumentView::onTriggerRenderView(int page, const QRectF &rect)
{
    PageItem *item = getPageItem(page);
    if (!item)
        return;
    auto msg = QSharedPointer<vyx::PageRectRefreshMsg>::create();
    msg->type = vyx::MsgPageRectRefresh;
    msg->pages = {item->pageIndex()};
    msg->rect = rect;
    if (auto bus = messageCenter())
        bus->notifyMessage(vyx::MsgPageRectRefresh, msg);
}

void DocumentView::renumberFrom(int from)
{
    for (int i = qMax(0, from); i < m_pageItems.size(); ++i)
        if (PageItem *item = getPageItem(i))
            item->setPageIndex(i);
}

// Both ends are inclusive, and numbers outside the item list are cut off rather than rejected.
void DocumentView::resetPageIndexes(int from, int to)
{
    for (int i = qMax(0, from); i <= to && i < m_pageItems.size(); ++i)
        if (PageItem *item = getPageItem(i))
            item->setPageIndex(i);
}

void DocumentView::calcLayout()
{
    m_layout->calcLayout(true);
}

void DocumentView::onRotateChanged()
{
    m_layout->calcLayout(true);
}

// The page that takes the place of a removed page c: the last page when none follows it, otherwise the one that
// followed it.
static int pageAfterRemoval(int c, const QList<int> &removed, int count)
{
    // Here c is a number from before the removal and count the pages left after it. Removing page
    // 4 of 5 leaves 4, so 4 becomes 3; with no page left the result is 0.
    if (c >= count)
        return qMax(0, count - 1);
    if (c == 0)
        return 0;
    // Each removed page in front of c shifts its follower down by one. With pages 1 and 2 of 5
    // removed, c = 2 gives 2 - 1 = 1, where the former page 3 now is.
    return c - int(std::count_if(removed.cbegin(), removed.cend(), [c](int p) { return p < c; }));
}

// Must run before the item list or the layout changes, since followPages compares against what is
// recorded here. It also blocks snapshots, so it is more than a plain read.
DocumentView::PageSetState DocumentView::pageSetState()
{
    // followPages recognises a page by its item pointer, so each page needs an item of its own
    // before the list is copied.
    makeAllPageItems();
    PageSetState state;
    state.items = m_pageItems;
    state.rects.reserve(m_pageItems.size());
    for (int i = 0; i < m_pageItems.size(); ++i)
        state.rects.append(m_layout->pageSceneRect(i));
    state.current = currentPage();
    state.visible = getVisibleSceneArea();
    // The relayout scrolls: that is no move of the user's to record.
    blockSnapshot();
    return state;
}

// Expects the new item list to be laid out already, as it reads the new page rectangles from the
// layout.
void DocumentView::followPages(const PageSetState &before)
{
    const int count = pageCount();
    QList<int> removed;
    QVector<int> moved(before.items.size(), -1);
    for (int i = 0; i < before.items.size(); ++i) {
        // The item's place in the new list is the page's new number, and -1 means it was removed.
        // With one page inserted at the front, old page 0 maps to 1.
        moved[i] = m_pageItems.indexOf(before.items.at(i));
        if (moved[i] < 0)
            removed.append(i);
    }
    // A second pass, because pageAfterRemoval counts the removed pages and needs that list
    // complete.
    for (int i = 0; i < moved.size(); ++i)
        if (moved[i] < 0)
            moved[i] = pageAfterRemoval(i, removed, count);
    // A position keeps its offset on its page; on the page taking a removed one's place it starts at the top, as a
    // page turn shows it.
    const auto follow = [&](ViewSnapshot s) {
        if (s.isEmpty() || s.page < 0 || s.page >= moved.size() || count == 0)
            return s;
        const int page = moved[s.page];
        const QRectF from = before.rects.value(s.page);
        const QRectF to = m_layout->pageSceneRect(page);
        QPointF offset = s.visibleArea.topLeft() - from.topLeft();
        if (removed.contains(s.page))
            offset.setY(-DocumentLayout::kPageGapPx / s.scale);
        s.page = page;
        s.visibleArea.moveTopLeft(to.topLeft() + offset);
        return s;
    };
    // Entries are rewritten in place, so the stack keeps its length and its undo position.
    for (int i = 0; i < m_history->count(); ++i) {
        // The view owns its history; the stack hands its entries out read-only.
        auto *entry = dynamic_cast<SnapShotCommand *>(const_cast<QUndoCommand *>(m_history->command(i)));
        if (entry)
            entry->setSnapshots(follow(entry->after()), follow(entry->before()));
    }
    m_lastSnapshot = follow(m_lastSnapshot);
    if (count == 0 || before.current < 0 || before.current >= moved.size())
        return;
    if (removed.contains(before.current)) {
        turnTo(moved[before.current]);
        return;
    }
    const QRectF from = before.rects.value(before.current);
    const QRectF to = m_layout->pageSceneRect(moved[before.current]);
    // The current page kept both its number and its place, for instance when the change was
    // further down, so the scroll position is left alone.
    if (moved[before.current] == currentPage() && from.topLeft() == to.topLeft())
        return;
    emit sigUpdateCropBtnPos();
    blockSnapshot();
    m_layout->setCurrentPage(moved[before.current], false, false, false);
    // The view shifts by as much as the page did. If the page's top goes from y = 1000 to 1400, a
    // view at 1100 moves to 1500 and still starts 100 below it.
    m_layout->setShowViewRect(before.visible.translated(to.topLeft() - from.topLeft()));
}

void DocumentView::removePageItems(const QList<int> &pages)
{
    // Items are moved and renumbered by index: every page has its own first.
    makeAllPageItems();
    QList<int> sorted = pages;
    // Highest first, so that taking one item does not shift those still to be taken. For pages 1
    // and 3, taking 1 first would turn 3 into 2.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    QMap<int, AbstractPageItem *> stash;
    for (int index : std::as_const(sorted)) {
        if (index < 0 || index >= m_pageItems.size())
            continue;
        AbstractPageItem *item = m_pageItems.takeAt(index);
        // A removed page is cropped no more.
        m_cropPageItems.removeAll(item);
        // The scene gives up ownership here; from now on the stash holds the item, keyed by its
        // old number.
        scene()->removeItem(item);
        stash.insert(index, item);
    }
    m_removedItems.append(stash);
    // The order is descending, so the last entry is the lowest number, and the pages before it
    // keep theirs.
    if (!sorted.isEmpty())
        renumberFrom(sorted.last());
    m_layout->calcLayout(true);
    if (auto hub = signalCenter())
        emit hub->pageCountChanged();
}

void DocumentView::insertPageItems(const QList<int> &pages, bool fresh)
{
    // Items are moved and renumbered by index: every page has its own first.
    makeAllPageItems();
    Q_UNUSED(fresh)
    if (m_removedItems.isEmpty())
        return;
    QList<int> sorted = pages;
    // Lowest first, so each item lands at its final number: putting B and D back into A C E at 1
    // and 3 gives A B C E, then A B C D E.
    std::sort(sorted.begin(), sorted.end());
    // The latest removal comes back first, so removals have to be undone in reverse order.
    QMap<int, AbstractPageItem *> stash = m_removedItems.takeLast();
    for (int index : std::as_const(sorted)) {
        AbstractPageItem *item = stash.take(index);
        if (!item)
            continue;
        // The item outlived its removal and may refer to an earlier page object, so it is bound to
        // the one the document now has at this number.
        if (auto *page = qobject_cast<PageItem *>(item))
            if (PDFPage *docPage = m_controller ? getDocBC()->getPage(index) : nullptr)
                page->setPage(docPage);
        scene()->addItem(item);
        m_pageItems.insert(qBound(0, index, int(m_pageItems.size())), item);
    }
    // Items the message did not name stay owned by the view rather than leak.
    for (AbstractPageItem *left : std::as_const(stash))
        delete left;
    if (!sorted.isEmpty())
        renumberFrom(sorted.first());
    m_layout->calcLayout(true);
    if (auto hub = signalCenter())
        emit hub->pageCountChanged();
}

void DocumentView::movePageItems(const QList<int> &pages, int insertAt, int anchor)
{
    // Items are moved and renumbered by index: every page has its own first.
    makeAllPageItems();
    const PageSetState before = pageSetState();
    PDFDocument *doc = m_controller ? getDocBC()->doc() : nullptr;
    // The range from low to high spans the moved pages and the anchor; only numbers inside it are
    // renewed below.
    int low = anchor, high = anchor;
    QList<AbstractPageItem *> items;
    QList<PDFPage *> docPages;
    // Pointers are collected before anything is taken out, because the first removal already
    // shifts the numbers.
    for (int index : pages) {
        items.append(getAbstractPageItem(index));
        docPages.append(doc ? doc->getPage(index) : nullptr);
        low = qMin(low, index);
        high = qMax(high, index);
    }
    for (int k = 0; k < items.size(); ++k) {
        m_pageItems.removeOne(items[k]);
        if (doc && docPages[k])
            doc->fetchPage(docPages[k]);
    }
    // insertAt counts positions in the list without the moved pages. Moving 0 and 1 of A B C D E
    // with insertAt 2 leaves C D E and gives C D A B E.
    for (int k = 0; k < items.size(); ++k) {
        if (items[k])
            m_pageItems.insert(qBound(0, insertAt + k, int(m_pageItems.size())), items[k]);
        if (doc && docPages[k])
            doc->insertPage(insertAt + k, docPages[k]);
    }
    for (int i = qMax(0, low); i <= high && i < m_pageItems.size(); ++i) {
        if (doc)
            if (PDFPage *p = doc->getPage(i))
                p->setPageIndex(i);
        if (PageItem *item = getPageItem(i)) {
            item->setPageIndex(i);
            item->loadPage();
        }
    }
    m_layout->calcLayout(true);
    followPages(before);
}

// Each pair holds the page's present number and the one it returns to. For C D A B E, the pairs
// (2, 0) and (3, 1) restore A B C D E. The pairs must come in ascending order of target, or a
// later insertion shifts an earlier one, and first to last must cover the numbers that change.
void DocumentView::movePageItemsUndo(const QList<QPair<int, int>> &moves, int first, int last)
{
    // Items are moved and renumbered by index: every page has its own first.
    makeAllPageItems();
    const PageSetState before = pageSetState();
    PDFDocument *doc = m_controller ? getDocBC()->doc() : nullptr;
    QList<AbstractPageItem *> items;
    QList<PDFPage *> docPages;
    for (const auto &move : moves) {
        items.append(getAbstractPageItem(move.first));
        docPages.append(doc ? doc->getPage(move.first) : nullptr);
    }
    for (int k = 0; k < items.size(); ++k) {
        m_pageItems.removeOne(items[k]);
        if (doc && docPages[k])
            doc->fetchPage(docPages[k]);
    }
    for (int k = 0; k < moves.size(); ++k) {
        if (items[k])
            m_pageItems.insert(qBound(0, moves[k].second, int(m_pageItems.size())), items[k]);
        if (doc && docPages[k])
            doc->insertPage(moves[k].second, docPages[k]);
    }
    for (int i = qMax(0, first); i <= last && i < m_pageItems.size(); ++i) {
        if (doc)
            if (PDFPage *p = doc->getPage(i))
                p->setPageIndex(i);
        if (PageItem *item = getPageItem(i)) {
            item->setPageIndex(i);
            item->loadPage();
        }
    }
    m_layout->calcLayout(true);
    followPages(before);
}

void DocumentView::reloadPage(int page, bool notify)
{
    PDFDocument *doc = m_controller ? getDocBC()->doc() : nullptr;
    if (!doc)
        return;
    PDFPage *fresh = doc->reloadPage(page);
    PageItem *item = getPageItem(page);
    // The document has reloaded the page by now, but without an item no message is sent, even when
    // notify is set.
    if (!item)
        return;
    if (fresh)
        item->setPage(fresh);
    if (notify)
        pageModify({item->pageIndex()}, vyx::MsgPageModify, {});
}

void DocumentView::cropPageItemInsert(const QList<int> &pages)
{
    // A crop frame is bounded by its page: the listed pages need their own sizes, not the stand-ins of pages the
    // background read has not reached.
    if (!pages.isEmpty()) {
        if (QSharedPointer<DocBusinessController> controller = getDocBC())
            controller->ensurePageSizes(*std::min_element(pages.begin(), pages.end()),
                                        *std::max_element(pages.begin(), pages.end()));
    }
    for (int page : pages)
        if (PageItem *item = getPageItem(page))
            m_cropPageItems.append(item);
}

void DocumentView::clearRenderCache(int page)
{
    if (QSharedPointer<RenderManager> render = docRender()) {
        render->clearReaderCache(page);
        render->clearThumbnailCache(page);
    }
}

QRectF DocumentView::getPageItemVisibleRect(int page, const QRectF &iconRect) const
{
    const auto range = visiblePageRange();
    PageItem *item = getPageItem(page);
    if (!item || page < range.first || page > range.second)
        return QRectF(0, 0, 0, 0);
    // The visible area is mapped into the page's own coordinates, then cut to the page.
    const QRectF v = item->mapFromScene(getVisibleSceneArea()).boundingRect();
    const QRectF i = item->boundingRect().intersected(v);
    const QSizeF size = item->size();
    if (size.isEmpty())
        return QRectF(0, 0, 0, 0);
    // Scales from page to icon: with a 500 x 1000 page and a 100 x 200 icon both factors are 0.2,
    // so a visible lower half (0, 500, 500, 500) becomes (0, 100, 100, 100) inside the icon.
    const double rx = iconRect.width() / size.width();
    const double ry = iconRect.height() / size.height();
    return QRectF(iconRect.x() + i.x() * rx, iconRect.y() + i.y() * ry, i.width() * rx, i.height() * ry);
}

void DocumentView::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    if (!msg)
        return;
    switch (int(type)) {
    case vyx::MsgPageInsert: {
        const PageSetState before = pageSetState();
        insertPageItems(msg->pages, false);
        followPages(before);
        break;
    }
    case vyx::MsgPageRemove: {
        const PageSetState before = pageSetState();
        removePageItems(msg->pages);
        followPages(before);
        break;
    }
    case vyx::MsgPageMove: {
        // minmax_element returns end iterators for an empty list, and those must not be
        // dereferenced.
        if (msg->pages.isEmpty())
            break;
        const auto [lo, hi] = std::minmax_element(msg->pages.cbegin(), msg->pages.cend());
        // Items are only renumbered by their present order here; the reordering itself is done in
        // movePageItems and movePageItemsUndo.
        resetPageIndexes(*lo, *hi);
        m_layout->calcLayout(true);
        break;
    }
    case vyx::MsgPageSizeChange:
        m_layout->calcLayout(true);
        break;
    case vyx::MsgPageRectRefresh: {
        auto refresh = msg.dynamicCast<vyx::PageRectRefreshMsg>();
        if (!refresh)
            break;
        for (int page : std::as_const(refresh->pages)) {
            PageItem *item = getPageItem(page);
            if (!item)
                continue;
            // Compared in whole units, so rounding differences do not keep a request for the whole
            // page from being a full update.
            if (refresh->rect.toRect() == item->boundingRect().toRect())
                item->fullPageUpdate();
            else
                item->editAreaUpdate(refresh->rect);
        }
        break;
    }
    case vyx::MsgPageModify:
    case vyx::MsgPageCrop: {
        const auto range = visiblePageRange();
        for (int page : std::as_const(msg->pages)) {
            // Pages off screen only lose their cached images; those in the visible range are
            // updated at once.
            if (page < range.first || page > range.second)
                clearRenderCache(page);
            else if (PageItem *item = getPageItem(page))
                item->fullPageUpdate();
        }
        break;
    }
    default:
        break;
    }
}

void DocumentView::focusPageView()
{
    setFocus(Qt::OtherFocusReason);
}
