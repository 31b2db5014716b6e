#include "page_p.h"

#include "annot_p.h"
#include "document_p.h"
#include "imagestandins_p.h"
#include "lookdevice_p.h"
#include "matrix_p.h"
#include "pagetext_p.h"
#include "paragraph_p.h"
#include "ruledevice_p.h"
#include "textsplit_p.h"
#include "pdfengine/vyxengine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <unordered_set>

namespace vyxengine {

namespace {

std::atomic<quint64> g_pageLoads{0};

} // namespace

namespace {

// Loads a page as pdf_load_page does, without first looking for it among the document's open pages: that look-up
// walks every page still parsed (hundreds after a long scroll) and always misses here, as a page is loaded only by
// its own Page, only while that holds none, and changes of the page tree drop every parsed page first. The page
// joins the open list as MuPDF's own loader adds it, so that MuPDF's walks over open pages still see it. The loader
// looks the page up by index, which findPageObj checks first.
pdf_page *loadPageWithoutLookup(fz_context *ctx, pdf_document *doc, int index)
{
    lookUpPage(ctx, doc, index);
    fz_document *base = &doc->super;
    if (!base->load_page)
        return pdf_load_page(ctx, doc, index);
    fz_page *page = base->load_page(ctx, base, 0, index);
    page->chapter = 0;
    page->number = index;
    if (!page->incomplete) {
        fz_lock(ctx, FZ_LOCK_ALLOC);
        if ((page->next = base->open) != nullptr)
            base->open->prev = &page->next;
        base->open = page;
        page->prev = &base->open;
        fz_unlock(ctx, FZ_LOCK_ALLOC);
    }
    return reinterpret_cast<pdf_page *>(page);
}

// Every live page, so that a handle coming back from the program can be checked before use.
std::unordered_set<Page *> &livePages()
{
    static std::unordered_set<Page *> pages;
    return pages;
}

class PageObject final : public IPageObject
{
public:
    explicit PageObject(int kind) : m_kind(kind) {}
    int getKind() const override { return m_kind; }
    void release() override { delete this; }

private:
    int m_kind;
};

// A count stops after this many calls into its device (drawings, clips, groups: a form that draws nothing still
// clips to its box), so that forms drawing each other many times over cannot keep the engine for hours. That is far
// more than a scanned page makes and than any question asked of a count needs.
constexpr int kMostCountSteps = 50000;

// A device that only records the kind of each drawing call. Forms are run through, so their contents count.
struct CountDevice
{
    fz_device super;
    int *kinds;
    int count;
    int capacity;
    int steps;
    fz_cookie *cookie;
};

// False once the count has had its steps: the interpreter then stops at its next operator.
bool countStep(fz_device *dev)
{
    CountDevice *d = reinterpret_cast<CountDevice *>(dev);
    if (d->cookie->abort)
        return false;
    if (++d->steps > kMostCountSteps) {
        d->cookie->abort = 1;
        return false;
    }
    return true;
}

void addKind(fz_context *ctx, fz_device *dev, int kind)
{
    if (!countStep(dev))
        return;
    CountDevice *d = reinterpret_cast<CountDevice *>(dev);
    if (d->count == d->capacity) {
        const int capacity = d->capacity ? d->capacity * 2 : 64;
        d->kinds = (int *)fz_realloc(ctx, d->kinds, size_t(capacity) * sizeof(int));
        d->capacity = capacity;
    }
    d->kinds[d->count++] = kind;
}

void countFillPath(fz_context *ctx, fz_device *dev, const fz_path *, int, fz_matrix, fz_colorspace *, const float *,
                   float, fz_color_params)
{
    addKind(ctx, dev, VYX_PAGEOBJ_PATH);
}

void countStrokePath(fz_context *ctx, fz_device *dev, const fz_path *, const fz_stroke_state *, fz_matrix,
                     fz_colorspace *, const float *, float, fz_color_params)
{
    addKind(ctx, dev, VYX_PAGEOBJ_PATH);
}

void countFillText(fz_context *ctx, fz_device *dev, const fz_text *, fz_matrix, fz_colorspace *, const float *, float,
                   fz_color_params)
{
    addKind(ctx, dev, VYX_PAGEOBJ_TEXT);
}

void countStrokeText(fz_context *ctx, fz_device *dev, const fz_text *, const fz_stroke_state *, fz_matrix,
                     fz_colorspace *, const float *, float, fz_color_params)
{
    addKind(ctx, dev, VYX_PAGEOBJ_TEXT);
}

void countIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *, fz_matrix)
{
    addKind(ctx, dev, VYX_PAGEOBJ_TEXT);
}

void countShade(fz_context *ctx, fz_device *dev, fz_shade *, fz_matrix, float, fz_color_params)
{
    addKind(ctx, dev, VYX_PAGEOBJ_SHADING);
}

void countImage(fz_context *ctx, fz_device *dev, fz_image *, fz_matrix, float, fz_color_params)
{
    addKind(ctx, dev, VYX_PAGEOBJ_IMAGE);
}

void countImageMask(fz_context *ctx, fz_device *dev, fz_image *, fz_matrix, fz_colorspace *, const float *, float,
                    fz_color_params)
{
    addKind(ctx, dev, VYX_PAGEOBJ_IMAGE);
}

// The calls that draw nothing count as steps only.
void stepClipPath(fz_context *, fz_device *dev, const fz_path *, int, fz_matrix, fz_rect)
{
    countStep(dev);
}

void stepClipStrokePath(fz_context *, fz_device *dev, const fz_path *, const fz_stroke_state *, fz_matrix, fz_rect)
{
    countStep(dev);
}

void stepClipText(fz_context *, fz_device *dev, const fz_text *, fz_matrix, fz_rect)
{
    countStep(dev);
}

void stepClipStrokeText(fz_context *, fz_device *dev, const fz_text *, const fz_stroke_state *, fz_matrix, fz_rect)
{
    countStep(dev);
}

void stepClipImageMask(fz_context *, fz_device *dev, fz_image *, fz_matrix, fz_rect)
{
    countStep(dev);
}

void stepEnd(fz_context *, fz_device *dev)
{
    countStep(dev);
}

void stepBeginMask(fz_context *, fz_device *dev, fz_rect, int, fz_colorspace *, const float *, fz_color_params)
{
    countStep(dev);
}

void stepBeginGroup(fz_context *, fz_device *dev, fz_rect, fz_colorspace *, int, int, int, float)
{
    countStep(dev);
}

int stepBeginTile(fz_context *, fz_device *dev, fz_rect, fz_rect, float, float, fz_matrix, int)
{
    countStep(dev);
    return 0;
}

void stepBeginLayer(fz_context *, fz_device *dev, const char *)
{
    countStep(dev);
}

PDSDK_FloatRect toFloatRect(fz_rect r)
{
    PDSDK_FloatRect out;
    out.x1 = r.x0;
    out.y1 = r.y0;
    out.x2 = r.x1;
    out.y2 = r.y1;
    return out;
}

// The visible page (MuPDF's page space, y down) and the map into it from PDF page space; shown: the visible page in
// PDF page space (the media box cut by the crop box).
bool geometryOf(pdf_obj *obj, fz_rect *bounds, fz_matrix *ctm, fz_rect *shown = nullptr)
{
    fz_context *ctx = context();
    fz_rect box = fz_empty_rect;
    fz_matrix m = fz_identity;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
        pdf_page_obj_transform(ctx, obj, &box, &m);
    fz_catch(ctx)
    {
        logCaught("page geometry");
        ok = false;
    }
    if (!ok)
        return false;
    if (bounds)
        *bounds = fz_transform_rect(box, m);
    if (ctm)
        *ctm = m;
    if (shown)
        *shown = box;
    return true;
}

PDSDK_FloatRect mediaBoxOf(pdf_obj *obj)
{
    fz_context *ctx = context();
    fz_rect r = fz_empty_rect;
    fz_var(r);
    fz_try(ctx)
    {
        pdf_obj *box = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(MediaBox));
        r = pdf_is_array(ctx, box) ? pdf_to_rect(ctx, box) : fz_make_rect(0, 0, 612, 792);
    }
    fz_catch(ctx)
        logCaught("media box");
    if (fz_is_empty_rect(r))
        return {};
    return toFloatRect(r);
}

