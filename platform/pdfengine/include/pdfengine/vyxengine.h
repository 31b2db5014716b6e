#pragma once

#include <QString>

// Process-wide entry points of the document engine.
// VYX_Init must run before any other engine call and VYX_UnInit after the last one; both are called with the
// program's engine lock held or before any other thread uses the engine.

// Sets the folder of the engine's own log ("engine.log"). May be called before VYX_Init; UTF-8 path.
void VYX_SetLogPath(const char *utf8Folder);

// Sets the folder of the private copies that documents opened with VYX_OPEN_SNAPSHOT read from (removed from the
// folder as soon as made, so nothing is left behind). Unset or unusable: the system's temporary folder. Any thread.
void VYX_SetSnapshotFolder(const QString &folder);
QString VYX_SnapshotFolder();

// Creates the shared engine context. Returns true on success; a second call is a no-op that returns true.
bool VYX_Init();

// Drops the engine context. Safe to call when VYX_Init was never called or failed.
void VYX_UnInit();

// Writes one line into the engine's log (no-op when no log folder was set).
void VYX_LogPrint(const QString &line);

// True between a successful VYX_Init and VYX_UnInit.
bool VYX_IsInitialized();

// Threads that draw the bands of one large render at the same time, the calling thread among them; a render uses
// fewer when it has less than about 2 million pixels for each. The others are made on first use and wait idle
// between renders until VYX_UnInit. 0 (or less) restores the default, the number of cores up to 4. Any thread;
// applies from the next render call.
void VYX_SetRenderThreadCount(int count);
int VYX_GetRenderThreadCount();

// Says that a thread needs the engine (it waits for the program's engine lock, or has work queued for it) or no
// longer does. While anybody does, engine work done under the lock for a render (a page interpreted, a band drawn)
// is stopped once it has run for its grace: a quarter second at first, doubling each time the same page was
// stopped, up to 2 s. A stopped render goes on at its next call from where it stood (a page's interpretation starts
// again); a page stopped many times is no longer drawn. Calls come in pairs. Any thread.
void VYX_WantEngine(bool want);
// Counts the stops so far.
quint64 VYX_LongWorkStops();
// Counts the pages parsed (loaded as pages) so far. Any thread.
quint64 VYX_PageLoads();
// Divides every grace from now on (tests; 1, the default, restores it).
void VYX_SetLongWorkGraceScale(int divisor);
