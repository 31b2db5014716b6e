/*
 * Drives a live comment panel over PDFs generated into a temporary directory and compares what it
 * shows with the source model, the proxy, the engine and the undo stack. All tests but the text
 * height one build a Session, which opens a document, attaches a list and runs the event loop
 * until the controller has no pending task; the rows exist after that. Tests act through the
 * panel's slots, its delegate, or messages put on the bus. Source indexes have to be mapped
 * through the proxy before the tree or the delegate gets them. The engine and the mode managers
 * are set up once for the whole run and shared by the tests.
 */
#include "panels/comments/commentbusinesscontroller.h"
#include "panels/comments/commentfilter.h"
#include "panels/comments/commenthandletask.h"
#include "panels/comments/commentlist.h"
#include "panels/comments/commentlistdelegate.h"
#include "panels/comments/commentmodel.h"
#include "panels/comments/commentsortfilterproxymodel.h"
#include "panels/comments/commenteditor.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include "annotation/annotmodemanager.h"
#include "annotation/markupitems.h"
#include "annotation/modemanagers.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "document/pdfdocument.h"
#include "document/pagechangetask.h"
#include "document/pdfpage.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using PdfFixtures::AnnotationEntry;

namespace {

// Rectangle, colour and both dates are fixed, so entries differ by page, subtype, author and
// contents alone. With equal dates nothing can be ordered by time, and a grouping by date puts all
// of a document's entries in one group.
AnnotationEntry annot(int page, const QByteArray &subtype, const QString &author = QStringLiteral("Ann"),
                      const QString &contents = QString())
{
    AnnotationEntry e;
    e.page = page;
    e.subtype = subtype;
    // Page space: x 100..220 and y 600..630. pressAfterATurnSelectsWhereDrawn works out its
    // expected rectangle from these numbers, so they have to change together.
    e.rect = QRectF(100, 600, 120, 30);
    e.color = {1, 0, 0};
    e.author = author;
    e.contents = contents;
    e.modified = "D:20240305101500+00'00'";
    e.created = "D:20240305101500+00'00'";
    return e;
}

// A document in a shown view with its comment list, shown so that it loads.
struct Session : testsupport::DocSession
{
    // Made after the document is open, because it is built on the controller, and empty again once
    // a test has reset it.
    std::unique_ptr<CommentList> list;

    // Returns false when the document does not open or its tasks do not run dry in time. Callers
    // wrap it in QVERIFY, so a failed load ends the test before any row is looked up.
    bool open(const QString &path)
    {
        if (!openDocument(path))
            return false;
        list = std::make_unique<CommentList>(controller, nullptr);
        // Gives the tree room to lay out rows; the tests of row heights and mouse presses read
        // real rectangles from it.
        list->resize(300, 600);
        list->show();
        return settle();
    }

    // The document closes while the panel still exists, and the panel goes afterwards.
    // panelLeavesTheBus takes the other order by resetting the list itself, which leaves nothing
    // for the reset here to do.
    ~Session()
    {
        close();
        list.reset();
    }

    // Runs events until the controller has no pending task, and gives up with false after 30
    // seconds instead of hanging the run.
    bool settle() const
    {
        // Quiet once a round of events queues nothing more: a first paint, say, queues the read of the page sizes.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            // The 20 ms limit brings control back to the deadline check even when events keep
            // coming.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (controller->pendingTasks().isEmpty()) {
                // An empty queue is not enough by itself: handling the last answer may post a new
                // task. One more pass of events and a second look at the queue catch that.
                QCoreApplication::processEvents();
                if (controller->pendingTasks().isEmpty())
                    return true;
            }
        }
        return false;
    }

    // The source model, not the proxy: its indexes are unaffected by search and filter, but have
    // to go through mapFromSource() before the view can use them.
    CommentModel *model() const { return list->model(); }

    // "type:author" of every comment row in the page map's order.
    QStringList rows() const
    {
        QStringList out;
        // QMultiMap walks its keys upwards and the values of one key from the newest insertion to
        // the oldest. Squares by A and then B on the first page therefore read "0:Rectangle:B",
        // "0:Rectangle:A". The map is the model's own, so rows hidden by a search are still
        // counted.
        const QMultiMap<int, CommentItem *> items = model()->getItems();
        for (auto it = items.constBegin(); it != items.constEnd(); ++it)
            out << QStringLiteral("%1:%2:%3")
                       .arg(it.key())
                       .arg(CommentModel::getTypeString(it.value()->getCommentType()), it.value()->getAuthor());
        return out;
    }

    // Both numbers are rows of the source model: first the group, then the comment inside it.
    QModelIndex commentRow(int group, int row) const { return model()->index(row, 0, model()->index(group, 0)); }

    QString engineContents(const QSharedPointer<vyx::AnnotData> &record) const
    {
        // Held until the contents are copied into a QString, so the raw page and annotation
        // pointers are not used after the engine is unlocked.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IPage *page = controller->getPageHandle(record->pageIndex);
        IAnnotList *annots = page ? page->getAnnotList() : nullptr;
        IAnnotation *engine = annots ? annots->find(record->handle) : nullptr;
        // Any null along the way gives "<gone>", which tells a missing annotation from one whose
        // contents are empty.
        return engine ? QString::fromUtf8(engine->getContents()) : QStringLiteral("<gone>");
    }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// its namesake, which then runs once per table row with a new Session.
