#include "document/pagerendertask.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/pdfpause.h"
#include "document/progressiverendercontext.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/ipage.h>
#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <atomic>

#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
QSharedPointer<PageRenderReqParam> request(PDFDocument *doc, ProgressiveRenderStore *store, int page, TaskType type,
                                           QRectF rect, double scale = 1.0)
{
    auto req = QSharedPointer<PageRenderReqParam>::create();
    req->doc = doc;
    req->store = store;
    req->taskParam.taskType = type;
    req->taskParam.pageIndex = page;
    req->taskParam.rect = rect;
    req->taskParam.scale = scale;
    req->taskParam.pageSize = QSizeF(612, 792);
    req->taskParam.editArea = 1;
    req->taskParam.keptFlag = 3;
    return req;
}

RenderResultParam run(const QSharedPointer<PageRenderReqParam> &req)
{
    PageRenderTask task(req);
    QSharedPointer<vyx::TaskRspParam> rsp;
    task.execute(&rsp);
    return rsp.dynamicCast<PageRenderRspParam>()->result;
}
} // namespace

class tst_PageRenderTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(VYX_Init());
        QVERIFY(m_dir.isValid());
        const QString path = PdfFixtures::writePages(m_dir.path(), "doc.pdf", PdfFixtures::numberedPages(3));
        QVERIFY(!path.isEmpty());
        m_doc = new PDFDocument;
        QCOMPARE(m_doc->open(path, QString()), OpenResult::Opened);
        for (int i = 0; i < m_doc->pageCount(); ++i) {
            IPage *engine = m_doc->handle()->pageAt(i);
            auto *page = new PDFPage(engine);
            page->setPageIndex(i);
            page->setSize(engine->width(), engine->height());
            m_doc->addPage(page);
        }
    }
    void cleanupTestCase()
    {
        m_doc->release();
        delete m_doc;
    }

    void renders_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("page, progressive") << int(RenderTaskPage);
        QTest::newRow("thumbnail, one pass") << int(RenderTaskThumbnail);
        QTest::newRow("cover, one pass") << int(RenderTaskCover);
    }
    void renders()
    {
        QFETCH(int, type);
        ProgressiveRenderStore store;
        const QRectF rect(0, 0, 612, 792);
        const auto result = run(request(m_doc, &store, 1, TaskType(type), rect, 0.5));
        QVERIFY(result.finished);
        QVERIFY(result.image && !result.image->isNull());
        QCOMPARE(QSizeF(result.image->size()), RenderUtil::calcImageRect(rect, 0.5).size());
        // White sheet with black text somewhere on it.
        QCOMPARE(result.image->pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(store.count(), 0); // a finished render keeps nothing
        QCOMPARE(result.editArea, quint8(1));
        QCOMPARE(result.keptFlag, quint8(3));
    }

    // A render paused after every slice hands over only the rows each slice finished, one below the other; with the
    // final answer (the engine's whole bitmap, opaque RGB32) they give exactly the image of a render in one pass.
    void pausedRenderHandsOverItsRows()
    {
        ProgressiveRenderStore store;
        const QRectF rect(0, 0, 612, 792);
        const double scale = 2.0;
        const RenderResultParam once = run(request(m_doc, &store, 0, RenderTaskThumbnail, rect, scale));
        QVERIFY(once.image && !once.image->isNull());
        QCOMPARE(once.image->format(), QImage::Format_RGB32);

        QImage shown(once.image->size(), QImage::Format_RGB32);
        shown.fill(Qt::magenta); // no row of the page is magenta: a row never handed over shows
        quint32 tick = 0;
        int nextRow = 0;
        int slices = 0;
        RenderResultParam result;
        do {
            auto req = request(m_doc, &store, 0, RenderTaskPage, rect, scale);
            req->ticks = [&tick] { return tick += 100; }; // every pause query finds the budget spent
            result = run(req);
            QVERIFY(result.image);
            if (result.finished)
                break;
            ++slices;
            QCOMPARE(store.count(), 1);
            QVERIFY(!result.image->isNull());
            QCOMPARE(result.image->offset(), QPoint(0, nextRow));
            QCOMPARE(result.image->width(), shown.width());
            QPainter(&shown).drawImage(result.image->offset(), *result.image);
            nextRow += result.image->height();
        } while (slices < 100);
        QVERIFY(result.finished);
        QVERIFY2(slices >= 2, qPrintable(QString::number(slices)));
        QCOMPARE(store.count(), 0);
        QVERIFY(*result.image == *once.image);
        QVERIFY(nextRow > 0 && nextRow < shown.height());
        QVERIFY(shown.copy(0, 0, shown.width(), nextRow) == once.image->copy(0, 0, shown.width(), nextRow));
    }

    // Page images of one size reuse the pixel buffers of the images the view let go. An image still held (the
    // view's cached pixmap shares its pixels) keeps them while later renders of that size run; once let go, its
    // buffer is taken by the next render.
    void heldImageKeepsItsPixelsWhileBuffersAreReused()
    {
        ProgressiveRenderStore store;
        const QRectF rect(0, 0, 612, 792);
        const double scale = 2.0; // 1224 x 1584: large enough for the engine to keep freed buffers
        RenderResultParam held = run(request(m_doc, &store, 0, RenderTaskPage, rect, scale));
        QVERIFY(held.finished && held.image && !held.image->isNull());
        const QPixmap shown = QPixmap::fromImage(*held.image, Qt::NoFormatConversion);
        const QImage before = held.image->copy();
        const uchar *heldPixels = held.image->constBits();

        QSet<const uchar *> seen;
        for (int round = 0; round < 3; ++round) {
            for (int page = 1; page <= 2; ++page) {
                const RenderResultParam other = run(request(m_doc, &store, page, RenderTaskPage, rect, scale));
                QVERIFY(other.finished && other.image && !other.image->isNull());
                QVERIFY(other.image->constBits() != heldPixels);
                QVERIFY(*other.image != before);
                seen.insert(other.image->constBits());
            }
        }
        QVERIFY(*held.image == before);
        QVERIFY(shown.toImage() == before);
        // The buffers went round: six renders, one after the other let go, took fewer buffers than renders.
        QVERIFY2(seen.size() < 6, qPrintable(QString::number(seen.size())));

        held = RenderResultParam();
        const RenderResultParam next = run(request(m_doc, &store, 1, RenderTaskPage, rect, scale));
        QVERIFY(next.image && !next.image->isNull());
        // The pixmap still shares the let-go image's pixels, so they are not free yet.
        QVERIFY(next.image->constBits() != heldPixels);
        QVERIFY(shown.toImage() == before);
    }

    void missingPageAnswersNullImage()
    {
        ProgressiveRenderStore store;
        const auto result = run(request(m_doc, &store, 3, RenderTaskPage, QRectF(0, 0, 10, 10)));
        QVERIFY(result.finished);
        QVERIFY(result.image && result.image->isNull());
    }

    void cancelledTaskDoesNotReport()
    {
        ProgressiveRenderStore store;
        auto req = request(m_doc, &store, 0, RenderTaskPage, QRectF(0, 0, 100, 100));
        PageRenderTask task(req);
        QSignalSpy finished(&task, &PageRenderTask::finishTask);
        req->setCancel(true);
        QSharedPointer<vyx::TaskRspParam> rsp;
        task.execute(&rsp);
        task.callback(1, rsp);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(store.count(), 0);
    }

    // A render whose task is cancelled while it draws stops at its next pause point rather than at the end of its
    // slice: the render asked for instead waits for its engine lock. It answers nothing and keeps nothing.
    void cancelledWhileDrawingStopsAtTheNextBand_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("page, in slices") << int(RenderTaskPage);
        QTest::newRow("thumbnail, in one pass") << int(RenderTaskThumbnail);
    }
    void cancelledWhileDrawingStopsAtTheNextBand()
    {
        QFETCH(int, type);
        // Drawn by the asking thread alone: helpers take bands it then does not ask about, as many as the machine's
        // load lets them, which would make the count of pause questions a matter of timing.
        const int threads = VYX_GetRenderThreadCount();
        VYX_SetRenderThreadCount(1);
        const auto restore = qScopeGuard([threads] { VYX_SetRenderThreadCount(threads); });
        ProgressiveRenderStore store;
        const QRectF rect(0, 0, 612, 792);
        std::atomic<int> queries{0};
        auto whole = request(m_doc, &store, 0, TaskType(type), rect, 4.0);
        whole->ticks = [&queries] {
            ++queries;
            return 0u;
        };
        QVERIFY(run(whole).finished);
        const int wholeQueries = queries.exchange(0);
        QVERIFY2(wholeQueries >= 8, qPrintable(QString::number(wholeQueries)));

        auto cancelled = request(m_doc, &store, 0, TaskType(type), rect, 4.0);
        vyx::TaskReqParam *flag = cancelled.data();
        cancelled->ticks = [&queries, flag] {
            if (++queries == 2) // the first query after the pause's own start: the view scrolled on
                flag->setCancel(true);
            return 0u;
        };
        PageRenderTask task(cancelled);
        QSignalSpy finished(&task, &PageRenderTask::finishTask);
        QSharedPointer<vyx::TaskRspParam> rsp;
        task.execute(&rsp);
        task.callback(1, rsp);
        QVERIFY2(queries.load() <= wholeQueries / 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(queries.load()).arg(wholeQueries)));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(store.count(), 0);
    }

    void storeKeysByPageAndType()
    {
        ProgressiveRenderStore store;
        int a = 0, b = 0;
        vyx::ProgressiveRenderContext ctx;
        ctx.rect = QRectF(1, 2, 3, 4);
        store.add(&a, RenderTaskPage, ctx);
        store.add(&a, RenderTaskEditArea, ctx);
        store.add(&b, RenderTaskPage, ctx);
        QCOMPARE(store.count(), 3);
        store.remove(&a, RenderTaskPage);
        QVERIFY(!store.get(&a, RenderTaskPage, nullptr));
        QVERIFY(store.get(&a, RenderTaskEditArea, nullptr)); // other type untouched
        vyx::ProgressiveRenderContext out;
        QVERIFY(store.get(&b, RenderTaskPage, &out)); // other page untouched
        QCOMPARE(out.rect, QRectF(1, 2, 3, 4));
        store.clear(&a);
        QCOMPARE(store.count(), 1);
        store.clearAll();
        QCOMPARE(store.count(), 0);
    }

    void pauseBudget_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<bool>("pause");
        QTest::newRow("within budget") << 1000u << 1080u << false;
        QTest::newRow("over budget") << 1000u << 1081u << true;
        QTest::newRow("counter wrapped") << 0xFFFFFFF0u << 5u << true;
    }
    void pauseBudget()
    {
        QFETCH(quint32, start);
        QFETCH(quint32, now);
        QFETCH(bool, pause);
        quint32 tick = start;
        PDFPause p(PageRenderTask::kSliceBudget, [&] { return tick; });
        tick = now;
        QCOMPARE(p.needToPauseNow(), pause);
        p.noPause = true;
        QVERIFY(!p.needToPauseNow());
    }

private:
    QTemporaryDir m_dir;
    PDFDocument *m_doc = nullptr;
};

VYX_TEST_MAIN(tst_PageRenderTask)
#include "tst_pagerendertask.moc"
