#include "pdfengine/jobdocument.h"

#include "pdfengine/vyxengine.h"

#include "document_p.h"
#include "filestream_p.h"
#include "imagestandins_p.h"
#include "docxfeed_p.h"
#include "longwork_p.h"
#include "pagetext_p.h"
#include "pdfimage_p.h"
#include "ruledevice_p.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegion>
#include <QRegularExpression>
#include <QtEndian>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// Job contexts go to the engine log like the engine's own, tagged so the two can be told apart.
void onJobError(void *, const char *message)
{
    VYX_LogPrint(QStringLiteral("job error: ") + QString::fromUtf8(message));
}

void onJobWarning(void *, const char *message)
{
    VYX_LogPrint(QStringLiteral("job warning: ") + QString::fromUtf8(message));
}

fz_context *newJobContext()
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return nullptr;
    fz_set_error_callback(ctx, onJobError, nullptr);
    fz_set_warning_callback(ctx, onJobWarning, nullptr);
    fz_try(ctx)
        fz_register_document_handlers(ctx);
    fz_catch(ctx)
    {
        fz_drop_context(ctx);
        return nullptr;
    }
    return ctx;
}

// Owns one job context; the context goes last, after everything made in it.
struct ContextHolder
{
    fz_context *ctx = newJobContext();
    ~ContextHolder()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

void logCaught(fz_context *ctx, const char *where)
{
    VYX_LogPrint(QString::fromUtf8(where) + QStringLiteral(": ") + QString::fromUtf8(fz_caught_message(ctx)));
}

JobResult caughtResult(fz_context *ctx)
{
    return fz_caught(ctx) == FZ_ERROR_ABORT ? JobResult::Cancelled : JobResult::Damaged;
}

// One page's work in a job: stopped after the longest a page may take (the engine's for a page's work unless given),
// the page then being what was done by then.
struct PageWork
{
    explicit PageWork(std::chrono::steady_clock::duration longest = vyxengine::kLongestWork) : work(longest, longest) {}
    vyxengine::LongWork work;
    fz_cookie *cookie() { return work.cookie(); }
    // Logged once the work is done: the page is incomplete.
    void note(int index)
    {
        if (work.stopped())
            VYX_LogPrint(QStringLiteral("job page %1 takes too long: done as far as it got").arg(index + 1));
    }
};

// The text that run (given the device to draw into) draws on a page of mediabox; the rules it draws in *rules if
// given. Throws.
template <typename Run>
fz_stext_page *collectText(fz_context *ctx, fz_rect mediabox, const fz_stext_options *options,
                           std::vector<fz_rect> *rules, const Run &run)
{
    fz_stext_page *text = fz_new_stext_page(ctx, mediabox);
    fz_device *dev = nullptr;
    fz_device *ruleDev = nullptr;
    fz_var(dev);
    fz_var(ruleDev);
    fz_try(ctx)
    {
        dev = fz_new_stext_device(ctx, text, options);
        if (rules)
            ruleDev = vyxengine::newRuleDevice(ctx, dev, fz_identity, rules);
        run(ruleDev ? ruleDev : dev);
        if (ruleDev)
            fz_close_device(ctx, ruleDev);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, ruleDev);
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        fz_drop_stext_page(ctx, text);
        fz_rethrow(ctx);
    }
    return text;
}

// fz_new_stext_page_from_page with a cookie.
fz_stext_page *newPageText(fz_context *ctx, fz_page *page, const fz_stext_options *options, fz_cookie *cookie,
                           std::vector<fz_rect> *rules = nullptr)
{
    return collectText(ctx, fz_bound_page(ctx, page), options, rules, [&](fz_device *dev) {
        fz_run_page_contents(ctx, page, dev, fz_identity, cookie);
    });
}

// The quarter turn (clockwise, degrees: 0, 90, 180 or 270) after which most of the letters of text read from left
// to right. A page printed sideways (a landscape table on a portrait sheet, or a /Rotate that turns the page but not
// its text) reads in rows only turned back; text written in columns (vertical writing) has no say.
int readingTurn(const fz_stext_page *text)
{
    qsizetype letters[4] = {0, 0, 0, 0}; // running right, down, left, up
    for (const fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (const fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            if (line->wmode != 0)
                continue;
            const int way = std::fabs(line->dir.x) >= std::fabs(line->dir.y) ? (line->dir.x >= 0 ? 0 : 2)
                                                                             : (line->dir.y >= 0 ? 1 : 3);
            for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next)
                letters[way] += ch->c != ' ' ? 1 : 0;
        }
    }
    int most = 0;
    for (int way = 1; way < 4; ++way) {
        if (letters[way] > letters[most])
            most = way;
    }
    // Text running down turns back by three quarters, text running up by one.
    static const int turns[4] = {0, 270, 180, 90};
    return turns[most];
}

// The page of bounds turned by degrees (clockwise), its top left at the origin again; the turned bounds in *turned.
fz_matrix turnedPage(fz_rect bounds, int degrees, fz_rect *turned)
{
    fz_matrix m = fz_rotate(float(degrees));
    const fz_rect box = fz_transform_rect(bounds, m);
    m = fz_concat(m, fz_translate(-box.x0, -box.y0));
    *turned = fz_transform_rect(bounds, m);
    return m;
}

// The text of the page of bounds recorded in list, drawn through ctm; the rules it draws in *rules if given. Throws.
fz_stext_page *listText(fz_context *ctx, fz_display_list *list, fz_rect bounds, fz_matrix ctm,
                        const fz_stext_options *options, std::vector<fz_rect> *rules = nullptr)
{
    return collectText(ctx, fz_transform_rect(bounds, ctm), options, rules, [&](fz_device *dev) {
        fz_run_display_list(ctx, list, dev, ctm, fz_infinite_rect, nullptr);
    });
}

// How to draw the page of bounds recorded in list so that most of its text reads from left to right, the page so
// turned in *turned. Throws.
fz_matrix readingPlace(fz_context *ctx, fz_rect bounds, fz_display_list *list, fz_rect *turned)
{
    fz_stext_page *text = listText(ctx, list, bounds, fz_identity, nullptr);
    const int degrees = readingTurn(text);
    fz_drop_stext_page(ctx, text);
    return turnedPage(bounds, degrees, turned);
}

// Whether a box (of no area, too) touches the shown box.
bool touches(const fz_rect &box, const fz_rect &shown)
{
    return box.x1 >= shown.x0 && box.x0 <= shown.x1 && box.y1 >= shown.y0 && box.y0 <= shown.y1;
}

// Takes out of a text line the characters whose boxes lie wholly outside the shown box; true when some are left.
// A character is judged by its box (the font's full height), not by its ink: a line the crop edge cuts through stays
// whole, as search finds it, rather than falling apart into the letters whose ink reaches over the edge.
bool keepShownChars(fz_stext_line *line, const fz_rect &shown)
{
    fz_stext_char *first = nullptr;
    fz_stext_char *last = nullptr;
    fz_rect box = fz_empty_rect;
    for (fz_stext_char *ch = line->first_char; ch;) {
        fz_stext_char *next = ch->next;
        const fz_rect r = fz_rect_from_quad(ch->quad);
        if (touches(r, shown)) {
            (last ? last->next : first) = ch;
            last = ch;
            box = fz_union_rect(box, r);
        }
        ch = next;
    }
    if (last)
        last->next = nullptr;
    line->first_char = first;
    line->last_char = last;
    if (first)
        line->bbox = box;
    return first != nullptr;
}

// Takes out of text what lies wholly outside the page's shown box (its media box cut by its crop box, the text's
// media box): characters, the lines and text blocks left empty, and pictures.
void dropHidden(fz_context *ctx, fz_stext_page *text)
{
    const fz_rect shown = text->mediabox;
    fz_stext_block *block = text->first_block;
    while (block) {
        fz_stext_block *next = block->next;
        bool hidden = false;
        if (block->type == FZ_STEXT_BLOCK_IMAGE) {
            hidden = !touches(block->bbox, shown);
        } else if (block->type == FZ_STEXT_BLOCK_TEXT) {
            fz_rect box = fz_empty_rect;
            for (fz_stext_line *line = block->u.t.first_line; line;) {
                fz_stext_line *nextLine = line->next;
                if (keepShownChars(line, shown)) {
                    box = fz_union_rect(box, line->bbox);
                } else {
                    (line->prev ? line->prev->next : block->u.t.first_line) = nextLine;
                    (nextLine ? nextLine->prev : block->u.t.last_line) = line->prev;
                }
                line = nextLine;
            }
            hidden = !block->u.t.first_line;
            if (!hidden)
                block->bbox = box;
        }
        if (hidden) {
            (block->prev ? block->prev->next : text->first_block) = next;
            (next ? next->prev : text->last_block) = block->prev;
            if (block->type == FZ_STEXT_BLOCK_IMAGE)
                fz_drop_image(ctx, block->u.i.image);
        }
        block = next;
    }
}

// A job's read of one page's structured text (flags as fz_stext_options), bounded as any page's work; the page's
// bounds in *bounds if given. With upright, the page is read turned so that most of its text reads from left to
// right (readingTurn), *bounds then the turned page's. Null when it cannot be read, logged with where and *failed
// saying why.
fz_stext_page *readJobPageText(fz_context *ctx, fz_document *doc, int index, int flags, const char *where,
                               JobResult *failed, fz_rect *bounds = nullptr, std::vector<fz_rect> *rules = nullptr,
                               bool upright = false)
{
    fz_stext_page *stext = nullptr;
    fz_page *page = nullptr;
    fz_display_list *list = nullptr;
    fz_device *dev = nullptr;
    fz_var(stext);
    fz_var(page);
    fz_var(list);
    fz_var(dev);
    PageWork work;
    fz_cookie *cookie = work.cookie();
    fz_var(cookie);
    fz_try(ctx)
    {
        page = vyxengine::loadPageChecked(ctx, doc, index);
        if (bounds)
            *bounds = fz_bound_page(ctx, page);
        // Text the page's crop box cuts away is not shown, so not read either.
        fz_stext_options options = {flags, 1.0f};
        if (upright) {
            // The page is read once, then its text taken the way it reads.
            const fz_rect box = fz_bound_page(ctx, page);
            list = fz_new_display_list(ctx, box);
            dev = fz_new_list_device(ctx, list);
            fz_run_page_contents(ctx, page, dev, fz_identity, cookie);
            fz_close_device(ctx, dev);
            fz_rect turned;
            const fz_matrix turn = readingPlace(ctx, box, list, &turned);
            stext = listText(ctx, list, box, turn, &options, rules);
            if (bounds)
                *bounds = turned;
        } else {
            stext = newPageText(ctx, page, &options, cookie, rules);
        }
        dropHidden(ctx, stext);
        vyxengine::readableSymbols(ctx, stext);
        // Right-to-left text reads as it does on screen, whatever the order its letters were drawn in.
        vyxengine::putInReadingOrder(stext);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_display_list(ctx, list);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        fz_drop_stext_page(ctx, stext);
        logCaught(ctx, where);
        *failed = caughtResult(ctx);
        return nullptr;
    }
    work.note(index);
    return stext;
}

bool keepGoing(const JobProgress &progress, int done, int total)
{
    return !progress || progress(done, total);
}

// Maps points of a layer page (PDF space, origin bottom-left, layerBox) onto the page as shown (the rotated view
// that was rendered and recognised), then back into the page's own PDF space.
fz_matrix layerToPage(fz_rect layerBox, fz_rect shownBox, fz_matrix pageCtm)
{
    const float lw = layerBox.x1 - layerBox.x0;
    const float lh = layerBox.y1 - layerBox.y0;
    const float sw = shownBox.x1 - shownBox.x0;
    const float sh = shownBox.y1 - shownBox.y0;
    // Layer space to shown space: flip y, then scale to the shown box.
    fz_matrix m = fz_make_matrix(sw / lw, 0, 0, -sh / lh, shownBox.x0 - layerBox.x0 * sw / lw,
                                 shownBox.y0 + layerBox.y1 * sh / lh);
    return fz_concat(m, fz_invert_matrix(pageCtm));
}

// One page of doc through the writer; with docx, through the docx feed, which records there the page and the
// pictures it hands over. Kept apart from the loops that call it: a longjmp inside a loop body would leave its
// counters undefined.
// A PDF page may be no smaller than 3 points each way, nor larger than 14,400; a picture of a few pixels, or of
// very many, would otherwise make one.
constexpr float kMinPageSide = 3;
constexpr float kMaxPageSide = 14400;

