#include "pdfengine/irender.h"

#include "pdfengine/pdsdktypes.h"
#include "matrix_p.h"
#include "longwork_p.h"
#include "page_p.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QMutex>
#include <QMutexLocker>

namespace vyxengine {

namespace {

// The least work worth a render thread of its own: about 2 million pixels, a quarter of a US Letter page at 300 dpi.
// Measured on text pages, where MuPDF's glyph cache lock is shared by every thread: smaller renders (a page on
// screen) drew slower with helpers than without.
constexpr qint64 kPixelsPerThread = qint64(1) << 21;

// Drawing time that a render spends alone before it takes helpers, and the least time left for each helper. A text
// page at 300 dpi draws in about 4 ms (twice that on a busy machine), of which helpers saved nothing while costing
// half as much processor time again in MuPDF's shared locks and wake-ups; pages with images or shadings (15 ms and
// more) drew two to three times faster with three helpers. The pixels cannot tell the two apart, the time of the
// bands drawn so far can.
constexpr std::chrono::microseconds kHelperWork{6000};

// Bitmaps above this many bytes are refused rather than attempted.
constexpr qint64 kMaxBitmapBytes = qint64(1) << 31;

class RenderContext final : public IRenderContext
{
public:
    void setPage(IPage *page, const IMatrix *matrix) override
    {
        m_page = static_cast<Page *>(page);
        m_matrix = Matrix::of(matrix);
    }
    void release() override { delete this; }

    Page *page() const { return m_page; }
    fz_matrix matrix() const { return m_matrix; }

private:
    Page *m_page = nullptr;
    fz_matrix m_matrix = fz_identity;
};

// Freed pixel buffers kept for the next bitmaps. Large buffers come straight from the system (mmap) and cost a page
// fault per 4 KiB on first touch every time; renders come in runs of similar sizes, so reusing a few buffers saves
// most of that. Bitmaps are released from any thread (the program's images own them), hence the lock.
class BufferPool
{
public:
    ~BufferPool()
    {
        for (const Buffer &buffer : m_free)
            deallocate(buffer.data, buffer.bytes);
    }

    // A buffer of at least bytes; *capacity is what it holds, to be given back with it.
    uchar *take(size_t bytes, size_t *capacity)
    {
        QMutexLocker locker(&m_mutex);
        for (size_t i = 0; i < m_free.size(); ++i) {
            // A buffer up to twice the size asked for will do; a much larger one would hold memory idle.
            if (m_free[i].bytes >= bytes && m_free[i].bytes / 2 <= bytes) {
                uchar *data = m_free[i].data;
                *capacity = m_free[i].bytes;
                m_kept -= m_free[i].bytes;
                m_free.erase(m_free.begin() + qsizetype(i));
                return data;
            }
        }
        locker.unlock();
        *capacity = bytes;
        return allocate(bytes);
    }

    void give(uchar *data, size_t bytes)
    {
        if (!data)
            return;
        QMutexLocker locker(&m_mutex);
        // With no document open nothing will take it: an image let go after the last close (a result still
        // queued at the close) returns its memory instead of waiting here for the next document.
        if (bytes < kSmallest || bytes > kMaxKept || m_openDocuments == 0) {
            locker.unlock();
            deallocate(data, bytes);
            return;
        }
        m_free.push_back({data, bytes});
        m_kept += bytes;
        while (m_free.size() > kCount || m_kept > kMaxKept) {
            m_kept -= m_free.front().bytes;
            deallocate(m_free.front().data, m_free.front().bytes);
            m_free.erase(m_free.begin());
        }
    }

    void noteDocuments(int change)
    {
        QMutexLocker locker(&m_mutex);
        m_openDocuments = qMax(0, m_openDocuments + change);
    }

    int openDocuments()
    {
        QMutexLocker locker(&m_mutex);
        return m_openDocuments;
    }

    // Frees the kept buffers: once a document closes, its renders are over.
    void clear()
    {
        std::vector<Buffer> dropped;
        {
            QMutexLocker locker(&m_mutex);
            dropped.swap(m_free);
            m_kept = 0;
        }
        for (const Buffer &buffer : dropped)
            deallocate(buffer.data, buffer.bytes);
    }

private:
    struct Buffer
    {
        uchar *data;
        size_t bytes;
    };

