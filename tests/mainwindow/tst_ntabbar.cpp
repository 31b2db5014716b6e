/*
 * Exercises the tab strip inside a real tab widget: its geometry, overflow, reordering by mouse,
 * removal, context menu and drops from another strip. Tabs are added through the widget, which
 * hands out page indexes that stay with a tab wherever it moves, so the tests tell a tab's
 * identity from its position. The strip asks for closes by signal and leaves the closing to
 * whoever listens. Many expected numbers depend on the strip's width, so most tests begin with a
 * Strip of a chosen width that is already on screen.
 */
#include "support/testmain.h"
#include "widgets/moretabmenu.h"
#include "mainwindow/ntabbar.h"
#include "mainwindow/ntabwidget.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QResource>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

namespace {
// A tab widget whose strip is barWidth wide (the two corner widgets take 30 each).
struct Strip
{
    explicit Strip(int barWidth)
    {
        widget.resize(barWidth + 60, 300);
        widget.show();
        // Sizes and positions are settled only once the window is laid out and on screen, and the
        // tests read them right after this.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    // Returns the page index, counted from 0 in a new widget. The made-up path under /docs becomes
    // the tab's tip, by which tabs can be looked up; the page itself is an empty widget.
    int add(const QString &name)
    {
        return widget.AddTab(new QWidget, name, QStringLiteral("/docs/") + name);
    }
    nTabBar *bar() { return widget.GetTabBar(); }
    nTabWidget widget;
};

// Lists the page indexes from left to right. Because an index stays with its tab, a move shows up
// as a changed sequence: {0, 1, 2} becomes {1, 0, 2} when the first two tabs swap.
QList<int> order(nTabBar *bar)
{
    QList<int> ids;
    for (nTabButton *tab : bar->tabs())
        ids.append(tab->GetPageIndex());
    return ids;
}
} // namespace

class tst_nTabBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void oneTabInAWideStrip()
    {
        Strip strip(1000);
        strip.add(QStringLiteral("a.pdf"));
        nTabBar *bar = strip.bar();
        QCOMPARE(bar->width(), 1000);
        // The step is the distance from one tab's left edge to the next. A tab is 16 wider than
        // the step, 216 against 200, and that is how far neighbours overlap.
        QCOMPARE(bar->tabStep(), 200);
        QCOMPARE(bar->tabs().at(0)->width(), 216);
        QVERIFY(bar->GetMoreBtn()->isHidden());
        // With one tab the scroll area is just as wide as that tab, so the add button sits
        // directly after it at x = 216 and not at the far end of the strip.
        QCOMPARE(bar->GetBar()->width(), 216);
        QCOMPARE(bar->GetAddBtn()->x(), 216);
    }

    // Tabs overlap their neighbour by the width of their rounded corners; with the program's style the next tab's
    // title starts clear of the current tab, which is drawn over it.
    void nextTitleClearsTheCurrentTab()
    {
        // The style sheet is read from this resource file, so it must be registered before the
        // ":/qss" path can be opened.
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        Strip strip(1000);
        const int a = strip.add(QStringLiteral("Tutorial.pdf"));
        strip.add(QStringLiteral("Manual.pdf"));
        nTabBar *bar = strip.bar();
        bar->SetCurrentTab(a);
        nTabButton *current = bar->tabs().at(0);
        nTabButton *next = bar->tabs().at(1);
        current->raise();
        QStyleOptionButton option;
        // The style needs the button's rectangle, font and state to work out where its contents
        // go. initFrom() copies these from the widget, and the text is added by hand.
        option.initFrom(next);
        option.text = next->text();
        const QRect contents = next->style()->subElementRect(QStyle::SE_PushButtonContents, &option, next);
        const int titleLeft = next->mapTo(current->parentWidget(), contents.topLeft()).x();
        // The style sheet applies to the whole application. It is removed before the check,
        // because a failing QVERIFY2 returns at once and would leave it in force for the tests
        // that follow.
        qApp->setStyleSheet(QString());
        // QRect::right() is the last pixel inside, so 1 is added to get the end of the tab. For a
        // current tab at 0 with a width of 216, right() is 215, the end is 216, and the next title
        // must start at 220 or later.
        QVERIFY2(titleLeft >= current->geometry().right() + 1 + 4,
                 qPrintable(QStringLiteral("title at %1, current tab ends at %2")
                                .arg(titleLeft)
                                .arg(current->geometry().right() + 1)));
    }

