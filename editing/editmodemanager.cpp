/*
 * Decides which pages have editable paragraph cells and image frames while the edit mode runs, and
 * asks for a page's paragraphs only once the page comes into view. Scrolling, page changes and
 * view type changes lead to parsePageParagraph, which shows a page already parsed or sends a
 * numbered request to the controller; the answer comes back through parseParagraphFinish, which
 * builds the cells. The page lists and request numbers are the shared state, and page messages
 * drop entries from them so that late answers are ignored. beginMode has to come first, since
 * analyseVisibleItem and onCurrentPageChanged do nothing outside the mode. The last part puts a
 * maker for PDFModeEdit in front of the one registered before.
 */
#include "editing/editmodemanager.h"

#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "editing/editcellitem.h"
#include "editing/editimageitem.h"
#include "app/enginelocker.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/ipage.h>
#include <pdfengine/pdsdktypes.h>

#include <QTimer>



namespace {

// The wait between the view type signal and the analysis, so that the visible range is read when
// the timer fires and not during the change.
constexpr int kViewTypeSettleMs = 300;

// Reads the engine, so the caller holds the engine lock, as activatePages does. A page without a
// wrapper or a handle counts as not upright.
bool isUprightPage(PageItem *item)
{
    PDFPage *page = item->page();
    IPage *handle = page ? page->handle() : nullptr;
    return handle && handle->getRotation() == 0;
}

} // namespace

EditModeManager::EditModeManager(DocBusinessController *controller, QObject *parent)
    : PDFModeBase(controller, parent)
{
    qRegisterMetaType<PDSDK_FloatBox>("PDSDK_FloatBox");
    if (!m_controller)
        return;
    if (QSharedPointer<MessageCenter> bus = m_controller->messageCenter()) {
        // Insert, remove and move renumber the pages the lists name.
        bus->subscribeMessage(vyx::MessageTypes(vyx::MsgPageInsert) | vyx::MsgPageRemove | vyx::MsgPageMove |
                                  vyx::MsgPageSizeChange | vyx::MsgPageModify,
                              this);
        // Held weakly, so the manager does not keep the bus alive; the destructor unsubscribes
        // only when the bus still exists.
        m_bus = bus;
    }
    if (QSharedPointer<SignalCenter> hub = m_controller->signalCenter()) {
        connect(hub.data(), &SignalCenter::ScrollBarValueChanged, this, &EditModeManager::analyseVisibleItem);
        connect(hub.data(), &SignalCenter::currentPageChanged, this, &EditModeManager::onCurrentPageChanged);
        connect(hub.data(), &SignalCenter::moveParagraphItems, this, &EditModeManager::onMoveItems);
        connect(hub.data(), &SignalCenter::deleteParagraphItems, this, &EditModeManager::onDeleteItems);
        connect(hub.data(), &SignalCenter::selectParagraphItems, this, &EditModeManager::onSelectItems);
        connect(hub.data(), &SignalCenter::sigChangeViewType, this,
                [this] { QTimer::singleShot(kViewTypeSettleMs, this, &EditModeManager::analyseVisibleItem); });
    }
    connect(this, &EditModeManager::parseParagraph, m_controller, &DocBusinessController::onParseParagraph);
}

EditModeManager::~EditModeManager()
{
    if (QSharedPointer<MessageCenter> bus = m_bus.toStrongRef())
        bus->unsubscribeMessage(this);
}

void EditModeManager::setOperateType(int type)
{
    PDFModeBase::setOperateType(type);
    switchOperateType(m_operateType, false);
    // The new type has to be in place before the analysis, because parsePageParagraph compares it
    // with EditContent to decide whether cells show.
    m_operateType = type;
    if (type == EditContent || type == EditAddText)
        analyseVisibleItem();
}

void EditModeManager::beginMode()
{
    m_inMode = true;
}

void EditModeManager::endMode()
{
    m_inMode = false;
    switchOperateType(m_operateType, false);
    if (!m_pendingReParsePages.isEmpty() && m_controller) {
        // The list is emptied before the call, so a second endMode does not parse the same pages
        // again, and pages added during the call start a new list.
        const QList<int> pages = std::exchange(m_pendingReParsePages, {});
        m_controller->reParsePages(pages);
    }
}

