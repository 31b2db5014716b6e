/*
 * Drives a TestView over a fake document and checks its zoom, input handling, view history,
 * page-set changes, menus, full screen, painting and file drops. Every test except zoomSteps
 * builds a Fixture, then acts on the view through its methods, hand-made events or the
 * controller's SignalCenter, and reads back the view's state or a QSignalSpy. A test with a _data
 * partner runs once for each row that partner adds. Two clocks shape the code: scrolling is
 * recorded in the history after a one-second timer, which tests replace by calling
 * onRecordSnapshot, and key presses pass a throttle shared by all views, which they wait out.
 */
#include "support/testmain.h"
#include "viewtestsupport.h"
#include "support/testenv.h"

#include "document/bus/messagecenter.h"
#include "view/pageitem.h"
#include "document/bus/signalcenter.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QResource>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

// Logs the page's index instead of the page itself, so that pressRouting can compare calls as
// plain text. What log returns goes back to the view as the mode's answer.
bool RecordingMode::mousePressInside(PageItem *page, QMouseEvent *)
{
    return log(QStringLiteral("pressInside %1").arg(page->pageIndex()));
}

namespace {

// One test's controller, document and view. The view is shown at 800 by 600, in the wanted view
// type and fitted to width, so a test that needs a known scale has to set it itself.
struct Fixture
{
    explicit Fixture(int pages, int viewType = IDocumentView::SinglePageScroll, QSizeF size = QSizeF(612, 792))
        : controller(new DocBusinessController), doc(makeFakeDocument(pages, size)),
          view(new TestView(controller))
    {
        view->resize(800, 600);
        view->show();
        view->loadDocPage(doc);
        // The view type and the fit are sent through the signal hub after the document is loaded,
        // the way other parts of the program would change them, and so that there are pages to lay
        // out.
        emit controller->signalCenter()->sigChangeViewType(viewType);
        emit controller->signalCenter()->sigChangeFitViewType(IDocumentView::FitWidth);
    }
    ~Fixture()
    {
        // The view goes before the document it was given in loadDocPage. The controller is a
        // member, so it is released after this body, when the view no longer needs it.
        delete view;
        delete doc;
    }
    // Members are initialised in the order declared here, whatever the order in the constructor.
    // The controller has to stay above view, which is built from it.
    QSharedPointer<DocBusinessController> controller;
    PDFDocument *doc;
    TestView *view;
};

// Sends one wheel turn to the middle of target as an angle delta with an empty pixel delta. By
// Qt's convention a usual mouse notch is 120, and a positive dy turns the wheel away from the
// user. sendEvent delivers at once, so the effect can be read when this returns.
void sendWheel(QWidget *target, int dy, Qt::KeyboardModifiers mods)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
}

// Waits until the shared throttle has run out, then hands the press straight to doPressEvent, so
// that neither keyboard focus nor the scene has a say. When the wait times out, QTRY_VERIFY
// records the failure and leaves this helper before the key is sent, but the calling test goes on.
void sendKey(DocumentView *view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTRY_VERIFY(!DocumentView::isKeyThrottled());
    QKeyEvent event(QEvent::KeyPress, key, mods);
    event.ignore();
    view->doPressEvent(&event);
}

} // namespace

