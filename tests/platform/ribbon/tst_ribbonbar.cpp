/*
 * Exercises RibbonBar from the outside, through its public calls and through synthetic mouse and
 * wheel events. Each test builds its own bar, so no state passes between them. Tests that click or
 * depend on positions show the bar and wait until it is exposed first, since layout and event
 * delivery need a real window. Signal spies are created after the pages are added, so they count
 * only the changes the test makes on purpose. Several checks read the tabs through the bar's
 * internal tab bar, which ties them to its being a QTabBar.
 */
#include <ribbon/ribbonbar.h>
#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>
#include <ribbon/ribbonquickaccessbar.h>

#include "support/testmain.h"
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace vyxribbon;

namespace {

// Records wheel events that get past the ribbon.
class WheelSink : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // Accepting ends the event here. The wheel test expects this count to stay at 0.
        ++wheels;
        event->accept();
    }
};

QPoint tabCenter(RibbonBar &bar, int index)
{
    // The cast is unchecked and relies on the ribbon using a QTabBar. The point is in the tab
    // bar's own coordinates, so events using it must be sent to the tab bar, not to the ribbon.
    return static_cast<QTabBar *>(bar.tabBar())->tabRect(index).center();
}

} // namespace

class tst_RibbonBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pagesAndGroupsKeepTheirOrder()
    {
        RibbonBar bar;
        // The pages and groups are added inside one update batch, so the checks below also show
        // that batching loses nothing and keeps the order.
        bar.beginUpdate();
        RibbonPage *home = bar.addPage(QStringLiteral("&Home"));
        RibbonGroup *first = home->addGroup(QString());
        RibbonGroup *second = home->addGroup(QString());
        RibbonPage *view = bar.addPage(QStringLiteral("&View"));
        bar.endUpdate();

        QCOMPARE(bar.pageCount(), 2);
        QCOMPARE(bar.page(0), home);
        QCOMPARE(bar.page(1), view);
        // With two pages the valid indexes are 0 and 1; one past the end gives null.
        QCOMPARE(bar.page(2), nullptr);
        QCOMPARE(home->groups(), (QList<RibbonGroup *>{first, second}));
        auto *tabs = static_cast<QTabBar *>(bar.tabBar());
        QCOMPARE(tabs->tabText(1), QStringLiteral("&View"));
        // The first page added is current; an index out of range changes nothing.
        QCOMPARE(bar.currentPageIndex(), 0);
        bar.setCurrentPageIndex(5);
        QCOMPARE(bar.currentPageIndex(), 0);
        // Renaming a page after it was added has to reach its tab as well.
        view->setTitle(QStringLiteral("Layout"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Layout"));
    }

    void tabClickReportsThePage()
    {
        RibbonBar bar;
        bar.addPage(QStringLiteral("Home"));
        RibbonPage *edit = bar.addPage(QStringLiteral("Edit"));
        bar.resize(600, 140);
        bar.show();
        // The click below needs tabs that have been laid out, or tabCenter could point at the
        // wrong place.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy spy(&bar, &RibbonBar::currentPageChanged);

        QTest::mouseClick(bar.tabBar(), Qt::LeftButton, {}, tabCenter(bar, 1));
        QCOMPARE(spy.count(), 1);
        // The signal carries the new page itself, not its index.
        QCOMPARE(spy.at(0).at(0).value<RibbonPage *>(), edit);
        QCOMPARE(bar.currentPage(), edit);
        QVERIFY(edit->isVisible());

        bar.setCurrentPageIndex(0);
        // The count goes from 1 to 2 because a change made in code is reported just like a click.
        QCOMPARE(spy.count(), 2);
    }

    void minimiseAndRestore()
    {
        RibbonBar bar;
        RibbonPage *home = bar.addPage(QStringLiteral("Home"));
        home->addGroup(QString())->addAction(QIcon(), QStringLiteral("Hand"), Qt::ToolButtonTextUnderIcon);
        bar.addPage(QStringLiteral("Edit"));
        bar.resize(600, 140);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Measured before anything is minimised, as the reference both for the smaller size and
        // for the full restore later.
        const int fullHeight = bar.sizeHint().height();
        QSignalSpy spy(&bar, &RibbonBar::minimizationChanged);

        bar.setMinimized(true);
        QVERIFY(bar.isMinimized());
        QVERIFY(!bar.pageArea()->isVisible());
        QVERIFY(bar.sizeHint().height() < fullHeight);
        // A tab click while minimised switches the tab and keeps the ribbon small.
        QTest::mouseClick(bar.tabBar(), Qt::LeftButton, {}, tabCenter(bar, 1));
        QCOMPARE(bar.currentPageIndex(), 1);
        QVERIFY(bar.isMinimized());

        // A double click on a tab restores it.
        QTest::mouseDClick(bar.tabBar(), Qt::LeftButton, {}, tabCenter(bar, 1));
        QVERIFY(!bar.isMinimized());
        QVERIFY(bar.pageArea()->isVisible());
        QCOMPARE(bar.sizeHint().height(), fullHeight);
        // One signal for minimising and one for restoring; the tab click in between must not add a
        // third.
        QCOMPARE(spy.count(), 2);

        // With minimisation disabled the double click does nothing, and a minimised ribbon is restored.
        bar.setMinimized(true);
        bar.setMinimizationEnabled(false);
        QVERIFY(!bar.isMinimized());
        QTest::mouseDClick(bar.tabBar(), Qt::LeftButton, {}, tabCenter(bar, 0));
        QVERIFY(!bar.isMinimized());
    }

    void wheelOverTheBarDoesNothing()
    {
        // Qt passes a wheel event that a widget does not accept on to its parent, so with the
        // ribbon as a child of this sink an event that the ribbon lets through would be counted.
        WheelSink host;
        auto *bar = new RibbonBar(&host);
        bar->addPage(QStringLiteral("Home"));
        RibbonPage *second = bar->addPage(QStringLiteral("Edit"));
        QAction *hand = second->addGroup(QString())->addAction(QIcon(), QStringLiteral("Hand"),
                                                               Qt::ToolButtonTextUnderIcon);
        bar->addPage(QStringLiteral("View"));
        // The middle of three pages is made current so that a wheel step in either direction would
        // have a neighbour to switch to; at an end, one of the two would prove nothing.
        bar->setCurrentPageIndex(1);
        host.resize(600, 160);
        bar->resize(600, 140);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy spy(bar, &RibbonBar::currentPageChanged);

        auto sendWheel = [](QWidget *target, const QPoint &pos, int delta) {
            // A delta of 120 is one notch of an ordinary mouse wheel, and the sign gives the
            // direction. sendEvent delivers at once, so the results can be checked without
            // waiting.
            QWheelEvent wheel(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        };
        sendWheel(bar->tabBar(), tabCenter(*bar, 1), -120);
        sendWheel(bar->tabBar(), tabCenter(*bar, 1), 120);
        // The search takes whichever tool button it finds in the group, so the check on its
        // default action confirms that it is the one made for "Hand".
        QToolButton *control = second->group(0)->findChild<QToolButton *>();
        QVERIFY(control);
        QCOMPARE(control->defaultAction(), hand);
        // A button on the page is tried as well as the tabs, because the event takes a different
        // path up to the ribbon from there.
        sendWheel(control, control->rect().center(), -120);

        QCOMPARE(bar->currentPageIndex(), 1);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(host.wheels, 0);
    }

    void rightEndActions()
    {
        RibbonBar bar;
        bar.addPage(QStringLiteral("Home"));
        QAction *search = bar.addAction(QIcon(), QStringLiteral("Search"), Qt::ToolButtonIconOnly);
        QAction *ai = bar.addAction(QIcon(), QStringLiteral("Assistant"), Qt::ToolButtonTextBesideIcon);
        // The bar is the parent of the action it creates, so the action is deleted along with it.
        QVERIFY(search->parent() == &bar);
        QToolButton *button = bar.rightButton(ai);
        QVERIFY(button);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(bar.rightButton(search)->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // Right-end buttons keep their order, left to right.
        bar.resize(600, 140);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Positions are compared only once the window is exposed, as the buttons have no
        // meaningful x before layout.
        QVERIFY(bar.rightButton(search)->x() < button->x());
        QSignalSpy triggered(search, &QAction::triggered);
        // Clicking the button has to trigger the very action that addAction returned.
        QTest::mouseClick(bar.rightButton(search), Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);
    }

    void updateBatchesNest()
    {
        RibbonBar bar;
        bar.beginUpdate();
        bar.beginUpdate();
        QVERIFY(!bar.updatesEnabled());
        bar.endUpdate();
        // Two begins need two ends: after the first end one batch is still open, so painting stays
        // off until the second.
        QVERIFY(!bar.updatesEnabled());
        bar.endUpdate();
        QVERIFY(bar.updatesEnabled());
        // An unmatched end is harmless.
        bar.endUpdate();
        QVERIFY(bar.updatesEnabled());
    }
};

VYX_TEST_MAIN(tst_RibbonBar)
#include "tst_ribbonbar.moc"
