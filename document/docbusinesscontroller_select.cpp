// Text selection of the controller: selection tasks, their answers, and the document's page-text store.
#include "document/docbusinesscontroller.h"

#include "app/enginelocker.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docselecttask.h"
#include "document/pagetextstore.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/pdfmodebase.h"
#include "document/bus/signalcenter.h"

#include <QMutexLocker>

// Runs before the other methods here, which use m_pageTexts without a null check. The answer type
// is registered so that it can cross a queued connection.
void DocBusinessController::initSelect()
{
    qRegisterMetaType<DocSelectRspParam>("DocSelectRspParam");
    m_pageTexts = QSharedPointer<PageTextStore>::create();
    // Queued: an edit command reports its pages while it still runs.
    connect(m_signalCenter.data(), &SignalCenter::needParsePages, this, &DocBusinessController::onNeedParsePages,
            Qt::QueuedConnection);
}

// Shared by the queued and the direct path. The request holds its own reference to the current
// store, so one built before closePageTexts keeps the old store; the document is a plain pointer
// that the request does not keep alive.
QSharedPointer<DocSelectReqParam> DocBusinessController::selectRequest(const QHash<int, IPage *> &pageHash,
                                                                      const QHash<int, QRectF> &itemViewHash,
                                                                      const SelectionParam &selection, int nflag) const
{
    auto req = QSharedPointer<DocSelectReqParam>::create();
    req->document = m_document.get();
    req->pageTexts = m_pageTexts;
    req->pages = pageHash;
    req->pageRects = itemViewHash;
    req->selection = selection;
    req->mode = nflag;
    return req;
}

void DocBusinessController::onAddSelectTask(QHash<int, IPage *> pageHash, QHash<int, QRectF> itemViewHash,
                                            SelectionParam selection, int nflag)
{
    auto *selectTask = new DocSelectTask(selectRequest(pageHash, itemViewHash, selection, nflag));
    QSharedPointer<AbstractTask> task(selectTask);
    // Connected before the task is queued, so that a quick finish is not missed.
    connect(selectTask, &DocSelectTask::finishTask, this, &DocBusinessController::onSelectTaskFinished);
    const int id = addTask(task);
    // A negative id is not kept. onSelectTaskFinished passes on only answers whose id is in this
    // list.
    if (id >= 0)
        m_selectTaskIds.append(id);
}

DocSelectRspParam DocBusinessController::selectNow(const QHash<int, IPage *> &pageHash,
                                                  const QHash<int, QRectF> &itemViewHash,
                                                  const SelectionParam &selection, int nflag)
{
    // Disowns the selections still queued, so that a late answer cannot replace this newer one.
    // With ids 7 and 8 pending, both answers find the list empty and are dropped.
    m_selectTaskIds.clear();
    DocSelectTask task(selectRequest(pageHash, itemViewHash, selection, nflag));
    QSharedPointer<vyx::TaskRspParam> rsp;
    {
        // execute is called directly on the calling thread, so the lock is taken here; it covers
        // just that call.
        EngineLocker locker;
        task.execute(&rsp);
    }
    const QSharedPointer<DocSelectRspParam> answer = qSharedPointerDynamicCast<DocSelectRspParam>(rsp);
    // A missing answer, or one of another type, becomes a default one, so the caller needs no null
    // check.
    return answer ? *answer : DocSelectRspParam();
}

void DocBusinessController::onSelectTaskFinished(const DocSelectRspParam &rsp)
{
    // removeOne both tests and uses up the id, so an answer is handled at most once.
    if (!m_selectTaskIds.removeOne(rsp.taskId))
        return;
    if (rsp.pageHash.isEmpty() || !m_document)
        return;
    {
        // A page change that ran after the task makes its answer describe pages that are no longer there.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        for (auto it = rsp.pageHash.constBegin(); it != rsp.pageHash.constEnd(); ++it) {
            PDFPage *page = m_document->getPage(it.key());
            // One replaced or missing page drops the whole answer: for a selection over pages 3
            // and 4, a new engine page for 4 also discards what was found on 3.
            if (!page || page->handle() != it.value())
                return;
        }
    }
    // Emitted after the lock's scope has ended. The mode is the one at arrival, not at queuing; in
    // a mode without a case the answer is dropped.
    switch (m_currentMode) {
    case PDFModeAnnot:
        Q_EMIT ToSelectFinishedToAnnot(rsp);
        break;
    case PDFModeRead:
        Q_EMIT ToSelectFinishedToRead(rsp);
        Q_EMIT ToShowCharsItemHover(rsp);
        break;
    default:
        break;
    }
}

QMap<int, IPageText *> DocBusinessController::pageTextMap() const
{
    return m_pageTexts->map();
}

void DocBusinessController::clearPageTextMap()
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    m_pageTexts->clear();
}

// Renews the page even when the store does not hold it yet, unlike reParsePages; a page that
// getPage no longer finds loses its entry.
void DocBusinessController::updatePageText(int page)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    if (PDFPage *pdfPage = getPage(page))
        m_pageTexts->renew(page, pdfPage->handle());
    else
        m_pageTexts->remove(page);
}

// Takes the lock anew for each page, while reParsePages holds it over its whole list.
void DocBusinessController::updatePagesText(QList<int> pages)
{
    for (int page : pages)
        updatePageText(page);
}

void DocBusinessController::reParsePages(const QList<int> &pages)
{
    if (pages.isEmpty())
        return;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    for (int page : pages) {
        // Only pages already in the store are renewed: with 2 and 5 stored, the list 2, 3 renews 2
        // and leaves 3 alone.
        if (!m_pageTexts->contains(page))
            continue;
        PDFPage *pdfPage = getPage(page);
        if (pdfPage)
            m_pageTexts->renew(page, pdfPage->handle());
        else
            m_pageTexts->remove(page);
    }
}

// When addReParsePages returns false, the pages are parsed at once, as in the other modes.
void DocBusinessController::onNeedParsePages(const QList<int> &pageIndexs)
{
    // In the edit mode the pages wait until the mode ends.
    if (m_currentModePtr && m_currentMode == PDFModeEdit && m_currentModePtr->addReParsePages(pageIndexs))
        return;
    reParsePages(pageIndexs);
}

void DocBusinessController::closePageTexts()
{
    // The old store is closed before the pointer is replaced, because requests already built may
    // still share it; later requests get the new one.
    m_pageTexts->close();
    m_pageTexts = QSharedPointer<PageTextStore>::create();
}