PDSDK_FloatRect cropBoxOf(pdf_obj *obj)
{
    fz_context *ctx = context();
    fz_rect r = fz_empty_rect;
    fz_var(r);
    fz_try(ctx)
    {
        pdf_obj *box = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(CropBox));
        if (pdf_is_array(ctx, box))
            r = pdf_to_rect(ctx, box);
    }
    fz_catch(ctx)
        logCaught("crop box");
    if (fz_is_empty_rect(r))
        return {};
    return toFloatRect(r);
}

int rotationOf(pdf_obj *obj)
{
    fz_context *ctx = context();
    int degrees = 0;
    fz_var(degrees);
    fz_try(ctx)
        degrees = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Rotate)));
    fz_catch(ctx)
        degrees = 0;
    // To the nearest quarter turn, as MuPDF draws the page (45 counts as 90): a page turned from here by a quarter
    // then turns on screen too.
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    return ((degrees + 45) / 90) % 4;
}

// /UserUnit is a page's own entry, never inherited.
float userUnitOf(pdf_obj *obj)
{
    fz_context *ctx = context();
    float unit = 1.0f;
    fz_var(unit);
    fz_try(ctx)
    {
        pdf_obj *value = pdf_dict_get(ctx, obj, PDF_NAME(UserUnit));
        if (pdf_is_number(ctx, value))
            unit = pdf_to_real(ctx, value);
    }
    fz_catch(ctx)
    {
        logCaught("user unit");
        unit = 1.0f;
    }
    return std::isfinite(unit) && unit > 0.0f ? unit : 1.0f;
}

} // namespace

PDSDK_PageInfo pageInfoOf(pdf_obj *pageObj)
{
    PDSDK_PageInfo info;
    info.mediaBox = mediaBoxOf(pageObj);
    info.cropBox = cropBoxOf(pageObj);
    info.rotation = rotationOf(pageObj);
    fz_rect bounds = fz_empty_rect;
    if (geometryOf(pageObj, &bounds, nullptr) && !fz_is_empty_rect(bounds)) {
        info.width = bounds.x1 - bounds.x0;
        info.height = bounds.y1 - bounds.y0;
    }
    info.userUnit = userUnitOf(pageObj);
    return info;
}

