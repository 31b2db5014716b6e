/*
 * Drives a combo box whose rows carry check marks, and pins how pressed rows, the list of checked
 * rows and the text shown in the line edit stay in step. The checking tests hand a press straight
 * to the slot, so they need no window and no popup. Checked rows come back in row order, while the
 * shown names keep the order in which they were checked. The last two tests show a real window,
 * because they look at when the list view comes into being and what it takes from the box.
 */
#include "support/testmain.h"
#include "widgets/vyxcomboboxcheck.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// Calls the slot with the row's model index directly; no mouse event or open list is involved, so
// a failure points at the slot's own handling.
void press(VyxComboBoxCheck &box, int row)
{
    box.slotCurrentIndexPressed(box.itemModel()->index(row, 0));
}

} // namespace

class tst_VyxComboBoxCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends QStandardPaths to separate test locations, so a run does not touch the
    // user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void multipleChoiceKeepsOneChecked();
    void checkedRowsAndShownOrder();
    void setCheckedItemDoesNotDuplicate();
    void similarNamesStayApart();
    void clearState();
    void exclusiveMode();
    void shownTextSurvivesSelection();
    void itemHeights();
    void listMadeAtFirstPopup();
    void styleSheetFontReachesTheLaterList();
};

void tst_VyxComboBoxCheck::multipleChoiceKeepsOneChecked()
{
    VyxComboBoxCheck box;
    box.addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
    QSignalSpy refused(&box, &VyxComboBoxCheck::checkOneLanguages);
    press(box, 1);
    QCOMPARE(box.currentText(), QStringLiteral("Y"));
    press(box, 0);
    // Names are joined in the order they were checked: row 1 and then row 0 gives "Y,X", not
    // "X,Y".
    QCOMPARE(box.currentText(), QStringLiteral("Y,X"));
    // X is still checked here, so Y may be unchecked and nothing is refused.
    press(box, 1);
    QCOMPARE(box.currentText(), QStringLiteral("X"));
    QCOMPARE(refused.count(), 0);
    // The last checked item cannot be unchecked.
    press(box, 0);
    QCOMPARE(box.currentText(), QStringLiteral("X"));
    QVERIFY(box.isItemChecked(0));
    QCOMPARE(refused.count(), 1);
}

void tst_VyxComboBoxCheck::checkedRowsAndShownOrder()
{
    VyxComboBoxCheck box;
    box.addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
    press(box, 2);
    press(box, 0);
    // Row numbers come back as strings sorted by row, although row 2 was pressed first; the names
    // on the next line keep the press order.
    QCOMPARE(box.getCheckedItem(), (QStringList{"0", "2"}));
    QCOMPARE(box.getCheckedStringList(), (QStringList{"Z", "X"}));
}

void tst_VyxComboBoxCheck::setCheckedItemDoesNotDuplicate()
{
    VyxComboBoxCheck box;
    box.addItems({QStringLiteral("English"), QStringLiteral("French")});
    box.setCheckedItem(1);
    box.setCheckedItem(0);
    // Row 1 is checked already: unlike a press, this call must not toggle it, add "French" a
    // second time or move it behind "English".
    box.setCheckedItem(1);
    QCOMPARE(box.currentText(), QStringLiteral("French,English"));
    box.setCheckedItem(5); // no such row
    QCOMPARE(box.getCheckedItem(), (QStringList{"0", "1"}));
}

void tst_VyxComboBoxCheck::similarNamesStayApart()
{
    // One name inside another must not be taken for it.
    VyxComboBoxCheck box;
    // The longer name is checked first, so a plain text search for "Chinese" in the shown text
    // would find it before row 1 was ever pressed.
    box.addItems({QStringLiteral("Chinese Traditional"), QStringLiteral("Chinese")});
    press(box, 0);
    press(box, 1);
    QCOMPARE(box.getCheckedStringList(), (QStringList{"Chinese Traditional", "Chinese"}));
    // Unchecking must take out the whole entry; cutting the first match of "Chinese" would damage
    // "Chinese Traditional" instead.
    press(box, 1);
    QCOMPARE(box.currentText(), QStringLiteral("Chinese Traditional"));
}

void tst_VyxComboBoxCheck::clearState()
{
    VyxComboBoxCheck box;
    box.addItems({QStringLiteral("X"), QStringLiteral("Y")});
    press(box, 0);
    press(box, 1);
    // Clearing goes down to no checked row at all, which presses cannot do, and leaves the rows
    // themselves in place.
    box.clearState();
    QVERIFY(box.getCheckedItem().isEmpty());
    QCOMPARE(box.currentText(), QString());
    // A name left over from before the clear would show up here, joined to "Y".
    press(box, 1);
    QCOMPARE(box.currentText(), QStringLiteral("Y"));
    QCOMPARE(box.count(), 2);
}

