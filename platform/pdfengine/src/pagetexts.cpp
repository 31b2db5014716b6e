#include "pdfengine/pagetexts.h"

#include "document_p.h"
#include "enginecontext.h"
#include "imagestandins_p.h"
#include "longwork_p.h"
#include "page_p.h"
#include "pagetext_p.h"
#include "pagetexts_p.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

namespace vyxengine {

namespace {

// Page texts kept for the next search, packed (KeptText, about 12 bytes a character): a long document keeps part
// of its pages.
constexpr qint64 kKeptTextBytes = qint64(8) << 20;
// Each reader's own store (its fonts, mostly).
constexpr size_t kReaderStoreBytes = size_t(8) << 20;
// What a reader may hold, its store and cross-reference table included: a reader left alone keeps every object of
// the file (about 45 MB on a 1,600-page pdfTeX manual), and each thread has one. Its parsed objects go once they
// pass kReaderParsedBytes over what it held after the last drop (the table and the store's fonts, which the next
// pages need again); the store goes too only when that is past kReaderBytes. Dropped between pages, not after each:
// the next pages mostly use the same object streams.
constexpr qint64 kReaderBytes = VYX_PAGE_TEXT_READER_BYTES;
constexpr qint64 kReaderParsedBytes = qint64(4) << 20;
// Pages a thread takes at a time: neighbouring pages' objects sit in the same object streams, which the threads then
// do not each parse.
constexpr int kPagesPerTake = 8;

// Reader contexts allocate through these, which count each reader's bytes.
void count(void *user, qint64 delta)
{
    static_cast<std::atomic<qint64> *>(user)->fetch_add(delta, std::memory_order_relaxed);
}

void *readerMalloc(void *user, size_t size)
{
    qint64 delta = 0;
    void *block = vyxengine::sizedMalloc(size, delta);
    count(user, delta);
    return block;
}

void readerFree(void *user, void *pointer)
{
    qint64 delta = 0;
    vyxengine::sizedFree(pointer, delta);
    count(user, delta);
}

void *readerRealloc(void *user, void *old, size_t size)
{
    qint64 delta = 0;
    void *block = vyxengine::sizedRealloc(old, size, delta);
    count(user, delta);
    return block;
}

// A stream over the document's bytes for one reader: pread keeps no file position, so the readers of several
// threads share one descriptor.
struct ReadState
{
    int fd;
    int64_t size;
    unsigned char buffer[1 << 16];
};

int nextRead(fz_context *ctx, fz_stream *stm, size_t)
{
    auto *state = static_cast<ReadState *>(stm->state);
    ssize_t got = -1;
    do
        got = ::pread(state->fd, state->buffer, sizeof state->buffer, off_t(stm->pos));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the document's bytes");
    stm->rp = state->buffer;
    stm->wp = state->buffer + got;
    stm->pos += got;
    if (got == 0)
        return EOF;
    return *stm->rp++;
}

void seekRead(fz_context *, fz_stream *stm, int64_t offset, int whence)
{
    auto *state = static_cast<ReadState *>(stm->state);
    int64_t pos = offset;
    if (whence == SEEK_END)
        pos = state->size + offset;
    else if (whence == SEEK_CUR)
        pos = stm->pos + offset;
    stm->pos = std::clamp<int64_t>(pos, 0, state->size);
    stm->rp = stm->wp = state->buffer;
}

void dropRead(fz_context *ctx, void *state)
{
    fz_free(ctx, state);
}

using Chars = std::vector<PageText::Char>;

// A page text kept for the next search, in about half the bytes of its characters and unpacked to the same ones:
// the code points (16 bits each when the page has none past 0xFFFF), each character's left and right, its top and
// bottom as an index into the page's distinct pairs (a line's characters mostly share one), and the lines' lengths
// in place of the line-break characters.
class KeptText
{
public:
    // False when chars are not lines as PageText::appendChars makes them, or have too many distinct heights.
    bool pack(const Chars &chars)
    {
        size_t count = 0;
        bool wide = false;
        for (size_t i = 0; i < chars.size();) {
            const int line = int(m_lines.size());
            size_t end = i;
            while (end < chars.size() && chars[end].line == line) {
                wide = wide || chars[end].c > 0xFFFF;
                ++end;
            }
            if (end == i || end + 2 > chars.size() || chars[end].c != U'\r' || chars[end + 1].c != U'\n'
                || chars[end].line >= 0 || chars[end + 1].line >= 0)
                return false;
            m_lines.push_back(uint32_t(end - i));
            count += end - i;
            i = end + 2;
        }
        if (wide)
            m_wide.reserve(count);
        else
            m_narrow.reserve(count);
        m_xs.reserve(2 * count);
        m_ys.reserve(count);
        std::unordered_map<uint64_t, uint16_t> heights;
        uint64_t lastKey = 0;
        uint16_t lastIndex = 0;
        for (const PageText::Char &ch : chars) {
            if (ch.line < 0)
                continue;
            if (wide)
                m_wide.push_back(ch.c);
            else
                m_narrow.push_back(char16_t(ch.c));
            m_xs.push_back(ch.box.x0);
            m_xs.push_back(ch.box.x1);
            uint32_t y0 = 0;
            uint32_t y1 = 0;
            std::memcpy(&y0, &ch.box.y0, sizeof y0);
            std::memcpy(&y1, &ch.box.y1, sizeof y1);
            const uint64_t key = (uint64_t(y0) << 32) | y1;
            if (m_heights.empty() || key != lastKey) {
                if (m_heights.size() / 2 > 0xFFFF)
                    return false;
                const auto found = heights.emplace(key, uint16_t(m_heights.size() / 2));
                if (found.second) {
                    m_heights.push_back(ch.box.y0);
                    m_heights.push_back(ch.box.y1);
                }
                lastKey = key;
                lastIndex = found.first->second;
            }
            m_ys.push_back(lastIndex);
        }
        m_lines.shrink_to_fit();
        m_heights.shrink_to_fit();
        return true;
    }

