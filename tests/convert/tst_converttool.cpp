/*
 * Tests the strip of convert buttons over the page view by sending enter and leave events straight
 * to the widgets, without a real mouse. Each case gets a fresh controller and view from init and
 * gives them up in cleanup, while the engine, the resources and the two-page file last for the
 * whole run. The strip's request goes to a callback that records path and target in m_asked, so a
 * click can be checked without a conversion starting.
 */
#include "convert/converttool.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/mainwindow.h"
#include "support/focusmark.h"
#include "support/testmain.h"
#include "view/documentview.h"

#include "fixtures/pdffixtures.h"
#include "support/testenv.h"

#include <QEnterEvent>
#include <QResource>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The quick-convert strip in every page view: its place, the hover that shows the four buttons and widens the one
// under the mouse, the target each button asks for, and full screen.
class tst_ConvertTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void restAndHover();
    void clickAsksForTarget_data();
    void clickAsksForTarget();
    void buttonTurnsRoundMidway();
    void focusedButtonShowsAMark();

private:
    // Null if the view's tool is of another class or missing; init checks this before a case uses
    // it.
    ConvertTool *tool() const { return qobject_cast<ConvertTool *>(m_view->convertTool()); }
    QTemporaryDir m_dir;
    QString m_path;
    QSharedPointer<DocBusinessController> m_controller;
    QSharedPointer<DocumentView> m_view;
    QList<QPair<QString, Convert::Type>> m_asked;
};

namespace {

void enter(QWidget *widget)
{
    // The event carries the same point in local and global coordinates. sendEvent delivers it
    // before returning, so the strip's new size can be checked on the following line.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

void tst_ConvertTool::initTestCase()
{
    QVERIFY(testenv::startEngine());
    QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc"));
    MainWindow::registerDocumentHost();
    ConvertTool::setOpenConvert([this](const QString &path, Convert::Type type) { m_asked.append({path, type}); });
    m_path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("doc.pdf"), PdfFixtures::numberedPages(2));
}

void tst_ConvertTool::cleanupTestCase()
{
    // The callback captures this object, so it is cleared before the object goes away.
    ConvertTool::setOpenConvert({});
    QVERIFY(testenv::stopEngine());
}

void tst_ConvertTool::init()
{
    m_asked.clear();
    m_controller.reset(new DocBusinessController);
    m_view.reset(new DocumentView(m_controller));
    m_view->resize(800, 600);
    m_view->show();
    QSignalSpy finished(m_controller.data(), &DocBusinessController::openFileFinish);
    m_controller->onOpenFile(m_path, QString());
    QVERIFY(finished.wait(30000));
    QVERIFY(tool());
}

void tst_ConvertTool::cleanup()
{
    // The view shares the controller, so it is destroyed before the controller is released.
    m_view.reset();
    m_controller->release();
    m_controller.reset();
}

void tst_ConvertTool::restAndHover()
{
    ConvertTool *strip = tool();
    const QRect area = m_view->viewport()->geometry();
    // The strip stays 16 pixels from the top and right edges of the viewport in both sizes. It
    // therefore grows to the left and downwards.
    const auto expectPlace = [&] {
        QCOMPARE(strip->geometry().right(), area.right() - 16);
        QCOMPARE(strip->geometry().top(), area.top() + 16);
    };
    QCOMPARE(strip->size(), QSize(32, 32));
    QVERIFY(strip->wordButton()->isVisible());
    QVERIFY(!strip->excelButton()->isVisible() && !strip->pptButton()->isVisible() &&
            !strip->imageButton()->isVisible());
    QCOMPARE(strip->wordButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    expectPlace();

    // The events follow the way of a real mouse: entering the strip unfolds the four buttons,
    // entering a button widens that one.
    enter(strip);
    enter(strip->wordButton());
    QCOMPARE(strip->size(), QSize(122, 160));
    QVERIFY(strip->excelButton()->isVisible() && strip->pptButton()->isVisible() && strip->imageButton()->isVisible());
    QVERIFY(strip->wordButton()->y() < strip->excelButton()->y());
    QVERIFY(strip->pptButton()->y() < strip->imageButton()->y());
    expectPlace();
    // The strip takes its new size at once, but the button's width is animated and has to be
    // waited for.
    QTRY_COMPARE(strip->wordButton()->width(), 122);
    QCOMPARE(strip->wordButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    // Leaving the strip while a button is wide collapses it at once.
    leave(strip);
    QCOMPARE(strip->size(), QSize(32, 32));
    QVERIFY(!strip->excelButton()->isVisible());
    expectPlace();

    m_view->setFullScreen(true);
    QVERIFY(!strip->isVisible());
    m_view->setFullScreen(false);
    QVERIFY(strip->isVisible());
}

void tst_ConvertTool::clickAsksForTarget_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("type");
    QTest::newRow("Word") << 0 << int(Convert::Docx);
    QTest::newRow("Excel") << 1 << int(Convert::Xlsx);
    QTest::newRow("PowerPoint") << 2 << int(Convert::Pptx);
    QTest::newRow("Image") << 3 << int(Convert::Jpg);
}

void tst_ConvertTool::clickAsksForTarget()
{
    QFETCH(int, button);
    QFETCH(int, type);
    ConvertTool *strip = tool();
    enter(strip);
    enter(strip->wordButton());
    // The order matches the button column: 0 Word, 1 Excel, 2 PowerPoint, 3 Image.
    ConvertToolButton *const buttons[] = {strip->wordButton(), strip->excelButton(), strip->pptButton(),
                                          strip->imageButton()};
    buttons[button]->click();
    // One click makes one request, for the file open in this view.
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().first, m_path);
    QCOMPARE(int(m_asked.first().second), type);
}

void tst_ConvertTool::buttonTurnsRoundMidway()
{
    ConvertToolButton *button = tool()->wordButton();
    enter(tool());
    enter(button);
    QTRY_COMPARE(button->width(), 122);
    leave(button);
    // Waits until the shrinking is more than 50 ms under way, so that a restart from 0 could be
    // told from a course that merely turned round.
    QTRY_VERIFY(button->animation()->currentTime() > 50);
    const int elapsed = button->animation()->currentTime();
    enter(button);
    // Not restarted: the time goes on, on the growing course.
    QVERIFY(button->animation()->currentTime() >= elapsed);
    // An end value of 122 shows that the same animation now heads for the wide button again.
    QCOMPARE(button->animation()->endValue().toInt(), 122);
    QTRY_COMPARE(button->width(), 122);
}

// Tab reaches the round button, and Space on it starts a conversion: the focus has to be seen.
void tst_ConvertTool::focusedButtonShowsAMark()
{
    ConvertToolButton *button = tool()->wordButton();
    // A mouse click gives it no focus, so no mark stays after one.
    QCOMPARE(button->focusPolicy(), Qt::TabFocus);
    QWidget *window = button->window();
    window->activateWindow();
    // A widget in an inactive window cannot take keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The comparison has to begin with the button unfocused, or the mark would already be in the
    // first picture.
    button->clearFocus();
    QVERIFY(!button->hasFocus());
    const int changed = pixelsChangedByFocus(button);
    // About a ring round the 32-pixel circle.
    QVERIFY2(changed >= 60, qPrintable(QString::number(changed)));
}

VYX_TEST_MAIN(tst_ConvertTool)
#include "tst_converttool.moc"