    // Large buffers are mapped from the system and unmapped when freed. From malloc they would raise glibc's mmap
    // threshold after the first free and then come from the render threads' arenas, which keep them after they are
    // freed. In huge pages where the system gives them on request: the first touch of a fresh buffer otherwise takes
    // a page fault per 4 KiB (8,000 for a page at 300 dpi), which cost more than whitening it.
    static uchar *allocate(size_t bytes)
    {
        if (bytes >= kMapped) {
            const size_t rounded = mappedSize(bytes);
            void *data = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED)
                return nullptr;
#ifdef MADV_HUGEPAGE
            madvise(data, rounded, MADV_HUGEPAGE);
#endif
            return static_cast<uchar *>(data);
        }
        return static_cast<uchar *>(std::malloc(bytes));
    }
    static void deallocate(uchar *data, size_t bytes)
    {
        if (!data)
            return;
        if (bytes >= kMapped)
            munmap(data, mappedSize(bytes));
        else
            std::free(data);
    }
    static constexpr size_t kMapped = 2 * kHugePage;
    static size_t mappedSize(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
    static constexpr size_t kSmallest = size_t(1) << 20; // below this malloc reuses memory well by itself
    // Two buffers of a fit-width page on a large screen, or one of a page at print resolution (an A4 page at 300 dpi
    // takes 35 MB): enough for the renders' runs of similar sizes, little held idle next to the page images. A run
    // of pages at 300 dpi whose buffer is not kept spent a quarter of its time in the system's zeroing of fresh pages.
    static constexpr size_t kMaxKept = size_t(48) << 20;
    static constexpr size_t kCount = 2;
    QMutex m_mutex;
    std::vector<Buffer> m_free;
    size_t m_kept = 0;
    int m_openDocuments = 0;
};

BufferPool &bufferPool()
{
    static BufferPool pool;
    return pool;
}

class DIBitmap final : public IDIBitmap
{
public:
    // An opaque bitmap is white from the start, but whitened lazily: the renderer whitens each band just before it
    // draws it, on the thread drawing it and while the rows are in that core's cache, and whatever is left is
    // whitened when the pixels are first asked for.
    DIBitmap(uchar *data, size_t capacity, int format, int width, int height)
        : m_data(data), m_capacity(capacity), m_format(format), m_width(width), m_height(height),
          m_whiteFrom(format == VYX_BITMAP_BGRX ? 0 : height)
    {
    }
    ~DIBitmap() override { bufferPool().give(m_data, m_capacity); }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    int stride() const override { return m_width * 4; }
    uchar *buffer() override
    {
        whitenRows(m_height);
        return m_data;
    }
    void fill(quint32 argb) override
    {
        if (m_format == VYX_BITMAP_BGRX)
            argb |= 0xFF000000u;
        m_whiteFrom = m_height;
        const size_t count = size_t(m_width) * size_t(m_height);
        const uchar byte = uchar(argb & 0xFF);
        if (argb == quint32(byte) * 0x01010101u) {
            memset(m_data, byte, count * 4);
            return;
        }
        quint32 *p = reinterpret_cast<quint32 *>(m_data);
        std::fill(p, p + count, argb);
    }
    int format() const override { return m_format; }
    QImage::Format imageFormat() const override
    {
        return m_format == VYX_BITMAP_BGRX ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    }
    void release() override { delete this; }

    // For the renderer: the pixels as they are, and the first row that may not be white yet (rows above it hold
    // white or drawing).
    uchar *pixels() { return m_data; }
    int whiteFrom() const { return m_whiteFrom; }
    void setWhiteFrom(int row) { m_whiteFrom = qBound(m_whiteFrom, row, m_height); }
    // For bands drawn again from row on, an opaque bitmap only: white again from there (lazily).
    void redrawFrom(int row) { m_whiteFrom = qBound(0, qMin(m_whiteFrom, row), m_height); }
    // For a render that starts over: an opaque bitmap is white again (lazily), a transparent one clear.
    void startOver()
    {
        if (m_format == VYX_BITMAP_BGRX)
            m_whiteFrom = 0;
        else
            memset(m_data, 0, size_t(m_width) * size_t(m_height) * 4);
    }

private:
    void whitenRows(int end)
    {
        if (m_whiteFrom >= end)
            return;
        memset(m_data + qsizetype(m_whiteFrom) * stride(), 0xFF, size_t(end - m_whiteFrom) * size_t(stride()));
        m_whiteFrom = end;
    }