    void overflowingTabsShowTheMoreButton()
    {
        // Four tabs with a step of 140 need 3 * 140 + 156 = 576 pixels, more than the 418 left for
        // the scroll area, so the strip has to scroll.
        Strip strip(500);
        for (int i = 0; i < 4; ++i)
            strip.add(QStringLiteral("f%1.pdf").arg(i));
        nTabBar *bar = strip.bar();
        QCOMPARE(bar->tabStep(), 140);
        QCOMPARE(bar->tabs().at(0)->width(), 156);
        QVERIFY(!bar->GetMoreBtn()->isHidden());
        // The room left once the more button shows: 500 - add 20 - reserved 32 - more 30.
        QCOMPARE(bar->GetBar()->width(), 418);
        // Tab positions are counted in the scrolled contents, not in the visible part: the fourth
        // tab stays at 420 although the view is only 418 wide.
        QCOMPARE(bar->tabs().at(3)->x(), 3 * 140);
        // The more-tabs list, made when the strip first ran out of room, mirrors the strip.
        QCOMPARE(bar->GetMoreBtn()->menu(), static_cast<QMenu *>(bar->moreTabMenu()));
        auto *list = bar->moreTabMenu()->listAction()->listWidget();
        QCOMPARE(list->count(), 4);
        // List entries follow the strip's order and carry the title as tooltip, not the path.
        QCOMPARE(list->item(2)->toolTip(), QStringLiteral("f2.pdf"));
    }

    // Here the tabs are added before the widget has its final layout, so the overflow is found
    // only later. The list must then still hold the tabs that came before it. The width of 560
    // gives the same 500 pixel strip as Strip(500).
    void stripFilledBeforeItShowsListsItsTabsWhenItOverflows()
    {
        nTabWidget widget;
        widget.resize(560, 300);
        for (int i = 0; i < 4; ++i)
            widget.AddTab(new QWidget, QStringLiteral("f%1.pdf").arg(i), QStringLiteral("/docs/f%1.pdf").arg(i));
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        nTabBar *bar = widget.GetTabBar();
        // The button appears once pending layout events have run, so this check is retried instead
        // of made once.
        QTRY_VERIFY(!bar->GetMoreBtn()->isHidden());
        auto *menu = qobject_cast<MoreTabMenu *>(bar->GetMoreBtn()->menu());
        QVERIFY(menu);
        QCOMPARE(menu->listAction()->listWidget()->count(), 4);
    }

    void mouseReorder_data()
    {
        // The tab is grabbed at x = 10 and the step is 200. A pointer at 110 has moved it 100,
        // exactly half a step, and the order stays; at 111 it has moved 101 and it changes places
        // with its neighbour. At 700 it has passed both other tabs and goes last.
        QTest::addColumn<int>("pointerX");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("click without moving") << 10 << QList<int>{0, 1, 2};
        QTest::newRow("exactly half a step") << 110 << QList<int>{0, 1, 2};
        QTest::newRow("past half a step") << 111 << QList<int>{1, 0, 2};
        QTest::newRow("to the end") << 700 << QList<int>{1, 2, 0};
    }
    void mouseReorder()
    {
        QFETCH(int, pointerX);
        QFETCH(QList<int>, expected);
        Strip strip(1000);
        for (int i = 0; i < 3; ++i)
            strip.add(QStringLiteral("f%1.pdf").arg(i));
        nTabBar *bar = strip.bar();
        nTabButton *first = bar->tabs().at(0);
        QSignalSpy pressed(bar, &nTabBar::ToIdPressed);
        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(bar->tabs().size(), 2); // out of the strip while it moves
        // Still the strip's tab for whoever asks meanwhile (the window's menu on the click).
        QCOMPARE(bar->GetTabTip(0), QStringLiteral("/docs/f0.pdf"));
        QCOMPARE(bar->GetTabByTip(QStringLiteral("/docs/f0.pdf"), Qt::CaseSensitive), 0);
        // Mouse events take positions relative to the tab, while the test data gives them relative
        // to the strip. The conversion comes after the press, when the tab has already been taken
        // out of the row.
        const QPoint target = first->mapFrom(bar, QPoint(pointerX, 10));
        QTest::mouseMove(first, target);
        QTest::mouseRelease(first, Qt::LeftButton, {}, target);
        QCOMPARE(order(bar), expected);
        QVERIFY(first->isChecked());
        // The signal carries the page index, so it is still 0 for this tab wherever it was
        // dropped.
        QCOMPARE(pressed.last().at(0).toInt(), 0);
        // After the release the tabs stand on whole steps again, at 0, 200 and 400, with no gap
        // where the moving tab was.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bar->tabs().at(i)->x(), i * 200);
    }