    Chars unpack() const
    {
        Chars chars;
        chars.reserve(m_ys.size() + 2 * m_lines.size());
        size_t i = 0;
        for (size_t line = 0; line < m_lines.size(); ++line) {
            for (const size_t end = i + m_lines[line]; i < end; ++i) {
                const float *y = &m_heights[2 * size_t(m_ys[i])];
                const fz_rect box{m_xs[2 * i], y[0], m_xs[2 * i + 1], y[1]};
                chars.push_back(PageText::Char{m_wide.empty() ? char32_t(m_narrow[i]) : m_wide[i], int(line), box});
            }
            chars.push_back(PageText::Char{U'\r', -1, fz_empty_rect});
            chars.push_back(PageText::Char{U'\n', -1, fz_empty_rect});
        }
        return chars;
    }

    qint64 bytes() const
    {
        return qint64(sizeof(KeptText) + m_narrow.capacity() * sizeof(char16_t) + m_wide.capacity() * sizeof(char32_t)
                      + m_xs.capacity() * sizeof(float) + m_ys.capacity() * sizeof(uint16_t)
                      + m_heights.capacity() * sizeof(float) + m_lines.capacity() * sizeof(uint32_t));
    }

private:
    std::vector<char16_t> m_narrow;
    std::vector<char32_t> m_wide;
    std::vector<float> m_xs;
    std::vector<uint16_t> m_ys;
    std::vector<float> m_heights;
    std::vector<uint32_t> m_lines;
};

} // namespace

// A document of the same bytes in a context of its own: its allocations take no lock shared with other threads.
struct Reader
{
    fz_context *ctx = nullptr;
    pdf_document *doc = nullptr;
    std::atomic<qint64> *bytes = nullptr; // what ctx holds
    fz_alloc_context *alloc = nullptr;

    qint64 kept = 0; // held after the last drop

    void trim()
    {
        const qint64 held = bytes->load(std::memory_order_relaxed);
        if (held <= qMin(kReaderBytes, kept + kReaderParsedBytes))
            return;
        fz_try(ctx)
            pdf_clear_xref(ctx, doc);
        fz_catch(ctx)
            logCaughtIn(ctx, "text reader");
        if (bytes->load(std::memory_order_relaxed) > kReaderBytes - kReaderParsedBytes)
            fz_empty_store(ctx);
        kept = bytes->load(std::memory_order_relaxed);
    }
};

struct TextReaders
{
    int fd = -1;
    int64_t size = 0;
    std::string password;
    std::mutex mutex;
    std::vector<Reader> idle;
    // Kept texts by page index, the most recently used last.
    std::unordered_map<int, std::pair<KeptText, std::list<int>::iterator>> kept;
    std::list<int> order;
    qint64 keptBytes = 0;
    // What the open document's reads for texts added to it since its parsed objects were last dropped.
    qint64 openedParsedBytes = 0;

