#include "pdfengine/vyxengine.h"

#include "enginecontext.h"
#include "paragraph_p.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

namespace {

fz_context *g_ctx = nullptr;
QString g_logFolder;
QMutex g_logMutex;
std::atomic<int> g_renderThreads{0};

// MuPDF's own locks. Contexts cloned for render threads share the store, the glyph cache and the font library with
// the engine context; MuPDF clones a context only when it was made with these. A lock spins a little before it
// sleeps: MuPDF holds them for a few instructions (a glyph cache look-up, a reference count) but render threads
// take them tens of thousands of times a page, and sleeping on every clash cost more processor time than the extra
// threads saved. The spin is ours over plain mutexes, and only once a context has been cloned: until then no other
// thread can hold them, and glibc takes a plain mutex without an atomic operation while the process has one thread
// (its adaptive mutexes never do), which spared a twentieth of the time a page takes to parse and draw alone.
pthread_mutex_t g_mupdfLocks[FZ_LOCK_MAX];
constexpr int kLockSpins = 100;
std::atomic<bool> g_contextCloned{false};

// The engine's contexts allocate through these: the bytes a thread takes while a meter runs on it
// (vyxengine::AllocationMeter) are counted, which is what a page's parsed content really holds, as the process's
// resident size cannot tell once freed memory is being reused.
thread_local qint64 *t_meter = nullptr;

void meter(qint64 delta)
{
    if (t_meter)
        *t_meter += delta;
}

void *countedMalloc(void *, size_t size)
{
    qint64 delta = 0;
    void *block = vyxengine::sizedMalloc(size, delta);
    meter(delta);
    return block;
}

void countedFree(void *, void *pointer)
{
    qint64 delta = 0;
    vyxengine::sizedFree(pointer, delta);
    meter(delta);
}

void *countedRealloc(void *, void *old, size_t size)
{
    qint64 delta = 0;
    void *block = vyxengine::sizedRealloc(old, size, delta);
    meter(delta);
    return block;
}

fz_alloc_context g_allocator = {nullptr, countedMalloc, countedRealloc, countedFree};

void initMupdfLocks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (pthread_mutex_t &mutex : g_mupdfLocks)
            pthread_mutex_init(&mutex, nullptr);
    });
}

void lockMupdf(void *, int lock)
{
    pthread_mutex_t *mutex = &g_mupdfLocks[lock];
    for (int spin = g_contextCloned.load(std::memory_order_relaxed) ? 0 : kLockSpins; spin < kLockSpins; ++spin) {
        if (pthread_mutex_trylock(mutex) == 0)
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    pthread_mutex_lock(mutex);
}

void unlockMupdf(void *, int lock)
{
    pthread_mutex_unlock(&g_mupdfLocks[lock]);
}

const fz_locks_context g_lockCallbacks = {nullptr, lockMupdf, unlockMupdf};

void writeLogLine(const QString &line)
{
    QMutexLocker locker(&g_logMutex);
    if (g_logFolder.isEmpty())
        return;
    QFile file(g_logFolder + QStringLiteral("/engine.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-ddThh:mm:ss_zzz ")) + line;
    file.write(stamped.toUtf8());
    file.write("\n");
}

// Makes the missing folders along path owner-only (0700): the log names the user's files and quotes their
// damage.
bool mkPrivatePath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype slash = 0;
    for (;;) {
        slash = clean.indexOf(QLatin1Char('/'), slash + 1);
        const QString level = slash < 0 ? clean : clean.left(slash);
        if (!QFileInfo(level).isDir() &&
            !QDir().mkdir(level, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            !QFileInfo(level).isDir())
            return false;
        if (slash < 0)
            return true;
    }
}

// MuPDF reports through callbacks; its warnings (missing ICC support and the like) belong in the engine log.
void onMupdfError(void *, const char *message)
{
    writeLogLine(QStringLiteral("error: ") + QString::fromUtf8(message));
}

void onMupdfWarning(void *, const char *message)
{
    writeLogLine(QStringLiteral("warning: ") + QString::fromUtf8(message));
}

} // namespace

vyxengine::AllocationMeter::AllocationMeter() : m_outer(t_meter)
{
    t_meter = &m_bytes;
}

vyxengine::AllocationMeter::~AllocationMeter()
{
    t_meter = m_outer;
    if (m_outer)
        *m_outer += m_bytes;
}

