/*
 * Tests the bookmark panel against real PDF files and the running engine. A fixture PDF is written
 * to a temporary directory and opened through Session, whose panel reads the outline by a queued
 * task; edits then go through the panel, the model or the undo stack. As the answers arrive
 * through the event loop, a test must call settle() before it compares anything that depends on
 * them. The panel's tree is checked against engineTree(), a separate read of the engine, so the
 * two cannot drift apart unnoticed. The engine is started once before the tests and stopped after
 * them.
 */
#include "panels/bookmarks/bookmarkbusinesscontroller.h"
#include "panels/bookmarks/bookmarkcommands.h"
#include "panels/bookmarks/bookmarkhandletask.h"
#include "panels/bookmarks/bookmarkitem.h"
#include "panels/bookmarks/bookmarkmodel.h"
#include "panels/bookmarks/bookmarkpropdialog.h"
#include "panels/bookmarks/bookmarktreeview.h"
#include "panels/bookmarks/bookmarkview.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include "bookmarktree.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/bus/messagecenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "widgets/popupcolormenu.h"

#include <pdfengine/bookmark.h>
#include <pdfengine/idocument.h>
#include <pdfengine/pageorganizer.h>
#include <pdfengine/ipage.h>

#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using PdfFixtures::OutlineEntry;

using bookmarktest::treeOf;

namespace {

// Pages count from 0 here, while the labels in the panel count from 1.
OutlineEntry entry(const QString &title, int page, QList<OutlineEntry> children = {})
{
    OutlineEntry e;
    e.title = title;
    e.page = page;
    e.y = 700;
    e.children = std::move(children);
    return e;
}

// A tab's controller with its bookmark panel, shown so that it reads the outline.
struct Session
{
    // Shared with the panel, which gets the same pointer; tests that need a second panel pass it
    // on again.
    QSharedPointer<DocBusinessController> controller;
    std::unique_ptr<BookmarkView> panel;

    // Returns false when the open times out, yields no document, or the panel's tasks don't
    // finish. With expectOutline the model must also have rows, so a test of a file without
    // bookmarks has to pass false.
    bool open(const QString &path, bool expectOutline = true)
    {
        controller.reset(new DocBusinessController);
        QSignalSpy opened(controller.data(), &DocBusinessController::openFileFinish);
        controller->onOpenFile(path, QString());
        if (!opened.wait(30000) || !controller->doc())
            return false;
        // The panel is made after the document is there; shownBeforeTheOpen covers the opposite
        // order.
        panel = std::make_unique<BookmarkView>(controller, nullptr);
        panel->resize(300, 500);
        panel->show();
        return settle() && (!expectOutline || model()->rowCount() > 0);
    }

    ~Session() { close(); }

    // The order matters: the controller is released while the panel still exists, then the panel
    // goes, and the session's hold on the controller is dropped last. Both pointers are null
    // afterwards, so a second call does nothing.
    void close()
    {
        if (controller)
            controller->release();
        panel.reset();
        controller.reset();
    }

    // Every queued task has answered and its answer has been handled.
    bool settle() const
    {
        // An answer handled in the last round may queue the next task: settled is no task left after a round.
        QDeadlineTimer deadline(30000);
        // At least one round of events runs even when no task is pending, so work that is merely
        // posted gets its turn. On a timeout the result is false. Only the controller is asked, so
        // this also works once the panel is gone.
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (!controller->pendingTasks().isEmpty() && !deadline.hasExpired());
        return controller->pendingTasks().isEmpty();
    }

    BookmarkModel *model() const { return panel->getModel(); }
    QString tree() const { return treeOf(model()->getRootItem()); }
    // Walks down from the top level, one row per level: {0, 1, 0} is the first child of the second
    // child of the first bookmark. An empty list gives the invalid index, which is the root. Tests
    // call this anew after each change, since a plain QModelIndex must not be kept across changes
    // of the model.
    QModelIndex at(QList<int> rows) const
    {
        QModelIndex index;
        for (int row : rows)
            index = model()->index(row, 0, index);
        return index;
    }

