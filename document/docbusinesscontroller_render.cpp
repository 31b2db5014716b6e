// Page rendering of the controller: the render manager's requests become page render tasks, and the paused
// progressive renders are kept per engine page and task type.
#include "document/docbusinesscontroller.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/startphase.h"
#include "document/pagerendertask.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/idocpageview.h"
#include "document/bus/notifymessage.h"

#include <pagelayout/rendermanager.h>
#include <pdfengine/documentmemory.h>
#include <pdfengine/ipage.h>

#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int kMaxReloadsPerRender = 6;
// A fit-width page image of a large screen takes 10 to 15 MB; seven of them are plenty to scroll back to, and the
// library's default would let the cache alone take most of the memory a long read may use. The renders in flight
// and the two buffers the engine keeps for reuse (about 40 MB at that size) come on top.
constexpr qint64 kReaderCacheBudget = 96LL * 1024 * 1024;

EngineMutex &engineMutex()
{
    return Singleton<Framework>::instance()->engineMutex;
}

} // namespace

void DocBusinessController::bindDocView(DocTabPage *tab, const QSharedPointer<DocumentView> &view,
                                        IDocPageView *pageView)
{
    setDocPage(tab);
    m_docView = view;
    m_docPageView = pageView;
    if (m_renderManager)
        m_renderManager->quit();
    m_renderManager = QSharedPointer<RenderManager>::create(pageView, nullptr);
    m_renderManager->setReaderCacheBudget(kReaderCacheBudget);
    m_renderManager->setPrefetchNext(true);
    connect(m_renderManager.data(), &RenderManager::addRenderTask, this, &DocBusinessController::onAddRenderTask);
    connect(m_renderManager.data(), &RenderManager::cancelTask, this, &DocBusinessController::onCancelTask);
    connect(this, &DocBusinessController::addTaskFinish, m_renderManager.data(), &RenderManager::onAddTaskId);
    connect(this, &DocBusinessController::renderFinished, m_renderManager.data(), &RenderManager::onRenderFinished);
}

void DocBusinessController::onAddRenderTask(const RenderTaskParam &param)
{
    startPhase("render-asked");
    auto req = QSharedPointer<PageRenderReqParam>::create();
    req->taskParam = param;
    req->doc = m_document.get();
    req->controller = this;
    req->store = &m_renderStore;
    auto task = QSharedPointer<PageRenderTask>::create(req);
    // Connected before queueing, so the answer cannot arrive unheard. Through renderAnswers(), so that a paint can
    // take the answers of renders alone (see DocumentView::paintEvent).
    connect(task.data(), &PageRenderTask::finishTask, m_renderAnswers,
            [this](int taskId, const RenderResultParam &result) { onRenderTaskFinished(taskId, result); });
    const int taskId = addTask(task);
    Q_EMIT addTaskFinish(taskId, param);
}

void DocBusinessController::onCancelTask(int taskId, const RenderTaskParam &param)
{
    cancelTask(taskId, false);
    // Outside the engine lock: only a page whose engine page is made can have a render kept, and making one here
    // would walk the page tree and change the engine's page list while the task thread renders.
    PDFPage *pdfPage = getPage(param.pageIndex);
    IPage *page = pdfPage ? pdfPage->loadedHandle() : nullptr;
    if (!page)
        return;
    void *key = page->pageHandle();
    // Most renders finish in their first slice and keep nothing; only a kept one needs the engine lock to drop
    // its engine objects. A running slice holds the lock for up to its whole budget, and scrolling cancels a
    // render each time another page comes into view: the GUI thread does not wait for it, and the task thread
    // drops the kept render before its next one.
    if (!m_renderStore.get(key, param.taskType, nullptr))
        return;
    if (!engineMutex().tryLock()) {
        m_renderStore.retire(key, param.taskType);
        return;
    }
    removeProgressiveRenderContext(key, param.taskType);
    engineMutex().unlock();
}

void DocBusinessController::onRenderTaskFinished(int taskId, const RenderResultParam &result)
{
    // The page budget first: the render manager queues the look-ahead render as it takes the result, and the
    // check's engine lock would then wait here, on the GUI thread, for that whole render.
    if (result.finished)
        checkReloadPage(result);
    // Once per page: later renders of it (zoom, scroll) show the same part.
    if (result.incomplete && result.taskType == RenderTaskPage && !m_incompletePagesTold.contains(result.pageIndex)) {
        m_incompletePagesTold.insert(result.pageIndex);
        Singleton<Framework>::instance()->showTips(
            tr("Page %1 takes too long to draw: only part of it is shown.").arg(result.pageIndex + 1));
    }
    Q_EMIT renderFinished(taskId, result);
}