    // In a strip scrolled to its end, a tab moved half a step left takes its neighbour's place, and the strip
    // does not jump back to its first tabs meanwhile.
    void movingATabKeepsTheScrolledStrip()
    {
        Strip strip(500);
        for (int i = 0; i < 6; ++i)
            strip.add(QStringLiteral("f%1.pdf").arg(i));
        nTabBar *bar = strip.bar();
        QScrollBar *scroll = bar->GetBar()->horizontalScrollBar();
        const int scrolled = scroll->value();
        QVERIFY(scrolled > 0);
        nTabButton *last = bar->tabs().at(5);
        // The grabbed point in strip coordinates. These do not change when the contents scroll, so
        // a jump of the strip would show up as a difference from this point.
        const QPoint grab = last->mapTo(bar, QPoint(10, 10));
        QTest::mousePress(last, Qt::LeftButton, {}, QPoint(10, 10));
        // One pixel more than half a step to the left, the smallest move that changes the order.
        // With a step of 140 that is 71 pixels.
        const QPoint target = last->mapFrom(bar, grab - QPoint(bar->tabStep() / 2 + 1, 0));
        QTest::mouseMove(last, target);
        QCOMPARE(scroll->value(), scrolled);
        // The grabbed point stays under the pointer: the tab has moved by exactly the distance the
        // mouse has.
        QCOMPARE(last->mapTo(bar, QPoint(10, 10)), grab - QPoint(bar->tabStep() / 2 + 1, 0));
        QTest::mouseRelease(last, Qt::LeftButton, {}, target);
        // Page 5 now stands before page 4, and the tabs further left keep their places.
        QCOMPARE(order(bar), (QList<int>{0, 1, 2, 3, 5, 4}));
        QCOMPARE(scroll->value(), scrolled);
    }

    void removingTheCurrentTabSelectsTheNextOne()
    {
        Strip strip(1000);
        const int a = strip.add(QStringLiteral("a.pdf"));
        const int b = strip.add(QStringLiteral("b.pdf"));
        const int c = strip.add(QStringLiteral("c.pdf"));
        nTabBar *bar = strip.bar();
        bar->SetCurrentTab(b);
        // Made after SetCurrentTab(), so the selection set up by the test is not counted.
        QSignalSpy pressed(bar, &nTabBar::ToIdPressed);
        bar->RemoveTab(a); // not current: no selection change
        QCOMPARE(pressed.count(), 0);
        bar->RemoveTab(b);
        QCOMPARE(pressed.count(), 1);
        // Removing the current tab selects its right-hand neighbour and reports it once, so a
        // listener can show the matching page.
        QCOMPARE(pressed.at(0).at(0).toInt(), c);
        QVERIFY(bar->tabButton(c)->isChecked());
        // The more-tabs list follows removals as well, even in a strip wide enough never to show
        // its button. Removing an index that no tab has, as below, changes nothing.
        QCOMPARE(bar->moreTabMenu()->listAction()->listWidget()->count(), 1);
        bar->RemoveTab(99);
        QCOMPARE(bar->tabs().size(), 1);
    }

    // Lookups that find nothing answer with -1, 0, an empty string or nullptr, so callers can ask
    // about a tab that is already gone. Whether letter case counts in a path is up to the caller,
    // who passes it along.
    void neutralAnswersForUnknownIndexes()
    {
        Strip strip(1000);
        const int a = strip.add(QStringLiteral("Report.PDF"));
        nTabBar *bar = strip.bar();
        QCOMPARE(bar->GetTabByTip(QStringLiteral("/DOCS/report.pdf"), Qt::CaseInsensitive), a);
        QCOMPARE(bar->GetTabByTip(QStringLiteral("/DOCS/report.pdf"), Qt::CaseSensitive), -1);
        QCOMPARE(bar->GetTabTag(42), 0);
        QCOMPARE(bar->GetTabTip(42), QString());
        QSignalSpy close(bar, &nTabBar::ToCloseItem);
        bar->CloseItem(42);
        QCOMPARE(close.count(), 0);
        // CloseItem() sends a request for an existing tab and nothing for an unknown index such as
        // 42.
        bar->CloseItem(a);
        QCOMPARE(close.count(), 1);
        QCOMPARE(bar->GetItemAt(QPoint(5000, 0)), nullptr);
        // x = 150 lies inside the only tab, which is 216 wide; x = 5000 above is past the end of
        // the strip.
        QCOMPARE(bar->GetItemAt(QPoint(150, 0)), bar->tabButton(a));
    }