class tst_CommentList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to succeed before a document can be opened; a failure in this slot makes Qt Test
        // skip all the tests.
        QVERIFY(testenv::startEngine());
        // The selection tests later ask the controller for its annotation mode manager and fail if
        // they get none.
        installModeManagers();
        installMarkupItems();
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void listedSubtypesOnly_data();
    void listedSubtypesOnly();
    void supersededLoadIsDropped();
    void editAndUndoGiveBackTheContents();
    void editUnderSearchThatDropsTheRow();
    void editedRowShrinksWhenItsEditorCloses_data();
    void editedRowShrinksWhenItsEditorCloses();
    void deleteAndUndoFollowTheDocument();
    void pageMessagesReload_data();
    void pageMessagesReload();
    void panelLeavesTheBus();
    void pressingRowsJumps();
    void pressedRowSelectsWithoutItsBar_data();
    void pressedRowSelectsWithoutItsBar();
    void pressAfterATurnSelectsWhereDrawn_data();
    void pressAfterATurnSelectsWhereDrawn();
    void rowHeightFitsTheText_data();
    void rowHeightFitsTheText();
    void emptySearchSaysNothingMatches_data();
    void emptySearchSaysNothingMatches();
    void searchFollowsAddedAndRemovedComments();
    void laterSliceKeepsExpandedGroups_data();
    void laterSliceKeepsExpandedGroups();
    void expandButtonsFollowTheTree_data();
    void expandButtonsFollowTheTree();

private:
    // Lives as long as the test object, so the files stay readable through all tests and are
    // removed at the end.
    QTemporaryDir m_dir;
    // Counted up before use: the first file is c1.pdf, and no test writes over a file made by
    // another.
    int m_files = 0;
    // Gives back the path for Session::open(). Page numbers in annots count from 0, so they have
    // to stay below pages.
    QString write(int pages, const QList<AnnotationEntry> &annots)
    {
        return PdfFixtures::writeWithAnnotations(m_dir.path(), QStringLiteral("c%1.pdf").arg(++m_files),
                                                 PdfFixtures::numberedPages(pages), annots);
    }
};

void tst_CommentList::listedSubtypesOnly_data()
{
    QTest::addColumn<QList<AnnotationEntry>>("annots");
    QTest::addColumn<QStringList>("rows");
    // Index of the stacked widget's page: 0 is the empty message, 1 the tree.
    QTest::addColumn<int>("stackPage");

    QTest::newRow("only unlisted subtypes")
        << QList<AnnotationEntry>{annot(0, "Ink"), annot(0, "Link"), annot(1, "Line"), annot(1, "Caret")}
        << QStringList() << 0;
    QTest::newRow("listed and unlisted mixed on a page")
        << QList<AnnotationEntry>{annot(0, "Square", "A"), annot(0, "Ink", "B"), annot(0, "Highlight", "C"),
                                  annot(0, "Link", "D"), annot(0, "Circle", "E")}
        // A page lists its most recently inserted item first.
        << QStringList{"0:Oval:E", "0:Highlight:C", "0:Rectangle:A"} << 1;
    // On the first page a, b, c, d go in and come back as d, c, b, a. The expected names also pin
    // the display names, which differ from the PDF subtypes: Squiggly shows as Tilde and Stamp as
    // Sticker.
    QTest::newRow("every listed kind over two pages")
        << QList<AnnotationEntry>{annot(0, "Text", "a"),     annot(0, "FreeText", "b"),  annot(0, "Underline", "c"),
                                  annot(0, "Squiggly", "d"), annot(1, "StrikeOut", "e"), annot(1, "Stamp", "f"),
                                  annot(1, "Polygon", "g"),  annot(1, "PolyLine", "h")}
        << QStringList{"0:Tilde:d",    "0:Underline:c", "0:Textbox:b", "0:Text:a",
                       "1:Polyline:h", "1:Polygon:g",   "1:Sticker:f", "1:Strikethrough:e"}
        << 1;
}

void tst_CommentList::listedSubtypesOnly()
{
    QFETCH(QList<AnnotationEntry>, annots);
    QFETCH(QStringList, rows);
    QFETCH(int, stackPage);
    Session s;
    QVERIFY(s.open(write(2, annots)));
    QCOMPARE(s.rows(), rows);
    QCOMPARE(s.list->stackedWidget()->currentIndex(), stackPage);
    // Holds for the empty list as well: the empty page has to be the outcome of a load, not the
    // sign that none was begun.
    QCOMPARE(s.list->commentController()->taskId() != -1, true);
}