    // The outline as the engine has it now, read by the same task the panel uses.
    QString engineTree() const
    {
        auto req = QSharedPointer<BookmarkReqParam>::create();
        // Nothing but the document is set: by its defaults the request is a read of the outline.
        req->doc = controller->doc()->handle();
        auto *task = new BookmarkHandleTask(req);
        QSharedPointer<BookmarkRspResult> answer;
        // The context object of the connection. Declared after answer, it is destroyed first, so
        // an answer that comes after the timeout finds no connection and can't write to a variable
        // that is gone.
        QObject receiver;
        QObject::connect(task, &BookmarkHandleTask::finishTask, &receiver,
                         [&answer](const QSharedPointer<BookmarkRspResult> &rsp) { answer = rsp; });
        controller->addTask(QSharedPointer<AbstractTask>(task));
        // On a timeout the text returned matches no expected tree, so the caller's comparison
        // fails and shows the reason.
        if (!QTest::qWaitFor([&] { return !answer.isNull(); }, 30000))
            return QStringLiteral("<no answer>");
        BookmarkItem root;
        const QList<BookmarkItem *> items = answer.dynamicCast<BookmarkParaseTreeRsp>()->takeItems();
        for (BookmarkItem *item : items)
            root.appendRows(item);
        return treeOf(&root);
    }

    QUndoStack *undo() const { return controller->undoStack().data(); }
};

} // namespace

