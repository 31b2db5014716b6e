#pragma once

#include <converter/pdfconverter.h>

#include <QList>

// What the progress callback saw; a plain function pointer carries no context, so it lives here.
struct CallbackLog
{
    QList<int> states;
    int cancelAfter = -1; // asks to cancel at this call (0-based)
    int calls = 0;
};
inline CallbackLog g_log;

inline void recordProgress(ConvertInfo state, double, bool *cancel)
{
    g_log.states.append(int(state));
    if (g_log.cancelAfter >= 0 && g_log.calls >= g_log.cancelAfter)
        *cancel = true;
    ++g_log.calls;
}