void tst_CommentList::supersededLoadIsDropped()
{
    // One square on each of 30 pages, so rows loaded twice would show up as 60.
    QList<AnnotationEntry> annots;
    for (int page = 0; page < 30; ++page)
        annots << annot(page, "Square", QStringLiteral("p%1").arg(page));
    Session s;
    QVERIFY(s.open(write(30, annots)));
    QCOMPARE(s.rows().size(), 30);

    // Two reloads queued back to back: the first is taken out or its answer dropped; one set of rows remains.
    s.model()->clear();
    s.list->commentController()->slotParseComment();
    // Kept because the next call replaces it; the same id later marks the late answer.
    const int first = s.list->commentController()->taskId();
    s.list->commentController()->slotParseComment();
    QVERIFY(s.list->commentController()->taskId() != first);
    QVERIFY(s.settle());
    QCOMPARE(s.rows().size(), 30);

    // A late answer of an earlier load changes nothing.
    auto late = QSharedPointer<CommentRspResult>::create();
    late->taskId = first;
    // laterSliceKeepsExpandedGroups sends the same type with the current id, and there the item is
    // taken in. The old id is what makes the difference here.
    late->type = 0;
    late->items << new CommentItem;
    // Called directly, as if the answer had just arrived. Were it accepted, its one item would
    // change the count of 30.
    s.list->commentController()->handleFinished(late);
    QCOMPARE(s.rows().size(), 30);
}

