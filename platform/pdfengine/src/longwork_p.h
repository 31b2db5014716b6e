#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <atomic>
#include <chrono>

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
    // Stopped after longest even when nobody needs the engine.
    explicit LongWork(std::chrono::steady_clock::duration grace,
                      std::chrono::steady_clock::duration longest = kLongestWork);
    ~LongWork();
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    fz_cookie *cookie() { return &m_cookie; }
    bool stopped() const { return m_cookie.abort != 0; }
    // Stopped after its longest, wanted or not.
    bool overran() const { return m_overran.load(); }

    // The watch's (under its lock): stops the work when its grace has run out by now while the engine is wanted,
    // or when it has run its longest; returns when the latter comes.
    std::chrono::steady_clock::time_point stopIfDue(std::chrono::steady_clock::time_point now, bool wanted);

private:
    fz_cookie m_cookie{};
    std::chrono::steady_clock::time_point m_deadline;
    // When its longest has gone by since the start.
    std::chrono::steady_clock::time_point m_longest;
    std::atomic<bool> m_overran{false};
};

// The grace of a page's work after it was stopped that many times: doubling from a quarter second, so that work
// that needs longer gets it in a few attempts, up to 2 s, the longest a waiter waits.
std::chrono::steady_clock::duration longWorkGrace(int stops);
// A page whose work was stopped this many times (about 20 s of work that never ended) is given up: it shows what was
// drawn by then, and later renders draw each band for its grace at most.
constexpr int kLongWorkStops = 12;

} // namespace vyxengine
