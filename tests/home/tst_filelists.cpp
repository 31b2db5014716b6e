/*
 * Tests the file list model, its two sort orders and the list view template on records built in
 * memory. Each test fills a model through setDataList, changes it or sends events to a view, then
 * compares the file names in row order, the signals seen by spies, or what the delegate painted.
 * The view tests use real shown windows, so they wait for exposure and layout before they measure.
 * Geometry rests on the delegate's fixed row height of 40 pixels. The test class has no members,
 * so each test builds its own model or view.
 */
#include "home/filelistorder.h"
#include "home/listmodeldata.h"
#include "home/listviewt.h"
#include "support/testmain.h"

#include <QAbstractItemModelTester>
#include <QCursor>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

class TestModel : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};

// The smallest delegate a file list takes: it only needs to know its view.
class TestDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the pointer without owning it; viewBehaviour compares it with the view to prove that
    // the view handed itself over.
    void setView(QListView *view) { m_view = view; }
    // The height of 40 is what the pointer positions and the scroll tests calculate with; changing
    // it breaks their expected rows.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 40}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view sets State_MouseOver on the row it takes to be under the pointer, so noting the
        // name here shows which row really got the hover look.
        if (option.state & QStyle::State_MouseOver)
            hovered << index.data(Qt::UserRole).value<CloudFilePropInfo>().fileShowName;
        QStyledItemDelegate::paint(painter, option, index);
    }
    QListView *m_view = nullptr;
    // Mutable because paint() is const. Every paint appends, so the list must be cleared before a
    // repaint whose result matters.
    mutable QStringList hovered;
};

using TestView = ListViewT<CloudFilePropInfo, TestModel, TestDelegate>;

// Times are given as ages in days: a larger number means older. The order tests use type 1 for a
// folder and type 0 for a file.
CloudFilePropInfo record(const QString &name, int type = 0, bool pinned = false, int openedDaysAgo = 0,
                         int createdDaysAgo = 0)
{
    // A fixed base instead of the current time: equal ages give equal times, and no result depends
    // on when the test runs.
    const QDateTime base(QDate(2026, 12, 1), QTime(12, 0));
    CloudFilePropInfo r;
    r.fileShowName = name;
    r.type = type;
    r.pinned = pinned;
    r.openTime = base.addDays(-openedDaysAgo);
    r.createdAt = base.addDays(-createdDaysAgo);
    return r;
}

QStringList names(const ListModelData<CloudFilePropInfo> &model)
{
    QStringList result;
    for (const CloudFilePropInfo &r : model.m_dataList)
        result << r.fileShowName;
    return result;
}