void tst_CommentList::editAndUndoGiveBackTheContents()
{
    Session s;
    QVERIFY(s.open(write(1, {annot(0, "Square", "Ann", "old words")})));
    CommentListDelegate *delegate = qobject_cast<CommentListDelegate *>(s.list->getTreeView()->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex source = s.commentRow(0, 0);
    const QModelIndex row = s.list->getFilterProxyModel()->mapFromSource(source);
    // The shared record keeps the handle and page number at hand, so the engine can be asked about
    // the same annotation after the model has changed.
    const QSharedPointer<vyx::AnnotData> record = s.model()->getItem(source)->getData();

    // Stands in for the editor the tree would open; the delegate just takes its text, so no
    // editing session is needed.
    CommentEditor editor(nullptr);
    editor.setText(QStringLiteral("new words"));
    delegate->setModelData(&editor, s.list->getFilterProxyModel(), row);
    QCOMPARE(s.engineContents(record), QStringLiteral("new words"));
    QCOMPARE(source.data().toString(), QStringLiteral("new words"));
    // One edit is one undo command, although it changes both the engine and the row.
    QCOMPARE(s.controller->undoStack()->count(), 1);

    s.controller->undoStack()->undo();
    QCOMPARE(s.engineContents(record), QStringLiteral("old words"));
    // The row is looked up afresh because a plain QModelIndex is not kept up to date when the
    // model changes.
    QCOMPARE(s.model()->getItem(s.commentRow(0, 0))->getText(), QStringLiteral("old words"));
    s.controller->undoStack()->redo();
    QCOMPARE(s.engineContents(record), QStringLiteral("new words"));

    // An unchanged text pushes nothing.
    editor.setText(QStringLiteral("new words"));
    // The redo above has already put "new words" in the comment. A command pushed for the same
    // text would raise the count to 2.
    delegate->setModelData(&editor, s.list->getFilterProxyModel(), row);
    QCOMPARE(s.controller->undoStack()->count(), 1);
}

// Under a search, a comment edited so that it no longer matches leaves the list; its text is written all the same.
void tst_CommentList::editUnderSearchThatDropsTheRow()
{
    Session s;
    QVERIFY(s.open(write(1, {annot(0, "Square", "Ann", "zed words")})));
    // The author is "Ann", so the contents are what matches. Changing them is enough to make the
    // row leave the proxy.
    s.list->searchEdit()->setText(QStringLiteral("zed"));
    QSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    QCOMPARE(proxy->rowCount(), 1);
    auto *delegate = qobject_cast<CommentListDelegate *>(s.list->getTreeView()->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex source = s.commentRow(0, 0);
    // Taken before the edit, while the row is still reachable.
    const QSharedPointer<vyx::AnnotData> record = s.model()->getItem(source)->getData();
    const QModelIndex row = proxy->mapFromSource(source);
    QVERIFY(row.isValid());

    CommentEditor editor(nullptr);
    editor.setText(QStringLiteral("other words"));
    // The row can vanish from the proxy as soon as the new text reaches the model, so whatever the
    // delegate needs from this index has to be read before that.
    delegate->setModelData(&editor, proxy, row);
    QCOMPARE(s.engineContents(record), QStringLiteral("other words"));
    // The comment is still at the same place in the source model; an invalid mapped index means
    // that the proxy now hides it.
    QVERIFY(!proxy->mapFromSource(s.commentRow(0, 0)).isValid());
    QCOMPARE(s.controller->undoStack()->count(), 1);
}

void tst_CommentList::editedRowShrinksWhenItsEditorCloses_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("contents");
    QTest::newRow("confirmed") << true << "words typed";
    QTest::newRow("Escape") << false << "words";
}

// Edit opens a taller card for the text box; the card goes back to its height when the editor closes, by its
// confirm button or by Escape, which closes it without a commit (what was typed goes).
void tst_CommentList::editedRowShrinksWhenItsEditorCloses()
{
    QFETCH(bool, confirm);
    QFETCH(QString, contents);
    Session s;
    QVERIFY(s.open(write(1, {annot(0, "Square", "Ann", "words")})));
    CommentTreeView *tree = s.list->getTreeView();
    CommentSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    const QModelIndex group = proxy->index(0, 0);
    // Pressing the group expands it. Under a collapsed group the comment has an empty rectangle
    // and there would be no height to compare.
    s.list->slotItemClicked(group);
    const QModelIndex row = proxy->index(0, 0, group);
    QVERIFY(tree->isExpanded(group));
    const int height = tree->visualRect(row).height();
    QVERIFY(height > 0);

    // Makes this comment the current one, which slotEdit() then works on.
    s.list->slotItemClicked(row);
    s.list->slotEdit();
    // The editor may appear a few events later, so its arrival is polled for.
    QTRY_VERIFY(tree->findChild<CommentEditor *>());
    QVERIFY(row.data(CommentModel::CurrentModeRole).toBool());
    QVERIFY(tree->visualRect(row).height() > height);

    CommentEditor *editor = tree->findChild<CommentEditor *>();
    QTextEdit *box = editor->findChild<QTextEdit *>();
    QVERIFY(box);
    // Typed at the text cursor: the expected "words typed" also requires the box to open with the
    // cursor behind the old text.
    QTest::keyClicks(box, QStringLiteral(" typed"));
    // Emitting the editor's signal takes the place of pressing its confirm button; Escape goes
    // through the text box as a real key.
    if (confirm)
        QVERIFY(QMetaObject::invokeMethod(editor, "editingFinished"));
    else
        QTest::keyClick(box, Qt::Key_Escape);
    // Views dispose of their editors through the event loop, so the editor may outlive the key
    // press for a moment.
    QTRY_VERIFY(!tree->findChild<CommentEditor *>());
    QVERIFY(!row.data(CommentModel::CurrentModeRole).toBool());
    // Polled as well, since the tree may lay its rows out again later than the editor closes.
    QTRY_COMPARE(tree->visualRect(row).height(), height);
    QCOMPARE(row.data().toString(), contents);
}

void tst_CommentList::deleteAndUndoFollowTheDocument()
{
    Session s;
    QVERIFY(s.open(write(2, {annot(0, "Square", "A"), annot(1, "Circle", "B"), annot(1, "Highlight", "C")})));
    QCOMPARE(s.model()->rowCount(), 2);
    const QModelIndex page0 = s.list->getFilterProxyModel()->mapFromSource(s.commentRow(0, 0));
    // Tells the panel which comment its menu belongs to, which slotDelete() then relies on. Page 1
    // of the document holds just this one comment.
    s.list->slotOptionClicked(page0, QPoint(0, 0));
    // The menu was opened as a popup; it is hidden so that it does not stay up, and the delete is
    // called directly.
    s.list->optionMenu()->hide();
    s.list->slotDelete();
    // The last comment of page 1's group went, and the group with it.
    QCOMPARE(s.rows(), QStringList({"1:Highlight:C", "1:Oval:B"}));
    QCOMPARE(s.model()->rowCount(), 1);

    s.controller->undoStack()->undo();
    // Undo has to bring back the group as well as the comment. C stands before B because it was
    // inserted later on the same page.
    QCOMPARE(s.rows(), QStringList({"0:Rectangle:A", "1:Highlight:C", "1:Oval:B"}));
    QCOMPARE(s.model()->rowCount(), 2);
    s.controller->undoStack()->redo();
    QCOMPARE(s.rows().size(), 2);
}

void tst_CommentList::pageMessagesReload_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("reloads");
    // Inserting, removing or moving pages shifts the page numbers by which comments are grouped,
    // so the rows have to be read again. The last two messages leave the numbering as it is and
    // start no load.
    QTest::newRow("pages inserted") << int(vyx::MsgPageInsert) << true;
    QTest::newRow("pages removed") << int(vyx::MsgPageRemove) << true;
    QTest::newRow("pages moved") << int(vyx::MsgPageMove) << true;
    QTest::newRow("pages modified") << int(vyx::MsgPageModify) << false;
    QTest::newRow("relayout") << int(vyx::MsgPageSizeChange) << false;
}

