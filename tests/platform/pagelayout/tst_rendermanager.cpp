#include "support/testmain.h"
#include "testview.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Stands in for the document's renderer: numbers each request, remembers it and answers when told, in the
// order the owner of a render manager uses (the id comes back at once, the image later).
class FakeRenderer : public QObject
{
    Q_OBJECT

public:
    explicit FakeRenderer(RenderManager *manager) : m_manager(manager)
    {
        connect(manager, &RenderManager::addRenderTask, this, [this](const RenderTaskParam &param) {
            const int id = m_nextId++;
            tasks.append(qMakePair(id, param));
            m_manager->onAddTaskId(id, param);
        });
        connect(manager, &RenderManager::cancelTask, this,
                [this](int id, const RenderTaskParam &) { cancelled.append(id); });
    }

    static QSharedPointer<QImage> imageFor(const RenderTaskParam &param, const QColor &color)
    {
        const QSize size = RenderUtil::calcImageRect(param.rect, param.scale).size().toSize();
        auto image = QSharedPointer<QImage>::create(size, QImage::Format_ARGB32);
        image->fill(color);
        return image;
    }

    // Answers task number `index` (in request order).
    void finish(int index, const QColor &color = Qt::red, bool finished = true, bool fail = false,
                bool incomplete = false)
    {
        const auto &[id, param] = tasks.at(index);
        RenderResultParam result(param);
        result.finished = finished;
        result.incomplete = incomplete;
        if (!fail)
            result.image = imageFor(param, color);
        m_manager->onRenderFinished(id, result);
    }
    void finishLast(const QColor &color = Qt::red, bool finished = true) { finish(int(tasks.size()) - 1, color, finished); }
    // Answers task number `index` as a paused render that finished rows from..to of its area (opaque pixels, as
    // the document's renderer hands them over).
    void finishRows(int index, const QColor &color, int from, int to)
    {
        const auto &[id, param] = tasks.at(index);
        RenderResultParam result(param);
        result.finished = false;
        const int width = RenderUtil::calcImageRect(param.rect, param.scale).toRect().width();
        result.image = QSharedPointer<QImage>::create(width, to - from, QImage::Format_RGB32);
        result.image->fill(color);
        result.image->setOffset(QPoint(0, from));
        m_manager->onRenderFinished(id, result);
    }

    QList<QPair<int, RenderTaskParam>> tasks;
    QList<int> cancelled;

private:
    RenderManager *m_manager;
    int m_nextId = 1;
};

// Renders on its own thread and answers through queued signals, as a task thread does.
class ThreadedRenderer : public QObject
{
    Q_OBJECT

public slots:
    void render(int id, const RenderTaskParam &param)
    {
        RenderResultParam result(param);
        result.finished = true;
        result.image = FakeRenderer::imageFor(param, Qt::green);
        emit done(id, result);
    }

signals:
    void done(int id, const RenderResultParam &result);
};

PageImageParam pageRequest(int page, const QRectF &rect, double scale, std::function<void()> callback = {})
{
    PageImageParam p;
    p.rect = rect;
    p.pageSize = QSizeF(400, 500);
    p.scale = scale;
    p.pageIndex = page;
    p.renderFlags = 1;
    p.callback = std::move(callback);
    return p;
}

const QRectF kWholePage(0, 0, 400, 500);

} // namespace

class tst_RenderManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestThenCacheHit();
    void newerRequestReplacesEqualOne();
    void equalPendingRequestIsNotRepeated();
    void cancelWhenPageScrollsAway();
    void nextPageRendersAhead_data();
    void nextPageRendersAhead();
    void noLookAheadWithoutRoomNextToTheShownPages();
    void callbackOnGuiThreadFromRenderThread();
    void evictsLeastRecentlyUsedOutsideView();
    void thumbnailsAreSeparate();
    void thumbnailRequestsOutsideARangeAreDropped();
    void clearReaderCacheOfOnePage();
    void failedRenderIsNotRetriedUntilRefresh();
    void pageDrawnInPartIsScaledNotRedrawn();
    void pausedRenderIsContinued();
    void oldImageShownWhileRerendering();
    void editAreaIsPastedIntoCachedImage();
    void editWhilePageRenderIsPending();
    void coverIsWrittenThenCallback();
    void coverWriteFailureSkipsCallback();
    void quitStopsEverything();
};

