#include "document/docbusinesscontroller.h"
#include "support/heldlock.h"
#include "support/queuedrainedtask.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "document/bus/messagecenter.h"
#include "view/pageitem.h"

#include "fixtures/pdffixtures.h"

#include <pagelayout/rendermanager.h>
#include <pdfengine/documentmemory.h>
#include <pdfengine/ipage.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDir>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// What the open helpers answer when no result came: a code no open gives.
constexpr OpenResult kNoOpenAnswer = static_cast<OpenResult>(-100);

OpenResult openAndWait(DocBusinessController &controller, const QString &path)
{
    QSignalSpy finished(&controller, &DocBusinessController::openFileFinish);
    controller.onOpenFile(path, QString());
    if (!finished.wait(30000))
        return kNoOpenAnswer;
    return finished.first().first().value<DocOpenRspParam>().result;
}

// Resident memory in KiB once the allocator has handed back the pages freed so far (glibc keeps them otherwise).
qint64 trimmedRssKb()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() < 2 ? -1 : fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

struct PageModifyRecorder : NotifyMessage
{
    void onMessageNotify(vyx::MessageType, const QSharedPointer<vyx::NotifyMsg> &msg) override
    {
        pages.append(msg->pages);
    }
    QList<int> pages;
};

// A twenty-page file in an 800 x 600 single-page fit-width view at its first page, pages 8 and on off screen;
// null when that fails.
QSharedPointer<DocumentView> openTwentyInView(const QSharedPointer<DocBusinessController> &controller,
                                              const QString &twenty)
{
    if (openAndWait(*controller, twenty) != OpenResult::Opened)
        return nullptr;
    auto view = QSharedPointer<DocumentView>::create(controller);
    controller->setDocPage(nullptr, view);
    view->resize(800, 600);
    view->loadDocPage(controller->doc());
    view->setViewType(IDocumentView::SinglePageScroll);
    view->setFitViewType(IDocumentView::FitWidth);
    if (view->currentPage() != 0 || view->visiblePageRange().second >= 7)
        return nullptr;
    return view;
}

} // namespace