Page::Page(Document *document, pdf_obj *pageObj)
    : m_document(document), m_obj(keepObj(pageObj))
{
    livePages().insert(this);
}

Page::~Page()
{
    livePages().erase(this);
    release();
}

Page *Page::fromHandle(void *handle)
{
    Page *page = static_cast<Page *>(handle);
    return livePages().count(page) ? page : nullptr;
}

void Page::setObj(pdf_obj *obj)
{
    release();
    m_obj = keepObj(obj);
}

bool Page::isValid()
{
    // The document keeps a removed page alive (callers may still release it) but no longer lists it.
    return m_document->pdf() && m_document->indexOfPage(this) >= 0;
}

bool Page::isParsed()
{
    return m_page != nullptr;
}

int Page::isLoaded()
{
    return isParsed() ? 1 : 0;
}

bool Page::parse()
{
    if (m_page)
        return true;
    fz_context *ctx = context();
    pdf_document *doc = m_document->pdf();
    const int index = m_document->indexOfPage(this);
    if (!doc || index < 0)
        return false;
    pdf_page *page = nullptr;
    int matches = 0;
    AllocationMeter meter;
    fz_var(page);
    fz_var(matches);
    fz_try(ctx)
    {
        page = loadPageWithoutLookup(ctx, doc, index);
        matches = pdf_resolve_indirect(ctx, page->obj) == pdf_resolve_indirect(ctx, m_obj.get());
    }
    fz_catch(ctx)
    {
        logCaught("parse page");
    }
    PageHolder holder(page);
    if (!page)
        return false;
    if (!matches) {
        VYX_LogPrint(QStringLiteral("parse page: the page tree does not match the page list"));
        return false;
    }
    // MuPDF makes a page even when its dictionary cannot be read (it resolves to null): nothing could be drawn from
    // it and every edit of it would fail, at the latest when the document is saved.
    if (!pdf_is_dict(ctx, page->obj)) {
        VYX_LogPrint(QStringLiteral("parse page: the page's dictionary cannot be read"));
        return false;
    }
    m_page = std::move(holder);
    m_parsedBytes = meter.bytes();
    g_pageLoads.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool Page::reload()
{
    release();
    return parse();
}

void Page::release()
{
    m_annots.reset();
    dropDrawing();
    m_list.reset();
    m_contentList.reset();
    m_listWithoutAnnots = false;
    m_contentCut = false;
    m_page.reset();
    m_parsedBytes = 0;
    m_contentBytes = 0;
    m_listBytes = 0;
    m_objectKinds.clear();
    m_objectsCounted = false;
}

namespace {

// The structured text device's own handler of invisible text, and where the hook below records glyph origins
// (used under the engine lock only).
void (*g_stextIgnoreText)(fz_context *, fz_device *, const fz_text *, fz_matrix) = nullptr;
std::vector<fz_point> *g_invisibleGlyphs = nullptr;

// The structured text device reads invisible text like any other; this notes where each of its glyphs sits.
void recordInvisibleText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    for (const fz_text_span *span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; ++i)
            g_invisibleGlyphs->push_back(fz_transform_point(fz_make_point(span->items[i].x, span->items[i].y), ctm));
    }
    g_stextIgnoreText(ctx, dev, text, ctm);
}

// The structured text device's own text handlers, and where the hooks below record the glyphs it reads with no
// Unicode (under the engine lock only). Their codes are all that can write them again.
struct StextTextHandlers
{
    void (*fill)(fz_context *, fz_device *, const fz_text *, fz_matrix, fz_colorspace *, const float *, float,
                 fz_color_params) = nullptr;
    void (*stroke)(fz_context *, fz_device *, const fz_text *, const fz_stroke_state *, fz_matrix, fz_colorspace *,
                   const float *, float, fz_color_params) = nullptr;
    void (*clip)(fz_context *, fz_device *, const fz_text *, fz_matrix, fz_rect) = nullptr;
    void (*clipStroke)(fz_context *, fz_device *, const fz_text *, const fz_stroke_state *, fz_matrix,
                       fz_rect) = nullptr;
    void (*ignore)(fz_context *, fz_device *, const fz_text *, fz_matrix) = nullptr;
} g_stextText;
std::vector<UnreadGlyph> *g_unreadGlyphs = nullptr;

// Where the structured text device puts a glyph's origin.
void recordUnread(const fz_text *text, fz_matrix ctm)
{
    for (const fz_text_span *span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item &item = span->items[i];
            if (item.ucs != 0xFFFD || item.gid < 0)
                continue;
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            trm = fz_concat(trm, ctm);
            g_unreadGlyphs->push_back({span->font, fz_make_point(trm.e, trm.f), item.gid});
        }
    }
}

void fillUnread(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                const float *colour, float alpha, fz_color_params params)
{
    recordUnread(text, ctm);
    g_stextText.fill(ctx, dev, text, ctm, cs, colour, alpha, params);
}