void tst_RenderManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_RenderManager::requestThenCacheHit()
{
    TestView view(pageSizes(3, QSizeF(400, 500)));
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int calls = 0;

    const PageImageParam req = pageRequest(1, QRectF(0, 0, 400, 300), 2.0, [&] { ++calls; });
    QVERIFY(manager.getReaderImage(req).isNull());
    QCOMPARE(renderer.tasks.size(), 1);
    const RenderTaskParam &task = renderer.tasks[0].second;
    QCOMPARE(task.taskType, RenderTaskPage);
    QCOMPARE(task.pageIndex, 1);
    QCOMPARE(task.scale, 2.0);
    QCOMPARE(task.renderFlags, 1);
    QCOMPARE(task.rect, kWholePage); // a small page is rendered whole
    QCOMPARE(manager.pendingTaskCount(), 1);

    renderer.finish(0);
    QCOMPARE(calls, 1);
    QCOMPARE(manager.pendingTaskCount(), 0);
    QCOMPARE(manager.readerCacheBytes(), qint64(800) * 1000 * 4);

    // Any part of the page at that scale now comes from the cache, at the requested part's size.
    const QPixmap part = manager.getReaderImage(req);
    QCOMPARE(part.size(), QSize(800, 600));
    QCOMPARE(manager.getReaderImage(pageRequest(1, kWholePage, 2.0)).size(), QSize(800, 1000));
    QCOMPARE(renderer.tasks.size(), 1);
}

void tst_RenderManager::newerRequestReplacesEqualOne()
{
    TestView view(pageSizes(3, QSizeF(400, 500)));
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int oldCalls = 0;
    int newCalls = 0;

    manager.getReaderImage(pageRequest(0, kWholePage, 1.0, [&] { ++oldCalls; }));
    manager.getReaderImage(pageRequest(0, kWholePage, 1.5, [&] { ++newCalls; }));
    QCOMPARE(renderer.tasks.size(), 2);
    QCOMPARE(renderer.cancelled, QList<int>{renderer.tasks[0].first});
    QCOMPARE(manager.pendingTaskCount(), 1);

    // An answer to the replaced request that was already under way is dropped.
    renderer.finish(0);
    QCOMPARE(oldCalls, 0);
    QCOMPARE(manager.readerCacheBytes(), 0);
    renderer.finish(1);
    QCOMPARE(newCalls, 1);
    QCOMPARE(manager.getReaderImage(pageRequest(0, kWholePage, 1.5)).size(), QSize(600, 750));

    // Requests of another kind for the same page are not equal and do not replace it.
    manager.getThumbnailImage(pageRequest(0, kWholePage, 0.2));
    manager.getReaderImage(pageRequest(0, kWholePage, 3.0));
    QCOMPARE(manager.pendingTaskCount(), 2);
}

void tst_RenderManager::equalPendingRequestIsNotRepeated()
{
    TestView view(pageSizes(3, QSizeF(400, 500)));
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int first = 0;
    int second = 0;
    manager.getReaderImage(pageRequest(2, QRectF(0, 0, 400, 200), 1.0, [&] { ++first; }));
    // Painting again while the render runs asks for nothing new; the newest callback is the one called.
    manager.getReaderImage(pageRequest(2, QRectF(0, 100, 400, 200), 1.0, [&] { ++second; }));
    QCOMPARE(renderer.tasks.size(), 1);
    renderer.finish(0);
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
}

