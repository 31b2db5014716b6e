#include "pdfengine/pagetexts.h"

#include "document_p.h"
#include "enginecontext.h"
#include "page_p.h"
#include "pagetext_p.h"
#include "pagetexts_p.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vyxengine {

namespace {

// Page texts kept for the next search: about 24 bytes a character, so a long document keeps part of its pages.
constexpr qint64 kKeptTextBytes = qint64(32) << 20;
// Each reader's own store (its fonts, mostly). What a reader parses stays until the end of the document is read:
// dropping it between pages (pdf_clear_xref) costs the object streams' parsing again, three times the search's time
// on a pdfTeX file, for less than half the memory.
constexpr size_t kReaderStoreBytes = size_t(16) << 20;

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

} // namespace

// A document of the same bytes in a context of its own: its allocations take no lock shared with other threads.
struct Reader
{
    fz_context *ctx = nullptr;
    pdf_document *doc = nullptr;
};

struct TextReaders
{
    int fd = -1;
    int64_t size = 0;
    std::string password;
    std::mutex mutex;
    std::vector<Reader> idle;
    // Kept texts by page index, the most recently used last.
    std::unordered_map<int, std::pair<Chars, std::list<int>::iterator>> kept;
    std::list<int> order;
    qint64 keptBytes = 0;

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
        reader = Reader();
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
    }

    // Called with mutex held.
    bool takeKept(int index, Chars *chars)
    {
        auto it = kept.find(index);
        if (it == kept.end())
            return false;
        *chars = it->second.first;
        order.splice(order.end(), order, it->second.second);
        return true;
    }

    // Called with mutex held.
    void keep(int index, const Chars &chars)
    {
        const qint64 bytes = qint64(chars.size() * sizeof(PageText::Char));
        if (bytes > kKeptTextBytes / 4 || kept.count(index))
            return;
        while (keptBytes + bytes > kKeptTextBytes && !order.empty()) {
            auto old = kept.find(order.front());
            keptBytes -= qint64(old->second.first.size() * sizeof(PageText::Char));
            kept.erase(old);
            order.pop_front();
        }
        order.push_back(index);
        kept.emplace(index, std::make_pair(chars, std::prev(order.end())));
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
        fz_context *ctx = newOwnContext(kReaderStoreBytes);
        if (!ctx)
            return Reader();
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
            return Reader();
        }
        return Reader{ctx, doc};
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
};

// The text of one page from a reader, as PageText::parse reads it from the document: the page's own content.
void readPage(const Reader &reader, int index, Slot &slot)
{
    fz_context *ctx = reader.ctx;
    pdf_document *doc = reader.doc;
    pdf_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_device *dev = nullptr;
    fz_var(page);
    fz_var(text);
    fz_var(dev);
    fz_try(ctx)
    {
        page = pdf_load_page(ctx, doc, index);
        if (pdf_to_num(ctx, page->obj) != slot.objectNumber)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the reader's page list differs");
        fz_stext_options options = {};
        text = fz_new_stext_page(ctx, fz_bound_page(ctx, &page->super));
        dev = fz_new_stext_device(ctx, text, &options);
        fz_run_page_contents(ctx, &page->super, dev, fz_identity, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    fz_catch(ctx)
    {
        logCaughtIn(ctx, "page text");
        fz_drop_stext_page(ctx, text);
        text = nullptr;
    }
    if (text)
        PageText::appendChars(text, slot.toPage, &slot.chars);
    fz_drop_stext_page(ctx, text);
}

// The text of one page through the open document (calling thread only); a page parsed for it alone is released
// again, so that reading texts keeps no parsed pages.
void readPageHere(Slot &slot)
{
    const bool wasParsed = slot.page->isParsed();
    PageText text(slot.page);
    text.parse();
    slot.chars = text.chars();
    if (!wasParsed)
        slot.page->release();
}

} // namespace

} // namespace vyxengine

int VYX_LoadPageTexts(IDocument *document, int first, int count, QList<IPageText *> *texts,
                      const std::function<bool()> &stop)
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

    std::vector<Slot> pages(static_cast<size_t>(count));
    int readerPages = 0;
    for (int i = 0; i < count; ++i) {
        Slot &slot = pages[size_t(i)];
        slot.page = static_cast<Page *>(doc->pageAt(first + i));
        if (!slot.page) {
            slot.done = true;
            continue;
        }
        if (!parallel || slot.page->hasPendingParagraphs())
            continue;
        {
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
        slot.viaReader = true;
        slot.objectNumber = number;
        slot.toPage = fz_invert_matrix(slot.page->pageCtm());
        ++readerPages;
    }

    // Pages only the open document can read (changed paragraphs, or no reader), in order, here.
    bool stopped = false;
    for (Slot &slot : pages) {
        if (slot.done || slot.viaReader)
            continue;
        if ((stopped = stop()))
            break;
        readPageHere(slot);
        slot.done = true;
    }

    if (!stopped && readerPages > 0) {
        std::atomic<int> next{0};
        const int64_t startxref = doc->openedStartxref();
        // Each thread takes the next page to read; the calling thread reads with the open document when it gets
        // no reader (the helpers never touch it).
        auto work = [&](bool here) {
            Reader reader = readers->take(startxref);
            if (!reader.doc && !here)
                return;
            for (;;) {
                if (stop())
                    break;
                const int i = next++;
                if (i >= count)
                    break;
                Slot &slot = pages[size_t(i)];
                if (!slot.viaReader)
                    continue;
                if (reader.doc)
                    readPage(reader, first + i, slot);
                else
                    readPageHere(slot);
                slot.done = true;
            }
            readers->giveBack(reader);
        };
        const std::function<void(fz_context *)> job = [&work](fz_context *) { work(false); };
        const int helpers = startHelpers(qMin(renderThreadCount(), readerPages) - 1, job);
        work(true);
        if (helpers > 0)
            finishHelpers();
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
    // The end of the document: the readers' parsed objects go until the next search.
    if (parallel && first + done >= doc->getPageCount()) {
        std::lock_guard<std::mutex> locker(readers->mutex);
        readers->dropReaders();
    }
    return done;
}