// The page written for bounds when its sides must lie within the limits of a PDF page: a page too large scaled down
// and a short side widened, the drawing scaled without distortion and centred on it (place). Throws for a page
// without size.
fz_rect limitedPage(fz_context *ctx, fz_rect bounds, fz_matrix *place)
{
    const float width = bounds.x1 - bounds.x0;
    const float height = bounds.y1 - bounds.y0;
    if (width <= 0 || height <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "page without size");
    const float shrink = qMin(1.0f, qMin(kMaxPageSide / width, kMaxPageSide / height));
    const float pageWidth = qMin(qMax(width * shrink, kMinPageSide), kMaxPageSide);
    const float pageHeight = qMin(qMax(height * shrink, kMinPageSide), kMaxPageSide);
    const float scale = qMin(pageWidth / width, pageHeight / height);
    *place = fz_concat(fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(scale, scale)),
                       fz_translate((pageWidth - width * scale) / 2, (pageHeight - height * scale) / 2));
    return fz_make_rect(0, 0, pageWidth, pageHeight);
}

// fz_new_display_list_from_page with a cookie. A page that an image it cannot load stopped is read again without
// that image (standIns holds the stand-ins). Throws.
fz_display_list *recordPage(fz_context *ctx, fz_page *page, fz_cookie *cookie, vyxengine::ImageStandIns &standIns)
{
    fz_display_list *list = nullptr;
    fz_device *dev = nullptr;
    bool again = true;
    fz_var(list);
    fz_var(dev);
    fz_var(again);
    while (again) {
        again = false;
        fz_try(ctx)
        {
            list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
            dev = fz_new_list_device(ctx, list);
            fz_run_page(ctx, page, dev, fz_identity, cookie);
            fz_close_device(ctx, dev);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, dev);
            dev = nullptr;
        }
        fz_catch(ctx)
        {
            fz_drop_display_list(ctx, list);
            list = nullptr;
            const int code = fz_caught(ctx);
            char message[256];
            fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
            if (!standIns.coverAfterFailure(page))
                fz_throw(ctx, code, "%s", message);
            again = true;
        }
    }
    return list;
}

// With limitSize, a page beyond the limits of a PDF page is brought within them (limitedPage). With pdfImages, the
// writer is a PDF one and is handed its images as a PDF must hold them (pdfimage_p.h). With whole (always for docx),
// the page is read in full before the writer sees it, so that a page that cannot be read fails with the writer
// untouched and the job may go on.
JobResult runPageInto(fz_context *ctx, fz_document_writer *writer, fz_document *doc, int index,
                      vyxengine::DocxRecord *docx = nullptr, bool limitSize = false, bool pdfImages = false,
                      bool whole = false)
{
    fz_page *page = nullptr;
    fz_device *feed = nullptr;
    fz_display_list *list = nullptr;
    PageWork work;
    fz_cookie *cookie = work.cookie();
    fz_var(page);
    fz_var(feed);
    fz_var(list);
    fz_var(cookie);
    vyxengine::ImageStandIns standIns(ctx);
    fz_try(ctx)
    {
        page = vyxengine::loadPageChecked(ctx, doc, index);
        fz_matrix place = fz_identity;
        fz_rect bounds = fz_bound_page(ctx, page);
        if (limitSize)
            bounds = limitedPage(ctx, bounds, &place);
        if (whole || docx)
            list = recordPage(ctx, page, cookie, standIns);
        fz_device *dev = nullptr;
        if (docx) {
            // The writer flows a page's text in rows and puts text of any other direction into turned boxes, which
            // readers place off a page of sideways text: it gets the page turned to where its text reads upright,
            // the section keeping the page's shape as it is shown.
            fz_rect turned;
            place = readingPlace(ctx, bounds, list, &turned);
            dev = vyxengine::beginDocxPage(ctx, writer, turned, QSizeF(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0),
                                           docx);
        } else {
            dev = fz_begin_page(ctx, writer, bounds);
        }
        if (docx)
            feed = vyxengine::newDocxFeedDevice(ctx, dev, &docx->pictures, bounds);
        else if (pdfImages)
            feed = vyxengine::newPdfImageDevice(ctx, dev);
        // The list holds what was read in time; its replay is not stopped again.
        if (list)
            fz_run_display_list(ctx, list, feed ? feed : dev, place, fz_infinite_rect, nullptr);
        else
            fz_run_page(ctx, page, feed ? feed : dev, place, cookie);
        if (feed)
            fz_close_device(ctx, feed);
        fz_end_page(ctx, writer);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, feed);
        fz_drop_display_list(ctx, list);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job write page");
        return caughtResult(ctx);
    }
    work.note(index);
    return JobResult::Ok;
}

// Closes the writer when everything before went well (a writer dropped unclosed writes nothing more) and drops it.
bool closeWriterOk(fz_context *ctx, fz_document_writer *writer, bool close)
{
    fz_try(ctx)
    {
        if (close)
            fz_close_document_writer(ctx, writer);
    }
    fz_always(ctx)
        fz_drop_document_writer(ctx, writer);
    fz_catch(ctx)
    {
        logCaught(ctx, "job close writer");
        return false;
    }
    return true;
}

JobResult closeWriter(fz_context *ctx, fz_document_writer *writer, JobResult result)
{
    return closeWriterOk(ctx, writer, result == JobResult::Ok) ? result : JobResult::WriteFailed;
}

// MuPDF decodes a PNG, BMP or GIF file that ends early as far as its data goes, leaving the rest of the picture
// blank, and only warns ("premature end ...", "missing pixel data ...; possibly truncated"). While it lives, such a
// warning on ctx marks the file cut short; the warnings still reach the log.
class CutShortWatch
{
public:
    explicit CutShortWatch(fz_context *ctx) : m_ctx(ctx)
    {
        // A warning that repeats the one before is only counted, not passed on: none is pending here.
        fz_flush_warnings(ctx);
        m_passOn = fz_warning_callback(ctx, &m_passOnUser);
        fz_set_warning_callback(ctx, onWarning, this);
    }
    ~CutShortWatch()
    {
        fz_flush_warnings(m_ctx);
        fz_set_warning_callback(m_ctx, m_passOn, m_passOnUser);
    }
    CutShortWatch(const CutShortWatch &) = delete;
    CutShortWatch &operator=(const CutShortWatch &) = delete;
    bool cutShort() const { return m_cutShort; }

private:
    static void onWarning(void *user, const char *message)
    {
        auto *watch = static_cast<CutShortWatch *>(user);
        if (strstr(message, "premature end") || strstr(message, "missing pixel data"))
            watch->m_cutShort = true;
        if (watch->m_passOn)
            watch->m_passOn(watch->m_passOnUser, message);
    }

    fz_context *m_ctx;
    fz_warning_cb *m_passOn = nullptr;
    void *m_passOnUser = nullptr;
    bool m_cutShort = false;
};

// Every page of one image file through the PDF writer; Unsupported when the file is no image, Damaged when its data
// is cut short.
JobResult runImageInto(fz_context *ctx, fz_document_writer *writer, const char *name)
{
    CutShortWatch watch(ctx);
    fz_document *doc = nullptr;
    int pageCount = 0;
    fz_var(doc);
    fz_var(pageCount);
    fz_try(ctx)
    {
        // MuPDF opens an image as a document of one page (a TIFF of several); a PDF or an e-book handed in as an
        // image is refused.
        doc = vyxengine::openAnyDocument(ctx, name);
        if (!fz_is_document_reflowable(ctx, doc) && pdf_specifics(ctx, doc) == nullptr)
            pageCount = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, doc);
        logCaught(ctx, "job image open");
        return JobResult::Damaged;
    }
    JobResult result = pageCount > 0 ? JobResult::Ok : JobResult::Unsupported;
    for (int p = 0; p < pageCount && result == JobResult::Ok; ++p) {
        result = runPageInto(ctx, writer, doc, p, nullptr, true, true);
        if (result == JobResult::Ok && watch.cutShort()) {
            VYX_LogPrint(QStringLiteral("job image: the picture's data is cut short"));
            result = JobResult::Damaged;
        }
    }
    fz_drop_document(ctx, doc);
    return result;
}

// An entry's data deflated (raw, as a zip holds it), or empty when deflating does not make it smaller.
QByteArray deflated(const QByteArray &data)
{
    z_stream stream{};
    if (data.isEmpty() || deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                                       Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    const qsizetype size = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (!done || size >= data.size())
        return {};
    out.truncate(size);
    return out;
}

void appendLe16(QByteArray *out, quint32 value)
{
    char bytes[2];
    qToLittleEndian<quint16>(quint16(value), bytes);
    out->append(bytes, 2);
}

void appendLe32(QByteArray *out, quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    out->append(bytes, 4);
}

} // namespace

// MuPDF 1.21's zip writer stores every entry uncompressed and leaves its time at 0 (which readers show as the
// impossible "1980-00-00"): the archive is written here, each entry deflated where that makes it smaller (unless it
// must stay stored, as an EPUB's mimetype) and dated now (DOS time is local time). No ZIP64: an archive beyond its
// limits is refused.
JobResult VYX_WriteZip(const QString &path, const QList<JobZipEntry> &entries)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date().year() < 1980 ? QDate(1980, 1, 1) : now.date();
    const QTime time = now.date().year() < 1980 ? QTime(0, 0) : now.time();
    const quint32 dosTime = quint32((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    const quint32 dosDate = quint32(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    constexpr qint64 kZipLimit = 0xFFFFFFFFll;
    QFile file(path);
    if (entries.size() > 0xFFFF || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        VYX_LogPrint(QStringLiteral("job zip: cannot write ") + path);
        return JobResult::WriteFailed;
    }
    QByteArray central;
    bool ok = true;
    for (const JobZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const QByteArray packed = entry.compress ? deflated(entry.data) : QByteArray();
        const QByteArray &stored = packed.isEmpty() ? entry.data : packed;
        const qint64 offset = file.pos();
        if (name.size() > 0xFFFF || entry.data.size() > kZipLimit || offset > kZipLimit) {
            ok = false;
            break;
        }
        const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(entry.data.constData()),
                                          uInt(entry.data.size())));
        // Version 2.0 needed; bit 11: the name is UTF-8; method 8 deflated, 0 stored.
        QByteArray fields;
        appendLe16(&fields, 20);
        appendLe16(&fields, name == entry.name.toLatin1() ? 0 : 0x0800);
        appendLe16(&fields, packed.isEmpty() ? 0 : 8);
        appendLe16(&fields, dosTime);
        appendLe16(&fields, dosDate);
        appendLe32(&fields, crc);
        appendLe32(&fields, quint32(stored.size()));
        appendLe32(&fields, quint32(entry.data.size()));
        appendLe16(&fields, quint32(name.size()));
        appendLe16(&fields, 0); // no extra field
        QByteArray local;
        appendLe32(&local, 0x04034b50u);
        local += fields + name;
        ok = file.write(local) == local.size() && file.write(stored) == stored.size();
        if (!ok)
            break;
        appendLe32(&central, 0x02014b50u);
        appendLe16(&central, 20); // made by: version 2.0
        central += fields;
        appendLe16(&central, 0); // no comment
        appendLe16(&central, 0); // disk
        appendLe16(&central, 0); // internal attributes
        appendLe32(&central, 0); // external attributes
        appendLe32(&central, quint32(offset));
        central += name;
    }
    const qint64 centralAt = file.pos();
    if (ok && centralAt + central.size() <= kZipLimit) {
        QByteArray end;
        appendLe32(&end, 0x06054b50u);
        appendLe16(&end, 0);
        appendLe16(&end, 0);
        appendLe16(&end, quint32(entries.size()));
        appendLe16(&end, quint32(entries.size()));
        appendLe32(&end, quint32(central.size()));
        appendLe32(&end, quint32(centralAt));
        appendLe16(&end, 0); // no comment
        ok = file.write(central) == central.size() && file.write(end) == end.size() && file.flush();
    } else {
        ok = false;
    }
    file.close();
    if (!ok || file.error() != QFileDevice::NoError) {
        VYX_LogPrint(QStringLiteral("job zip: cannot write ") + path);
        file.remove();
        return JobResult::WriteFailed;
    }
    return JobResult::Ok;
}

JobResult VYX_ReadZipEntry(const QString &path, const QString &name, QByteArray *data)
{
    ContextHolder context;
    fz_context *ctx = context.ctx;
    if (!ctx)
        return JobResult::Damaged;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray entry = name.toUtf8();
    fz_archive *archive = nullptr;
    fz_buffer *buffer = nullptr;
    fz_var(archive);
    fz_var(buffer);
    fz_try(ctx)
    {
        archive = fz_open_zip_archive(ctx, file.constData());
        if (!fz_has_archive_entry(ctx, archive, entry.constData()))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %s", entry.constData());
        buffer = fz_read_archive_entry(ctx, archive, entry.constData());
        unsigned char *bytes = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &bytes);
        *data = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        fz_drop_archive(ctx, archive);
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job zip read");
        return JobResult::Damaged;
    }
    return JobResult::Ok;
}

