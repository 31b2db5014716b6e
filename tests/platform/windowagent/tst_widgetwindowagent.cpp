/*
 * Sends mouse input and button clicks to a small window and checks how WidgetWindowAgent
 * classifies points, moves, resizes, maximises, minimises and closes it. The behaviour cases build
 * a Fixture, which shows a 300 x 200 window already handed to the agent; positions in them are
 * window coordinates that follow from its layout. The agent is given its window first, then the
 * title bar and the widgets in it. Showing the window comes last and creates the QWindow that
 * receives the mouse events.
 */
#include <windowagent/widgetwindowagent.h>

#include "support/testmain.h"
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using vyxwindowagent::HitTestResult;
using vyxwindowagent::SystemButton;
using vyxwindowagent::WidgetWindowAgent;

// QVariant has to know the enum before a test column can hold it: edgeZones_data stores the
// expected result and QFETCH reads it back by this type.
Q_DECLARE_METATYPE(HitTestResult)

namespace {

// A window that counts close requests and refuses them when asked to.
class Window : public QWidget
{
public:
    int closeRequests = 0;
    bool refuseClose = false;

protected:
    // Qt hides a window on close() only if this event ends up accepted. An ignored one leaves it
    // visible, which lets closeButtonIsARequest tell a request from a forced close.
    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        if (refuseClose)
            event->ignore();
        else
            event->accept();
    }
};

// 300 x 200 window: a 30-pixel title bar with a menu button (takes its own clicks), a plain label and minimise,
// maximise and close buttons at the right; a content area below.
struct Fixture
{
    // A member, so it goes with the fixture and takes its children along: the bar, the buttons and
    // the agent have it as parent or ancestor. The raw pointers below own nothing.
    Window window;
    QWidget *bar = nullptr;
    QPushButton *menu = nullptr;
    QToolButton *minBtn = nullptr;
    QToolButton *maxBtn = nullptr;
    QToolButton *closeBtn = nullptr;
    WidgetWindowAgent *agent = nullptr;

    Fixture()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar = new QWidget(&window);
        bar->setFixedHeight(30);
        auto *barLayout = new QHBoxLayout(bar);
        // The menu starts 10 pixels in and is 50 wide, so it covers x 10 to 59. Being 20 high in a
        // 30-pixel bar, it has its centre at (34, 14) in window terms.
        barLayout->setContentsMargins(10, 0, 10, 0);
        menu = new QPushButton(QStringLiteral("Menu"), bar);
        menu->setFixedSize(50, 20);
        barLayout->addWidget(menu);
        // Stretch 1 gives the label the spare width. The bar's centre, (149, 14), therefore falls
        // on the label, and a press there also tests that a plain child counts as title bar.
        barLayout->addWidget(new QLabel(QStringLiteral("Title"), bar), 1);
        minBtn = new QToolButton(bar);
        maxBtn = new QToolButton(bar);
        closeBtn = new QToolButton(bar);
        for (QToolButton *b : {minBtn, maxBtn, closeBtn}) {
            b->setFixedSize(20, 20);
            barLayout->addWidget(b);
        }
        layout->addWidget(bar);
        layout->addWidget(new QWidget(&window), 1);

        agent = new WidgetWindowAgent(&window);
        agent->setup(&window);
        agent->setTitleBar(bar);
        agent->setHitTestVisible(menu);
        agent->setSystemButton(SystemButton::Minimize, minBtn);
        agent->setSystemButton(SystemButton::Maximize, maxBtn);
        agent->setSystemButton(SystemButton::Close, closeBtn);
        // The geometry is set before the first show. show() creates the native window at once, so
        // windowHandle() can be used as soon as the constructor ends.
        window.setGeometry(100, 100, 300, 200);
        window.show();
    }

    // Work this out again after a size change: the bar's centre moves when the window is
    // maximised.
    QPoint centreOf(QWidget *w) const { return w->mapTo(&window, w->rect().center()); }
};

} // namespace

class tst_WidgetWindowAgent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void edgeZones_data();
    void edgeZones();
    void framelessWhateverTheHints_data();
    void framelessWhateverTheHints();
    void hitTest();
    void fixedSizeWindowDoesNotResize();
    void titleBarDragMovesWindow();
    void pressOnHitTestVisibleWidgetDoesNotDrag();
    void doubleClickOnTitleBarToggles();
    void edgeDragResizes();
    void systemButtons();
    void closeButtonIsARequest();
};

