#include "pdfengine/jobtext.h"

#include "pdfengine/vyxengine.h"

#include "document_p.h"
#include "filestream_p.h"
#include "longwork_p.h"
#include "pagetext_p.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void onReaderError(void *, const char *message)
{
    VYX_LogPrint(QStringLiteral("job error: ") + QString::fromUtf8(message));
}

void onReaderWarning(void *, const char *message)
{
    VYX_LogPrint(QStringLiteral("job warning: ") + QString::fromUtf8(message));
}

void logCaught(fz_context *ctx, const char *where)
{
    VYX_LogPrint(QString::fromUtf8(where) + QStringLiteral(": ") + QString::fromUtf8(fz_caught_message(ctx)));
}

struct PageOut
{
    bool done = false;
    JobResult result = JobResult::Ok;
    QByteArray text;
};

// What the reading threads share with the writing one.
struct Shared
{
    QByteArray input;
    QByteArray password;
    int first = 0;
    int last = 0;
    int chunk = 1;
    std::atomic<int> next{0};
    fz_cookie cookie = {};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PageOut> pages;
    int running = 0;
    JobResult openResult = JobResult::Ok;
};

// Opens the document on ctx as JobDocument::open does, its first and last page loaded so that a repair they
// cause numbers the pages as there.
JobResult openHere(fz_context *ctx, Shared &shared, int first, int last, fz_document **docOut)
{
    fz_document *doc = nullptr;
    int authenticated = 1;
    int count = 0;
    fz_var(doc);
    fz_var(authenticated);
    fz_var(count);
    fz_try(ctx)
    {
        doc = vyxengine::openAnyDocument(ctx, shared.input.constData());
        if (fz_needs_password(ctx, doc))
            authenticated = fz_authenticate_password(ctx, doc, shared.password.constData());
        else if (!shared.password.isEmpty())
            authenticated |= fz_authenticate_password(ctx, doc, shared.password.constData());
        if (authenticated) {
            pdf_document *pdf = pdf_specifics(ctx, doc);
            count = pdf ? vyxengine::settlePageCount(ctx, pdf) : fz_count_pages(ctx, doc);
            if (count > 0) {
                fz_drop_page(ctx, vyxengine::loadPageChecked(ctx, doc, 0));
                fz_drop_page(ctx, vyxengine::loadPageChecked(ctx, doc, count - 1));
            }
        }
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job text open");
        fz_drop_document(ctx, doc);
        return JobResult::Damaged;
    }
    if (!authenticated || first < 0 || last >= count) {
        fz_drop_document(ctx, doc);
        return authenticated ? JobResult::NoPages : JobResult::NeedsPassword;
    }
    *docOut = doc;
    return JobResult::Ok;
}

// Whether line continues the printed line before it in its block: MuPDF starts a line of its own at every wide gap
// (a table's cells, a contents entry's leaders and page number), though the words still sit on one row.
bool sameRow(const fz_stext_line *before, const fz_stext_line *line)
{
    if (line->wmode != 0 || before->wmode != 0 || line->dir.x != before->dir.x || line->dir.y != before->dir.y ||
        line->dir.x != 1 || line->dir.y != 0)
        return false;
    const float middle = (line->bbox.y0 + line->bbox.y1) / 2;
    return middle > before->bbox.y0 && middle < before->bbox.y1 && line->bbox.x0 >= before->bbox.x1 - 0.5f;
}

// The page's text: a line per printed line, an empty line after each block. Throws.
void writePrintedLines(fz_context *ctx, fz_output *out, const fz_stext_page *text)
{
    for (const fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (const fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            if (!line->first_char)
                continue;
            for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next)
                fz_write_rune(ctx, out, ch->c);
            const fz_stext_line *next = line->next;
            if (next && next->first_char && sameRow(line, next)) {
                if (line->last_char->c != ' ' && next->first_char->c != ' ')
                    fz_write_byte(ctx, out, ' ');
            } else {
                fz_write_byte(ctx, out, '\n');
            }
        }
        fz_write_byte(ctx, out, '\n');
    }
}

