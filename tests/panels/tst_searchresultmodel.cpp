/*
 * Checks the parts of the search panel one at a time: the result model's rows and document names,
 * the delegate's keyword marks and row heights, the list's new layout after a resize, and the
 * marks a page paints in search mode. hit() makes the entries that go into the model, and marked()
 * reads back which fragments the delegate coloured. The height tests work out the expected value
 * with a new QTextDocument of the same font, text and width, so a height the delegate kept too
 * long shows as a difference.
 */
#include "panels/search/searchmodemanager.h"
#include "panels/search/searchresultmodel.h"
#include "panels/search/searchtreeview.h"
#include "support/testmain.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Each call makes an entry of its own, so two rows with the same text still do not share data.
QSharedPointer<SearchResultData> hit(const QString &context, int page = 0)
{
    auto data = QSharedPointer<SearchResultData>::create();
    data->context = context;
    data->pageIndex = page;
    return data;
}

// The texts the highlight marks, in order.
QStringList marked(QTextDocument &document)
{
    QStringList out;
    QString run;
    // A fragment is a run of characters of one format, so two marks that touch would come out as
    // one string. The rows of highlight_data() have unmarked characters between their marks.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().background().color() == QColor(Qt::yellow))
                out << fragment.text();
        }
    }
    return out;
}

} // namespace

