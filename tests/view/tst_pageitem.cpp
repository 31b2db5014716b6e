/*
 * Tests a page item inside a document view filled from fake documents: the render request it hands
 * out, the callback that reports back from a render, and its rotation and size arithmetic. That
 * callback may run on another thread and may outlive its item, so the tests call it from a worker
 * and then let the GUI thread's event loop run before they count updates.
 */
#include <algorithm>
#include "support/testmain.h"
#include "viewtestsupport.h"

#include "view/pageitem.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

class tst_PageItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void renderCallbackFromAnotherThread()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QScopedPointer<PDFDocument> doc(makeFakeDocument(2));
        DocumentView view(controller);
        view.loadDocPage(doc.data());
        PageItem *item = view.getPageItem(0);
        QSignalSpy spy(item, &PageItem::toUIUpdate);
        const PageImageParam param = item->generateRenderParam(item->boundingRect());
        // The render scale is the zoom times the device pixel ratio, with the ratio held at 1 or
        // more: zoom 1 at a ratio of 2 asks for 2.
        QCOMPARE(param.scale, view.getScale() * std::max(1.0, view.devicePixelRatioF()));
        QCOMPARE(param.renderFlags, 1);
        QThread *worker = QThread::create([&] { param.callback(); });
        worker->start();
        worker->wait();
        delete worker;
        QTRY_COMPARE(spy.count(), 1);
    }

    void renderCallbackAfterDeletionDoesNothing()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QScopedPointer<PDFDocument> doc(makeFakeDocument(1));
        DocumentView view(controller);
        auto *item = new PageItem(doc->getPage(0), &view);
        int updates = 0;
        // With the test object as context, an update emitted directly on the worker would be
        // queued to it, outlive the item and be counted after the deletion.
        connect(item, &PageItem::toUIUpdate, this, [&] { ++updates; });
        const PageImageParam param = item->generateRenderParam(item->boundingRect());
        // The callback is already under way on the render side when the item goes.
        QThread *worker = QThread::create([&] { param.callback(); });
        worker->start();
        worker->wait();
        delete worker;
        delete item;
        QCoreApplication::processEvents();
        param.callback(); // and one on the GUI thread after the deletion
        QCoreApplication::processEvents();
        QCOMPARE(updates, 0);
    }

    void rotatePoint_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("0") << 0 << QPointF(3, 4);
        QTest::newRow("90") << 90 << QPointF(-4, 3);
        QTest::newRow("180") << 180 << QPointF(-3, -4);
        // A turn by 270 maps (x, y) to (y, -x), here (4.2, -3.7), and dropping the fractions
        // towards zero leaves (4, -3); rounding down would give -4.
        QTest::newRow("-90 is 270") << -90 << QPointF(4, -3);
        // 45 is no quarter turn, so the point is not rotated, but it still loses its fractions.
        QTest::newRow("45 stays") << 45 << QPointF(3, 4);
    }
    void rotatePoint()
    {
        QFETCH(int, degrees);
        QFETCH(QPointF, expected);
        QCOMPARE(PageItem::rotatePoint(QPointF(3.7, 4.2), degrees), expected);
    }

    void geometry()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QScopedPointer<PDFDocument> doc(makeFakeDocument(1));
        DocumentView view(controller);
        view.loadDocPage(doc.data());
        PageItem *item = view.getPageItem(0);
        QCOMPARE(item->boundingRect(), QRectF(0, 0, 612, 792));
        item->setSize(612.0000000001, 792);
        QCOMPARE(item->transformOriginPoint(), QPointF(306, 396));
        QSignalSpy rotated(item, &PageItem::rotateChanged);
        item->takeRotation();
        QCOMPARE(item->size(), QSizeF(792, 612));
        QCOMPARE(rotated.count(), 1);
        // The hit area reaches 5 screen pixels beyond the page at any zoom.
        view.setScale(0.5, false);
        // In item units the margin is 5 / 0.5 = 10 on each side, so the turned 792 x 612 page
        // grows to 812 x 632.
        QCOMPARE(item->shape().boundingRect(), QRectF(-10, -10, 812, 632));
    }
};

VYX_TEST_MAIN(tst_PageItem)
#include "tst_pageitem.moc"
