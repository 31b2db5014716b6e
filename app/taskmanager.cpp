#include "app/taskmanager.h"

#include <pdfengine/vyxengine.h>

#include "app/enginelocker.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// glibc keeps what the render threads freed in their arenas, for allocations that do not come once a scroll stops:
// it goes back to the system when the queue has stayed empty a while, at most once per gap.
constexpr int kSettleMs = 500;
constexpr qint64 kTrimGapMs = 3000;

// Each manager's state lives on its own thread.
struct TrimState
{
    bool armed = false;
    bool ranSinceTrim = false;
    QElapsedTimer lastTask;
    QElapsedTimer lastTrim;
};
thread_local TrimState t_trim;

} // namespace

TaskManager::TaskManager(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QSharedPointer<vyx::TaskReqParam>>("QSharedPointer<vyx::TaskReqParam>");
    qRegisterMetaType<QSharedPointer<vyx::TaskRspParam>>("QSharedPointer<vyx::TaskRspParam>");
    setParent(nullptr);
    // Connected before start() so that the started signal cannot be missed.
    connect(
        &m_thread, &QThread::started, this, [this] { m_started = true; }, Qt::DirectConnection);
    moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
}

TaskManager::~TaskManager()
{
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
}

int TaskManager::addTask(QSharedPointer<AbstractTask> task)
{
    int id = 0;
    {
        QMutexLocker locker(&m_queueMutex);
        id = ++m_idCounter;
        m_queue.insert(id, task);
        updateWant();
    }
    QMetaObject::invokeMethod(this, "executeTask", Qt::QueuedConnection);
    return id;
}

void TaskManager::executeTask()
{
    QSharedPointer<AbstractTask> task;
    int id = 0;
    {
        QMutexLocker locker(&m_queueMutex);
        if (!m_started || m_busy || m_queue.isEmpty())
            return;
        m_busy = true;
        auto first = m_queue.begin();
        id = first.key();
        task = first.value();
        m_queue.erase(first);
        m_runningId = id;
        m_runningTask = task;
        updateWant();
    }

    QSharedPointer<vyx::TaskRspParam> rsp;
    if (task) {
        {
            // Through EngineLocker, so that what a task calls may take the lock for itself (ScanRecognition).
            EngineLocker engineLocker;
            // Cancelled while it waited for the lock, its owner may have released the document it names since:
            // it reports without an answer, as one taken off the queue would have run not at all.
            const QSharedPointer<vyx::TaskReqParam> req = task->request();
            if (!req || !req->isCancel())
                task->execute(&rsp);
        }
        task->callback(id, rsp);
        // Whoever waits for the end of the task also waits for its result (a page image) to be let go.
        rsp.reset();
        Q_EMIT task->finished(id);
    }

    bool idle = false;
    {
        QMutexLocker locker(&m_queueMutex);
        m_runningTask.reset();
        m_busy = false;
        idle = m_queue.isEmpty();
        updateWant();
    }
    t_trim.ranSinceTrim = true;
    t_trim.lastTask.start();
    if (idle)
        trimWhenSettled(kSettleMs);
    QMetaObject::invokeMethod(this, "executeTask", Qt::QueuedConnection);
}

void TaskManager::trimWhenSettled(int delayMs)
{
#ifdef __GLIBC__
    if (t_trim.armed)
        return;
    t_trim.armed = true;
    QTimer::singleShot(delayMs, this, [this] {
        t_trim.armed = false;
        if (!t_trim.ranSinceTrim)
            return;
        {
            QMutexLocker locker(&m_queueMutex);
            if (m_busy || !m_queue.isEmpty())
                return; // the task that ends the run arms it again
        }
        const qint64 quiet = t_trim.lastTask.isValid() ? t_trim.lastTask.elapsed() : kSettleMs;
        const qint64 sinceTrim = t_trim.lastTrim.isValid() ? t_trim.lastTrim.elapsed() : kTrimGapMs;
        if (quiet < kSettleMs || sinceTrim < kTrimGapMs) {
            trimWhenSettled(int(std::max(kSettleMs - quiet, kTrimGapMs - sinceTrim)));
            return;
        }
        malloc_trim(0);
        t_trim.ranSinceTrim = false;
        t_trim.lastTrim.start();
    });
#else
    Q_UNUSED(delayMs);
#endif
}

void TaskManager::updateWant()
{
    const bool want = m_busy && !m_queue.isEmpty();
    if (want == m_wanting)
        return;
    m_wanting = want;
    VYX_WantEngine(want);
}

void TaskManager::cancelTask(int id, bool *running)
{
    QSharedPointer<AbstractTask> runningTask;
    // Dropped after the queue lock: a task's request may hold the last reference to a document, whose release
    // takes the engine lock.
    QSharedPointer<AbstractTask> removed;
    {
        QMutexLocker locker(&m_queueMutex);
        if (m_runningTask && m_runningId == id) {
            runningTask = m_runningTask;
        } else {
            removed = m_queue.take(id);
            updateWant();
        }
    }
    if (running)
        *running = static_cast<bool>(runningTask);
    // Called outside the queue lock: cancel() belongs to the task.
    if (runningTask)
        runningTask->cancel();
}

bool TaskManager::quit(int waitMs)
{
    QSharedPointer<AbstractTask> runningTask;
    decltype(m_queue) removed; // dropped after the queue lock, as in cancelTask
    {
        QMutexLocker locker(&m_queueMutex);
        removed.swap(m_queue);
        updateWant();
        runningTask = m_runningTask;
    }
    if (runningTask)
        runningTask->cancel();
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait(QDeadlineTimer(waitMs));
    }
    return !m_thread.isRunning();
}
