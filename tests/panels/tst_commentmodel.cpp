/*
 * Checks how comments are grouped, sorted, searched and filtered without opening a document. Small
 * Specs become comment items, the items go into a CommentModel, and shown() turns what a
 * CommentSortFilterProxyModel lets through into one string to compare. The proxy gets its source
 * and sort order before the items arrive, and applyFilter() follows the choice of mode and
 * criteria. The remaining tests cover the chips of CommentFilter and the arithmetic of FlowLayout.
 * Items given to a model are left to it, while those shown just to a CommentFilter are deleted by
 * the test.
 */
#include "panels/comments/commentfilter.h"
#include "panels/comments/commentitem.h"
#include "panels/comments/commentmodel.h"
#include "panels/comments/commentsortfilterproxymodel.h"
#include "support/testmain.h"
#include "widgets/flowlayout.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

namespace {

struct Spec
{
    // Counts from 0, while group titles count from 1: page 2 appears under "Page 3".
    int page = 0;
    QString author;
    // An empty text parses to an invalid date, which is how the undated comments are made.
    QString modified; // "yyyy-MM-dd HH:mm"
    // A plain int lets the tables write numbers; item() casts it back. The 7 they use comes out as
    // "Rectangle" in filterChips.
    int type = vyx::AnnotRectangle;
    // An invalid QColor() stands for a comment without a colour.
    QColor color = Qt::red;
    QString contents;
};

// Raised before use and never reset, so handles are distinct over the whole run and none is null.
int g_handle = 0;

CommentItem *item(const Spec &spec)
{
    auto *item = new CommentItem;
    item->setCommentItemIndex(CommentItem::CommentLevel);
    auto record = QSharedPointer<vyx::AnnotData>::create();
    // A number dressed up as a pointer: it identifies the record and must not be dereferenced.
    record->handle = reinterpret_cast<void *>(quintptr(++g_handle));
    record->pageIndex = spec.page;
    record->author = spec.author;
    record->type = vyx::AnnotationType(spec.type);
    record->color = spec.color;
    record->contents = spec.contents;
    record->modifyTime = QDateTime::fromString(spec.modified, QStringLiteral("yyyy-MM-dd HH:mm"));
    // Both dates come from one text, so sorting by creation and searching by modification see the
    // same value.
    record->createTime = record->modifyTime;
    item->setData(record);
    return item;
}

// Keeps the order of the specs. The pointers belong to the caller until a model is given them.
QList<CommentItem *> items(const QList<Spec> &specs)
{
    QList<CommentItem *> out;
    for (const Spec &spec : specs)
        out << item(spec);
    return out;
}

// "title(count)" of every group row the proxy shows, in its order, with the visible comments' texts.
QString shown(const QAbstractItemModel &proxy)
{
    QStringList groups;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        const QModelIndex group = proxy.index(row, 0);
        QStringList texts;
        // Asks the proxy for the child count, so rows it filters out are missing here.
        for (int child = 0; child < proxy.rowCount(group); ++child)
            texts << proxy.index(child, 0, group).data().toString();
        // A group that is visible without any visible comment reads "Page 2[]", which keeps it
        // apart from a hidden group.
        groups << QStringLiteral("%1[%2]").arg(group.data().toString(), texts.join(QLatin1Char(',')));
    }
    return groups.join(QLatin1Char(' '));
}

} // namespace

// Test columns and QFETCH pass their values through the meta-type system, which has to know this
// list type.
Q_DECLARE_METATYPE(QList<Spec>)

class tst_CommentModel : public QObject
{
    Q_OBJECT

private slots:
    void grouping_data();
    void grouping();
    void addAndRemoveRows();
    void search_data();
    void search();
    void filter_data();
    void filter();
    void clearedFilterKeepsFileOrder();
    void filterChips();
    void checkedColorChipLooksChecked();
    void flowLayoutWraps();
};