class tst_BookmarkView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Raised by each fixture() call to give the file a new name. editsUndoRedoSave reuses the
    // number for its saved file, so it must build that name after calling fixture().
    int m_round = 0;

    // The default of 8 pages just holds editOutline(), whose bookmarks lead to pages 0 to 7.
    QString fixture(const QList<OutlineEntry> &outline, int pages = 8)
    {
        return PdfFixtures::writeWithOutline(m_dir.path(), QStringLiteral("outline-%1.pdf").arg(++m_round),
                                             PdfFixtures::numberedPages(pages), outline);
    }

    // A(a1..a5), B, C
    QList<OutlineEntry> editOutline()
    {
        QList<OutlineEntry> children;
        for (int i = 1; i <= 5; ++i)
            children << entry(QStringLiteral("a%1").arg(i), i);
        return {entry("A", 0, children), entry("B", 6), entry("C", 7)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(testenv::startEngine());
    }

    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    // A new bookmark targets a point of the page even when the view shows more than the page: an 800-pixel-wide
    // view at the top of a 400 x 600 page starts left of it and above it.
    void newBookmarkTargetsThePage()
    {
        QList<PdfFixtures::PageSpec> pages(2);
        for (PdfFixtures::PageSpec &page : pages)
            page.size = QSizeF(400, 600);
        const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("narrow.pdf"), pages);
        testsupport::DocSession session;
        QVERIFY(session.openDocument(path));
        // Checks the premise: in a view no wider than the page, the view's corner would not lie
        // left of it and the test would prove nothing.
        QVERIFY(session.view->viewport()->width() > session.page(0)->boundingRect().width());
        const PDSDK_Dest dest = session.view->getBookmarkDest();
        QCOMPARE(dest.page, 0);
        QCOMPARE(dest.kind, PDSDK_DEST_XYZ);
        // Page space has its origin at the bottom left with y going up, so the page's top left
        // corner is (0, 600). The view's own corner lies outside the page and must be brought to
        // that point.
        QVERIFY2(qAbs(dest.x) < 0.5 && qAbs(dest.y - 600) < 0.5,
                 qPrintable(QStringLiteral("/XYZ %1 %2").arg(dest.x).arg(dest.y)));
    }

    // A followed bookmark shows its point at the view's top. A point in the cropped-away top of a page (above its
    // crop box) shows the page from the top of what it shows, not the end of the page before it.
    void followedBookmarkShowsItsPage_data()
    {
        QTest::addColumn<float>("top");     // the destination's /XYZ top, in page space
        QTest::addColumn<double>("shown"); // the page at the view's top, in points below the crop box's top
        // The crop box ends at 400: a top of 300 lies 100 points below it, while 550 lies 150
        // points above it and must give 0, not -150.
        QTest::newRow("within the crop box") << 300.0f << 100.0;
        QTest::newRow("at the crop box's top") << 400.0f << 0.0;
        QTest::newRow("above the crop box") << 550.0f << 0.0;
    }
    void followedBookmarkShowsItsPage()
    {
        QFETCH(float, top);
        QFETCH(double, shown);
        const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] ";
        // The objects are numbered from 1 in list order, which the references rely on: catalog 1,
        // page tree 2, pages 3 to 5. Only the middle page is cropped, to 400 points in height, and
        // it has a full page before it to slip onto.
        const QString path = PdfFixtures::writeRaw(
            m_dir.path(), QStringLiteral("cropped-top.pdf"),
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
             page + ">>", page + "/CropBox [0 0 400 400] >>", page + ">>"},
            "/Root 1 0 R");
        testsupport::DocSession session;
        QVERIFY(session.openDocument(path));
        PDSDK_Dest dest;
        dest.page = 1;
        dest.kind = PDSDK_DEST_XYZ;
        dest.y = top;
        session.view->jumpToBookmarkDest(dest);
        QCOMPARE(session.view->currentPage(), 1);
        const PageItem *item = session.page(1);
        // The page item is as high as the crop box, so its height over 400 gives item units per
        // point.
        const double scale = item->boundingRect().height() / 400;
        // The visible area in the page's own coordinates: its top is positive when the view starts
        // below the page's top, negative when it starts above.
        const double seen = item->mapFromScene(session.view->getVisibleSceneArea()).boundingRect().top() / scale;
        QVERIFY2(qAbs(seen - shown) < 1, qPrintable(QStringLiteral("view top at %1 pt on the page").arg(seen)));
    }

    // The properties dialog takes a colour from its colour menu; a cancelled colour dialog keeps the old one.
    void propertiesColourFromTheColourMenu()
    {
        const QColor initial(10, 20, 30);
        BookmarkPropDialog dialog(QFont(), initial, nullptr);
        auto *menu = dialog.findChild<PopupColorMenu *>();
        QVERIFY(menu);
        // An invalid colour is what Qt's colour dialog returns when cancelled. It must neither
        // replace the old colour nor count as a change.
        Q_EMIT menu->colorChange(QColor());
        QVERIFY(!dialog.isColorChange());
        QCOMPARE(dialog.getColor(), initial);
        Q_EMIT menu->colorChange(QColor(Qt::red));
        QVERIFY(dialog.isColorChange());
        QCOMPARE(dialog.getColor(), QColor(Qt::red));
    }

    void outlineRead()
    {
        Session s;
        // Nested to three levels, with a sibling after the deepest branch, so the read has to
        // climb back up correctly before it adds c3 and Two.
        QVERIFY(s.open(fixture(
            {entry("One", 0, {entry("c1", 1), entry("c2", 2, {entry("g", 3)}), entry("c3", 4)}), entry("Two", 5)})));
        QCOMPARE(s.tree(), QStringLiteral("One(c1,c2(g),c3),Two"));
        // Page 1 of the stack is shown when there are bookmarks, page 0 when there are none, as
        // noOutline checks.
        QCOMPARE(s.panel->stackedWidget()->currentIndex(), 1);
        QCOMPARE(s.at({0, 1, 0}).data(BookmarkModel::PageLabelRole).toString(), QStringLiteral("4"));
        QCOMPARE(s.at({1}).data(BookmarkModel::DestRole).value<PDSDK_Dest>().page, 5);
    }

    // A panel already on screen while its document opens reads the outline when the open ends.
    void shownBeforeTheOpen()
    {
        // Session::open() makes the panel after the document has opened, so the steps are written
        // out here in the other order.
        Session s;
        s.controller.reset(new DocBusinessController);
        s.panel = std::make_unique<BookmarkView>(s.controller, nullptr);
        s.panel->show();
        QSignalSpy opened(s.controller.data(), &DocBusinessController::openFileFinish);
        s.controller->onOpenFile(fixture({entry("Only", 0)}), QString());
        QVERIFY(opened.wait(30000));
        QVERIFY(s.settle());
        QCOMPARE(s.tree(), QStringLiteral("Only"));
    }

    void noOutline()
    {
        Session s;
        // This does more than hide the warning: Qt Test fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, "Bookmark Parase error");
        QVERIFY(s.open(PdfFixtures::writePages(m_dir.path(), "plain.pdf", PdfFixtures::numberedPages(2)), false));
        QCOMPARE(s.model()->rowCount(), 0);
        QCOMPARE(s.panel->stackedWidget()->currentIndex(), 0);
    }

    // Style and colour go to the engine and come back; undo gives the old ones back.
    void styleAndColour_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("style");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        // The last two columns are what must come back from the engine. Weight and style return as
        // bold and italic only: a weight of 600 need only be read as more than 500, and oblique as
        // not normal.
        QTest::newRow("bold") << 700 << int(QFont::StyleNormal) << QColor(Qt::red) << true << false;
        QTest::newRow("italic, half-transparent colour read opaque")
            << 400 << int(QFont::StyleItalic) << QColor(0, 0, 255, 128) << false << true;
        QTest::newRow("bold oblique") << 600 << int(QFont::StyleOblique) << QColor(10, 20, 30) << true << true;
    }

    void styleAndColour()
    {
        QFETCH(int, weight);
        QFETCH(int, style);
        QFETCH(QColor, color);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        const QString path = fixture({entry("A", 0), entry("B", 1)});
        {
            Session s;
            QVERIFY(s.open(path));
            QFont font;
            font.setWeight(QFont::Weight(weight));
            font.setStyle(QFont::Style(style));
            // Pushing a command onto a QUndoStack runs its redo() at once, so both edits are under
            // way before settle().
            s.undo()->push(new BookmarkChangeFontCommand(font, {s.at({1})}, s.panel.get()));
            s.undo()->push(new BookmarkColorCommand(color, {s.at({1})}, s.panel.get()));
            QVERIFY(s.settle());
            // The panel's own model keeps the colour as given, alpha 128 included; the engine's
            // copy below comes back opaque.
            QCOMPARE(s.at({1}).data(Qt::ForegroundRole).value<QColor>(), color);

            // Read back from the engine through a fresh panel on the same document.
            BookmarkView fresh(s.controller, nullptr);
            fresh.show();
            QVERIFY(s.settle());
            const QModelIndex b = fresh.getModel()->index(1, 0);
            const QFont read = b.data(Qt::FontRole).value<QFont>();
            QCOMPARE(read.weight() > 500, bold);
            QCOMPARE(read.style() != QFont::StyleNormal, italic);
            const QColor readColor = b.data(Qt::ForegroundRole).value<QColor>();
            // QColor::rgb() leaves the alpha out, so this compares the three colour parts and the
            // next line the alpha.
            QCOMPARE(readColor.rgb(), color.rgb());
            QCOMPARE(readColor.alpha(), 255);

            // The last command is undone first: the colour, then the font.
            s.undo()->undo();
            s.undo()->undo();
            QVERIFY(s.settle());
            QCOMPARE(s.at({1}).data(Qt::FontRole).value<QFont>().weight() > 500, false);
            BookmarkView after(s.controller, nullptr);
            after.show();
            QVERIFY(s.settle());
            // The fixture sets no colour, and a bookmark without one reads as black.
            QCOMPARE(after.getModel()->index(1, 0).data(Qt::ForegroundRole).value<QColor>().rgb(),
                     QColor(Qt::black).rgb());
            QCOMPARE(after.getModel()->index(1, 0).data(Qt::FontRole).value<QFont>().style(), QFont::StyleNormal);
        }
    }

    // Each edit reaches model and engine alike, undo and redo included, and survives a save and a reopen.
    void editsUndoRedoSave_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected");
        const QString a = QStringLiteral("A(a1,a2,a3,a4,a5)");
        // The new bookmark goes right after the current one: with C at row 2 current, it lands at
        // row 3.
        QTest::newRow("create at row 3") << "create-end" << a + ",B,C,New Bookmark";
        QTest::newRow("create as first child") << "create-child" << a + ",B(New Bookmark),C";
        QTest::newRow("delete the third of five") << "delete-a3"
                                                  << "A(a1,a2,a4,a5),B,C";
        QTest::newRow("delete the first top-level") << "delete-A"
                                                    << "B,C";
        QTest::newRow("drop onto another") << "drop-B-on-C" << a + ",C(B)";
    }

    // One edit runs through do, undo and redo. After each step the panel's tree and the engine's
    // are compared with the same text, which catches an edit that reached just one of them. The
    // file is then saved, checked from outside and opened again.
    void editsUndoRedoSave()
    {
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        const QString path = fixture(editOutline());
        const QString original = QStringLiteral("A(a1,a2,a3,a4,a5),B,C");
        const QString saved = m_dir.filePath(QStringLiteral("saved-%1.pdf").arg(m_round));
        {
            Session s;
            QVERIFY(s.open(path));
            BookmarkTreeView *tree = s.panel->getItemView();
            if (edit == "create-end") {
                tree->setCurrentIndex(s.at({2}));
                s.panel->slotAddBtnClicked();
            } else if (edit == "create-child") {
                tree->setCurrentIndex(s.at({1}));
                s.panel->slotAddChild();
            } else if (edit.startsWith("delete")) {
                tree->setCurrentIndex(edit == "delete-a3" ? s.at({0, 2}) : s.at({0}));
                s.panel->slotDelete();
                QCOMPARE(s.tree(), expected); // at once, before any answer
            } else {
                std::unique_ptr<QMimeData> data(s.model()->mimeData({s.at({1})}));
                // Row and column -1 mean in Qt that the drop is on the target itself, not between
                // its children. The result isn't checked, since dropMimeData returns false even
                // for a drop that moved something.
                s.model()->dropMimeData(data.get(), Qt::MoveAction, -1, -1, s.at({2}));
            }
            QVERIFY(s.settle());
            // Each edit must be exactly one undo step, the drop included, though it enters through
            // the model and not through a slot of the panel.
            QCOMPARE(s.undo()->count(), 1);
            QCOMPARE(s.tree(), expected);
            QCOMPARE(s.engineTree(), expected);

            s.undo()->undo();
            QVERIFY(s.settle());
            QCOMPARE(s.tree(), original);
            QCOMPARE(s.engineTree(), original);

            s.undo()->redo();
            QVERIFY(s.settle());
            QCOMPARE(s.tree(), expected);
            QCOMPARE(s.engineTree(), expected);

            QSignalSpy finished(s.controller.data(), &DocBusinessController::saveFileFinish);
            s.controller->onSaveAsFile(path, saved, SaveAsUser);
            QVERIFY(finished.wait(30000));
        }
        // Needs the qpdf tool on the path; if it can't be started, waitForFinished() returns
        // false. Exit code 0 means it found neither errors nor warnings.
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), saved});
        QVERIFY(qpdf.waitForFinished(30000));
        QCOMPARE(qpdf.exitCode(), 0);
        // The first session has closed at the end of its block, so this tree can come only from
        // the saved file.
        Session reopened;
        QVERIFY(reopened.open(saved));
        QCOMPARE(reopened.tree(), expected);
    }

    // Bookmarks on pages 1, 2, 3, 5 and 7 after each page change message.
    void renumbering_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QList<int>>("targets");
        QTest::addColumn<QStringList>("labels");
        // Removed pages give "...", and later ones move down by the number removed before them:
        // page 7 loses two, becomes 5 and reads "6".
        QTest::newRow("remove 2 and 5") << 2 << QList<int>{2, 5} << QList<int>{}
                                        << QStringList{"2", "...", "3", "...", "6"};
        // The inserted pages are given by their index after the insertion. Old page 3 moves past
        // both new ones to 5 and reads "6", while page 2 stays and reads "3".
        QTest::newRow("insert 3 and 4") << 1 << QList<int>{3, 4} << QList<int>{}
                                        << QStringList{"2", "3", "6", "8", "10"};
        // A single target takes the whole block and counts after the removal: without 1 and 2 the
        // order is 0,3,4,5, and putting them in at 3 gives 0,3,4,1,2,5. So page 1 becomes 3, 2
        // becomes 4 and 3 becomes 1.
        QTest::newRow("move 1 and 2 to 3")
            << 4 << QList<int>{1, 2} << QList<int>{3} << QStringList{"4", "5", "2", "6", "8"};
        // With one target per page, each target is the final index: 5 goes to 0 and 1 to 7. The
        // other pages fill the free places in their old order, so page 7 becomes 6 and reads "7".
        QTest::newRow("move, one target each")
            << 4 << QList<int>{5, 1} << QList<int>{0, 7} << QStringList{"8", "3", "4", "1", "7"};
        QTest::newRow("relayout changes nothing")
            << 8 << QList<int>{1} << QList<int>{} << QStringList{"2", "3", "4", "6", "8"};
    }

    void renumbering()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, pages);
        QFETCH(QList<int>, targets);
        QFETCH(QStringList, labels);
        Session s;
        QVERIFY(s.open(fixture({entry("p1", 1), entry("p2", 2), entry("p3", 3), entry("p5", 5), entry("p7", 7)}, 10)));
        auto msg = QSharedPointer<vyx::NotifyMsg>::create();
        msg->type = type;
        msg->pages = pages;
        msg->targets = targets;
        // Only the message is sent; the document keeps its pages. The labels are read straight
        // after without settle(), so the panel must renumber within this call.
        s.controller->messageCenter()->notifyMessage(type, msg);
        QStringList got;
        for (int row = 0; row < 5; ++row)
            got << s.at({row}).data(BookmarkModel::PageLabelRole).toString();
        QCOMPARE(got, labels);
    }

    // A bookmark of a removed page leads there again once the page is put back.
    void removedPageBackAfterUndo()
    {
        Session s;
        QVERIFY(s.open(fixture({entry("p1", 1), entry("p2", 2), entry("p3", 3)}, 4)));
        void *saved = nullptr;
        {
            // The copy has to be taken before the page is removed. The block lets go of the engine
            // lock before the waits below, so the test never waits for a task while holding it.
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            saved = VYX_ClonePageHandler(s.controller->getPageHandle(2)->pageHandle());
        }
        QVERIFY(saved);
        // Makes a real page change in the document, waits for its end, then sends the matching
        // message by hand. An insertion carries its pages in insertList and not in pages, so its
        // index 2 is written out here.
        auto change = [&](PageChangeParam param, int message) {
            QSignalSpy done(s.controller.data(), &DocBusinessController::toPageChangeFinish);
            s.controller->onPageChangeTask(param);
            QVERIFY(done.wait(30000));
            auto msg = QSharedPointer<vyx::NotifyMsg>::create();
            msg->type = message;
            msg->pages = param.type == 0 ? param.pages : QList<int>{2};
            s.controller->messageCenter()->notifyMessage(message, msg);
        };
        PageChangeParam remove;
        remove.type = 0;
        remove.pages = {2};
        change(remove, vyx::MsgPageRemove);
        // p2 has lost its page, and p3 has moved from page 3 to page 2, which reads "3".
        QCOMPARE(s.at({1}).data(BookmarkModel::PageLabelRole).toString(), QStringLiteral("..."));
        QCOMPARE(s.at({2}).data(BookmarkModel::PageLabelRole).toString(), QStringLiteral("3"));

        PageChangeParam insert;
        insert.type = 1;
        insert.insertList = {PageInsertItem{2, saved}};
        change(insert, vyx::MsgPageInsert);
        // The bookmark still knows which page it lost: p2 is back on page 2, and p3 moves up to
        // page 3 again.
        QCOMPARE(s.at({1}).data(BookmarkModel::PageLabelRole).toString(), QStringLiteral("3"));
        QCOMPARE(s.at({2}).data(BookmarkModel::PageLabelRole).toString(), QStringLiteral("4"));
        // The engine leads there too.
        BookmarkView fresh(s.controller, nullptr);
        fresh.show();
        QVERIFY(s.settle());
        QCOMPARE(fresh.getModel()->index(1, 0).data(BookmarkModel::PageLabelRole).toString(), QStringLiteral("3"));
        // The copy still belongs to the test after the insertion and is destroyed under the engine
        // lock. Declared last, the locker lets go before the fresh panel and the session are torn
        // down.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        VYX_DestroyPageHandler(saved);
    }

    // A creation the engine refuses adds no row, and undoing it takes nothing away.
    void failedCreationThenUndo()
    {
        Session s;
        QVERIFY(s.open(fixture({entry("A", 0), entry("B", 1)})));
        // B leaves the engine's outline behind the panel's back: a bookmark placed after it cannot be made.
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            // A result of 0 means the engine removed the bookmark. The panel isn't told and goes
            // on showing B.
            QCOMPARE(
                s.controller->doc()->handle()->getBookmarkTree()->removeChild(s.model()->getItem(s.at({1}))->handle()),
                0);
        }
        s.panel->getItemView()->setCurrentIndex(s.at({1}));
        QTest::ignoreMessage(QtWarningMsg, "Bookmark create error");
        s.panel->slotAddBtnClicked();
        QVERIFY(s.settle());
        QCOMPARE(s.tree(), QStringLiteral("A,B"));
        // The engine has lost B for good, so here the two trees are meant to differ, before and
        // after the undo.
        QCOMPARE(s.engineTree(), QStringLiteral("A"));
        s.undo()->undo();
        QVERIFY(s.settle());
        // A QUndoStack normally keeps an undone command for redo. A count of 0 shows that the
        // failed creation was dropped, so it can't be redone either.
        QCOMPARE(s.undo()->count(), 0);
        QCOMPARE(s.tree(), QStringLiteral("A,B"));
        QCOMPARE(s.engineTree(), QStringLiteral("A"));
    }

    // The title editor: a changed text becomes one command even when the edit ends with Escape; an empty commit
    // keeps the old title; a title is kept to one line.
    void titleEdits()
    {
        Session s;
        QVERIFY(s.open(fixture({entry("A", 0)})));
        QSignalSpy changed(s.panel.get(), &BookmarkView::signalChangeTitle);
        // Opens the editor on the first bookmark, replaces its text and ends the edit with the
        // given key, then waits for the engine.
        auto editTo = [&](const QString &text, Qt::Key key) {
            s.panel->editModelIndex(s.at({0}));
            // The editor of this edit, not one of an earlier edit still waiting for its deletion.
            auto *editor = qobject_cast<QLineEdit *>(s.panel->getItemView()->indexWidget(s.at({0})));
            QVERIFY(editor);
            editor->setText(text);
            QTest::keyClick(editor, key);
            QVERIFY(s.settle());
        };
        editTo(QStringLiteral("Renamed"), Qt::Key_Escape);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.engineTree(), QStringLiteral("Renamed"));
        editTo(QString(), Qt::Key_Return);
        // The count is still 1: the empty text sent no change, so no command was made for it.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.tree(), QStringLiteral("Renamed"));
        // A pasted multi-line text: one line, each break or tab one space.
        editTo(QStringLiteral("BM one\nBM two\tTAB\r\nC"), Qt::Key_Return);
        QCOMPARE(s.tree(), QStringLiteral("BM one BM two TAB C"));
        QCOMPARE(s.engineTree(), QStringLiteral("BM one BM two TAB C"));
        // Two commands are on the stack, as the empty edit added none: the first undo leads back
        // to "Renamed", the second to "A".
        s.undo()->undo();
        QVERIFY(s.settle());
        QCOMPARE(s.tree(), QStringLiteral("Renamed"));
        s.undo()->undo();
        QVERIFY(s.settle());
        QCOMPARE(s.tree(), QStringLiteral("A"));
        QCOMPARE(s.engineTree(), QStringLiteral("A"));
    }

    // A panel gone before its document leaves the bus, and its queued commands do nothing.
    void panelLeavesTheBus()
    {
        Session s;
        QVERIFY(s.open(fixture({entry("A", 1)})));
        // Kept as the key for asking the bus about the subscription after the panel is gone.
        BookmarkView *panel = s.panel.get();
        QVERIFY(s.controller->messageCenter()->subscribedFlags(panel) != QFlags<vyx::MessageType>());
        s.panel->getItemView()->setCurrentIndex(s.at({0}));
        s.panel->slotAddBtnClicked();
        s.panel.reset(); // the answer of the creation is still to come
        QVERIFY(s.settle());
        QCOMPARE(s.controller->messageCenter()->subscribedFlags(panel), QFlags<vyx::MessageType>());
        auto msg = QSharedPointer<vyx::NotifyMsg>::create();
        msg->pages = {0};
        // Were the panel still subscribed, this message would go to an object that no longer
        // exists.
        s.controller->messageCenter()->notifyMessage(vyx::MsgPageRemove, msg);
        // The creation command outlives its panel on the document's undo stack. Undoing it must
        // not touch the panel; getting through to settle() is the check.
        s.undo()->undo();
        QVERIFY(s.settle());
    }
};

VYX_TEST_MAIN(tst_BookmarkView)
#include "tst_bookmarkview.moc"
