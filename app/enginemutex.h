#pragma once

#include <QMutex>

#include <atomic>

// The global engine lock. A thread that has to wait for it says so to the engine, which then stops the engine work
// holding it for long (a page being interpreted or drawn for a render, which takes up again later) once that work
// has run for its grace, so that one page that takes minutes to draw leaves the other documents, saves and the
// window usable. The thread whose work was stopped lets the waiters have the lock first. The window's thread holding
// the lock is itself the one waiting for the work it does: that work stops at its grace too. Use with QMutexLocker or
// std::unique_lock.
class EngineMutex
{
public:
    void lock() noexcept { waitFor(-1); }
    // Waits at most timeoutMs.
    bool tryLock(int timeoutMs) noexcept { return waitFor(timeoutMs); }
    bool tryLock() noexcept;
    bool try_lock() noexcept { return tryLock(); }
    void unlock() noexcept;

private:
    bool waitFor(int timeoutMs) noexcept;
    // Called by the new holder.
    void took() noexcept;

    QMutex m_mutex;
    std::atomic<int> m_waiters{0};
    // The engine's count of stopped work when a waiter last had the lock.
    std::atomic<quint64> m_stopsSeen{0};
    // The holder is the window's thread, which wants the engine while it holds it. Only the holder touches it.
    bool m_windowHolds = false;
};