void tst_WidgetWindowAgent::framelessWhateverTheHints_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("plain window") << int(Qt::Window);
    // Qt drops the frameless hint of a window that also asks for a title or system buttons.
    QTest::newRow("title and close button") << int(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                                                   Qt::WindowCloseButtonHint);
    QTest::newRow("minimise and maximise") << int(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint);
    QTest::newRow("modal dialog") << int(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

// The window system draws no frame of its own around a window the agent serves: the agent's title bar and buttons
// are its only ones.
void tst_WidgetWindowAgent::framelessWhateverTheHints()
{
    QFETCH(int, flags);
    QWidget window(nullptr, Qt::WindowFlags(flags));
    // Declared after the window and so destroyed first, which takes it off the window's child
    // list. In the other order the window would try to delete an object on the stack.
    WidgetWindowAgent agent(&window);
    QVERIFY(agent.setup(&window));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.windowType(), Qt::WindowType(flags & Qt::WindowType_Mask));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The widget's flags are only a request until the native window exists, so the QWindow is
    // asked as well, once it is exposed.
    QVERIFY(window.windowHandle()->flags() & Qt::FramelessWindowHint);
}

void tst_WidgetWindowAgent::edgeZones_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("border");
    QTest::addColumn<HitTestResult>("expected");

    // Window of 100 x 80; corners reach twice the border width.
    QTest::newRow("centre") << QPoint(50, 40) << 4 << HitTestResult::Client;
    QTest::newRow("top-left corner") << QPoint(0, 0) << 4 << HitTestResult::TopLeft;
    QTest::newRow("top-left corner zone") << QPoint(7, 2) << 4 << HitTestResult::TopLeft;
    QTest::newRow("top past corner zone") << QPoint(8, 2) << 4 << HitTestResult::Top;
    QTest::newRow("top-right corner") << QPoint(99, 0) << 4 << HitTestResult::TopRight;
    QTest::newRow("bottom-left corner") << QPoint(0, 79) << 4 << HitTestResult::BottomLeft;
    // This point is outside both 4-pixel bands (x from 96, y from 76) but inside the 8-pixel
    // corner (x from 92, y from 72). The corner is a whole square and not just the bands near it.
    QTest::newRow("bottom-right corner") << QPoint(95, 75) << 4 << HitTestResult::BottomRight;
    QTest::newRow("left edge") << QPoint(3, 40) << 4 << HitTestResult::Left;
    QTest::newRow("just inside left edge") << QPoint(4, 40) << 4 << HitTestResult::Client;
    QTest::newRow("right edge") << QPoint(96, 40) << 4 << HitTestResult::Right;
    QTest::newRow("just inside right edge") << QPoint(95, 40) << 4 << HitTestResult::Client;
    QTest::newRow("bottom edge") << QPoint(50, 79) << 4 << HitTestResult::Bottom;
    QTest::newRow("outside") << QPoint(-1, 40) << 4 << HitTestResult::Client;
    QTest::newRow("no border") << QPoint(0, 0) << 0 << HitTestResult::Client;
}

void tst_WidgetWindowAgent::edgeZones()
{
    QFETCH(QPoint, pos);
    QFETCH(int, border);
    QFETCH(HitTestResult, expected);
    QCOMPARE(WidgetWindowAgent::edgeAt(QSize(100, 80), pos, border), expected);
}

void tst_WidgetWindowAgent::hitTest()
{
    Fixture f;
    QCOMPARE(f.agent->hitTest(f.centreOf(f.bar)), HitTestResult::TitleBar);
    QCOMPARE(f.agent->hitTest(f.centreOf(f.menu)), HitTestResult::Client);
    QCOMPARE(f.agent->hitTest(f.centreOf(f.closeBtn)), HitTestResult::SystemButton);
    QCOMPARE(f.agent->hitTest(QPoint(150, 120)), HitTestResult::Client);
    // This point lies in the title bar as well as in the resize border. The border wins, or the
    // window could not be resized from the top.
    QCOMPARE(f.agent->hitTest(QPoint(150, 1)), HitTestResult::Top);
    QCOMPARE(f.agent->hitTest(QPoint(299, 199)), HitTestResult::BottomRight);

    // A reserved area at the left of the title bar neither drags nor counts as content.
    f.agent->setHitTestVisible(f.menu, false);
    QCOMPARE(f.agent->hitTest(f.centreOf(f.menu)), HitTestResult::TitleBar);
    // The area covers x 0 to 69, so the menu's centre at x 34 falls in it. The same point has now
    // gone from Client to TitleBar to SystemButton.
    f.agent->setSystemButtonArea(QRect(0, 0, 70, 30));
    QCOMPARE(f.agent->hitTest(f.centreOf(f.menu)), HitTestResult::SystemButton);
}