// The rows painted with the hover look.
QString hoveredRows(TestView &view)
{
    // Clearing first drops names from earlier paints. repaint() paints before it returns, so the
    // list is complete when joined. Two hovered rows would give "a,b", so a match with one name
    // also proves that no other row has the look.
    view.listDelegate()->hovered.clear();
    view.viewport()->repaint();
    return view.listDelegate()->hovered.join(QLatin1Char(','));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table first, and the
// slot of the same name without the suffix then runs once per row, reading the columns with
// QFETCH.
class tst_FileLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every change the pages make keeps the model consistent for its views, and out-of-range calls change nothing.
    void modelUnderTester()
    {
        TestModel model;
        // Attached while the model is still empty, so it checks the signals and indexes of every
        // change below and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.setDataList({record("a"), record("b"), record("c")});
        QCOMPARE(model.rowCount(), 3);
        // A row has no children. A list model that returned 3 here too would look like an endless
        // tree to its views.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QCOMPARE(model.columnCount(), 1);
        QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
        QCOMPARE(model.data(model.index(1, 0), Qt::UserRole).value<CloudFilePropInfo>().fileShowName, "b");
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(QModelIndex()) & Qt::ItemIsEditable));
        // Valid rows are 0 to 2, so -1 and 3 are the nearest misses on each side; both must give a
        // default record.
        QCOMPARE(model.dataAt(-1).fileShowName, QString());
        QCOMPARE(model.dataAt(3).fileShowName, QString());

        model.removeData(-1);
        model.removeData(3);
        model.updateData(3, record("x"));
        // The spies were there before setDataList, so this also shows that filling the model emits
        // neither signal.
        QCOMPARE(changed.size() + removed.size(), 0);

        model.updateData(1, record("B"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 0));
        model.removeData(0);
        QCOMPARE(names(model), (QStringList{"B", "c"}));

        // Drops the signal of the update above, so that the count below belongs to refreshAll
        // alone.
        changed.clear();
        model.refreshAll();
        QCOMPARE(changed.size(), 1); // one signal for all rows
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 0));

        // Appends and inserts announce exactly the rows they add; nothing for none.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.appendData({});
        model.appendData({record("d"), record("e")});
        model.insertData(0, record("a"));
        // A position past the end appends: z lands after e, at row 5.
        model.insertData(99, record("z"));
        QCOMPARE(names(model), (QStringList{"a", "B", "c", "d", "e", "z"}));
        // Four calls but three signals, as the empty append must stay silent.
        QCOMPARE(inserted.size(), 3);
        // Arguments 1 and 2 of rowsInserted are the first and last new row. B and c held rows 0
        // and 1, so d and e take 2 and 3.
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(inserted.at(0).at(2).toInt(), 3);

        model.clearData();
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        model.sortData(sortLess);
        QCOMPARE(layout.size(), 1); // an empty list still announces its new order
        model.refreshAll();
    }

    void orders_data()
    {
        QTest::addColumn<QList<CloudFilePropInfo>>("records");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("cloud");
        // The file has every advantage, pinned and 0 days old against 90, yet the folder goes
        // first in both orders.
        QTest::newRow("folder before file whatever the times")
            << QList<CloudFilePropInfo>{record("file", 0, true, 0, 0), record("folder", 1, false, 90, 90)}
            << QStringList{"folder", "file"} << QStringList{"folder", "file"};
        QTest::newRow("pinned old before fresh")
            << QList<CloudFilePropInfo>{record("fresh", 0, false, 0, 0), record("pinned", 0, true, 30, 30)}
            << QStringList{"pinned", "fresh"} << QStringList{"pinned", "fresh"};
        // "old" is pinned and was opened today, but was created 10 days ago against 1 for "new".
        // Neither the pin nor the opening time counts between folders.
        QTest::newRow("folders by creation only")
            << QList<CloudFilePropInfo>{record("old", 1, true, 0, 10), record("new", 1, false, 9, 1)}
            << QStringList{"new", "old"} << QStringList{"new", "old"};
        // The only case where the orders differ: sortLess compares the opening, 1 day ago against
        // 5, and sortLessCustom the creation, 2 days ago against 20.
        QTest::newRow("files: opened vs created")
            << QList<CloudFilePropInfo>{record("openedLately", 0, false, 1, 20), record("createdLately", 0, false, 5, 2)}
            << QStringList{"openedLately", "createdLately"} << QStringList{"createdLately", "openedLately"};
    }
    void orders()
    {
        QFETCH(QList<CloudFilePropInfo>, records);
        QFETCH(QStringList, recent);
        QFETCH(QStringList, cloud);
        TestModel model;
        model.setDataList(records);
        model.sortData(sortLess);
        QCOMPARE(names(model), recent);
        // Restores the input order, so the second sort does not start from the result of the
        // first.
        model.setDataList(records);
        model.sortData(sortLessCustom);
        QCOMPARE(names(model), cloud);
        // Strict: nothing goes before itself.
        for (const CloudFilePropInfo &r : records)
            QVERIFY(!sortLess(r, r) && !sortLessCustom(r, r));
    }

    // Return and Enter never reach the list; scroll bars work only while the pointer is over it; the gradient labels
    // lie over the top and bottom 4 pixel rows.
    void viewBehaviour()
    {
        TestView view;
        view.listModel()->setDataList({record("a"), record("b")});
        QCOMPARE(view.listDelegate()->m_view, &view);
        QCOMPARE(view.model(), view.listModel());
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setCurrentIndex(view.model()->index(0, 0));
        QSignalSpy activated(&view, &QAbstractItemView::activated);
        // A plain QAbstractItemView can answer these keys with activated, so the spy would notice
        // one that got through.
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Enter);
        QCOMPARE(activated.size(), 0);
        // Other keys must still work, so the filter may not swallow them all.
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.currentIndex().row(), 1);

        QVERIFY(view.verticalScrollBar()->isEnabled());
        QEvent leave(QEvent::Leave);
        // sendEvent delivers at once, so the bars can be checked without waiting.
        QApplication::sendEvent(&view, &leave);
        QVERIFY(!view.verticalScrollBar()->isEnabled());
        QVERIFY(!view.horizontalScrollBar()->isEnabled());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&view, &enter);
        QVERIFY(view.verticalScrollBar()->isEnabled());

        view.resize(320, 240);
        // In a view 240 high the lower label starts at 240 - 4 = 236. The resize may take effect
        // later, hence the retry; once it has, the upper label is compared directly.
        QTRY_COMPARE(view.findChild<QLabel *>("bottomGradient")->geometry(), QRect(0, 236, 320, 4));
        QCOMPARE(view.findChild<QLabel *>("topGradient")->geometry(), QRect(0, 0, 320, 4));
    }

    // When the rows change under a still pointer, the hover look goes to the row now under it, and the selection
    // stays with its file or goes with it. Rows of 40 pixels; four rows a to d fill 160 of 200 pixels.
    void marksAfterTheRowsChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<int>("pointerRow");
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QString>("hoveredAfter");
        // d moves from row 3 to row 0 and stays selected, while a arrives at row 3 under the
        // pointer.
        QTest::newRow("re-sorted") << "sort" << 3 << 3 << QStringList{"d", "c", "b", "a"} << "d" << "a";
        // Three rows fill 120 pixels and the pointer stands at 3 * 40 + 20 = 140, below the last
        // one, so no row is hovered. The selection goes with b.
        QTest::newRow("selected row removed") << "remove" << 1 << 3 << QStringList{"a", "c", "d"} << "" << "";
        // The pointer at y 60 was over b; z pushes every row down by one, so a is there now, and
        // the selected c moves to row 3.
        QTest::newRow("row inserted above") << "insert" << 2 << 1 << QStringList{"z", "a", "b", "c", "d"} << "c"
                                            << "a";
    }
    void marksAfterTheRowsChange()
    {
        QFETCH(QString, change);
        QFETCH(int, selectedRow);
        QFETCH(int, pointerRow);
        TestView view;
        view.listModel()->setDataList({record("a"), record("b"), record("c"), record("d")});
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!view.visualRect(view.model()->index(3, 0)).isEmpty());
        view.setCurrentIndex(view.model()->index(selectedRow, 0));
        // From outside first: a move to where the pointer already is would not reach the view.
        QCursor::setPos(view.mapToGlobal(QPoint(-30, -30)));
        QCursor::setPos(view.viewport()->mapToGlobal(QPoint(100, pointerRow * 40 + 20)));
        // The hover must first be seen on the old row, otherwise the check after the change could
        // pass or fail for the wrong reason. The move arrives through the event loop, hence the
        // retry.
        QTRY_COMPARE(hoveredRows(view), names(*view.listModel()).at(pointerRow));

        if (change == "sort")
            view.listModel()->sortData([](const CloudFilePropInfo &a, const CloudFilePropInfo &b) {
                return a.fileShowName > b.fileShowName;
            });
        else if (change == "remove")
            view.listModel()->removeData(selectedRow);
        else
            view.listModel()->insertData(0, record("z"));

        QFETCH(QStringList, rowsAfter);
        QFETCH(QString, selectedAfter);
        QFETCH(QString, hoveredAfter);
        QCOMPARE(names(*view.listModel()), rowsAfter);
        QStringList selected;
        for (const QModelIndex &index : view.selectionModel()->selectedIndexes())
            selected << index.data(Qt::UserRole).value<CloudFilePropInfo>().fileShowName;
        QCOMPARE(selected.join(QLatin1Char(',')), selectedAfter);
        // The pointer has not moved since the change, so the view itself must work out the new
        // row. Each retry repaints and collects afresh.
        QTRY_COMPARE(hoveredRows(view), hoveredAfter);
    }

    // Drag auto-scroll is off, yet a key that moves the current row scrolls the view to it. Twenty rows of 40
    // pixels in a view 200 pixels high; the view starts at its top or its bottom.
    void keysBringTheCurrentRowIntoView_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<bool>("fromBottom");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expectedRow"); // -1: any row further down
        // Rows 0 to 4 fill the 200 pixels exactly, so row 5 starts just out of sight.
        QTest::newRow("Down past the bottom edge") << 4 << false << int(Qt::Key_Down) << 0 << 5;
        QTest::newRow("End") << 0 << false << int(Qt::Key_End) << 0 << 19;
        QTest::newRow("Ctrl+End") << 0 << false << int(Qt::Key_End) << int(Qt::ControlModifier) << 19;
        QTest::newRow("Page Down") << 3 << false << int(Qt::Key_PageDown) << 0 << -1;
        // Twenty rows are 800 pixels high; scrolled to the bottom, rows 15 to 19 show, and row 14
        // lies just above the edge.
        QTest::newRow("Up past the top edge") << 15 << true << int(Qt::Key_Up) << 0 << 14;
        QTest::newRow("Home") << 19 << true << int(Qt::Key_Home) << 0 << 0;
    }
    void keysBringTheCurrentRowIntoView()
    {
        QFETCH(int, startRow);
        QFETCH(bool, fromBottom);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expectedRow);
        QList<CloudFilePropInfo> records;
        for (int i = 0; i < 20; ++i)
            records << record(QStringLiteral("f%1").arg(i));
        TestView view;
        view.listModel()->setDataList(records);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Until the rows are laid out the scroll range is 0, and scrollToBottom would have nowhere
        // to go.
        QTRY_VERIFY(view.verticalScrollBar()->maximum() > 0);
        QVERIFY(!view.hasAutoScroll());
        view.setCurrentIndex(view.model()->index(startRow, 0));
        // Done after setting the current row, so the start position holds even if that call
        // scrolled the view.
        if (fromBottom)
            view.scrollToBottom();
        else
            view.scrollToTop();
        QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const int row = view.currentIndex().row();
        if (expectedRow < 0)
            QVERIFY2(row > startRow, qPrintable(QString::number(row)));
        else
            QCOMPARE(row, expectedRow);
        // visualRect is in viewport coordinates, and contains() asks for the whole row: one cut
        // off at an edge fails.
        const QRect shown = view.visualRect(view.currentIndex());
        QVERIFY2(view.viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("row %1 at y %2, viewport %3 high")
                                .arg(row)
                                .arg(shown.top())
                                .arg(view.viewport()->height())));
    }

    // A scroll bar shows only when there is something to scroll: rows of 40 pixels in a view 200 pixels high.
    void scrollBarsWhenNeeded_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("vertical");
        // Two rows need 80 of the 200 pixels; the twenty of the next case need 800.
        QTest::newRow("a few entries") << 2 << false;
        QTest::newRow("more than fit") << 20 << true;
    }
    void scrollBarsWhenNeeded()
    {
        QFETCH(int, rows);
        QFETCH(bool, vertical);
        QList<CloudFilePropInfo> records;
        for (int i = 0; i < rows; ++i)
            records << record(QStringLiteral("f%1").arg(i));
        TestView view;
        view.listModel()->setDataList(records);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The rows are laid out, and the bars set, after the view shows.
        QTRY_VERIFY(!view.visualRect(view.model()->index(rows - 1, 0)).isEmpty());
        QTRY_COMPARE(view.verticalScrollBar()->isVisible(), vertical);
        // Rows are 200 wide in a view of 300, so there is nothing to scroll sideways, even beside
        // a vertical bar.
        QVERIFY(!view.horizontalScrollBar()->isVisible());
    }
};

VYX_TEST_MAIN(tst_FileLists)
#include "tst_filelists.moc"
