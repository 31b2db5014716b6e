#include "panels/search/searchmodemanager.h"

#include "document/bus/messagecenter.h"
#include "document/docbusinesscontroller.h"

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
        m_selectRects.clear();
        m_selectPage = -1;
        break;
    case vyx::MsgPageSizeChange:
    case vyx::MsgPageCrop:
        if (!msg)
            break;
        for (int page : std::as_const(msg->pages)) {
            m_pageRects.remove(page);
            if (page == m_selectPage) {
                m_selectRects.clear();
                m_selectPage = -1;
            }
        }
        break;
    default:
        return;
    }
    Q_EMIT pagesChanged();
}

void SearchModeManager::beginMode()
{
    m_pageRects.clear();
    m_searching = true;
}

void SearchModeManager::endMode()
{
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
    if (mode == PDFModeSearch)
        return QSharedPointer<SearchModeManager>(new SearchModeManager(controller, nullptr), &QObject::deleteLater);
    return g_previousMaker ? g_previousMaker(controller, mode) : QSharedPointer<PDFModeBase>();
}

} // namespace

void installPanelModeManagers()
{
    const DocBusinessController::ModeMaker current = DocBusinessController::modeMaker();
    if (current == &makePanelModeManager)
        return;
    g_previousMaker = current;
    DocBusinessController::setModeMaker(&makePanelModeManager);
}
