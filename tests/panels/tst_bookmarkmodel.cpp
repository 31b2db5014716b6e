/*
 * Tests the bookmark model and the font flag conversion on their own, without opening a document:
 * the models are built empty and filled by hand. The role and drop tests start from the same small
 * tree, A(a1,a2), B, C. The tests that move rows compare the whole tree as text through treeOf, so
 * a lost, doubled or misplaced row shows in a single comparison. Signal spies check what the model
 * reports beside what it holds. A slot ending in _data lists the rows for the slot of the same
 * name, which Qt Test runs once per row.
 */
#include "panels/bookmarks/bookmarkhandletask.h"
#include "panels/bookmarks/bookmarkitem.h"
#include "panels/bookmarks/bookmarkmodel.h"

#include "bookmarktree.h"
#include "support/testmain.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using bookmarktest::treeOf;

namespace {

// The page counts from 0; with -1 the bookmark leads to no page and the model labels it "...".
BookmarkItem *named(const QString &title, int page = 0)
{
    auto *item = new BookmarkItem(nullptr);
    item->setTitle(title);
    PDSDK_Dest dest;
    dest.page = page;
    item->setDest(dest);
    return item;
}

// A(a1,a2), B, C
void fill(BookmarkModel &model)
{
    QList<BookmarkItem *> top{named("A"), named("B"), named("C", -1)};
    model.appendRow(model.getRootItem(), top);
    QList<BookmarkItem *> children{named("a1"), named("a2")};
    model.appendRow(top.first(), children);
}

} // namespace

class tst_BookmarkModel : public QObject
{
    Q_OBJECT

private slots:
    // Test mode redirects QStandardPaths to separate locations, so a run leaves the user's own
    // settings alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void rolesAndTextSize()
    {
        BookmarkModel model({}, nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        fill(model);
        const QModelIndex a = model.index(0, 0);
        // Column 1 leads to the same item as column 0, yet it takes no edit, as the refused
        // setData below shows.
        QCOMPARE(model.index(0, 1).internalPointer(), a.internalPointer());
        // The label is the page index plus one: A on page 0 reads "1", while C on page -1 reads
        // "...".
        QCOMPARE(model.data(a, BookmarkModel::PageLabelRole).toString(), QStringLiteral("1"));
        QCOMPARE(model.data(model.index(2, 0), BookmarkModel::PageLabelRole).toString(), QStringLiteral("..."));
        QCOMPARE(model.data(a, Qt::FontRole).value<QFont>().pixelSize(), 12);

        // The spy covers both setData calls, so a count of 1 also proves that the refused one sent
        // no signal.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x"), Qt::DisplayRole));
        QVERIFY(model.setData(a, QStringLiteral("Renamed"), Qt::DisplayRole));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), (QList<int>{Qt::DisplayRole, Qt::EditRole}));

        // The starting size of 12 is the lower limit, and the loop runs until the first refusal:
        // six steps lead to 24, the upper limit.
        QVERIFY(!model.shrinkTextSize());
        int steps = 0;
        while (model.enlargeTextSize())
            ++steps;
        QCOMPARE(steps, 6);
        QCOMPARE(model.textSize(), 24);
        QCOMPARE(model.data(a, Qt::FontRole).value<QFont>().pixelSize(), 24);
    }

    // The destination row counts the children after the removal.
    void moveRowsCountsAfterRemoval()
    {
        BookmarkModel model({}, nullptr);
        QList<BookmarkItem *> top{named("a"), named("b"), named("c")};
        model.appendRow(model.getRootItem(), top);
        // Taking a out leaves b,c, and row 2 of that is the end. Qt's own moveRows convention
        // counts before the removal and would give b,a,c.
        QVERIFY(model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 2));
        QCOMPARE(treeOf(model.getRootItem()), QStringLiteral("b,c,a"));
        QVERIFY(!model.takeRow(-1, QModelIndex()));
        QVERIFY(!model.takeRow(3, QModelIndex()));
    }

    void drops_data()
    {
        QTest::addColumn<int>("dragRow");   // top-level row dragged
        QTest::addColumn<int>("targetRow"); // top-level row dropped on; -1: the top level itself
        QTest::addColumn<bool>("foreign");  // the payload comes from another model
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("moves");
        QTest::newRow("B onto C becomes its first child") << 1 << 2 << false << "A(a1,a2),C(B)" << 1;
        QTest::newRow("A with its subtree onto B") << 0 << 1 << false << "B(A(a1,a2)),C" << 1;
        QTest::newRow("between its own siblings: nothing") << 1 << -1 << false << "A(a1,a2),B,C" << 0;
        QTest::newRow("a drag from another panel") << 1 << 2 << true << "A(a1,a2),B,C" << 0;
    }

    void drops()
    {
        QFETCH(int, dragRow);
        QFETCH(int, targetRow);
        QFETCH(bool, foreign);
        QFETCH(QString, tree);
        QFETCH(int, moves);
        BookmarkModel model({}, nullptr);
        BookmarkModel other({}, nullptr);
        fill(model);
        fill(other);
        QSignalSpy moved(&model, &BookmarkModel::modelMoveRow);
        BookmarkModel &source = foreign ? other : model;
        std::unique_ptr<QMimeData> data(source.mimeData({source.index(dragRow, 0)}));
        const QModelIndex target = targetRow < 0 ? QModelIndex() : model.index(targetRow, 0);
        // The result is false even when the move was made: a Qt view that is told a move drop
        // succeeded goes on to remove the dragged rows itself.
        QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, target));
        QCOMPARE(treeOf(model.getRootItem()), tree);
        QCOMPARE(moved.count(), moves);
        if (moves)
            QCOMPARE(moved.first().at(3).toInt(), 0);
    }

    void styleFlags_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("flags");
        QTest::newRow("regular") << 400 << int(QFont::StyleNormal) << 0;
        // Italic counts 1 and bold 2, so both give 3. Bold starts above 500, and oblique counts as
        // italic.
        QTest::newRow("500 italic is italic only") << 500 << int(QFont::StyleItalic) << 1;
        QTest::newRow("501 is bold") << 501 << int(QFont::StyleNormal) << 2;
        QTest::newRow("bold oblique") << 700 << int(QFont::StyleOblique) << 3;
    }

    void styleFlags()
    {
        QFETCH(int, weight);
        QFETCH(int, style);
        QFETCH(int, flags);
        QFont font;
        font.setWeight(QFont::Weight(weight));
        font.setStyle(QFont::Style(style));
        QCOMPARE(BookmarkHandleTask::styleFlags(font), flags);
        QFont read;
        // The flags, not the exact weight, must survive the round trip through a default font.
        BookmarkHandleTask::applyStyleFlags(read, flags);
        QCOMPARE(BookmarkHandleTask::styleFlags(read), flags);
    }
};

VYX_TEST_MAIN(tst_BookmarkModel)
#include "tst_bookmarkmodel.moc"