class tst_DocumentView : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests; if it fails, Qt Test skips them all. The resource file comes
    // from the built program's folder and must be registered before a menu draws its icons.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
    }

    // A scale on a step goes to its neighbour (1.0 to 1.25 or 0.75), and one between steps goes to
    // the nearest step on that side (0.9 to 1.0 or 0.75). Both ends hold. A scale of 0.9999999
    // counts as 1.0: without that tolerance, zooming in would give 1.0, and the user would see
    // nothing happen.
    void zoomSteps_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("up");
        QTest::addColumn<double>("down");
        QTest::newRow("100%") << 1.0 << 1.25 << 0.75;
        QTest::newRow("between values") << 0.9 << 1.0 << 0.75;
        QTest::newRow("top end stays") << 64.0 << 64.0 << 32.0;
        QTest::newRow("bottom end stays") << 0.01 << 0.0833 << 0.01;
        QTest::newRow("hair below 100% does not stick") << 0.9999999 << 1.25 << 0.75;
        QTest::newRow("hair above 100% does not stick") << 1.0000001 << 1.25 << 0.75;
        QTest::newRow("a third") << 0.3333 << 0.5 << 0.25;
    }
    void zoomSteps()
    {
        QFETCH(double, scale);
        QFETCH(double, up);
        QFETCH(double, down);
        // The bound of 1e-9 forgives rounding but still tells 0.9999999 from 1.0, which are 1e-7
        // apart, so a step that stuck there would fail.
        QVERIFY2(qAbs(DocumentView::zoomStep(scale, true) - up) < 1e-9,
                 qPrintable(QString::number(DocumentView::zoomStep(scale, true))));
        QVERIFY2(qAbs(DocumentView::zoomStep(scale, false) - down) < 1e-9,
                 qPrintable(QString::number(DocumentView::zoomStep(scale, false))));
    }

    // At the top step zoomIn cannot enlarge the page, yet it must still announce FreeZoom, since
    // the user has left the fit. The spy already listens during setScale, so the count of 1 covers
    // both calls.
    void zoomInAnnouncesFreeZoomAtEnds()
    {
        Fixture f(3);
        QSignalSpy fit(f.controller->signalCenter().data(), &SignalCenter::sigChangeFitViewType);
        f.view->setScale(64.0, false);
        f.view->zoomIn();
        QCOMPARE(f.view->getScale(), 64.0);
        QCOMPARE(fit.count(), 1);
        QCOMPARE(fit.last().at(0).toInt(), int(IDocumentView::FreeZoom));
        f.view->setScale(1.0, false);
        f.view->zoomIn();
        QCOMPARE(f.view->getScale(), 1.25);
    }

    // stepAtEvent is the index of the event after which the scale has changed. Two events of 40
    // step at index 1 with a sum of 80, while two of 30 reach 60 and do not step, so the threshold
    // lies above 60 and no higher than 80. Three of -30 step at index 2, at -90.
    void wheelAccumulator_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("stepAtEvent"); // -1: none
        QTest::newRow("40 + 40") << QList<int>{40, 40} << 1;
        QTest::newRow("120 at once") << QList<int>{120} << 0;
        QTest::newRow("-30 x 3") << QList<int>{-30, -30, -30} << 2;
        QTest::newRow("short of a step") << QList<int>{30, 30} << -1;
    }
    void wheelAccumulator()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(int, stepAtEvent);
        Fixture f(3);
        f.view->setScale(1.0, false);
        for (int i = 0; i < deltas.size(); ++i) {
            sendWheel(f.view->viewport(), deltas[i], Qt::ControlModifier);
            const bool stepped = !qFuzzyCompare(f.view->getScale(), 1.0);
            // Checked after each event, so a step that comes too early fails as well as one that
            // is missing. Once the scale has left 1.0 it stays away, hence i >= stepAtEvent.
            QCOMPARE(stepped, stepAtEvent >= 0 && i >= stepAtEvent);
        }
        // Even the single event of 120 makes just one step, to 1.25. The rows do not mix signs, so
        // the first delta gives the direction.
        if (stepAtEvent >= 0)
            QCOMPARE(f.view->getScale(), deltas.first() > 0 ? 1.25 : 0.75);
    }

    // The counterpart of wheelAccumulator: with no Control held, the wheel scrolls. A negative
    // delta moves down the document, so the bar's value grows.
    void wheelScrollsWithoutControl()
    {
        Fixture f(10);
        QScrollBar *v = f.view->verticalScrollBar();
        const int before = v->value();
        sendWheel(f.view->viewport(), -120, Qt::NoModifier);
        QVERIFY(v->value() > before);
    }

    // With false as its second argument, setCurrentPage records the jump at once, with no wait for
    // the timer: two jumps give two entries. The restored page is awaited with QTRY_COMPARE, as it
    // need not be there when the call returns.
    void historyRecordAndRestore()
    {
        Fixture f(10);
        QSignalSpy canUndo(f.controller->signalCenter().data(), &SignalCenter::snapshotCanUndo);
        f.view->setCurrentPage(2, false);
        QCOMPARE(canUndo.count(), 1);
        QCOMPARE(canUndo.first().at(0).toBool(), true);
        f.view->setCurrentPage(7, false);
        QCOMPARE(f.view->currentPage(), 7);
        QCOMPARE(f.view->historyStack()->count(), 2);

        f.view->preViewSnapshot();
        QTRY_COMPARE(f.view->currentPage(), 2);
        f.view->nextViewSnapshot();
        QTRY_COMPARE(f.view->currentPage(), 7);
        // A restore leaves recording blocked for a while, so that its own scrolling does not
        // become a new place. The block ends by itself, and tests that go on to scroll or zoom
        // wait for that first.
        QVERIFY(f.view->isSnapshotBlocked());
    }

    // Scrolling starts the one-second timer, and its end would record the place. While recording
    // is blocked, the same scrolling must leave the timer alone.
    void historyTimerFollowsScrolling()
    {
        Fixture f(10);
        f.view->setScale(1.0, false);
        // Showing and fitting the view in the Fixture can leave recording blocked for a moment.
        // Scrolling before that ends would not start the timer.
        QTRY_VERIFY(!f.view->isSnapshotBlocked());
        f.view->snapshotTimer()->stop();
        QScrollBar *v = f.view->verticalScrollBar();
        v->setValue(v->value() + 100);
        QVERIFY(f.view->snapshotTimer()->isActive());
        QCOMPARE(f.view->snapshotTimer()->interval(), 1000);

        // Stopped again so that a running timer after the next scroll could come from that scroll
        // alone.
        f.view->snapshotTimer()->stop();
        f.view->blockSnapshot();
        v->setValue(v->value() + 100);
        QVERIFY(!f.view->snapshotTimer()->isActive());
    }

    // The loop makes 25 jumps, more than the history holds. The oldest entries fall out, so
    // undoing down to the bottom takes 20 steps.
    void historyLimit()
    {
        Fixture f(30);
        for (int i = 0; i < 25; ++i)
            f.view->setCurrentPage(i, false);
        int steps = 0;
        while (f.view->historyStack()->canUndo()) {
            f.view->historyStack()->undo();
            ++steps;
        }
        QCOMPARE(steps, 20);
    }

    // When the current page is removed, the next page left takes its place: without 2 and 5, index
    // 4 is old page 6. When nothing follows, it is the last page left: without 8 and 9, that is
    // index 7. Removing page 0 shows old page 1, now at index 0.
    void currentPageAfterRemoval_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<int>("expected");
        QTest::newRow("2 and 5, current 5") << 5 << QList<int>{2, 5} << 4;
        QTest::newRow("8 and 9, current 9") << 9 << QList<int>{8, 9} << 7;
        QTest::newRow("0, current 0") << 0 << QList<int>{0} << 0;
        QTest::newRow("not current") << 6 << QList<int>{1} << 5;
    }
    void currentPageAfterRemoval()
    {
        QFETCH(int, current);
        QFETCH(QList<int>, removed);
        QFETCH(int, expected);
        Fixture f(10);
        f.view->setCurrentPage(current, true);
        QCOMPARE(f.view->currentPage(), current);
        // These are pointers, so the comparison at the end is one of identity. Removal therefore
        // has to set the items aside for a later insert, not replace them with new ones.
        QList<AbstractPageItem *> before = f.view->pageItemList();
        f.view->pageModify(removed, vyx::MsgPageRemove, {});
        QCOMPARE(f.view->pageCount(), 10 - removed.size());
        if (removed.contains(current))
            QCOMPARE(f.view->currentPage(), expected);
        // The items left must be numbered again without gaps. With 2 and 5 gone, old page 6 has to
        // answer to index 4.
        for (int i = 0; i < f.view->pageCount(); ++i)
            QCOMPARE(f.view->getPageItem(i)->pageIndex(), i);

        // Putting them back restores the same items in their old places.
        f.view->pageModify(removed, vyx::MsgPageInsert, {});
        QCOMPARE(f.view->pageItemList(), before);
    }

    // Reading page 4 after page 8: the view and Previous View stay with those pages when others go or move.
    void historyFollowsPageSetChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("insertAt");
        QTest::addColumn<int>("backTo"); // the page, by its index before the change, that Previous View shows
        // All page numbers in the rows are those from before the change. With 1, 2 and 3 removed,
        // old page 8 sits at index 5 and the current page, old 4, at index 1. With 7 and 8
        // removed, the page to go back to is itself gone, and old page 9, the next one left,
        // stands in for it.
        QTest::newRow("pages before both removed") << "remove" << QList<int>{1, 2, 3} << -1 << 8;
        QTest::newRow("earlier page of the history removed") << "remove" << QList<int>{7, 8} << -1 << 9;
        QTest::newRow("current page moved to the front") << "move" << QList<int>{4} << 0 << 8;
        QTest::newRow("pages moved behind both") << "move" << QList<int>{1, 2} << 7 << 8;
    }
    void historyFollowsPageSetChanges()
    {
        QFETCH(QString, change);
        QFETCH(QList<int>, pages);
        QFETCH(int, insertAt);
        QFETCH(int, backTo);
        Fixture f(12);
        f.view->setCurrentPage(8, false);
        // How far the top of the view lies from the top of page 8, in scene units. Measured
        // against the page, it stays comparable after the change has moved the page elsewhere in
        // the scene.
        const double offset = f.view->getVisibleSceneArea().top() - f.view->layout()->pageSceneRect(8).top();
        f.view->setCurrentPage(4, false);
        const QList<AbstractPageItem *> before = f.view->pageItemList();

        if (change == QLatin1String("remove")) {
            f.view->pageModify(pages, vyx::MsgPageRemove, {});
        } else {
            // A move takes two calls in this order: movePageItems puts the items in their new
            // order, then pageModify handles the change of the page set. A removal is done by
            // pageModify alone.
            f.view->movePageItems(pages, insertAt, pages.first());
            f.view->pageModify(pages, vyx::MsgPageMove, {insertAt});
        }
        // Compares items, not indexes, because the index of the page being read may have changed.
        // value gives a null pointer for an index out of range, so a bad current page shows as a
        // failed comparison and not as a crash.
        QCOMPARE(f.view->pageItemList().value(f.view->currentPage()), before.at(4));

        f.view->preViewSnapshot();
        // The place to return to is looked up through its item, which gives the index it has after
        // the change, such as 5 for old page 8 in the first row.
        const int back = int(f.view->pageItemList().indexOf(before.at(backTo)));
        QTRY_COMPARE(f.view->currentPage(), back);
        // At its place, to the pixel the scroll bars count in.
        const double now = f.view->getVisibleSceneArea().top() - f.view->layout()->pageSceneRect(back).top();
        // One pixel in the view is 1/scale in scene units, for instance 0.8 at a scale of 1.25.
        QVERIFY2(qAbs(now - offset) <= 1.0 / f.view->getScale(), qPrintable(QString::number(now - offset)));
    }

    // Undoing a removal or a move is a page-set change too: the pages shown before it and since stay in the history.
    void historyAfterChangeUndone_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("removal of 1-3 undone") << false;
        QTest::newRow("move of 9 to the front undone") << true;
    }
    void historyAfterChangeUndone()
    {
        QFETCH(bool, move);
        Fixture f(12);
        f.view->setCurrentPage(8, false);
        f.view->setCurrentPage(4, false);
        const QList<AbstractPageItem *> before = f.view->pageItemList();
        if (move) {
            f.view->movePageItems({9}, 0, 9);
            f.view->pageModify({9}, vyx::MsgPageMove, {0});
        } else {
            f.view->pageModify({1, 2, 3}, vyx::MsgPageRemove, {});
        }
        // Visits old page 6 under its changed number: index 3 once pages 1 to 3 are gone, or 7
        // once page 9 stands in front. The history then holds places from before and after the
        // change.
        f.view->setCurrentPage(int(f.view->pageItemList().indexOf(before.at(6))), false);

        if (move) {
            // Mirrors the move above: the page now at index 0 goes back to index 9, and pageModify
            // is told 0 as the source and 9 as the target. As with the move, the items are
            // reordered first.
            f.view->movePageItemsUndo({{0, 9}}, 0, 9);
            f.view->pageModify({0}, vyx::MsgPageMove, {9});
        } else {
            f.view->pageModify({1, 2, 3}, vyx::MsgPageInsert, {});
        }
        QCOMPARE(f.view->pageItemList(), before);
        QCOMPARE(f.view->currentPage(), 6);
        // The three visits were 8, 4 and 6, so going back from 6 gives 4 and then 8, in the
        // original numbering that the undo has brought back.
        f.view->preViewSnapshot();
        QTRY_COMPARE(f.view->currentPage(), 4);
        f.view->preViewSnapshot();
        QTRY_COMPARE(f.view->currentPage(), 8);
    }

    // Page 1, the last page, Previous View (page 1), then a move: one more Previous View comes back to page 1, where
    // the step had left the view, not to the last page it stepped away from.
    void moveAfterStepBackReturnsToTheStep_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("page typed") << "page";
        QTest::newRow("next page") << "next";
        QTest::newRow("scroll") << "scroll";
        QTest::newRow("zoom") << "zoom";
    }
    void moveAfterStepBackReturnsToTheStep()
    {
        QFETCH(QString, move);
        Fixture f(12);
        f.view->setScale(1.0, false);
        QTRY_VERIFY(!f.view->isSnapshotBlocked()); // the view has taken its first place since it showed
        f.view->setCurrentPage(0, false);
        f.view->setCurrentPage(11, false);
        f.view->preViewSnapshot();
        QTRY_COMPARE(f.view->currentPage(), 0);
        QTRY_VERIFY(!f.view->isSnapshotBlocked());
        // Taken once the step back has settled. Its page, scale and visible area are what the last
        // Previous View has to reproduce.
        const ViewSnapshot stepped = f.view->snapshot();

        QScrollBar *v = f.view->verticalScrollBar();
        // The first two kinds of move go from page to page and need no help to be recorded.
        // Scrolling and zooming just start the timer, so those two branches check that it runs and
        // then record by hand.
        if (move == QLatin1String("page")) {
            f.view->setCurrentPage(8, false);
        } else if (move == QLatin1String("next")) {
            f.view->nextPage();
            QCOMPARE(f.view->currentPage(), 1);
        } else if (move == QLatin1String("scroll")) {
            v->setValue(v->value() + 300);
            QVERIFY(f.view->snapshotTimer()->isActive());
            f.view->onRecordSnapshot(); // as the timer does once scrolling rests
        } else {
            f.view->setScale(2.0, false);
            QVERIFY(f.view->snapshotTimer()->isActive());
            f.view->onRecordSnapshot();
        }
        QVERIFY(f.view->historyStack()->canUndo());
        f.view->preViewSnapshot();
        // Runs whatever the restore has queued before the view is read.
        QCoreApplication::processEvents();
        QCOMPARE(f.view->currentPage(), stepped.page);
        QCOMPARE(f.view->getScale(), stepped.scale);
        QVERIFY2(qAbs(f.view->getVisibleSceneArea().top() - stepped.visibleArea.top()) <= 1.0 / stepped.scale,
                 qPrintable(QString::number(f.view->getVisibleSceneArea().top() - stepped.visibleArea.top())));
    }

    // A layout or fit picked at the top of the document may move no scroll bar; it is a place all the same, and
    // Previous View from a page typed afterwards brings it back, not the layout and zoom from before it.
    void layoutOrFitChangeIsAPlace_data()
    {
        QTest::addColumn<int>("viewType");
        QTest::addColumn<int>("fit");
        QTest::newRow("two pages") << int(IDocumentView::TwoPageScroll) << int(IDocumentView::FitWidth);
        QTest::newRow("whole page") << int(IDocumentView::SinglePageScroll) << int(IDocumentView::FitWindow);
    }
    void layoutOrFitChangeIsAPlace()
    {
        QFETCH(int, viewType);
        QFETCH(int, fit);
        Fixture f(12);
        QTRY_VERIFY(!f.view->isSnapshotBlocked());
        // Stopped so that a running timer below can come from the two signals alone. The view is
        // still at the top of page 0, where the change may move no scroll bar, so the timer cannot
        // depend on scrolling.
        f.view->snapshotTimer()->stop();
        SignalCenter *hub = f.controller->signalCenter().data();
        emit hub->sigChangeViewType(viewType);
        emit hub->sigChangeFitViewType(fit);
        QVERIFY(f.view->snapshotTimer()->isActive());
        f.view->onRecordSnapshot(); // as the timer does once the view rests
        // Holds the scale that the new layout and fit produced. After the jump to page 8, Previous
        // View must come back to this scale and view type on page 0.
        const ViewSnapshot changed = f.view->snapshot();
        f.view->setCurrentPage(8, false);

        f.view->preViewSnapshot();
        QCoreApplication::processEvents();
        QCOMPARE(int(f.view->viewType()), viewType);
        QCOMPARE(f.view->getScale(), changed.scale);
        QCOMPARE(f.view->currentPage(), 0);
    }

    // A document of three pages has the indexes 0 to 2, so the requests for -1 and 3 must be
    // dropped. They are made first: if either were let through, the count or the first signal's
    // page would be wrong.
    void rectRefreshOutOfRangeIgnored()
    {
        Fixture f(3);
        QSignalSpy trigger(f.view, &DocumentView::triggerRenderView);
        f.view->updateRenderView(-1, QRectF(0, 0, 10, 10));
        f.view->updateRenderView(3, QRectF(0, 0, 10, 10));
        f.view->updateRenderView(1, QRectF(0, 0, 10, 10));
        // The signal comes later, from the event loop. wait counts just what arrives while it
        // runs, so a signal sent during updateRenderView itself would not satisfy it.
        QVERIFY(trigger.wait(1000));
        QCOMPARE(trigger.count(), 1);
        QCOMPARE(trigger.first().at(0).toInt(), 1);
    }

    // Follows clicks into the mode: a press on a page gives pressInside, a press that leaves the
    // active page gives pressOutside first, and a press beside the pages gives pressOutside alone
    // and sets the active index to -1.
    void pressRouting()
    {
        Fixture f(10, IDocumentView::TwoPageScroll);
        auto mode = QSharedPointer<RecordingMode>::create(f.controller.data());
        f.view->mode = mode;
        f.view->pdfMode = PDFModeRead;
        // Small enough for the centres of pages 2 and 3 to lie in the viewport, where they can be
        // clicked.
        f.view->setScale(0.3, false);
        // The centre of a page in viewport coordinates, going from item to scene to view. It is
        // worked out anew for each click, so it holds even if the view has scrolled in between.
        auto pointOf = [&](int page) {
            PageItem *item = f.view->getPageItem(page);
            return f.view->mapFromScene(item->mapToScene(item->boundingRect().center()));
        };
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, pointOf(3));
        QCOMPARE(f.view->getActivePageIndex(), 3);
        // mouseClick sends a press and a release, and both can be logged, so the filter keeps the
        // press entries. The first click has no earlier page to leave, hence no pressOutside.
        QCOMPARE(mode->calls.filter("press"), QStringList{"pressInside 3"});
        mode->calls.clear();

        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, pointOf(3));
        QCOMPARE(mode->calls.filter("press"), QStringList{"pressInside 3"}); // no outside the second time
        mode->calls.clear();

        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, pointOf(2));
        // Comparing whole lists checks the order too: the old page is left before the new one is
        // entered, so a mode can finish its work on page 3 before it starts on page 2.
        QCOMPARE(mode->calls.filter("press"), (QStringList{"pressOutside", "pressInside 2"}));
        QCOMPARE(f.view->getActivePageIndex(), 2);
        mode->calls.clear();

        // Grey area outside every page.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(mode->calls.filter("press"), QStringList{"pressOutside"});
        QCOMPARE(f.view->getActivePageIndex(), -1);
        QVERIFY(mode->calls.contains("releaseNone"));
    }

    // No mode is assigned here, unlike in pressRouting. The view has to keep the active page index
    // up to date by itself.
    void pressWithoutModeStillTracksActivePage()
    {
        Fixture f(4);
        f.view->setScale(0.3, false);
        PageItem *item = f.view->getPageItem(0);
        const QPoint p = f.view->mapFromScene(item->mapToScene(item->boundingRect().center()));
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(f.view->getActivePageIndex(), 0);
    }

    // Left and Right reach the key table through the view when no horizontal bar is shown (the scroll area's own
    // handling would take them to scroll a bar that is not there), after the scene's focus item had them.
    void arrowKeysTurnPagesThroughTheView()
    {
        Fixture f(10, IDocumentView::TwoPage);
        f.view->setFitViewType(IDocumentView::FitWindow);
        f.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f.view->setCurrentPage(4, true);
        QTRY_VERIFY(!DocumentView::isKeyThrottled());
        // keyClick goes through Qt's event delivery, which is what this test is about, whereas
        // sendKey would go round it. That is why the throttle is waited out by hand before each
        // key.
        QTest::keyClick(f.view, Qt::Key_Right);
        // Pages are shown in pairs here, so Right goes on by two, from 4 to 6.
        QCOMPARE(f.view->currentPage(), 6);
        QTRY_VERIFY(!DocumentView::isKeyThrottled());
        QTest::keyClick(f.view, Qt::Key_Left);
        QCOMPARE(f.view->currentPage(), 4);
    }

    void keyTable()
    {
        Fixture f(10, IDocumentView::TwoPage);
        f.view->setFitViewType(IDocumentView::FitWindow);
        QVERIFY(!f.view->horizontalScrollBar()->isVisible() || f.view->isAreaCoverPageItem(Qt::Horizontal));
        f.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f.view->setCurrentPage(4, true);
        // Counted after the jump to page 4, so that the comparison below sees just the one entry
        // that turning the page by key adds.
        const int entries = f.view->historyStack()->count();
        sendKey(f.view, Qt::Key_Right);
        QCOMPARE(f.view->currentPage(), 6);
        QCOMPARE(f.view->historyStack()->count(), entries + 1);
        // End must not turn the page in this layout: the Left after it still goes from 6 to 4, as
        // it would have without End.
        sendKey(f.view, Qt::Key_End);
        sendKey(f.view, Qt::Key_Left);
        QCOMPARE(f.view->currentPage(), 4);

        // Zoom keys.
        f.view->setScale(1.0, false);
        // Equal does nothing until Control is held, while Minus with Shift and a bare Plus both
        // zoom. The scale runs 1.0, 1.25, 1.0, 1.25.
        sendKey(f.view, Qt::Key_Equal);
        QCOMPARE(f.view->getScale(), 1.0);
        sendKey(f.view, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(f.view->getScale(), 1.25);
        sendKey(f.view, Qt::Key_Minus, Qt::ShiftModifier);
        QCOMPARE(f.view->getScale(), 1.0);
        sendKey(f.view, Qt::Key_Plus);
        QCOMPARE(f.view->getScale(), 1.25);

        // Undo keys are taken even with nothing to undo.
        QTRY_VERIFY(!DocumentView::isKeyThrottled());
        QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        // A new event starts out accepted. Clearing the flag first means that, if it is set
        // afterwards, the view has taken the key. The event is built here and not in sendKey
        // because the flag has to be read after the call.
        undo.ignore();
        f.view->doPressEvent(&undo);
        QVERIFY(undo.isAccepted());

        // Ctrl+S asks the main window to save, with nothing to follow; S alone does nothing.
        QSignalSpy save(f.controller->signalCenter().data(), &SignalCenter::saveFile);
        sendKey(f.view, Qt::Key_S);
        QCOMPARE(save.count(), 0);
        QTRY_VERIFY(!DocumentView::isKeyThrottled());
        QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
        ctrlS.ignore();
        f.view->doPressEvent(&ctrlS);
        QVERIFY(ctrlS.isAccepted());
        QCOMPARE(save.count(), 1);
        QCOMPARE(save.first().first().value<SaveRspAction>(), SaveActionNone);
    }

    void contextMenuEntries_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QStringList>("entries");
        // The expected entries from top to bottom, with "-" standing for a separator. Full screen
        // keeps them all and adds a separator and its own way out at the end.
        const QStringList common = {"Zoom In", "Zoom Out", "Previous View", "Next View", "-", "Print"};
        QTest::newRow("page view") << false << common;
        QTest::newRow("full screen") << true << (common + QStringList{"-", "Exit Full Mode"});
    }

    void contextMenuEntries()
    {
        QFETCH(bool, fullScreen);
        QFETCH(QStringList, entries);
        // A missing icon shows up only as the SVG reader's warning when the icon is drawn.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot open.*\\.svg")));
        Fixture f(3);
        f.view->setFullScreen(fullScreen);
        QStringList shown;
        QStringList withoutIcon;
        QTimer poll;
        // contextMenuEvent does not return while its menu is open, so the menu is read and closed
        // from a timer that ticks inside the menu's own event loop. Without the close, the test
        // would hang.
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before the entries are read, so that a further tick cannot collect them a
            // second time.
            poll.stop();
            for (QAction *action : menu->actions()) {
                shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
                // Drawn here, so that no icon escapes because the menu closed before painting it.
                if (!action->isSeparator() && action->icon().pixmap(16).isNull())
                    withoutIcon << action->text();
            }
            menu->close();
        });
        poll.start(5);
        const QPoint pos(f.view->width() / 2, f.view->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, f.view->mapToGlobal(pos));
        f.view->contextMenuEvent(&event);
        // If no menu came up, the list is still empty and the comparison fails.
        QCOMPARE(shown, entries);
        QVERIFY2(withoutIcon.isEmpty(), qPrintable(withoutIcon.join(QStringLiteral(", "))));
    }

    void keyThrottleIsProcessWide()
    {
        Fixture a(10, IDocumentView::TwoPage), b(10, IDocumentView::TwoPage);
        a.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        b.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        a.view->setCurrentPage(0, true);
        b.view->setCurrentPage(0, true);
        sendKey(a.view, Qt::Key_Right);
        // Built by hand because sendKey would first wait out the throttle, which is the very thing
        // under test here.
        QKeyEvent second(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        second.ignore();
        b.view->doPressEvent(&second); // within 20 ms of the first
        QCOMPARE(a.view->currentPage(), 2);
        // The key pressed in the first view holds back the second one, although that view has had
        // no key of its own. The dropped press is left unaccepted, so it does not pass for a
        // handled key.
        QCOMPARE(b.view->currentPage(), 0);
        QVERIFY(!second.isAccepted());
    }

    void pageDownInContinuousView()
    {
        Fixture f(10);
        f.view->setScale(1.0, false);
        QScrollBar *v = f.view->verticalScrollBar();
        v->setValue(v->minimum());
        sendKey(f.view, Qt::Key_Space);
        // Space moves by exactly one page step, which Shift+Space then takes back. At the top, a
        // further Shift+Space leaves the bar where it is.
        QCOMPARE(v->value(), v->minimum() + v->pageStep());
        sendKey(f.view, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(v->value(), v->minimum());
        sendKey(f.view, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(v->value(), v->minimum());
        // The modifier's own press comes just before its key and must not use up the throttle (Shift, then
        // Shift+Space within 20 ms, did nothing).
        sendKey(f.view, Qt::Key_Space);
        sendKey(f.view, Qt::Key_Shift, Qt::ShiftModifier);
        // Sent without waiting for the throttle. If the press of Shift had started it, this key
        // would be dropped and the bar would stay one page step down.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier);
        space.ignore();
        f.view->doPressEvent(&space);
        QCOMPARE(v->value(), v->minimum());
    }

    void spaceInSinglePageView()
    {
        // Fit width: the page is taller than the view, and only the page shown is laid out.
        Fixture f(3, IDocumentView::SinglePage);
        QScrollBar *v = f.view->verticalScrollBar();
        v->setValue(v->minimum());
        QVERIFY(v->maximum() > v->minimum());
        sendKey(f.view, Qt::Key_Space);
        // When less than a page step is left, Space stops at the end of the page, so the expected
        // value is the smaller of the two. Page 0 has to stay current until a further Space is
        // pressed at the end.
        QCOMPARE(v->value(), qMin(v->maximum(), v->minimum() + v->pageStep()));
        QCOMPARE(f.view->currentPage(), 0);
        sendKey(f.view, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(v->value(), v->minimum());
        // At the page's end Space turns to the next page, as Page Down does.
        v->setValue(v->maximum());
        sendKey(f.view, Qt::Key_Space);
        QTRY_COMPARE(f.view->currentPage(), 1);
    }

    // A zoom key gives a scale of the user's own: the next page shown keeps it rather than being fitted again,
    // and the fit buttons are not told (their check stays).
    void zoomKeyScaleOutlivesAPageTurn()
    {
        Fixture f(3, IDocumentView::SinglePage);
        f.view->setFitViewType(IDocumentView::FitWindow);
        const double fitted = f.view->getScale();
        QSignalSpy fits(f.controller->signalCenter().data(), &SignalCenter::sigChangeFitViewType);
        sendKey(f.view, Qt::Key_Plus);
        const double zoomed = f.view->getScale();
        QVERIFY(zoomed > fitted);
        // zoomIn announces FreeZoom through the hub, as zoomInAnnouncesFreeZoomAtEnds shows, but
        // the zoom key must not.
        QCOMPARE(fits.count(), 0);
        sendKey(f.view, Qt::Key_Right);
        QTRY_COMPARE(f.view->currentPage(), 1);
        QCOMPARE(f.view->getScale(), zoomed);
        // Choosing the fit again fits the pages turned to.
        f.view->setFitViewType(IDocumentView::FitWindow);
        QCOMPARE(f.view->getScale(), fitted);
    }

    // Outside full screen Escape sends nothing. In full screen it emits fullScreen with false,
    // once.
    void escapeLeavesFullScreen()
    {
        Fixture f(5);
        QSignalSpy full(f.controller->signalCenter().data(), &SignalCenter::fullScreen);
        sendKey(f.view, Qt::Key_Escape);
        QCOMPARE(full.count(), 0);
        f.view->setFullScreen(true);
        sendKey(f.view, Qt::Key_Escape);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.first().at(0).toBool(), false);
    }

    void fullScreenRestoresTypeFitAndScale()
    {
        Fixture f(5);
        // Sent after the scale is set, so that the view no longer follows the Fixture's fit to
        // width and 1.5 counts as the user's own scale.
        f.view->setScale(1.5, false);
        emit f.controller->signalCenter()->sigChangeFitViewType(IDocumentView::FreeZoom);
        QCOMPARE(f.view->viewType(), IDocumentView::SinglePageScroll);
        // Full screen replaces the view type, the fit and the scroll bar policy, and its fit to
        // the window replaces the scale. The view has to remember all of them, as leaving must
        // bring each one back.
        f.view->setFullScreen(true);
        QCOMPARE(f.view->viewType(), IDocumentView::SinglePage);
        QCOMPARE(f.view->fitViewType(), IDocumentView::FitWindow);
        QCOMPARE(f.view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        f.view->setFullScreen(false);
        QCOMPARE(f.view->viewType(), IDocumentView::SinglePageScroll);
        QCOMPARE(f.view->fitViewType(), IDocumentView::FreeZoom);
        QCOMPARE(f.view->getScale(), 1.5);
        QCOMPARE(f.view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }

    // Full screen lays the pages out its own way; stepping back through places taken there and before it keeps the
    // page view's layout and zoom.
    void historyThroughFullScreen()
    {
        Fixture f(6);
        f.view->setScale(1.5, false);
        emit f.controller->signalCenter()->sigChangeFitViewType(IDocumentView::FreeZoom);
        QTRY_VERIFY(!f.view->isSnapshotBlocked());
        f.view->setCurrentPage(2, false);
        f.view->setFullScreen(true);
        f.view->setCurrentPage(4, false);
        f.view->setFullScreen(false);
        f.view->onRecordSnapshot(); // as the timer does after the layout change
        QCOMPARE(f.view->currentPage(), 4);
        // Leaving full screen on page 4 is recorded as a place of its own, so the first step back
        // shows page 4 again, from the visit made in full screen, and the second shows page 2.
        // Both must appear in the continuous layout at 1.5, although the first was recorded in
        // another one.
        for (int page : {4, 2}) {
            f.view->preViewSnapshot();
            QCoreApplication::processEvents();
            QCOMPARE(f.view->currentPage(), page);
            QCOMPARE(f.view->viewType(), IDocumentView::SinglePageScroll);
            QCOMPARE(f.view->getScale(), 1.5);
            QVERIFY(qAbs(f.view->getVisibleSceneArea().top() - f.view->layout()->pageSceneRect(page).top())
                    <= DocumentLayout::kPageGapPx);
        }
    }

    // Leaving full screen shows the page from its top, not from where the zoom's centre lands.
    void leavingFullScreenShowsThePageTop()
    {
        Fixture f(5);
        f.view->setScale(1.5, false);
        emit f.controller->signalCenter()->sigChangeFitViewType(IDocumentView::FreeZoom);
        f.view->setCurrentPage(1, false);
        f.view->setFullScreen(true);
        f.view->setCurrentPage(3, false);
        f.view->setFullScreen(false);
        QCOMPARE(f.view->currentPage(), 3);
        // The view may start within the gap above the page, so a distance of up to kPageGapPx
        // still counts as the page's top.
        QVERIFY(qAbs(f.view->getVisibleSceneArea().top() - f.view->layout()->pageSceneRect(3).top())
                <= DocumentLayout::kPageGapPx);
    }

    // Resizes close together (full screen hides the panes and grows the window at once) are laid out once, and the
    // last of them is never lost: the view lays itself out again for the final size.
    void lastOfQuickResizesIsLaidOut()
    {
        Fixture f(5);
        // Inside a window, as in a tab: a child's resizes reach it at once, one event each.
        QWidget window;
        window.resize(1300, 1000);
        f.view->setParent(&window);
        f.view->setGeometry(0, 0, 600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Gives the resizes caused by showing the window time to finish before the recording of
        // layouts begins.
        QTest::qWait(30);
        // The view's size at each layout for a size.
        QList<QSize> laidOut;
        connect(f.controller->signalCenter().data(), &SignalCenter::documentViewSizeChange, this,
                [&laidOut, &f] { laidOut.append(f.view->size()); });
        f.view->resize(900, 700);
        f.view->resize(1200, 900);
        // Just the last entry is checked. The first resize may or may not get a layout of its own,
        // but the final 1200 by 900 must get one.
        QTRY_VERIFY(!laidOut.isEmpty() && laidOut.last() == QSize(1200, 900));
        // The lambda holds references to laidOut and f, while its context, the test object,
        // outlives both. Left connected, a signal sent during clean-up would reach a list that is
        // gone.
        disconnect(f.controller->signalCenter().data(), &SignalCenter::documentViewSizeChange, this, nullptr);
        // Taken out of the window before the window is destroyed. As its parent, the window would
        // delete the view, and the Fixture would then delete it a second time.
        f.view->setParent(nullptr);
    }

    void horizontalBarOnlyWhenThePagesAreWider_data()
    {
        QTest::addColumn<int>("viewType");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("viewSize");
        QTest::addColumn<bool>("bar");
        const int single = IDocumentView::SinglePageScroll;
        const int two = IDocumentView::TwoPageScroll;
        // Two of the sizes have odd sides. Fitting a page to them involves rounding, and a page
        // one pixel too wide would already bring up the bar.
        for (const QSize size : {QSize(800, 600), QSize(777, 613), QSize(1003, 701)}) {
            const QByteArray at = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::newRow("fit width " + at) << single << int(IDocumentView::FitWidth) << size << false;
            QTest::newRow("two pages, fit width " + at) << two << int(IDocumentView::FitWidth) << size << false;
            QTest::newRow("fit window " + at) << single << int(IDocumentView::FitWindow) << size << false;
            QTest::newRow("fit height " + at) << single << int(IDocumentView::FitHeight) << size << false;
        }
        QTest::newRow("zoomed in past the width") << single << int(IDocumentView::FreeZoom) << QSize(800, 600) << true;
    }

    void horizontalBarOnlyWhenThePagesAreWider()
    {
        QFETCH(int, viewType);
        QFETCH(int, fit);
        QFETCH(QSize, viewSize);
        QFETCH(bool, bar);
        Fixture f(5, viewType);
        f.view->resize(viewSize);
        // A fit works out its own scale from the view's size, so the FreeZoom row alone sets one,
        // large enough to make the page wider than the view.
        if (fit == IDocumentView::FreeZoom)
            f.view->setScale(3.0, false);
        emit f.controller->signalCenter()->sigChangeFitViewType(fit);
        QCoreApplication::processEvents();
        QCOMPARE(f.view->horizontalScrollBar()->isVisible(), bar);
        // Leaving full screen brings the same policy back.
        f.view->setFullScreen(true);
        f.view->setFullScreen(false);
        QCoreApplication::processEvents();
        QCOMPARE(f.view->horizontalScrollBar()->isVisible(), bar);
    }

    // The view fills its background only around the sheets; every pixel must still be painted, by the background or
    // by a sheet, in every arrangement (hidden pages of the single-page modes included).
    void everyPixelPainted_data()
    {
        QTest::addColumn<int>("viewType");
        QTest::addColumn<int>("fit");
        QTest::addColumn<int>("page");
        const int width = IDocumentView::FitWidth;
        const int window = IDocumentView::FitWindow;
        QTest::newRow("continuous, fit width, between pages") << int(IDocumentView::SinglePageScroll) << width << 3;
        QTest::newRow("continuous, fit window") << int(IDocumentView::SinglePageScroll) << window << 4;
        QTest::newRow("single page") << int(IDocumentView::SinglePage) << window << 5;
        QTest::newRow("two pages") << int(IDocumentView::TwoPage) << window << 2;
        QTest::newRow("two pages continuous") << int(IDocumentView::TwoPageScroll) << width << 6;
        QTest::newRow("zoomed in, free") << int(IDocumentView::SinglePageScroll) << int(IDocumentView::FreeZoom) << 1;
    }
    void everyPixelPainted()
    {
        QFETCH(int, viewType);
        QFETCH(int, fit);
        QFETCH(int, page);
        Fixture f(9, viewType);
        emit f.controller->signalCenter()->sigChangeFitViewType(fit);
        if (fit == IDocumentView::FreeZoom)
            f.view->setScale(0.37, false);
        f.view->setCurrentPage(page, true);
        // Page 3 starts near the top of the view. Going back 50 pixels brings the end of page 2
        // and the gap between the sheets into the picture.
        if (viewType == IDocumentView::SinglePageScroll && fit == IDocumentView::FitWidth)
            f.view->verticalScrollBar()->setValue(f.view->verticalScrollBar()->value() - 50);
        QCoreApplication::processEvents();

        QImage image(f.view->viewport()->size(), QImage::Format_RGB32);
        // Magenta is neither the background's colour nor the sheets', so wherever it is left after
        // rendering, nothing was painted.
        const QRgb unpainted = qRgb(255, 0, 255);
        image.fill(unpainted);
        f.view->viewport()->render(&image);
        // Has to match the colour the view paints behind its sheets. If that changes, this must
        // change too, or the count of background pixels stays at zero.
        const QRgb background = QColor(QStringLiteral("#F2F3F5")).rgb();
        int backgroundPixels = 0, sheetPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                QVERIFY2(pixel != unpainted, qPrintable(QStringLiteral("pixel %1,%2 not painted").arg(x).arg(y)));
                backgroundPixels += pixel == background;
                sheetPixels += pixel == qRgb(255, 255, 255);
            }
        }
        // A picture that is all background or all sheet would pass the loop, so both must be
        // present. Sheets have to cover over a tenth of the viewport: more than 48,000 pixels if
        // it is 800 by 600.
        QVERIFY(backgroundPixels > 0);
        QVERIFY(sheetPixels > image.width() * image.height() / 10);
    }

    void drops()
    {
        QTemporaryDir dir;
        // Creates a file in the temporary folder and returns its full path. All the files get the
        // same PDF header, so c.txt differs from the others by its name alone.
        auto touch = [&](const QString &name) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write("%PDF-1.4\n");
            return dir.filePath(name);
        };
        const QString pdf = touch("a.pdf");
        const QString caps = touch("B.PDF");
        const QString text = touch("c.txt");
        // The right ending is not enough: a folder called folder.pdf must be refused, and so must
        // a path where no file exists.
        QDir(dir.path()).mkdir("folder.pdf");
        QVERIFY(DocumentView::isDroppablePdf(QUrl::fromLocalFile(pdf)));
        QVERIFY(DocumentView::isDroppablePdf(QUrl::fromLocalFile(caps)));
        QVERIFY(!DocumentView::isDroppablePdf(QUrl::fromLocalFile(text)));
        QVERIFY(!DocumentView::isDroppablePdf(QUrl::fromLocalFile(dir.filePath("folder.pdf"))));
        QVERIFY(!DocumentView::isDroppablePdf(QUrl::fromLocalFile(dir.filePath("missing.pdf"))));

        Fixture f(2);
        QSignalSpy open(f.view, &DocumentView::openFileInTab);
        QMimeData mime;
        // Two of the four entries are PDF files. Each should give one openFileInTab, in the order
        // dropped, and the others must be passed over without ending the loop.
        mime.setUrls({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(text), QUrl::fromLocalFile(caps),
                      QUrl::fromLocalFile(dir.filePath("folder.pdf"))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        f.view->dropEvent(&drop);
        QCOMPARE(open.count(), 2);
        QCOMPARE(open.at(0).at(0).toString(), pdf);
        QCOMPARE(open.at(1).at(0).toString(), caps);
        QCOMPARE(open.at(0).at(1), QVariant(0));
    }
};

// The class with Q_OBJECT is declared in this source file, so moc's output has to be included
// after it; without that the build does not link.
VYX_TEST_MAIN(tst_DocumentView)
#include "tst_documentview.moc"
