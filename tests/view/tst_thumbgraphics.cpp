/*
 * Drives the thumbnail pane, ThumbGraphics, and checks its layout, zoom, mouse handling and
 * reaction to page messages, as well as the frame that marks on the current thumbnail what the
 * page view shows. Layout and zoom tests need no controller and at most a fake document. The
 * others open the shared ten-page file, set a controller on the pane before initItem fills it and,
 * where the frame matters, connect a laid-out DocumentView first. Page removals and insertions are
 * messages the tests send themselves, through the message center or straight to the receivers.
 */
#include "support/testmain.h"
#include "viewtestsupport.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "view/thumbgraphics.h"
#include "view/thumbnailitem.h"
#include "view/visibleitem.h"

#include "fixtures/pdffixtures.h"

#include <pdfengine/vyxengine.h>

#include <QAction>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

namespace {

QSharedPointer<DocBusinessController> openController(const QString &path)
{
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    // The finish has to arrive through the event loop: wait() counts only signals that come after
    // it has started, not one sent while onOpenFile still runs.
    QSignalSpy finished(controller.data(), &DocBusinessController::openFileFinish);
    controller->onOpenFile(path, QString());
    // A timeout after 30 seconds and an open that leaves no document both give a null pointer,
    // which the tests check before they go on.
    if (!finished.wait(30000) || !controller->doc())
        return {};
    return controller;
}

// Gives the view a viewport of exactly `width` pixels.
void setViewportWidth(ThumbGraphics &graphics, int width)
{
    graphics.show();
    // What the frame, and a scroll bar if one shows, take from the width. It is measured once the
    // view is shown and added back, so that the viewport and not the whole widget gets the width
    // asked for.
    const int extra = graphics.width() - graphics.viewport()->width();
    graphics.resize(width + extra, 800);
    QCoreApplication::processEvents();
}

// Goes from the item's coordinates through the scene to the viewport, rounded to whole pixels. The
// result holds for the current scroll position only, so a point taken before the pane scrolls no
// longer hits the same spot.
QPoint viewportPoint(ThumbGraphics &graphics, ThumbnailItem *item, QPointF itemPoint)
{
    return graphics.mapFromScene(item->mapToScene(itemPoint));
}

} // namespace

