/*
 * Checks a window that handles its own resize edges, dragging, close requests and shadow margins.
 * Hit testing is driven by a table of points, while the other tests set up a window and read back
 * its geometry, flags and signal counts. The tests on closing, hiding and dragging show the
 * window, since visibility or its place on screen is what they compare; the rest work on a window
 * that is never shown.
 */
#include "support/testmain.h"
#include "widgets/windowwidthshadow.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class tst_WindowWidthShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void hitTest_data();
    void hitTest();
    void notResizeableShowsArrow();
    void closeAsRequest();
    void realClose();
    void sizing();
    void shadowToggle();
    void hideAsCloseAndDpi();
    void dragWidgetMoves();
};

void tst_WindowWidthShadow::hitTest_data()
{
    QTest::addColumn<QPoint>("offset"); // from the contents rectangle's top-left, in the parent's coordinates
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");

    // Contents 200 x 100 at (10, 20) of the parent; borderWidth 2, corners up to 4.
    QTest::newRow("top-left corner zone") << QPoint(3, 3) << 4 << int(Qt::SizeFDiagCursor);
    // An offset of 3 lies past the border of 2. It is within the corner size of 4, but that counts
    // only near the top or bottom, so no region is hit.
    QTest::newRow("left, middle height") << QPoint(3, 50) << 8 << int(Qt::ArrowCursor);
    // The border limit is inclusive: 2 is still the edge, 3 in the row above is not.
    QTest::newRow("left edge") << QPoint(2, 50) << 2 << int(Qt::SizeHorCursor);
    // The last column is 199, and 199 - 2 = 197, so the right edge mirrors the left one.
    QTest::newRow("right edge") << QPoint(197, 50) << 3 << int(Qt::SizeHorCursor);
    QTest::newRow("top edge") << QPoint(100, 0) << 0 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom edge") << QPoint(100, 99) << 1 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-right corner") << QPoint(199, 99) << 6 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left corner") << QPoint(0, 96) << 5 << int(Qt::SizeBDiagCursor);
    // Both distances sit exactly on the corner limit: 199 - 195 = 4 across and 4 down.
    QTest::newRow("top-right corner") << QPoint(195, 4) << 7 << int(Qt::SizeBDiagCursor);
    QTest::newRow("inside") << QPoint(100, 50) << 8 << int(Qt::ArrowCursor);
}

void tst_WindowWidthShadow::hitTest()
{
    QFETCH(QPoint, offset);
    QFETCH(int, region);
    QFETCH(int, cursor);

    QWidget parent;
    parent.resize(400, 300);
    WindowWidthShadow window(&parent);
    window.setGeometry(10, 20, 200, 100);
    window.setContentsMargins(0, 0, 0, 0);
    window.resizeable = true;
    // The point is given in the parent's coordinates, so the window's position is added to the
    // offset.
    window.hitTest(QPoint(10, 20) + offset);
    QCOMPARE(window.resizeRegion(), region);
    QCOMPARE(int(window.cursor().shape()), cursor);
}