    uchar *m_data;
    size_t m_capacity; // the buffer's bytes, at least the pixels'
    int m_format;
    int m_width;
    int m_height;
    int m_whiteFrom;
};

class FGERDevice final : public IFGERDevice
{
public:
    void attach(IDIBitmap *bitmap) override { m_bitmap = static_cast<DIBitmap *>(bitmap); }
    void release() override { delete this; }
    DIBitmap *bitmap() const { return m_bitmap; }

private:
    DIBitmap *m_bitmap = nullptr;
};

// Bands of about a quarter million pixels (a megabyte): small enough to stay in the processor's cache while every
// object crossing the band is drawn, which makes banded drawing no slower than drawing the page at once, and large
// enough that re-walking the display list per band costs little.
int bandHeightFor(int width, int height)
{
    const int rows = int((qint64(1) << 18) / qMax(1, width));
    return qBound(64, rows, qMax(64, height));
}

// Overran: stopped after the longest any work may run.
enum class BandResult { Drawn, Failed, Stopped, Overran };

// Draws one band of the list into the rows of buffer it covers, whitening first those from whiteFrom down. The
// pixmap spans those rows only, so threads drawing different bands of one buffer never touch each other's pixels.
// With a grace, a waiter for the engine lock may stop the band once it has run that long; it stops by itself after
// longest.
BandResult drawBand(fz_context *ctx, const PageDrawing *drawing, fz_matrix transform, uchar *buffer, int stride,
                    const fz_irect &band, int whiteFrom, std::chrono::steady_clock::duration grace,
                    std::chrono::steady_clock::duration longest)
{
    std::optional<LongWork> work;
    if (grace.count() > 0)
        work.emplace(grace, longest);
    if (band.y1 > whiteFrom) {
        const int from = qMax(band.y0, whiteFrom);
        memset(buffer + qsizetype(from) * stride, 0xFF, size_t(band.y1 - from) * size_t(stride));
    }
    fz_pixmap *pixmap = nullptr;
    fz_device *dev = nullptr;
    fz_var(pixmap);
    fz_var(dev);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_bgr(ctx), band, nullptr, 1,
                                                  buffer + qsizetype(band.y0) * stride);
        // The device takes the identity when the run carries the matrix.
        dev = fz_new_draw_device(ctx, fz_identity, pixmap);
        drawing->run(ctx, dev, transform, fz_rect_from_irect(band), true, work ? work->cookie() : nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx)
    {
        if (!work || !work->stopped())
            logCaughtIn(ctx, "render band");
        ok = false;
    }
    if (work && work->stopped())
        return work->overran() ? BandResult::Overran : BandResult::Stopped;
    return ok ? BandResult::Drawn : BandResult::Failed;
}

// The bands of one render call, shared by the threads drawing them. A thread that takes a band draws it to the
// end, so when all have stopped the bands drawn are exactly those before `next`.
struct BandWork
{
    const PageDrawing *drawing = nullptr;
    fz_matrix transform = fz_identity;
    uchar *buffer = nullptr;
    int whiteFrom = 0;
    int stride = 0;
    int width = 0;
    int height = 0;
    int bandHeight = 1;
    int bandCount = 0;
    // Zero when the bands cannot be stopped.
    std::chrono::steady_clock::duration grace{};
    std::chrono::steady_clock::duration longest = kLongestWork;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    // The first band a waiter stopped; bandCount while none was.
    std::atomic<int> firstStopped{0};
    std::atomic<bool> overran{false};

    fz_irect band(int index) const
    {
        const int y0 = index * bandHeight;
        return fz_make_irect(0, y0, width, int(qMin<qint64>(height, qint64(y0) + bandHeight)));
    }

    // Takes and draws bands until none is left or the work stops; with a pause object, asks it after each band, and
    // before that calls afterBand, if given.
    void drawBands(fz_context *ctx, IPDF_Pause *pause, const std::function<void()> &afterBand = {})
    {
        while (!stop.load()) {
            const int index = next.fetch_add(1);
            if (index >= bandCount)
                break;
            const BandResult result =
                drawBand(ctx, drawing, transform, buffer, stride, band(index), whiteFrom, grace, longest);
            if (result == BandResult::Stopped || result == BandResult::Overran) {
                if (result == BandResult::Overran)
                    overran.store(true);
                int first = firstStopped.load();
                while (index < first && !firstStopped.compare_exchange_weak(first, index)) {
                }
                stop.store(true);
                break;
            }
            if (result == BandResult::Failed) {
                failed.store(true);
                stop.store(true);
                break;
            }
            if (afterBand)
                afterBand();
            if (pause && next.load() < bandCount && pause->needToPauseNow()) {
                stop.store(true);
                break;
            }
        }
    }