struct JobDocument::Private
{
    ContextHolder context;
    fz_document *doc = nullptr;
    QByteArray path;
    QByteArray password;
    bool owner = false;
    int count = 0;
    // The page tree was mended in memory: copies made from the file itself would carry its false counts.
    bool treeMended = false;

    ~Private()
    {
        if (context.ctx)
            fz_drop_document(context.ctx, doc);
    }
};

JobDocument::JobDocument() : d(std::make_unique<Private>()) {}

JobDocument::~JobDocument() = default;

JobResult JobDocument::open(const QString &path, const QByteArray &password)
{
    fz_context *ctx = d->context.ctx;
    if (!ctx || d->doc)
        return JobResult::Damaged;
    const QByteArray utf8 = QFile::encodeName(path);
    int needs = 0;
    int authenticated = 1;
    int owner = 0;
    int count = 0;
    bool mended = false;
    fz_var(needs);
    fz_var(authenticated);
    fz_var(owner);
    fz_var(count);
    fz_var(mended);
    fz_try(ctx)
    {
        d->doc = vyxengine::openAnyDocument(ctx, utf8.constData());
        needs = fz_needs_password(ctx, d->doc);
        // A PDF answers a bit set: 1 no password needed, 2 user password, 4 owner password. An owner password
        // given for a file that opens without one still lifts its restrictions.
        if (needs)
            authenticated = fz_authenticate_password(ctx, d->doc, password.constData());
        else if (!password.isEmpty())
            authenticated |= fz_authenticate_password(ctx, d->doc, password.constData());
        owner = (authenticated & 4) != 0;
        if (authenticated) {
            if (pdf_document *pdf = pdf_specifics(ctx, d->doc)) {
                // Counted as a document tab counts them, from the page tree alone: one page that cannot be loaded
                // (a loop in what it inherits) is that page's loss, not the file's. A tree whose /Count lies is
                // mended as the tab mends it, so the job has the pages the tab shows.
                count = vyxengine::settlePageCount(ctx, pdf, &mended);
                if (count < 0 || (count == 0 && mended))
                    fz_throw(ctx, FZ_ERROR_GENERIC, "no readable page tree");
            } else if ((count = fz_count_pages(ctx, d->doc)) > 0) {
                // A repaired file can claim pages it no longer holds; the ends tell.
                fz_drop_page(ctx, vyxengine::loadPageChecked(ctx, d->doc, 0));
                fz_drop_page(ctx, vyxengine::loadPageChecked(ctx, d->doc, count - 1));
            }
        }
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job open");
        fz_drop_document(ctx, d->doc);
        d->doc = nullptr;
        return JobResult::Damaged;
    }
    if (!authenticated) {
        fz_drop_document(ctx, d->doc);
        d->doc = nullptr;
        return JobResult::NeedsPassword;
    }
    d->owner = owner != 0;
    d->count = count;
    d->treeMended = mended;
    d->path = utf8;
    d->password = password;
    return JobResult::Ok;
}

int JobDocument::pageCount() const
{
    return d->doc ? d->count : 0;
}

bool JobDocument::canCopyText() const
{
    return d->doc && (d->owner || fz_has_permission(d->context.ctx, d->doc, FZ_PERMISSION_COPY));
}

bool JobDocument::canPrintHighQuality() const
{
    fz_context *ctx = d->context.ctx;
    pdf_document *pdf = d->doc ? pdf_specifics(ctx, d->doc) : nullptr;
    if (!pdf || !pdf->crypt || d->owner)
        return d->doc != nullptr;
    // Before revision 3 the bit meant nothing: printing allowed was printing at full quality.
    return pdf_crypt_revision(ctx, pdf->crypt) < 3 || (pdf_crypt_permissions(ctx, pdf->crypt) & PDF_PERM_PRINT_HQ);
}

QSizeF JobDocument::pageSize(int index) const
{
    fz_context *ctx = d->context.ctx;
    fz_page *page = nullptr;
    fz_rect box = fz_empty_rect;
    fz_var(page);
    if (!d->doc)
        return {};
    fz_try(ctx)
    {
        page = vyxengine::loadPageChecked(ctx, d->doc, index);
        box = fz_bound_page(ctx, page);
    }
    fz_always(ctx)
        fz_drop_page(ctx, page);
    fz_catch(ctx)
        return {};
    return QSizeF(box.x1 - box.x0, box.y1 - box.y0);
}

int JobDocument::pageRotation(int index) const
{
    fz_context *ctx = d->context.ctx;
    pdf_document *pdf = d->doc ? pdf_specifics(ctx, d->doc) : nullptr;
    int degrees = 0;
    fz_var(degrees);
    if (!pdf)
        return 0;
    fz_try(ctx)
        degrees = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, pdf, index),
                                                           PDF_NAME(Rotate)));
    fz_catch(ctx)
        return 0;
    // Snapped to a quarter as MuPDF shows the page.
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    return (degrees + 45) / 90 % 4 * 90;
}

JobSheetPlacement VYX_PlaceOnSheet(const QSizeF &shown, int rotation, const QRectF &area, double scale)
{
    JobSheetPlacement placement;
    if (!(scale > 0))
        scale = 1;
    QSizeF size = shown * scale;
    const bool landscape = size.width() > size.height();
    if (size.width() != size.height() && landscape != (area.width() > area.height())) {
        placement.turn = rotation == 90 ? -90 : 90;
        size.transpose();
    }
    if (size.isEmpty())
        return placement;
    const double fit = qMin(1.0, qMin(area.width() / size.width(), area.height() / size.height()));
    placement.scale = scale * fit;
    size *= fit;
    placement.target = QRectF(area.x() + (area.width() - size.width()) / 2,
                              area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
    return placement;
}

namespace {

// The page as shown (its rotation applied) on white at zoom, drawn for usage, its annotations with it when
// annotations is set. Throws.
fz_pixmap *drawPage(fz_context *ctx, fz_page *page, float zoom, fz_colorspace *colorspace, JobUsage usage,
                    bool annotations, fz_cookie *cookie)
{
    fz_pixmap *pixmap = nullptr;
    fz_device *dev = nullptr;
    fz_var(pixmap);
    fz_var(dev);
    fz_try(ctx)
    {
        const fz_matrix ctm = fz_scale(zoom, zoom);
        const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
        if (fz_is_empty_irect(box))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page without size");
        pixmap = fz_new_pixmap_with_bbox(ctx, colorspace, box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
        dev = fz_new_draw_device(ctx, ctm, pixmap);
        pdf_page *pdfPage = pdf_page_from_fz_page(ctx, page);
        const char *name = usage == JobUsage::Print ? "Print" : "View";
        if (pdfPage && annotations)
            pdf_run_page_with_usage(ctx, pdfPage, dev, fz_identity, name, cookie);
        else if (pdfPage)
            pdf_run_page_contents_with_usage(ctx, pdfPage, dev, fz_identity, name, cookie);
        else
            fz_run_page(ctx, page, dev, fz_identity, cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
        fz_drop_device(ctx, dev);
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_rethrow(ctx);
    }
    return pixmap;
}

} // namespace

JobResult JobDocument::renderPage(int index, double dpi, QImage *image, bool *cut, int longestMs, JobUsage usage) const
{
    fz_context *ctx = d->context.ctx;
    fz_pixmap *pixmap = nullptr;
    fz_page *page = nullptr;
    fz_var(pixmap);
    fz_var(page);
    if (cut)
        *cut = false;
    if (!d->doc || index < 0 || index >= pageCount())
        return JobResult::NoPages;
    PageWork work(longestMs > 0 ? std::chrono::steady_clock::duration(std::chrono::milliseconds(longestMs))
                                : std::chrono::steady_clock::duration(vyxengine::kLongestWork));
    fz_cookie *cookie = work.cookie();
    fz_var(cookie);
    fz_try(ctx) page = fz_load_page(ctx, d->doc, index);
    fz_catch(ctx)
    {
        logCaught(ctx, "job render");
        return caughtResult(ctx);
    }
    vyxengine::ImageStandIns standIns(ctx);
    bool again = true;
    fz_var(again);
    while (again) {
        again = false;
        // As fz_new_pixmap_from_page_number draws it, stopped after the longest a page may take.
        fz_try(ctx) pixmap = drawPage(ctx, page, float(dpi / 72.0), fz_device_rgb(ctx), usage, true, cookie);
        fz_catch(ctx)
        {
            const JobResult result = caughtResult(ctx);
            logCaught(ctx, "job render");
            // A page that an image it cannot draw stopped is drawn again without that image.
            if (standIns.coverAfterFailure(page)) {
                again = true;
                continue;
            }
            fz_drop_page(ctx, page);
            return result;
        }
    }
    fz_drop_page(ctx, page);
    work.note(index);
    if (cut)
        *cut = work.work.stopped();
    const int w = fz_pixmap_width(ctx, pixmap);
    const int h = fz_pixmap_height(ctx, pixmap);
    QImage out(w, h, QImage::Format_RGB888);
    const unsigned char *samples = fz_pixmap_samples(ctx, pixmap);
    const int stride = int(fz_pixmap_stride(ctx, pixmap));
    for (int y = 0; y < h; ++y)
        memcpy(out.scanLine(y), samples + qsizetype(y) * stride, size_t(w) * 3);
    fz_drop_pixmap(ctx, pixmap);
    out.setDotsPerMeterX(qRound(dpi / 0.0254));
    out.setDotsPerMeterY(qRound(dpi / 0.0254));
    *image = out;
    return JobResult::Ok;
}

namespace {

// A picture of the page as a file of its own: JPEG data as the document stores it, anything else as PNG. Throws.
QByteArray pictureFile(fz_context *ctx, fz_image *image, bool *jpeg)
{
    fz_compressed_buffer *stored = fz_compressed_image_buffer(ctx, image);
    if (stored && stored->params.type == FZ_IMAGE_JPEG && stored->buffer &&
        (fz_colorspace_type(ctx, image->colorspace) == FZ_COLORSPACE_RGB ||
         fz_colorspace_type(ctx, image->colorspace) == FZ_COLORSPACE_GRAY)) {
        unsigned char *data = nullptr;
        const size_t length = fz_buffer_storage(ctx, stored->buffer, &data);
        *jpeg = true;
        return QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
    }
    fz_buffer *png = fz_new_buffer_from_image_as_png(ctx, image, fz_default_color_params);
    unsigned char *data = nullptr;
    const size_t length = fz_buffer_storage(ctx, png, &data);
    QByteArray out(reinterpret_cast<const char *>(data), qsizetype(length));
    fz_drop_buffer(ctx, png);
    *jpeg = false;
    return out;
}

} // namespace

JobResult JobDocument::pageText(int index, JobPageText *text, bool upright, bool pictures) const
{
    fz_context *ctx = d->context.ctx;
    if (!d->doc || index < 0 || index >= pageCount())
        return JobResult::NoPages;
    fz_rect bounds = fz_empty_rect;
    JobResult failed = JobResult::Damaged;
    std::vector<fz_rect> rules;
    fz_stext_page *stext = readJobPageText(ctx, d->doc, index, pictures ? FZ_STEXT_PRESERVE_IMAGES : 0,
                                           "job page text", &failed, &bounds, &rules, upright);
    if (!stext)
        return failed;
    JobPageText result;
    result.size = QSizeF(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
    for (const fz_rect &rule : rules)
        result.rules.append(QRectF(QPointF(rule.x0, rule.y0), QPointF(rule.x1, rule.y1)));
    int blockNumber = 0;
    for (fz_stext_block *block = stext->first_block; block; block = block->next, ++blockNumber) {
        if (block->type == FZ_STEXT_BLOCK_IMAGE && block->u.i.image) {
            JobPicture picture;
            picture.box = QRectF(QPointF(block->bbox.x0, block->bbox.y0), QPointF(block->bbox.x1, block->bbox.y1));
            picture.block = blockNumber;
            fz_try(ctx)
                picture.data = pictureFile(ctx, block->u.i.image, &picture.jpeg);
            fz_catch(ctx)
                logCaught(ctx, "job page picture");
            if (!picture.data.isEmpty() && !picture.box.isEmpty())
                result.pictures.append(picture);
            continue;
        }
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            JobTextLine out;
            out.block = blockNumber;
            out.box = QRectF(QPointF(line->bbox.x0, line->bbox.y0), QPointF(line->bbox.x1, line->bbox.y1));
            JobTextWord word;
            fz_rect wordBox = fz_empty_rect;
            auto flush = [&] {
                if (!word.text.isEmpty()) {
                    word.box = QRectF(QPointF(wordBox.x0, wordBox.y0), QPointF(wordBox.x1, wordBox.y1));
                    out.words.append(word);
                }
                word = JobTextWord();
                wordBox = fz_empty_rect;
            };
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
                if (ch->c == ' ' || ch->c == '\t' || ch->c == 0xA0) {
                    flush();
                    continue;
                }
                if (word.text.isEmpty()) {
                    word.size = ch->size;
                    word.bold = ch->font && fz_font_is_bold(ctx, ch->font);
                    word.italic = ch->font && fz_font_is_italic(ctx, ch->font);
                }
                word.text.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&ch->c), 1));
                wordBox = fz_union_rect(wordBox, fz_rect_from_quad(ch->quad));
            }
            flush();
            if (!out.words.isEmpty())
                result.lines.append(out);
        }
    }
    fz_drop_stext_page(ctx, stext);
    *text = result;
    return JobResult::Ok;
}