void tst_WindowWidthShadow::notResizeableShowsArrow()
{
    QWidget parent;
    WindowWidthShadow window(&parent);
    window.setGeometry(10, 20, 200, 100);
    window.resizeable = false;
    // This is the window's top-left pixel, a resize corner if resizing were on.
    window.hitTest(QPoint(10, 20));
    QCOMPARE(window.resizeRegion(), 8);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

void tst_WindowWidthShadow::closeAsRequest()
{
    WindowWidthShadow window;
    window.resize(200, 100);
    window.show();
    window.setRealClose(false);
    // Set before the spies exist, so the single change counted below is the clearing done by the
    // refused close.
    window.setIsHideAsClose(true);
    QSignalSpy preClose(&window, &WindowWidthShadow::signalPreClose);
    QSignalSpy hideAsClose(&window, &WindowWidthShadow::isHideAsCloseChanged);
    // QWidget::close() returns false when the close event is ignored; the window then stays up and
    // signalPreClose tells the owner instead.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QCOMPARE(preClose.count(), 1);
    // Not maximised: shown normal, with the fixed margins, and the hide-as-close flag cleared.
    QCOMPARE(window.shadowLayout()->contentsMargins(), QMargins(4, 4, 4, 4));
    QVERIFY(!window.isHideAsClose());
    QCOMPARE(hideAsClose.count(), 1);

    window.showMax();
    // The window system may apply the state later, so both Qt's state and the window's own flag
    // are waited for.
    QTRY_VERIFY(window.isMaximized());
    QTRY_VERIFY(window.isMaximizedState());
    QVERIFY(!window.close());
    QVERIFY(window.isMaximized());
    QCOMPARE(preClose.count(), 2);
}

void tst_WindowWidthShadow::realClose()
{
    WindowWidthShadow window;
    window.show();
    QSignalSpy preClose(&window, &WindowWidthShadow::signalPreClose);
    // Without setRealClose(false) a close goes through and sends no request signal.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(preClose.count(), 0);
}

void tst_WindowWidthShadow::sizing()
{
    WindowWidthShadow window;
    window.changeTitleBarHeight(26);
    // The height kept is 4 more than the one asked for: 26 + 4 = 30.
    QCOMPARE(window.titleBarHeight, 30);
    window.resizeWinSize(200, 100);
    // The size asked for is that of the contents; the margin of 4 on each side is added, 200 + 8
    // by 100 + 8.
    QCOMPARE(window.size(), QSize(208, 108));

    window.moveOutoffScreen();
    QVERIFY(window.isOutoffScreen());
    // A place far above the screen does not by itself count as moved out.
    window.move(0, -9999);
    QVERIFY(!window.isOutoffScreen());

    QWidget parent;
    parent.setGeometry(100, 50, 400, 301);
    WindowWidthShadow child(&parent);
    child.resize(100, 100);
    child.centerInParent();
    // The parent's position plus half the spare room: (400 - 100) / 2 = 150, and (301 - 100) / 2 =
    // 100 with the half pixel dropped.
    QCOMPARE(child.pos(), QPoint(100 + 150, 50 + 100));
}

void tst_WindowWidthShadow::shadowToggle()
{
    WindowWidthShadow window;
    QVERIFY(window.shadowEffect());
    window.setShadowEnable(false);
    QVERIFY(!window.shadowEffect());
    QVERIFY(!window.centralWidget()->graphicsEffect());
    // Without a shadow no room is kept for it, so the contents reach the window's edges.
    QCOMPARE(window.shadowLayout()->contentsMargins(), QMargins());
    window.setShadowEnable(true);
    // QWidget deletes an effect when it is taken off, so switching the shadow on again needs a new
    // one with the same settings.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(window.centralWidget()->graphicsEffect());
    QVERIFY(effect);
    QCOMPARE(effect->color(), QColor(0, 0, 0, 100));
    QCOMPARE(effect->blurRadius(), 10.0);
    QCOMPARE(effect->offset(), QPointF(0, 0));
    QCOMPARE(window.shadowLayout()->contentsMargins(), QMargins(4, 4, 4, 4));
}

void tst_WindowWidthShadow::hideAsCloseAndDpi()
{
    WindowWidthShadow window;
    window.show();
    QSignalSpy flag(&window, &WindowWidthShadow::isHideAsCloseChanged);
    window.winHideAsClose();
    QVERIFY(!window.isVisible());
    QVERIFY(window.isHideAsClose());
    // The window is hidden already: the flag stays set and sends no signal, which leaves two
    // changes in all, one from hiding and one from showing.
    window.setWinVisible(false);
    QVERIFY(window.isHideAsClose());
    window.setWinVisible(true);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isHideAsClose());
    QCOMPARE(flag.count(), 2);

    QSignalSpy dpi(&window, &WindowWidthShadow::dpiChanged);
    // Equal to the starting value, so nothing is announced.
    window.setDpi(1.0);
    QCOMPARE(dpi.count(), 0);
    window.setDpi(2.0);
    QCOMPARE(dpi.count(), 1);
    QCOMPARE(dpi.at(0).at(0).toDouble(), 2.0);
    QCOMPARE(window.property("dpi").toDouble(), 2.0);
}

void tst_WindowWidthShadow::dragWidgetMoves()
{
    WindowWidthShadow window;
    auto *layout = new QHBoxLayout(window.centralWidget());
    auto *handle = new QLabel(QStringLiteral("drag me"), window.centralWidget());
    auto *other = new QLabel(QStringLiteral("not me"), window.centralWidget());
    layout->addWidget(handle);
    layout->addWidget(other);
    window.dragWidgets = {handle};
    window.setGeometry(100, 100, 300, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Read after the window is exposed, because the window system may have placed it elsewhere
    // than asked.
    const QPoint start = window.pos();
    // The mouse events go to the window itself, so the label's centre is mapped into the window's
    // coordinates.
    const QPoint onHandle = handle->mapTo(&window, handle->rect().center());
    QTest::mousePress(&window, Qt::LeftButton, {}, onHandle);
    QTest::mouseMove(&window, onHandle + QPoint(30, 10));
    QCOMPARE(window.pos(), start + QPoint(30, 10));
    // Ends the drag, so that the second half starts with none under way.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, onHandle);

    // A press that is not on a drag widget does not move the window.
    const QPoint moved = window.pos();
    const QPoint onOther = other->mapTo(&window, other->rect().center());
    QTest::mousePress(&window, Qt::LeftButton, {}, onOther);
    QTest::mouseMove(&window, onOther + QPoint(30, 10));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, onOther + QPoint(30, 10));
    QCOMPARE(window.pos(), moved);
}

VYX_TEST_MAIN(tst_WindowWidthShadow)
#include "tst_windowwidthshadow.moc"