void tst_CommentModel::grouping_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QList<Spec>>("specs");
    QTest::addColumn<QString>("expected");

    QTest::newRow("by page, titles count from 1")
        << int(CommentModel::ByPage)
        << QList<Spec>{{2, "a", "2024-01-01 10:00", 7, Qt::red, "x"}, {0, "a", "2024-01-01 10:00", 7, Qt::red, "y"}}
        << "Page 1[y] Page 3[x]";
    // Case is ignored for the order but not for the identity of a group: Alice comes before bob,
    // while bob and Bob stay separate.
    QTest::newRow("authors differing in case make two groups, next to each other")
        << int(CommentModel::ByAuthor)
        << QList<Spec>{{0, "bob", "2024-01-01 10:00", 7, Qt::red, "1"},
                       {0, "Alice", "2024-01-01 11:00", 7, Qt::red, "2"},
                       {0, "Bob", "2024-01-01 12:00", 7, Qt::red, "3"}}
        << "Alice[2] bob[1] Bob[3]";
    // 23:59 and 00:01 of 5 March share a group because the day alone decides. Inside it the time
    // sorts, so "early" comes first although it was loaded second.
    QTest::newRow("same day at different hours is one date group")
        << int(CommentModel::ByDate)
        << QList<Spec>{{0, "a", "2024-03-05 23:59", 7, Qt::red, "late"},
                       {1, "a", "2024-03-05 00:01", 7, Qt::red, "early"},
                       {0, "a", "2024-03-04 12:00", 7, Qt::red, "before"}}
        << "2024/03/04[before] 2024/03/05[early,late]";
    // One highlight comes before two ovals: the smaller group leads. The highlight has no contents
    // and shows its type name instead.
    QTest::newRow("type groups by their number of comments")
        << int(CommentModel::ByType)
        << QList<Spec>{{0, "a", "2024-01-01 10:00", vyx::AnnotOval, Qt::red, "o1"},
                       {0, "a", "2024-01-01 11:00", vyx::AnnotOval, Qt::red, "o2"},
                       {0, "a", "2024-01-01 12:00", vyx::AnnotHighlight, Qt::red, ""}}
        << "Highlight[Highlight] Oval[o1,o2]";
    // Comments without a creation date compare equal: they stay in the order they were loaded in.
    QTest::newRow("undated comments of a page keep their order")
        << int(CommentModel::ByPage)
        << QList<Spec>{{0, "a", "", 7, Qt::red, "1"}, {1, "a", "", 7, Qt::red, "x"},
                       {0, "b", "", 7, Qt::red, "2"}, {0, "c", "", 7, Qt::red, "3"}}
        << "Page 1[1,2,3] Page 2[x]";
    // The undated comments span two pages, so the page must not be used to break the tie either.
    QTest::newRow("undated comments of an author keep their order")
        << int(CommentModel::ByAuthor)
        << QList<Spec>{{0, "a", "", 7, Qt::red, "1"}, {0, "a", "", 7, Qt::red, "2"},
                       {1, "a", "", 7, Qt::red, "3"}, {1, "a", "", 7, Qt::red, "4"}}
        << "a[1,2,3,4]";
}

void tst_CommentModel::grouping()
{
    QFETCH(int, flag);
    QFETCH(QList<Spec>, specs);
    QFETCH(QString, expected);
    CommentModel model(nullptr);
    CommentSortFilterProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    // Called before there are any items: a QSortFilterProxyModel that was never sorted keeps the
    // source order. The expected strings are written for this descending call.
    proxy.sort(0, Qt::DescendingOrder);
    model.setItems(items(specs));
    // The items are already loaded by page at this point, so this regroups existing rows.
    model.setDisplayFlag(CommentModel::DisplayFlag(flag));
    QCOMPARE(shown(proxy), expected);
    // Through another grouping and back: the same items, regrouped.
    model.setDisplayFlag(flag == CommentModel::ByPage ? CommentModel::ByType : CommentModel::ByPage);
    model.setDisplayFlag(CommentModel::DisplayFlag(flag));
    QCOMPARE(shown(proxy), expected);
}