void EditModeManager::switchOperateType(int type, bool reanalyse)
{
    if (type != EditContent && type != EditAddText)
        return;
    if (reanalyse) {
        analyseVisibleItem();
        return;
    }
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view)
        return;
    if (type == EditAddText) {
        for (int page : std::as_const(m_addTextPages)) {
            PageItem *item = view->getPageItem(page);
            if (!item)
                continue;
            // On a parsed page the new blocks join the ordinary edit cells and are hidden with
            // them, so they show again when the type returns to EditContent.
            if (m_parsedPages.contains(page)) {
                item->moveAddToEditItem();
                item->setEditItemActiveStatus(false);
            } else {
                // The paragraphs stay with the page's layout and get cells when the page is parsed.
                item->releasePageAddItems();
            }
        }
        return;
    }
    // The pages stay in m_parsedPages: coming back to them shows their cells again without a new
    // request.
    for (int page : std::as_const(m_parsedPages)) {
        if (PageItem *item = view->getPageItem(page)) {
            item->setEditItemActiveStatus(false);
            EditImageItem::showOnPage(item, false);
        }
    }
}

void EditModeManager::analyseVisibleItem()
{
    if (!m_inMode)
        return;
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view)
        return;
    // Both ends are included: a range of 2 to 4 handles pages 2, 3 and 4.
    const QPair<int, int> range = view->visiblePageRange();
    for (int page = range.first; page <= range.second; ++page)
        parsePageParagraph(page);
}

void EditModeManager::onCurrentPageChanged(int pageIndex)
{
    if (m_inMode)
        parsePageParagraph(pageIndex);
}

void EditModeManager::parsePageParagraph(int pageIndex)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    PageItem *item = view ? view->getPageItem(pageIndex) : nullptr;
    if (!item || !item->page())
        return;
    // A page parsed for another reason has no cells yet: its answer makes them without touching the engine.
    if (item->page()->isParsed() && m_parsedPages.contains(pageIndex)) {
        item->setEditItemActiveStatus(m_inMode && m_operateType == EditContent);
        EditImageItem::showOnPage(item, m_inMode && m_operateType == EditContent);
        return;
    }
    // One request at a time per page: scrolling calls this again and again while the first answer
    // is still on its way.
    if (m_parsingPages.contains(pageIndex))
        return;
    m_parsingPages.append(pageIndex);
    // One counter serves all pages, so a number is not used twice. If page 3 is asked for with 7,
    // then modified and asked for again with 9, the answer carrying 7 no longer matches and is
    // ignored.
    const int generation = ++m_lastGeneration;
    // Stored before the signal goes out: an answer given during the emit would otherwise find no
    // number and be taken as stale.
    m_requestGeneration.insert(pageIndex, generation);
    Q_EMIT parseParagraph(pageIndex, generation);
}

void EditModeManager::parseParagraphFinish(int pageIndex, int generation)
{
    // A page dropped or asked for again since this request: its answer would make cells twice.
    if (m_requestGeneration.value(pageIndex, -1) != generation)
        return;
    m_requestGeneration.remove(pageIndex);
    m_parsingPages.removeAll(pageIndex);
    if (!m_parsedPages.contains(pageIndex))
        m_parsedPages.append(pageIndex);
    QSharedPointer<DocumentView> view = getDocmentView();
    PageItem *item = view ? view->getPageItem(pageIndex) : nullptr;
    if (!item)
        return;
    // Old cells go first, or a page parsed again would show two cells for one paragraph.
    item->releasePageEditItems();
    {
        // The lock covers only the building of the cells; showing them and making the image items
        // follows after its release.
        EngineLocker lock;
        item->createPageEditItems();
    }
    item->setEditItemActiveStatus(m_inMode && m_operateType == EditContent);
    EditImageItem::showOnPage(item, m_inMode && m_operateType == EditContent);
}

// Gathers pages until endMode hands them on. Later lists add only new pages: 2, 5 followed by 5, 7
// gives 2, 5, 7.
bool EditModeManager::addReParsePages(const QList<int> &pages)
{
    if (m_pendingReParsePages.isEmpty()) {
        m_pendingReParsePages = pages;
        return true;
    }
    for (int page : pages) {
        if (!m_pendingReParsePages.contains(page))
            m_pendingReParsePages.append(page);
    }
    return true;
}

