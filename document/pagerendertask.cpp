/*
 * Draws the requested area of a page into an engine bitmap and answers it as a QImage. execute
 * sends page and edit-area requests that come with a store down the sliced path, where a paused
 * render waits under its page handle and task type for the next request. Everything else takes the
 * one-pass path, which keeps nothing. Both set up through startRender, parse an unparsed page
 * before drawing and watch for cancellation; callback then passes the result on unless the request
 * was cancelled.
 */
#include "document/pagerendertask.h"

#include "app/startphase.h"

#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/pdfpause.h"
#include "document/progressiverendercontext.h"
#include "services/analytics/gadealer.h"
#include "app/singleton.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/irender.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

// Engine objects are given up through release() rather than delete, so the shared pointer carries
// that as its deleter. A null object becomes an empty pointer, which startRender tests for.
template <typename T>
QSharedPointer<T> hold(T *object)
{
    return object ? QSharedPointer<T>(object, [](T *o) { o->release(); }) : QSharedPointer<T>();
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    // qFuzzyCompare fails for 0 against 0 only through its relative form; equal values are always equal.
    auto eq = [](double x, double y) { return x == y || qFuzzyCompare(x, y); };
    return eq(a.left(), b.left()) && eq(a.top(), b.top()) && eq(a.right(), b.right()) && eq(a.bottom(), b.bottom());
}

// The pause of a render of req: its budget on req's clock, and its stop when req is cancelled.
PDFPause pauseFor(quint64 budget, const PageRenderReqParam &req)
{
    PDFPause pause(budget, req.ticks);
    // The lambda refers to req instead of copying it, so the pause must not outlive the request.
    pause.cancelled = [&req] { return req.isCancel(); };
    return pause;
}

// Waits for a status that ends the wait: paused, done or failed, or the request's cancel.
int settle(IProgressiveRenderer *renderer, const PageRenderReqParam &req)
{
    // A cancel can end the wait with the status still VYX_RENDER_READY, so callers test isCancel()
    // again before using the result.
    int status = renderer->getStatus();
    while (status == VYX_RENDER_READY && !req.isCancel())
        status = renderer->getStatus();
    return status;
}

// An image over the bitmap's pixels that keeps the bitmap alive; the bitmap's memory is plain, so the image may
// be dropped on any thread.
QSharedPointer<QImage> imageOver(const QSharedPointer<IDIBitmap> &bitmap)
{
    // QImage does not copy a buffer it is given; it runs the cleanup function when the last image
    // sharing the buffer goes. Deleting this heap-held pointer there drops the image's hold on the
    // bitmap.
    auto *keep = new QSharedPointer<IDIBitmap>(bitmap);
    auto *image = new QImage(
        bitmap->buffer(), bitmap->width(), bitmap->height(), bitmap->stride(), bitmap->imageFormat(),
        [](void *info) { delete static_cast<QSharedPointer<IDIBitmap> *>(info); }, keep);
    return QSharedPointer<QImage>(image);
}

// The rows a paused render finished since its last slice, as a copy placed by its offset: the next slice draws on
// into the bitmap on this thread while the GUI may paint the result, and the rows handed over earlier are the
// receiver's already. Null when no row was finished.
QSharedPointer<QImage> newRows(vyx::ProgressiveRenderContext *ctx)
{
    IDIBitmap *bitmap = ctx->bitmapHolder.data();
    // With 200 rows shown and 350 finished, the band is 150 rows high, sits at offset (0, 200),
    // and shownRows becomes 350.
    const int from = ctx->shownRows;
    const int to = qMin(ctx->renderer->finishedRows(), bitmap->height());
    if (to <= from)
        return QSharedPointer<QImage>::create();
    const QImage rows(bitmap->buffer() + qsizetype(from) * bitmap->stride(), bitmap->width(), to - from,
                      bitmap->stride(), bitmap->imageFormat());
    auto band = QSharedPointer<QImage>::create(rows.copy());
    band->setOffset(QPoint(0, from));
    ctx->shownRows = to;
    return band;
}

struct NewRender
{
    vyx::ProgressiveRenderContext ctx;
    bool ok = false;
};