    ~TextReaders()
    {
        dropReaders();
        if (fd >= 0)
            ::close(fd);
    }

    static void drop(Reader &reader)
    {
        if (!reader.ctx)
            return;
        pdf_drop_document(reader.ctx, reader.doc);
        fz_drop_context(reader.ctx);
        delete reader.alloc;
        delete reader.bytes;
        reader = Reader();
    }

    // Drops what the idle readers parsed and keep their documents open: a new search reads the same file.
    void emptyReaders()
    {
        for (Reader &reader : idle) {
            fz_try(reader.ctx)
                pdf_clear_xref(reader.ctx, reader.doc);
            fz_catch(reader.ctx)
                logCaughtIn(reader.ctx, "text reader");
            fz_empty_store(reader.ctx);
            reader.kept = reader.bytes->load(std::memory_order_relaxed);
        }
    }

    void dropReaders()
    {
        for (Reader &reader : idle)
            drop(reader);
        idle.clear();
    }

    void forget()
    {
        dropReaders();
        kept.clear();
        order.clear();
        keptBytes = 0;
        openedParsedBytes = 0;
    }

    // Called with mutex held.
    bool takeKept(int index, Chars *chars)
    {
        auto it = kept.find(index);
        if (it == kept.end())
            return false;
        *chars = it->second.first.unpack();
        order.splice(order.end(), order, it->second.second);
        return true;
    }

    // Called with mutex held.
    void keep(int index, const Chars &chars)
    {
        if (kept.count(index))
            return;
        KeptText text;
        if (!text.pack(chars))
            return;
        const qint64 bytes = text.bytes();
        if (bytes > kKeptTextBytes / 4)
            return;
        while (keptBytes + bytes > kKeptTextBytes && !order.empty()) {
            auto old = kept.find(order.front());
            keptBytes -= old->second.first.bytes();
            kept.erase(old);
            order.pop_front();
        }
        order.push_back(index);
        kept.emplace(index, std::make_pair(std::move(text), std::prev(order.end())));
        keptBytes += bytes;
    }

    // A reader for the calling thread: an idle one, or a new one; without a document when none can be had.
    Reader take(int64_t startxref)
    {
        {
            std::lock_guard<std::mutex> locker(mutex);
            if (!idle.empty()) {
                Reader reader = idle.back();
                idle.pop_back();
                return reader;
            }
        }
        auto *bytes = new std::atomic<qint64>(0);
        auto *alloc = new fz_alloc_context{bytes, readerMalloc, readerRealloc, readerFree};
        fz_context *ctx = newOwnContext(kReaderStoreBytes, alloc);
        if (!ctx) {
            delete alloc;
            delete bytes;
            return Reader();
        }
        pdf_document *doc = nullptr;
        fz_stream *stm = nullptr;
        fz_var(doc);
        fz_var(stm);
        fz_try(ctx)
        {
            auto *state = static_cast<ReadState *>(fz_malloc(ctx, sizeof(ReadState)));
            state->fd = fd;
            state->size = size;
            stm = fz_new_stream(ctx, state, nextRead, dropRead);
            stm->seek = seekRead;
            doc = pdf_open_document_with_stream(ctx, stm);
            if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password.c_str()))
                fz_throw(ctx, FZ_ERROR_GENERIC, "the password does not open the bytes again");
            // The bytes are those the document was opened from, whose last section MuPDF found at the same place.
            if (doc->startxref != startxref)
                fz_throw(ctx, FZ_ERROR_GENERIC, "the bytes differ from the open document's");
        }
        fz_always(ctx) fz_drop_stream(ctx, stm);
        fz_catch(ctx)
        {
            logCaughtIn(ctx, "text reader");
            pdf_drop_document(ctx, doc);
            doc = nullptr;
        }
        if (!doc) {
            fz_drop_context(ctx);
            delete alloc;
            delete bytes;
            return Reader();
        }
        return Reader{ctx, doc, bytes, alloc, bytes->load()};
    }

    // Called with mutex held.
    qint64 readerBytes() const
    {
        qint64 sum = 0;
        for (const Reader &reader : idle)
            sum += reader.bytes->load(std::memory_order_relaxed);
        return sum;
    }

    void giveBack(Reader reader)
    {
        if (!reader.doc)
            return;
        std::lock_guard<std::mutex> locker(mutex);
        idle.push_back(reader);
    }
};