void tst_CommentModel::addAndRemoveRows()
{
    CommentModel model(nullptr);
    model.setItems(
        items({{0, "a", "2024-01-01 10:00", 7, Qt::red, "one"}, {0, "a", "2024-01-01 10:00", 7, Qt::red, "two"}}));
    QCOMPARE(model.rowCount(), 1);
    // All items are on one page, and the map lists the newest first, so the last value is the
    // first one inserted, "one".
    const QSharedPointer<vyx::AnnotData> first = model.getItems().values().constLast()->getData();

    // A known handle with a new record refreshes its row; an unknown one on a new page makes a group.
    auto changed = QSharedPointer<vyx::AnnotData>::create(*first);
    changed->contents = QStringLiteral("changed");
    // The changed record is another object with the same handle, and it still finds the row.
    QVERIFY(model.getModelIndex(changed).isValid());
    model.itemDataChange(model.getItem(model.getModelIndex(changed)), changed);
    QCOMPARE(model.getModelIndex(changed).data().toString(), QStringLiteral("changed"));

    CommentItem *added = item({3, "b", "2024-01-01 10:00", 7, Qt::red, "three"});
    // More than a lookup: no group exists for page index 3 yet, and asking for it adds one, as the
    // count of 2 shows.
    const QModelIndex group = model.getParentIndex(added->getData());
    QCOMPARE(model.rowCount(), 2);
    // The item has to know its group before it is inserted, because its position in the tree is
    // worked out through its parent.
    added->setParent(model.getItem(group));
    // Row 5 lies past the end of the empty group. The call is refused and leaves the item usable
    // for the next attempt.
    QVERIFY(!model.insertRow(5, added, group));
    QVERIFY(model.insertRow(0, added, group));
    QCOMPARE(model.getModelIndex(added->getData()).parent(), group);

    // Not the last of its group: the group stays. The last: the group goes.
    QVERIFY(model.removeRows(model.getModelIndex(changed).row(), 1, model.getModelIndex(changed).parent()));
    QCOMPARE(model.rowCount(), 2);
    // Fetched by page: the map's key is the page index.
    const QModelIndex three = model.getModelIndex(model.getItems().values(3).constFirst()->getData());
    QVERIFY(model.removeRows(three.row(), 1, three.parent()));
    QCOMPARE(model.rowCount(), 1);
    // "two" is left: "changed" was removed from its group, and "three" took its whole group with
    // it.
    QCOMPARE(model.getItems().size(), 1);
}

void tst_CommentModel::search_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty shows everything") << ""
                                            << "Page 1[apple,pear] Page 2[plum]";
    QTest::newRow("text, ignoring case") << "PEAR"
                                         << "Page 1[pear]";
    QTest::newRow("author") << "zed"
                            << "Page 2[plum]";
    // The modification date is searched in its displayed form, with slashes, and not as the spec
    // writes it.
    QTest::newRow("year and month of the modification") << "2023/11"
                                                        << "Page 1[apple]";
    // A matching title lets the group row through, but its comments are tested by themselves and
    // "plum" does not contain the text.
    QTest::newRow("group title keeps the group, not its rows") << "Page 2"
                                                               << "Page 2[]";
    // An unclosed bracket is no valid expression. A half-typed pattern therefore empties the list
    // instead of showing everything.
    QTest::newRow("invalid pattern hides everything") << "("
                                                      << "";
}

void tst_CommentModel::search()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    CommentModel model(nullptr);
    CommentSortFilterProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::DescendingOrder);
    model.setItems(items({{0, "ann", "2023-11-02 09:00", 7, Qt::red, "apple"},
                          {0, "ann", "2024-02-02 09:00", 7, Qt::red, "pear"},
                          {1, "zed", "2024-02-03 09:00", 7, Qt::red, "plum"}}));
    // The mode decides how the proxy judges rows, so it is set before the filter is applied.
    proxy.setFilterMode(CommentSortFilterProxyModel::SearchByText);
    proxy.applyFilter(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    QCOMPARE(shown(proxy), expected);
}

void tst_CommentModel::filter_data()
{
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QString>("expected");
    const QList<QColor> none;
    // "no colour" is missing from the result, while the equally colourless sticker stays.
    QTest::newRow("nothing chosen hides colourless non-stickers")
        << QStringList() << QStringList() << none << "Page 1[red,near red,far red,aXXb,a*b,Sticker,A.B,AxB]";
    // The distance is the sum over the three channels: (201,11,11) is 1+1+1 = 3 from (200,10,10)
    // and passes, (201,11,12) is 1+1+2 = 4 and does not.
    QTest::newRow("colour 3 apart passes, 4 apart does not")
        << QStringList() << QStringList() << QList<QColor>{QColor(200, 10, 10)} << "Page 1[red,near red]";
    QTest::newRow("an author is matched whole, case-sensitive")
        << QStringList{"ann"} << QStringList() << none << "Page 1[red,near red,far red]";
    // Read as a wildcard, this name would also let aXXb through.
    QTest::newRow("a name with wildcards is no pattern")
        << QStringList{"a*b"} << QStringList() << none << "Page 1[a*b]";
    // Read as a regular expression, the dot would also match AxB.
    QTest::newRow("a name with a dot is no pattern") << QStringList{"A.B"} << QStringList() << none << "Page 1[A.B]";
    // The chosen types are alternatives: no oval exists, and the sticker still passes.
    QTest::newRow("types") << QStringList() << QStringList{"Sticker", "Oval"} << none << "Page 1[Sticker]";
}

