// Scrolling a 1600 x 1000 page view through every page of a document, each visible page painted once with its
// finished image, against the engine layer alone rendering exactly the page areas the view had rendered (same
// pages, same rectangles, same scale, same thread count) in the same run; no image is encoded on either side. Also
// the resident memory: the peak while scrolling (the engine alone's pass has a peak of its own, not part of it), and
// after each close as the program leaves it (no trim by the benchmark), so that growth over the rounds shows.
//   bench_view-scroll [FILE|-] [--runs N] [--threads N]
// Without FILE (or with "-") it scrolls the benchmarks' own 1,600-page document. Rounds run the view and the engine
// back to back after a warm-up; the last line is "ratio <view/engine>", the median of the rounds' ratios.
#include "benchviewhost.h"

#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/irender.h>

#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>

#include <QApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

struct Area
{
    int page = 0;
    QRectF rect;
    QSizeF pageSize;
    double scale = 0;
};

// The resident memory once a close has settled: queued deletions run. What the allocator keeps is the program's
// own doing (its close returns freed memory to the system), so the benchmark does not trim it.
qint64 settledRssKb()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return bench::rssKb();
}

struct EndState
{
    qint64 imageBytes = 0;
    qint64 imageBudget = 0;
    int parsedPages = 0;
    qint64 parsedBytes = 0;
};