class tst_SearchResultModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // rowsAboutToBeRemoved is counted because clearing an empty model must announce nothing, while
    // clearing two rows must announce one removal for both together.
    void appendAndClear()
    {
        SearchResultModel model;
        QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        model.clearSearchResult();
        QCOMPARE(removed.count(), 0);
        // An empty pointer adds no row, and neither does a child whose parent row does not exist,
        // so the count stays 0 after both calls.
        model.appendSearchResultItem(-1, {});
        model.appendSearchResultItem(0, hit("x")); // no row 0 to hang it under
        QCOMPARE(model.rowCount(), 0);
        model.appendSearchResultItem(-1, hit("first", 3));
        model.appendSearchResultItem(-1, hit("second"));
        QCOMPARE(model.rowCount(), 2);
        const QModelIndex first = model.index(0, 0);
        QCOMPARE(first.data().toString(), QStringLiteral("first"));
        QCOMPARE(first.data(SearchResultModel::PageRole).toInt(), 3);
        QVERIFY(!first.data(263).isValid());
        QVERIFY(!model.parent(first).isValid());
        // Two rows exist here and the name gets index 2. Adding the same name again gives that
        // index back, and the lookup minds the case: "Doc.pdf" is not found and gives -1.
        QCOMPARE(model.addTheSearchDocumentName("doc.pdf"), 2);
        QCOMPARE(model.addTheSearchDocumentName("doc.pdf"), 2);
        QCOMPARE(model.GetDocumentNameIndex("Doc.pdf"), -1);
        model.clearSearchResult();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.GetDocumentNameIndex("doc.pdf"), -1);
    }

    void highlight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("marks");
        // With flags 0 the marks keep the case of the text, and the third one is the end of
        // "concat". Flag 1 minds the case, flag 2 asks for whole words.
        QTest::newRow("any case") << "Cat cat concat"
                                  << "cat" << 0 << QStringList{"Cat", "cat", "cat"};
        QTest::newRow("match case") << "Cat cat"
                                    << "Cat" << 1 << QStringList{"Cat"};
        QTest::newRow("whole word, Latin") << "cat concat"
                                           << "cat" << 2 << QStringList{"cat"};
        // This text has no spaces between words, so the word flag cannot go by them: both
        // occurrences are marked, unlike the "cat" in "concat" one row above.
        QTest::newRow("whole word, CJK marks every occurrence")
            << QStringLiteral("中文测试中文") << QStringLiteral("中文") << 2
            << QStringList{QStringLiteral("中文"), QStringLiteral("中文")};
    }

    void highlight()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(int, flags);
        QFETCH(QStringList, marks);
        SearchTreeView view;
        SearchTreeDelegate delegate(&view, nullptr);
        QTextDocument document;
        document.setPlainText(text);
        delegate.highlightText(&document, keyword, flags);
        QCOMPARE(marked(document), marks);
    }

    // The first row changes nothing, so it shows that asking twice gives the same sizes. Each of
    // the others changes one thing that a height depends on, the width or the text.
    void rowHeights_data()
    {
        QTest::addColumn<int>("newWidth");    // the list's width afterwards, 0 to keep it
        QTest::addColumn<QString>("newText"); // row 0's text afterwards, empty to keep it
        QTest::newRow("unchanged") << 0 << QString();
        QTest::newRow("list made narrower") << 120 << QString();
        QTest::newRow("list made wider") << 600 << QString();
        QTest::newRow("text replaced")
            << 0 << QStringLiteral("a much longer context text that wraps over several lines of the list");
    }

    // Each row keeps its height: it must still be that of its text wrapped at the list's width.
    void rowHeights()
    {
        QFETCH(int, newWidth);
        QFETCH(QString, newText);
        SearchTreeView view;
        SearchTreeDelegate delegate(&view, nullptr);
        view.resize(300, 400);
        const QStringList texts{QStringLiteral("short"),
                                QStringLiteral("a context text long enough to wrap in a list this wide, twice over "
                                               "at least, and then some more"),
                                QStringLiteral("short")};
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        // Reads view.width() at the time of the call, so the expected height follows a resize: a
        // list of 300 wraps at 290, one of 120 at 110.
        const auto fresh = [&](const QString &text) {
            QTextDocument document;
            document.setDefaultFont(option.font);
            document.setPlainText(text);
            document.setTextWidth(view.width() - 10);
            return int(document.size().height());
        };
        SearchResultModel model;
        QList<QSharedPointer<SearchResultData>> data;
        for (const QString &text : texts)
            data << hit(text);
        model.appendSearchResultItems(data);
        // A failing QCOMPARE returns from this lambda only, so after the first call the test has
        // to ask currentTestFailed() itself.
        const auto check = [&] {
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, 0);
                const QSize size = delegate.sizeHint(option, index);
                QCOMPARE(size.width(), view.width() - 10);
                QCOMPARE(size.height(), fresh(index.data().toString()));
            }
        };
        check();
        if (QTest::currentTestFailed())
            return;
        // If the long text did not wrap, all rows would be equally high and the comparisons would
        // prove little.
        QVERIFY(fresh(texts.at(1)) > fresh(texts.at(0)));
        if (newWidth)
            view.resize(newWidth, 400);
        if (!newText.isEmpty())
            QVERIFY(model.setData(model.index(0, 0), newText));
        check();
    }

    // The list shown: its rows take their new heights when it is made narrower or wider (a side panel opened).
    void rowsFollowTheWidth()
    {
        SearchTreeView view;
        SearchTreeDelegate delegate(&view, nullptr);
        SearchResultModel model;
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        const QString text = QStringLiteral("a context text long enough to wrap in a list this wide, twice over at "
                                            "least, and then some more words");
        model.appendSearchResultItems({hit(QStringLiteral("short")), hit(text), hit(QStringLiteral("short"))});
        view.resize(400, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto wrapped = [&](int width) {
            QTextDocument document;
            document.setDefaultFont(view.font());
            document.setPlainText(text);
            document.setTextWidth(width - 10);
            return int(document.size().height());
        };
        // The new layout comes from the event loop, some time after show() or resize(), so the
        // height is asked for again until it fits.
        QTRY_COMPARE(view.visualRect(model.index(1, 0)).height(), wrapped(view.width()));
        for (const int width : {150, 500}) {
            view.resize(width, 400);
            QTRY_COMPARE(view.visualRect(model.index(1, 0)).height(), wrapped(width));
            // QRect::bottom() is the last pixel inside the rectangle, so the next row starts one
            // below it, with no gap and no overlap.
            QCOMPARE(view.visualRect(model.index(2, 0)).top(), view.visualRect(model.index(1, 0)).bottom() + 1);
        }
    }

    // What a page item paints for the search mode, read back from an image.
    void modePainting()
    {
        SearchModeManager mode(nullptr, nullptr);
        const QRectF hitRect(10, 10, 20, 20);
        // Stands in for a page item: it paints only while the mode is on, as the caller has to ask
        // for that. The pixel read, 20,20, is the middle of hitRect, and the image starts out
        // white.
        auto paint = [&](int page) {
            QImage image(60, 60, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            if (mode.isSearchMode())
                mode.highlightSearchResults(&painter, page);
            return image.pixelColor(20, 20);
        };
        mode.setPageRects(3, {hitRect});
        QCOMPARE(paint(3), QColor(Qt::white)); // not searching
        mode.beginMode();
        // An empty list for page 3 must not wipe the marks it has, and page -1 must not be stored:
        // the only key left is 3, and the next paint still shows its mark.
        mode.setPageRects(3, {hitRect});
        mode.setPageRects(3, {});
        mode.setPageRects(-1, {hitRect});
        QCOMPARE(mode.pageRects().keys(), QList<int>{3});
        const QColor marked = paint(3);
        QVERIFY(marked != QColor(Qt::white));
        mode.setSelectRects(3, {hitRect});
        const QColor current = paint(3);
        QVERIFY(current != marked); // the current hit over the page's marks
        mode.setSelectRects(5, {hitRect});
        QCOMPARE(paint(5), QColor(Qt::white)); // page 5 has no marks of its own
        // Starting the mode again drops the page marks but keeps the page of the current hit.
        mode.beginMode();
        QCOMPARE(mode.selectPage(), 5);
        QVERIFY(mode.pageRects().isEmpty());
    }
};

VYX_TEST_MAIN(tst_SearchResultModel)
#include "tst_searchresultmodel.moc"