void tst_CommentList::pageMessagesReload()
{
    QFETCH(int, type);
    QFETCH(bool, reloads);
    Session s;
    QVERIFY(s.open(write(2, {annot(0, "Square", "A"), annot(1, "Circle", "B")})));
    // A reload shows itself as a new task id, so comparing ids tells whether one began without
    // waiting for it to finish.
    const int before = s.list->commentController()->taskId();
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = type;
    // Just the message is sent and the document stays unchanged, which is why both comments are
    // still there at the end in all cases.
    s.controller->messageCenter()->notifyMessage(type, msg);
    QCOMPARE(s.list->commentController()->taskId() != before, reloads);
    QVERIFY(s.settle());
    QCOMPARE(s.rows().size(), 2);
}

void tst_CommentList::panelLeavesTheBus()
{
    Session s;
    QVERIFY(s.open(write(1, {annot(0, "Square")})));
    // The controller and its message centre outlive the panel here, unlike in the usual teardown.
    s.list.reset();
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = vyx::MsgPageRemove;
    // Reaching a destroyed panel would crash here.
    s.controller->messageCenter()->notifyMessage(vyx::MsgPageRemove, msg);
    QVERIFY(s.settle());
}

void tst_CommentList::pressingRowsJumps()
{
    Session s;
    QVERIFY(s.open(write(4, {annot(0, "Square", "A"), annot(3, "Circle", "B")})));
    CommentSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    QCOMPARE(proxy->rowCount(), 2);
    // Two of the four pages have comments, so the second group belongs to page index 3, and its
    // title counts from 1.
    const QModelIndex lastGroup = proxy->index(1, 0);
    QCOMPARE(lastGroup.data().toString(), QStringLiteral("Page 4"));
    // Counts the jumps: 1 after the first press, still 1 after the repeat, then 3 once another row
    // and this one again have been pressed.
    QSignalSpy focusOut(s.controller->signalCenter().data(), &SignalCenter::focusOut);

    // A group row opens and closes, and never moves the view.
    s.list->slotItemClicked(lastGroup);
    QVERIFY(s.list->getTreeView()->isExpanded(lastGroup));
    QCOMPARE(s.view->currentPage(), 0);
    QCOMPARE(focusOut.count(), 0);

    // A comment row moves the view to its page; the same row again does nothing more.
    const QModelIndex row = proxy->index(0, 0, lastGroup);
    s.list->slotItemClicked(row);
    QTRY_COMPARE(s.view->currentPage(), 3);
    QCOMPARE(focusOut.count(), 1);
    // Moves the view away by hand, so that a second jump would be seen. The repeat is judged by
    // the row pressed last, not by the page in view.
    s.view->setCurrentPage(1, true);
    QTRY_COMPARE(s.view->currentPage(), 1);
    s.list->slotItemClicked(row);
    QCOMPARE(focusOut.count(), 1);
    QCOMPARE(s.view->currentPage(), 1);

    // Pressing the comment of the first page in between makes the other row count as new again.
    s.list->slotItemClicked(proxy->index(0, 0, proxy->index(0, 0)));
    s.list->slotItemClicked(row);
    QTRY_COMPARE(s.view->currentPage(), 3);
    QCOMPARE(focusOut.count(), 3);
}

void tst_CommentList::pressedRowSelectsWithoutItsBar_data()
{
    QTest::addColumn<QByteArray>("subtype");
    QTest::newRow("square") << QByteArray("Square");
    QTest::newRow("sticky note") << QByteArray("Text");
    QTest::newRow("highlight") << QByteArray("Highlight");
}