void tst_RenderManager::cancelWhenPageScrollsAway()
{
    TestView view(pageSizes(30, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0));
    manager.getReaderImage(pageRequest(1, kWholePage, 1.0));
    manager.getThumbnailImage(pageRequest(0, kWholePage, 0.2));
    QCOMPARE(renderer.tasks.size(), 3);

    view.layout->setCurrentPage(1); // page 1 still on screen, page 0 gone
    QCOMPARE(renderer.cancelled, QList<int>{renderer.tasks[0].first});
    view.layout->setCurrentPage(20);
    QCOMPARE(renderer.cancelled.size(), 2);
    QCOMPARE(renderer.cancelled[1], renderer.tasks[1].first);
    // Thumbnails do not follow the main view.
    QCOMPARE(manager.pendingTaskCount(), 1);

    // Coming back asks again.
    view.layout->setCurrentPage(0);
    QVERIFY(manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), 4);
}

void tst_RenderManager::nextPageRendersAhead_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// The page below the screen is asked for once every page on screen has its image or its render queued, always
// behind those renders: the rest of a paused shown render goes first, and a scroll elsewhere cancels it.
void tst_RenderManager::nextPageRendersAhead()
{
    QFETCH(bool, on);
    TestView view(pageSizes(30, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    manager.setPrefetchNext(on);
    FakeRenderer renderer(&manager);
    const auto [first, last] = view.visiblePageRange();
    QVERIFY(last > first); // two pages on screen
    manager.getReaderImage(pageRequest(first, kWholePage, 1.0));
    QCOMPARE(renderer.tasks.size(), 1); // nothing ahead of the other page on screen
    for (int page = first + 1; page <= last; ++page)
        manager.getReaderImage(pageRequest(page, kWholePage, 1.0));
    const int shown = last - first + 1;
    if (!on) {
        QCOMPARE(renderer.tasks.size(), shown);
        for (int i = 0; i < shown; ++i)
            renderer.finish(i);
        QCOMPARE(renderer.tasks.size(), shown);
        return;
    }
    QCOMPARE(renderer.tasks.size(), shown + 1);
    const RenderTaskParam &ahead = renderer.tasks.last().second;
    QCOMPARE(ahead.pageIndex, last + 1);
    QCOMPARE(ahead.taskType, RenderTaskPage);
    QCOMPARE(ahead.scale, 1.0);
    QCOMPARE(ahead.rect, kWholePage);
    manager.getReaderImage(pageRequest(first, kWholePage, 1.0)); // another paint asks for nothing more
    QCOMPARE(renderer.tasks.size(), shown + 1);

    // The first page's render pauses: its rest is queued and the look-ahead behind it is cancelled, to be asked
    // for again once the shown pages are done.
    renderer.finishRows(0, Qt::blue, 0, 10);
    QVERIFY(renderer.cancelled.contains(renderer.tasks.at(shown).first));
    QCOMPARE(renderer.tasks.size(), shown + 2);
    QCOMPARE(renderer.tasks.last().second.pageIndex, first);
    for (int i = 1; i < shown; ++i)
        renderer.finish(i);
    QCOMPARE(renderer.tasks.size(), shown + 2);
    renderer.finishLast();
    QCOMPARE(renderer.tasks.size(), shown + 3);
    QCOMPARE(renderer.tasks.last().second.pageIndex, last + 1);

    // Once there, the page is drawn from it without another request.
    renderer.finishLast();
    QVERIFY(!manager.getReaderImage(pageRequest(last + 1, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), shown + 3);

    // Asked ahead again with the shown page's new render, then scrolled far away: cancelled.
    manager.clearReaderCache(last + 1);
    manager.clearReaderCache(last);
    manager.getReaderImage(pageRequest(last, kWholePage, 1.0));
    QCOMPARE(renderer.tasks.size(), shown + 5);
    QCOMPARE(renderer.tasks.at(shown + 3).second.pageIndex, last);
    QCOMPARE(renderer.tasks.last().second.pageIndex, last + 1);
    view.layout->setCurrentPage(20);
    QVERIFY(renderer.cancelled.contains(renderer.tasks.last().first));
}

// A look-ahead that does not fit in the cache next to the pages on screen would be evicted by their next look-up
// and asked for again at every paint: it is not asked for from a look-up.
void tst_RenderManager::noLookAheadWithoutRoomNextToTheShownPages()
{
    TestView view(pageSizes(30, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    manager.setPrefetchNext(true);
    manager.setReaderCacheBudget(qint64(400) * 500 * 4 * 2); // the two page images on screen
    FakeRenderer renderer(&manager);
    const auto [first, last] = view.visiblePageRange();
    QCOMPARE(last - first, 1);
    for (int page = first; page <= last; ++page)
        manager.getReaderImage(pageRequest(page, kWholePage, 1.0));
    QCOMPARE(renderer.tasks.size(), 2);
    renderer.finish(0);
    renderer.finish(1);
    // The finished renders' look-ahead, stored over the budget until the next look-up evicts it.
    QCOMPARE(renderer.tasks.size(), 3);
    renderer.finishLast();
    for (int paint = 0; paint < 3; ++paint) {
        for (int page = first; page <= last; ++page)
            QVERIFY(!manager.getReaderImage(pageRequest(page, kWholePage, 1.0)).isNull());
    }
    QCOMPARE(renderer.tasks.size(), 3);
    QVERIFY(manager.readerCacheBytes() <= manager.readerCacheBudget());
}

void tst_RenderManager::callbackOnGuiThreadFromRenderThread()
{
    TestView view(pageSizes(2, QSizeF(400, 500)));
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    QThread thread;
    ThreadedRenderer worker;
    worker.moveToThread(&thread);
    thread.start();
    int nextId = 1;
    connect(&manager, &RenderManager::addRenderTask, &manager, [&](const RenderTaskParam &param) {
        const int id = nextId++;
        manager.onAddTaskId(id, param);
        QMetaObject::invokeMethod(&worker, "render", Qt::QueuedConnection, Q_ARG(int, id),
                                  Q_ARG(RenderTaskParam, param));
    });
    connect(&worker, &ThreadedRenderer::done, &manager, &RenderManager::onRenderFinished);

    QThread *calledOn = nullptr;
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0, [&] { calledOn = QThread::currentThread(); }));
    QTRY_VERIFY(calledOn != nullptr);
    QCOMPARE(calledOn, qApp->thread());
    const QPixmap pixmap = manager.getReaderImage(pageRequest(0, kWholePage, 1.0));
    QCOMPARE(pixmap.size(), QSize(400, 500));
    QCOMPARE(pixmap.toImage().pixelColor(10, 10), QColor(Qt::green));

    thread.quit();
    thread.wait();
}

void tst_RenderManager::evictsLeastRecentlyUsedOutsideView()
{
    TestView view(pageSizes(6, QSizeF(400, 500)));
    view.layout->setViewType(IDocumentView::SinglePage);
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    const qint64 imageBytes = qint64(400) * 500 * 4;
    manager.setReaderCacheBudget(2 * imageBytes);

    for (int page = 0; page < 4; ++page) {
        manager.getReaderImage(pageRequest(page, kWholePage, 1.0));
        renderer.finishLast();
        QVERIFY(manager.readerCacheBytes() <= 2 * imageBytes);
    }
    const int before = int(renderer.tasks.size());
    // Page 0 is on screen and stays although it is the oldest; pages 1 and 2 went; page 3 is the newest.
    QVERIFY(!manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).isNull());
    QVERIFY(!manager.getReaderImage(pageRequest(3, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), before);
    QVERIFY(manager.getReaderImage(pageRequest(1, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), before + 1);

    // A smaller budget evicts at once, the visible page still excepted.
    manager.setReaderCacheBudget(0);
    QCOMPARE(manager.readerCacheBytes(), imageBytes);
}

void tst_RenderManager::thumbnailsAreSeparate()
{
    TestView view(pageSizes(3, QSizeF(400, 500)));
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int thumbCalls = 0;

    QVERIFY(manager.getThumbnailImage(pageRequest(0, kWholePage, 0.5, [&] { ++thumbCalls; })).isNull());
    QCOMPARE(renderer.tasks.size(), 1);
    QCOMPARE(renderer.tasks[0].second.taskType, RenderTaskThumbnail);
    renderer.finish(0, Qt::blue);
    QCOMPARE(thumbCalls, 1);
    QCOMPARE(manager.thumbnailCacheBytes(), qint64(200) * 250 * 4);
    QCOMPARE(manager.readerCacheBytes(), 0);

    // The page image is a request of its own and does not see the thumbnail.
    QVERIFY(manager.getReaderImage(pageRequest(0, kWholePage, 0.5)).isNull());
    QCOMPARE(renderer.tasks.size(), 2);
    renderer.finish(1, Qt::red);

    manager.clearReaderCache(0);
    const QPixmap thumb = manager.getThumbnailImage(pageRequest(0, kWholePage, 0.5));
    QCOMPARE(thumb.toImage().pixelColor(1, 1), QColor(Qt::blue));
    manager.clearThumbnailCache(0);
    QCOMPARE(manager.thumbnailCacheBytes(), 0);

    // A slightly different pane zoom reuses the picture; a much larger one renders anew but shows the old.
    manager.getThumbnailImage(pageRequest(1, kWholePage, 0.5));
    renderer.finishLast(Qt::blue);
    const int before = int(renderer.tasks.size());
    QVERIFY(!manager.getThumbnailImage(pageRequest(1, kWholePage, 0.52)).isNull());
    QCOMPARE(renderer.tasks.size(), before);
    QVERIFY(!manager.getThumbnailImage(pageRequest(1, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), before + 1);

    // A refresh renders again even when the picture fits.
    manager.refreshThumbnailImage(pageRequest(2, kWholePage, 0.5));
    QCOMPARE(renderer.tasks.last().second.pageIndex, 2);
    QCOMPARE(renderer.tasks.last().second.taskType, RenderTaskThumbnail);
}

void tst_RenderManager::thumbnailRequestsOutsideARangeAreDropped()
{
    TestView view(pageSizes(10, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int called = 0;
    for (int page = 0; page < 6; ++page)
        manager.getThumbnailImage(pageRequest(page, kWholePage, 0.3, [&] { ++called; }));
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0));
    QCOMPARE(renderer.tasks.size(), 7);

    manager.dropThumbnailRequestsOutside(2, 3);
    // Thumbnails 0, 1, 4 and 5 go; the page image is not a thumbnail and stays.
    QList<int> cancelled = renderer.cancelled;
    std::sort(cancelled.begin(), cancelled.end());
    QCOMPARE(cancelled, QList<int>({renderer.tasks[0].first, renderer.tasks[1].first, renderer.tasks[4].first,
                                    renderer.tasks[5].first}));
    QCOMPARE(manager.pendingTaskCount(), 3);
    renderer.finish(0);
    QCOMPARE(called, 0);
    renderer.finish(2);
    QTRY_COMPARE(called, 1);
    // A look-up of a dropped page asks again.
    manager.getThumbnailImage(pageRequest(0, kWholePage, 0.3));
    QCOMPARE(renderer.tasks.size(), 8);
}

void tst_RenderManager::clearReaderCacheOfOnePage()
{
    TestView view(pageSizes(3, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    for (int page = 0; page < 2; ++page) {
        manager.getReaderImage(pageRequest(page, kWholePage, 1.0));
        renderer.finishLast();
    }
    manager.getReaderImage(pageRequest(2, kWholePage, 1.0)); // still pending

    manager.clearReaderCache(0);
    manager.clearReaderCache(2);
    QCOMPARE(renderer.cancelled, QList<int>{renderer.tasks[2].first});
    const int before = int(renderer.tasks.size());
    QVERIFY(!manager.getReaderImage(pageRequest(1, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), before);
    QVERIFY(manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), before + 1);
    QCOMPARE(renderer.tasks.last().second.pageIndex, 0);
}

void tst_RenderManager::failedRenderIsNotRetriedUntilRefresh()
{
    TestView view(pageSizes(2, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int calls = 0;
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0, [&] { ++calls; }));
    renderer.finish(0, Qt::red, true, true);
    QCOMPARE(calls, 1);
    QVERIFY(manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).isNull());
    QCOMPARE(renderer.tasks.size(), 1);

    manager.refreshPageImage(pageRequest(0, kWholePage, 1.0));
    QCOMPARE(renderer.tasks.size(), 2);
    renderer.finish(1);
    QVERIFY(!manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).isNull());
}

// A page the engine gave up on shows the part it drew; another zoom shows that image scaled instead of drawing the
// page again, until a refresh.
void tst_RenderManager::pageDrawnInPartIsScaledNotRedrawn()
{
    TestView view(pageSizes(2, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0));
    renderer.finish(0, Qt::red, true, false, true);
    QCOMPARE(manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).toImage().pixelColor(0, 0), QColor(Qt::red));

    const QPixmap zoomed = manager.getReaderImage(pageRequest(0, QRectF(0, 0, 200, 100), 2.0));
    QCOMPARE(zoomed.size(), QSize(400, 200));
    QCOMPARE(zoomed.toImage().pixelColor(200, 100), QColor(Qt::red));
    QCOMPARE(renderer.tasks.size(), 1);

    manager.refreshPageImage(pageRequest(0, kWholePage, 2.0));
    QCOMPARE(renderer.tasks.size(), 2);
}

void tst_RenderManager::pausedRenderIsContinued()
{
    TestView view(pageSizes(2, QSizeF(400, 500)));
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int calls = 0;
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0, [&] { ++calls; }));
    renderer.finishRows(0, Qt::gray, 0, 200);
    // The rows drawn so far are shown over white, and the same request goes out again to continue the render.
    QCOMPARE(calls, 1);
    QCOMPARE(renderer.tasks.size(), 2);
    QCOMPARE(renderer.tasks[1].second.rect, renderer.tasks[0].second.rect);
    QCOMPARE(renderer.tasks[1].second.scale, renderer.tasks[0].second.scale);
    QVERIFY(renderer.cancelled.isEmpty());
    QImage shown = manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).toImage();
    QCOMPARE(shown.size(), QSize(400, 500));
    QCOMPARE(shown.pixelColor(0, 199), QColor(Qt::gray));
    QCOMPARE(shown.pixelColor(0, 200), QColor(Qt::white));
    QCOMPARE(renderer.tasks.size(), 2);

    // The next slice's rows land below the earlier ones, which stay.
    renderer.finishRows(1, Qt::blue, 200, 350);
    QCOMPARE(calls, 2);
    QCOMPARE(renderer.tasks.size(), 3);
    shown = manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).toImage();
    QCOMPARE(shown.pixelColor(399, 0), QColor(Qt::gray));
    QCOMPARE(shown.pixelColor(399, 349), QColor(Qt::blue));
    QCOMPARE(shown.pixelColor(399, 350), QColor(Qt::white));
    QCOMPARE(manager.readerCacheBytes(), qint64(400) * 500 * 4);

    // A slice that finished no row shows nothing new but goes on.
    RenderResultParam empty(renderer.tasks[2].second);
    manager.onRenderFinished(renderer.tasks[2].first, empty);
    QCOMPARE(calls, 2);
    QCOMPARE(renderer.tasks.size(), 4);
    QCOMPARE(manager.pendingTaskCount(), 1);

    renderer.finish(3, Qt::red, true);
    QCOMPARE(calls, 3);
    QCOMPARE(manager.pendingTaskCount(), 0);
    QCOMPARE(manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).toImage().pixelColor(0, 0), QColor(Qt::red));
}

