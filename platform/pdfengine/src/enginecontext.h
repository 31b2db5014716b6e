#pragma once

#include <QtGlobal>

#include <functional>

extern "C" {
#include <mupdf/fitz.h>
}

namespace vyxengine {

// The one MuPDF context of the process; null before VYX_Init and after VYX_UnInit.
fz_context *context();

// Writes "where: <MuPDF's caught message>" into the engine log. Call it inside fz_catch.
void logCaught(const char *where);
// The same for a cloned context.
void logCaughtIn(fz_context *ctx, const char *where);

// A context for another thread while an engine call waits for it: it shares the store, the caches and the locks of
// the engine context and has its own exception stack. Owned by the caller (fz_drop_context) and dropped before the
// engine call returns. Null before VYX_Init or when it cannot be made.
fz_context *cloneContext();

// A context of its own for work apart from the engine's documents: no locks (MuPDF takes its allocation lock around
// every malloc and free of a context with locks, so threads sharing one wait on each other), a store of storeBytes,
// messages into the engine log, allocations through alloc (null: MuPDF's default). Used by one thread at a time;
// owned by the caller (fz_drop_context). Null when it cannot be made.
fz_context *newOwnContext(size_t storeBytes, const fz_alloc_context *alloc = nullptr);

// The size of a huge page, which large blocks ask for: each small page is a fault when first touched.
constexpr size_t kHugePage = size_t(2) << 20;

// Allocation for allocators that count what they hold: delta gets the bytes the call added (negative when it freed),
// as malloc_usable_size tells them. Blocks of kHugePage and more ask for huge pages.
void *sizedMalloc(size_t size, qint64 &delta);
void *sizedRealloc(void *old, size_t size, qint64 &delta);
void sizedFree(void *pointer, qint64 &delta);

// Threads that draw the bands of one render, the calling thread included.
int renderThreadCount();
// Starts job on up to count of the render helper threads, each passing its own cloned context, and returns how many
// started (0: the caller does the work alone); finishHelpers() waits for them. Inside one engine call only; job must
// outlive the wait.
int startHelpers(int count, const std::function<void(fz_context *)> &job);
void finishHelpers();
// Ends the render helper threads and drops their contexts; before the engine context goes.
void shutdownRenderThreads();
// Frees what the engine keeps for reuse (pixel buffers, MuPDF's store); called under the engine lock when a document
// closes.
void dropKeptMemory();
// Counts the open documents (under the engine lock): pixel buffers are kept for reuse only while one is open.
void noteDocumentOpened();
void noteDocumentClosed();

// Counts the bytes MuPDF allocates minus those it frees on this thread while the meter lives (a meter running outside
// it counts them too). Not to be made inside fz_try.
class AllocationMeter
{
public:
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter &) = delete;
    AllocationMeter &operator=(const AllocationMeter &) = delete;
    qint64 bytes() const { return m_bytes; }

private:
    qint64 m_bytes = 0;
    qint64 *m_outer;
};

} // namespace vyxengine