void tst_WidgetWindowAgent::fixedSizeWindowDoesNotResize()
{
    Fixture f;
    f.window.setFixedSize(300, 200);
    QVERIFY(!f.agent->isResizable());
    QCOMPARE(f.agent->hitTest(QPoint(150, 1)), HitTestResult::TitleBar);
    QCOMPARE(f.agent->hitTest(QPoint(299, 199)), HitTestResult::Client);

    QWindow *handle = f.window.windowHandle();
    const QRect before = f.window.geometry();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(299, 150));
    QTest::mouseMove(handle, QPoint(250, 150));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(250, 150));
    QCOMPARE(f.window.geometry(), before);

    // Lifting the size limits first leaves the maximised state as the one reason for isResizable
    // to say no.
    f.window.setMinimumSize(0, 0);
    f.window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    f.window.showMaximized();
    QTRY_VERIFY(f.window.isMaximized());
    QVERIFY(!f.agent->isResizable());
}

void tst_WidgetWindowAgent::titleBarDragMovesWindow()
{
    Fixture f;
    QWindow *handle = f.window.windowHandle();
    QVERIFY(handle);
    const QPoint start = f.window.pos();
    const QPoint grab = f.centreOf(f.bar);
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    // The pointer goes from (149, 14) to (189, 39), which is global (289, 139). With the window
    // moved from (100, 100) to (140, 125), that is (149, 14) in window terms again.
    QTest::mouseMove(handle, grab + QPoint(40, 25));
    // The window moved under the pointer: the same global point is the press point again in window terms.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab);
    QCOMPARE(f.window.pos(), start + QPoint(40, 25));
}

void tst_WidgetWindowAgent::pressOnHitTestVisibleWidgetDoesNotDrag()
{
    Fixture f;
    QWindow *handle = f.window.windowHandle();
    QSignalSpy clicked(f.menu, &QPushButton::clicked);
    const QPoint start = f.window.pos();
    const QPoint p = f.centreOf(f.menu);
    QTest::mouseClick(handle, Qt::LeftButton, {}, p);
    QCOMPARE(clicked.count(), 1);
    // This press tries a drag from the button: x goes from 34 to 74, past the menu's last column
    // at 59. The window must stay where it is.
    QTest::mousePress(handle, Qt::LeftButton, {}, p);
    QTest::mouseMove(handle, p + QPoint(40, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, p + QPoint(40, 0));
    QCOMPARE(f.window.pos(), start);
}

void tst_WidgetWindowAgent::doubleClickOnTitleBarToggles()
{
    Fixture f;
    QWindow *handle = f.window.windowHandle();
    QTest::mouseDClick(handle, Qt::LeftButton, {}, f.centreOf(f.bar));
    QTRY_VERIFY(f.window.isMaximized());
    QTest::mouseDClick(handle, Qt::LeftButton, {}, f.centreOf(f.bar));
    QTRY_VERIFY(!f.window.isMaximized());

    // A double click on content does nothing.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(150, 120));
    QVERIFY(!f.window.isMaximized());
}

void tst_WidgetWindowAgent::edgeDragResizes()
{
    Fixture f;
    // An explicit minimum replaces the one the layout would impose, so the left edge stops at 120
    // and not at the width the bar's contents ask for.
    f.window.setMinimumSize(120, 100);
    QWindow *handle = f.window.windowHandle();
    const QRect before = f.window.geometry();

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(299, 120));
    QTest::mouseMove(handle, QPoint(339, 120));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(339, 120));
    QCOMPARE(f.window.geometry(), QRect(before.topLeft(), QSize(340, 200)));

    // The left edge stops at the minimum width.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 120));
    // Moving the left edge by 300 would leave 340 - 300 = 40 pixels, so the width stops at 120.
    // The right edge must hold at 100 + 339 = 439, which puts the left one at 320.
    QTest::mouseMove(handle, QPoint(300, 120));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(300, 120));
    QCOMPARE(f.window.width(), 120);
    QCOMPARE(f.window.geometry().right(), before.left() + 339);
}

void tst_WidgetWindowAgent::systemButtons()
{
    Fixture f;
    QSignalSpy spy(f.agent, &WidgetWindowAgent::systemButtonClicked);
    // click() works without mouse events, so this covers the agent's link to the buttons and not
    // its hit test.
    f.maxBtn->click();
    QTRY_VERIFY(f.window.isMaximized());
    f.maxBtn->click();
    QTRY_VERIFY(!f.window.isMaximized());
    f.minBtn->click();
    QTRY_VERIFY(f.window.isMinimized());
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).value<SystemButton>(), SystemButton::Minimize);
}

void tst_WidgetWindowAgent::closeButtonIsARequest()
{
    Fixture f;
    f.window.refuseClose = true;
    f.closeBtn->click();
    // Read without waiting: the request must have reached closeEvent by the time click() returns.
    QCOMPARE(f.window.closeRequests, 1);
    QVERIFY(f.window.isVisible());
    f.window.refuseClose = false;
    f.closeBtn->click();
    QCOMPARE(f.window.closeRequests, 2);
    QVERIFY(!f.window.isVisible());
}

VYX_TEST_MAIN(tst_WidgetWindowAgent)
#include "tst_widgetwindowagent.moc"