namespace {

// Hands each picture the page shows (its block of the page's text read with its pictures) and the page's box to
// take; false when the page cannot be read.
template <typename Take>
bool readPagePictures(fz_context *ctx, fz_document *doc, int index, const char *where, const Take &take)
{
    JobResult failed = JobResult::Damaged;
    fz_stext_page *stext = readJobPageText(ctx, doc, index, FZ_STEXT_PRESERVE_IMAGES, where, &failed);
    if (!stext)
        return false;
    for (const fz_stext_block *block = stext->first_block; block; block = block->next) {
        if (block->type == FZ_STEXT_BLOCK_IMAGE)
            take(*block, stext->mediabox);
    }
    fz_drop_stext_page(ctx, stext);
    return true;
}

} // namespace

double JobDocument::pageImageResolution(int index) const
{
    if (!d->doc || index < 0 || index >= pageCount())
        return 0;
    double resolution = 0;
    double largest = 0;
    readPagePictures(d->context.ctx, d->doc, index, "job page images", [&](const fz_stext_block &block, fz_rect) {
        if (!block.u.i.image)
            return;
        // The transform takes the picture's unit square to the page; its first column is the picture's width.
        const fz_matrix &m = block.u.i.transform;
        const double width = std::hypot(double(m.a), double(m.b));
        const double area = std::abs(double(m.a) * m.d - double(m.b) * m.c);
        if (width <= 0 || area <= largest)
            return;
        largest = area;
        resolution = block.u.i.image->w * 72.0 / width;
    });
    return resolution;
}

double JobDocument::pageImageCover(int index) const
{
    if (!d->doc || index < 0 || index >= pageCount())
        return 0;
    fz_rect page = fz_empty_rect;
    // In whole points: pictures that overlap (tiles of one scan, a logo on a photo) count once.
    QRegion covered;
    if (!readPagePictures(d->context.ctx, d->doc, index, "job page cover",
                          [&](const fz_stext_block &block, fz_rect mediabox) {
                              page = mediabox;
                              const fz_irect shown = fz_round_rect(fz_intersect_rect(block.bbox, page));
                              if (shown.x1 > shown.x0 && shown.y1 > shown.y0)
                                  covered += QRect(QPoint(shown.x0, shown.y0), QPoint(shown.x1 - 1, shown.y1 - 1));
                          }))
        return 0;
    const double area = double(page.x1 - page.x0) * double(page.y1 - page.y0);
    if (area <= 0)
        return 0;
    double sum = 0;
    for (const QRect &rect : covered)
        sum += double(rect.width()) * rect.height();
    return qMin(1.0, sum / area);
}

namespace {

// What most of the page's letters are set in, in points: its body text.
float commonSize(const fz_stext_page *text)
{
    std::map<int, int> counts; // by half points
    for (const fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (const fz_stext_line *line = block->u.t.first_line; line; line = line->next)
            for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next)
                if (ch->c != ' ')
                    ++counts[int(std::lround(ch->size * 2))];
    }
    int best = 0;
    int most = 0;
    for (const auto &[halfPoints, count] : counts) {
        if (count > most) {
            best = halfPoints;
            most = count;
        }
    }
    return best / 2.0f;
}

// A line is a heading only where it is set clearly larger than the body text; how much larger gives its level.
const char *tagOfLine(const fz_stext_line *line, float body)
{
    float sum = 0;
    int n = 0;
    for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next, ++n)
        sum += ch->size;
    if (n == 0 || body <= 0)
        return "p";
    const float ratio = sum / float(n) / body;
    return ratio >= 1.6f ? "h1" : ratio >= 1.3f ? "h2" : ratio >= 1.15f ? "h3" : "p";
}

bool raised(const fz_stext_line *line, const fz_stext_char *ch)
{
    return line->wmode == 0 && line->dir.x == 1 && line->dir.y == 0
           && ch->origin.y < line->first_char->origin.y - ch->size * 0.1f;
}

void styleStart(fz_context *ctx, fz_output *out, fz_font *font, bool sup)
{
    if (sup)
        fz_write_string(ctx, out, "<sup>");
    if (fz_font_is_monospaced(ctx, font))
        fz_write_string(ctx, out, "<tt>");
    if (fz_font_is_bold(ctx, font))
        fz_write_string(ctx, out, "<b>");
    if (fz_font_is_italic(ctx, font))
        fz_write_string(ctx, out, "<i>");
}

void styleEnd(fz_context *ctx, fz_output *out, fz_font *font, bool sup)
{
    if (fz_font_is_italic(ctx, font))
        fz_write_string(ctx, out, "</i>");
    if (fz_font_is_bold(ctx, font))
        fz_write_string(ctx, out, "</b>");
    if (fz_font_is_monospaced(ctx, font))
        fz_write_string(ctx, out, "</tt>");
    if (sup)
        fz_write_string(ctx, out, "</sup>");
}

// A text block as XHTML: its lines run on in a paragraph, a line set larger than body in a heading. Throws.
void writeXhtmlBlock(fz_context *ctx, fz_output *out, const fz_stext_block *block, float body)
{
    fz_font *font = nullptr;
    bool sup = false;
    bool spaced = true;
    const char *tag = nullptr;
    for (const fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
        const char *lineTag = tagOfLine(line, body);
        if (!tag || strcmp(tag, lineTag) != 0) {
            if (tag) {
                if (font)
                    styleEnd(ctx, out, font, sup);
                fz_write_printf(ctx, out, "</%s>", tag);
            }
            tag = lineTag;
            fz_write_printf(ctx, out, "<%s>", tag);
            if (font)
                styleStart(ctx, out, font, sup);
        }
        if (!spaced)
            fz_write_byte(ctx, out, ' ');
        for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
            const bool chSup = raised(line, ch);
            if (ch->font != font || chSup != sup) {
                if (font)
                    styleEnd(ctx, out, font, sup);
                font = ch->font;
                sup = chSup;
                styleStart(ctx, out, font, sup);
            }
            spaced = ch->c == ' ';
            switch (ch->c) {
            case '<': fz_write_string(ctx, out, "&lt;"); break;
            case '>': fz_write_string(ctx, out, "&gt;"); break;
            case '&': fz_write_string(ctx, out, "&amp;"); break;
            case '"': fz_write_string(ctx, out, "&quot;"); break;
            case '\'': fz_write_string(ctx, out, "&apos;"); break;
            default:
                if (ch->c >= 32 && ch->c <= 127)
                    fz_write_byte(ctx, out, ch->c);
                else if (ch->c > 127)
                    fz_write_printf(ctx, out, "&#x%x;", ch->c);
                break;
            }
        }
    }
    if (tag) {
        if (font)
            styleEnd(ctx, out, font, sup);
        fz_write_printf(ctx, out, "</%s>\n", tag);
    }
}

// The page as XHTML: its text blocks and pictures in their order. Throws.
void writeXhtmlPage(fz_context *ctx, fz_output *out, const fz_stext_page *text, int id, float body)
{
    fz_write_printf(ctx, out, "<div id=\"page%d\">\n", id);
    for (const fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type == FZ_STEXT_BLOCK_IMAGE) {
            // A CSS pixel is three quarters of a point.
            const int w = int(std::lround((block->bbox.x1 - block->bbox.x0) * 4.0 / 3.0));
            const int h = int(std::lround((block->bbox.y1 - block->bbox.y0) * 4.0 / 3.0));
            bool jpeg = false;
            const QByteArray data = pictureFile(ctx, block->u.i.image, &jpeg);
            fz_write_printf(ctx, out, "<p><img width=\"%d\" height=\"%d\" src=\"data:image/%s;base64,", w, h,
                            jpeg ? "jpeg" : "png");
            const QByteArray base64 = data.toBase64();
            fz_write_data(ctx, out, base64.constData(), size_t(base64.size()));
            fz_write_string(ctx, out, "\"/></p>\n");
        } else if (block->type == FZ_STEXT_BLOCK_TEXT) {
            writeXhtmlBlock(ctx, out, block, body);
        }
    }
    fz_write_string(ctx, out, "</div>\n");
}

} // namespace

JobResult JobDocument::pageXhtml(int index, QByteArray *xhtml, double bodySize) const
{
    fz_context *ctx = d->context.ctx;
    if (!d->doc || index < 0 || index >= pageCount())
        return JobResult::NoPages;
    JobResult failed = JobResult::Damaged;
    fz_stext_page *stext = readJobPageText(ctx, d->doc, index, FZ_STEXT_PRESERVE_IMAGES, "job xhtml", &failed);
    if (!stext)
        return failed;
    fz_buffer *buffer = nullptr;
    fz_output *out = nullptr;
    fz_var(buffer);
    fz_var(out);
    fz_try(ctx)
    {
        buffer = fz_new_buffer(ctx, 4096);
        out = fz_new_output_with_buffer(ctx, buffer);
        fz_print_stext_header_as_xhtml(ctx, out);
        writeXhtmlPage(ctx, out, stext, index + 1, bodySize > 0 ? float(bodySize) : commonSize(stext));
        fz_print_stext_trailer_as_xhtml(ctx, out);
        fz_close_output(ctx, out);
    }
    fz_always(ctx)
    {
        fz_drop_output(ctx, out);
        fz_drop_stext_page(ctx, stext);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        logCaught(ctx, "job xhtml");
        return caughtResult(ctx);
    }
    unsigned char *data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer, &data);
    *xhtml = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
    fz_drop_buffer(ctx, buffer);
    return JobResult::Ok;
}

JobResult JobDocument::writePages(const QString &path, const char *format, int first, int last,
                                  const JobProgress &progress, QList<int> *unreadable) const
{
    fz_context *ctx = d->context.ctx;
    const int count = pageCount();
    if (!d->doc || count == 0 || first < 0 || last >= count || first > last)
        return JobResult::NoPages;
    const QByteArray utf8 = QFile::encodeName(path);
    fz_document_writer *writer = nullptr;
    fz_page *page = nullptr;
    fz_var(writer);
    fz_var(page);
    fz_try(ctx)
        writer = fz_new_document_writer(ctx, utf8.constData(), format, nullptr);
    fz_catch(ctx)
    {
        logCaught(ctx, "job writer");
        return JobResult::WriteFailed;
    }
    // MuPDF's docx writer is fed through our device and its file mended afterwards (docxfeed_p.h).
    const bool docx = qstrcmp(format, "docx") == 0;
    vyxengine::DocxRecord record = vyxengine::newDocxRecord(ctx, d->doc);
    JobResult result = JobResult::Ok;
    int written = 0;
    for (int i = first; i <= last && result == JobResult::Ok; ++i) {
        result = runPageInto(ctx, writer, d->doc, i, docx ? &record : nullptr, false, false, unreadable != nullptr);
        if (result == JobResult::Damaged && unreadable) {
            VYX_LogPrint(QStringLiteral("job page %1 cannot be read: left out").arg(i + 1));
            unreadable->append(i);
            result = JobResult::Ok;
        } else if (result == JobResult::Ok) {
            ++written;
        }
        if (result == JobResult::Ok && !keepGoing(progress, i - first + 1, last - first + 1))
            result = JobResult::Cancelled;
    }
    if (result == JobResult::Ok && written == 0)
        result = JobResult::Damaged;
    result = closeWriter(ctx, writer, result);
    if (result == JobResult::Ok && docx && !vyxengine::mendDocx(ctx, path, record))
        result = JobResult::WriteFailed;
    return result;
}