// A row pressed in the panel selects its annotation as a press on it does, but opens no float bar: the bar opens
// at the pointer, which is over the panel, not over the annotation.
void tst_CommentList::pressedRowSelectsWithoutItsBar()
{
    QFETCH(QByteArray, subtype);
    Session s;
    QVERIFY(s.open(write(1, {annot(0, subtype, "Other", "theirs")})));
    // The selection is read from this manager, which the installed mode managers supply.
    auto mode = qSharedPointerObjectCast<AnnotModeManager>(s.controller->getModePtr(PDFModeAnnot));
    QVERIFY(mode);
    CommentTreeView *tree = s.list->getTreeView();
    CommentSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    const QModelIndex group = proxy->index(0, 0);
    s.list->slotItemClicked(group);
    const QModelIndex row = proxy->index(0, 0, group);
    // In viewport coordinates. A row the tree does not show has an empty rectangle with its centre
    // at (0,0), which the next check rules out.
    const QPoint at = tree->visualRect(row).center();
    QVERIFY(!at.isNull());
    // A simulated press does not move the real pointer. It is put over the row because the bar, if
    // it opened, would take its place from there.
    QCursor::setPos(tree->viewport()->mapToGlobal(at));
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Checked before the release: the press alone has to select.
    QVERIFY(mode->getSelectAnnot());
    QCOMPARE(mode->getSelectAnnot()->contents, QStringLiteral("theirs"));
    QVERIFY(!mode->annotFloatBarIsShow());
    // Completes the click, so that no button is left down for later events.
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void tst_CommentList::pressAfterATurnSelectsWhereDrawn_data()
{
    QTest::addColumn<QByteArray>("subtype");
    QTest::newRow("square") << QByteArray("Square");
    QTest::newRow("sticky note") << QByteArray("Text");
    // A text markup carries character rectangles besides its bounding rectangle, and both have to
    // follow the turn.
    QTest::newRow("underline") << QByteArray("Underline");
}

// The list is not read again when a page turns, but a row pressed afterwards selects its annotation where the
// turned page draws it, not where it was at the load.
void tst_CommentList::pressAfterATurnSelectsWhereDrawn()
{
    QFETCH(QByteArray, subtype);
    Session s;
    // Page space x 100..220, y 600..630 on a 612 x 792 page.
    QVERIFY(s.open(write(1, {annot(0, subtype, "Other", "theirs")})));
    // Compared again after the turn, to prove that the new position does not come from a second
    // load.
    const int loads = s.list->commentController()->taskId();

    // Connected before the task is posted, so the finish signal cannot be missed.
    QSignalSpy changed(s.controller.data(), &DocBusinessController::toPageChangeFinish);
    PageChangeParam turn;
    turn.type = 5;
    turn.pages = {0};
    s.controller->onPageChangeTask(turn);
    QVERIFY(changed.wait(30000));
    // As the organiser tells the views once a turn is done.
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = vyx::MsgPageSizeChange;
    msg->pages = {0};
    msg->value = 1;
    s.controller->messageCenter()->notifyMessage(vyx::MsgPageSizeChange, msg);
    // The page starts upright, 612 wide and 792 high. Being wider than high shows that the view
    // has laid out the turned page, and the scale below may be taken from it.
    QTRY_VERIFY(s.page(0)->boundingRect().width() > s.page(0)->boundingRect().height());
    QVERIFY(s.settle());
    QCOMPARE(s.list->commentController()->taskId(), loads);

    auto mode = qSharedPointerObjectCast<AnnotModeManager>(s.controller->getModePtr(PDFModeAnnot));
    QVERIFY(mode);
    CommentSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    const QModelIndex group = proxy->index(0, 0);
    s.list->slotItemClicked(group);
    s.list->slotItemClicked(proxy->index(0, 0, group));
    const QSharedPointer<vyx::AnnotData> selected = mode->getSelectAnnot();
    QVERIFY(selected);
    QCOMPARE(selected->contents, QStringLiteral("theirs"));
    // A clockwise turn puts the page's bottom-left corner at the top-left: page y runs rightwards, x downwards.
    const double scale = s.page(0)->boundingRect().width() / 792;
    // Page y 600..630 becomes x, and page x 100..220 becomes y. At scale 1 that is (600, 100) with
    // size 30 x 120; at scale 1.5 it is (900, 150) with size 45 x 180.
    const QRectF drawn(600 * scale, 100 * scale, 30 * scale, 120 * scale);
    // Compares the four edges with a tolerance of less than one unit, which absorbs rounding by
    // the engine and the view.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return qAbs(a.left() - b.left()) < 1 && qAbs(a.top() - b.top()) < 1 && qAbs(a.right() - b.right()) < 1
               && qAbs(a.bottom() - b.bottom()) < 1;
    };
    // QVERIFY2 prints just the text it is given, so the actual rectangle is put into it.
    const QString got = QStringLiteral("%1,%2 %3x%4")
                            .arg(selected->rect.x())
                            .arg(selected->rect.y())
                            .arg(selected->rect.width())
                            .arg(selected->rect.height());
    if (subtype == "Underline") {
        // The engine pads a markup's rectangle around its quads; the quads are the marked text.
        QVERIFY2(selected->rect.contains(drawn), qPrintable(got));
        // The cast holds for this row of the table, where the selected record is a text markup;
        // the other rows take the branch without it.
        const auto &chars = static_cast<const vyx::AnnotChars &>(*selected);
        QCOMPARE(chars.charRects.size(), 1);
        QVERIFY(near(chars.charRects.first(), drawn));
    } else {
        QVERIFY2(near(selected->rect, drawn), qPrintable(got));
    }
}

void tst_CommentList::rowHeightFitsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("one word") << "fine" << 200;
    QTest::newRow("wrapped at words") << "check the figure on this page against the source table please" << 120;
    // Sixty letters without a place to break: wrapping at words alone would leave one overlong
    // line.
    QTest::newRow("one long word wrapped anywhere") << QString(60, QLatin1Char('w')) << 100;
    QTest::newRow("line breaks") << "first\nsecond\n\nfourth" << 300;
    // With the default document margin of 4 on both sides, a width of 12 leaves 4 for the text.
    QTest::newRow("narrow") << "a b c d e f g" << 12;
    QTest::newRow("carriage returns") << "one\r\ntwo\rthree" << 200;
    // An empty document still has one blank line, so the expected height is not 0.
    QTest::newRow("empty") << "" << 200;
}