std::shared_ptr<TextReaders> newTextReaders(int fd, const std::string &password)
{
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto readers = std::make_shared<TextReaders>();
    readers->fd = fd;
    readers->size = int64_t(info.st_size);
    readers->password = password;
    return readers;
}

namespace {

// The document still is the bytes it was opened from: nothing changed in memory and nothing saved into it.
bool asOpened(fz_context *ctx, Document *document)
{
    int changed = 1;
    fz_var(changed);
    fz_try(ctx)
        changed = pdf_has_unsaved_changes(ctx, document->pdf());
    fz_catch(ctx)
        changed = 1;
    return !changed && document->pdf()->startxref == document->openedStartxref();
}

struct Slot
{
    Page *page = nullptr;
    bool viaReader = false;
    int objectNumber = 0;
    fz_matrix toPage = fz_identity;
    Chars chars;
    std::atomic<bool> done{false};
    // Its content ran for the longest a page's work may: read as text-less, and given up.
    bool givenUp = false;
    // How long its reading may hold the engine while somebody else needs it, as for a render; stopped so, it is not
    // read this time, and the stop counts towards giving it up.
    std::chrono::steady_clock::duration grace{};
    bool gaveWay = false;
};

// The text of one page from a reader, as PageText::parse reads it from the document: the page's own content. The
// page is not loaded as a page, which would parse its links and annotations (on a manual with an index, the
// destinations and the page tree all over the file) for nothing that the text shows.
// False when cancel stopped it, or somebody who needs the engine: the page is not read.
bool readPage(const Reader &reader, Slot &slot, const std::function<bool()> *cancel)
{
    fz_context *ctx = reader.ctx;
    pdf_document *doc = reader.doc;
    fz_stext_page *text = nullptr;
    fz_device *dev = nullptr;
    pdf_processor *proc = nullptr;
    pdf_obj *pageObj = nullptr;
    fz_var(pageObj);
    fz_var(text);
    fz_var(dev);
    fz_var(proc);
    LongWork work(slot.grace, kLongestWork, cancel);
    fz_cookie *cookie = work.cookie();
    fz_var(cookie);
    ImageStandIns standIns(ctx);
    pdf_obj *resources = nullptr;
    fz_var(resources);
    bool again = true;
    fz_var(again);
    while (again) {
        again = false;
        fz_try(ctx)
        {
            // By the open document's object number (the bytes are the same): a walk of the page tree would parse
            // its nodes' object streams again after each drop.
            pageObj = pdf_load_object(ctx, doc, slot.objectNumber);
            fz_rect box;
            fz_matrix ctm;
            pdf_page_obj_transform(ctx, pageObj, &box, &ctm);
            slot.toPage = fz_invert_matrix(ctm);
            fz_stext_options options = {};
            text = fz_new_stext_page(ctx, fz_transform_rect(box, ctm));
            dev = fz_new_stext_device(ctx, text, &options);
            proc = pdf_new_run_processor(ctx, dev, ctm, "View", nullptr, nullptr, cookie);
            resources = pdf_keep_obj(ctx, pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources)));
            pdf_process_contents(ctx, proc, doc, resources, pdf_dict_get(ctx, pageObj, PDF_NAME(Contents)), cookie);
            pdf_close_processor(ctx, proc);
            fz_close_device(ctx, dev);
        }
        fz_always(ctx)
        {
            pdf_drop_processor(ctx, proc);
            proc = nullptr;
            fz_drop_device(ctx, dev);
            dev = nullptr;
            pdf_drop_obj(ctx, pageObj);
            pageObj = nullptr;
        }
        fz_catch(ctx)
        {
            logCaughtIn(ctx, "page text");
            fz_drop_stext_page(ctx, text);
            text = nullptr;
            // Read again without the image that stopped it, if one did.
            again = resources && standIns.coverAfterFailure(resources);
        }
        pdf_drop_obj(ctx, resources);
        resources = nullptr;
    }
    if (work.stopped()) {
        fz_drop_stext_page(ctx, text);
        slot.givenUp = work.overran();
        slot.gaveWay = !work.cancelled() && !work.overran();
        return slot.givenUp;
    }
    if (text)
        PageText::appendChars(ctx, text, slot.toPage, &slot.chars);
    fz_drop_stext_page(ctx, text);
    return true;
}