    void contextMenuStates_data()
    {
        // The tag is a set of bits, and each row sets one of them or none. Opening the folder
        // stays possible for a plain, a modified and a 0x40 tab. Saving is offered for 0x01, 0x02,
        // 0x04 and 0x08, but not for 0x20 or 0x40 alone.
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("openDirEnabled");
        QTest::addColumn<bool>("saveEnabled");
        QTest::newRow("plain") << 0x00 << true << false;
        QTest::newRow("modified") << 0x01 << true << true;
        QTest::newRow("ocr result") << 0x02 << false << true;
        QTest::newRow("extracted") << 0x04 << false << true;
        QTest::newRow("auto-save copy") << 0x08 << false << true;
        QTest::newRow("cloud") << 0x20 << false << false;
        QTest::newRow("change outside undo only") << 0x40 << true << false;
    }
    void contextMenuStates()
    {
        QFETCH(int, tag);
        QFETCH(bool, openDirEnabled);
        QFETCH(bool, saveEnabled);
        Strip strip(1000);
        const int a = strip.add(QStringLiteral("a.pdf"));
        nTabBar *bar = strip.bar();
        bar->SetTabTag(a, NTAB::EN_TabTag(tag));
        QMenu *menu = bar->contextMenu();
        // The menu learns which tab it is for from this property and updates its entries when it
        // is about to show. The property must therefore be set before the signal, which is emitted
        // by hand so that no popup opens and blocks the test.
        menu->setProperty("CURITEM", QVariant::fromValue(bar->tabButton(a)));
        Q_EMIT menu->aboutToShow();
        const auto actions = menu->actions();
        // Entries are found by position: 0 opens the folder, 1 saves, 4 closes the other files and
        // 5 closes all. A new entry or separator in the menu shifts these numbers in the tests
        // below too.
        QCOMPARE(actions.at(0)->isEnabled(), openDirEnabled);
        QCOMPARE(actions.at(1)->isEnabled(), saveEnabled);
        QVERIFY(!actions.at(4)->isEnabled()); // "Close Other Files" needs two tabs
    }

    void closeAllClosesTheContextTabLast()
    {
        Strip strip(1000);
        const int a = strip.add(QStringLiteral("a.pdf"));
        const int b = strip.add(QStringLiteral("b.pdf"));
        const int c = strip.add(QStringLiteral("c.pdf"));
        nTabBar *bar = strip.bar();
        QSignalSpy close(bar, &nTabBar::ToCloseItem);
        QMenu *menu = bar->contextMenu();
        menu->setProperty("CURITEM", QVariant::fromValue(bar->tabButton(b)));
        Q_EMIT menu->aboutToShow();
        menu->actions().at(5)->trigger();
        // Nothing here acts on the requests, so all three tabs remain and the spy sees the full
        // order: the others from left to right, a and c, and then the context tab b.
        QCOMPARE(close.count(), 3);
        QCOMPARE(close.at(0).at(0).toInt(), a);
        QCOMPARE(close.at(1).at(0).toInt(), c);
        QCOMPARE(close.at(2).at(0).toInt(), b);
    }