void tst_CommentList::rowHeightFitsTheText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    // Needs no document: the list is there just for the delegate to be built on.
    CommentList list(nullptr, nullptr);
    CommentListDelegate delegate(&list, nullptr);
    // What a text document in the drawn font measures.
    QTextDocument document;
    QFont font = QApplication::font();
    // Size, kerning and wrap mode have to agree with what the delegate measures with; a change on
    // one side alone shifts line breaks and heights.
    font.setPixelSize(12);
    font.setKerning(false);
    document.setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setTextWidth(width);
    // The document's height includes its margins, and int() drops a fraction. textHeight() has to
    // agree on both.
    QCOMPARE(delegate.textHeight(text, width), int(document.size().height()));
}

void tst_CommentList::emptySearchSaysNothingMatches_data()
{
    QTest::addColumn<QList<AnnotationEntry>>("annots");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("stackPage");
    QTest::addColumn<QString>("text");
    const QList<AnnotationEntry> two{annot(0, "Text", "alice", "first note"), annot(1, "Square", "bob", "second note")};
    // The search text is set here too: with no comments at all, the message about the document
    // wins over the one about the search.
    QTest::newRow("no comments") << QList<AnnotationEntry>() << "x" << 0 << "No comments exist in the document.";
    QTest::newRow("search matching none") << two << "no such words" << 0 << "No comments match.";
    QTest::newRow("search matching one") << two << "second" << 1 << QString();
}

