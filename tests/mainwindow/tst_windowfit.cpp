/*
 * Checks that the main window cuts its first size down to a 1024 by 600 screen, passes that size
 * on to its tab widget and home page, and lies wholly on the screen once centred and shown.
 */
#include "mainwindow/hometabpage.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/ntabwidget.h"
#include "doctestenv.h"
#include "support/offscreenscreen.h"
#include "support/testmain.h"

#include <QScreen>
#include <QTest>

// The main window on a screen smaller than its first size.
class tst_WindowFit : public QObject
{
    Q_OBJECT
public:
    // Qt Test's initMain() hook is for work that must precede the application object, which
    // creates the screens.
    static void initMain() { offscreenscreen::use(1024, 600); }

private slots:
    void initTestCase() { QVERIFY(doctestenv::start()); }

    void firstSizeFitsTheScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Guards the premise: the sizes below only mean something if the whole screen is
        // available.
        QCOMPARE(area.size(), QSize(1024, 600));
        MainWindow window;
        QCOMPARE(window.size(), QSize(1024, 600));
        // The minimum leaves 24 units of spare width but none in height, so a taller minimum would
        // no longer fit.
        QCOMPARE(window.minimumSize(), QSize(1000, 600));
        QCOMPARE(window.tabWidget()->size(), window.size());
        // The page keeps the full width and loses 36 in height: 600 - 36 = 564.
        QCOMPARE(window.homePage()->size(), QSize(1024, 600 - 36));
        window.centreOnScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The title row, with the window buttons at its right end, lies on the screen.
        QVERIFY2(area.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(window.frameGeometry().x())
                                                                       .arg(window.frameGeometry().y())
                                                                       .arg(window.frameGeometry().width())
                                                                       .arg(window.frameGeometry().height())));
    }
};

VYX_TEST_MAIN(tst_WindowFit)
#include "tst_windowfit.moc"