void strokeUnread(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                  fz_colorspace *cs, const float *colour, float alpha, fz_color_params params)
{
    recordUnread(text, ctm);
    g_stextText.stroke(ctx, dev, text, stroke, ctm, cs, colour, alpha, params);
}

void clipUnread(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    recordUnread(text, ctm);
    g_stextText.clip(ctx, dev, text, ctm, scissor);
}

void clipStrokeUnread(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                      fz_matrix ctm, fz_rect scissor)
{
    recordUnread(text, ctm);
    g_stextText.clipStroke(ctx, dev, text, stroke, ctm, scissor);
}

void ignoreUnread(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    recordUnread(text, ctm);
    g_stextText.ignore(ctx, dev, text, ctm);
}

// Makes again the appearances MuPDF draws for annotations written without one. It keeps them apart from the
// document, and any change to an object of the document throws them all away; only the next update of appearances
// makes them again, and an edit that ends without one (a stamp's picture, a pop-up) would leave those annotations
// undrawn. Annotations with an appearance of their own keep it.
void updateAppearances(fz_context *ctx, pdf_page *page)
{
    fz_try(ctx)
        pdf_update_page(ctx, page);
    fz_catch(ctx)
        logCaught("update appearances");
}

} // namespace

fz_stext_page *Page::newContentText(const char *what, std::vector<fz_point> *invisible, std::vector<fz_rect> *rules,
                                    bool stoppable, std::vector<DecorationBar> *bars,
                                    std::vector<UnreadGlyph> *unread, std::vector<GlyphLook> *looks)
{
    m_interpretationStopped = false;
    fz_context *ctx = context();
    pdf_page *page = m_page.get();
    // Its content took too long once: it has no text to read.
    if (!page || drawingGivenUp())
        return nullptr;
    const fz_matrix toPage = fz_invert_matrix(pageCtm());
    fz_stext_page *text = nullptr;
    fz_device *dev = nullptr;
    fz_device *ruleDev = nullptr;
    fz_device *lookDev = nullptr;
    LongWork work(stoppable ? workGrace() : std::chrono::steady_clock::duration(kLongestWork));
    fz_cookie *cookie = work.cookie();
    fz_var(cookie);
    fz_var(text);
    fz_var(dev);
    fz_var(ruleDev);
    fz_var(lookDev);
    ImageStandIns standIns(ctx);
    size_t rulesAt = rules ? rules->size() : 0;
    size_t barsAt = bars ? bars->size() : 0;
    size_t invisibleAt = invisible ? invisible->size() : 0;
    size_t unreadAt = unread ? unread->size() : 0;
    fz_var(unreadAt);
    size_t looksAt = looks ? looks->size() : 0;
    fz_var(looksAt);
    fz_var(rulesAt);
    fz_var(barsAt);
    fz_var(invisibleAt);
    bool again = true;
    fz_var(again);
    while (again) {
        again = false;
        fz_try(ctx)
        {
            fz_stext_options options = {};
            text = fz_new_stext_page(ctx, fz_bound_page(ctx, &page->super));
            dev = fz_new_stext_device(ctx, text, &options);
            if (invisible && dev->ignore_text) {
                g_stextIgnoreText = dev->ignore_text;
                g_invisibleGlyphs = invisible;
                dev->ignore_text = recordInvisibleText;
            }
            if (unread && dev->fill_text && dev->stroke_text && dev->clip_text && dev->clip_stroke_text &&
                dev->ignore_text) {
                g_unreadGlyphs = unread;
                g_stextText = {dev->fill_text, dev->stroke_text, dev->clip_text, dev->clip_stroke_text,
                               dev->ignore_text};
                dev->fill_text = fillUnread;
                dev->stroke_text = strokeUnread;
                dev->clip_text = clipUnread;
                dev->clip_stroke_text = clipStrokeUnread;
                dev->ignore_text = ignoreUnread;
            }
            if (rules) {
                ruleDev = newRuleDevice(ctx, dev, toPage, rules, bars);
            }
            fz_device *inner = ruleDev ? ruleDev : dev;
            if (looks)
                lookDev = newLookDevice(ctx, inner, toPage, looks);
            fz_run_page_contents(ctx, &page->super, lookDev ? lookDev : inner, fz_identity, cookie);
            if (lookDev)
                fz_close_device(ctx, lookDev);
            if (ruleDev)
                fz_close_device(ctx, ruleDev);
            fz_close_device(ctx, dev);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, lookDev);
            lookDev = nullptr;
            fz_drop_device(ctx, ruleDev);
            ruleDev = nullptr;
            fz_drop_device(ctx, dev);
            dev = nullptr;
        }
        fz_catch(ctx)
        {
            logCaught(what);
            fz_drop_stext_page(ctx, text);
            text = nullptr;
            // Read again without the image that stopped it, if one did.
            again = standIns.coverAfterFailure(page);
            if (again && rules)
                rules->resize(rulesAt);
            if (again && bars)
                bars->resize(barsAt);
            if (again && invisible)
                invisible->resize(invisibleAt);
            if (again && unread)
                unread->resize(unreadAt);
            if (again && looks)
                looks->resize(looksAt);
        }
    }
    if (work.stopped()) {
        // Only the start of the text: none. A page that ran its longest is given up.
        fz_drop_stext_page(ctx, text);
        text = nullptr;
        if (!work.cancelled())
            noteWorkStopped(work.overran() || !stoppable);
        m_interpretationStopped = !work.cancelled() && !drawingGivenUp();
    }
    return text;
}