// Builds the engine objects of a render without starting it. ok stays false when one of them could
// not be created; those that were are released with the returned context.
NewRender startRender(IPage *page, const RenderTaskParam &param)
{
    NewRender r;
    const QRectF imageRect = RenderUtil::calcImageRect(param.rect, param.scale);
    r.ctx.renderContext = hold(VYX_CreateRenderContext());
    r.ctx.matrix = hold(VYX_CreateMatrix(1, 0, 0, 1, 0, 0));
    r.ctx.bitmapHolder = hold(VYX_CreateDIBitmap(VYX_BITMAP_BGRX, int(imageRect.width()), int(imageRect.height())));
    r.ctx.bitmap = r.ctx.bitmapHolder.data();
    r.ctx.device = hold(VYX_CreateFGERDevice());
    r.ctx.renderer = hold(VYX_CreateProgressiveRenderer());
    if (!r.ctx.renderContext || !r.ctx.matrix || !r.ctx.bitmap || !r.ctx.device || !r.ctx.renderer)
        return r;
    r.ctx.device->attach(r.ctx.bitmap);
    r.ctx.rect = param.rect;
    r.ctx.editArea = param.editArea;
    r.ctx.keptFlag = param.keptFlag;
    // The page is laid out at its full scaled size and shifted by the image's origin, so the
    // wanted area lands at the bitmap's corner: for an image at (100, 300) the page starts at
    // (-100, -300).
    page->getDisplayMatrix(r.ctx.matrix.data(), -int(imageRect.x()), -int(imageRect.y()),
                           int(param.pageSize.width() * param.scale), int(param.pageSize.height() * param.scale), 0);
    r.ctx.renderContext->setPage(page, r.ctx.matrix.data());
    r.ok = true;
    return r;
}

VYX_RenderOptions renderOptions(const RenderTaskParam &param)
{
    VYX_RenderOptions options;
    options.colorMode = 0;
    options.backColor = 0xFF000000;
    options.foreColor = -1;
    options.flags = quint32(param.renderFlags);
    return options;
}

} // namespace

PageRenderTask::PageRenderTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

PageRenderTask::~PageRenderTask() = default;

void PageRenderTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    startPhase("render-task"); // the first render
    auto response = QSharedPointer<PageRenderRspParam>::create();
    if (rsp)
        *rsp = response;
    auto req = m_req.dynamicCast<PageRenderReqParam>();
    if (!req)
        return;
    if (req->store)
        req->store->dropRetired();
    bool finished = true;
    bool incomplete = false;
    QSharedPointer<QImage> image = isProgressive(req->taskParam.taskType) && req->store
                                       ? renderPageTerminable(req, &finished, &incomplete)
                                       : renderPageForOnce(req, &finished, &incomplete);
    // Built after the render, because the sliced path rewrites the rectangle, edit area and kept
    // flag in taskParam with those the render was started with.
    response->result = RenderResultParam(req->taskParam);
    response->result.finished = finished;
    response->result.image = image;
    response->result.incomplete = incomplete;
    // Beside the first paint: the gap between the two is the main thread's, not the render's.
    startPhase("render-done");
}

void PageRenderTask::callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto response = rsp.dynamicCast<PageRenderRspParam>();
    if (!response || !m_req || m_req->isCancel())
        return;
    emit finishTask(taskId, response->result);
}