// One page's text into *text, its right-to-left lines in reading order.
JobResult textOfPage(fz_context *ctx, fz_document *doc, int index, fz_cookie *cookie, QByteArray *text)
{
    fz_buffer *buffer = nullptr;
    fz_output *output = nullptr;
    fz_stext_page *stext = nullptr;
    fz_device *dev = nullptr;
    fz_page *page = nullptr;
    JobResult result = JobResult::Ok;
    // The job's cancel reaches a page that never ends; the page stops by itself after the longest a page may take,
    // its text then as far as it got.
    const std::function<bool()> cancelled = [cookie] { return cookie->abort != 0; };
    vyxengine::LongWork work(vyxengine::kLongestWork, vyxengine::kLongestWork, &cancelled);
    fz_cookie *pageCookie = work.cookie();
    fz_var(pageCookie);
    fz_var(buffer);
    fz_var(output);
    fz_var(stext);
    fz_var(dev);
    fz_var(page);
    fz_var(result);
    fz_try(ctx)
    {
        buffer = fz_new_buffer(ctx, 8192);
        output = fz_new_output_with_buffer(ctx, buffer);
        page = vyxengine::loadPageChecked(ctx, doc, index);
        // The text writer's own options.
        fz_stext_options options;
        fz_parse_stext_options(ctx, &options, "");
        stext = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
        dev = fz_new_stext_device(ctx, stext, &options);
        fz_run_page(ctx, page, dev, fz_identity, pageCookie);
        fz_close_device(ctx, dev);
        vyxengine::readableSymbols(ctx, stext);
        vyxengine::putInReadingOrder(stext);
        writePrintedLines(ctx, output, stext);
        fz_close_output(ctx, output);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_stext_page(ctx, stext);
        fz_drop_output(ctx, output);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job text page");
        result = fz_caught(ctx) == FZ_ERROR_ABORT ? JobResult::Cancelled : JobResult::Damaged;
    }
    if (result == JobResult::Ok && (cookie->abort || work.cancelled()))
        result = JobResult::Cancelled;
    if (result == JobResult::Ok && work.stopped())
        VYX_LogPrint(QStringLiteral("job page %1 takes too long: done as far as it got").arg(index + 1));
    if (result == JobResult::Ok) {
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        text->append(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    fz_drop_buffer(ctx, buffer);
    return result;
}

// A reading thread: takes the next page until none is left or the job stops.
void readPages(Shared *shared)
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_document *doc = nullptr;
    JobResult opened = JobResult::Damaged;
    if (ctx) {
        fz_set_error_callback(ctx, onReaderError, nullptr);
        fz_set_warning_callback(ctx, onReaderWarning, nullptr);
        fz_try(ctx)
            fz_register_document_handlers(ctx);
        fz_catch(ctx)
            logCaught(ctx, "job text context");
        opened = openHere(ctx, *shared, shared->first, shared->last, &doc);
    }
    const int total = shared->last - shared->first + 1;
    // Runs of neighbouring pages: their objects sit in the same object streams, which each thread then parses
    // once instead of every thread parsing all of them.
    while (doc && !shared->cookie.abort) {
        const int start = shared->next.fetch_add(shared->chunk);
        if (start >= total)
            break;
        const int end = std::min(total, start + shared->chunk);
        for (int i = start; i < end && !shared->cookie.abort; ++i) {
            QByteArray text;
            const JobResult result = textOfPage(ctx, doc, shared->first + i, &shared->cookie, &text);
            std::lock_guard<std::mutex> locker(shared->mutex);
            PageOut &out = shared->pages[size_t(i)];
            out.text = std::move(text);
            out.result = result;
            out.done = true;
            shared->changed.notify_all();
        }
    }
    if (ctx) {
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
    std::lock_guard<std::mutex> locker(shared->mutex);
    if (opened != JobResult::Ok && shared->openResult == JobResult::Ok)
        shared->openResult = opened;
    --shared->running;
    shared->changed.notify_all();
}

} // namespace

JobResult VYX_WriteJobText(const QString &input, const QByteArray &password, const QString &path, int first,
                           int last, int threads, const JobProgress &progress)
{
    if (first < 0 || last < first)
        return JobResult::NoPages;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return JobResult::WriteFailed;
    const int total = last - first + 1;
    if (threads <= 0)
        threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    threads = std::min(threads, total);

    Shared shared;
    shared.input = QFile::encodeName(input);
    shared.password = password;
    shared.first = first;
    shared.last = last;
    shared.pages.resize(size_t(total));
    shared.chunk = std::max(1, total / (threads * 4));
    shared.running = threads;
    std::vector<std::thread> readers;
    readers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t)
        readers.emplace_back(readPages, &shared);

    // Pages are written in order as they come; a page's text is dropped once written.
    JobResult result = JobResult::Ok;
    for (int i = 0; i < total && result == JobResult::Ok; ++i) {
        QByteArray text;
        {
            std::unique_lock<std::mutex> locker(shared.mutex);
            shared.changed.wait(locker, [&] { return shared.pages[size_t(i)].done || shared.running == 0; });
            PageOut &out = shared.pages[size_t(i)];
            if (!out.done)
                result = shared.openResult != JobResult::Ok ? shared.openResult : JobResult::Damaged;
            else
                result = out.result;
            text = std::move(out.text);
            out.text = QByteArray();
        }
        if (result != JobResult::Ok)
            break;
        // A form feed parts the pages, as in a printer's text.
        if (i > 0)
            text.prepend('\f');
        if (file.write(text) != text.size())
            result = JobResult::WriteFailed;
        else if (progress && !progress(i + 1, total))
            result = JobResult::Cancelled;
    }
    shared.cookie.abort = 1;
    for (std::thread &reader : readers)
        reader.join();
    if (result == JobResult::Ok && !file.flush())
        result = JobResult::WriteFailed;
    file.close();
    return result;
}