namespace {

// The screen draws a field without an appearance of its own (its value inherited from a parent, or left to the
// reader by /NeedAppearances) with one MuPDF makes and keeps out of the document; a tool given the copy would draw
// the field empty. Such widgets get that appearance stored in the copy at path, as an update appended to it.
// Signature fields keep what they have: an unsigned one's is only a hint to sign. Should making them fail, the
// copy goes to the tool as written.
void storeMissingAppearances(fz_context *ctx, const char *path)
{
    pdf_document *doc = nullptr;
    pdf_page *page = nullptr;
    fz_var(doc);
    fz_var(page);
    fz_try(ctx)
    {
        doc = vyxengine::openPdfFile(ctx, path);
        bool changed = false;
        const int count = pdf_count_pages(ctx, doc);
        for (int i = 0; i < count; ++i) {
            page = pdf_load_page(ctx, doc, i);
            for (pdf_annot *widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget)) {
                if (pdf_annot_ap(ctx, widget) || pdf_widget_type(ctx, widget) == PDF_WIDGET_TYPE_SIGNATURE)
                    continue;
                // MuPDF stores a made appearance only in a document already changed: the widget's rectangle, put
                // back as it is, is that change.
                pdf_obj *obj = pdf_annot_obj(ctx, widget);
                pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect)));
                pdf_annot_request_resynthesis(ctx, widget);
                pdf_update_annot(ctx, widget);
                changed = true;
            }
            fz_drop_page(ctx, &page->super);
            page = nullptr;
        }
        if (changed) {
            pdf_write_options options = pdf_default_write_options;
            options.do_incremental = 1;
            pdf_save_document(ctx, doc, path, &options);
        }
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page ? &page->super : nullptr);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
        logCaught(ctx, "job copy appearances");
}

} // namespace

JobResult JobDocument::writeDecryptedCopy(const QString &path, int first, int last) const
{
    fz_context *ctx = d->context.ctx;
    const int count = pageCount();
    if (!d->doc || count == 0 || first < 0 || last >= count || first > last)
        return JobResult::NoPages;
    pdf_document *pdf = pdf_specifics(ctx, d->doc);
    if (!pdf)
        return JobResult::Unsupported;
    const QByteArray utf8 = QFile::encodeName(path);
    const QByteArray range = QByteArray::number(first + 1) + '-' + QByteArray::number(last + 1);
    pdf_write_options options = pdf_default_write_options;
    options.do_encrypt = PDF_ENCRYPT_NONE;
    options.do_garbage = 1;
    char *retain[] = {const_cast<char *>(range.constData())};
    QByteArray password = d->password;
    JobResult result = JobResult::Ok;
    fz_var(result);
    // A page tree mended at open is so only in memory: the copy is cut from a write of the mended document.
    QByteArray source = d->path;
    const QByteArray mended = d->treeMended ? utf8 + ".tree.pdf" : QByteArray();
    // Pages outside the range go with the objects only they used; the copy is written without encryption.
    fz_try(ctx)
    {
        if (!mended.isEmpty()) {
            pdf_write_options whole = pdf_default_write_options;
            pdf_save_document(ctx, pdf, mended.constData(), &whole);
            source = mended;
        }
        pdf_clean_file(ctx, source.data(), const_cast<char *>(utf8.constData()), password.data(), &options, 1,
                       retain);
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job decrypted copy");
        result = JobResult::WriteFailed;
    }
    if (!mended.isEmpty())
        QFile::remove(QFile::decodeName(mended));
    if (result == JobResult::Ok)
        storeMissingAppearances(ctx, utf8.constData());
    return result;
}

namespace {

QString xmlEscaped(const QString &text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return out;
}

// Sets the first item of an XMP property (an rdf:Alt or rdf:Seq list, or a plain element) to value. A property
// the packet lacks goes in after the element that `after` closes, in the same description; false when there is
// neither.
bool putXmpValue(QString *xmp, const QString &property, const char *list, const QString &value, const QString &after)
{
    const QString name = QRegularExpression::escape(property);
    const QString pattern = list ? QStringLiteral("(<%1>\\s*<rdf:(?:Alt|Seq|Bag)>\\s*<rdf:li[^>]*>)(.*?)(</rdf:li>)")
                                 : QStringLiteral("(<%1>)(.*?)(</%1>)");
    const QRegularExpression expression(pattern.arg(name), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = expression.match(*xmp);
    if (match.hasMatch()) {
        xmp->replace(match.capturedStart(2), match.capturedLength(2), xmlEscaped(value));
        return true;
    }
    const QString empty = QStringLiteral("<%1/>").arg(property);
    const QString closing = QStringLiteral("</%1>").arg(after);
    const qsizetype emptyAt = xmp->indexOf(empty);
    if (emptyAt < 0 && xmp->contains(QLatin1Char('<') + property))
        return false;
    const qsizetype at = emptyAt >= 0 ? emptyAt : xmp->indexOf(closing);
    if (at < 0) {
        // A description that holds its simple properties as attributes takes this one as an attribute too.
        const qsizetype attribute = list ? -1 : xmp->indexOf(after + QLatin1Char('='));
        if (attribute < 0)
            return false;
        xmp->insert(attribute, QStringLiteral("%1='%2' ").arg(property, xmlEscaped(value)));
        return true;
    }
    if (emptyAt >= 0)
        xmp->remove(emptyAt, empty.size());
    const QString item = list ? QStringLiteral("<%1><rdf:%2>%3</rdf:%2></%1>")
                                    .arg(property, QString::fromLatin1(list),
                                         (qstrcmp(list, "Alt") == 0 ? QStringLiteral("<rdf:li xml:lang='x-default'>%1</rdf:li>")
                                                                     : QStringLiteral("<rdf:li>%1</rdf:li>"))
                                             .arg(xmlEscaped(value)))
                              : QStringLiteral("<%1>%2</%1>").arg(property, xmlEscaped(value));
    xmp->insert(emptyAt >= 0 ? at : at + closing.size(), item);
    return true;
}

} // namespace

JobResult JobDocument::restoreInformation(const QString &path) const
{
    fz_context *ctx = d->context.ctx;
    pdf_document *source = d->doc ? pdf_specifics(ctx, d->doc) : nullptr;
    if (!source)
        return JobResult::Unsupported;
    const QByteArray utf8 = QFile::encodeName(path);
    pdf_document *out = nullptr;
    fz_buffer *buffer = nullptr;
    JobResult result = JobResult::Ok;
    fz_var(out);
    fz_var(buffer);
    fz_var(result);
    fz_try(ctx)
    {
        out = vyxengine::openPdfFile(ctx, utf8.constData());
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, out), PDF_NAME(Info));
        pdf_obj *metadata = pdf_dict_getp(ctx, pdf_trailer(ctx, out), "Root/Metadata");
        pdf_obj *sourceInfo = pdf_dict_get(ctx, pdf_trailer(ctx, source), PDF_NAME(Info));
        if (pdf_is_dict(ctx, info) && pdf_is_stream(ctx, metadata) && pdf_is_dict(ctx, sourceInfo)) {
            buffer = pdf_load_stream(ctx, metadata);
            unsigned char *data = nullptr;
            const size_t size = fz_buffer_storage(ctx, buffer, &data);
            QString xmp = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
            bool changed = false;
            // An entry goes in only where the metadata takes it too: PDF/A wants both to say the same.
            const auto carry = [&](pdf_obj *key, const QString &property, const char *list, const QString &after) {
                const QString value = QString::fromUtf8(pdf_dict_get_text_string(ctx, sourceInfo, key));
                if (value.isEmpty() || *pdf_dict_get_text_string(ctx, info, key))
                    return;
                if (!putXmpValue(&xmp, property, list, value, after))
                    return;
                pdf_dict_put_text_string(ctx, info, key, value.toUtf8().constData());
                changed = true;
            };
            carry(PDF_NAME(Title), QStringLiteral("dc:title"), "Alt", QStringLiteral("dc:title"));
            carry(PDF_NAME(Author), QStringLiteral("dc:creator"), "Seq", QStringLiteral("dc:title"));
            carry(PDF_NAME(Subject), QStringLiteral("dc:description"), "Alt", QStringLiteral("dc:title"));
            carry(PDF_NAME(Keywords), QStringLiteral("pdf:Keywords"), nullptr, QStringLiteral("pdf:Producer"));
            if (changed) {
                const QByteArray bytes = xmp.toUtf8();
                fz_drop_buffer(ctx, buffer);
                buffer = nullptr;
                buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                        size_t(bytes.size()));
                pdf_update_stream(ctx, out, metadata, buffer, 0);
                pdf_write_options options = pdf_default_write_options;
                options.do_incremental = 1;
                pdf_save_document(ctx, out, utf8.constData(), &options);
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        pdf_drop_document(ctx, out);
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job document information");
        result = JobResult::WriteFailed;
    }
    return result;
}

JobResult JobDocument::printLinks(const QString &path, int *leftOut) const
{
    fz_context *ctx = d->context.ctx;
    const QByteArray utf8 = QFile::encodeName(path);
    pdf_document *copy = nullptr;
    JobResult result = JobResult::Ok;
    int notPrinting = 0;
    fz_var(copy);
    fz_var(result);
    fz_var(notPrinting);
    fz_try(ctx)
    {
        copy = vyxengine::openPdfFile(ctx, utf8.constData());
        bool changed = false;
        const int pages = pdf_count_pages(ctx, copy);
        for (int i = 0; i < pages; ++i) {
            pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, copy, i), PDF_NAME(Annots));
            for (int k = 0; k < pdf_array_len(ctx, annots); ++k) {
                pdf_obj *annot = pdf_array_get(ctx, annots, k);
                if (!pdf_is_dict(ctx, annot))
                    continue;
                pdf_obj *subtype = pdf_dict_get(ctx, annot, PDF_NAME(Subtype));
                const int flags = pdf_dict_get_int(ctx, annot, PDF_NAME(F));
                // A link hidden on screen too stays as it was.
                const bool shown = !(flags & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW));
                if (pdf_name_eq(ctx, subtype, PDF_NAME(Link)) && shown && !(flags & PDF_ANNOT_IS_PRINT)) {
                    pdf_dict_put_int(ctx, annot, PDF_NAME(F), (flags | PDF_ANNOT_IS_PRINT) & ~PDF_ANNOT_IS_INVISIBLE);
                    changed = true;
                } else if (!pdf_name_eq(ctx, subtype, PDF_NAME(Popup)) &&
                           (!(flags & PDF_ANNOT_IS_PRINT) || (flags & PDF_ANNOT_IS_HIDDEN))) {
                    ++notPrinting;
                }
            }
        }
        if (changed) {
            pdf_write_options options = pdf_default_write_options;
            options.do_incremental = 1;
            pdf_save_document(ctx, copy, utf8.constData(), &options);
        }
    }
    fz_always(ctx)
        pdf_drop_document(ctx, copy);
    fz_catch(ctx)
    {
        logCaught(ctx, "job printing links");
        result = JobResult::WriteFailed;
    }
    if (leftOut)
        *leftOut = notPrinting;
    return result;
}

namespace {

bool isFileAttachment(fz_context *ctx, pdf_obj *annot)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(FileAttachment));
}

// Calls visit with every /Filespec dictionary of a name tree.
void eachNamedFile(fz_context *ctx, pdf_obj *node, const std::function<void(pdf_obj *)> &visit, int depth = 0)
{
    if (!pdf_is_dict(ctx, node) || depth > 32)
        return;
    pdf_obj *names = pdf_dict_get(ctx, node, PDF_NAME(Names));
    for (int i = 1; i < pdf_array_len(ctx, names); i += 2)
        visit(pdf_array_get(ctx, names, i));
    pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    for (int i = 0; i < pdf_array_len(ctx, kids); ++i)
        eachNamedFile(ctx, pdf_array_get(ctx, kids, i), visit, depth + 1);
}