    int bandsDrawn() const { return qMin(next.load(), bandCount); }
};

// Helper threads for banded renders, each with a context of its own cloned from the engine's. They are made when
// a render first wants them and then wait idle between renders: making threads (and their stacks) for every render
// cost more than a small page takes to draw. Serves one render call at a time (the engine lock sees to that); ended
// by VYX_UnInit before the engine context goes.
class HelperPool
{
public:
    // Starts job on count helpers, each passing its own context, and returns at once with the number started
    // (fewer when threads or contexts cannot be had); finish() waits for them. job must outlive that wait.
    int start(int count, const std::function<void(fz_context *)> &job)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Busy with another render (callers that break the one-engine-call-at-a-time rule): draw alone.
        if (m_job)
            return 0;
        while (int(m_workers.size()) < count && addWorker()) {
        }
        const int helpers = qMin(count, int(m_workers.size()));
        if (helpers <= 0)
            return 0;
        m_job = &job;
        m_wanted = helpers;
        m_running = helpers;
        ++m_round;
        m_wake.notify_all();
        return helpers;
    }

    void finish()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_done.wait(locker, [this] { return m_running == 0; });
        m_job = nullptr;
    }

    // At exit without VYX_UnInit: the threads end, their contexts are left to the exit.
    ~HelperPool()
    {
        stopThreads();
    }

    void shutdown()
    {
        stopThreads();
        for (Worker &worker : m_workers)
            fz_drop_context(worker.context);
        m_workers.clear();
        m_quit = false;
    }

