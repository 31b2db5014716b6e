/*
 * Covers the tab widget as the owner of pages and their ids: adding, taking, moving pages between
 * two widgets and dragging them out. An id is given when a page is added and is valid for that
 * widget only, so a moved page gets a new one, while its tag and the focus inside it travel along.
 * Signals tell the surroundings about a change of tab, a page that wants a new window, and a
 * widget left without pages.
 */
#include "mainwindow/ntabbar.h"
#include "mainwindow/ntabwidget.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

class tst_nTabWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void idsAreNeverReused()
    {
        nTabWidget tabs;
        QSignalSpy changed(&tabs, &nTabWidget::ToTabChanged);
        auto *first = new QWidget;
        QCOMPARE(tabs.AddTab(first, QStringLiteral("a"), QStringLiteral("/a")), 0);
        // Listeners have to cope with two reports for one added tab.
        QCOMPARE(changed.count(), 2); // the strip's selection, then the widget's own report
        QCOMPARE(tabs.AddTab(new QWidget, QStringLiteral("b"), QStringLiteral("/b")), 1);
        // TakeTab() hands the page back to the caller, who then has to delete it or add it
        // elsewhere. Its id is used up: the next page gets 2, not the free 0, so an old id cannot
        // come to mean another page.
        QCOMPARE(tabs.TakeTab(0), first);
        delete first;
        QCOMPARE(tabs.AddTab(new QWidget, QStringLiteral("c"), QStringLiteral("/c")), 2);
        QCOMPARE(tabs.GetAllPageIndex(), (QList<int>{1, 2}));
        QCOMPARE(tabs.GetCurrentPageIndex(), 2);
        QCOMPARE(tabs.TakeTab(0), nullptr);
        QCOMPARE(tabs.GetTab(0), nullptr);
    }

    void insertTabDoesNotAdvanceTheCounter()
    {
        nTabWidget tabs;
        // The id given by the caller is used as it is, and AddTab() still starts counting from 0
        // afterwards.
        QCOMPARE(tabs.insertTab(5, new QWidget, QStringLiteral("x"), QStringLiteral("/x")), 5);
        QCOMPARE(tabs.AddTab(new QWidget, QStringLiteral("y"), QStringLiteral("/y")), 0);
    }

    void draggingTheLastPageAwayEmptiesTheWidget()
    {
        nTabWidget tabs;
        auto *page = new QWidget;
        const int id = tabs.AddTab(page, QStringLiteral("a"), QStringLiteral("/a"));
        QSignalSpy empty(&tabs, &nTabWidget::ToTabDragEmpty);
        QSignalSpy newWindow(&tabs, &nTabWidget::ToDragNewWindow);
        // The page is removed from the widget and passed on with the signal. As it was the last
        // one, the signal for an empty widget follows too.
        tabs.DragNewWindow(id, QStringLiteral("a"), QStringLiteral("/a"));
        QCOMPARE(newWindow.count(), 1);
        QCOMPARE(newWindow.at(0).at(0).value<QWidget *>(), page);
        QCOMPARE(empty.count(), 1);
        QCOMPARE(tabs.GetPageCount(), 0);
        QCOMPARE(tabs.GetTabBar()->tabs().size(), 0);
        // With nobody connected to take the page over, the test is left as its owner.
        delete page;
    }

    void aMovedPageKeepsItsTag()
    {
        nTabWidget from;
        nTabWidget to;
        auto *page = new QWidget;
        const int id = from.AddTab(page, QStringLiteral("a"), QStringLiteral("/a"));
        from.SetTabTag(id, NTAB::EN_TabTag(NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_CLOUD));
        QWidget *taken = from.TakeTab(id);
        // The tag is not passed here; it comes along with the page. The new strip shows it too,
        // hence the " *" for the modified bit.
        const int newId = to.AddTab(taken, QStringLiteral("a"), QStringLiteral("/a"));
        QCOMPARE(to.GetTabTag(newId), NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_CLOUD);
        QVERIFY(to.GetTabBar()->tabButton(newId)->text().endsWith(QStringLiteral(" *")));
        QCOMPARE(nTabWidget::owningTabWidget(page), &to);
    }

    void aTabDraggedOutOfTheStripKeepsItsTag()
    {
        nTabWidget from;
        nTabWidget to;
        // Plays the part of the program, which answers the signal by putting the page into another
        // window.
        connect(&from, &nTabWidget::ToDragNewWindow, &to,
                [&to](QWidget *page, const QString &title, const QString &tip) { to.AddTab(page, title, tip); });
        from.resize(800, 600);
        from.show();
        from.AddTab(new QWidget, QStringLiteral("stays"), QStringLiteral("/stays"));
        auto *page = new QWidget;
        const int id = from.AddTab(page, QStringLiteral("a"), QStringLiteral("/a"));
        from.SetTabTag(id, NTAB::EN_TabTag(NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_CLOUD));
        nTabBar *bar = from.GetTabBar();
        // The drag works on the tab being held, so the tab has to be pressed before OnDragOut() is
        // called.
        QTest::mousePress(bar->tabButton(id), Qt::LeftButton, {}, QPoint(10, 10));
        // Let go of the tab outside any strip: the drag ends there and the page goes to a new window.
        QTimer::singleShot(0, bar, [bar] { QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(10, 300)); });
        // A timer fires only while an event loop runs, and here that happens inside OnDragOut(),
        // which waits for the release. Queued after this call, the release would come too late to
        // end the drag.
        bar->OnDragOut();
        QCOMPARE(nTabWidget::owningTabWidget(page), &to);
        const int newId = to.GetPageIndex(page);
        QCOMPARE(to.GetTabTag(newId), NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_CLOUD);
        QVERIFY(to.GetTabBar()->tabButton(newId)->text().endsWith(QStringLiteral(" *")));
    }

    void aMovedPageGivesTheKeysBackToWhatHeldThem_data()
    {
        QTest::addColumn<bool>("toNewWindow");
        QTest::newRow("to a new window") << true;
        QTest::newRow("dropped into another strip") << false;
    }
    // A tab dragged to another window: the field that held the keys in its page takes them again there, as after
    // a tab switch, not the page, where typing went nowhere.
    void aMovedPageGivesTheKeysBackToWhatHeldThem()
    {
        QFETCH(bool, toNewWindow);
        nTabWidget from;
        nTabWidget to;
        from.show();
        to.show();
        auto *page = new QWidget;
        auto *field = new QWidget(page);
        field->setFocusPolicy(Qt::StrongFocus);
        const int id = from.AddTab(page, QStringLiteral("a"), QStringLiteral("/a"));
        field->setFocus();
        // focusWidget() on a widget names the descendant last given the focus, even while the
        // window is not active. The check at the end relies on this too, so neither window needs
        // to be the active one.
        QCOMPARE(page->focusWidget(), field);
        // The two rows take different paths: the page is either taken out first, or added to the
        // second widget while the first still holds it, as a drop does. AddTab() has to deal with
        // both.
        QWidget *moved = toNewWindow ? from.TakeTab(id) : page;
        to.AddTab(moved, QStringLiteral("a"), QStringLiteral("/a"));
        QCOMPARE(nTabWidget::owningTabWidget(page), &to);
        QCOMPARE(to.focusWidget(), field);
    }

    void tabChangeForUnknownIdDoesNothing()
    {
        nTabWidget tabs;
        tabs.AddTab(new QWidget, QStringLiteral("a"), QStringLiteral("/a"));
        // Made after AddTab(), whose own signals would otherwise be counted.
        QSignalSpy changed(&tabs, &nTabWidget::ToTabChanged);
        tabs.OnTabChanged(9);
        QCOMPARE(changed.count(), 0);
    }
};

VYX_TEST_MAIN(tst_nTabWidget)
#include "tst_ntabwidget.moc"