// Gives an attached file's /Filespec dictionary and its streams the entries a PDF/A-3 file asks for; what is there
// stays. False for a /Filespec that embeds nothing.
bool settleEmbeddedFile(fz_context *ctx, pdf_obj *spec)
{
    pdf_obj *embedded = pdf_dict_get(ctx, spec, PDF_NAME(EF));
    if (!pdf_is_dict(ctx, embedded))
        return false;
    QString name = QString::fromUtf8(pdf_dict_get_text_string(ctx, spec, PDF_NAME(UF)));
    if (name.isEmpty())
        name = QString::fromUtf8(pdf_dict_get_text_string(ctx, spec, PDF_NAME(F)));
    if (name.isEmpty())
        name = QStringLiteral("attachment");
    const QByteArray utf8 = name.toUtf8();
    pdf_dict_put(ctx, spec, PDF_NAME(Type), PDF_NAME(Filespec));
    if (!pdf_dict_get(ctx, spec, PDF_NAME(F)))
        pdf_dict_put_text_string(ctx, spec, PDF_NAME(F), utf8.constData());
    if (!pdf_dict_get(ctx, spec, PDF_NAME(UF)))
        pdf_dict_put_text_string(ctx, spec, PDF_NAME(UF), utf8.constData());
    if (!pdf_is_name(ctx, pdf_dict_gets(ctx, spec, "AFRelationship")))
        pdf_dict_puts_drop(ctx, spec, "AFRelationship", pdf_new_name(ctx, "Unspecified"));
    const QByteArray mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toUtf8();
    bool any = false;
    for (int i = 0; i < pdf_dict_len(ctx, embedded); ++i) {
        pdf_obj *stream = pdf_dict_get_val(ctx, embedded, i);
        if (!pdf_is_stream(ctx, stream))
            continue;
        any = true;
        if (!pdf_is_name(ctx, pdf_dict_get(ctx, stream, PDF_NAME(Subtype))))
            pdf_dict_put_name(ctx, stream, PDF_NAME(Subtype), mime.constData());
        pdf_obj *params = pdf_dict_get(ctx, stream, PDF_NAME(Params));
        if (!pdf_is_dict(ctx, params))
            params = pdf_dict_put_dict(ctx, stream, PDF_NAME(Params), 1);
        if (!pdf_dict_get(ctx, params, PDF_NAME(ModDate)))
            pdf_dict_put_date(ctx, params, PDF_NAME(ModDate), QDateTime::currentSecsSinceEpoch());
    }
    return any;
}

void appendOnce(fz_context *ctx, pdf_obj *array, pdf_obj *item)
{
    for (int i = 0; i < pdf_array_len(ctx, array); ++i)
        if (pdf_array_get(ctx, array, i) == item ||
            (pdf_is_indirect(ctx, item) && pdf_to_num(ctx, pdf_array_get(ctx, array, i)) == pdf_to_num(ctx, item)))
            return;
    pdf_array_push(ctx, array, item);
}

} // namespace

JobResult JobDocument::settleAttachments(const QString &path, int part) const
{
    fz_context *ctx = d->context.ctx;
    pdf_document *source = d->doc ? pdf_specifics(ctx, d->doc) : nullptr;
    if (!source)
        return JobResult::Unsupported;
    const QByteArray utf8 = QFile::encodeName(path);
    const QByteArray rewritten = utf8 + ".settled";
    pdf_document *out = nullptr;
    JobResult result = JobResult::Ok;
    bool changed = false;
    bool removed = false;
    fz_var(out);
    fz_var(result);
    fz_var(changed);
    fz_var(removed);
    fz_try(ctx)
    {
        out = vyxengine::openPdfFile(ctx, utf8.constData());
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, out), PDF_NAME(Root));
        pdf_obj *names = pdf_dict_get(ctx, root, PDF_NAME(Names));
        const int pages = pdf_count_pages(ctx, out);
        if (part < 3) {
            if (pdf_dict_get(ctx, names, PDF_NAME(EmbeddedFiles))) {
                pdf_dict_del(ctx, names, PDF_NAME(EmbeddedFiles));
                removed = true;
            }
            if (pdf_dict_gets(ctx, root, "AF")) {
                pdf_dict_dels(ctx, root, "AF");
                removed = true;
            }
            for (int i = 0; i < pages; ++i) {
                pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, out, i), PDF_NAME(Annots));
                for (int k = pdf_array_len(ctx, annots) - 1; k >= 0; --k) {
                    pdf_obj *annot = pdf_array_get(ctx, annots, k);
                    // A file annotation's pop-up goes with it.
                    if (isFileAttachment(ctx, annot) ||
                        isFileAttachment(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Parent)))) {
                        pdf_array_delete(ctx, annots, k);
                        removed = true;
                    }
                }
            }
        } else {
            pdf_obj *sourceFiles = pdf_dict_getp(ctx, pdf_trailer(ctx, source), "Root/Names/EmbeddedFiles");
            pdf_obj *files = pdf_dict_get(ctx, names, PDF_NAME(EmbeddedFiles));
            if (!files && pdf_is_dict(ctx, sourceFiles)) {
                if (!pdf_is_dict(ctx, names))
                    names = pdf_dict_put_dict(ctx, root, PDF_NAME(Names), 1);
                files = pdf_graft_object(ctx, out, sourceFiles);
                pdf_dict_put_drop(ctx, names, PDF_NAME(EmbeddedFiles), files);
                changed = true;
            }
            pdf_obj *documentFiles = pdf_dict_gets(ctx, root, "AF");
            eachNamedFile(ctx, files, [&](pdf_obj *spec) {
                if (!settleEmbeddedFile(ctx, spec))
                    return;
                if (!pdf_is_array(ctx, documentFiles)) {
                    documentFiles = pdf_new_array(ctx, out, 1);
                    pdf_dict_puts_drop(ctx, root, "AF", documentFiles);
                }
                appendOnce(ctx, documentFiles, spec);
                changed = true;
            });
            for (int i = 0; i < pages; ++i) {
                pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, out, i), PDF_NAME(Annots));
                for (int k = 0; k < pdf_array_len(ctx, annots); ++k) {
                    pdf_obj *annot = pdf_array_get(ctx, annots, k);
                    pdf_obj *spec = pdf_dict_get(ctx, annot, PDF_NAME(FS));
                    if (!isFileAttachment(ctx, annot) || !settleEmbeddedFile(ctx, spec))
                        continue;
                    pdf_obj *annotFiles = pdf_dict_gets(ctx, annot, "AF");
                    if (!pdf_is_array(ctx, annotFiles)) {
                        annotFiles = pdf_new_array(ctx, out, 1);
                        pdf_dict_puts_drop(ctx, annot, "AF", annotFiles);
                    }
                    appendOnce(ctx, annotFiles, spec);
                    changed = true;
                }
            }
        }
        pdf_write_options options = pdf_default_write_options;
        if (removed) {
            // Written anew without what no longer belongs, so that the removed files' bytes do not stay behind.
            options.do_garbage = 1;
            pdf_save_document(ctx, out, rewritten.constData(), &options);
        } else if (changed) {
            options.do_incremental = 1;
            pdf_save_document(ctx, out, utf8.constData(), &options);
        }
    }
    fz_always(ctx)
        pdf_drop_document(ctx, out);
    fz_catch(ctx)
    {
        logCaught(ctx, "job attachments");
        result = JobResult::WriteFailed;
    }
    if (result == JobResult::Ok && removed) {
        const QString settled = QFile::decodeName(rewritten);
        if (!QFile::remove(path) || !QFile::rename(settled, path))
            result = JobResult::WriteFailed;
    }
    QFile::remove(QFile::decodeName(rewritten));
    return result;
}

namespace {

// Whether the page shows any text. Walking the text does not throw.
bool showsText(fz_context *ctx, fz_page *page)
{
    PageWork work;
    fz_stext_page *text = newPageText(ctx, page, nullptr, work.cookie());
    bool any = false;
    for (fz_stext_block *block = text->first_block; block && !any; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line && !any; line = line->next)
            any = line->first_char != nullptr;
    }
    fz_drop_stext_page(ctx, text);
    return any;
}

// Lays page layerIndex of layer over page target of pdf, or in place of its content, as a form XObject of its own.
// A layer page without text leaves its page as it is: nothing was read there (a picture), so nothing stands in.
JobResult addLayerPage(fz_context *ctx, pdf_document *pdf, pdf_document *layer, pdf_graft_map *map, int layerIndex,
                       int target, JobLayerPlacement placement)
{
    pdf_page *layerPage = nullptr;
    pdf_page *page = nullptr;
    fz_buffer *content = nullptr;
    fz_buffer *pre = nullptr;
    fz_buffer *post = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *xobject = nullptr;
    pdf_obj *contents = nullptr;
    fz_var(layerPage);
    fz_var(page);
    fz_var(content);
    fz_var(pre);
    fz_var(post);
    fz_var(resources);
    fz_var(xobject);
    fz_var(contents);
    fz_try(ctx)
    {
        layerPage = vyxengine::loadPdfPageChecked(ctx, layer, layerIndex);
        const bool instead = placement == JobLayerPlacement::InsteadOfContent;
        if (instead && !showsText(ctx, &layerPage->super))
            break;
        fz_rect layerBox;
        fz_matrix layerCtm;
        pdf_page_transform(ctx, layerPage, &layerBox, &layerCtm);
        content = fz_new_buffer(ctx, 1024);
        pdf_obj *layerContents = pdf_page_contents(ctx, layerPage);
        if (pdf_is_array(ctx, layerContents)) {
            for (int k = 0; k < pdf_array_len(ctx, layerContents); ++k) {
                fz_buffer *part = pdf_load_stream(ctx, pdf_array_get(ctx, layerContents, k));
                fz_append_buffer(ctx, content, part);
                fz_drop_buffer(ctx, part);
                fz_append_byte(ctx, content, '\n');
            }
        } else if (pdf_is_stream(ctx, layerContents)) {
            fz_buffer *part = pdf_load_stream(ctx, layerContents);
            fz_append_buffer(ctx, content, part);
            fz_drop_buffer(ctx, part);
        }
        pdf_obj *layerResources = pdf_dict_get_inheritable(ctx, layerPage->obj, PDF_NAME(Resources));
        resources = layerResources ? pdf_graft_mapped_object(ctx, map, layerResources) : pdf_new_dict(ctx, pdf, 1);
        xobject = pdf_new_xobject(ctx, pdf, layerBox, fz_identity, resources, content);

        page = vyxengine::loadPdfPageChecked(ctx, pdf, target);
        fz_rect mediaBox;
        fz_matrix ctm;
        pdf_page_transform(ctx, page, &mediaBox, &ctm);
        const fz_matrix m = layerToPage(layerBox, fz_transform_rect(mediaBox, ctm), ctm);

        // The page's own resources: an inherited dictionary is copied first, so that other pages sharing it
        // do not gain the layer. In place of the content, the old resources go with it.
        pdf_obj *own = instead ? pdf_dict_put_dict(ctx, page->obj, PDF_NAME(Resources), 1)
                               : pdf_dict_get(ctx, page->obj, PDF_NAME(Resources));
        if (!own) {
            pdf_obj *inherited = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Resources));
            own = inherited ? pdf_copy_dict(ctx, inherited) : pdf_new_dict(ctx, pdf, 1);
            pdf_dict_put_drop(ctx, page->obj, PDF_NAME(Resources), own);
        }
        pdf_obj *xobjects = pdf_dict_get(ctx, own, PDF_NAME(XObject));
        if (!xobjects)
            xobjects = pdf_dict_put_dict(ctx, own, PDF_NAME(XObject), 1);
        char name[32];
        for (int n = 0;; ++n) {
            fz_snprintf(name, sizeof name, "VyxText%d", n);
            if (!pdf_dict_gets(ctx, xobjects, name))
                break;
        }
        pdf_dict_puts(ctx, xobjects, name, xobject);

        // The original content runs inside q ... Q, so whatever state it leaves behind cannot move the layer.
        pre = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>("q\n"), 2);
        post = fz_new_buffer(ctx, 128);
        fz_append_printf(ctx, post, "\nQ\nq %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f,
                         name);
        contents = pdf_new_array(ctx, pdf, 4);
        pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, pdf, pre, nullptr, 0));
        pdf_obj *old = instead ? nullptr : pdf_dict_get(ctx, page->obj, PDF_NAME(Contents));
        if (pdf_is_array(ctx, old)) {
            for (int k = 0; k < pdf_array_len(ctx, old); ++k)
                pdf_array_push(ctx, contents, pdf_array_get(ctx, old, k));
        } else if (old) {
            pdf_array_push(ctx, contents, old);
        }
        pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, pdf, post, nullptr, 0));
        pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), contents);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, contents);
        pdf_drop_obj(ctx, xobject);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, post);
        fz_drop_buffer(ctx, pre);
        fz_drop_buffer(ctx, content);
        fz_drop_page(ctx, page ? &page->super : nullptr);
        fz_drop_page(ctx, layerPage ? &layerPage->super : nullptr);
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job text layer page");
        return JobResult::Damaged;
    }
    return JobResult::Ok;
}

} // namespace