private:
    void stopThreads()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_quit = true;
            m_wake.notify_all();
        }
        for (Worker &worker : m_workers) {
            if (worker.thread.joinable())
                worker.thread.join();
        }
    }

    struct Worker
    {
        std::thread thread;
        fz_context *context;
    };

    // Called with m_mutex held.
    bool addWorker()
    {
        fz_context *clone = cloneContext();
        if (!clone)
            return false;
        const int index = int(m_workers.size());
        try {
            m_workers.push_back({std::thread([this, index, clone] { work(index, clone); }), clone});
        } catch (const std::exception &) {
            fz_drop_context(clone);
            return false;
        }
        return true;
    }

    void work(int index, fz_context *ctx)
    {
        quint64 seen = 0;
        std::unique_lock<std::mutex> locker(m_mutex);
        for (;;) {
            m_wake.wait(locker, [&] { return m_quit || (m_round != seen && index < m_wanted); });
            if (m_quit)
                return;
            seen = m_round;
            const std::function<void(fz_context *)> *job = m_job;
            locker.unlock();
            (*job)(ctx);
            locker.lock();
            if (--m_running == 0)
                m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Worker> m_workers;
    const std::function<void(fz_context *)> *m_job = nullptr;
    quint64 m_round = 0;
    int m_wanted = 0;
    int m_running = 0;
    bool m_quit = false;
};

HelperPool &helperPool()
{
    static HelperPool pool;
    return pool;
}

class ProgressiveRenderer final : public IProgressiveRenderer
{
public:
    int start(IRenderContext *context, IFGERDevice *device, const VYX_RenderOptions &options, IPDF_Pause *pause,
              int reserved) override;
    int continueRender(IPDF_Pause *pause) override;
    int getStatus() const override { return m_status; }
    int finishedRows() const override { return m_finishedRows; }
    bool incomplete() const override { return m_incomplete; }
    void release() override { delete this; }

private:
    int run(IPDF_Pause *pause);
    // No drawing to go on with: paused when the page's interpretation was stopped for a waiter and may be tried
    // again, else failed.
    int withoutDrawing();

    int m_status = VYX_RENDER_READY;
    Page *m_page = nullptr;
    std::shared_ptr<const PageDrawing> m_drawing;
    DIBitmap *m_bitmap = nullptr;
    fz_matrix m_transform = fz_identity;
    int m_nextBand = 0;
    int m_bandHeight = 256;
    int m_height = 0;
    int m_width = 0;
    int m_finishedRows = 0;
    bool m_incomplete = false;
    // The calling thread's drawing time and bands while it draws alone, over the calls of one render.
    std::chrono::steady_clock::duration m_aloneTime{};
    int m_aloneBands = 0;
};

int ProgressiveRenderer::start(IRenderContext *context, IFGERDevice *device, const VYX_RenderOptions &,
                               IPDF_Pause *pause, int)
{
    m_drawing.reset();
    m_page = nullptr;
    m_bitmap = nullptr;
    m_nextBand = 0;
    m_finishedRows = 0;
    m_incomplete = false;
    m_aloneTime = {};
    m_aloneBands = 0;
    m_status = VYX_RENDER_FAILED;
    RenderContext *rc = static_cast<RenderContext *>(context);
    FGERDevice *dev = static_cast<FGERDevice *>(device);
    if (!rc || !dev || !rc->page() || !dev->bitmap())
        return m_status;
    Page *page = rc->page();
    m_page = page;
    DIBitmap *bitmap = dev->bitmap();
    m_bitmap = bitmap;
    m_width = bitmap->width();
    m_height = bitmap->height();
    m_bandHeight = bandHeightFor(m_width, m_height);
    // The list is in MuPDF's page space; the caller's matrix starts from PDF page space.
    m_transform = fz_concat(fz_invert_matrix(page->pageCtm()), rc->matrix());
    // The page is interpreted once; every band replays its drawing.
    m_drawing = page->drawing(true);
    if (!m_drawing)
        return withoutDrawing();
    m_status = VYX_RENDER_PAUSED;
    return run(pause);
}

int ProgressiveRenderer::withoutDrawing()
{
    if (m_page->interpretationStopped() && !m_page->drawingGivenUp())
        return m_status = VYX_RENDER_PAUSED;
    m_bitmap = nullptr;
    m_page = nullptr;
    return m_status = VYX_RENDER_FAILED;
}

int ProgressiveRenderer::continueRender(IPDF_Pause *pause)
{
    if (m_status != VYX_RENDER_PAUSED)
        return m_status;
    // The page changed while the render was paused (a paragraph edited), or its interpretation was stopped: it
    // starts over with what the page shows now.
    if (!m_drawing || m_drawing->version != m_page->drawingVersion()) {
        m_drawing = m_page->drawing(true);
        if (!m_drawing)
            return withoutDrawing();
        m_nextBand = 0;
        m_finishedRows = 0;
        m_aloneTime = {};
        m_aloneBands = 0;
        m_bitmap->startOver();
    }
    return run(pause);
}

int ProgressiveRenderer::run(IPDF_Pause *pause)
{
    BandWork work;
    work.drawing = m_drawing.get();
    work.transform = m_transform;
    work.buffer = m_bitmap->pixels();
    work.whiteFrom = m_bitmap->whiteFrom();
    work.stride = m_width * 4;
    work.width = m_width;
    work.height = m_height;
    work.bandHeight = m_bandHeight;
    work.bandCount = int((qint64(m_height) + m_bandHeight - 1) / m_bandHeight);
    work.next.store(m_nextBand);
    work.firstStopped.store(work.bandCount);
    // A stopped band is drawn again from white, which only an opaque bitmap can be made again.
    if (m_bitmap->format() == VYX_BITMAP_BGRX)
        work.grace = m_page->workGrace();
    // A page given up gets no more than its grace a band, waiters or not: its first stop ends the render.
    if (m_page->drawingGivenUp())
        work.longest = work.grace;

    // Helpers from the pool take bands from the same counter while the calling thread draws too, on the engine's
    // context; only the calling thread asks the pause object. Each thread gets at least kPixelsPerThread of what is
    // left: below that, waking helpers and sharing MuPDF's locks with them cost more than they draw. Within that, the
    // calling thread draws alone until kHelperWork has gone by, and then takes a helper for each kHelperWork that
    // the bands left would take at the pace so far: a light page is done before any helper is woken.
    const qint64 pixelsLeft = qint64(m_width) * (m_height - qMin<qint64>(m_height, qint64(m_nextBand) * m_bandHeight));
    const int threads = int(qMin<qint64>(renderThreadCount(), qMax<qint64>(1, pixelsLeft / kPixelsPerThread)));
    const int maxHelpers = qMax(0, qMin(threads, work.bandCount - m_nextBand) - 1);
    const std::function<void(fz_context *)> job = [&work](fz_context *ctx) { work.drawBands(ctx, nullptr); };
    bool helped = false;
    auto since = std::chrono::steady_clock::now();
    const std::function<void()> afterBand = [&] {
        if (helped)
            return;
        const auto now = std::chrono::steady_clock::now();
        m_aloneTime += now - since;
        since = now;
        ++m_aloneBands;
        const int left = work.bandCount - qMin(work.next.load(), work.bandCount);
        if (m_aloneTime < kHelperWork || left < 2)
            return;
        const auto timeLeft = m_aloneTime / m_aloneBands * left;
        const int helpers = int(qMin<qint64>(qMin(maxHelpers, left - 1), timeLeft / kHelperWork));
        helped = helpers > 0 && helperPool().start(helpers, job) > 0;
    };
    work.drawBands(vyxengine::context(), pause, maxHelpers > 0 ? afterBand : std::function<void()>());
    if (helped)
        helperPool().finish();

    m_nextBand = qMin(work.bandsDrawn(), work.firstStopped.load());
    const bool stopped = work.firstStopped.load() < work.bandCount;
    if (stopped)
        m_page->noteWorkStopped(work.overran.load());
    if (work.failed.load()) {
        m_status = VYX_RENDER_FAILED;
        m_finishedRows = 0;
    } else if (stopped && m_page->drawingGivenUp()) {
        // Given up: the page shows what its bands drew by then, the stopped ones as far as they got; the bands no
        // thread took stay white.
        m_bitmap->setWhiteFrom(int(qMin<qint64>(m_height, qint64(work.bandsDrawn()) * m_bandHeight)));
        m_finishedRows = m_height;
        m_incomplete = true;
        m_status = VYX_RENDER_DONE;
    } else {
        // The bands after the stopped one that other threads finished are drawn again too.
        if (stopped)
            m_bitmap->redrawFrom(int(qMin<qint64>(m_height, qint64(m_nextBand) * m_bandHeight)));
        m_finishedRows = int(qMin<qint64>(m_height, qint64(m_nextBand) * m_bandHeight));
        m_bitmap->setWhiteFrom(m_finishedRows);
        if (m_nextBand < work.bandCount)
            return m_status = VYX_RENDER_PAUSED;
        m_status = VYX_RENDER_DONE;
        m_incomplete = m_drawing->cut;
    }
    // Done or failed: the bitmap is the caller's again.
    m_bitmap = nullptr;
    m_drawing.reset();
    m_page = nullptr;
    return m_status;
}

} // namespace