    void keptTabStopsTheOtherCloses_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("Close Other Files") << 4;
        QTest::newRow("Close All Files") << 5;
    }
    // The user answered Cancel for the first tab: no tab after it is asked about or closed, the context tab neither.
    void keptTabStopsTheOtherCloses()
    {
        QFETCH(int, action);
        Strip strip(1000);
        const int a = strip.add(QStringLiteral("a.pdf"));
        strip.add(QStringLiteral("b.pdf"));
        const int c = strip.add(QStringLiteral("c.pdf"));
        nTabBar *bar = strip.bar();
        QList<int> asked;
        // The slot runs inside the emit, so stopClosing() takes effect before the strip goes on to
        // the next tab. A queued connection would answer too late.
        connect(bar, &nTabBar::ToCloseItem, bar, [&](int pageIndex) {
            asked << pageIndex;
            bar->stopClosing();
        });
        QMenu *menu = bar->contextMenu();
        menu->setProperty("CURITEM", QVariant::fromValue(bar->tabButton(c)));
        Q_EMIT menu->aboutToShow();
        menu->actions().at(action)->trigger();
        QCOMPARE(asked, QList<int>{a});
    }

    void tabDragsComeOnlyFromStripsOfThisProcess()
    {
        Strip source(1000);
        Strip target(1000);
        source.add(QStringLiteral("a.pdf"));
        QMimeData data;
        data.setData(QStringLiteral("NTABDRAGFLAG"), "NTABDRAGFLAG");
        QObject stranger;
        // The source of a drag is null when it comes from another application. The marker format
        // alone is therefore not enough: the source must also be a tab strip.
        QVERIFY(!nTabBar::isTabDrag(&data, nullptr));
        QVERIFY(!nTabBar::isTabDrag(&data, &stranger));
        QVERIFY(nTabBar::isTabDrag(&data, source.bar()));
        QMimeData files;
        files.setText(QStringLiteral("/docs/a.pdf"));
        QVERIFY(!nTabBar::isTabDrag(&files, source.bar()));

        // An address in the drag data is never taken for a page.
        QWidget *page = source.widget.GetTab(0);
        data.setData(QStringLiteral("Widget_ptr"), QByteArray::number(quintptr(page)));
        data.setText(QStringLiteral("/docs/a.pdf"));
        QVERIFY(!target.bar()->adoptDroppedTab(&data));
        QCOMPARE(target.widget.GetPageCount(), 0);

        // registerDraggedPage() returns the text under which adoptDroppedTab() finds the page
        // again. The plain text set above is used as the tab's path, and TITLE as its title.
        data.setData(QStringLiteral("Widget_ptr"), nTabBar::registerDraggedPage(page).toUtf8());
        data.setData(QStringLiteral("TITLE"), QStringLiteral("a.pdf").toUtf8());
        QVERIFY(target.bar()->adoptDroppedTab(&data));
        QCOMPARE(target.widget.GetPageCount(), 1);
        QCOMPARE(target.widget.GetTabTip(target.widget.GetPageIndex(page)), QStringLiteral("/docs/a.pdf"));
        // Nothing here takes the page out of the source first; adopting it does that, so the page
        // is never in two widgets at once.
        QCOMPARE(source.widget.GetPageCount(), 0);
    }

    // A tab dropped into a crowded strip of another window is put where it was dropped and shown there.
    void droppedTabScrolledIntoView()
    {
        Strip source(1000);
        Strip target(500);
        source.add(QStringLiteral("moved.pdf"));
        for (int i = 0; i < 6; ++i)
            target.add(QStringLiteral("f%1.pdf").arg(i));
        QScrollBar *scroll = target.bar()->GetBar()->horizontalScrollBar();
        QVERIFY(scroll->value() > 0);
        QWidget *page = source.widget.GetTab(0);
        QMimeData data;
        data.setData(QStringLiteral("NTABDRAGFLAG"), "NTABDRAGFLAG");
        data.setData(QStringLiteral("Widget_ptr"), nTabBar::registerDraggedPage(page).toUtf8());
        data.setData(QStringLiteral("TITLE"), QByteArrayLiteral("moved.pdf"));
        QVERIFY(target.bar()->adoptDroppedTab(&data));
        // The tab's place depends on where it was dropped, so it is looked up by page index
        // instead of by position.
        const int at = target.widget.GetPageIndex(page);
        nTabButton *moved = nullptr;
        for (nTabButton *tab : target.bar()->tabs()) {
            if (tab->GetPageIndex() == at)
                moved = tab;
        }
        QVERIFY(moved);
        QVERIFY(moved != target.bar()->tabs().last());
        // The visible part of the contents runs from the scroll value to that value plus the page
        // step. Both edges of the tab must lie within it, so a tab that is cut off does not pass.
        QVERIFY(moved->x() >= scroll->value());
        QVERIFY(moved->x() + moved->width() <= scroll->value() + scroll->pageStep());
    }

    void scrollToTabPrefersTheLeftEdge()
    {
        Strip strip(500);
        for (int i = 0; i < 6; ++i)
            strip.add(QStringLiteral("f%1.pdf").arg(i));
        nTabBar *bar = strip.bar();
        QScrollBar *scroll = bar->GetBar()->horizontalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        QVERIFY(scroll->value() > 0); // the last tab added was scrolled into view
        bar->SetCurrentTab(bar->tabs().at(0)->GetPageIndex());
        QCOMPARE(scroll->value(), 0);
        bar->SetCurrentTab(bar->tabs().at(5)->GetPageIndex());
        nTabButton *last = bar->tabs().at(5);
        // Scrolling goes just far enough to bring the tab's right edge to the edge of the view,
        // and no further than the maximum. With a step of 140 the sixth tab ends at 5 * 140 + 156
        // = 856, so a view of 418 gives 438.
        QCOMPARE(scroll->value(), qMin(scroll->maximum(), last->x() + last->width() - scroll->pageStep()));
    }
};

VYX_TEST_MAIN(tst_nTabBar)
#include "tst_ntabbar.moc"