class tst_DocBusinessControllerRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(m_dir.isValid());
        m_file = PdfFixtures::writePages(m_dir.path(), "three.pdf", PdfFixtures::numberedPages(3));
        QVERIFY(!m_file.isEmpty());
        m_twenty = PdfFixtures::writePages(m_dir.path(), "twenty.pdf", PdfFixtures::numberedPages(20));
        QVERIFY(!m_twenty.isEmpty());
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    // The render manager's requests travel through a page render task and come back to it as a cached picture.
    void thumbnailRequestRoundTrip()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_file), OpenResult::Opened);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        QCOMPARE(controller->getDocView(), view);
        QVERIFY(controller->renderManager());
        view->loadDocPage(controller->doc());

        QSignalSpy queued(controller.data(), &DocBusinessController::addTaskFinish);
        QSignalSpy rendered(controller.data(), &DocBusinessController::renderFinished);
        PageImageParam param;
        param.pageIndex = 1;
        param.pageSize = QSizeF(123, 160);
        param.rect = QRectF(0, 0, 123, 160);
        param.scale = 1.0;
        QVERIFY(controller->renderManager()->getThumbnailImage(param).isNull());
        QCOMPARE(queued.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rendered.count(), 1, 20000);
        const auto result = rendered.first().at(1).value<RenderResultParam>();
        QCOMPARE(rendered.first().at(0).toInt(), queued.first().at(0).toInt());
        QCOMPARE(result.pageIndex, 1);
        QVERIFY(result.finished);
        QVERIFY(result.image && !result.image->isNull());
        QCOMPARE(result.image->size(), QSize(123, 160));
        const QPixmap cached = controller->renderManager()->getThumbnailImage(param);
        QCOMPARE(cached.size(), QSize(123, 160));
        QCOMPARE(controller->renderManager()->pendingTaskCount(), 0);

        controller->release();
        QVERIFY(!controller->renderManager());
    }

    // A page image reaches the view's cache as the engine's own opaque RGB32 pixels (no copy, no conversion), and
    // content drawn with transparency shows blended over the white sheet.
    void pageImageReachesTheViewUnconverted()
    {
        const QByteArray content = "q /G gs 1 0 0 rg 50 50 100 100 re f Q\n";
        const QString path = PdfFixtures::writeRaw(
            m_dir.path(), "halfred.pdf",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
             "/Resources << /ExtGState << /G 5 0 R >> >> >>",
             "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
             "<< /Type /ExtGState /ca 0.5 >>"},
            "/Root 1 0 R");
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->loadDocPage(controller->doc());
        RenderManager *manager = controller->renderManager().data();

        PageImageParam param;
        param.pageIndex = 0;
        param.pageSize = QSizeF(controller->doc()->getPage(0)->width(), controller->doc()->getPage(0)->height());
        param.rect = QRectF(QPointF(0, 0), param.pageSize);
        param.scale = 1.0;
        QSignalSpy rendered(controller.data(), &DocBusinessController::renderFinished);
        QRectF source;
        QVERIFY(manager->getReaderImage(param, &source).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!rendered.isEmpty() && rendered.last().at(1).value<RenderResultParam>().finished,
                                 30000);
        const RenderResultParam result = rendered.last().at(1).value<RenderResultParam>();
        QCOMPARE(result.taskType, RenderTaskPage);
        QVERIFY(result.image && !result.image->isNull());

        const QPixmap pixmap = manager->getReaderImage(param, &source);
        QCOMPARE(source, QRectF(pixmap.rect()));
        const QImage shown = pixmap.toImage();
        QCOMPARE(shown.format(), QImage::Format_RGB32);
        QCOMPARE(shown.constBits(), result.image->constBits());
        const QColor blended = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        QCOMPARE(blended.red(), 255);
        QVERIFY2(qAbs(blended.green() - 128) <= 2 && qAbs(blended.blue() - 128) <= 2, qPrintable(blended.name()));
        QCOMPARE(shown.pixelColor(2, 2), QColor(Qt::white));
        controller->release();
    }

    // Opening, scrolling through every page and closing, five times in one process: each close returns what the
    // round took (page images, parsed pages, render buffers), so the resident memory does not grow round by round.
    void openScrollCloseReturnsMemory()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "forty.pdf", PdfFixtures::numberedPages(40));
        QList<qint64> after;
        for (int round = 0; round < 5; ++round) {
            QSharedPointer<DocBusinessController> controller(new DocBusinessController);
            QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
            auto view = QSharedPointer<DocumentView>::create(controller);
            view->resize(800, 600);
            controller->setDocPage(nullptr, view);
            view->loadDocPage(controller->doc());
            view->show();
            view->setViewType(IDocumentView::SinglePageScroll);
            view->setFitViewType(IDocumentView::FitWidth);
            QSet<int> rendered;
            connect(controller.data(), &DocBusinessController::renderFinished, view.data(),
                    [&](int, const RenderResultParam &r) {
                        if (r.finished && r.taskType == RenderTaskPage)
                            rendered.insert(r.pageIndex);
                    });
            auto shownRendered = [&] {
                const QPair<int, int> range = view->visiblePageRange();
                for (int page = range.first; page <= range.second; ++page)
                    if (!rendered.contains(page))
                        return false;
                return true;
            };
            {
                // The spy keeps the results, and with them their images, while it lives.
                QSignalSpy renders(controller.data(), &DocBusinessController::renderFinished);
                for (int page = 0; page < view->pageCount(); ++page) {
                    view->setCurrentPage(page, true);
                    view->viewport()->repaint();
                    while (!shownRendered())
                        QVERIFY(renders.wait(30000));
                }
            }
            controller->release();
            QCOMPARE(rendered.size(), view->pageCount());
            view.reset();
            controller.reset();
            after.append(trimmedRssKb());
        }
        QVERIFY(after.first() > 0);
        QStringList list;
        for (qint64 kb : after)
            list << QString::number(kb);
        qInfo().noquote() << "resident memory after each close (KiB):" << list.join(QStringLiteral(", "));
        // The first round also loads fonts, glyphs and Qt's own caches for good; the later ones must add nothing.
        // A close cancels and waits for the renders it knows of; under load a render can still be letting go of its
        // image when the close returns, so the memory is given a moment to come back.
        QTRY_VERIFY_WITH_TIMEOUT(trimmedRssKb() - after.first() < 4 * 1024, 20000);
    }

    // The controller keeps only a weak reference, so the view and the controller do not keep each other alive.
    void viewGoneLeavesNoView()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view.reset();
        QVERIFY(!controller->getDocView());
        controller->release();
    }

    void cancelDropsOnlyThatTaskTypesContext()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_file), OpenResult::Opened);
        void *first = controller->getPageHandle(0)->pageHandle();
        void *second = controller->getPageHandle(1)->pageHandle();
        controller->addProgressiveRenderContext(first, RenderTaskPage, vyx::ProgressiveRenderContext());
        controller->addProgressiveRenderContext(first, RenderTaskEditArea, vyx::ProgressiveRenderContext());
        controller->addProgressiveRenderContext(second, RenderTaskPage, vyx::ProgressiveRenderContext());

        RenderTaskParam param;
        param.pageIndex = 0;
        param.taskType = RenderTaskPage;
        controller->onCancelTask(9999, param);
        QVERIFY(!controller->getProgressiveRenderContext(first, RenderTaskPage, nullptr));
        QVERIFY(controller->getProgressiveRenderContext(first, RenderTaskEditArea, nullptr));
        QVERIFY(controller->getProgressiveRenderContext(second, RenderTaskPage, nullptr));

        // A page index the document does not have touches nothing.
        param.pageIndex = 7;
        controller->onCancelTask(9999, param);
        QCOMPARE(controller->progressiveRenderStore()->count(), 2);

        controller->release();
        QCOMPARE(controller->progressiveRenderStore()->count(), 0);
    }

    // The view cancels renders on the GUI thread while the task thread renders under the engine lock: a cancel for
    // a page whose engine page is not made yet makes none (that would read the page tree and change the engine's
    // page list beside the render) and returns without waiting for the lock. A kept render of a made page goes at
    // once when the lock is free; while it is held, the cancel does not wait either: the kept render is no longer
    // continued, and its engine objects go before the task thread's next render.
    void cancelLeavesTheEngineToTheRunningRender()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_twenty), OpenResult::Opened);
        EngineMutex &engine = Singleton<Framework>::instance()->engineMutex;
        void *kept = nullptr;
        {
            QMutexLocker locker(&engine);
            kept = controller->getPageHandle(2)->pageHandle();
        }
        controller->addProgressiveRenderContext(kept, RenderTaskPage, vyx::ProgressiveRenderContext());
        QVERIFY(!controller->getPage(5)->loadedHandle());
        const int made = controller->doc()->loadedPageCount();

        HeldLock renderer(engine);
        RenderTaskParam param;
        param.pageIndex = 5;
        param.taskType = RenderTaskPage;
        controller->onCancelTask(9999, param);
        const bool returnedWhileLocked = renderer.held();
        const bool madeNone = !controller->getPage(5)->loadedHandle();
        renderer.release();
        QVERIFY(returnedWhileLocked);
        QVERIFY(madeNone);
        QCOMPARE(controller->doc()->loadedPageCount(), made);

        param.pageIndex = 2;
        controller->onCancelTask(9999, param);
        QVERIFY(!controller->getProgressiveRenderContext(kept, RenderTaskPage, nullptr));
        QCOMPARE(controller->progressiveRenderStore()->count(), 0);

        controller->addProgressiveRenderContext(kept, RenderTaskPage, vyx::ProgressiveRenderContext());
        {
            HeldLock running(engine);
            controller->onCancelTask(9999, param);
            QVERIFY(running.held());
        }
        QVERIFY(!controller->getProgressiveRenderContext(kept, RenderTaskPage, nullptr));
        QCOMPARE(controller->progressiveRenderStore()->count(), 1);
        QSignalSpy rendered(controller.data(), &DocBusinessController::renderFinished);
        RenderTaskParam next;
        next.pageIndex = 0;
        next.taskType = RenderTaskThumbnail;
        next.pageSize = QSizeF(60, 80);
        next.rect = QRectF(0, 0, 60, 80);
        next.scale = 1.0;
        controller->onAddRenderTask(next);
        QVERIFY(rendered.wait(20000));
        QCOMPARE(controller->progressiveRenderStore()->count(), 0);
        controller->release();
    }

    void reloadCandidates_data()
    {
        QTest::addColumn<QList<int>>("parsed");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("finished");
        QTest::addColumn<QList<int>>("expected");

        QList<int> zeroToTwelve;
        for (int i = 0; i <= 12; ++i)
            zeroToTwelve.append(i);
        // The lowest eight go first; then 12 is the farther end, and 9 is on screen.
        QTest::newRow("current nearer the top end: lowest first") << zeroToTwelve << 9 << 11 << 10 << 10
                                                                   << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 12};
        QTest::newRow("current nearer the bottom end: highest first")
            << QList<int>{90, 0, 1, 2, 3, 99, 98} << 1 << 3 << 2 << 2 << QList<int>{99, 98, 90, 0};
        QTest::newRow("tie takes the lowest") << QList<int>{0, 10} << 4 << 6 << 5 << 5 << QList<int>{0, 10};
        QTest::newRow("only visible pages parsed") << QList<int>{9, 10, 11} << 9 << 11 << 10 << 10 << QList<int>{};
        QTest::newRow("candidate is the page just rendered")
            << QList<int>{3, 20, 21} << 20 << 21 << 20 << 3 << QList<int>{};
        QTest::newRow("nothing parsed") << QList<int>{} << 0 << 1 << 0 << 0 << QList<int>{};
    }

    void reloadCandidates()
    {
        QFETCH(QList<int>, parsed);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, current);
        QFETCH(int, finished);
        QFETCH(QList<int>, expected);
        QList<int> order;
        for (;;) {
            const int candidate =
                DocBusinessController::takeReloadCandidate(parsed, qMakePair(first, last), current, finished);
            if (candidate < 0)
                break;
            order.append(candidate);
        }
        QCOMPARE(order, expected);
    }

    // Below the memory limit nothing is reloaded: the pages keep their wrappers.
    void smallDocumentReloadsNothing()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_file), OpenResult::Opened);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->loadDocPage(controller->doc());
        PDFPage *before = controller->getPage(0);
        RenderResultParam result;
        result.pageIndex = 2;
        result.finished = true;
        controller->checkReloadPage(result);
        QCOMPARE(controller->getPage(0), before);
        controller->release();
    }

    // Over the limit, the parsed pages farthest from the reader are reloaded, at most six per render, until the
    // excess is gone; visible pages stay.
    void reloadsFarPagesOverTheLimit()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        const QSharedPointer<DocumentView> view = openTwentyInView(controller, m_twenty);
        QVERIFY(view);

        // The limit is 6.4 such pages, and it less its margin 6.
        constexpr quint64 kPageMemory = quint64(DocBusinessController::kParsedPageMemoryLimit) * 10 / 64;
        QList<PDFPage *> before;
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            for (int i = 0; i <= 12; ++i) {
                PDFPage *page = controller->getPage(i);
                page->handle()->parse();
                page->setMemory(kPageMemory);
                before.append(page);
            }
        }
        PageModifyRecorder modified;
        controller->messageCenter()->subscribeMessage(vyx::MsgPageModify, &modified);
        RenderResultParam result;
        result.pageIndex = 0;
        result.finished = true;
        controller->checkReloadPage(result);

        // 13 pages parsed, 7 over the limit less its margin: six pages leave one over, and six is the most per
        // render. A reloaded page has a fresh wrapper (possibly at the old address), without the memory counted before.
        for (int i = 0; i <= 6; ++i) {
            QCOMPARE(controller->getPage(i), before.at(i));
            QCOMPARE(controller->getPage(i)->memory(), kPageMemory);
        }
        for (int i = 7; i <= 12; ++i) {
            QCOMPARE(controller->getPage(i)->memory(), quint64(0));
            QCOMPARE(view->getPageItem(i)->page(), controller->getPage(i));
        }
        QCOMPARE(modified.pages, (QList<int>{12, 11, 10, 9, 8, 7}));
        controller->release();
    }

    // The page a new document shows first is made ready on the task thread, that page alone, and counted as a
    // render's parse counts it.
    void preparedPageIsParsedAndCounted()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        const QSharedPointer<DocumentView> view = openTwentyInView(controller, m_twenty);
        QVERIFY(view);
        QCOMPARE(controller->doc()->renderParsedBytes(), 0);
        controller->preparePage(3);
        controller->preparePage(-1);
        controller->preparePage(20);
        QTRY_VERIFY_WITH_TIMEOUT(controller->doc()->renderParsedBytes() > 0, 20000);
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            for (int i = 0; i < 20; ++i)
                QCOMPARE(controller->getPage(i)->handle()->isParsed(), i == 3);
            const quint64 parsed = controller->getPage(3)->handle()->parsedMemory();
            QCOMPARE(controller->getPage(3)->memory(), parsed);
            QCOMPARE(controller->doc()->renderParsedBytes(), qint64(parsed));
        }
        controller->release();
    }

    // Counted memory grows only by what renders parse: after a look under the limit the check returns without the
    // engine lock (a render holding it is not waited for) until renders have parsed enough to reach the limit; then
    // it looks and reloads far pages down to the margin below the limit. The first look at a document is left to a
    // later answer while a render holds the lock: the first page's answer does not wait for the next page's render.
    void budgetCheckLooksOnlyWhenRendersCouldReachTheLimit()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        const QSharedPointer<DocumentView> view = openTwentyInView(controller, m_twenty);
        QVERIFY(view);

        EngineMutex &engine = Singleton<Framework>::instance()->engineMutex;
        // The limit is 6.4 such pages, and it less its margin 6.
        constexpr quint64 kPageMemory = quint64(DocBusinessController::kParsedPageMemoryLimit) * 10 / 64;
        auto parse = [&](int index) {
            PDFPage *page = controller->getPage(index);
            page->handle()->parse();
            page->setMemory(kPageMemory);
        };
        {
            QMutexLocker locker(&engine);
            for (int i = 0; i <= 4; ++i)
                parse(i);
        }
        RenderResultParam result;
        result.pageIndex = 0;
        result.finished = true;
        {
            HeldLock renderer(engine);
            controller->checkReloadPage(result);
            QVERIFY(renderer.held());
        }
        controller->checkReloadPage(result); // looks: 5 pages

        {
            HeldLock renderer(engine);
            controller->checkReloadPage(result);
            QVERIFY(renderer.held()); // it returned while the lock was held
        }

        {
            QMutexLocker locker(&engine);
            for (int i : {8, 9}) {
                parse(i);
                controller->doc()->addRenderParsedBytes(qint64(kPageMemory));
            }
        }
        controller->checkReloadPage(result); // 7 pages: page 9, the farthest, goes
        QCOMPARE(controller->getPage(9)->memory(), quint64(0));
        QCOMPARE(controller->getPage(8)->memory(), kPageMemory);
        QCOMPARE(controller->getPage(4)->memory(), kPageMemory);
        controller->release();
    }

    // A piece of the page-size read that finishes while a render holds the engine lock does not stop the GUI
    // thread for that render: it is applied once the lock is free, and the read goes on to its end. Starting the
    // read does not wait for the render either.
    void sizePieceWaitsForNoRender()
    {
        const QString path = PdfFixtures::writePages(
            m_dir.path(), "sizes.pdf", PdfFixtures::numberedPages(2 * DocBusinessController::kPageSizePiece + 3));
        QVERIFY(!path.isEmpty());
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        QSignalSpy read(controller.data(), &DocBusinessController::pageSizesRead);
        {
            // Nor does starting the read.
            HeldLock renderer(Singleton<Framework>::instance()->engineMutex);
            controller->startPageSizeRead();
            QVERIFY(renderer.held());
        }
        QSemaphore reached;
        controller->addTask(QSharedPointer<QueueDrainedTask>::create(&reached));
        QVERIFY(reached.tryAcquire(1, 10000)); // the first piece's answer waits in the queue
        {
            HeldLock renderer(Singleton<Framework>::instance()->engineMutex);
            QCoreApplication::sendPostedEvents(controller.data(), QEvent::MetaCall);
            QVERIFY(renderer.held());
            QCOMPARE(read.size(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(controller->doc()->firstUnknownSize(0), -1, 30000);
        QCOMPARE(read.size(), 3);
        controller->release();
    }

    // The page the tab shows first is prepared straight after the open, on the task thread, before the open's
    // answer is handled: that page alone, clamped to the document. An owner gone before the answer leaves the
    // document to the prepare, which still finds it.
    void openPreparesTheFirstShownPage_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("prepared");
        QTest::newRow("page 6") << 5 << 5;
        QTest::newRow("past the end") << 99 << 19;
    }
    void openPreparesTheFirstShownPage()
    {
        QFETCH(int, asked);
        QFETCH(int, prepared);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        controller->setFirstShownPage(asked);
        QCOMPARE(openAndWait(*controller, m_twenty), OpenResult::Opened);
        QTRY_VERIFY_WITH_TIMEOUT(controller->doc()->renderParsedBytes() > 0, 20000);
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            for (int i = 0; i < 20; ++i)
                QCOMPARE(controller->getPage(i)->handle()->isParsed(), i == prepared);
            QCOMPARE(controller->doc()->renderParsedBytes(), qint64(controller->getPage(prepared)->memory()));
        }
        controller->release();

        auto gone = QSharedPointer<DocBusinessController>::create();
        gone->setFirstShownPage(asked);
        gone->onOpenFile(m_twenty, QString());
        gone.reset();
        // Tasks run in turn: this open's answer comes after the open and prepare of the one gone.
        QSharedPointer<DocBusinessController> after(new DocBusinessController);
        QCOMPARE(openAndWait(*after, m_twenty), OpenResult::Opened);
        after->release();
    }

    // Past the drop mark since the last drop, a check that releases pages drops what was there at the previous drop
    // and marks what was read since (the released pages' objects), so that the next drop takes those; below the
    // mark it leaves them unmarked.
    void releasingChecksMarkParsedObjectsPastTheMark_data()
    {
        QTest::addColumn<qint64>("renderParsed");
        QTest::addColumn<bool>("marked");
        QTest::newRow("past the mark") << DocBusinessController::kParsedObjectDropBytes << true;
        QTest::newRow("below the mark") << DocBusinessController::kParsedObjectDropBytes / 2 << false;
    }

    void releasingChecksMarkParsedObjectsPastTheMark()
    {
        QFETCH(qint64, renderParsed);
        QFETCH(bool, marked);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        const QSharedPointer<DocumentView> view = openTwentyInView(controller, m_twenty);
        QVERIFY(view);

        EngineMutex &engine = Singleton<Framework>::instance()->engineMutex;
        constexpr quint64 kTenMiB = 10ULL * 1024 * 1024;
        {
            QMutexLocker locker(&engine);
            // Objects read before the pages' drawings (the open's, the page list's) are not what is looked at.
            VYX_ReleaseParsedObjects(controller->doc()->handle());
            for (int i = 0; i <= 12; ++i) {
                PDFPage *page = controller->getPage(i);
                QVERIFY(page->handle()->prepareDrawing());
                page->setMemory(kTenMiB);
            }
            controller->doc()->addRenderParsedBytes(renderParsed);
        }
        RenderResultParam result;
        result.pageIndex = 0;
        result.finished = true;
        controller->checkReloadPage(result);
        QCOMPARE(controller->getPage(12)->memory(), quint64(0)); // pages were released

        // A drop takes only what an earlier one marked.
        QMutexLocker locker(&engine);
        const qint64 dropped = VYX_ReleaseOlderParsedObjects(controller->doc()->handle());
        if (marked)
            QVERIFY(dropped > 0);
        else
            QCOMPARE(dropped, 0);
        locker.unlock();
        controller->release();
    }

    // A page that no reader finishes drawing (forms drawing forms, 2^40 squares) rendering on the task thread holds
    // the engine lock: the GUI thread still gets the lock, another document's task queued behind the render still
    // runs, and the document still closes, each once the render has run for its grace.
    void pageThatNeverEndsGivesWay()
    {
        const QString hostile = PdfFixtures::writeFormFanOut(m_dir.path(), "fanout.pdf", 40);
        QSharedPointer<DocBusinessController> slow(new DocBusinessController);
        QCOMPARE(openAndWait(*slow, hostile), OpenResult::Opened);
        QSharedPointer<DocBusinessController> other(new DocBusinessController);
        QCOMPARE(openAndWait(*other, m_twenty), OpenResult::Opened);
        EngineMutex &engine = Singleton<Framework>::instance()->engineMutex;

        RenderTaskParam param;
        param.pageIndex = 0;
        param.taskType = RenderTaskPage;
        param.pageSize = QSizeF(200, 200);
        param.rect = QRectF(0, 0, 200, 200);
        param.scale = 1.0;
        slow->onAddRenderTask(param);
        // Once the render holds the engine.
        QTRY_VERIFY_WITH_TIMEOUT(!engine.tryLock() || (engine.unlock(), false), 20000);

        QSignalSpy otherRendered(other.data(), &DocBusinessController::renderFinished);
        param.taskType = RenderTaskThumbnail;
        param.pageSize = QSizeF(60, 80);
        param.rect = QRectF(0, 0, 60, 80);
        other->onAddRenderTask(param);
        QVERIFY(otherRendered.wait(20000));

        slow->onAddRenderTask(param);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.tryLock() || (engine.unlock(), false), 20000);
        QVERIFY(engine.tryLock(20000));
        engine.unlock();

        slow->release();
        other->release();
    }

    // A page given up while somebody waits for the engine: its render ends as done but incomplete, with the part
    // drawn by then (some of the half-transparent squares).
    void pageGivenUpShowsWhatWasDrawn()
    {
        const QString hostile = PdfFixtures::writeFormFanOut(m_dir.path(), "fanout.pdf", 40);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, hostile), OpenResult::Opened);
        QSignalSpy rendered(controller.data(), &DocBusinessController::renderFinished);
        RenderTaskParam param;
        param.pageIndex = 0;
        param.taskType = RenderTaskPage;
        param.pageSize = QSizeF(200, 200);
        param.rect = QRectF(0, 0, 200, 200);
        param.scale = 1.0;
        VYX_SetLongWorkGraceScale(25);
        VYX_WantEngine(true);
        RenderResultParam result;
        // A paused render goes on with the next request, as the render manager asks.
        for (int slices = 0; slices < 100 && !result.finished; ++slices) {
            controller->onAddRenderTask(param);
            if (!rendered.wait(20000))
                break;
            result = rendered.takeFirst().at(1).value<RenderResultParam>();
        }
        VYX_WantEngine(false);
        VYX_SetLongWorkGraceScale(1);
        QVERIFY(result.finished);
        QVERIFY(result.incomplete);
        QVERIFY(result.image && !result.image->isNull());
        QVERIFY(result.image->pixelColor(100, 100) != QColor(Qt::white));
        controller->release();
    }

private:
    QTemporaryDir m_dir;
    QString m_twenty;
    QString m_file;
};

VYX_TEST_MAIN(tst_DocBusinessControllerRender)
#include "tst_docbusinesscontroller_render.moc"