int startHelpers(int count, const std::function<void(fz_context *)> &job)
{
    return count > 0 ? helperPool().start(count, job) : 0;
}

void finishHelpers()
{
    helperPool().finish();
}

void shutdownRenderThreads()
{
    helperPool().shutdown();
}

void noteDocumentOpened()
{
    bufferPool().noteDocuments(1);
}

void noteDocumentClosed()
{
    bufferPool().noteDocuments(-1);
}

void dropKeptMemory()
{
    bufferPool().clear();
    // Decoded images, fonts and other resources of the closed document; whatever another open document still
    // holds is referenced and stays.
    if (fz_context *ctx = context())
        fz_empty_store(ctx);
#ifdef __GLIBC__
    // glibc keeps what the last document freed (its objects, display lists, fonts) in the arena of the thread that
    // read it, for good: a caller that closes on its own thread would stay at its peak.
    if (bufferPool().openDocuments() == 0)
        malloc_trim(0);
#endif
}

} // namespace vyxengine

IRenderContext *VYX_CreateRenderContext()
{
    return new vyxengine::RenderContext();
}

IDIBitmap *VYX_CreateDIBitmap(int format, int width, int height)
{
    if ((format != VYX_BITMAP_BGRA && format != VYX_BITMAP_BGRX) || width <= 0 || height <= 0)
        return nullptr;
    const qint64 bytes = qint64(width) * qint64(height) * 4;
    if (bytes > vyxengine::kMaxBitmapBytes)
        return nullptr;
    size_t capacity = 0;
    uchar *data = vyxengine::bufferPool().take(size_t(bytes), &capacity);
    if (!data)
        return nullptr;
    return new vyxengine::DIBitmap(data, capacity, format, width, height);
}

IFGERDevice *VYX_CreateFGERDevice()
{
    return new vyxengine::FGERDevice();
}

IProgressiveRenderer *VYX_CreateProgressiveRenderer()
{
    return new vyxengine::ProgressiveRenderer();
}
