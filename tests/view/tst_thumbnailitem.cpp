/*
 * Checks how a page thumbnail fits a page into its cell, asks for the page image and repaints once
 * that image is ready. Page size and cell rectangle decide the picture, the label and the scale,
 * and the scale in turn feeds the render request. That request carries a callback which can run on
 * another thread and can outlive the item, so one test calls it while the item is alive and
 * another after its deletion. The painting test renders the item through a scene and reads pixels
 * back.
 */
#include "support/testmain.h"
#include "viewtestsupport.h"

#include "view/thumbgraphics.h"
#include "view/thumbnailitem.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

class tst_ThumbnailItem : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points Qt's standard writable locations at separate test directories, so a run
    // leaves the user's own settings and data alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test finds this table by the _data suffix and runs geometry() once per row.
    void geometry_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QRectF>("cell");
        QTest::addColumn<QRectF>("picture");
        QTest::addColumn<QRectF>("label");

        const QRectF cell(0, 0, 184, 210);
        // At this cell size the picture gets at most 160 x 160. The height fills it, the width is
        // 612 x 160 / 792 = 123.6, cut to 123, and the left edge (184 - 123) / 2 = 30.5 becomes
        // 31. The label starts 34 above the cell's bottom: 210 - 34 = 176.
        QTest::newRow("letter portrait") << QSizeF(612, 792) << cell << QRectF(31, 12, 123, 160)
                                         << QRectF(31, 176, 123, 16);
        QTest::newRow("letter landscape") << QSizeF(792, 612) << cell << QRectF(12, 12, 160, 123)
                                          << QRectF(12, 176, 160, 16);
        QTest::newRow("square counts as portrait") << QSizeF(500, 500) << cell << QRectF(12, 12, 160, 160)
                                                   << QRectF(12, 176, 160, 16);
        // Zoom 2: a 368 x 420 cell; 612 x 370 / 792 = 285.9.
        QTest::newRow("letter portrait at zoom 2") << QSizeF(612, 792) << QRectF(0, 0, 368, 420)
                                                   << QRectF(42, 12, 285, 370) << QRectF(42, 386, 285, 16);
        // The picture's top stays at 12 whatever the cell's top; the label follows the cell.
        QTest::newRow("cell moved down") << QSizeF(612, 792) << QRectF(0, 30, 184, 210)
                                         << QRectF(31, 12, 123, 160) << QRectF(31, 206, 123, 16);
    }

    void geometry()
    {
        QFETCH(QSizeF, page);
        QFETCH(QRectF, cell);
        QFETCH(QRectF, picture);
        QFETCH(QRectF, label);
        ThumbnailItem item(page, 0, nullptr);
        item.setRect(cell);
        QCOMPARE(item.getPixmapRect(), picture);
        QCOMPARE(item.getLabelRect(), label);
        QCOMPARE(item.boundingRect(), cell);
        // The scale fits the whole page into the picture.
        QVERIFY(page.width() * item.getScale() <= picture.width() + 1e-9);
        QVERIFY(page.height() * item.getScale() <= picture.height() + 1e-9);
    }

    void newPageSizeRefitsToTheCell()
    {
        // No setRect() call here: the result equals the landscape row above, so a newly built item
        // must already have a cell with the same room for the picture.
        ThumbnailItem item(QSizeF(612, 792), 0, nullptr);
        item.setPixmapRect(QSizeF(792, 612));
        QCOMPARE(item.getPixmapRect(), QRectF(12, 12, 160, 123));
    }

    // Requests whole pages at the picture's own pixel size on an ordinary screen, not at twice it.
    void renderRequest()
    {
        ThumbGraphics graphics;
        ThumbnailItem item(QSizeF(612, 792), 4, &graphics);
        const PageImageParam param = item.createRenderParam();
        QCOMPARE(param.rect, QRectF(0, 0, 612, 792));
        QCOMPARE(param.pageSize, QSizeF(612, 792));
        QCOMPARE(param.pageIndex, 4);
        QCOMPARE(param.renderFlags, 1);
        // A screen with a higher pixel ratio multiplies the requested scale, and a ratio below 1
        // counts as 1. Dividing by the density again below gives the same picture width of 123 on
        // any screen.
        const double density = std::max(1.0, graphics.devicePixelRatioF());
        QCOMPARE(param.scale, item.getScale() * density);
        QCOMPARE(int(612 * param.scale / density), 123);
    }

    void callbackFromAnotherThreadRepaints()
    {
        auto *item = new ThumbnailItem(QSizeF(612, 792), 0, nullptr);
        QSignalSpy spy(item, &ThumbnailItem::toUIUpdate);
        const PageImageParam param = item->createRenderParam();
        // The lambda holds its own copy of the request, so the callback does not depend on the
        // local variable. QThread::create() leaves the thread object to the caller, who may delete
        // it only after wait().
        QThread *worker = QThread::create([param] { param.callback(); });
        worker->start();
        worker->wait();
        delete worker;
        // This thread was blocked in wait(), so a repaint queued to it can only arrive once events
        // run again, which QTRY_COMPARE sees to while it polls.
        QTRY_COMPARE(spy.count(), 1);
        delete item;
    }

    void callbackAfterDeletionDoesNothing()
    {
        auto *item = new ThumbnailItem(QSizeF(612, 792), 0, nullptr);
        const PageImageParam param = item->createRenderParam();
        int repaints = 0;
        connect(item, &ThumbnailItem::toUIUpdate, this, [&repaints] { ++repaints; });
        // The request was made before this and still holds its callback, which now refers to an
        // item that is gone.
        delete item;
        QThread *worker = QThread::create([param] { param.callback(); });
        worker->start();
        worker->wait();
        delete worker;
        // The same callback is tried from this thread too, then pending events are flushed so that
        // a queued repaint would be counted before the check.
        param.callback();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(repaints, 0);
    }

    // Without a render manager the cell, the white picture area and the page number are still drawn.
    void paintsCellAndPageNumber()
    {
        QGraphicsScene scene;
        auto *item = new ThumbnailItem(QSizeF(612, 792), 0, nullptr);
        // The scene takes ownership of the item, so the test must not delete it.
        scene.addItem(item);
        QImage image(184, 210, QImage::Format_ARGB32);
        // Red matches neither the expected white nor the grey, so an area left unpainted fails the
        // pixel checks.
        image.fill(Qt::red);
        QPainter painter(&image);
        // Source and target are both the size of the cell, so item coordinates are also image
        // pixels.
        scene.render(&painter, QRectF(0, 0, 184, 210), QRectF(0, 0, 184, 210));
        painter.end();
        QVERIFY(item->isPainted());
        // (92, 100) lies inside the picture at (31, 12, 123, 160); (5, 100) lies left of it, on
        // the cell's background.
        QCOMPARE(image.pixelColor(92, 100), QColor(Qt::white));
        QCOMPARE(image.pixelColor(5, 100), QColor(244, 245, 246));
        // Some dark pixels of the "1" in the label line.
        bool text = false;
        // The bounds are the label rectangle (31, 176, 123, 16). The red fill has a red channel of
        // 255, so it cannot pass for dark text.
        for (int y = 176; y < 192 && !text; ++y)
            for (int x = 31; x < 154 && !text; ++x)
                text = image.pixelColor(x, y).red() < 128;
        QVERIFY(text);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so moc's output has to be included here,
// after the class.
VYX_TEST_MAIN(tst_ThumbnailItem)
#include "tst_thumbnailitem.moc"
