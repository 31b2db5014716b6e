/*
 * Checks that dragging with the left button moves the status bar only while the stored setting
 * says it floats, and not when the press lands on its first pixel. Each data row stores the
 * setting, builds a fresh bar in a shown parent, sends it press, move and release, then compares
 * its position.
 */
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "mainwindow/cdocstatusbar.h"
#include "support/testmain.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTest>

namespace {
// "BottomBarPin" is true while the bottom status bar floats.
void setFloating(bool floating)
{
    // Reads the whole struct and writes it back, so the other saved settings keep their values.
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    SaveParamStruct state = config->getSaveParam();
    state.bottomBarPin = floating;
    config->setSaveParam(state);
}
} // namespace

class tst_CDocStatusBar : public QObject
{
    Q_OBJECT
private slots:
    // Keeps settings stored under standard paths out of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void drag_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<bool>("moves");
        QTest::newRow("floating") << true << QPoint(20, 5) << true;
        QTest::newRow("docked") << false << QPoint(20, 5) << false;
        QTest::newRow("press on the first pixel") << true << QPoint(0, 0) << false;
    }
    void drag()
    {
        QFETCH(bool, floating);
        QFETCH(QPoint, press);
        QFETCH(bool, moves);
        setFloating(floating);
        QWidget parent;
        parent.resize(800, 600);
        CDocStatusBar bar(&parent);
        QCOMPARE(CDocStatusBar::isFloating(), floating);
        bar.setGeometry(100, 500, 400, 30);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Sent directly: QTest takes a press at (0, 0) for one at the centre.
        auto send = [&bar](QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
            // The global position is worked out at each send, so it follows a bar that has already
            // moved.
            QMouseEvent event(type, QPointF(pos), bar.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(&bar, &event);
        };
        send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, press + QPoint(30, -40), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, press + QPoint(30, -40), Qt::LeftButton, Qt::NoButton);
        // A drag by (30, -40) from (100, 500) ends at (130, 460); the release must add no second
        // shift.
        QCOMPARE(bar.pos() != QPoint(100, 500), moves);
        if (moves)
            QCOMPARE(bar.pos(), QPoint(130, 460));
    }
};

VYX_TEST_MAIN(tst_CDocStatusBar)
#include "tst_cdocstatusbar.moc"