void tst_CommentModel::filter()
{
    QFETCH(QStringList, authors);
    QFETCH(QStringList, types);
    QFETCH(QList<QColor>, colors);
    QFETCH(QString, expected);
    CommentModel model(nullptr);
    CommentSortFilterProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::DescendingOrder);
    // The times are a minute apart, which fixes the order of the rows in the expected strings.
    model.setItems(items({{0, "ann", "2024-01-01 10:00", 7, QColor(200, 10, 10), "red"},
                          {0, "ann", "2024-01-01 10:01", 7, QColor(201, 11, 11), "near red"},
                          {0, "ann", "2024-01-01 10:02", 7, QColor(201, 11, 12), "far red"},
                          {0, "Ann", "2024-01-01 10:03", 7, QColor(), "no colour"},
                          {0, "aXXb", "2024-01-01 10:04", 7, Qt::blue, "aXXb"},
                          {0, "a*b", "2024-01-01 10:05", 7, Qt::blue, "a*b"},
                          {0, "bob", "2024-01-01 10:06", vyx::AnnotStickerType, QColor(), ""},
                          {0, "A.B", "2024-01-01 10:07", 7, Qt::green, "A.B"},
                          {0, "AxB", "2024-01-01 10:08", 7, Qt::green, "AxB"}}));
    proxy.setFilterMode(CommentSortFilterProxyModel::FilterByChoice);
    // Names are joined into one string by the proxy's own helper, so special characters in them
    // arrive as plain text.
    proxy.setFilterAuthor(CommentSortFilterProxyModel::joinNames(authors));
    proxy.setFilterType(CommentSortFilterProxyModel::joinNames(types));
    proxy.setFilterColor(colors);
    // The expression is empty because the choices set above do the filtering; the call makes them
    // take effect.
    proxy.applyFilter(QRegularExpression());
    QCOMPARE(shown(proxy), expected);
}

void tst_CommentModel::clearedFilterKeepsFileOrder()
{
    // Notes made in one go share their date: the file's order is the only order they have.
    QList<Spec> specs;
    QStringList all;
    for (int i = 0; i < 12; ++i) {
        // The authors repeat as a0, a1, a2, so a1 wrote comments 1, 4, 7 and 10.
        specs.append({0, QStringLiteral("a%1").arg(i % 3), "2024-01-01 10:00", 7, Qt::red, QString::number(i)});
        all << QString::number(i);
    }
    const QString expected = QStringLiteral("Page 1[%1]").arg(all.join(QLatin1Char(',')));
    CommentModel model(nullptr);
    CommentSortFilterProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::DescendingOrder);
    model.setItems(items(specs));
    // Confirms the order before any filter is used, so that a difference at the end can be put
    // down to the filtering.
    QCOMPARE(shown(proxy), expected);
    proxy.setFilterMode(CommentSortFilterProxyModel::SearchByText);
    proxy.applyFilter(QRegularExpression(QStringLiteral("1")));
    proxy.applyFilter(QRegularExpression());
    proxy.setFilterMode(CommentSortFilterProxyModel::FilterByChoice);
    proxy.setFilterAuthor(QStringLiteral("a1"));
    proxy.applyFilter(QRegularExpression());
    QCOMPARE(shown(proxy), QStringLiteral("Page 1[1,4,7,10]"));
    // An empty author means no choice, so all rows return, and they have to return to their old
    // places.
    proxy.setFilterAuthor(QString());
    proxy.applyFilter(QRegularExpression());
    QCOMPARE(shown(proxy), expected);
}