namespace vyxengine {

namespace {

// Blocks of kHugePage and more (a long file's cross-reference table, page images) are backed by huge pages where the
// system grants them on request: on a virtual machine a fault costs tens of microseconds, which for a table of
// 100,000 objects came to a good part of the open.
void adviseHugePages(unsigned char *block, size_t size)
{
    if (size < kHugePage)
        return;
    const auto start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + size) & ~uintptr_t(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

// A block's size is what malloc says it holds, not a word kept in front of it: a page's parse makes hundreds of
// thousands of small objects, and such a word each took a seventh more memory, every fresh page of it a fault.
void *sizedMalloc(size_t size, qint64 &delta)
{
    auto *block = static_cast<unsigned char *>(std::malloc(size));
    if (!block)
        return nullptr;
    const size_t held = malloc_usable_size(block);
    adviseHugePages(block, held);
    delta += qint64(held);
    return block;
}

void sizedFree(void *pointer, qint64 &delta)
{
    if (!pointer)
        return;
    delta -= qint64(malloc_usable_size(pointer));
    std::free(pointer);
}

void *sizedRealloc(void *old, size_t size, qint64 &delta)
{
    if (!old)
        return sizedMalloc(size, delta);
    if (size == 0) {
        sizedFree(old, delta);
        return nullptr;
    }
    const size_t before = malloc_usable_size(old);
    auto *moved = static_cast<unsigned char *>(std::realloc(old, size));
    if (!moved)
        return nullptr;
    const size_t held = malloc_usable_size(moved);
    if (held > before)
        adviseHugePages(moved, held);
    delta += qint64(held) - qint64(before);
    return moved;
}

fz_context *context()
{
    return g_ctx;
}

void logCaught(const char *where)
{
    logCaughtIn(g_ctx, where);
}

void logCaughtIn(fz_context *ctx, const char *where)
{
    writeLogLine(QString::fromUtf8(where) + QStringLiteral(": ") + QString::fromUtf8(fz_caught_message(ctx)));
}

fz_context *cloneContext()
{
    if (!g_ctx)
        return nullptr;
    g_contextCloned.store(true);
    fz_context *clone = fz_clone_context(g_ctx);
    if (!clone)
        return nullptr;
    // A clone starts with MuPDF's default message callbacks, which print to stderr.
    fz_set_error_callback(clone, onMupdfError, nullptr);
    fz_set_warning_callback(clone, onMupdfWarning, nullptr);
    return clone;
}

fz_context *newOwnContext(size_t storeBytes, const fz_alloc_context *alloc)
{
    fz_context *ctx = fz_new_context(alloc, nullptr, storeBytes);
    if (!ctx)
        return nullptr;
    fz_set_error_callback(ctx, onMupdfError, nullptr);
    fz_set_warning_callback(ctx, onMupdfWarning, nullptr);
    return ctx;
}

int renderThreadCount()
{
    const int set = g_renderThreads.load();
    if (set > 0)
        return set;
    // Asked once: the library reads it from /sys on every call, and every render asks.
    static const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return cores;
}

} // namespace vyxengine

void VYX_SetLogPath(const char *utf8Folder)
{
    QString folder = QString::fromUtf8(utf8Folder ? utf8Folder : "");
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!folder.isEmpty())
        mkPrivatePath(folder);
    QMutexLocker locker(&g_logMutex);
    g_logFolder = folder;
}

bool VYX_Init()
{
    if (g_ctx)
        return true;
    initMupdfLocks();
    g_ctx = fz_new_context(&g_allocator, &g_lockCallbacks, FZ_STORE_DEFAULT);
    if (!g_ctx) {
        writeLogLine(QStringLiteral("cannot create the engine context"));
        return false;
    }
    fz_set_error_callback(g_ctx, onMupdfError, nullptr);
    fz_set_warning_callback(g_ctx, onMupdfWarning, nullptr);
    fz_try(g_ctx)
        fz_register_document_handlers(g_ctx);
    fz_catch(g_ctx)
    {
        writeLogLine(QStringLiteral("cannot register document handlers: ") + QString::fromUtf8(fz_caught_message(g_ctx)));
        fz_drop_context(g_ctx);
        g_ctx = nullptr;
        return false;
    }
    writeLogLine(QStringLiteral("engine initialised, MuPDF ") + QStringLiteral(FZ_VERSION));
    return true;
}

void VYX_UnInit()
{
    if (!g_ctx)
        return;
    vyxengine::shutdownRenderThreads();
    vyxengine::releaseParaUndoItems();
    fz_drop_context(g_ctx);
    g_ctx = nullptr;
    writeLogLine(QStringLiteral("engine uninitialised"));
}

void VYX_LogPrint(const QString &line)
{
    writeLogLine(line);
}

bool VYX_IsInitialized()
{
    return g_ctx != nullptr;
}

void VYX_SetRenderThreadCount(int count)
{
    g_renderThreads.store(qMax(0, count));
}

int VYX_GetRenderThreadCount()
{
    return vyxengine::renderThreadCount();
}
