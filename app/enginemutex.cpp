#include "app/enginemutex.h"

#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {
// How long the thread whose work was stopped stays out of the waiters' way at most.
constexpr int kMaxStepAsideMs = 50;
} // namespace

bool EngineMutex::waitFor(int timeoutMs) noexcept
{
    // Work stopped for the waiters comes back at once to go on: it would take the lock again before the woken
    // waiter runs.
    for (int i = 0; i < kMaxStepAsideMs && m_waiters.load() > 0 && m_stopsSeen.load() != VYX_LongWorkStops(); ++i)
        QThread::msleep(1);
    if (m_mutex.tryLock()) {
        took();
        return true;
    }
    if (timeoutMs == 0)
        return false;
    m_waiters.fetch_add(1);
    VYX_WantEngine(true);
    const bool locked = timeoutMs < 0 ? (m_mutex.lock(), true) : m_mutex.tryLock(timeoutMs);
    VYX_WantEngine(false);
    if (locked)
        m_stopsSeen.store(VYX_LongWorkStops());
    m_waiters.fetch_sub(1);
    if (locked)
        took();
    return locked;
}

bool EngineMutex::tryLock() noexcept
{
    if (!m_mutex.tryLock())
        return false;
    took();
    return true;
}

void EngineMutex::unlock() noexcept
{
    if (std::exchange(m_windowHolds, false))
        VYX_WantEngine(false);
    m_mutex.unlock();
}

void EngineMutex::took() noexcept
{
    // Nobody else waits while the window does the work itself (a page's paragraphs read for a click), yet the window
    // must not stop for it longer than its grace: such work gives way as it would to a waiting window.
    const QCoreApplication *app = QCoreApplication::instance();
    m_windowHolds = app && QThread::currentThread() == app->thread();
    if (m_windowHolds)
        VYX_WantEngine(true);
}