fz_matrix Page::pageCtm()
{
    fz_matrix m = fz_identity;
    geometryOf(m_obj.get(), nullptr, &m);
    return m;
}

fz_rect Page::pageBounds()
{
    fz_rect r = fz_empty_rect;
    geometryOf(m_obj.get(), &r, nullptr);
    return r;
}

fz_rect Page::shownBox()
{
    fz_rect box = fz_infinite_rect;
    geometryOf(m_obj.get(), nullptr, nullptr, &box);
    return box;
}

float Page::width()
{
    const fz_rect r = pageBounds();
    return fz_is_empty_rect(r) ? 0.0f : r.x1 - r.x0;
}

float Page::height()
{
    const fz_rect r = pageBounds();
    return fz_is_empty_rect(r) ? 0.0f : r.y1 - r.y0;
}

float Page::getUserUnit()
{
    return userUnitOf(m_obj.get());
}

PDSDK_FloatRect Page::getMediaBox()
{
    return mediaBoxOf(m_obj.get());
}

PDSDK_FloatRect Page::getCropBox()
{
    return cropBoxOf(m_obj.get());
}

bool Page::putBox(pdf_obj *key, const PDSDK_FloatRect &box)
{
    fz_context *ctx = context();
    const fz_rect r = fz_make_rect(std::fmin(box.x1, box.x2), std::fmin(box.y1, box.y2), std::fmax(box.x1, box.x2),
                                   std::fmax(box.y1, box.y2));
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1))
        return false;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
        pdf_dict_put_rect(ctx, m_obj.get(), key, r);
    fz_catch(ctx)
    {
        logCaught("set page box");
        ok = false;
    }
    release();
    return ok;
}

bool Page::setMediaBox(const PDSDK_FloatRect &box)
{
    return putBox(PDF_NAME(MediaBox), box);
}

bool Page::setCropBox(const PDSDK_FloatRect &box)
{
    // All zero is what getCropBox gives for a page without a crop box: putting it back takes the box away.
    if (box.x1 == 0.0f && box.y1 == 0.0f && box.x2 == 0.0f && box.y2 == 0.0f) {
        fz_context *ctx = context();
        bool ok = true;
        fz_var(ok);
        fz_try(ctx)
            pdf_dict_del(ctx, m_obj.get(), PDF_NAME(CropBox));
        fz_catch(ctx)
        {
            logCaught("remove crop box");
            ok = false;
        }
        release();
        return ok;
    }
    return putBox(PDF_NAME(CropBox), box);
}

int Page::getRotation()
{
    return rotationOf(m_obj.get());
}

bool Page::setRotation(int quarterTurns)
{
    fz_context *ctx = context();
    const int quarters = ((quarterTurns % 4) + 4) % 4;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
        pdf_dict_put_int(ctx, m_obj.get(), PDF_NAME(Rotate), quarters * 90);
    fz_catch(ctx)
    {
        logCaught("set rotation");
        ok = false;
    }
    release();
    return ok;
}

fz_matrix Page::displayMatrix(int x, int y, int width, int height, int rotate)
{
    fz_rect bounds = fz_empty_rect;
    fz_matrix ctm = fz_identity;
    if (!geometryOf(m_obj.get(), &bounds, &ctm) || fz_is_empty_rect(bounds))
        return fz_identity;
    const float w = bounds.x1 - bounds.x0;
    const float h = bounds.y1 - bounds.y0;
    // Bring the visible page to the origin, turn it by the extra quarter turns, then scale it onto the device.
    fz_matrix m = fz_concat(ctm, fz_translate(-bounds.x0, -bounds.y0));
    float rw = w;
    float rh = h;
    switch (((rotate % 4) + 4) % 4) {
    case 1:
        m = fz_concat(m, fz_make_matrix(0, 1, -1, 0, h, 0));
        rw = h;
        rh = w;
        break;
    case 2:
        m = fz_concat(m, fz_make_matrix(-1, 0, 0, -1, w, h));
        break;
    case 3:
        m = fz_concat(m, fz_make_matrix(0, -1, 1, 0, 0, w));
        rw = h;
        rh = w;
        break;
    default:
        break;
    }
    m = fz_concat(m, fz_scale(float(width) / rw, float(height) / rh));
    return fz_concat(m, fz_translate(float(x), float(y)));
}

void Page::getDisplayMatrix(IMatrix *matrix, int x, int y, int width, int height, int rotate)
{
    if (!matrix)
        return;
    static_cast<Matrix *>(matrix)->setValue(displayMatrix(x, y, width, height, rotate));
}