void EditModeManager::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view || !msg)
        return;
    // Messages may come from code that holds the engine lock (a save's reload): cells are dropped at once, but
    // what reads the engine runs after the sender has returned.
    switch (type) {
    case vyx::MsgPageSizeChange: {
        // Copied, because the queued call runs after this function has returned and must not
        // depend on the message.
        const QList<int> pages = msg->pages;
        QMetaObject::invokeMethod(this, [this, pages] { activatePages(pages); }, Qt::QueuedConnection);
        break;
    }
    case vyx::MsgPageModify: {
        bool reanalyse = false;
        for (int page : std::as_const(msg->pages)) {
            if (PageItem *item = view->getPageItem(page)) {
                item->releasePageEditItems();
                item->releasePageAddItems();
                EditImageItem::showOnPage(item, false);
                // Without this the page would still count as parsed by the engine's side.
                if (item->page())
                    item->page()->clearParsed();
            }
            // An answer still on its way for the old content now finds no number and is refused,
            // even when the page has no item.
            m_requestGeneration.remove(page);
            if (m_parsedPages.removeAll(page) > 0)
                reanalyse = true;
            if (m_addTextPages.removeAll(page) > 0)
                reanalyse = true;
            m_parsingPages.removeAll(page);
        }
        if (reanalyse)
            QMetaObject::invokeMethod(this, &EditModeManager::analyseVisibleItem, Qt::QueuedConnection);
        break;
    }
    case vyx::MsgPageInsert:
    case vyx::MsgPageRemove:
    case vyx::MsgPageMove:
        resetAllPages();
        break;
    default:
        break;
    }
}

void EditModeManager::activatePages(const QList<int> &pages)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view)
        return;
    for (int page : pages) {
        PageItem *item = view->getPageItem(page);
        if (!item)
            continue;
        bool active = m_inMode && m_operateType == EditContent;
        if (active) {
            // The lock is taken only when the cells could show at all, and is released before the
            // items are changed.
            EngineLocker lock;
            active = isUprightPage(item);
        }
        item->setEditItemActiveStatus(active);
        item->setAddItemActiveStatus(active);
        EditImageItem::showOnPage(item, active);
    }
}

void EditModeManager::resetAllPages()
{
    if (QSharedPointer<DocumentView> view = getDocmentView()) {
        for (int page = 0; page < view->pageCount(); ++page) {
            PageItem *item = view->getPageItem(page);
            if (!item)
                continue;
            item->releasePageEditItems();
            item->releasePageAddItems();
            EditImageItem::showOnPage(item, false);
            if (item->page())
                item->page()->clearParsed();
        }
    }
    m_parsingPages.clear();
    m_parsedPages.clear();
    m_addTextPages.clear();
    // Makes every outstanding answer stale. m_lastGeneration is kept, since counting from 0 again
    // could give a new request the number of an old one.
    m_requestGeneration.clear();
    // The pressed cell was released above, so its pointer must not be used by a later mouse move.
    m_pressedChild = nullptr;
    m_childPressed = false;
    QMetaObject::invokeMethod(this, &EditModeManager::analyseVisibleItem, Qt::QueuedConnection);
}

namespace {

DocBusinessController::ModeMaker g_previousMaker = nullptr;

QSharedPointer<PDFModeBase> makeEditModeManager(DocBusinessController *controller, PDFMode mode)
{
    // deleteLater puts the deletion off to the event loop, so dropping the last reference inside
    // one of the manager's own calls does not destroy it there.
    if (mode == PDFModeEdit)
        return QSharedPointer<EditModeManager>(new EditModeManager(controller, nullptr), &QObject::deleteLater);
    return g_previousMaker ? g_previousMaker(controller, mode) : QSharedPointer<PDFModeBase>();
}

} // namespace

void installEditModeManagers()
{
    PageEditCell::setMaker(&EditCellItem::makeCell);
    const DocBusinessController::ModeMaker current = DocBusinessController::modeMaker();
    // Without this check a second call would store makeEditModeManager as its own predecessor, and
    // asking for any other mode would recurse without end.
    if (current == &makeEditModeManager)
        return;
    g_previousMaker = current;
    DocBusinessController::setModeMaker(&makeEditModeManager);
}
