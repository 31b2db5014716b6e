/*
 * Checks the busy mask through its accessors and the ProgressWidget it holds. Built with true, the
 * mask shows text and its arc grows with setProgress; built with false, an animation turns an arc
 * of fixed length. The remaining tests cover the order of cancelling and closing, and the mask's
 * size with and without a parent.
 */
#include "support/testmain.h"
#include "widgets/processingwithcancel.h"
#include "widgets/progresswidget.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// The busy mask and its ring indicator.
class tst_ProcessingWithCancel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void progressArc_data();
    void progressArc();
    void busyRingTurns();
    void cancelThenClose();
    void coversParent();
};

void tst_ProcessingWithCancel::progressArc_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("span");
    // The value is cut down, not rounded: 0.999 gives 99. A full circle is 5760 sixteenths of a
    // degree, so the span is 99 * -5760 / 100 = -5702.
    QTest::newRow("nearly done") << 0.999 << 99 << -5702;
    QTest::newRow("done") << 1.0 << 100 << -5760;
    QTest::newRow("start") << 0.0 << 0 << 0;
}

void tst_ProcessingWithCancel::progressArc()
{
    QFETCH(double, fraction);
    QFETCH(int, value);
    QFETCH(int, span);
    ProcessingWithCancel mask(true);
    mask.setProgress(fraction);
    QCOMPARE(mask.progressWidget()->value(), value);
    QCOMPARE(mask.progressWidget()->arcStart(), -1440);
    QCOMPARE(mask.progressWidget()->arcSpan(), span);
    QVERIFY(mask.progressWidget()->showText());
}

void tst_ProcessingWithCancel::busyRingTurns()
{
    ProcessingWithCancel mask(false);
    mask.hideCancel();
    ProgressWidget *ring = mask.progressWidget();
    QVERIFY(!ring->showText());
    QCOMPARE(ring->arcSpan(), -960);
    // isHidden is used because the mask itself is never shown, so isVisible would be false for the
    // button in any case.
    QVERIFY(mask.cancelButton()->isHidden());
    // The animation drives the value round; the arc's start follows it.
    QTRY_VERIFY(ring->value() > 0);
    // No events run between these two reads, so the animation cannot move the value; at 25 the
    // start is -1440.
    QCOMPARE(ring->arcStart(), ring->value() * -5760 / 100);
}

void tst_ProcessingWithCancel::cancelThenClose()
{
    ProcessingWithCancel mask(true);
    mask.showCenter();
    QVERIFY(mask.isVisible());
    bool visibleAtCancel = false;
    // Records the mask's visibility while the signal is being delivered. Starting from false, it
    // also fails the test if cancelClicked never arrives.
    connect(&mask, &ProcessingWithCancel::cancelClicked, this, [&] { visibleAtCancel = mask.isVisible(); });
    mask.cancelButton()->click();
    QVERIFY(visibleAtCancel);
    QVERIFY(!mask.isVisible());
}

void tst_ProcessingWithCancel::coversParent()
{
    QWidget window;
    window.resize(1000, 700);
    ProcessingWithCancel mask(false, &window);
    // The parent's size is taken on construction, before showCenter.
    QCOMPARE(mask.size(), QSize(1000, 700));
    mask.showCenter();
    QCOMPARE(mask.pos(), QPoint(0, 0));

    ProcessingWithCancel alone(true);
    QCOMPARE(alone.size(), QSize(320, 280));
}

VYX_TEST_MAIN(tst_ProcessingWithCancel)
#include "tst_processingwithcancel.moc"