void tst_VyxComboBoxCheck::exclusiveMode()
{
    VyxComboBoxCheck box;
    box.setExclusive(true);
    box.addItems({QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("200%")});
    press(box, 1);
    QCOMPARE(box.getCheckedItem(), QStringList{"1"});
    // In this mode the current index follows the checked row, and the text is that row's own.
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(box.currentText(), QStringLiteral("100%"));
    press(box, 2);
    press(box, 2); // pressing the checked item keeps it the one
    QCOMPARE(box.getCheckedItem(), QStringList{"2"});
    QCOMPARE(box.currentText(), QStringLiteral("200%"));
}

void tst_VyxComboBoxCheck::shownTextSurvivesSelection()
{
    // The combo box selects the released item on its own; the joined text comes back.
    VyxComboBoxCheck box;
    box.addItems({QStringLiteral("X"), QStringLiteral("Y")});
    press(box, 0);
    press(box, 1);
    box.setCurrentIndex(0);
    QCOMPARE(box.currentText(), QStringLiteral("X,Y"));
    // The line edit lets the box show text that belongs to no single row; read-only keeps typing
    // from putting it out of step with the check marks.
    QVERIFY(box.lineEdit()->isReadOnly());
}

void tst_VyxComboBoxCheck::itemHeights()
{
    VyxComboBoxCheck box;
    box.addItems({QStringLiteral("X")});
    auto *delegate = qobject_cast<VyxComboBoxCheckDelegate *>(box.listView()->itemDelegate());
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    option.widget = box.listView();
    QCOMPARE(delegate->sizeHint(option, box.itemModel()->index(0, 0)).height(), 28);
    // The same delegate object must answer 30 instead of 28 from here on, so a change of mode has
    // to reach a delegate that already exists.
    box.setExclusive(true);
    QCOMPARE(delegate->sizeHint(option, box.itemModel()->index(0, 0)).height(), 30);

    // This box accepts the same call but reports no checked row.
    OcrConvertComboBox plain;
    plain.addItems({QStringLiteral("X")});
    plain.setCheckedItem(0);
    QVERIFY(plain.getCheckedItem().isEmpty());
}

// The list is made when it first drops down, with the box's delegate and width, and a press in it checks the item.
void tst_VyxComboBoxCheck::listMadeAtFirstPopup()
{
    QWidget window;
    auto *box = new VyxComboBoxCheck(&window);
    box->setListWidth(128);
    box->addItems({QStringLiteral("X"), QStringLiteral("Y")});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A view may be missing or be another one; the object name is what tells the box's own list
    // apart.
    QVERIFY(!box->view() || box->view()->objectName() != QStringLiteral("VyxComboBoxCheckMenu"));

    box->showPopup();
    QListView *list = box->listView();
    QCOMPARE(box->view(), list);
    QCOMPARE(list->width(), 128);
    QVERIFY(qobject_cast<VyxComboBoxCheckDelegate *>(list->itemDelegate()));
    // Emitted by hand, so this checks the connection from the new list to the box, not mouse
    // handling.
    Q_EMIT list->pressed(box->itemModel()->index(1, 0));
    QCOMPARE(box->getCheckedItem(), QStringList{QStringLiteral("1")});
    QCOMPARE(box->currentText(), QStringLiteral("Y"));
    box->hidePopup();
}

// A style sheet's font makes no list before the first popup; the popup made then has it, and a size hint asked
// before the font came follows it.
void tst_VyxComboBoxCheck::styleSheetFontReachesTheLaterList()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("VyxComboBoxCheck { font-size: 30px; }"));
    auto *box = new VyxComboBoxCheck(&window);
    box->addItems({QStringLiteral("Wide entry"), QStringLiteral("Y")});
    auto *measured = new VyxComboBoxCheck(&window);
    measured->move(0, 100);
    measured->addItems({QStringLiteral("Wide entry"), QStringLiteral("Y")});
    // QComboBox caches its size hint, so asking now fills the cache that the style sheet's font
    // must later invalidate.
    const QSize hintBefore = measured->sizeHint();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(box->font().pixelSize(), 30);
    // The search goes through all descendants, so a list inside a popup container would be found
    // as well.
    QVERIFY(!box->findChild<QAbstractItemView *>());
    QVERIFY2(measured->sizeHint().height() > hintBefore.height(), qPrintable(QString::number(hintBefore.height())));
    // A font set on a box already measured, before any list, still changes its size hint.
    QWidget plain;
    // The parent has no style sheet here, so the font set below is not overridden by one.
    auto *shown = new VyxComboBoxCheck(&plain);
    shown->addItems({QStringLiteral("Wide entry")});
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    const QSize shownHint = shown->sizeHint();
    QFont larger = shown->font();
    larger.setPixelSize(60);
    shown->setFont(larger);
    QVERIFY(shown->sizeHint().height() > shownHint.height());

    box->showPopup();
    QListView *list = box->listView();
    // The popup that holds the list has the box's font, as when QComboBox gives it.
    QCOMPARE(list->parentWidget()->font().pixelSize(), 30);
    box->hidePopup();
}

VYX_TEST_MAIN(tst_VyxComboBoxCheck)
#include "tst_vyxcomboboxcheck.moc"
