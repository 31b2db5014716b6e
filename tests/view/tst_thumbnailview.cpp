/*
 * Drives the thumbnail pane through its slider, buttons, actions and controller, and checks that
 * they stay in step. The slider holds ten times the zoom factor, so a change made through a
 * button, a slot or the slider itself must show up in the others. Page changes arrive queued from
 * the controller's signal centre, and a document fills the pane only after a successful open and
 * once the pane is shown. The engine runs from before the first test until after the last.
 */
#include "support/testmain.h"
#include "viewtestsupport.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "fixtures/pdffixtures.h"

#include <pdfengine/vyxengine.h>

#include "document/bus/signalcenter.h"
#include "view/thumbgraphics.h"
#include "view/thumbnailview.h"
#include "view/vyslider.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class tst_ThumbnailView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // without the engine or a place for its files.
        QVERIFY(testenv::startEngine());
        QVERIFY(m_dir.isValid());
    }

    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void zoomButtonsMoveTheSlider()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        // Declared after the controller in each test, so the pane is destroyed before the test's
        // own reference to the controller goes.
        ThumbnailView pane(controller);
        QCOMPARE(pane.slider()->minimum(), 5);
        QCOMPARE(pane.slider()->maximum(), 35);
        QCOMPARE(pane.slider()->value(), 10);
        // Each click adds one slider step, or 0.1 zoom: ten clicks take 10 to 20 and the zoom from
        // 1.0 to 2.0. QCOMPARE compares doubles with a tolerance, so adding up tenths does no harm
        // here.
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(pane.zoomInButton(), Qt::LeftButton);
        QCOMPARE(pane.graphics()->getZoomFactor(), 2.0);
        QCOMPARE(pane.slider()->value(), 20);
        // The slot is called directly, without the button, and the slider must still follow.
        pane.graphics()->slotZoomoutClicked();
        QCOMPARE(pane.slider()->value(), 19);
    }

    void limitsDisableTheirControls_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("zoomInEnabled");
        QTest::addColumn<bool>("zoomOutEnabled");
        // The zoom is value / 10, so the range 5 to 35 means 0.5 to 3.5. At either end only the
        // control that would go further is disabled.
        QTest::newRow("right end") << 35 << 3.5 << false << true;
        QTest::newRow("left end") << 5 << 0.5 << true << false;
        QTest::newRow("between") << 20 << 2.0 << true << true;
    }

    void limitsDisableTheirControls()
    {
        QFETCH(int, value);
        QFETCH(double, zoom);
        QFETCH(bool, zoomInEnabled);
        QFETCH(bool, zoomOutEnabled);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        ThumbnailView pane(controller);
        // No row uses the starting value 10, so this is a real change and the slider emits
        // valueChanged; setting an equal value would emit nothing.
        pane.slider()->setValue(value);
        QCOMPARE(pane.graphics()->getZoomFactor(), zoom);
        QCOMPARE(pane.zoomInButton()->isEnabled(), zoomInEnabled);
        QCOMPARE(pane.graphics()->getActionZoomIn()->isEnabled(), zoomInEnabled);
        QCOMPARE(pane.zoomOutButton()->isEnabled(), zoomOutEnabled);
        QCOMPARE(pane.graphics()->getActionZoomOut()->isEnabled(), zoomOutEnabled);
    }

    void hideButtonAsksToHide()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        ThumbnailView pane(controller);
        QSignalSpy hide(&pane, &ThumbnailView::toHideNaviView);
        // The button is looked up by object name, so renaming it in the pane breaks this test.
        QTest::mouseClick(pane.findChild<QPushButton *>(QStringLiteral("hideThumbBtn")), Qt::LeftButton);
        QCOMPARE(hide.count(), 1);
    }

    // The page view's current page reaches the pane through the signal hub, after the emitting code has finished.
    void followsCurrentPageQueued()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        ThumbnailView pane(controller);
        emit controller->signalCenter()->currentPageChanged(4);
        // Still -1 straight after the emit, which shows that delivery is not direct. The check
        // below runs the event loop until the queued call sets 4.
        QCOMPARE(pane.graphics()->getCurrentPage(), -1);
        QTRY_COMPARE(pane.graphics()->getCurrentPage(), 4);
    }

    // The pane shows the controller's document once its open succeeded and the pane is shown (a hidden pane makes
    // no thumbnail), and nothing for a failed open.
    void openFillsThePaneOnlyOnSuccess()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "three.pdf", PdfFixtures::numberedPages(3));
        QVERIFY(!path.isEmpty());
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        ThumbnailView pane(controller);
        DocOpenRspParam failed;
        failed.result = OpenResult::NeedPassword;
        // The failed result is handed straight to the pane's handler, so this half needs neither a
        // file nor the engine.
        pane.onOpenFileFinish(failed);
        QCOMPARE(pane.graphics()->itemList().size(), 0);

        QSignalSpy finished(controller.data(), &DocBusinessController::openFileFinish);
        controller->onOpenFile(path, QString());
        // The open finishes asynchronously, so the test runs the event loop for up to 30 seconds
        // until the signal comes.
        QVERIFY(finished.wait(30000));
        // The document is open but the pane is hidden, so the list is still empty.
        QCOMPARE(pane.graphics()->itemList().size(), 0);
        pane.show();
        // Checked without waiting: show() itself must create the three items before it returns.
        QCOMPARE(pane.graphics()->itemList().size(), 3);
        controller->release();
    }

private:
    // Removes its directory and the PDF written there when the test object is destroyed.
    QTemporaryDir m_dir;
};

VYX_TEST_MAIN(tst_ThumbnailView)
#include "tst_thumbnailview.moc"