fz_display_list *Page::displayList(bool stoppable)
{
    m_interpretationStopped = false;
    if (m_list)
        return m_list.get();
    if (drawingGivenUp()) {
        // An annotation changed on a given-up page: what was recorded of its content stays what it shows.
        if (!m_contentList)
            return nullptr;
        m_list.reset(fz_keep_display_list(context(), m_contentList.get()));
        m_listWithoutAnnots = true;
        return m_list.get();
    }
    if (!parse())
        return nullptr;
    // Not stoppable: still not for ever.
    std::optional<LongWork> work;
    work.emplace(stoppable ? workGrace() : std::chrono::steady_clock::duration(kLongestWork));
    fz_cookie *cookie = work->cookie();
    fz_context *ctx = context();
    pdf_page *page = m_page.get();
    fz_display_list *content = m_contentList.get();
    fz_display_list *list = nullptr;
    fz_device *recorder = nullptr;
    fz_device *splitter = nullptr;
    bool hasAnnots = false;
    bool contentCut = false;
    qint64 contentBytes = 0;
    // Outside the try: a jump out of it would skip the meter's destructor.
    AllocationMeter meter;
    ImageStandIns standIns(ctx);
    fz_var(cookie);
    fz_var(content);
    fz_var(contentBytes);
    fz_var(list);
    fz_var(recorder);
    fz_var(splitter);
    fz_var(hasAnnots);
    fz_var(contentCut);
    bool again = true;
    fz_var(again);
    while (again) {
        again = false;
        fz_try(ctx)
        {
            const fz_rect bounds = fz_bound_page(ctx, &page->super);
            if (!content) {
                content = fz_new_display_list(ctx, bounds);
                recorder = fz_new_list_device(ctx, content);
                splitter = newTextSplitDevice(ctx, recorder);
                fz_run_page_contents(ctx, &page->super, splitter, fz_identity, cookie);
                contentCut = cookie && cookie->abort;
                fz_close_device(ctx, splitter);
                fz_close_device(ctx, recorder);
                fz_drop_device(ctx, splitter);
                splitter = nullptr;
                fz_drop_device(ctx, recorder);
                recorder = nullptr;
                contentBytes = meter.bytes();
            }
            hasAnnots = pdf_first_annot(ctx, page) != nullptr || pdf_first_widget(ctx, page) != nullptr;
            if (hasAnnots) {
                updateAppearances(ctx, page);
                // Annotations are drawn over a replay of the content's list: an edit of an annotation never
                // interprets the content again.
                list = fz_new_display_list(ctx, bounds);
                recorder = fz_new_list_device(ctx, list);
                fz_run_display_list(ctx, content, recorder, fz_identity, fz_infinite_rect, cookie);
                fz_run_page_annots(ctx, &page->super, recorder, fz_identity, cookie);
                fz_run_page_widgets(ctx, &page->super, recorder, fz_identity, cookie);
                fz_close_device(ctx, recorder);
            }
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, splitter);
            splitter = nullptr;
            fz_drop_device(ctx, recorder);
            recorder = nullptr;
        }
        fz_catch(ctx)
        {
            logCaught("interpret page");
            fz_drop_display_list(ctx, list);
            list = nullptr;
            // Interpreted again without the image that stopped it, if one did.
            const bool contentFailed = content != m_contentList.get();
            if (contentFailed)
                fz_drop_display_list(ctx, content);
            content = nullptr;
            if (contentFailed && standIns.coverAfterFailure(page)) {
                content = m_contentList.get();
                hasAnnots = false;
                contentCut = false;
                again = true;
            }
        }
    }
    const bool stopped = work->stopped();
    if (stopped && !work->cancelled())
        noteWorkStopped(work->overran());
    // Given up: what was recorded by then is what the page shows from now on.
    const bool givenUp = stopped && !work->cancelled() && drawingGivenUp();
    if (stopped && (!givenUp || !content)) {
        // What was recorded is only the start of the page: the next attempt interprets it again, with longer.
        fz_drop_display_list(ctx, list);
        if (content && content != m_contentList.get())
            fz_drop_display_list(ctx, content);
        m_interpretationStopped = true;
        return nullptr;
    }
    if (!content)
        return nullptr;
    if (content != m_contentList.get()) {
        m_contentList.reset(content);
        m_contentBytes = contentBytes;
        m_contentCut = givenUp && contentCut;
    }
    if (givenUp) {
        // The list with the annotations was cut short too: the drawing takes them from their own list.
        fz_drop_display_list(ctx, list);
        hasAnnots = false;
        m_listWithoutAnnots = true;
    }
    m_list.reset(hasAnnots ? list : fz_keep_display_list(ctx, content));
    m_listBytes = hasAnnots ? meter.bytes() - contentBytes : 0;
    return m_list.get();
}

void Page::noteWorkStopped(bool overran)
{
    const bool wasGivenUp = drawingGivenUp();
    m_workStops = overran ? kLongWorkStops : m_workStops + 1;
    if (wasGivenUp || !drawingGivenUp())
        return;
    fz_context *ctx = context();
    int index = -1;
    fz_var(index);
    fz_try(ctx)
    {
        index = pdf_lookup_page_number(ctx, pdf_get_bound_document(ctx, m_obj.get()), m_obj.get());
    }
    fz_catch(ctx)
    {
        index = -1;
    }
    VYX_LogPrint(QStringLiteral("page %1 takes too long to draw (%2): it shows what was drawn by then")
                     .arg(index + 1)
                     .arg(overran ? QStringLiteral("a minute") : QStringLiteral("%1 stops").arg(kLongWorkStops)));
}

