// Page-set changes and redraw requests of DocumentView.
#include "view/documentview.h"

#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/messagecenter.h"
#include "view/pageitem.h"
#include "document/bus/signalcenter.h"

#include <pagelayout/documentlayout.h>
#include <pagelayout/rendermanager.h>

#include <QGraphicsScene>
#include <algorithm>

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

void DocumentView::removePageItems(const QList<int> &pages)
{
    // Items are moved and renumbered by index: every page has its own first.
    makeAllPageItems();
    QList<int> sorted = pages;
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    QMap<int, AbstractPageItem *> stash;
    for (int index : std::as_const(sorted)) {
        if (index < 0 || index >= m_pageItems.size())
            continue;
        AbstractPageItem *item = m_pageItems.takeAt(index);
        // A removed page is cropped no more.
        m_cropPageItems.removeAll(item);
        scene()->removeItem(item);
        stash.insert(index, item);
    }
    m_removedItems.append(stash);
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
    std::sort(sorted.begin(), sorted.end());
    QMap<int, AbstractPageItem *> stash = m_removedItems.takeLast();
    for (int index : std::as_const(sorted)) {
        AbstractPageItem *item = stash.take(index);
        if (!item)
            continue;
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
    PDFDocument *doc = m_controller ? getDocBC()->doc() : nullptr;
    int low = anchor, high = anchor;
    QList<AbstractPageItem *> items;
    QList<PDFPage *> docPages;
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
}

void DocumentView::movePageItemsUndo(const QList<QPair<int, int>> &moves, int first, int last)
{
    // Items are moved and renumbered by index: every page has its own first.
    makeAllPageItems();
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
}

void DocumentView::reloadPage(int page, bool notify)
{
    PDFDocument *doc = m_controller ? getDocBC()->doc() : nullptr;
    if (!doc)
        return;
    PDFPage *fresh = doc->reloadPage(page);
    PageItem *item = getPageItem(page);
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
    const QRectF v = item->mapFromScene(getVisibleSceneArea()).boundingRect();
    const QRectF i = item->boundingRect().intersected(v);
    const QSizeF size = item->size();
    if (size.isEmpty())
        return QRectF(0, 0, 0, 0);
    const double rx = iconRect.width() / size.width();
    const double ry = iconRect.height() / size.height();
    return QRectF(iconRect.x() + i.x() * rx, iconRect.y() + i.y() * ry, i.width() * rx, i.height() * ry);
}

void DocumentView::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    if (!msg)
        return;
    switch (int(type)) {
    case vyx::MsgPageInsert:
        insertPageItems(msg->pages, false);
        break;
    case vyx::MsgPageRemove: {
        const int c = currentPage();
        removePageItems(msg->pages);
        const int n = pageCount();
        if (msg->pages.contains(c)) {
            int target = 0;
            if (c >= n)
                target = n - 1;
            else if (c == 0)
                target = 0;
            else
                target = c - int(std::count_if(msg->pages.cbegin(), msg->pages.cend(), [c](int p) { return p < c; }));
            turnTo(qMax(0, target));
        }
        break;
    }
    case vyx::MsgPageMove: {
        if (msg->pages.isEmpty())
            break;
        const auto [lo, hi] = std::minmax_element(msg->pages.cbegin(), msg->pages.cend());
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