// Scrolls through every page; returns milliseconds (0 on failure) and the page areas the view had rendered.
double scrollOnce(const QString &path, QList<Area> *areas, double *scaleOut, int *pagesOut, EndState *state)
{
    BenchDoc bench;
    QSet<int> done;
    QEventLoop waiting;
    std::function<bool()> allDone;
    bench.onRendered = [&](const RenderResultParam &r) {
        if (r.finished && r.taskType == RenderTaskPage) {
            done.insert(r.pageIndex);
            if (r.image && !r.image->isNull())
                areas->append({r.pageIndex, r.rect, r.pageSize, r.scale});
            if (waiting.isRunning() && allDone && allDone())
                waiting.quit();
        }
    };
    if (!bench.open(path, QSize(1600, 1000))) {
        bench.close();
        return 0;
    }
    DocumentView *view = bench.view.data();
    view->show();
    view->setViewType(IDocumentView::SinglePageScroll);
    view->setFitViewType(IDocumentView::FitWidth);
    *scaleOut = benchRenderScale(*view);
    *pagesOut = view->pageCount();
    areas->clear();

    QElapsedTimer timer;
    timer.start();
    // Scroll one page at a time; move on once every page on screen has its finished image and the view has
    // painted it. The wait sleeps in an event loop (a polling loop would take a core from the render threads), and
    // the finished images are painted by the update the view itself asked for, not by an extra repaint.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &waiting, &QEventLoop::quit);
    for (int page = 0; page < view->pageCount(); ++page) {
        view->setCurrentPage(page, true);
        view->viewport()->repaint();
        const auto range = view->visiblePageRange();
        allDone = [&done, range] {
            for (int i = range.first; i <= range.second; ++i)
                if (!done.contains(i))
                    return false;
            return true;
        };
        if (!allDone()) {
            guard.start(30000);
            waiting.exec();
            guard.stop();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    allDone = nullptr;
    const double ms = timer.nsecsElapsed() / 1e6;
    // What the two budgets hold at the end of the scroll: the page images and the parsed pages.
    if (state) {
        state->imageBytes = bench.controller->renderManager()->readerCacheBytes();
        state->imageBudget = bench.controller->renderManager()->readerCacheBudget();
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        state->parsedPages = int(bench.controller->doc()->parsedPages().size());
        state->parsedBytes = bench.controller->doc()->parsedPageMemory();
    }
    bench.close();
    return ms;
}

// The engine alone: the same areas rendered as the page render task renders them (an opaque bitmap of the area's
// pixels, the page's display matrix), each page interpreted once, under the engine lock as the task thread holds it.
double engineOnce(const QString &path, const QList<Area> &areas)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = VYX_CreateDocument();
    if (!doc || doc->open(path.toUtf8().constData(), 0) != VYX_OPEN_OK) {
        VYX_ReleaseDocument(doc);
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    IPage *parsed = nullptr;
    for (const Area &area : areas) {
        IPage *page = doc->pageAt(area.page);
        if (!page) {
            ok = false;
            break;
        }
        if (parsed && parsed != page)
            parsed->release();
        parsed = page;
        const QRectF pixels = RenderUtil::calcImageRect(area.rect, area.scale);
        IRenderContext *context = VYX_CreateRenderContext();
        IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
        IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRX, int(pixels.width()), int(pixels.height()));
        IFGERDevice *device = VYX_CreateFGERDevice();
        IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
        if (bitmap) {
            device->attach(bitmap);
            page->getDisplayMatrix(matrix, -int(pixels.x()), -int(pixels.y()), int(area.pageSize.width() * area.scale),
                                   int(area.pageSize.height() * area.scale), 0);
            context->setPage(page, matrix);
            ok = renderer->start(context, device, VYX_RenderOptions(), nullptr, 0) == VYX_RENDER_DONE && ok;
        }
        renderer->release();
        device->release();
        if (bitmap)
            bitmap->release();
        matrix->release();
        context->release();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    doc->close();
    VYX_ReleaseDocument(doc);
    return ok ? ms : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int runs = bench::takeOption(args, QStringLiteral("--runs"), 3);
    const int threads = bench::takeOption(args, QStringLiteral("--threads"), 0);
    QTemporaryDir dir;
    const QString path = bench::benchDocument(args.value(0), dir, out);
    if (path.isEmpty() || runs < 1)
        return 1;
    out.flush();
    Singleton<Framework>::instance();
    VYX_Init();
    VYX_SetRenderThreadCount(threads);

    QList<double> ours, peer;
    QList<qint64> peaks, ends, enginePeaks;
    double scale = 1;
    int pages = 0;
    int areaCount = 0;
    EndState endState;
    const qint64 before = settledRssKb();
    for (int round = 0; round <= runs; ++round) {
        QList<Area> areas;
        bench::resetPeakRss();
        const double view = scrollOnce(path, &areas, &scale, &pages, &endState);
        const qint64 peak = bench::peakRssKb();
        const qint64 end = settledRssKb();
        bench::resetPeakRss();
        const double engine = engineOnce(path, areas);
        enginePeaks << bench::peakRssKb();
        if (view <= 0 || engine <= 0) {
            out << "scroll failed (view " << view << " ms, engine " << engine << " ms)\n";
            return 1;
        }
        peaks << peak;
        ends << end;
        if (round == 0) // warm-up: file cache, fonts, glyphs
            continue;
        ours << view;
        peer << engine;
        areaCount = int(areas.size());
    }
    Singleton<TaskManager>::instance()->quit(2000);

    auto mb = [](qint64 kb) { return QString::number(kb / 1024.0, 'f', 0); };
    QStringList endList;
    for (qint64 kb : ends)
        endList << mb(kb);
    out << "pages " << pages << ", view 1600 x 1000, fit width, render scale " << scale << ", "
        << VYX_GetRenderThreadCount() << " render threads; " << runs << " rounds after a warm-up\n";
    out << "view: scroll through every page, each visible page's image rendered (task thread), handed over, made a "
           "pixmap and painted; open not included\n";
    out << "engine alone: the same " << areaCount
        << " page areas at the same scale through the engine layer on one "
           "calling thread, each page interpreted once; open not included; no image encoded\n";
    out << "view   " << bench::minMedian(ours) << "\n";
    out << "engine " << bench::minMedian(peer) << "\n";
    out << "memory: before " << mb(before) << " MB, peak while scrolling "
        << mb(*std::max_element(peaks.begin(), peaks.end()))
        << " MB (the engine alone's pass, after it: " << mb(*std::max_element(enginePeaks.begin(), enginePeaks.end()))
        << " MB), after each close (no trim by the benchmark) " << endList.join(QStringLiteral(", "))
        << " MB, growth over the rounds " << mb(ends.last() - ends.first()) << " MB\n";
    out << "at the end of the scroll: page images " << mb(endState.imageBytes / 1024) << " MB (budget "
        << mb(endState.imageBudget / 1024) << " MB), " << endState.parsedPages << " pages parsed (measured "
        << mb(endState.parsedBytes / 1024) << " MB, budget " << mb(DocBusinessController::kParsedPageMemoryLimit / 1024)
        << " MB)\n";
    out << "ratio " << QString::number(bench::medianRatio(ours, peer), 'f', 3) << "\n";
    return 0;
}