void Page::annotationsChanged()
{
    dropDrawing();
    m_list.reset();
    m_listWithoutAnnots = false;
    m_listBytes = 0;
}

void Page::reloadAnnotations()
{
    dropDrawing();
    m_list.reset();
    m_listWithoutAnnots = false;
    m_listBytes = 0;
    if (!m_page)
        return;
    // MuPDF reads a page's annotations when it loads the page: load it again. Only the page holds it, so the
    // load makes a fresh one.
    m_page.reset();
    // A page that no longer loads (damaged in a way MuPDF notices only now) keeps its list, which callers hold
    // across edits: it then follows /Annots alone, without MuPDF's parsed annotations.
    parse();
    if (m_annots)
        m_annots->sync();
}

IPageText *Page::getPageText()
{
    PageText *text = new PageText(this);
    return text;
}

IAnnotList *Page::getAnnotList()
{
    if (!parse())
        return nullptr;
    if (!m_annots)
        m_annots = std::make_unique<AnnotList>(this);
    return m_annots.get();
}

int Page::countPageObjects()
{
    if (m_objectsCounted)
        return int(m_objectKinds.size());
    if (!parse())
        return -1;
    fz_context *ctx = context();
    CountDevice *dev = nullptr;
    bool ok = true;
    fz_var(dev);
    fz_var(ok);
    ImageStandIns standIns(ctx);
    fz_cookie cookie = {};
    fz_var(cookie);
    bool again = true;
    fz_var(again);
    while (again) {
        again = false;
        cookie = {};
        fz_try(ctx)
        {
            dev = fz_new_derived_device(ctx, CountDevice);
            dev->cookie = &cookie;
            dev->super.fill_path = countFillPath;
            dev->super.stroke_path = countStrokePath;
            dev->super.fill_text = countFillText;
            dev->super.stroke_text = countStrokeText;
            dev->super.ignore_text = countIgnoreText;
            dev->super.fill_shade = countShade;
            dev->super.fill_image = countImage;
            dev->super.fill_image_mask = countImageMask;
            dev->super.clip_path = stepClipPath;
            dev->super.clip_stroke_path = stepClipStrokePath;
            dev->super.clip_text = stepClipText;
            dev->super.clip_stroke_text = stepClipStrokeText;
            dev->super.clip_image_mask = stepClipImageMask;
            dev->super.pop_clip = stepEnd;
            dev->super.begin_mask = stepBeginMask;
            dev->super.end_mask = stepEnd;
            dev->super.begin_group = stepBeginGroup;
            dev->super.end_group = stepEnd;
            dev->super.begin_tile = stepBeginTile;
            dev->super.end_tile = stepEnd;
            dev->super.begin_layer = stepBeginLayer;
            dev->super.end_layer = stepEnd;
            pdf_run_page_contents(ctx, m_page.get(), &dev->super, fz_identity, &cookie);
            fz_close_device(ctx, &dev->super);
        }
        fz_catch(ctx)
        {
            logCaught("count page objects");
            ok = false;
            // Counted again without the image that stopped it, if one did.
            if (standIns.coverAfterFailure(m_page.get())) {
                if (dev) {
                    fz_free(ctx, dev->kinds);
                    fz_drop_device(ctx, &dev->super);
                    dev = nullptr;
                }
                ok = true;
                again = true;
            }
        }
    }
    if (ok && dev) {
        m_objectKinds.assign(dev->kinds, dev->kinds + dev->count);
        // Cut short: the page has more than was counted, of no known kind. It is then neither blank nor only pictures.
        if (cookie.abort)
            m_objectKinds.push_back(VYX_PAGEOBJ_UNKNOWN);
    }
    if (dev) {
        fz_free(ctx, dev->kinds);
        fz_drop_device(ctx, &dev->super);
    }
    if (!ok)
        return -1;
    m_objectsCounted = true;
    return int(m_objectKinds.size());
}

IPageObject *Page::getPageObject(int index)
{
    if (countPageObjects() < 0 || index < 0 || index >= int(m_objectKinds.size()))
        return nullptr;
    return new PageObject(m_objectKinds[size_t(index)]);
}

ParaLayout *Page::paraLayout()
{
    if (!m_paraLayout)
        m_paraLayout = std::make_unique<ParaLayout>(this);
    return m_paraLayout.get();
}

void Page::dropDrawing()
{
    m_drawing.reset();
    m_annotList.reset();
    ++m_drawingVersion;
}

void Page::paragraphsChanged()
{
    m_drawing.reset();
    ++m_drawingVersion;
}

