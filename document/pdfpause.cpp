/*
 * Tells the engine when a render slice has used up its tick budget, counted from the tick taken at
 * construction.
 */
#include "document/pdfpause.h"

#include <chrono>

PDFPause::PDFPause(quint64 budget, TickSource ticks) : budget(budget), m_ticks(std::move(ticks))
{
    if (!m_ticks)
        m_ticks = &PDFPause::tickCount;
    startTick = m_ticks();
}

PDFPause::~PDFPause() = default;

bool PDFPause::needToPauseNow()
{
    if (cancelled && cancelled())
        return true;
    if (noPause)
        return false;
    const quint64 now = m_ticks();
    // With start 100 and budget 6, tick 106 still continues and 107 pauses.
    return now - startTick > budget;
}

quint32 PDFPause::tickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<quint32>(static_cast<quint64>(ms) * 60 / 1000);
}
