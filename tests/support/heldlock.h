#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>

#include <atomic>
#include <thread>

// Holds a mutex on a thread of its own, as a running render holds the engine lock, until release().
class HeldLock
{
public:
    template <typename Mutex>
    explicit HeldLock(Mutex &mutex)
        : m_thread([this, &mutex] {
              QMutexLocker locker(&mutex);
              m_locked.release();
              m_go.tryAcquire(1, 10000);
              m_released = true;
          })
    {
        m_locked.acquire();
    }
    ~HeldLock() { release(); }
    bool held() const { return !m_released; }
    void release()
    {
        if (m_thread.joinable()) {
            m_go.release();
            m_thread.join();
        }
    }

private:
    QSemaphore m_locked;
    QSemaphore m_go;
    std::atomic<bool> m_released{false};
    std::thread m_thread; // last: it starts with the members above made
};