// The text of one page through the open document (calling thread only); a page parsed for it alone is released
// again, so that reading texts keeps no parsed pages.
// False when cancel stopped it, or somebody who needs the engine: the page is not read.
bool readPageHere(Slot &slot, const std::function<bool()> *cancel)
{
    const bool wasParsed = slot.page->isParsed();
    PageText text(slot.page);
    {
        LongWorkCancel cancelling(cancel);
        text.parse();
    }
    slot.chars = text.chars();
    const bool gaveWay = text.gaveWay();
    if (!wasParsed)
        slot.page->release();
    // A cancelled read has no text; one that ended before the cancel came is done.
    return !gaveWay && (!slot.chars.empty() || !cancel || !(*cancel)());
}

// The text readers of an engine document; null without them.
TextReaders *textReadersOf(IDocument *document, Document **doc)
{
    *doc = document ? asDocument(document) : nullptr;
    return *doc ? (*doc)->core()->textReaders.get() : nullptr;
}

// After the readers stopped: drops what the open document parsed (only if it parsed for texts, unless `always`), and
// hands what the readers freed back to the system, which glibc keeps in the arenas of the threads that read.
void settleReaders(Document *doc, TextReaders *readers, bool always)
{
    if (always || readers->openedParsedBytes > 0) {
        doc->releaseParsedObjects(false);
        readers->openedParsedBytes = 0;
    }
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

} // namespace vyxengine

