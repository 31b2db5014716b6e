/*
 * Drives a navigation bar on its own and checks its buttons, their focus order and the
 * toSwitchNaviView signal. Buttons are looked up by page number, and that number is what the
 * signal carries, with 0 meaning that no page is to be open. Mouse clicks, the Space key and
 * switchButton() all report through this signal, so the tests read the last recorded value and
 * then the checked state. No pane is attached here, so only the bar's own half of the exchange is
 * covered.
 */
#include "mainwindow/navigationbar.h"
#include "support/testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class tst_NavigationBar : public QObject
{
    Q_OBJECT
private slots:
    // Redirects the standard config and data locations to test folders, so a run does not read or
    // change the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void buttonsInOrderAndHidden()
    {
        NavigationBar bar;
        QCOMPARE(bar.objectName(), QStringLiteral("NavigationBar"));
        // 0 is the number for "no page", so it has no button and the lookup gives nullptr.
        QCOMPARE(bar.button(0), nullptr);
        QCOMPARE(bar.button(2)->objectName(), QStringLiteral("thumbnailBtn"));
        QVERIFY(bar.button(3)->isHidden());
        QVERIFY(bar.button(5)->isHidden());
        QCOMPARE(bar.button(2)->size(), QSize(28, 28));
        QCOMPARE(bar.button(4)->toolTip(), QStringLiteral("Commnet List"));
    }

    void pressingTogglesThePane()
    {
        NavigationBar bar;
        bar.show();
        QSignalSpy switched(&bar, &NavigationBar::toSwitchNaviView);
        QAbstractButton *thumbnail = bar.button(2);
        QAbstractButton *bookmark = bar.button(1);

        QTest::mouseClick(thumbnail, Qt::LeftButton);
        QCOMPARE(switched.last().at(0).toInt(), 2);
        QVERIFY(thumbnail->isChecked());

        QTest::mouseClick(bookmark, Qt::LeftButton);
        QCOMPARE(switched.last().at(0).toInt(), 1);
        QVERIFY(bookmark->isChecked());
        QVERIFY(!thumbnail->isChecked());

        // A second click on the checked button closes its page: 0 is sent and the button comes up.
        // The count of 3 below shows one signal per click, with none added when the thumbnail
        // button gave way to the bookmark button.
        QTest::mouseClick(bookmark, Qt::LeftButton);
        QCOMPARE(switched.last().at(0).toInt(), 0);
        QVERIFY(!bookmark->isChecked());
        QCOMPARE(switched.count(), 3);
    }

    // Every shown button is a Tab stop, and Space on it opens its panel.
    void buttonsReachedByKeyboard()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto *bar = new NavigationBar(&window);
        layout->addWidget(before);
        layout->addWidget(bar);
        window.show();
        window.activateWindow();
        // Focus is given only within an active window, so the focus checks below would fail
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), before);
        QSignalSpy switched(bar, &NavigationBar::toSwitchNaviView);
        // The Tab order is 2, 1, 4, not numeric, and pages 3 and 5 are passed over. Focus has to
        // start in the field before the bar, so that the first Tab lands on button 2.
        for (const int page : {2, 1, 4}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), bar->button(page));
            QTest::keyClick(bar->button(page), Qt::Key_Space);
            QCOMPARE(switched.last().at(0).toInt(), page);
            QVERIFY(bar->button(page)->isChecked());
        }
        // Back the other way, and Down walks the column too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), bar->button(1));
        QTest::keyClick(bar->button(1), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), bar->button(4));
    }

    void switchButtonAndHide()
    {
        NavigationBar bar;
        QSignalSpy switched(&bar, &NavigationBar::toSwitchNaviView);
        bar.switchButton(0);
        QCOMPARE(switched.last().at(0).toInt(), 0);
        bar.switchButton(4);
        QCOMPARE(switched.last().at(0).toInt(), 4);
        QVERIFY(bar.button(4)->isChecked());
        // Asked again for the page already open, it closes the pane and leaves the button checked.
        bar.switchButton(4);
        QCOMPARE(switched.last().at(0).toInt(), 0);
        QVERIFY(bar.button(4)->isChecked());
        // Unlike the repeated switchButton(4) above, hiding the pane also clears the checked
        // button.
        bar.slotHideNavi();
        QCOMPARE(switched.last().at(0).toInt(), 0);
        for (QAbstractButton *btn : bar.buttonGroup()->buttons())
            QVERIFY(!btn->isChecked());
    }
};

VYX_TEST_MAIN(tst_NavigationBar)
#include "tst_navigationbar.moc"