JobResult JobDocument::writeWithTextLayer(const QString &path, const QString &textLayerPath, const QList<int> &pages,
                                          const JobProgress &progress, JobLayerPlacement placement) const
{
    fz_context *ctx = d->context.ctx;
    pdf_document *pdf = d->doc ? pdf_specifics(ctx, d->doc) : nullptr;
    if (!pdf)
        return JobResult::Unsupported;
    const int count = pageCount();
    for (int index : pages) {
        if (index < 0 || index >= count)
            return JobResult::NoPages;
    }
    const QByteArray layerName = QFile::encodeName(textLayerPath);
    const QByteArray outName = QFile::encodeName(path);
    pdf_document *layer = nullptr;
    pdf_graft_map *map = nullptr;
    fz_var(layer);
    fz_var(map);
    fz_try(ctx)
    {
        if (!pages.isEmpty()) {
            layer = vyxengine::openPdfFile(ctx, layerName.constData());
            if (pdf_count_pages(ctx, layer) < pages.size())
                fz_throw(ctx, FZ_ERROR_GENERIC, "the text layer has fewer pages than asked for");
            map = pdf_new_graft_map(ctx, pdf);
        }
    }
    fz_catch(ctx)
    {
        pdf_drop_document(ctx, layer);
        logCaught(ctx, "job text layer open");
        return JobResult::Damaged;
    }
    JobResult result = JobResult::Ok;
    for (int i = 0; i < pages.size() && result == JobResult::Ok; ++i) {
        result = addLayerPage(ctx, pdf, layer, map, i, pages.at(i), placement);
        if (result == JobResult::Ok && !keepGoing(progress, i + 1, int(pages.size())))
            result = JobResult::Cancelled;
    }
    if (result == JobResult::Ok) {
        pdf_write_options options = pdf_default_write_options;
        options.do_encrypt = PDF_ENCRYPT_NONE;
        options.do_compress = 1;
        // What the replaced content alone used (the scans) is left out.
        options.do_garbage = placement == JobLayerPlacement::InsteadOfContent ? 1 : 0;
        fz_try(ctx)
            pdf_save_document(ctx, pdf, outName.constData(), &options);
        fz_catch(ctx)
        {
            logCaught(ctx, "job text layer save");
            result = JobResult::WriteFailed;
        }
    }
    pdf_drop_graft_map(ctx, map);
    pdf_drop_document(ctx, layer);
    return result;
}

JobResult VYX_ImagesToPdf(const QStringList &images, const QString &path, const JobProgress &progress)
{
    ContextHolder context;
    fz_context *ctx = context.ctx;
    if (!ctx)
        return JobResult::Damaged;
    if (images.isEmpty())
        return JobResult::NoPages;
    const QByteArray outName = QFile::encodeName(path);
    fz_document_writer *writer = nullptr;
    fz_var(writer);
    fz_try(ctx)
        // Without "compress" the pictures of PNG and other decoded images go in raw, many times their file's
        // size; JPEG pictures keep their own DCT data either way.
        writer = fz_new_pdf_writer(ctx, outName.constData(), "compress");
    fz_catch(ctx)
    {
        logCaught(ctx, "job image writer");
        return JobResult::WriteFailed;
    }
    JobResult result = JobResult::Ok;
    for (int i = 0; i < images.size() && result == JobResult::Ok; ++i) {
        result = runImageInto(ctx, writer, QFile::encodeName(images.at(i)).constData());
        if (result == JobResult::Ok && !keepGoing(progress, i + 1, int(images.size())))
            result = JobResult::Cancelled;
    }
    return closeWriter(ctx, writer, result);
}