// The empty page of the comment list tells a document without comments from a search that kept none.
void tst_CommentList::emptySearchSaysNothingMatches()
{
    QFETCH(QList<AnnotationEntry>, annots);
    QFETCH(QString, search);
    QFETCH(int, stackPage);
    QFETCH(QString, text);
    Session s;
    QVERIFY(s.open(write(2, annots)));
    // Nothing is awaited afterwards, so the filter and the choice of stack page have to follow the
    // text change at once.
    s.list->searchEdit()->setText(search);
    QCOMPARE(s.list->stackedWidget()->currentIndex(), stackPage);
    if (!text.isEmpty()) {
        auto *label = s.list->findChild<QLabel *>(QStringLiteral("emptyText"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
    }
}

// Under a search, a comment added to a page that had none shows with its new group at once, and a group whose last
// matching comment goes is hidden again while it keeps others.
void tst_CommentList::searchFollowsAddedAndRemovedComments()
{
    Session s;
    QVERIFY(s.open(write(3, {annot(0, "Square", "zed"), annot(1, "Circle", "bob")})));
    // Matches the author on the first page; the group of the second page is hidden.
    s.list->searchEdit()->setText(QStringLiteral("zed"));
    QSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    QCOMPARE(proxy->rowCount(), 1);

    // Handles only tell the records apart here: nothing of the list reads the engine through them.
    int handles[2] = {};
    auto added = QSharedPointer<vyx::AnnotRect>::create();
    added->handle = &handles[0];
    // The third page had no comment, so this needs a new group, and the filter has to let that
    // group in together with its row.
    added->pageIndex = 2;
    added->author = QStringLiteral("zed");
    added->color = Qt::red;
    s.list->slotAddComment(added);
    QCOMPARE(proxy->rowCount(), 2);

    // The copy keeps page index 2 and takes its own handle and author. It joins the new group but
    // does not match "zed".
    auto second = QSharedPointer<vyx::AnnotRect>::create(*added);
    second->handle = &handles[1];
    second->author = QStringLiteral("amy");
    s.list->slotAddComment(second);
    QCOMPARE(proxy->rowCount(), 2);
    s.list->slotDeleteComment(added);
    // The third page still holds amy's comment in the source model, yet no row of it matches, so
    // the group is hidden.
    QCOMPARE(proxy->rowCount(), 1);
}

void tst_CommentList::laterSliceKeepsExpandedGroups_data()
{
    QTest::addColumn<bool>("expandAll");
    QTest::addColumn<QStringList>("expanded");
    // Page 3 is expected open although it arrives after the button was pressed, while a single
    // pressed group does not open later ones.
    QTest::newRow("expand all") << true << QStringList{"Page 1", "Page 2", "Page 3"};
    QTest::newRow("one group pressed") << false << QStringList{"Page 2"};
}

// A long load comes in slices: what was expanded while the first slices showed stays expanded after the next.
void tst_CommentList::laterSliceKeepsExpandedGroups()
{
    QFETCH(bool, expandAll);
    QFETCH(QStringList, expanded);
    Session s;
    // The third page is left without comments, so that the slice below can bring a group of its
    // own.
    QVERIFY(s.open(write(3, {annot(0, "Square", "A"), annot(1, "Circle", "B")})));
    CommentSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    CommentTreeView *tree = s.list->getTreeView();
    auto *expandButton = s.list->findChild<QPushButton *>(QStringLiteral("commentExplainAll"));
    QVERIFY(expandButton && expandButton->isEnabled());
    if (expandAll) {
        expandButton->click();
    } else {
        // Searches the top-level rows from the first one on; the title finds the group wherever
        // the proxy has sorted it.
        const QModelIndexList page2 = proxy->match(proxy->index(0, 0), Qt::DisplayRole, QStringLiteral("Page 2"));
        QCOMPARE(page2.size(), 1);
        s.list->slotItemClicked(page2.first());
    }

    // The next slice of the same load, with a page of its own.
    auto slice = QSharedPointer<CommentRspResult>::create();
    // Has to be the current id, or the slice would be dropped like the late answer in
    // supersededLoadIsDropped.
    slice->taskId = s.list->commentController()->taskId();
    slice->type = 0;
    auto record = QSharedPointer<vyx::AnnotData>::create();
    record->type = vyx::AnnotRectangle;
    record->pageIndex = 2;
    record->author = QStringLiteral("C");
    auto *item = new CommentItem;
    item->setCommentItemIndex(CommentItem::CommentLevel);
    item->setData(record);
    slice->items << item;
    s.list->commentController()->handleFinished(slice);

    QCOMPARE(proxy->rowCount(), 3);
    QStringList open;
    for (int row = 0; row < proxy->rowCount(); ++row) {
        if (tree->isExpanded(proxy->index(row, 0)))
            open << proxy->index(row, 0).data().toString();
    }
    // The expected titles are in alphabetical order, so the proxy's own order plays no part.
    open.sort();
    QCOMPARE(open, expanded);
    // After "Expand All" the new group is open too and the button has nothing left to do. With one
    // group pressed, others are still collapsed and it stays enabled.
    QCOMPARE(expandButton->isEnabled(), !expandAll);
}

void tst_CommentList::expandButtonsFollowTheTree_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grouping") << "grouping";
    QTest::newRow("search hiding a group, then cleared") << "search";
    QTest::newRow("filter hiding a group, then cleared") << "filter";
}

// After all groups were expanded, a change that brings groups back collapsed leaves "Expand All" working.
void tst_CommentList::expandButtonsFollowTheTree()
{
    QFETCH(QString, change);
    Session s;
    QVERIFY(s.open(write(2, {annot(0, "Square", "zed"), annot(1, "Circle", "bob")})));
    CommentSortFilterProxyModel *proxy = s.list->getFilterProxyModel();
    CommentTreeView *tree = s.list->getTreeView();
    auto *expandButton = s.list->findChild<QPushButton *>(QStringLiteral("commentExplainAll"));
    auto *collapseButton = s.list->findChild<QPushButton *>(QStringLiteral("commentCollapseAll"));
    QVERIFY(expandButton && collapseButton);
    expandButton->click();
    // The starting state the change has to undo: everything is open, so the button is off.
    QVERIFY(!expandButton->isEnabled());

    if (change == QLatin1String("grouping")) {
        auto *menu = s.list->findChild<QMenu *>(QStringLiteral("CommentSortMenu"));
        QVERIFY(menu);
        // Both comments have the same dates, so regrouping gives one new group in place of the two
        // that were expanded.
        menu->actions().at(1)->trigger(); // "Date"
    } else if (change == QLatin1String("search")) {
        // Hides bob's group. Clearing the text on the next line brings it back as a row new to the
        // tree, and so collapsed.
        s.list->searchEdit()->setText(QStringLiteral("zed"));
        s.list->searchEdit()->clear();
    } else {
        CommentFilter *filter = s.list->commentFilter();
        // Opening the filter supplies the chips searched below.
        s.list->slotCommentFilterShow();
        for (QPushButton *chip : filter->chips()) {
            if (chip->property("name").toString() == QLatin1String("bob"))
                chip->click();
        }
        filter->confirmButton()->click();
        QCOMPARE(proxy->rowCount(), 1);
        // Opened a second time to take the choice back; clearing takes effect through the confirm
        // button.
        s.list->slotCommentFilterShow();
        filter->clearButton()->click();
        filter->confirmButton()->click();
    }

    int expanded = 0;
    int collapsed = 0;
    // Counts both states because the changes differ: a regrouping leaves nothing expanded, while
    // after a hidden group comes back others may still be open.
    for (int row = 0; row < proxy->rowCount(); ++row)
        ++(tree->isExpanded(proxy->index(row, 0)) ? expanded : collapsed);
    QVERIFY(collapsed > 0);
    QVERIFY(expandButton->isEnabled());
    // Collapsing makes sense while at least one group is open, so the expected state depends on
    // the count.
    QCOMPARE(collapseButton->isEnabled(), expanded > 0);
    expandButton->click();
    for (int row = 0; row < proxy->rowCount(); ++row)
        QVERIFY(tree->isExpanded(proxy->index(row, 0)));
    QVERIFY(!expandButton->isEnabled() && collapseButton->isEnabled());
}

// The class has its Q_OBJECT in a source file, so the generated moc code is included at the end,
// after the full definition.
VYX_TEST_MAIN(tst_CommentList)
#include "tst_commentlist.moc"
