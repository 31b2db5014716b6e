/*
 * Tests the quick access bar and the status bar, which both show buttons for actions they are
 * given. The quick access bar adds a customise button of its own, kept behind the user's actions,
 * with a menu that lists those actions and switches their visibility. That menu is filled when it
 * is about to show, so the tests emit the signal themselves rather than open it. The status bar
 * case checks button order, lookup by action and the null action.
 */
#include <ribbon/ribbonquickaccessbar.h>
#include <ribbon/ribbonstatusbar.h>

#include "support/testmain.h"
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace vyxribbon;

class tst_RibbonQuickAccessBar : public QObject
{
    Q_OBJECT

private slots:
    // Redirects QStandardPaths to test directories before the first test runs.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void customiseButtonStaysLastAndCanBeHidden()
    {
        RibbonQuickAccessBar bar;
        QAction *save = new QAction(QStringLiteral("&Save"), &bar);
        QAction *print = new QAction(QStringLiteral("&Print..."), &bar);
        bar.addAction(save);
        bar.addSeparator();
        // Hidden before another action is added: the button must keep its last place even while
        // invisible.
        bar.actionCustomizeButton()->setVisible(false);
        bar.addAction(print);
        QCOMPARE(bar.actions().last(), bar.actionCustomizeButton());
        QVERIFY(!bar.actionCustomizeButton()->isVisible());
        // The separator and the customise button are left out. The extra parentheses keep the
        // comma in the braces from splitting the macro's arguments.
        QCOMPARE(bar.userActions(), (QList<QAction *>{save, print}));

        // Shown again, the button is drawn after the bar's other buttons, and hides with its action.
        bar.actionCustomizeButton()->setVisible(true);
        bar.resize(300, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Found by object name, as the check concerns the real widget and not just its action.
        auto *button = bar.findChild<QToolButton *>(QStringLiteral("RibbonCustomizeButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QWidget *printButton = bar.widgetForAction(print);
        QVERIFY(printButton && printButton->isVisible());
        // Order on screen is compared by x, since the order in actions() alone would not prove
        // where the button is drawn.
        QVERIFY(button->x() > printButton->x());
        bar.actionCustomizeButton()->setVisible(false);
        QTRY_VERIFY(!button->isVisible());
        QCOMPARE(button->parentWidget(), &bar);
    }

    void customiseMenuShowsAndHidesActions()
    {
        RibbonQuickAccessBar bar;
        QAction *save = new QAction(QStringLiteral("&Save"), &bar);
        QAction *print = new QAction(QStringLiteral("&Print..."), &bar);
        bar.addAction(save);
        bar.addAction(print);
        // Fills the menu without opening it, so nothing blocks.
        Q_EMIT bar.customizeMenu()->aboutToShow();
        const QList<QAction *> entries = bar.customizeMenu()->actions();
        QCOMPARE(entries.size(), 2);
        // Entries drop the mnemonic and the dots: "&Print..." becomes "Print".
        QCOMPARE(entries.at(1)->text(), QStringLiteral("Print"));
        QVERIFY(entries.at(1)->isChecked());
        // Unchecking an entry hides the action itself, which in turn is what the next filling
        // reads.
        entries.at(1)->setChecked(false);
        QVERIFY(!print->isVisible());
        // Filled anew each time, from the actions' current visibility.
        Q_EMIT bar.customizeMenu()->aboutToShow();
        QVERIFY(!bar.customizeMenu()->actions().at(1)->isChecked());
    }

    void statusBarShowsPermanentActions()
    {
        RibbonStatusBar bar;
        QAction first(QStringLiteral("Fit"));
        QAction second(QStringLiteral("Zoom"));
        QCOMPARE(bar.addPermanentAction(&first), &first);
        bar.addPermanentAction(&second);
        // A null action is turned down and null comes back.
        QCOMPARE(bar.addPermanentAction(nullptr), nullptr);
        QToolButton *a = bar.buttonByAction(&first);
        QToolButton *b = bar.buttonByAction(&second);
        QVERIFY(a && b);
        bar.resize(400, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Permanent buttons stand from left to right in the order they were added.
        QVERIFY(a->x() < b->x());
        // The button follows its action's enabled state after it was made.
        second.setEnabled(false);
        QVERIFY(!b->isEnabled());
    }
};

VYX_TEST_MAIN(tst_RibbonQuickAccessBar)
#include "tst_ribbonquickaccessbar.moc"