void tst_CommentModel::filterChips()
{
    CommentFilter filter(nullptr);
    const QList<CommentItem *> list = items({{0, "ann", "2024-01-01 10:00", 7, QColor(10, 10, 10), "1"},
                                             {0, "Ann", "2024-01-01 10:00", 7, QColor(11, 11, 11), "2"},
                                             {0, "", "2024-01-01 10:00", vyx::AnnotOval, QColor(12, 12, 11), "3"},
                                             {0, "ann", "2024-01-01 10:00", 7, QColor(30, 30, 30), "4"}});
    // A comment offers its author, type and colour in turn, and adds a chip for what has none yet.
    // The second colour, 3 from the first, shares its chip; (12,12,11) is 2+2+1 = 5 from that
    // chip's colour and gets its own.
    for (CommentItem *i : list)
        filter.addFilter(i);
    QStringList chips;
    // The "name" property holds a QColor on colour chips and text on the others, so its type
    // decides how it is printed.
    for (QPushButton *chip : filter.chips())
        chips << chip->property("type").toString() + QLatin1Char('=') +
                     (chip->property("name").typeId() == QMetaType::QColor
                          ? chip->property("name").value<QColor>().name()
                          : chip->property("name").toString());
    // Authors differing in case get two chips, an empty one none; (12,12,11) is 4 from the first colour.
    QCOMPARE(chips, QStringList({"author=ann", "type=Rectangle", "color=#0a0a0a", "author=Ann", "type=Oval",
                                 "color=#0c0c0b", "color=#1e1e1e"}));

    // The first two chips are the author ann and the type Rectangle, both from the first comment.
    filter.chips().at(0)->setChecked(true);
    filter.chips().at(1)->setChecked(true);
    QCOMPARE(filter.getFilter(), QStringLiteral("ann|Rectangle"));
    QCOMPARE(filter.getAuthor(), QStringLiteral("ann"));
    QCOMPARE(filter.getType(), QStringLiteral("Rectangle"));

    // The next opening comes up checked as at the last "OK"; "Clear Filter" then "OK" gives no choice.
    filter.clearData();
    for (CommentItem *i : list)
        filter.addFilter(i);
    QVERIFY(filter.chips().at(0)->isChecked() && filter.chips().at(1)->isChecked());
    // Chip 3 is the author Ann: the remembered choice of ann must not spill over to a name that
    // differs in case.
    QVERIFY(!filter.chips().at(3)->isChecked());
    filter.slotClearFilterClicked();
    QCOMPARE(filter.getFilter(), QString());
    QCOMPARE(filter.getAuthor(), QString());
    QVERIFY(filter.getColor().isEmpty());
    // No model ever took these items, so the test frees them.
    qDeleteAll(list);
}

// A checked colour chip looks so, also when it comes up checked in the next opening.
void tst_CommentModel::checkedColorChipLooksChecked()
{
    CommentFilter filter(nullptr);
    const QList<CommentItem *> list = items({{0, "ann", "2024-01-01 10:00", 7, QColor(220, 30, 30), "1"}});
    // Looks the chip up anew on each call, because clearData() and addFilter() replace the chips
    // and an older pointer must not be used again.
    const auto colorChip = [&filter] {
        for (QPushButton *chip : filter.chips()) {
            if (chip->property("type").toString() == QLatin1String("color"))
                return chip;
        }
        return static_cast<QPushButton *>(nullptr);
    };
    filter.addFilter(list.first());
    QPushButton *chip = colorChip();
    QVERIFY(chip);
    // The unchecked look, grabbed before the click. Comparing pictures proves that the state is
    // visible and not merely set.
    const QImage plain = chip->grab().toImage();
    chip->click();
    QVERIFY(chip->isChecked());
    const QImage checked = chip->grab().toImage();
    QVERIFY(checked != plain);

    // Stands for confirming the choice, which is what the next opening restores; the returned text
    // is not needed.
    filter.getFilter();
    filter.clearData();
    filter.addFilter(list.first());
    chip = colorChip();
    QVERIFY(chip && chip->isChecked());
    // The restored chip has to be drawn exactly like the clicked one, pixel for pixel.
    QCOMPARE(chip->grab().toImage(), checked);
    qDeleteAll(list);
}

void tst_CommentModel::flowLayoutWraps()
{
    QWidget host;
    // A margin of 8, then 12 between neighbours and 20 between lines, as the sums below use them.
    auto *layout = new FlowLayout(&host, 8, 12, 20);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QPushButton(&host);
        // Fixed, so that the style's size hints cannot change the arithmetic.
        button->setFixedSize(50, 20);
        layout->addWidget(button);
    }
    // Three fit before the right edge at 200 - 1 - 8 (the third ends at 182); the fourth wraps.
    QCOMPARE(layout->heightForWidth(200), 8 + 20 + 20 + 20 + 8);
    // Five buttons end at 8 + 5 * 50 + 4 * 12 = 306, well inside 400, so one line of 20 between
    // the two margins is enough.
    QCOMPARE(layout->heightForWidth(400), 8 + 20 + 8);
    // 76 is the height worked out above for this width: 8 + 20 + 20 + 20 + 8.
    layout->setGeometry(QRect(0, 0, 200, 76));
    // The fourth button opens the second line, at y = 8 + 20 + 20 = 48.
    QCOMPARE(layout->itemAt(3)->geometry().topLeft(), QPoint(8, 48));
    // Two buttons with their gaps come before the third: 8 + 2 * (50 + 12) = 132.
    QCOMPARE(layout->itemAt(2)->geometry().topLeft(), QPoint(132, 8));
}

VYX_TEST_MAIN(tst_CommentModel)
#include "tst_commentmodel.moc"