void tst_RenderManager::oldImageShownWhileRerendering()
{
    TestView view(pageSizes(2, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0));
    renderer.finish(0, Qt::red);

    // At a new zoom the old image stands in, scaled to the new resolution, until the new one arrives.
    const QPixmap interim = manager.getReaderImage(pageRequest(0, QRectF(0, 0, 200, 100), 2.0));
    QCOMPARE(interim.size(), QSize(400, 200));
    QCOMPARE(interim.toImage().pixelColor(200, 100), QColor(Qt::red));
    QCOMPARE(renderer.tasks.size(), 2);

    // A refresh keeps the old image on screen and renders the shown part again.
    renderer.finish(1, Qt::red);
    manager.refreshPageImage(pageRequest(0, kWholePage, 2.0));
    QCOMPARE(renderer.tasks.size(), 3);
    QVERIFY(!manager.getReaderImage(pageRequest(0, kWholePage, 2.0)).isNull());
    QCOMPARE(renderer.tasks.size(), 3);
}

void tst_RenderManager::editAreaIsPastedIntoCachedImage()
{
    TestView view(pageSizes(2, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int calls = 0;
    manager.getReaderImage(pageRequest(0, kWholePage, 2.0));
    renderer.finish(0, Qt::red);

    PageImageParam edit = pageRequest(0, QRectF(10, 10, 20, 20), 2.0, [&] { ++calls; });
    edit.editArea = 1;
    manager.updateEditArea(edit);
    // A second edit before the first is drawn widens the area instead of losing the first one.
    edit.rect = QRectF(100, 100, 10, 10);
    manager.updateEditArea(edit);
    QCOMPARE(renderer.tasks.size(), 3);
    const RenderTaskParam &task = renderer.tasks[2].second;
    QCOMPARE(task.taskType, RenderTaskEditArea);
    QCOMPARE(task.editArea, quint8(1));
    QCOMPARE(task.rect, QRectF(10, 10, 100, 100));
    QCOMPARE(renderer.cancelled, QList<int>{renderer.tasks[1].first});

    renderer.finish(2, Qt::blue);
    QCOMPARE(calls, 1);
    const QImage image = manager.getReaderImage(pageRequest(0, kWholePage, 2.0)).toImage();
    QCOMPARE(image.pixelColor(30, 30), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(210, 210), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(image.pixelColor(300, 300), QColor(Qt::red));
}

// An edit while the page's render is still on its way asks for that render again, with its own parameters and
// callback (AddressSanitizer build: tst_rendermanagerasan).
void tst_RenderManager::editWhilePageRenderIsPending()
{
    TestView view(pageSizes(2, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    manager.getReaderImage(pageRequest(0, kWholePage, 2.0));
    renderer.finish(0, Qt::red);
    int pageCalls = 0;
    // A callback the function object keeps on the heap, as the page items' callbacks are.
    const QString tag = QStringLiteral("page");
    manager.refreshPageImage(pageRequest(0, kWholePage, 2.0, [&pageCalls, tag] { pageCalls += tag.size() / 4; }));
    QCOMPARE(renderer.tasks.size(), 2);
    const RenderTaskParam pending = renderer.tasks[1].second;

    PageImageParam edit = pageRequest(0, QRectF(10, 10, 20, 20), 2.0);
    edit.editArea = 1;
    manager.updateEditArea(edit);
    QCOMPARE(renderer.cancelled, QList<int>{renderer.tasks[1].first});
    QVERIFY(renderer.tasks.size() >= 3);
    const RenderTaskParam again = renderer.tasks[2].second;
    QCOMPARE(again.taskType, RenderTaskPage);
    QCOMPARE(again.pageIndex, pending.pageIndex);
    QCOMPARE(again.rect, pending.rect);
    QCOMPARE(again.scale, pending.scale);
    renderer.finish(2, Qt::green);
    QCOMPARE(pageCalls, 1);
}

void tst_RenderManager::coverIsWrittenThenCallback()
{
    TestView view(pageSizes(1, QSizeF(400, 500)));
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data/cover"));
    bool called = false;
    QString pathAtCallback;
    const QString docPath = QStringLiteral("/home/reader/b\u00fccher.pdf");
    const double scale = std::min(176.0 / 400, 256.0 / 500);
    QString path;
    path = manager.updateCover(pageRequest(0, kWholePage, scale, [&] {
                                   called = true;
                                   pathAtCallback = path;
                               }),
                               folder, docPath);
    QCOMPARE(path, folder + QLatin1Char('/') + RenderUtil::hashFilePath(docPath) + QStringLiteral(".jpg"));
    QCOMPARE(renderer.tasks.size(), 1);
    QCOMPARE(renderer.tasks[0].second.taskType, RenderTaskCover);
    QVERIFY(!QFile::exists(path));
    renderer.finish(0, Qt::red);
    QVERIFY(called);
    QImage written(path);
    QVERIFY(!written.isNull());
    QCOMPARE(written.size(), QSize(176, 220));
    // Covers show the user's pages: the folders made for them are the user's alone.
    for (const QString &made : {dir.filePath(QStringLiteral("data")), folder})
        QCOMPARE(QFile::permissions(made) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(manager.updateCover(pageRequest(0, kWholePage, scale), QString(), docPath).isEmpty());
    QVERIFY(manager.updateCover(pageRequest(0, kWholePage, scale), folder, QString()).isEmpty());
}

void tst_RenderManager::coverWriteFailureSkipsCallback()
{
    TestView view(pageSizes(1, QSizeF(400, 500)));
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    QTemporaryDir dir;
    // The folder cannot be made: a file stands where it should be.
    const QString blocker = dir.filePath(QStringLiteral("cover"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    bool called = false;
    const QString path = manager.updateCover(pageRequest(0, kWholePage, 0.4, [&] { called = true; }),
                                             blocker, QStringLiteral("/a.pdf"));
    QVERIFY(!path.isEmpty());
    renderer.finish(0);
    QVERIFY(!called);

    // A failed render writes nothing either.
    const QString other = dir.filePath(QStringLiteral("ok"));
    const QString path2 = manager.updateCover(pageRequest(0, kWholePage, 0.4, [&] { called = true; }), other,
                                              QStringLiteral("/a.pdf"));
    renderer.finish(1, Qt::red, true, true);
    QVERIFY(!called);
    QVERIFY(!QFile::exists(path2));
}

void tst_RenderManager::quitStopsEverything()
{
    TestView view(pageSizes(3, QSizeF(400, 500)));
    view.layout->calcLayout(false);
    RenderManager manager(&view);
    FakeRenderer renderer(&manager);
    int calls = 0;
    manager.getReaderImage(pageRequest(0, kWholePage, 1.0));
    renderer.finish(0);
    manager.getReaderImage(pageRequest(1, kWholePage, 1.0, [&] { ++calls; }));
    manager.getThumbnailImage(pageRequest(2, kWholePage, 0.2));

    manager.clearCache();
    QCOMPARE(renderer.cancelled.size(), 2);
    QCOMPARE(manager.readerCacheBytes(), 0);
    QCOMPARE(manager.pendingTaskCount(), 0);

    manager.getReaderImage(pageRequest(1, kWholePage, 1.0, [&] { ++calls; }));
    manager.quit();
    QCOMPARE(renderer.cancelled.size(), 3);
    const int before = int(renderer.tasks.size());
    renderer.finishLast();
    QCOMPARE(calls, 0);
    QVERIFY(manager.getReaderImage(pageRequest(0, kWholePage, 1.0)).isNull());
    QVERIFY(manager.getThumbnailImage(pageRequest(0, kWholePage, 1.0)).isNull());
    QVERIFY(manager.updateCover(pageRequest(0, kWholePage, 1.0), QStringLiteral("/tmp"), QStringLiteral("/a")).isEmpty());
    QCOMPARE(renderer.tasks.size(), before);
}

VYX_TEST_MAIN(tst_RenderManager)
#include "tst_rendermanager.moc"