class tst_ThumbGraphics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(m_dir.isValid());
        // Written once and opened anew by each test that needs it, with a controller of its own,
        // so no test sees the pages another one removed from its pane.
        m_ten = PdfFixtures::writePages(m_dir.path(), "ten.pdf", PdfFixtures::numberedPages(10));
        QVERIFY(!m_ten.isEmpty());
    }

    void cleanupTestCase()
    {
        // Comes after the last test; the tests that open a document release their controller at
        // their end, before the engine stops.
        QVERIFY(testenv::stopEngine());
    }

    void columns_data()
    {
        // An empty xs stands for one column, whose place the test works out from the real viewport
        // width. Otherwise xs holds the left edge of each thumbnail in page order: 600 px make two
        // cells of 300, and centring 184 px in each gives 58 and 358.
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<bool>("setViewport");
        QTest::addColumn<QList<int>>("xs");

        // (380 - 24) / 184 is 1: one column, centred.
        QTest::newRow("narrow view, one column") << 380 << false << QList<int>{};
        // (view width - 24) / 184 is 3 with a 600 px viewport: two columns at 600 / 4 - 92 and 3 x 600 / 4 - 92.
        QTest::newRow("600 px viewport, two columns") << 600 << true << QList<int>{58, 358, 58, 358, 58};
    }

    void columns()
    {
        QFETCH(int, viewWidth);
        QFETCH(bool, setViewport);
        QFETCH(QList<int>, xs);
        // Declared ahead of the pane, which gets only a plain pointer, so the document is
        // destroyed after it.
        std::unique_ptr<PDFDocument> doc(makeFakeDocument(5));
        ThumbGraphics graphics;
        // A view does not own the scene set on it; the parent given here deletes the scene with
        // the pane.
        graphics.setScene(new QGraphicsScene(&graphics));
        if (setViewport) {
            setViewportWidth(graphics, viewWidth);
        } else {
            graphics.resize(viewWidth, 800);
            graphics.show();
            QCoreApplication::processEvents();
        }
        // Filled only after the view has its width, from which the columns are worked out. In the
        // two-column row the content is 712 high in a view of 800, so no vertical bar is needed
        // that would narrow the 600 px viewport.
        graphics.initItem(doc.get());
        const QList<ThumbnailItem *> items = graphics.itemList();
        QCOMPARE(items.size(), 5);
        if (xs.isEmpty()) {
            // Half of the 184 px thumbnail is taken from the middle of the viewport: 378 px give
            // 377 / 2 = 188, and 188 - 92 = 96. The maximum keeps x from going negative in a
            // narrow viewport.
            const int x = std::max(0, (graphics.viewport()->width() - 1) / 2 - 92);
            for (int i = 0; i < items.size(); ++i) {
                QCOMPARE(items.at(i)->pos(), QPointF(x, 16 + i * 232));
                QCOMPARE(items.at(i)->index(), i);
            }
            // Top margin and five rows: 16 + 5 * 232 = 1176.
            QCOMPARE(graphics.sceneRect().height(), 16.0 + 5 * 232);
        } else {
            // The division drops the remainder, so pages 0 and 1 share the row at 16, pages 2 and
            // 3 the one at 248, and page 4 stands alone at 480.
            for (int i = 0; i < items.size(); ++i)
                QCOMPARE(items.at(i)->pos(), QPointF(xs.at(i), 16 + (i / 2) * 232));
            // Three rows, the last one half filled, count in full: 16 + 3 * 232 = 712.
            QCOMPARE(graphics.sceneRect().height(), 712.0);
        }
        // In the thumbnail's own coordinates at zoom 1.0: of its 184 px width, 31 are left of the
        // picture and 30 right of it.
        QCOMPARE(items.first()->getPixmapRect(), QRectF(31, 12, 123, 160));
    }

    void horizontalBarOnlyForThumbnailsWiderThanThePane_data()
    {
        QTest::addColumn<int>("paneWidth");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("bar");
        QTest::newRow("narrowest pane") << 240 << 1.0 << false;
        QTest::newRow("widest pane") << 420 << 1.0 << false;
        QTest::newRow("two columns") << 640 << 1.0 << false;
        QTest::newRow("smallest thumbnails") << 300 << 0.5 << false;
        // At 3.5 a thumbnail is 184 * 3.5 = 644 px wide, more than twice the pane. At 1.0 its 184
        // px fit even the pane of 240.
        QTest::newRow("thumbnails wider than the pane") << 300 << 3.5 << true;
    }

    void horizontalBarOnlyForThumbnailsWiderThanThePane()
    {
        QFETCH(int, paneWidth);
        QFETCH(double, zoom);
        QFETCH(bool, bar);
        std::unique_ptr<PDFDocument> doc(makeFakeDocument(12));
        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.resize(paneWidth, 600);
        graphics.show();
        graphics.initItem(doc.get());
        // Zoomed after the pane is filled, so the bar is judged on thumbnails laid out again, not
        // on the first layout.
        graphics.setZoomFactor(zoom);
        QCoreApplication::processEvents();
        QCOMPARE(graphics.horizontalScrollBar()->isVisible(), bar);
        if (bar) {
            // Every thumbnail can be scrolled into view.
            const QScrollBar *h = graphics.horizontalScrollBar();
            // The largest scroll value plus the viewport width is the furthest x that can come
            // into view. It has to equal the thumbnail's right edge, rounded up to a whole pixel:
            // less would cut the thumbnail off, more would scroll into empty space.
            QCOMPARE(h->maximum() + graphics.viewport()->width(),
                     int(std::ceil(graphics.itemList().first()->sceneBoundingRect().right())));
        }
    }

    void zoomSteps()
    {
        ThumbGraphics graphics;
        QSignalSpy changes(&graphics, &ThumbGraphics::signalZoomFactorChange);
        // Ten clicks from 1.0 to 2.0 make each step 0.1. The sum of ten such steps need not be
        // exactly 2.0, which is fine because QCOMPARE compares doubles with a tolerance.
        for (int i = 0; i < 10; ++i)
            graphics.slotZoominClicked();
        QCOMPARE(graphics.getZoomFactor(), 2.0);
        // Twice the 184 x 210 px of zoom 1.0.
        QCOMPARE(graphics.thumbnailRegion(), QSize(368, 420));
        // Twenty more steps would reach 4.0, but the factor stops at 3.5.
        for (int i = 0; i < 20; ++i)
            graphics.slotZoominClicked();
        QCOMPARE(graphics.getZoomFactor(), 3.5);
        // Drops the signals of the thirty clicks before, so that the count below is that of one
        // click at the limit.
        changes.clear();
        graphics.slotZoominClicked();
        QCOMPARE(graphics.getZoomFactor(), 3.5);
        // Reported even when nothing changed, so the slider settles.
        QCOMPARE(changes.count(), 1);
        // Forty steps down from 3.5 would end below zero; the factor stops at 0.5.
        for (int i = 0; i < 40; ++i)
            graphics.slotZoomoutClicked();
        QCOMPARE(graphics.getZoomFactor(), 0.5);
        // Both values lie outside the range of 0.5 to 3.5, and neither may get through as it is.
        graphics.setZoomFactor(3.6);
        graphics.setZoomFactor(0.4);
        QCOMPARE(graphics.getZoomFactor(), 0.5);
    }

    void ctrlWheelZoomsPlainWheelScrolls()
    {
        std::unique_ptr<PDFDocument> doc(makeFakeDocument(20));
        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.resize(300, 400);
        graphics.show();
        graphics.initItem(doc.get());
        const QPointF at(50, 50);
        // An angle of 120 is one notch of a common wheel, and a negative one turns it towards the
        // user, which scrolls down. Twenty thumbnails in a pane 400 px high leave plenty to
        // scroll.
        QWheelEvent plain(at, graphics.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(graphics.viewport(), &plain);
        QCOMPARE(graphics.getZoomFactor(), 1.0);
        QVERIFY(graphics.verticalScrollBar()->value() > 0);
        QWheelEvent up(at, graphics.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so the factor can be read on the next line. One
        // notch with Ctrl is one zoom step, up to 1.1 and back down to 1.0.
        QApplication::sendEvent(graphics.viewport(), &up);
        QCOMPARE(graphics.getZoomFactor(), 1.1);
        QWheelEvent down(at, graphics.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(graphics.viewport(), &down);
        QCOMPARE(graphics.getZoomFactor(), 1.0);
    }

    // The frame shows on the current page's picture what the page view shows, and follows its scrolling.
    void frameFollowsTheView()
    {
        QSharedPointer<DocBusinessController> controller = openController(m_ten);
        QVERIFY(controller);
        auto view = QSharedPointer<DocumentView>::create(controller);
        // The controller gets its view before the pane is set up, so the pane finds a page view to
        // follow. The fit and the pending events come first too, since the frame's size depends on
        // the laid-out page.
        controller->setDocPage(nullptr, view);
        view->resize(800, 600);
        view->loadDocPage(controller->doc());
        view->show();
        view->setViewType(IDocumentView::SinglePageScroll);
        view->setFitViewType(IDocumentView::FitWidth);
        QCoreApplication::processEvents();

        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.setDocBc(controller);
        graphics.resize(300, 600);
        graphics.show();
        graphics.initItem(controller->doc());
        graphics.updateCurrentPage(0);

        ThumbnailItem *first = graphics.itemList().at(0);
        VisibleItem *frame = graphics.visibleItem();
        QCOMPARE(frame->parentItem(), first);
        const QRectF picture = first->getPixmapRect();
        // The frame is a child of the thumbnail, so its position is in the same coordinates as the
        // picture's rectangle and the two can be compared directly.
        const QRectF shown(frame->pos(), frame->getRect().size());
        // Fit width: the whole width of the page, and the upper part of it.
        QVERIFY(qAbs(shown.width() - picture.width()) < 1.0);
        QVERIFY(shown.height() > 10 && shown.height() < picture.height());
        QVERIFY(qAbs(shown.top() - picture.top()) < 1.0);

        // Scrolling the page view moves the frame down the picture.
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(bar->value() + 150);
        QCoreApplication::processEvents();
        QVERIFY(frame->pos().y() > shown.top() + 1.0);
        // The shaded strip above the frame is drawn again by the frame whenever it is repainted, as when the pane
        // scrolls it back into sight.
        const QRectF above = first->mapRectToScene(
            QRectF(picture.topLeft(), QSizeF(picture.width(), frame->pos().y() - picture.top())));
        // The strip is shrunk by 1 px on each side so that items which merely touch its edge do
        // not count. Items are picked by bounding rectangle, so the frame is found only if its
        // bounding rectangle reaches up beyond its own position to the strip.
        QVERIFY(graphics.scene()
                    ->items(above.adjusted(1, 1, -1, -1), Qt::IntersectsItemBoundingRect)
                    .contains(frame));

        // Another current page: the frame moves to its thumbnail.
        view->setCurrentPage(6, true);
        QCoreApplication::processEvents();
        // The pane is told of the new page by this call; the frame is then expected on thumbnail 6
        // and no longer on the first.
        graphics.updateCurrentPage(6);
        QCOMPARE(frame->parentItem(), graphics.itemList().at(6));

        controller->release();
    }

    // Pressing near the current picture's top-left corner puts the frame at that corner, inside the picture, and
    // tells the page view which part of the page to show.
    void pressPlacesFrameInsidePicture()
    {
        QSharedPointer<DocBusinessController> controller = openController(m_ten);
        QVERIFY(controller);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->resize(800, 600);
        view->loadDocPage(controller->doc());
        view->show();
        view->setViewType(IDocumentView::SinglePageScroll);
        view->setFitViewType(IDocumentView::FitWidth);
        view->setCurrentPage(1, true);
        QCoreApplication::processEvents();

        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.setDocBc(controller);
        graphics.resize(300, 600);
        graphics.show();
        graphics.initItem(controller->doc());
        graphics.updateCurrentPage(1);
        ThumbnailItem *second = graphics.itemList().at(1);
        QCOMPARE(graphics.visibleItem()->parentItem(), second);
        // Taken before the press, because the signal is expected to carry the size the frame had
        // then.
        const QSizeF frameSize = graphics.visibleItem()->getRect().size();

        // Created only now, so that signals sent while the pane was set up do not count as moves
        // of the press.
        QSignalSpy moves(controller->signalCenter().data(), &SignalCenter::movePos);
        const QRectF picture = second->getPixmapRect();
        QTest::mousePress(graphics.viewport(), Qt::LeftButton, {},
                          viewportPoint(graphics, second, picture.topLeft() + QPointF(2, 2)));
        QCOMPARE(graphics.getCurrentPage(), 1);
        // The page view scrolls to the part asked for and the frame follows it, to within rounding.
        const QPointF placed = graphics.visibleItem()->pos();
        QVERIFY2(qAbs(placed.x() - picture.left()) < 0.5 && qAbs(placed.y() - picture.top()) < 0.5,
                 qPrintable(QStringLiteral("%1,%2").arg(placed.x()).arg(placed.y())));
        QCOMPARE(moves.count(), 1);
        // The signal carries the page, the picture's rectangle in the scene, and the frame's
        // rectangle measured from the picture's top-left corner, here 0,0. The receiver can work
        // out the part of the page from the last two.
        QCOMPARE(moves.first().at(0).toInt(), 1);
        QCOMPARE(moves.first().at(1).toRectF(), second->mapRectToScene(picture));
        QCOMPARE(moves.first().at(2).toRectF(), QRectF(QPointF(0, 0), frameSize));
        QTest::mouseRelease(graphics.viewport(), Qt::LeftButton, {},
                            viewportPoint(graphics, second, picture.topLeft() + QPointF(2, 2)));
        controller->release();
    }

    // A press at exactly the point of the previous press is dropped until a press elsewhere.
    void repeatedPressAtSamePointIsIgnored()
    {
        QSharedPointer<DocBusinessController> controller = openController(m_ten);
        QVERIFY(controller);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->resize(800, 600);
        view->loadDocPage(controller->doc());
        view->setViewType(IDocumentView::SinglePageScroll);
        view->setFitViewType(IDocumentView::FitWidth);

        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.setDocBc(controller);
        // One column of thumbnails 232 px apart puts the second at y 248, so in a pane this high
        // it is in sight without scrolling, and both points below can be taken before the clicks.
        graphics.resize(300, 900);
        graphics.show();
        graphics.initItem(controller->doc());
        ThumbnailItem *second = graphics.itemList().at(1);
        const QPoint a = viewportPoint(graphics, second, second->getPixmapRect().center());
        // On the page number: the frame, left on this picture, never covers it.
        const QPoint b = viewportPoint(graphics, second, second->getLabelRect().center());

        QTest::mouseClick(graphics.viewport(), Qt::LeftButton, {}, a);
        QCOMPARE(graphics.getCurrentPage(), 1);
        QCOMPARE(view->currentPage(), 1);
        // Moves the mark back to page 0 without a press. If the next click at the same point were
        // handled, the current page would turn to 1 again, so staying at 0 shows that it was
        // dropped.
        graphics.updateCurrentPage(0);
        QTest::mouseClick(graphics.viewport(), Qt::LeftButton, {}, a);
        QCOMPARE(graphics.getCurrentPage(), 0);
        QTest::mouseClick(graphics.viewport(), Qt::LeftButton, {}, b);
        QCOMPARE(graphics.getCurrentPage(), 1);
        controller->release();
    }

    void removeAndInsertPages()
    {
        QSharedPointer<DocBusinessController> controller = openController(m_ten);
        QVERIFY(controller);
        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.setDocBc(controller);
        graphics.resize(300, 600);
        graphics.initItem(controller->doc());
        graphics.updateCurrentPage(3);
        // Kept by pointer to show that the thumbnails that stay are the same objects, moved and
        // renumbered, and not made anew.
        ThumbnailItem *fifth = graphics.itemList().at(4);

        auto removed = QSharedPointer<vyx::NotifyMsg>::create();
        removed->pages = {2, 3};
        // Sent through the message center, so the pane has to be listening since setDocBc. The
        // checks follow with no event loop in between: the change has to be complete when the call
        // returns.
        controller->messageCenter()->notifyMessage(vyx::MsgPageRemove, removed);
        QCOMPARE(graphics.itemList().size(), 8);
        // The current page 3 goes together with page 2 before it. The page that followed, once
        // number 4, now has number 2 and becomes the current one.
        QCOMPARE(graphics.getCurrentPage(), 2);
        QCOMPARE(graphics.itemList().at(2), fifth);
        QCOMPARE(fifth->index(), 2);

        // Undoing the deletion puts thumbnails back at their places and renumbers the ones after them.
        auto inserted = QSharedPointer<vyx::NotifyMsg>::create();
        // Listed from high to low on purpose of the check below: inserted in this order, 3 and
        // then 2, the fifth thumbnail would end up at 3. Only from low to high does it get back to
        // 4.
        inserted->pages = {3, 2};
        controller->messageCenter()->notifyMessage(vyx::MsgPageInsert, inserted);
        QCOMPARE(graphics.itemList().size(), 10);
        QCOMPARE(graphics.itemList().at(4), fifth);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(graphics.itemList().at(i)->index(), i);
        controller->release();
    }

    // Removing the page under the frame keeps the frame usable for the next page.
    void removingFramedPageKeepsFrame()
    {
        QSharedPointer<DocBusinessController> controller = openController(m_ten);
        QVERIFY(controller);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->resize(800, 600);
        view->loadDocPage(controller->doc());
        view->show();
        view->setViewType(IDocumentView::SinglePageScroll);
        view->setFitViewType(IDocumentView::FitWidth);
        QCoreApplication::processEvents();

        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.setDocBc(controller);
        graphics.resize(300, 600);
        graphics.initItem(controller->doc());
        graphics.updateCurrentPage(0);
        QVERIFY(graphics.visibleItem()->parentItem());
        auto removed = QSharedPointer<vyx::NotifyMsg>::create();
        removed->pages = {0};
        // Only the pane hears this message; the page view keeps its ten pages.
        graphics.onMessageNotify(vyx::MsgPageRemove, removed);
        // A graphics item deletes its children with it, and the frame is a child of the thumbnail
        // removed here. It has to be taken off that thumbnail first, or it would be gone.
        QVERIFY(graphics.visibleItem());
        QCOMPARE(graphics.getCurrentPage(), 0);
        graphics.updateCurrentPage(0);
        QCOMPARE(graphics.visibleItem()->parentItem(), graphics.itemList().at(0));
        controller->release();
    }

    // Pages go while the page view is on one of them: the pane marks the page the view then shows, whichever of the
    // two hears of the change first, with a whole frame on its picture; putting the pages back keeps them agreeing.
    void markFollowsViewAfterRemoval_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<bool>("paneFirst");
        QTest::addColumn<int>("expected");
        // Each case runs in both orders, since the one that hears first works while the other
        // still has the old page numbers.
        for (bool paneFirst : {true, false}) {
            const char *order = paneFirst ? ", pane hears first" : ", view hears first";
            // The page that followed takes the removed one's place and keeps its number.
            QTest::newRow(qPrintable(QStringLiteral("current in the middle") + order))
                << 4 << QList<int>{4} << paneFirst << 4;
            // Pages 4 and 5 go, so the former page 6 is the one that follows and becomes number 4.
            QTest::newRow(qPrintable(QStringLiteral("current and the one before") + order))
                << 5 << QList<int>{4, 5} << paneFirst << 4;
            // No page follows the last one, so the mark falls back to the new last page, 8.
            QTest::newRow(qPrintable(QStringLiteral("last page") + order)) << 9 << QList<int>{9} << paneFirst << 8;
            // The current page itself stays; with one page fewer before it, 6 becomes 5.
            QTest::newRow(qPrintable(QStringLiteral("a page before the current") + order))
                << 6 << QList<int>{1} << paneFirst << 5;
        }
    }

    void markFollowsViewAfterRemoval()
    {
        QFETCH(int, current);
        QFETCH(QList<int>, removed);
        QFETCH(bool, paneFirst);
        QFETCH(int, expected);
        QSharedPointer<DocBusinessController> controller = openController(m_ten);
        QVERIFY(controller);
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->resize(800, 600);
        view->loadDocPage(controller->doc());
        view->show();
        view->setViewType(IDocumentView::SinglePageScroll);
        view->setFitViewType(IDocumentView::FitWidth);
        view->setCurrentPage(current, true);
        QCoreApplication::processEvents();

        ThumbGraphics graphics;
        graphics.setScene(new QGraphicsScene(&graphics));
        graphics.setDocBc(controller);
        graphics.resize(300, 600);
        graphics.show();
        graphics.initItem(controller->doc());
        graphics.updateCurrentPage(current);

        // Hands one and the same message straight to the pane and the view in the order of the
        // row, then lets events run so that work either of them put off is done before the checks.
        const auto deliver = [&](vyx::MessageType type, const QList<int> &pages) {
            auto msg = QSharedPointer<vyx::NotifyMsg>::create();
            msg->type = type;
            msg->pages = pages;
            if (paneFirst) {
                graphics.onMessageNotify(type, msg);
                view->onMessageNotify(type, msg);
            } else {
                view->onMessageNotify(type, msg);
                graphics.onMessageNotify(type, msg);
            }
            QCoreApplication::processEvents();
        };
        deliver(vyx::MsgPageRemove, removed);
        QCOMPARE(view->currentPage(), expected);
        QCOMPARE(graphics.getCurrentPage(), expected);
        ThumbnailItem *marked = graphics.itemList().at(expected);
        VisibleItem *frame = graphics.visibleItem();
        QCOMPARE(frame->parentItem(), marked);
        // Fit width from the top of the page: the picture's whole width and its upper part, not a line.
        const QRectF picture = marked->getPixmapRect();
        QVERIFY(qAbs(frame->getRect().width() - picture.width()) < 1.0);
        // A frame worked out from a page no longer there could shrink to a line; for a picture 160
        // px high it has to be over 40.
        QVERIFY2(frame->getRect().height() > picture.height() / 4,
                 qPrintable(QString::number(frame->getRect().height())));
        QVERIFY(qAbs(frame->pos().y() - picture.top()) < 1.0);

        deliver(vyx::MsgPageInsert, removed);
        QCOMPARE(graphics.itemList().size(), 10);
        // No fixed page is expected after the insertion; the pane and the view only have to agree
        // with each other, and the frame with both.
        QCOMPARE(graphics.getCurrentPage(), view->currentPage());
        QCOMPARE(frame->parentItem(), graphics.itemList().at(view->currentPage()));
        controller->release();
    }

private:
    // Removes the directory and the file in it when the test object goes, after the last test.
    QTemporaryDir m_dir;
    QString m_ten;
};

VYX_TEST_MAIN(tst_ThumbGraphics)
#include "tst_thumbgraphics.moc"