fz_display_list *Page::annotList()
{
    if (m_annotList || !parse())
        return m_annotList.get();
    fz_context *ctx = context();
    pdf_page *page = m_page.get();
    fz_display_list *list = nullptr;
    fz_device *recorder = nullptr;
    fz_var(list);
    fz_var(recorder);
    fz_try(ctx)
    {
        if (pdf_first_annot(ctx, page) || pdf_first_widget(ctx, page)) {
            updateAppearances(ctx, page);
            list = fz_new_display_list(ctx, fz_bound_page(ctx, &page->super));
            recorder = fz_new_list_device(ctx, list);
            fz_run_page_annots(ctx, &page->super, recorder, fz_identity, nullptr);
            fz_run_page_widgets(ctx, &page->super, recorder, fz_identity, nullptr);
            fz_close_device(ctx, recorder);
        }
    }
    fz_always(ctx) fz_drop_device(ctx, recorder);
    fz_catch(ctx)
    {
        logCaught("draw annotations");
        fz_drop_display_list(ctx, list);
        list = nullptr;
    }
    m_annotList.reset(list);
    return list;
}

std::shared_ptr<const PageDrawing> Page::drawing(bool stoppable)
{
    if (m_drawing)
        return m_drawing;
    fz_display_list *list = displayList(stoppable);
    if (!list)
        return nullptr;
    fz_context *ctx = context();
    auto drawing = std::make_shared<PageDrawing>();
    drawing->pageCtm = pageCtm();
    const bool paragraphs = m_paraLayout && m_paraLayout->hasPending() && m_contentList;
    if (paragraphs || m_listWithoutAnnots) {
        // Lays the changed paragraphs out where needed, which counts as a change: the version is taken after.
        if (paragraphs)
            m_paraLayout->addChanges(drawing.get());
        drawing->content.reset(fz_keep_display_list(ctx, m_contentList.get()));
        if (fz_display_list *annots = annotList())
            drawing->annots.reset(fz_keep_display_list(ctx, annots));
    } else {
        drawing->whole.reset(fz_keep_display_list(ctx, list));
    }
    drawing->version = m_drawingVersion;
    drawing->cut = m_contentCut;
    m_drawing = drawing;
    return drawing;
}

void PageDrawing::run(fz_context *ctx, fz_device *dev, fz_matrix transform, fz_rect area, bool withAnnots,
                      fz_cookie *cookie) const
{
    if (whole) {
        fz_run_display_list(ctx, whole.get(), dev, transform, area, cookie);
        return;
    }
    const fz_matrix toPage = fz_concat(fz_invert_matrix(transform), fz_invert_matrix(pageCtm));
    fz_device *dropper = newGlyphDropDevice(ctx, dev, &drop, toPage);
    fz_try(ctx)
    {
        fz_run_display_list(ctx, content.get(), dropper, transform, area, cookie);
        fz_close_device(ctx, dropper);
    }
    fz_always(ctx) fz_drop_device(ctx, dropper);
    fz_catch(ctx) fz_rethrow(ctx);
    const fz_matrix paraTransform = fz_concat(pageCtm, transform);
    for (const ListHolder &para : paragraphs)
        fz_run_display_list(ctx, para.get(), dev, paraTransform, area, cookie);
    if (withAnnots && annots)
        fz_run_display_list(ctx, annots.get(), dev, transform, area, cookie);
}

fz_stext_page *Page::newShownText(const char *what)
{
    // A text read gives way to whoever waits for the engine, as a render does: the reader asks again later.
    std::shared_ptr<const PageDrawing> shown = drawing(true);
    if (!shown || drawingGivenUp())
        return nullptr;
    if (shown->whole)
        return newContentText(what, nullptr, nullptr, true);
    fz_context *ctx = context();
    fz_stext_page *text = nullptr;
    fz_device *dev = nullptr;
    LongWork work(workGrace());
    fz_cookie *cookie = work.cookie();
    fz_var(cookie);
    fz_var(text);
    fz_var(dev);
    fz_try(ctx)
    {
        fz_stext_options options = {};
        text = fz_new_stext_page(ctx, fz_bound_page(ctx, &m_page->super));
        dev = fz_new_stext_device(ctx, text, &options);
        shown->run(ctx, dev, fz_identity, fz_infinite_rect, false, cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) fz_drop_device(ctx, dev);
    fz_catch(ctx)
    {
        if (!work.stopped())
            logCaught(what);
        fz_drop_stext_page(ctx, text);
        text = nullptr;
    }
    if (work.stopped()) {
        fz_drop_stext_page(ctx, text);
        text = nullptr;
        if (!work.cancelled())
            noteWorkStopped(work.overran());
        m_interpretationStopped = !work.cancelled() && !drawingGivenUp();
    }
    return text;
}

bool Page::generateContent()
{
    if (!parse())
        return false;
    fz_context *ctx = context();
    bool ok = !m_paraLayout || m_paraLayout->commit();
    fz_var(ok);
    fz_try(ctx)
        pdf_update_page(ctx, m_page.get());
    fz_catch(ctx)
    {
        logCaught("update page");
        ok = false;
    }
    // The display lists and the counted objects describe the old content.
    dropDrawing();
    m_list.reset();
    m_contentList.reset();
    m_listWithoutAnnots = false;
    m_contentCut = false;
    m_contentBytes = 0;
    m_listBytes = 0;
    m_objectKinds.clear();
    m_objectsCounted = false;
    return ok;
}

} // namespace vyxengine

quint64 VYX_PageLoads()
{
    return vyxengine::g_pageLoads.load(std::memory_order_relaxed);
}
