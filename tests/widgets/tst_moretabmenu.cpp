/*
 * Checks a menu that shows its entries as rows of a QListWidget, held by the menu's list action.
 * Rows are added, inserted and removed through the menu; the sizing tests then call UpdateList()
 * and read the sizes of list and menu. A click is imitated by making a row current and calling
 * OnListClicked(), which reports the row through ToTriggered.
 */
#include "support/testmain.h"
#include "widgets/moretabmenu.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class tst_MoreTabMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void emptyListSizes()
    {
        MoreTabMenu menu;
        menu.listAction()->UpdateList();
        // Without rows the list has a width but no height, and the menu adds 16 in each direction:
        // 146 + 16 = 162 and 0 + 16 = 16.
        QCOMPARE(menu.listAction()->listWidget()->size(), QSize(146, 0));
        QCOMPARE(menu.size(), QSize(162, 16));
    }

    void shortTitlesCountAsTwoHundred()
    {
        MoreTabMenu menu;
        menu.nAddAction(QStringLiteral("a.pdf"));
        menu.nAddAction(QStringLiteral("b.pdf"));
        menu.listAction()->UpdateList();
        // Two rows make 68, so each is 34 high, and the menu again adds 16 both ways.
        QCOMPARE(menu.listAction()->listWidget()->size(), QSize(254, 68));
        QCOMPARE(menu.size(), QSize(270, 84));
    }

    void tallListScrollsAndNarrowsTheMenuMargin()
    {
        MoreTabMenu menu;
        for (int i = 0; i < 15; ++i)
            menu.nAddAction(QStringLiteral("file %1.pdf").arg(i));
        menu.listAction()->UpdateList();
        QListWidget *list = menu.listAction()->listWidget();
        // Fifteen rows of 34 would need 510, so the list stops at 500. The menu then adds only 10
        // to the width but still 16 to the height, giving 516.
        QCOMPARE(list->height(), 500);
        QCOMPARE(menu.width(), list->width() + 10);
        QCOMPARE(menu.height(), 516);
    }

    void wideTitleIsElidedButKeepsItsTooltip()
    {
        MoreTabMenu menu;
        const QString title = QString(200, QLatin1Char('W')) + QStringLiteral(".pdf");
        QListWidgetItem *row = menu.nAddAction(title);
        menu.listAction()->UpdateList();
        QVERIFY(row->text() != title);
        // U+2026 is the ellipsis character that takes the place of the cut part; the tooltip keeps
        // the full title.
        QVERIFY(row->text().contains(QChar(0x2026)));
        QCOMPARE(row->toolTip(), title);
        QCOMPARE(menu.listAction()->listWidget()->width(), 318);
        // The next sizing measures the full title again.
        menu.listAction()->UpdateList();
        QCOMPARE(row->toolTip(), title);
    }

    void insertAndRemoveKeepOrder()
    {
        MoreTabMenu menu;
        // A negative position is refused and adds no row, as the count of 4 below confirms.
        QCOMPARE(menu.nInsertAction(-1, QStringLiteral("x")), nullptr);
        QListWidgetItem *a = menu.nAddAction(QStringLiteral("a"));
        QListWidgetItem *b = menu.nAddAction(QStringLiteral("b"));
        QListWidgetItem *c = menu.nAddAction(QStringLiteral("c"));
        QListWidgetItem *first = menu.nInsertAction(0, QStringLiteral("first"));
        // A position past the end appends the row.
        QListWidgetItem *last = menu.nInsertAction(99, QStringLiteral("last"));
        menu.nRemoveAction(b);
        // A null row is accepted and removes nothing.
        menu.nRemoveAction(nullptr);
        QListWidget *list = menu.listAction()->listWidget();
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(0), first);
        QCOMPARE(list->item(1), a);
        QCOMPARE(list->item(2), c);
        QCOMPARE(list->item(3), last);
    }

    void clickingAVisibleRowReportsIt()
    {
        MoreTabMenu menu;
        QListWidgetItem *row = menu.nAddAction(QStringLiteral("a.pdf"));
        QSignalSpy triggered(&menu, &MoreTabMenu::ToTriggered);
        QListWidget *list = menu.listAction()->listWidget();
        list->setCurrentItem(row);
        menu.listAction()->OnListClicked();
        QCOMPARE(triggered.count(), 0); // the list is not shown
        menu.popup(QPoint(10, 10));
        QTRY_VERIFY(menu.isVisible());
        // Found by its object name among the menu's children, so the lookup depends on that name.
        QListWidget *shown = menu.findChild<QListWidget *>(QStringLiteral("MoreMenuList"));
        QVERIFY(shown);
        shown->setCurrentItem(row);
        menu.listAction()->OnListClicked();
        QCOMPARE(triggered.count(), 1);
        // The signal carries the row as an untyped pointer, so the addresses are compared.
        QCOMPARE(triggered.at(0).at(0).value<void *>(), static_cast<void *>(row));
        QVERIFY(!menu.isVisible());
    }
};

VYX_TEST_MAIN(tst_MoreTabMenu)
#include "tst_moretabmenu.moc"
