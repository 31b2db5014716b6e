#include "longwork_p.h"

#include "pdfengine/vyxengine.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vyxengine {

namespace {

// How often the watch looks at the running work while someone needs the engine.
constexpr std::chrono::milliseconds kWatchStep(10);
// How often it asks the cancels of the running work.
constexpr std::chrono::milliseconds kCancelStep(25);

thread_local const std::function<bool()> *t_cancel = nullptr;

// The running work and the watch that stops it. Made once and never destroyed: the watch thread may still wait
// on it while the process exits.
struct Watch
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<LongWork *> works;
    int wanted = 0;
    bool started = false;
    // When the watch wakes next by itself.
    std::chrono::steady_clock::time_point wakeAt = std::chrono::steady_clock::time_point::max();
};

Watch &watch()
{
    static Watch *instance = new Watch;
    return *instance;
}

std::atomic<int> g_graceScale{1};
std::atomic<quint64> g_stops{0};

void runWatch()
{
    Watch &w = watch();
    std::unique_lock<std::mutex> locker(w.mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        auto next = now + kLongestWork;
        for (LongWork *work : w.works) {
            next = std::min(next, work->stopIfDue(now, w.wanted > 0));
            if (work->hasCancel() && !work->stopped())
                next = std::min(next, now + kCancelStep);
        }
        // With nobody waiting, only the longest work can come due, and never before a minute from now for work that
        // starts later: the bands of a render, one after another, need not wake the watch.
        w.wakeAt = w.wanted > 0 && !w.works.empty() ? now + kWatchStep : next;
        w.wake.wait_until(locker, w.wakeAt);
    }
}

} // namespace

LongWork::LongWork(std::chrono::steady_clock::duration grace, std::chrono::steady_clock::duration longest,
                   const std::function<bool()> *cancel)
    : m_cancel(cancel ? cancel : t_cancel)
{
    const auto start = std::chrono::steady_clock::now();
    m_deadline = start + grace / g_graceScale.load();
    m_longest = start + longest / g_graceScale.load();
    Watch &w = watch();
    std::lock_guard<std::mutex> locker(w.mutex);
    w.works.push_back(this);
    if (!w.started) {
        w.started = true;
        std::thread(runWatch).detach();
    }
    // Only when the watch would wake too late for this work: while the engine is wanted it is due at its grace (the
    // watch may have gone to sleep for a minute when the want came before any work).
    const auto due = std::min(w.wanted > 0 ? m_deadline : m_longest,
                              m_cancel ? start + kCancelStep : std::chrono::steady_clock::time_point::max());
    if (due < w.wakeAt)
        w.wake.notify_one();
}

LongWork::~LongWork()
{
    Watch &w = watch();
    std::lock_guard<std::mutex> locker(w.mutex);
    w.works.erase(std::find(w.works.begin(), w.works.end(), this));
}

std::chrono::steady_clock::time_point LongWork::stopIfDue(std::chrono::steady_clock::time_point now, bool wanted)
{
    if (m_cookie.abort)
        return m_longest;
    if (m_cancel && (*m_cancel)()) {
        m_cancelled.store(true);
        m_cookie.abort = 1;
        return m_longest;
    }
    const bool overran = now >= m_longest;
    if (overran || (wanted && now >= m_deadline)) {
        m_overran.store(overran);
        // MuPDF reads the flag on the working thread; the cookie is made for exactly that.
        m_cookie.abort = 1;
        g_stops.fetch_add(1);
    }
    return m_longest;
}

LongWorkCancel::LongWorkCancel(const std::function<bool()> *cancel) : m_previous(t_cancel)
{
    t_cancel = cancel;
}

LongWorkCancel::~LongWorkCancel()
{
    t_cancel = m_previous;
}

const std::function<bool()> *LongWorkCancel::current()
{
    return t_cancel;
}

std::chrono::steady_clock::duration longWorkGrace(int stops)
{
    return std::chrono::milliseconds(250 << std::clamp(stops, 0, 3));
}

} // namespace vyxengine

void VYX_WantEngine(bool want)
{
    vyxengine::Watch &w = vyxengine::watch();
    std::lock_guard<std::mutex> locker(w.mutex);
    w.wanted += want ? 1 : -1;
    if (w.wanted > 0)
        w.wake.notify_one();
}

quint64 VYX_LongWorkStops()
{
    return vyxengine::g_stops.load();
}

void VYX_SetLongWorkGraceScale(int divisor)
{
    vyxengine::g_graceScale.store(std::max(1, divisor));
}
