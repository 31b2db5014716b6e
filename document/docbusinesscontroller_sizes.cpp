#include "document/docbusinesscontroller.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/pdfdocument.h"
#include "document/pagepreparetask.h"
#include "document/pagesizetask.h"

#include <QMutexLocker>
#include <QTimer>

#include <mutex>

namespace {

// A read piece that finishes while a render holds the engine lock tries again this often, and waits for the lock
// only after so many tries: the read is background work, and the GUI thread waiting for a whole render slice is a
// frame the reader sees stall.
constexpr int kSizeApplyRetryMs = 4;
constexpr int kSizeApplyTries = 25;

} // namespace

bool DocBusinessController::ensurePageSizes(int first, int last)
{
    if (!m_document)
        return false;
    int from = -1;
    int to = -1;
    bool changed = false;
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        const int unknown = m_document->firstUnknownSize(first);
        if (unknown < 0 || unknown > last)
            return false;
        from = unknown;
        to = qMin(last, m_document->pageListSize() - 1);
        changed = m_document->ensurePageSizes(from, to);
    }
    Q_EMIT pageSizesRead(from, to, changed);
    return changed;
}

void DocBusinessController::preparePage(int pageIndex)
{
    if (!m_document || pageIndex < 0 || pageIndex >= m_document->pageListSize())
        return;
    auto *req = new PagePrepareReqParam;
    req->document = m_document.get();
    req->pageIndex = pageIndex;
    addTask(QSharedPointer<AbstractTask>(new PagePrepareTask(QSharedPointer<vyx::TaskReqParam>(req))));
}

void DocBusinessController::startPageSizeRead()
{
    if (m_sizeReadQueued || m_sizeReadStopped || !m_document)
        return;
    queuePageSizePiece();
}

void DocBusinessController::queuePageSizePiece()
{
    if (m_sizeReadStopped || !m_document)
        return;
    // Where the piece starts is found on the task thread: here it waited for the render running under the engine
    // lock, right after the first paint.
    auto *req = new PageSizeReqParam;
    req->document = m_document.get();
    req->count = kPageSizePiece;
    auto *task = new PageSizeTask(QSharedPointer<vyx::TaskReqParam>(req));
    connect(task, &PageSizeTask::finishTask, this, &DocBusinessController::onPageSizeTaskFinished);
    m_sizeReadQueued = true;
    // One piece at a time: a render asked for meanwhile is queued before the next piece.
    addTask(QSharedPointer<AbstractTask>(task));
}

void DocBusinessController::onPageSizeTaskFinished(const PageSizeRspParam &rsp)
{
    m_sizeReadQueued = false;
    applyPageSizePiece(rsp, 0);
}

void DocBusinessController::applyPageSizePiece(const PageSizeRspParam &rsp, int tries)
{
    if (!m_document || m_sizeReadStopped || rsp.infos.isEmpty())
        return;
    bool changed = false;
    bool more = false;
    {
        std::unique_lock<EngineMutex> locker(Singleton<Framework>::instance()->engineMutex, std::defer_lock);
        if (tries < kSizeApplyTries && !locker.try_lock()) {
            // Still on its way: no other piece is queued meanwhile.
            m_sizeReadQueued = true;
            QTimer::singleShot(kSizeApplyRetryMs, this, [this, rsp, tries, run = m_sizeReadRun] {
                if (run != m_sizeReadRun)
                    return;
                m_sizeReadQueued = false;
                applyPageSizePiece(rsp, tries + 1);
            });
            return;
        }
        if (!locker.owns_lock())
            locker.lock();
        changed = m_document->applyPageInfos(rsp.first, rsp.infos, rsp.pages);
        // Under the same hold: taken again after the signal below, the lock would go first to the render that
        // waits for it.
        more = m_document->firstUnknownSize(0) >= 0;
    }
    Q_EMIT pageSizesRead(rsp.first, rsp.first + int(rsp.infos.size()) - 1, changed);
    if (more)
        queuePageSizePiece();
}
