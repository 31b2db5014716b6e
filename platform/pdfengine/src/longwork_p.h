#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <atomic>
#include <chrono>
#include <functional>

namespace vyxengine {

// Work that has run this long is stopped even when nobody needs the engine, and its page is given up: a page
// that no reader draws within a minute holds a core for nothing.
constexpr std::chrono::seconds kLongestWork(60);

// Engine work that may hold the program's engine lock for long: a page's interpretation or the drawing of one band
// of a render. Known for its life to a watch that stops it once it has run for its grace while somebody else needs
// the engine (VYX_WantEngine); MuPDF asks its cookie between operators and display-list entries.
class LongWork
{
public:
    // Stopped after longest even when nobody needs the engine, and as soon as cancel (polled by the watch, from its
    // own thread, a few times a tenth of a second) says so; without one, the calling thread's LongWorkCancel.
    explicit LongWork(std::chrono::steady_clock::duration grace,
                      std::chrono::steady_clock::duration longest = kLongestWork,
                      const std::function<bool()> *cancel = nullptr);
    ~LongWork();
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    fz_cookie *cookie() { return &m_cookie; }
    bool stopped() const { return m_cookie.abort != 0; }
    // Stopped after its longest, wanted or not.
    bool overran() const { return m_overran.load(); }
    // Stopped because its cancel said so.
    bool cancelled() const { return m_cancelled.load(); }
    bool hasCancel() const { return m_cancel != nullptr; }

    // The watch's (under its lock): stops the work when its grace has run out by now while the engine is wanted,
    // or when it has run its longest; returns when the latter comes.
    std::chrono::steady_clock::time_point stopIfDue(std::chrono::steady_clock::time_point now, bool wanted);

private:
    fz_cookie m_cookie{};
    std::chrono::steady_clock::time_point m_deadline;
    // When its longest has gone by since the start.
    std::chrono::steady_clock::time_point m_longest;
    std::atomic<bool> m_overran{false};
    const std::function<bool()> *m_cancel = nullptr;
    std::atomic<bool> m_cancelled{false};
};

// For its life, the long work that starts on the calling thread without a cancel of its own is cancelled by this one
// (safe to call from any thread; null: none).
class LongWorkCancel
{
public:
    explicit LongWorkCancel(const std::function<bool()> *cancel);
    ~LongWorkCancel();
    LongWorkCancel(const LongWorkCancel &) = delete;
    LongWorkCancel &operator=(const LongWorkCancel &) = delete;

    static const std::function<bool()> *current();

private:
    const std::function<bool()> *m_previous;
};

// The grace of a page's work after it was stopped that many times: doubling from a quarter second, so that work
// that needs longer gets it in a few attempts, up to 2 s, the longest a waiter waits.
std::chrono::steady_clock::duration longWorkGrace(int stops);
// A page whose work was stopped this many times (about 20 s of work that never ended) is given up: it shows what was
// drawn by then, and later renders draw each band for its grace at most.
constexpr int kLongWorkStops = 12;

} // namespace vyxengine