namespace {

// Draws the appearance of one annotation over the page form, in its space.
void appendPrintAppearance(fz_context *ctx, pdf_document *out, pdf_graft_map *map, pdf_annot *annot,
                           pdf_obj *xobjects, fz_buffer *sheet, int *counter)
{
    // Makes the appearance of an annotation that has none yet, as the screen shows it. MuPDF keeps such an
    // appearance out of the document, among its local objects: it is read from there, through a map of its own (the
    // shared map knows only the document's objects).
    pdf_update_annot(ctx, annot);
    const bool local = !pdf_annot_ap(ctx, annot);
    pdf_annot_push_local_xref(ctx, annot);
    fz_try(ctx)
    {
        if (pdf_obj *ap = pdf_annot_ap(ctx, annot)) {
            const fz_matrix m = pdf_annot_transform(ctx, annot);
            char name[32];
            fz_snprintf(name, sizeof name, "A%d", (*counter)++);
            pdf_dict_puts_drop(ctx, xobjects, name,
                               local ? pdf_graft_object(ctx, out, ap) : pdf_graft_mapped_object(ctx, map, ap));
            fz_append_printf(ctx, sheet, "q %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f, name);
        }
    }
    fz_always(ctx)
        pdf_annot_pop_local_xref(ctx, annot);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Draws the print appearances of a list of annotations (annotations or widgets) over the page form, in its space.
void appendPrintAppearances(fz_context *ctx, pdf_document *out, pdf_graft_map *map, pdf_annot *annot,
                            pdf_obj *xobjects, fz_buffer *sheet, int *counter)
{
    for (; annot; annot = pdf_annot_type(ctx, annot) == PDF_ANNOT_WIDGET ? pdf_next_widget(ctx, annot)
                                                                            : pdf_next_annot(ctx, annot)) {
        const int flags = pdf_annot_flags(ctx, annot);
        // Links are drawn by no viewer of ours, and not on paper either.
        const enum pdf_annot_type type = pdf_annot_type(ctx, annot);
        if ((flags & PDF_ANNOT_IS_HIDDEN) || !(flags & PDF_ANNOT_IS_PRINT) || type == PDF_ANNOT_POPUP ||
            type == PDF_ANNOT_LINK)
            continue;
        appendPrintAppearance(ctx, out, map, annot, xobjects, sheet, counter);
    }
}

// The page as shown (w x h, origin top-left) turned, shrunk and centred on the printable area (sheet, origin
// top-left) as placement says -> the sheet's PDF space.
fz_matrix shownToSheet(const JobSheetPlacement &placement, float w, float h, fz_rect paper)
{
    fz_matrix m = fz_identity;
    if (placement.turn == 90)
        m = fz_concat(fz_rotate(90), fz_translate(h, 0));
    else if (placement.turn == -90)
        m = fz_concat(fz_rotate(-90), fz_translate(0, w));
    const float scale = float(placement.scale);
    m = fz_concat(m, fz_scale(scale, scale));
    m = fz_concat(m, fz_translate(float(placement.target.x()), float(placement.target.y())));
    return fz_concat(m, fz_make_matrix(1, 0, 0, -1, 0, paper.y1));
}

// One print sheet for page index of doc as a picture of the page drawn for print at dpi, placed on the printable
// area as VYX_PlaceOnSheet says: no text and no vector content of the page reaches the sheet. Returns the new page
// object, not yet in the page tree. Throws.
pdf_obj *newRasterSheet(fz_context *ctx, pdf_document *out, fz_document *doc, int index, int rotation, fz_rect paper,
                        fz_rect printable, bool annotations, bool grayscale, double dpi, double scale)
{
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_image *image = nullptr;
    pdf_obj *resources = nullptr;
    fz_buffer *sheet = nullptr;
    pdf_obj *made = nullptr;
    fz_var(page);
    fz_var(pixmap);
    fz_var(image);
    fz_var(resources);
    fz_var(sheet);
    fz_var(made);
    fz_try(ctx)
    {
        page = vyxengine::loadPageChecked(ctx, doc, index);
        const fz_rect shown = fz_bound_page(ctx, page);
        const float w = shown.x1 - shown.x0;
        const float h = shown.y1 - shown.y0;
        const float pw = printable.x1 - printable.x0;
        const float ph = printable.y1 - printable.y0;
        if (!(w > 0 && h > 0 && pw > 0 && ph > 0))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d has no area", index + 1);
        const JobSheetPlacement placement =
            VYX_PlaceOnSheet(QSizeF(w, h), rotation, QRectF(printable.x0, printable.y0, pw, ph), scale);
        PageWork work;
        pixmap = drawPage(ctx, page, float(dpi / 72.0), grayscale ? fz_device_gray(ctx) : fz_device_rgb(ctx),
                          JobUsage::Print, annotations, work.cookie());
        work.note(index);
        image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
        resources = pdf_new_dict(ctx, out, 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        pdf_dict_puts_drop(ctx, xobjects, "P", pdf_add_image(ctx, out, image));
        // The picture's unit square -> the page as shown (origin top-left, its top row first) -> the sheet.
        const fz_matrix m = fz_concat(fz_make_matrix(w, 0, 0, -h, 0, h), shownToSheet(placement, w, h, paper));
        sheet = fz_new_buffer(ctx, 64);
        fz_append_printf(ctx, sheet, "q %g %g %g %g %g %g cm /P Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f);
        made = pdf_add_page(ctx, out, paper, 0, resources, sheet);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, sheet);
        pdf_drop_obj(ctx, resources);
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return made;
}

// One print sheet for page index of src: the page's content as a form XObject placed on the printable area (and
// its print annotations over it), as VYX_PlaceOnSheet says, or with fit scaled (up or down) to fill it, centred and
// never turned. Returns the new page object, not yet in the page tree. Throws.
pdf_obj *newPrintSheet(fz_context *ctx, pdf_document *out, pdf_graft_map *map, pdf_document *src, int index,
                       int rotation, fz_rect paper, fz_rect printable, int annotations, int grayscale, int fit = 0,
                       double scale = 1)
{
    pdf_page *page = nullptr;
    fz_buffer *form = nullptr;
    fz_buffer *sheet = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *xobject = nullptr;
    pdf_obj *sheetResources = nullptr;
    pdf_obj *made = nullptr;
    fz_var(page);
    fz_var(form);
    fz_var(sheet);
    fz_var(resources);
    fz_var(xobject);
    fz_var(sheetResources);
    fz_var(made);
    fz_try(ctx)
    {
        page = vyxengine::loadPdfPageChecked(ctx, src, index);
        fz_rect box;
        fz_matrix ctm;
        pdf_page_transform(ctx, page, &box, &ctm);
        const fz_rect shown = fz_transform_rect(box, ctm);
        const float w = shown.x1 - shown.x0;
        const float h = shown.y1 - shown.y0;
        const float pw = printable.x1 - printable.x0;
        const float ph = printable.y1 - printable.y0;
        if (!(w > 0 && h > 0 && pw > 0 && ph > 0))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d has no area", index + 1);
        JobSheetPlacement placement;
        if (fit) {
            placement.scale = qMin(pw / w, ph / h);
            const double fw = w * placement.scale;
            const double fh = h * placement.scale;
            placement.target = QRectF(printable.x0 + (pw - fw) / 2, printable.y0 + (ph - fh) / 2, fw, fh);
        } else {
            placement = VYX_PlaceOnSheet(QSizeF(w, h), rotation, QRectF(printable.x0, printable.y0, pw, ph), scale);
        }

        form = fz_new_buffer(ctx, 4096);
        pdf_obj *contents = pdf_page_contents(ctx, page);
        if (pdf_is_array(ctx, contents)) {
            for (int k = 0; k < pdf_array_len(ctx, contents); ++k) {
                fz_buffer *part = pdf_load_stream(ctx, pdf_array_get(ctx, contents, k));
                fz_append_buffer(ctx, form, part);
                fz_drop_buffer(ctx, part);
                fz_append_byte(ctx, form, '\n');
            }
        } else if (pdf_is_stream(ctx, contents)) {
            fz_buffer *part = pdf_load_stream(ctx, contents);
            fz_append_buffer(ctx, form, part);
            fz_drop_buffer(ctx, part);
        }
        pdf_obj *pageResources = pdf_page_resources(ctx, page);
        resources = pageResources ? pdf_graft_mapped_object(ctx, map, pageResources) : pdf_new_dict(ctx, out, 1);
        xobject = pdf_new_xobject(ctx, out, box, fz_identity, resources, form);
        sheetResources = pdf_new_dict(ctx, out, 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, sheetResources, PDF_NAME(XObject), 4);
        pdf_dict_puts(ctx, xobjects, "P", xobject);

        // Page space -> the page as shown (origin top-left) -> the sheet.
        const fz_matrix m = fz_concat(fz_concat(ctm, fz_translate(-shown.x0, -shown.y0)),
                                      shownToSheet(placement, w, h, paper));

        sheet = fz_new_buffer(ctx, 256);
        // The fill below blends with what lies under it: paper left transparent would turn black.
        if (grayscale)
            fz_append_printf(ctx, sheet, "q 1 g %g %g %g %g re f Q\n", paper.x0, paper.y0, paper.x1 - paper.x0,
                             paper.y1 - paper.y0);
        fz_append_printf(ctx, sheet, "q %g %g %g %g %g %g cm\n/P Do\n", m.a, m.b, m.c, m.d, m.e, m.f);
        if (annotations) {
            int counter = 0;
            appendPrintAppearances(ctx, out, map, pdf_first_annot(ctx, page), xobjects, sheet, &counter);
            appendPrintAppearances(ctx, out, map, pdf_first_widget(ctx, page), xobjects, sheet, &counter);
        }
        fz_append_string(ctx, sheet, "Q\n");
        if (grayscale) {
            // A colourless fill laid over the sheet in the saturation blend mode keeps each colour's lightness
            // and nothing of its hue: text and drawings stay vector.
            pdf_obj *states = pdf_dict_put_dict(ctx, sheetResources, PDF_NAME(ExtGState), 1);
            pdf_obj *gray = pdf_dict_puts_dict(ctx, states, "Gray", 2);
            pdf_dict_put(ctx, gray, PDF_NAME(Type), PDF_NAME(ExtGState));
            pdf_dict_put_drop(ctx, gray, PDF_NAME(BM), pdf_new_name(ctx, "Saturation"));
            fz_append_printf(ctx, sheet, "q /Gray gs 0 g %g %g %g %g re f Q\n", paper.x0, paper.y0,
                             paper.x1 - paper.x0, paper.y1 - paper.y0);
        }
        made = pdf_add_page(ctx, out, paper, 0, sheetResources, sheet);
        if (grayscale) {
            // Blended in RGB, so that every reader of the file greys it alike.
            pdf_obj *group = pdf_dict_put_dict(ctx, made, PDF_NAME(Group), 3);
            pdf_dict_put(ctx, group, PDF_NAME(Type), PDF_NAME(Group));
            pdf_dict_put(ctx, group, PDF_NAME(S), PDF_NAME(Transparency));
            pdf_dict_put(ctx, group, PDF_NAME(CS), PDF_NAME(DeviceRGB));
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, sheetResources);
        pdf_drop_obj(ctx, xobject);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, sheet);
        fz_drop_buffer(ctx, form);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return made;
}

// Makes a new document, has addPages fill it from map's source and, when that went well, writes it to path,
// compressed and without unused objects. what names the job in the log.
JobResult writeNewDocument(fz_context *ctx, const QString &path, const char *what,
                           const std::function<JobResult(pdf_document *, pdf_graft_map *)> &addPages)
{
    const QByteArray outName = QFile::encodeName(path);
    const QByteArray name(what);
    pdf_document *out = nullptr;
    pdf_graft_map *map = nullptr;
    fz_var(out);
    fz_var(map);
    fz_try(ctx)
    {
        out = pdf_create_document(ctx);
        map = pdf_new_graft_map(ctx, out);
    }
    fz_catch(ctx)
    {
        pdf_drop_document(ctx, out);
        logCaught(ctx, (name + " open").constData());
        return JobResult::WriteFailed;
    }
    JobResult result = addPages(out, map);
    fz_var(result);
    if (result == JobResult::Ok) {
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        options.do_garbage = 1;
        fz_try(ctx)
            pdf_save_document(ctx, out, outName.constData(), &options);
        fz_catch(ctx)
        {
            logCaught(ctx, (name + " save").constData());
            result = JobResult::WriteFailed;
        }
    }
    pdf_drop_graft_map(ctx, map);
    pdf_drop_document(ctx, out);
    return result;
}

} // namespace

JobResult JobDocument::writeForPrint(const QString &path, const JobPrintLayout &layout,
                                     const JobProgress &progress) const
{
    fz_context *ctx = d->context.ctx;
    pdf_document *src = d->doc ? pdf_specifics(ctx, d->doc) : nullptr;
    if (!src)
        return JobResult::Unsupported;
    const int count = pageCount();
    if (layout.pages.isEmpty())
        return JobResult::NoPages;
    for (int index : layout.pages) {
        if (index < 0 || index >= count)
            return JobResult::NoPages;
    }
    if (!(layout.paper.width() > 0 && layout.paper.height() > 0))
        return JobResult::Unsupported;
    const fz_rect paper = fz_make_rect(0, 0, float(layout.paper.width()), float(layout.paper.height()));
    const QRectF area = layout.printable.isValid() ? layout.printable : QRectF(QPointF(0, 0), layout.paper);
    const fz_rect printable =
        fz_make_rect(float(area.left()), float(area.top()), float(area.right()), float(area.bottom()));
    return writeNewDocument(ctx, path, "job print", [&](pdf_document *out, pdf_graft_map *map) {
        // A page printed again (copies) reuses its sheet's content and resources.
        std::vector<pdf_obj *> sheets(size_t(count), nullptr);
        JobResult result = JobResult::Ok;
        for (int i = 0; i < layout.pages.size() && result == JobResult::Ok; ++i) {
            const int index = layout.pages.at(i);
            pdf_obj *sheet = nullptr;
            pdf_obj *first = sheets[size_t(index)];
            fz_var(sheet);
            fz_try(ctx)
            {
                if (first)
                    sheet = pdf_add_object_drop(ctx, out, pdf_copy_dict(ctx, first));
                else if (layout.rasterDpi > 0)
                    sheet = newRasterSheet(ctx, out, d->doc, index, pageRotation(index), paper, printable,
                                           layout.annotations, layout.grayscale, layout.rasterDpi, layout.scale);
                else
                    sheet = newPrintSheet(ctx, out, map, src, index, pageRotation(index), paper, printable,
                                          layout.annotations ? 1 : 0, layout.grayscale ? 1 : 0, 0, layout.scale);
                pdf_insert_page(ctx, out, -1, sheet);
            }
            fz_catch(ctx)
            {
                pdf_drop_obj(ctx, sheet);
                sheet = nullptr;
                logCaught(ctx, "job print page");
                result = caughtResult(ctx);
            }
            if (sheet) {
                if (!first)
                    sheets[size_t(index)] = sheet;
                else
                    pdf_drop_obj(ctx, sheet);
            }
            if (result == JobResult::Ok && !keepGoing(progress, i + 1, int(layout.pages.size())))
                result = JobResult::Cancelled;
        }
        for (pdf_obj *sheet : sheets)
            pdf_drop_obj(ctx, sheet);
        return result;
    });
}

namespace {

// Appends page index of src to out: as it is with rotation -1, else fitted onto paper.
JobResult addFittedPage(fz_context *ctx, pdf_document *out, pdf_graft_map *map, pdf_document *src, int index,
                        int rotation, fz_rect paper)
{
    pdf_obj *sheet = nullptr;
    JobResult result = JobResult::Ok;
    fz_var(sheet);
    fz_var(result);
    fz_try(ctx)
    {
        if (rotation >= 0) {
            sheet = newPrintSheet(ctx, out, map, src, index, rotation, paper, paper, 1, 0, 1);
            pdf_insert_page(ctx, out, -1, sheet);
        } else {
            pdf_graft_mapped_page(ctx, map, -1, src, index);
        }
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, sheet);
    fz_catch(ctx)
    {
        logCaught(ctx, "job fitted copy page");
        result = caughtResult(ctx);
    }
    return result;
}

} // namespace

namespace {

int dropHiddenText(fz_context *, void *shown, int *, int, fz_matrix trm, fz_matrix ctm, fz_rect bbox)
{
    return !touches(fz_transform_rect(fz_transform_rect(bbox, trm), ctm), *static_cast<const fz_rect *>(shown));
}

fz_image *dropHiddenImage(fz_context *ctx, void *shown, fz_matrix ctm, const char *, fz_image *image)
{
    if (!touches(fz_transform_rect(fz_unit_rect, ctm), *static_cast<const fz_rect *>(shown)))
        return nullptr;
    return fz_keep_image(ctx, image);
}

// Whether the crop box of a page object cuts its media box; *shown (if given) the part shown. Throws.
bool cropCuts(fz_context *ctx, pdf_obj *page, fz_rect *shown = nullptr)
{
    const fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    pdf_obj *crop = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
    const fz_rect box = crop ? fz_intersect_rect(media, pdf_to_rect(ctx, crop)) : media;
    if (shown)
        *shown = box;
    return crop && !fz_contains_rect(box, media);
}

// Whether the crop box of a page of first..last cuts its media box; true when that cannot be told.
bool cropCutsAPage(fz_context *ctx, fz_document *doc, int first, int last)
{
    pdf_document *pdf = pdf_specifics(ctx, doc);
    bool cut = false;
    fz_var(cut);
    fz_try(ctx)
    {
        for (int i = first; pdf && i <= last && !cut; ++i)
            cut = cropCuts(ctx, pdf_lookup_page_obj(ctx, pdf, i));
    }
    fz_catch(ctx) cut = true;
    return cut;
}

// Takes out of the pages of the PDF at path the text and pictures their crop boxes cut away wholly: a reader of
// the file that places all of a page's content would otherwise show them beside the page.
JobResult dropCutContent(fz_context *ctx, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray made = name + ".shown";
    pdf_document *doc = nullptr;
    pdf_page *page = nullptr;
    bool changed = false;
    JobResult result = JobResult::Ok;
    fz_var(doc);
    fz_var(page);
    fz_var(changed);
    fz_var(result);
    fz_try(ctx)
    {
        doc = vyxengine::openPdfFile(ctx, name.constData());
        const int count = pdf_count_pages(ctx, doc);
        for (int i = 0; i < count; ++i) {
            page = pdf_load_page(ctx, doc, i);
            fz_rect shown;
            if (cropCuts(ctx, page->obj, &shown)) {
                pdf_filter_options filter = {};
                filter.opaque = &shown;
                filter.text_filter = dropHiddenText;
                filter.image_filter = dropHiddenImage;
                filter.recurse = 1;
                filter.instance_forms = 1;
                filter.sanitize = 1;
                pdf_filter_page_contents(ctx, doc, page, &filter);
                changed = true;
            }
            fz_drop_page(ctx, &page->super);
            page = nullptr;
        }
        if (changed) {
            pdf_write_options options = pdf_default_write_options;
            options.do_garbage = 1;
            pdf_save_document(ctx, doc, made.constData(), &options);
        }
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page ? &page->super : nullptr);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
    {
        logCaught(ctx, "job cut content");
        result = JobResult::WriteFailed;
    }
    if (result == JobResult::Ok && changed && (!QFile::remove(path) || !QFile::rename(QFile::decodeName(made), path)))
        result = JobResult::WriteFailed;
    if (result != JobResult::Ok)
        QFile::remove(QFile::decodeName(made));
    return result;
}

} // namespace

JobResult JobDocument::writeFittedCopy(const QString &path, int first, int last) const
{
    auto fit = [&path](const JobDocument &self, int first, int last) -> JobResult {
        fz_context *ctx = self.d->context.ctx;
        const int count = self.pageCount();
        if (!self.d->doc || count == 0 || first < 0 || last >= count || first > last)
            return JobResult::NoPages;
        pdf_document *src = pdf_specifics(ctx, self.d->doc);
        if (!src)
            return JobResult::Unsupported;
        const QSizeF size = self.pageSize(first);
        if (!(size.width() > 0 && size.height() > 0))
            return JobResult::Damaged;
        auto sameSize = [&size](const QSizeF &other) {
            return qAbs(other.width() - size.width()) < 0.5 && qAbs(other.height() - size.height()) < 0.5;
        };
        std::vector<char> fitted;
        bool anyFitted = false;
        for (int i = first; i <= last; ++i) {
            fitted.push_back(sameSize(self.pageSize(i)) ? 0 : 1);
            anyFitted = anyFitted || fitted.back();
        }
        // Pages all of one size go over untouched, with everything the document holds besides.
        if (!anyFitted)
            return self.writeDecryptedCopy(path, first, last);

        const fz_rect paper = fz_make_rect(0, 0, float(size.width()), float(size.height()));
        return writeNewDocument(ctx, path, "job fitted copy", [&](pdf_document *out, pdf_graft_map *map) {
            JobResult result = JobResult::Ok;
            for (int i = first; i <= last && result == JobResult::Ok; ++i)
                result =
                    addFittedPage(ctx, out, map, src, i, fitted[size_t(i - first)] ? self.pageRotation(i) : -1, paper);
            return result;
        });
    };
    if (!d->doc || !cropCutsAPage(d->context.ctx, d->doc, first, last))
        return fit(*this, first, last);
    // What the crop boxes cut away goes first, while each page still has its box: a page fitted onto the paper
    // has only the paper's.
    const QString shownPath = path + QStringLiteral(".shown.pdf");
    JobResult result = writeDecryptedCopy(shownPath, first, last);
    if (result == JobResult::Ok)
        result = dropCutContent(d->context.ctx, shownPath);
    if (result == JobResult::Ok) {
        JobDocument shown;
        result = shown.open(shownPath, QByteArray());
        if (result == JobResult::Ok)
            result = fit(shown, 0, last - first);
    }
    QFile::remove(shownPath);
    return result;
}