QSharedPointer<QImage> PageRenderTask::renderPageTerminable(QSharedPointer<PageRenderReqParam> &req, bool *finished,
                                                            bool *incomplete)
{
    *finished = true;
    *incomplete = false;
    RenderTaskParam &param = req->taskParam;
    QElapsedTimer timer;
    // bounded(9999) gives 0 to 9998 and ten of these values pass, so about one request in a
    // thousand is timed.
    const bool timed = QRandomGenerator::global()->bounded(9999) <= 9;
    if (timed)
        timer.start();

    PDFPage *pdfPage = req->doc ? req->doc->getPage(param.pageIndex) : nullptr;
    IPage *page = pdfPage ? pdfPage->handle() : nullptr;
    if (!page)
        return QSharedPointer<QImage>::create();
    void *key = page->pageHandle();
    ProgressiveRenderStore *store = req->store;

    vyx::ProgressiveRenderContext ctx;
    bool continued = false;
    if (store->get(key, param.taskType, &ctx)) {
        // A kept render is continued just when the page is still parsed and the rectangle is the
        // same. Otherwise its pixels belong to another area or its page content has been dropped,
        // and it starts over.
        if (page->isParsed() && sameRect(ctx.rect, param.rect))
            continued = true;
        else {
            store->remove(key, param.taskType);
            ctx = vyx::ProgressiveRenderContext();
        }
    }

    if (!continued) {
        NewRender r = startRender(page, param);
        if (!r.ok)
            return QSharedPointer<QImage>::create();
        ctx = r.ctx;
        // Noted before parse() changes the answer, so the page's memory is counted by the render
        // that parsed it and not again by later slices.
        const bool parsing = !page->isParsed();
        if (parsing)
            page->parse();
        // The store holds the render from here on, so each way out below must either remove it or,
        // when paused, store it again.
        store->add(key, param.taskType, ctx);
        PDFPause pause = pauseFor(kSliceBudget, *req);
        ctx.renderer->start(ctx.renderContext.data(), ctx.device.data(), renderOptions(param), &pause, 0);
        // Counted by the engine: the growth of the resident size tells nothing once freed memory is reused, and
        // it missed most pages of a long scroll.
        if (parsing) {
            pdfPage->setMemory(page->parsedMemory());
            req->doc->addRenderParsedBytes(qint64(pdfPage->memory()));
        }
    }

    int status = settle(ctx.renderer.data(), *req);
    // A new render has already spent this request's slice in start(), so a pause there is answered
    // as it is. A continued one has drawn nothing yet for this request and gets its slice here.
    if (continued && status == VYX_RENDER_PAUSED && !req->isCancel()) {
        PDFPause pause = pauseFor(kSliceBudget, *req);
        ctx.renderer->continueRender(&pause);
    }
    status = ctx.renderer->getStatus();
    *finished = status != VYX_RENDER_PAUSED;

    if (req->isCancel()) {
        store->remove(key, param.taskType);
        ctx.reset();
        *finished = true;
        return QSharedPointer<QImage>::create();
    }

    QSharedPointer<QImage> image;
    if (status == VYX_RENDER_PAUSED) {
        image = newRows(&ctx);
        // Stored again because newRows moved shownRows in this local context; with the old value
        // the next slice would hand over the same rows twice.
        store->add(key, param.taskType, ctx);
    } else {
        store->remove(key, param.taskType);
        // The image shares ownership of the bitmap, so the pixels outlive the ctx.reset() below. A
        // failed render answers an empty image and still counts as finished.
        image = status == VYX_RENDER_DONE ? imageOver(ctx.bitmapHolder) : QSharedPointer<QImage>::create();
        *incomplete = status == VYX_RENDER_DONE && ctx.renderer->incomplete();
    }
    param.rect = ctx.rect;
    param.editArea = ctx.editArea;
    param.keptFlag = ctx.keptFlag;
    ctx.reset();

    // Measures this one slice, not the whole render; requests that returned early above, such as
    // cancelled ones, send nothing.
    if (timed) {
        if (auto ga = Singleton<GaDealer>::instance())
            ga->sendGaData("Performance", "RenderingTime", QString::number(timer.elapsed()), false);
    }
    return image;
}

QSharedPointer<QImage> PageRenderTask::renderPageForOnce(QSharedPointer<PageRenderReqParam> &req, bool *finished,
                                                         bool *incomplete)
{
    *finished = true;
    *incomplete = false;
    const RenderTaskParam &param = req->taskParam;
    PDFPage *pdfPage = req->doc ? req->doc->getPage(param.pageIndex) : nullptr;
    IPage *page = pdfPage ? pdfPage->handle() : nullptr;
    if (!page)
        return QSharedPointer<QImage>::create();
    NewRender r = startRender(page, param);
    if (!r.ok)
        return QSharedPointer<QImage>::create();
    if (!page->isParsed())
        page->parse();
    // At 60 ticks a second the budget of 2000 is about 33 seconds, and a paused render gets one
    // more, so about 67 seconds in all.
    PDFPause pause = pauseFor(kOnePassBudget, *req);
    r.ctx.renderer->start(r.ctx.renderContext.data(), r.ctx.device.data(), renderOptions(param), &pause, 0);
    int status = settle(r.ctx.renderer.data(), *req);
    if (status == VYX_RENDER_PAUSED && !req->isCancel()) {
        PDFPause more = pauseFor(kOnePassBudget, *req);
        r.ctx.renderer->continueRender(&more);
        status = r.ctx.renderer->getStatus();
    }
    // There is no store to keep a render that is still paused after its second budget, so it is
    // dropped and answers an empty image, like a failed one.
    if (req->isCancel() || status != VYX_RENDER_DONE)
        return QSharedPointer<QImage>::create();
    *incomplete = r.ctx.renderer->incomplete();
    return imageOver(r.ctx.bitmapHolder);
}
