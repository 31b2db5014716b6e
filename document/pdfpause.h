#pragma once

#include <pdfengine/pdsdktypes.h>

#include <QtGlobal>

#include <functional>

// Time budget of one render slice, asked by the engine between bands. Ticks are 1/60 s of a monotonic clock,
// taken as 32 bits like the system tick counter, so a wrap since the start reads as "over budget".
class PDFPause : public IPDF_Pause
{
public:
    using TickSource = std::function<quint32()>;

    explicit PDFPause(quint64 budget, TickSource ticks = {});
    bool needToPauseNow() override;
    ~PDFPause() override;

    // Monotonic ticks of 1/60 s since an arbitrary start, truncated to 32 bits.
    static quint32 tickCount();

    quint64 budget = 0;
    quint64 startTick = 0;
    bool noPause = false;
    // When given and true, the render stops at its next pause point whatever its budget: its task was cancelled,
    // and the render asked for instead waits for this one's engine lock.
    std::function<bool()> cancelled;

private:
    TickSource m_ticks;
};