int VYX_LoadPageTexts(IDocument *document, int first, int count, QList<IPageText *> *texts,
                      const std::function<bool()> &stop, const std::function<bool()> &cancel)
{
    using namespace vyxengine;
    texts->clear();
    Document *doc = document ? asDocument(document) : nullptr;
    fz_context *ctx = context();
    if (!doc || !doc->pdf() || !ctx || first < 0)
        return 0;
    count = qMin(count, doc->getPageCount() - first);
    if (count <= 0)
        return 0;
    TextReaders *readers = doc->core()->textReaders.get();
    const bool parallel = readers && asOpened(ctx, doc);
    if (readers && !parallel)
        readers->forget();

    // What the open document parses in this call, finding the pages and reading their texts.
    AllocationMeter meter;
    std::vector<Slot> pages(static_cast<size_t>(count));
    int readerPages = 0;
    for (int i = 0; i < count; ++i) {
        Slot &slot = pages[size_t(i)];
        slot.page = static_cast<Page *>(doc->pageAt(first + i));
        if (!slot.page) {
            slot.done = true;
            continue;
        }
        if (slot.page->drawingGivenUp()) {
            // Its content took too long before: no time spent on it again.
            slot.done = true;
            continue;
        }
        if (slot.page->hasPendingParagraphs())
            continue;
        if (parallel) {
            std::lock_guard<std::mutex> locker(readers->mutex);
            if (readers->takeKept(first + i, &slot.chars)) {
                slot.done = true;
                continue;
            }
        }
        int number = 0;
        fz_var(number);
        fz_try(ctx)
            number = pdf_to_num(ctx, slot.page->obj());
        fz_catch(ctx)
            number = 0;
        if (number <= 0)
            continue;
        // The page's transform is read with its text: here it would parse the page's object in the open document.
        // A changed document is read on this thread alone, by the same walk of the page's content: loading and
        // drawing the page for its text would parse its links and record its drawing, several times the work.
        slot.viaReader = true;
        slot.objectNumber = number;
        slot.grace = slot.page->workGrace();
        ++readerPages;
    }

    // Once stop says so and the first page is read, a page still being read is left for a later call: the pages
    // read before it come back now rather than when a page that takes long ends (the first is read whatever stop
    // says, so that every call gets on).
    const std::function<bool()> cutting = [&] { return (cancel && cancel()) || (pages[0].done.load() && stop()); };
    const std::function<bool()> *cancelling = &cutting;
    // Pages only a full parse of the open document reads (changed paragraphs, or no object number), in order, here.
    bool stopped = false;
    for (Slot &slot : pages) {
        if (slot.done || slot.viaReader)
            continue;
        if ((stopped = stop()))
            break;
        if ((stopped = !readPageHere(slot, cancelling)))
            break;
        slot.done = true;
    }

    if (!stopped && readerPages > 0) {
        std::atomic<int> next{0};
        const int64_t startxref = doc->openedStartxref();
        // Each thread takes the next page to read. The calling thread reads through the open document, which has
        // its cross-reference table and fonts already, so that a reader less is made; what that parses is dropped
        // past a reader's parsed budget and at the end (the helpers never touch it).
        const Reader opened{ctx, doc->pdf()};
        auto work = [&](bool here) {
            Reader reader = here ? opened : readers->take(startxref);
            if (!reader.doc)
                return;
            bool stopped = false;
            while (!stopped) {
                const int start = next.fetch_add(kPagesPerTake);
                if (start >= count)
                    break;
                for (int i = start; i < std::min(count, start + kPagesPerTake); ++i) {
                    if ((stopped = stop()))
                        break;
                    Slot &slot = pages[size_t(i)];
                    if (!slot.viaReader)
                        continue;
                    if ((stopped = !readPage(reader, slot, cancelling)))
                        break;
                    if (!here) {
                        reader.trim();
                    } else if (parallel && readers->openedParsedBytes + meter.bytes() > kReaderParsedBytes) {
                        doc->releaseParsedObjects(false);
                        readers->openedParsedBytes = -meter.bytes();
                    }
                    slot.done = true;
                }
            }
            if (!here)
                readers->giveBack(reader);
        };
        const std::function<void(fz_context *)> job = [&work](fz_context *) { work(false); };
        const int takes = (readerPages + kPagesPerTake - 1) / kPagesPerTake;
        // Helpers read the file's bytes, which a changed document no longer is.
        const int helpers = parallel ? startHelpers(qMin(renderThreadCount(), takes) - 1, job) : 0;
        work(true);
        if (helpers > 0)
            finishHelpers();
    }
    if (parallel)
        readers->openedParsedBytes += meter.bytes();
    for (Slot &slot : pages) {
        if (slot.givenUp || slot.gaveWay)
            slot.page->noteWorkStopped(slot.givenUp);
    }

    int done = 0;
    while (done < count && pages[size_t(done)].done)
        ++done;
    texts->reserve(done);
    for (int i = 0; i < count; ++i) {
        Slot &slot = pages[size_t(i)];
        if (parallel && slot.viaReader && slot.done) {
            std::lock_guard<std::mutex> locker(readers->mutex);
            readers->keep(first + i, slot.chars);
        }
        if (i >= done)
            continue;
        if (!slot.page) {
            texts->append(nullptr);
            continue;
        }
        auto *text = new PageText(slot.page);
        text->adopt(std::move(slot.chars));
        texts->append(text);
    }
    // The end of the document: the readers and every parsed object go until the next search.
    if (parallel && first + done >= doc->getPageCount()) {
        {
            std::lock_guard<std::mutex> locker(readers->mutex);
            readers->dropReaders();
        }
        settleReaders(doc, readers, true);
    }
    return done;
}

qint64 VYX_PageTextReaderBytes(IDocument *document)
{
    using namespace vyxengine;
    Document *doc = nullptr;
    TextReaders *readers = textReadersOf(document, &doc);
    if (!readers)
        return 0;
    std::lock_guard<std::mutex> locker(readers->mutex);
    return readers->readerBytes();
}

qint64 VYX_EmptyPageTextReaders(IDocument *document)
{
    using namespace vyxengine;
    Document *doc = nullptr;
    TextReaders *readers = textReadersOf(document, &doc);
    if (!readers)
        return 0;
    qint64 held = 0;
    {
        std::lock_guard<std::mutex> locker(readers->mutex);
        readers->emptyReaders();
        held = readers->readerBytes();
    }
    // The open document keeps what renders parsed unless the texts' reads added to it.
    settleReaders(doc, readers, false);
    return held;
}