int DocBusinessController::takeReloadCandidate(QList<int> &parsed, QPair<int, int> visible, int current,
                                               int finishedPage)
{
    if (parsed.isEmpty())
        return -1;
    const auto [lowIt, highIt] = std::minmax_element(parsed.cbegin(), parsed.cend());
    const int low = *lowIt;
    const int high = *highIt;
    const int candidate = std::abs(current - low) < std::abs(high - current) ? high : low;
    if ((candidate >= visible.first && candidate <= visible.second) || candidate == finishedPage)
        return -1;
    parsed.removeOne(candidate);
    return candidate;
}

void DocBusinessController::checkReloadPage(const RenderResultParam &result)
{
    IDocPageView *view = docPageView();
    if (!m_document || !view)
        return;
    // Counted memory grows only by what renders parse: while the last look plus that stays within the limit,
    // nothing can be over it, and the walk (and its wait for the engine lock, which the look-ahead render
    // queued behind this one may hold) is saved.
    if (m_parsedAtCheck >= 0 &&
        m_parsedAtCheck + (m_document->renderParsedBytes() - m_renderParsedAtCheck) <= kParsedPageMemoryLimit)
        return;
    QList<int> parsed;
    qint64 total = 0;
    {
        // The first look at a document waits for no render: a render holding the lock then is most often the next
        // page's, which the first page's answer, and its paint, would wait for. Until a look, renders have parsed
        // a few pages at most, and the next answer looks again.
        std::unique_lock<EngineMutex> locker(engineMutex(), std::defer_lock);
        if (m_parsedAtCheck >= 0)
            locker.lock();
        else if (!locker.try_lock())
            return;
        // One walk over the pages, on the GUI thread, holding the engine lock.
        m_renderParsedAtCheck = m_document->renderParsedBytes();
        parsed = m_document->parsedPages();
        for (int index : std::as_const(parsed))
            if (PDFPage *page = m_document->getPage(index))
                total += qint64(page->memory());
    }
    m_parsedAtCheck = total;
    if (total <= kParsedPageMemoryLimit)
        return;
    // Down to a margin below the limit, so that the next walk waits for a few more pages.
    qint64 excess = total - (kParsedPageMemoryLimit - kParsedPageReloadMargin);

    const QPair<int, int> visible = view->visiblePageRange();
    const int current = view->currentPage();
    bool released = false;
    for (int round = 0; round < kMaxReloadsPerRender && excess > 0; ++round) {
        const int candidate = takeReloadCandidate(parsed, visible, current, result.pageIndex);
        if (candidate < 0 || candidate >= view->pageCount())
            break;
        if (m_renderManager)
            m_renderManager->clearReaderCache(candidate);
        PDFPage *page = getPage(candidate);
        if (!page)
            continue;
        {
            QMutexLocker locker(&engineMutex());
            if (IPage *handle = page->handle())
                clearProgressiveRenderContext(handle->pageHandle());
            excess -= qint64(page->memory());
            m_parsedAtCheck -= qint64(page->memory());
            view->reloadPage(candidate, false);
            released = true;
        }
        // Posted after the engine lock is released: the bus calls into the other subsystems.
        view->pageModify({candidate}, vyx::MsgPageModify, {});
    }
    if (released && m_document->renderParsedBytes() - m_renderParsedAtDrop >= kParsedObjectDropBytes) {
        QMutexLocker locker(&engineMutex());
        VYX_ReleaseOlderParsedObjects(m_document->handle());
        m_renderParsedAtDrop = m_document->renderParsedBytes();
    }
}

void DocBusinessController::addProgressiveRenderContext(void *pageHandle, TaskType type,
                                                        const vyx::ProgressiveRenderContext &context)
{
    m_renderStore.add(pageHandle, type, context);
}

void DocBusinessController::removeProgressiveRenderContext(void *pageHandle, TaskType type)
{
    m_renderStore.remove(pageHandle, type);
}

bool DocBusinessController::getProgressiveRenderContext(void *pageHandle, TaskType type,
                                                        vyx::ProgressiveRenderContext *out) const
{
    return m_renderStore.get(pageHandle, type, out);
}

void DocBusinessController::clearProgressiveRenderContext(void *pageHandle)
{
    m_renderStore.clear(pageHandle);
}

void DocBusinessController::clearAllProgressiveRenderContext()
{
    m_renderStore.clearAll();
}

void DocBusinessController::releaseRender()
{
    if (m_renderManager) {
        // Whoever still holds the manager, its requests reach this document no more.
        disconnect(m_renderManager.data(), nullptr, this, nullptr);
        m_renderManager->clearCache();
        m_renderManager->quit();
        m_renderManager.reset();
    }
    QMutexLocker locker(&engineMutex());
    clearAllProgressiveRenderContext();
}
