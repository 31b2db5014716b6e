/*
 * Stores hit rectangles by page index and paints them over the pages, the current hit on top in a
 * second colour. The constructor subscribes to the bus for page changes; onMessageNotify then
 * drops or turns the stored rectangles and emits pagesChanged. Turns are also accumulated per
 * page, so that rectangles kept elsewhere can be brought up to date through followTurns. The
 * functions at the end chain a maker for this mode in front of the one registered before.
 */
#include "panels/search/searchmodemanager.h"

#include "document/bus/messagecenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <QPainter>

SearchModeManager::SearchModeManager(DocBusinessController *controller, QObject *parent)
    : PDFModeBase(controller, parent)
{
    if (!m_controller)
        return;
    if (QSharedPointer<MessageCenter> bus = m_controller->messageCenter()) {
        bus->subscribeMessage(vyx::MessageTypes(vyx::MsgPageInsert) | vyx::MsgPageRemove | vyx::MsgPageMove |
                                  vyx::MsgPageSizeChange | vyx::MsgPageCrop,
                              this);
        // Held weakly, so the mode does not keep the bus alive and the destructor unsubscribes
        // only while the bus still exists.
        m_bus = bus;
    }
}

SearchModeManager::~SearchModeManager()
{
    if (QSharedPointer<MessageCenter> bus = m_bus.toStrongRef())
        bus->unsubscribeMessage(this);
}

void SearchModeManager::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    switch (type) {
    case vyx::MsgPageInsert:
    case vyx::MsgPageRemove:
    case vyx::MsgPageMove:
        m_pageRects.clear();
        m_turns.clear();
        m_selectRects.clear();
        m_selectPage = -1;
        break;
    case vyx::MsgPageSizeChange:
        // Values 1 to 3 count clockwise quarter turns. Any other value, or a null message, falls
        // through to the crop case.
        if (msg && msg->value >= 1 && msg->value <= 3) {
            for (int page : std::as_const(msg->pages))
                followTurn(page, msg->value);
            break;
        }
        Q_FALLTHROUGH();
    case vyx::MsgPageCrop:
        if (!msg)
            break;
        for (int page : std::as_const(msg->pages)) {
            m_turns.remove(page);
            m_pageRects.remove(page);
            if (page == m_selectPage) {
                m_selectRects.clear();
                m_selectPage = -1;
            }
        }
        break;
    default:
        // Leaves before the signal below, so that unrelated messages do not make listeners treat
        // their hits as outdated.
        return;
    }
    Q_EMIT pagesChanged();
}

void SearchModeManager::followTurn(int pageIndex, int quarterTurns)
{
    PDFDocument *doc = m_controller ? m_controller->doc() : nullptr;
    PDFPage *page = doc ? doc->getPage(pageIndex) : nullptr;
    if (!page)
        return;
    // The page's item already has its turned size; clockwise, its old left edge is now its top.
    const double w = page->width();
    const double h = page->height();
    QTransform turn;
    switch (quarterTurns) {
    case 1:
        // Maps (x, y) to (w - y, x), where w is the width after the turn. On a 600 x 800 page, now
        // 800 x 600, a hit at (100, 50) sized 200 x 20 moves to (730, 100) sized 20 x 200.
        turn = QTransform(0, 1, -1, 0, w, 0);
        break;
    case 2:
        turn = QTransform(-1, 0, 0, -1, w, h);
        break;
    default:
        // Three quarter turns map (x, y) to (y, h - x): the same hit would land at (50, 300),
        // sized 20 x 200.
        turn = QTransform(0, -1, 1, 0, 0, h);
        break;
    }
    const auto found = m_pageRects.find(pageIndex);
    if (found != m_pageRects.end())
        for (QRectF &rect : *found)
            rect = turn.mapRect(rect);
    if (pageIndex == m_selectPage)
        for (QRectF &rect : m_selectRects)
            rect = turn.mapRect(rect);
    // A page not turned before starts from the identity that operator[] creates. The new turn is
    // multiplied on the right, so it applies after the earlier ones.
    m_turns[pageIndex] *= turn;
}

QList<QRectF> SearchModeManager::followTurns(int pageIndex, QList<QRectF> rects) const
{
    const auto found = m_turns.constFind(pageIndex);
    if (found != m_turns.cend())
        for (QRectF &rect : rects)
            rect = found->mapRect(rect);
    return rects;
}

void SearchModeManager::beginMode()
{
    // A new search reports rectangles for the pages as they are now, so turns made before it must
    // not be applied to them.
    m_pageRects.clear();
    m_turns.clear();
    m_searching = true;
}

void SearchModeManager::endMode()
{
    // The turns stay, so followTurns still works for hits listed before the mode ended.
    m_pageRects.clear();
    m_searching = false;
}

void SearchModeManager::setPageRects(int pageIndex, QList<QRectF> rects)
{
    if (pageIndex < 0 || rects.isEmpty())
        return;
    m_pageRects.insert(pageIndex, std::move(rects));
}

void SearchModeManager::setSelectRects(int pageIndex, const QList<QRectF> &rects)
{
    // Painted as given: rectangles found before a turn have to pass through followTurns first.
    m_selectRects = rects;
    m_selectPage = pageIndex;
}

void SearchModeManager::highlightSearchResults(QPainter *painter, int pageIndex)
{
    if (!painter || m_pageRects.isEmpty() || pageIndex < 0)
        return;
    const auto found = m_pageRects.constFind(pageIndex);
    if (found == m_pageRects.cend())
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(251, 234, 87, 76));
    painter->drawRects(found->constData(), int(found->size()));
    painter->restore();
    // Reached only for a page with stored hits; drawn last, the current hit's colour lies over the
    // general one.
    highlightSelectSearchKeyword(painter, pageIndex);
}

void SearchModeManager::highlightSelectSearchKeyword(QPainter *painter, int pageIndex)
{
    if (!painter || m_selectPage < 0 || m_selectPage != pageIndex)
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(252, 187, 70, 80));
    if (!m_selectRects.isEmpty())
        painter->drawRects(m_selectRects.constData(), int(m_selectRects.size()));
    painter->restore();
}

namespace {

DocBusinessController::ModeMaker g_previousMaker = nullptr;

QSharedPointer<PDFModeBase> makePanelModeManager(DocBusinessController *controller, PDFMode mode)
{
    // No parent is given because the shared pointer owns the manager; deleteLater defers its
    // destruction to the event loop.
    if (mode == PDFModeSearch)
        return QSharedPointer<SearchModeManager>(new SearchModeManager(controller, nullptr), &QObject::deleteLater);
    return g_previousMaker ? g_previousMaker(controller, mode) : QSharedPointer<PDFModeBase>();
}

} // namespace

void installPanelModeManagers()
{
    const DocBusinessController::ModeMaker current = DocBusinessController::modeMaker();
    // Without this check a second call would make the maker its own predecessor, and a request for
    // another mode would recurse without end.
    if (current == &makePanelModeManager)
        return;
    g_previousMaker = current;
    DocBusinessController::setModeMaker(&makePanelModeManager);
}
