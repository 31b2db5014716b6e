/*
 * Drives main windows through closing and saving and checks what ends up in tabs, in files on disk
 * and in the working copies under the program's temporary folder. A typical case opens a numbered
 * copy of one source PDF, changes its title through the undo stack, starts a close or save and
 * reads the title back from disk. A box blocks the call that raises it, so a helper that answers
 * boxes from inside the event loop has to exist before that call. Loading, saving and write-back
 * finish later than the calls that start them, hence the many waits with a time limit. The
 * temporary folder and the convert dialog are shared by the whole run, so cases clear away what
 * they plant there.
 */
#include "mainwindow/mainwindow.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "convert/batch/batchconvert.h"
#include "convert/batch/convertitem.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "convert/ocr/ocrwidget.h"
#include "convert/print/printdocument.h"
#include "document/compatibleprint.h"
#include "document/docbusinesscontroller.h"
#include "document/passworddialogwidget.h"
#include "document/pdfdocument.h"
#include "document/savetestsupport.h"
#include "document/setpropertiescommand.h"
#include "panels/bookmarks/bookmarkmodel.h"
#include "panels/bookmarks/bookmarktreeview.h"
#include "panels/bookmarks/bookmarkview.h"
#include "doctestenv.h"
#include "mainwindow/doctabpage.h"
#include "mainwindow/navigationview.h"
#include "mainwindow/ntabbutton.h"
#include "mainwindow/ntabwidget.h"
#include "ribbon/docpageribbontabbar.h"
#include "support/fakeprogram.h"
#include "support/testmain.h"
#include "view/documentview.h"

#include "fixtures/pdffixtures.h"

#include <pdfengine/bookmark.h>
#include <pdfengine/idocument.h>

#include "widgets/basedialog.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace savetest;

namespace {

// Plain int, so that the values fit the int columns of the data tables and can stand in one list
// with button positions: boxes with their own button texts are answered below with 0 or 1 instead
// of these constants.
constexpr int kYes = DialogDef::DIALOG_BTN_YES;
constexpr int kNo = DialogDef::DIALOG_BTN_NO;
constexpr int kCancel = DialogDef::DIALOG_BTN_CANCEL;
// The result of closing a box without choosing a button. Rows named "dismissed" use it to pin down
// which choice a missing answer counts as.
constexpr int kDismiss = DialogDef::DIALOG_BTN_CLOSE;

// Reads the title with an engine document of its own, so it tells what is on disk and not what a
// tab holds in memory. A file that can't be opened gives "<unreadable>", which keeps a failed read
// apart from the empty title of an unwritten copy. That makes it usable in retry loops while a
// file is still being replaced.
QString titleOf(const QString &path)
{
    // Held until the function returns, over create, open, read and release, so that other code
    // taking the engine mutex can't run in the middle of this sequence.
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = VYX_CreateDocument();
    QString title = QStringLiteral("<unreadable>");
    if (doc && doc->open(QFile::encodeName(path).constData(), 0) == VYX_OPEN_OK)
        title = QString::fromUtf8(doc->getTitle());
    VYX_ReleaseDocument(doc);
    return title;
}

QString firstBookmarkOf(const QString &path)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = VYX_CreateDocument();
    QString title = QStringLiteral("<unreadable>");
    if (doc && doc->open(QFile::encodeName(path).constData(), 0) == VYX_OPEN_OK) {
        IPDF_BookmarkTree *tree = doc->getBookmarkTree();
        IPDF_Bookmark *first = tree ? tree->firstChild(nullptr) : nullptr;
        title = first ? QString::fromUtf8(first->getTitle()) : QStringLiteral("<none>");
    }
    VYX_ReleaseDocument(doc);
    return title;
}

// Answers each question box in turn and notes what was on show when it came: its text and buttons, the window it
// stands over, and the tab of the window under test then shown (null on its home page).
class QuestionWatcher
{
public:
    // A snapshot by value, because the box is answered right after it is taken and may be gone by
    // the time the test compares. The window pointer is there for comparing addresses.
    struct Seen
    {
        QString text;
        QStringList buttons;
        // The transient parent of the box's native window; null when the frame has no native
        // window or that window has no parent.
        QWindow *over = nullptr;
        QString shownTab; // the tip of the tab on show, empty on the home page
        // Counts the recorded box too, so 1 means it stood alone and 2 means it came on top of
        // another.
        int boxesOnShow = 0;
    };

    // The list of answers must not be empty: poll() evaluates its last entry for each box, even
    // when the box has an answer of its own. Polling starts at once and goes on in the nested
    // event loop of a modal box, which is how a box gets answered while the call that raised it is
    // still blocked.
    QuestionWatcher(MainWindow &window, QList<int> answers) : m_window(window), m_answers(std::move(answers))
    {
        // The timer is a member, so the connection ends with the watcher and the captured pointer
        // isn't used after it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    // Entry i belongs to the box that took answer i, in the order in which the boxes were found.
    QList<Seen> seen;
    // Runs as box number index (from 0) comes, before it is answered.
    std::function<void(int index)> onBox;

private:
    // Takes one new box per tick: it records the box, lets onBox act while the box is still up,
    // and then answers it. A second box on show at the same moment waits for a later tick, though
    // boxesOnShow already counts it.
    void poll()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *box = qobject_cast<TextDialogWidget *>(widget);
            if (!box || !box->isVisible() || m_answered.contains(box))
                continue;
            // Noted before onBox and DialogHide run. Should either of them spin the event loop, a
            // nested poll would otherwise find the same box still visible and answer it twice.
            m_answered.append(box);
            Seen one;
            one.text = box->textLabel()->text();
            QWidget *frame = box->window();
            // Searches the whole frame, since the buttons are not children of the box's text
            // widget. isVisibleTo leaves out the buttons that the frame keeps hidden for this kind
            // of question.
            for (QPushButton *button : frame->findChildren<QPushButton *>()) {
                if (button->isVisibleTo(frame))
                    one.buttons.append(button->text());
            }
            one.over = frame->windowHandle() ? frame->windowHandle()->transientParent() : nullptr;
            if (!m_window.isHomePageShown())
                one.shownTab = m_window.tabWidget()->GetTabTip(m_window.tabWidget()->GetCurrentPageIndex());
            for (QWidget *other : QApplication::allWidgets())
                one.boxesOnShow += qobject_cast<TextDialogWidget *>(other) && other->isVisible() ? 1 : 0;
            seen.append(one);
            if (onBox)
                onBox(seen.size() - 1);
            // The box just recorded has index seen.size() - 1. With the answers {0, kNo} the first
            // box gets 0 and the second kNo; a third has no entry and gets the last one, kNo,
            // again.
            DialogMgr::DialogHide(box->GetDialogID(), m_answers.value(seen.size() - 1, m_answers.last()));
            return;
        }
    }
    MainWindow &m_window;
    QList<int> m_answers;
    // QPointer becomes null when a box is destroyed, so a later box that happens to be allocated
    // at the same address is not mistaken for one already answered.
    QList<QPointer<TextDialogWidget>> m_answered;
    QTimer m_timer;
};

} // namespace

// Qt Test runs the private slots in declaration order in one process, and a slot named with _data
// fills the table of rows for its namesake. Singletons and the program's temporary folder outlast
// a case, so a file left behind by one can change what a later one sees.
class tst_MainWindowClose : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Written once in initTestCase and from then on used as the source of copies, so a case can't
    // spoil the input of the next.
    QString m_pdf;
    // Goes up through the whole run and is shared by the different name patterns, such as
    // close%1.pdf and gone%1. Paths therefore don't repeat between cases, and neither do the
    // auto-save and working copies whose names are derived from them.
    int m_count = 0;

    // Returns the path of a new copy of the source, the first being close1.pdf, or an empty string
    // when the copy fails. Openers then report -1 or fail their wait, so callers check the page
    // index rather than this path.
    QString freshCopy()
    {
        const QString path = m_dir.filePath(QStringLiteral("close%1.pdf").arg(++m_count));
        return QFile::copy(m_pdf, path) ? path : QString();
    }

    // Opens path in a new tab of window; its page index, or -1.
    int openTab(MainWindow &window, const QString &path, int tag = 0)
    {
        window.OnOpenFileWithTag(path, tag);
        // The page index is read from the tab on show, which relies on the opened file's tab
        // having just become the current one.
        const int id = window.tabWidget()->GetCurrentPageIndex();
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        if (!page)
            return -1;
        // Loading goes on after the call returns, so a missing document means waiting for the end
        // of the open. The spy is set up only in that case: a signal that had already come would
        // not come again, and the wait would run its full 10 seconds.
        if (!page->getDocBC()->doc()) {
            QSignalSpy finished(page->getDocBC().data(), &DocBusinessController::openFileFinish);
            if (!finished.wait(10000))
                return -1;
        }
        // The finish signal also ends an open that got no document, for example one that stops at
        // a password prompt. An index returned from here says that the open was answered, not that
        // it succeeded.
        return id;
    }

    // Changes the title through the undo stack, as the properties dialog would, so that the tab
    // becomes modified and the step can be undone. It returns once the controller's queue is
    // empty; a close or save started sooner could overtake the change. A failed check leaves this
    // helper alone, and the calling test runs on although it is marked as failed.
    static void changeTitle(MainWindow &window, int id, const QString &title)
    {
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QSharedPointer<DocBusinessController> controller = page->getDocBC();
        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, title);
        // QUndoStack::push runs the command's redo at once, so the edit starts here. The old
        // information goes in first and the new second, which gives undo something to return to.
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        QVERIFY(QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 10000));
    }

    // The current tab shows path and keeps auto-saving there: a later change reaches its auto-save copy.
    static void autoSavesAfterwards(MainWindow &window, const QString &path)
    {
        const int id = window.tabWidget()->GetCurrentPageIndex();
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QVERIFY(page);
        QSharedPointer<DocBusinessController> controller = page->getDocBC();
        // After a save as the tab may still be loading the file it now shows, so its document is
        // awaited before the path is compared.
        QTRY_VERIFY_WITH_TIMEOUT(controller->doc(), 10000);
        QCOMPARE(controller->docInfo().filePath, path);
        // A restored copy of the file sits where the file's own auto-save copy goes: it goes with its tab first.
        const QString copy = PdfCommon::PrefixFilePath(PdfCommon::UserFilePath(path), PdfCommon::AutoSavePrefix);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 10000);
        changeTitle(window, id, "after the save");
        controller->autoSaveNow();
        // Existence alone is not enough: the file could be seen while it is still being written.
        // An empty queue says that the auto-save has finished, so the title can be read.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copy) && controller->pendingTasks().isEmpty(), 10000);
        QCOMPARE(titleOf(copy), QStringLiteral("after the save"));
        QFile::remove(copy);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        // The source has no title. Cases rely on that: an empty title read back later means that
        // nothing was written to the copy.
        m_pdf = PdfFixtures::writePages(m_dir.path(), "source.pdf", PdfFixtures::numberedPages(2));
        QVERIFY(!m_pdf.isEmpty());
        // The first window of a run looks once for copies a killed run left, and offers them a little later: done
        // here, with none there, so that the copies a case leaves are not offered to it by its own window.
        { MainWindow first; }
    }

    void cleanupTestCase() { doctestenv::stop(); }

    void unmodifiedTabClosesWithoutAsking()
    {
        MainWindow window;
        // The tab carries a tag, just not the one for changes. This checks that the close looks at
        // the modified state and doesn't take another tag for a change.
        const int id = openTab(window, freshCopy(), NTAB::EN_TAG_CLOUD);
        QVERIFY(id >= 0);
        // Made before the close although no box is expected. If one did come, it would be answered
        // and counted, and the test would fail at the count instead of hanging in a modal loop.
        BoxAnswerer answerer(kYes);
        QVERIFY(window.tryCloseTab(id));
        QCOMPARE(window.tabWidget()->GetPageCount(), 0);
        QCOMPARE(answerer.boxes, 0);
    }

    // A title still being typed when the tab is closed is a change: the question comes and Yes writes it.
    void openTitleEditorCountsAtClose()
    {
        PdfFixtures::OutlineEntry entry;
        entry.title = QStringLiteral("Old");
        const QString path = PdfFixtures::writeWithOutline(m_dir.path(), QStringLiteral("outline-close.pdf"),
                                                           PdfFixtures::numberedPages(2), {entry});
        QVERIFY(!path.isEmpty());
        MainWindow window;
        window.show();
        window.activateWindow();
        // Keyboard focus is given to widgets of the active window, so the editor's focus check
        // below could not pass in a window that is still inactive.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        page->getNavigationView()->switchNaviView(1);
        BookmarkView *panel = page->getNavigationView()->getBookmarkView();
        // The outline reaches the model some time after the file is open. Row 0 exists once the
        // single entry has been read, and editing has to wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(panel->getModel()->rowCount() == 1, 10000);
        panel->editModelIndex(panel->getModel()->index(0, 0));
        auto *editor = panel->getItemView()->findChild<QLineEdit *>(QStringLiteral("bookmarkLineEdit"));
        QVERIFY(editor);
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        editor->setText(QStringLiteral("Typed"));
        // The typed text is still in the line edit and the tab is still unmodified. The question
        // counted below can therefore come about only if the close itself takes over the pending
        // edit before it looks for changes.
        QCOMPARE(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED, 0);

        BoxAnswerer answerer(kYes);
        QVERIFY(window.tryCloseTab(id));
        QCOMPARE(answerer.boxes, 1);
        // With Yes the close is accepted before the save is done, and the tab goes afterwards. The
        // file is read after that, since the new bookmark title gets there with the write-back.
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 0, 10000);
        QCOMPARE(firstBookmarkOf(path), QStringLiteral("Typed"));
    }

    // titleAfter is what the file on disk must hold in the end, with "" meaning still as copied.
    // Yes is the one answer that writes, while Cancel and a dismissed box both refuse the close.
    void closeQuestionAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("titleAfter");
        QTest::newRow("yes saves and closes") << kYes << true << "changed";
        QTest::newRow("no closes without saving") << kNo << true << "";
        QTest::newRow("cancel keeps the tab") << kCancel << false << "";
        QTest::newRow("dismissed keeps the tab") << kDismiss << false << "";
    }

    void closeQuestionAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, titleAfter);
        const QString path = freshCopy();
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "changed");
        // QCOMPARE wants both sides to have the same type. Masking the tag gives an int, so the
        // enumerator is cast to match.
        QCOMPARE(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED, int(NTAB::EN_TAG_MODIFIED));

        BoxAnswerer answerer(answer);
        const bool result = window.tryCloseTab(id);
        QCOMPARE(answerer.boxes, 1);
        QCOMPARE(answerer.texts.first(),
                 QStringLiteral("Do you want to save changes to \"%1\" before closing?").arg(QFileInfo(path).fileName()));
        QCOMPARE(result, closed);
        // An accepted close removes the page later, so the count is awaited: 0 for the rows that
        // close, 1 for those that keep the tab.
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), closed ? 0 : 1, 10000);
        // The tab's release writes the working copy back once the page is gone.
        if (closed)
            QTRY_COMPARE_WITH_TIMEOUT(titleOf(path), titleAfter, 10000);
        else
            QCOMPARE(titleOf(path), titleAfter);
        // Saved changes wait in a working copy in the temporary folder, named after a key made
        // from the file's path. None may be left in any row: after Yes it has been written back,
        // and the other answers never led to a save.
        QVERIFY(!QFileInfo::exists(PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path)));
    }

    // A start with the file while its tab asks whether to save: the file is open afterwards, whatever the answer.
    void fileAskedForDuringTheQuestionIsOpenAfterwards_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("titleAfter");
        QTest::newRow("yes saves, closes and opens it again") << kYes << "changed";
        QTest::newRow("no closes and opens it again") << kNo << "";
        QTest::newRow("cancel keeps the tab") << kCancel << "";
    }

    void fileAskedForDuringTheQuestionIsOpenAfterwards()
    {
        QFETCH(int, answer);
        QFETCH(QString, titleAfter);
        const QString path = freshCopy();
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "changed");
        // Becomes null when the old page is destroyed. The page count alone could not show this,
        // because one tab is expected both before and after.
        QPointer<QWidget> asked = window.tabWidget()->GetTab(id);

        // Left empty at first so that the order is fixed: the timer finds the question on show,
        // asks for the file again, and only then creates the answerer. With an answerer from the
        // start the question could be gone before the second request was made.
        std::unique_ptr<BoxAnswerer> answerer;
        QTimer startMeanwhile;
        connect(&startMeanwhile, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *box = qobject_cast<TextDialogWidget *>(widget);
                if (box && box->isVisible()) {
                    // Stopped first, so that events processed during the open can't fire the timer
                    // again and request the file twice.
                    startMeanwhile.stop();
                    window.OnOpenFile(path);
                    answerer = std::make_unique<BoxAnswerer>(answer);
                    return;
                }
            }
        });
        startMeanwhile.start(5);
        window.tryCloseTab(id);
        QVERIFY(answerer);
        QTRY_COMPARE_WITH_TIMEOUT(answerer->boxes, 1, 10000);
        // Yes and No must destroy the asked tab, and the single page found afterwards is then a
        // new one. Cancel keeps the old page, so waiting for its end would time out.
        if (answer != kCancel)
            QTRY_VERIFY_WITH_TIMEOUT(!asked, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 1, 10000);
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(window.tabWidget()->GetCurrentPageIndex()));
        QVERIFY(page);
        // Canonical paths are compared because the temporary folder may itself be reached through
        // a link. In that case the same file can have two spellings.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(page->getDocBC()->docInfo().filePath).canonicalFilePath(),
                                  QFileInfo(path).canonicalFilePath(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(path), titleAfter, 10000);
        // Checked again after everything has settled: opening the file anew must not have raised a
        // second question.
        QCOMPARE(answerer->boxes, 1);
    }

    void closeQuestionLooksLikeAQuestion()
    {
        MainWindow window;
        const int id = openTab(window, freshCopy());
        QVERIFY(id >= 0);
        changeTitle(window, id, "changed");
        QStringList buttons;
        QImage icon;
        QTimer poll;
        // Reads the look of the box from within its event loop, then cancels it. Buttons and icon
        // are collected before DialogHide, as nothing on the box can be relied on afterwards.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *box = qobject_cast<TextDialogWidget *>(widget);
                if (!box || !box->isVisible())
                    continue;
                poll.stop();
                BaseDialog *frame = DialogMgr::dialogFrame(box->GetDialogID());
                QList<QPushButton *> row;
                for (QPushButton *button : frame->bottomWidget()->findChildren<QPushButton *>()) {
                    if (button->isVisible())
                        row.append(button);
                }
                // findChildren returns the buttons in object tree order, which need not be the
                // order on screen. Sorting by x gives the row from left to right, which is what
                // the expected list describes.
                std::sort(row.begin(), row.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
                for (QPushButton *button : row)
                    buttons.append(button->text());
                icon = box->iconLabel()->pixmap().toImage();
                DialogMgr::DialogHide(box->GetDialogID(), kCancel);
                return;
            }
        });
        poll.start(5);
        QVERIFY(!window.tryCloseTab(id));
        QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Yes")}));
        // A box that isn't shown, set to the question type, supplies the expected icon. The images
        // are compared by content, so the test needs no icon file of its own and follows a change
        // of theme.
        TextDialogWidget question;
        question.SetType(TextDialogWidget::TXT_DLG_QUESTION);
        QCOMPARE(icon, question.iconLabel()->pixmap().toImage());
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
    }

    // Makes the save fail by taking away the folder where the working copy would be written. It
    // then checks that the tab is still there and modified, and that the close request has not
    // been remembered for the next successful save.
    void failedSaveKeepsTheTabAndForgetsTheClose()
    {
        const QString path = freshCopy();
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "later");
        const QString tempDir = PdfCommon::TempDir();
        // The folder's path ends in a slash, which chopped(1) removes: a folder "x/" is set aside
        // as "x.aside". Without this the new name would lie inside the folder that is being
        // renamed.
        const QString aside = tempDir.chopped(1) + ".aside";
        // A run that was aborted between the two renames could have left this folder behind, and
        // the rename below would then fail.
        QDir(aside).removeRecursively();
        QDir().mkpath(tempDir);
        QVERIFY(QDir().rename(tempDir, aside));
        {
            // A plain file now takes the folder's name, so a save can't get round the missing
            // folder by creating it again.
            QFile blocker(tempDir.chopped(1));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        {
            BoxAnswerer answerer(kYes);
            // True even though the save is going to fail: the result says that the close was
            // accepted and is under way, not that the tab is gone.
            QVERIFY(window.tryCloseTab(id));
            // The question, then the controller's failure box.
            QTRY_COMPARE_WITH_TIMEOUT(answerer.boxes, 2, 10000);
        }
        // The blocker has to go first, as the folder can't be renamed back while a file has its
        // name.
        QVERIFY(QFile::remove(tempDir.chopped(1)));
        QVERIFY(QDir().rename(aside, tempDir));
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        QVERIFY(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED);

        // A later plain save must not close the tab on behalf of the failed close.
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        // Created after the failed attempt, so the count starts at 0 and covers just the plain
        // save below.
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        window.doSaveFile(SaveActionNone, id);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        // Lets events posted by the end of the save run. A close left over from the failed attempt
        // would happen there, and the count below would miss it without this turn of the event
        // loop.
        QTest::qWait(0);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        QCOMPARE(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED, 0);
    }

    void saveForOcrOpensTheOcrDialogOnTheSavedCopy()
    {
        const QString path = freshCopy();
        MainWindow window;
        window.show();
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "before OCR");
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        // The OCR dialog runs modally after the save: its input is read there and it is cancelled.
        QString input;
        // The modal dialog blocks whoever opened it, so it is read and cancelled from a timer that
        // was started before the save. Frames holding some other dialog are passed over, and the
        // timer keeps ticking until the OCR dialog turns up.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            const auto widgets = QApplication::topLevelWidgets();
            for (QWidget *widget : widgets) {
                auto *frame = qobject_cast<BaseDialog *>(widget);
                if (!frame || !frame->isVisible())
                    continue;
                if (auto ocr = frame->GetDialogWidget().dynamicCast<OcrWidget>()) {
                    input = ocr->inputFilename();
                    frame->button(0x400)->click();
                }
            }
        });
        closer.start(10);
        window.doSaveFile(SaveActionOcr, id);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        // An input that is no longer empty shows two things: the dialog did open after the save,
        // and the timer reached it.
        QTRY_VERIFY_WITH_TIMEOUT(!input.isEmpty(), 10000);
        // The edited document's working copy, under the document's own name.
        const QString copy = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ocrSaveTemp/"
                             + QFileInfo(path).completeBaseName() + ".pdf";
        QCOMPARE(input, copy);
        QVERIFY(QFile::exists(copy));
        OcrWidget::releaseInstance();
    }

    // Print on a modified document asks to save it; Yes saves, and then prints the saved copy, changes and all.
    void printSavesFirstAndPrintsTheSavedCopy()
    {
        const QString path = freshCopy();
        MainWindow window;
        window.show();
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "before printing");
        QByteArray printed;
        // Takes the place of the actual printing and records the file that was handed over. The
        // lambda refers to a local variable, so the handler is cleared again before this function
        // ends.
        setPrintDocumentHandler([&](const QByteArray &, const QByteArray &, const QByteArray &content) {
            printed = content;
        });
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        BoxAnswerer answerer(kYes);
        page->getDocBC()->CompatiblePrint();
        QCOMPARE(answerer.boxes, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!printed.isEmpty(), 10000);
        setPrintDocumentHandler({});
        // The file handed over is the working copy and not the document's own file: a save goes to
        // the working copy first, and the tab is still open, so nothing has been written back yet.
        QCOMPARE(QString::fromUtf8(printed), PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix));
        QCOMPARE(titleOf(QString::fromUtf8(printed)), QStringLiteral("before printing"));
        QCOMPARE(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED, 0);
    }

    // Sends a save through two routes, the ribbon menu and the page view's key handler. One spy
    // covers both, so its count must go from 1 to 2, and the modified tag has to clear after
    // either.
    void saveRequestsOfTheTabReachTheWindow()
    {
        const QString path = freshCopy();
        MainWindow window;
        window.show();
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);

        // The ribbon's File menu Save.
        changeTitle(window, id, "from the menu");
        QAction *save = nullptr;
        // Found by its text, with the ampersand that marks the mnemonic, so the action has to keep
        // this exact label for the case to work.
        for (QAction *action : page->getRibbon()->fileMenu()->actions())
            if (action->text() == QLatin1String("&Save"))
                save = action;
        QVERIFY(save);
        save->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.last().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        QCOMPARE(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED, 0);

        // Ctrl+S in the page view.
        changeTitle(window, id, "from the keys");
        QVERIFY(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED);
        // The view holds back key presses for a while. The press below is sent once and not
        // repeated, so the test waits until it would be accepted.
        QTRY_VERIFY(!DocumentView::isKeyThrottled());
        QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
        // The event is handed straight to the handler, so the case depends neither on the window
        // being active nor on where the focus is.
        page->getDocView()->doPressEvent(&ctrlS);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, 10000);
        QCOMPARE(saved.last().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        QCOMPARE(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED, 0);

        // Both saves have gone to the working copy. Closing the tab is what brings them to the
        // file, so the title on disk has to be the one of the second save.
        window.OnCloseTab(id);
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(path), QStringLiteral("from the keys"), 10000);
    }

    // The column saves is the number of finished saves expected, and it also decides the final
    // modified state: 1 leaves the tab clean, 0 leaves it modified.
    void saveThenConvert_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("opened");
        QTest::newRow("yes: saved, then converted") << kYes << 1 << true;
        QTest::newRow("no: converted as last saved") << kNo << 0 << true;
        QTest::newRow("closed: nothing") << kDismiss << 0 << false;
    }

    // Converting a modified document offers a save first; the conversion opens once the save has finished, or at
    // once with the file as last saved when the save is declined.
    void saveThenConvert()
    {
        QFETCH(int, answer);
        QFETCH(int, saves);
        QFETCH(bool, opened);
        const QString path = freshCopy();
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "converted");
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        // This dialog comes from a singleton and is shared by the rows, so a row that opens it
        // must close it again or the next one would start with it visible.
        QSharedPointer<BatchConvert> batch = Singleton<ConvertInstance>::instance()->GetBatchConvert();
        {
            // The answerer lives in a scope of its own, so it is gone before the conversion dialog
            // is examined and before the later close creates another one.
            BoxAnswerer answerer(answer);
            Singleton<ConvertInstance>::instance()->showConvertView(path, Convert::Epub);
            QCOMPARE(answerer.boxes, 1);
        }
        if (saves) {
            // Looked at before the event loop runs again. The dialog must not be there yet,
            // because the save has only been started and converting now would use the file without
            // the changes.
            QVERIFY(!batch->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(saved.count(), saves, 10000);
        }
        // Visibility is awaited in one direction only: for the dismissed row the dialog is already
        // hidden and the comparison holds at once.
        QTRY_COMPARE(batch->isVisible(), opened);
        QCOMPARE(saved.count(), saves);
        QCOMPARE(bool(window.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED), !saves);
        if (opened) {
            QCOMPARE(batch->rowCount(), 1);
            QCOMPARE(batch->row(0)->filePath(), path);
            QCOMPARE(batch->convertType(), int(Convert::Epub));
            batch->DialogCloseClicked();
        }
        // The rows that didn't save still have a modified tab, so their close asks and is answered
        // with No. In the saved row no question is needed and the answerer stays idle.
        BoxAnswerer discard(kNo);
        QVERIFY(window.tryCloseTab(id));
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 0, 10000);
    }

    // An answer of -1 marks the rows where no box may come, and the count in the test checks it.
    // The question is expected only when a conversion is running and the closing window is the
    // last one.
    void lastWindowTakesTheConvertDialogAlong_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("otherWindow");
        QTest::addColumn<bool>("closed");
        QTest::newRow("idle dialog goes along") << false << -1 << false << true;
        QTest::newRow("running, kept") << true << kCancel << false << false;
        QTest::newRow("running, stopped") << true << int(DialogDef::DIALOG_BTN_OK) << false << true;
        QTest::newRow("another window keeps it") << true << -1 << true << true;
    }

    // The Convert dialog belongs to no window: it closes with the last main window, which asks first about a
    // running conversion; keeping the conversion keeps the window too.
    void lastWindowTakesTheConvertDialogAlong()
    {
        QFETCH(bool, running);
        QFETCH(int, answer);
        QFETCH(bool, otherWindow);
        QFETCH(bool, closed);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.pdf"));
        QVERIFY(QFile::copy(m_pdf, input));
        // Office output comes from an office suite that never finishes.
        const QByteArray path = qgetenv("PATH");
        // Set up before PATH is changed and holding its own copy of the old value, so the variable
        // is put back even when a check below returns early.
        auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
        QVERIFY(putFirstOnPath(dir.filePath(QStringLiteral("bin")), QStringLiteral("soffice"), "sleep 1000 & wait\n"));

        // On the heap and watched by a QPointer, because the window destroys itself when its close
        // goes through; the check for null further down is how the test sees that.
        QPointer<MainWindow> window = new MainWindow;
        window->show();
        std::unique_ptr<MainWindow> other(otherWindow ? new MainWindow : nullptr);
        if (other)
            other->show();
        ConvertInstance *convert = Singleton<ConvertInstance>::instance().get();
        QSharedPointer<BatchConvert> batch = convert->GetBatchConvert();
        convert->slotPopConvert({input}, Convert::Doc);
        QVERIFY(batch->isVisible());
        ConvertBusinessController *controller = convert->GetConvert();
        if (running) {
            // The job is started through the dialog, and a job number other than 0 says that it is
            // running. Closing the window sooner would test the idle case instead.
            batch->OnButtonClicked(0);
            QTRY_VERIFY_WITH_TIMEOUT(controller->runningJob() != 0, 60000);
        }
        {
            BoxAnswerer answerer(answer);
            window->close();
            // The three running rows show the rule. As the last window it asks once, whether the
            // answer keeps or stops the job; with a second window open it closes without asking,
            // since the dialog has another window to stay for.
            QCOMPARE(answerer.boxes, running && !otherWindow ? 1 : 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.isNull(), closed, 5000);
        QCOMPARE(batch->isVisible(), otherWindow || !closed);
        QCOMPARE(batch->convertState(), otherWindow || !closed ? 1 : 2);
        // The dialog stays in the rows with a second window or a refused close, with the endless
        // job still running. It is closed here, and the question about stopping is answered with
        // OK, so that the next row starts clean.
        if (batch->isVisible()) {
            BoxAnswerer stop(DialogDef::DIALOG_BTN_OK);
            batch->DialogCloseClicked();
        }
        // A stopped conversion leaves no file behind.
        QTRY_VERIFY_WITH_TIMEOUT(controller->runningJob() == 0, 60000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"in.pdf"});
        // Matters for the row where the window was kept. Where it has destroyed itself the
        // QPointer is null, and deleting null does nothing.
        delete window;
    }

    // The answers are positions of the box's buttons: 0 keeps both files, 1 replaces. Dismissing
    // the box must act like 0, so the other program's version isn't overwritten without consent.
    void changedFileAsksBeforeClosing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("keep both") << 0 << false;
        QTest::newRow("replace") << 1 << true;
        QTest::newRow("dismissed keeps both") << kDismiss << false;
    }

    void changedFileAsksBeforeClosing()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const QString path = freshCopy();
        const QFileInfo info(path);
        // The expected name of the second file: for close7.pdf it is close7(1).pdf in the same
        // folder.
        const QString beside = info.absolutePath() + "/" + info.completeBaseName() + "(1).pdf";
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "mine");
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        // This save fills the working copy and leaves the tab unmodified. The one box at the close
        // is therefore the question about the changed file, not the one about unsaved changes.
        window.doSaveFile(SaveActionNone, id);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);

        // Another program writes the file while the saved changes still wait in the working copy.
        const QString outside = PdfFixtures::writePages(m_dir.path(), "outside.pdf", PdfFixtures::numberedPages(3));
        // std::rename replaces an existing file in one step, as programs do that write a new file
        // and swap it in. QFile::rename would refuse because the target exists.
        QVERIFY(std::rename(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()) == 0);

        BoxAnswerer answerer(answer);
        QVERIFY(window.tryCloseTab(id));
        QCOMPARE(answerer.boxes, 1);
        QCOMPARE(answerer.texts.first(),
                 QStringLiteral("\"%1\" was changed by another program after you opened it. Replace it with your "
                                "saved changes, or keep both? Your changes are then kept in a new file beside it.")
                     .arg(info.fileName()));
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 0, 30000);
        if (replaced) {
            QTRY_COMPARE_WITH_TIMEOUT(titleOf(path), QStringLiteral("mine"), 30000);
            QVERIFY(!QFileInfo::exists(beside));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(beside), 30000);
            // With both kept, the saved changes go to the new file beside it, while the original
            // path still holds the outside version, which has no title.
            QCOMPARE(titleOf(beside), QStringLiteral("mine"));
            QCOMPARE(titleOf(path), QString());
        }
        QVERIFY(!QFileInfo::exists(PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path)));
    }

    // A file moved away while its saved changes wait in the working copy is not made anew without a word.
    void goneFileAsksBeforeClosing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("save there again") << 1 << true;
        QTest::newRow("dismissed keeps the tab") << kDismiss << false;
    }

    void goneFileAsksBeforeClosing()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        const QString path = freshCopy();
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "mine");
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QSignalSpy saved(page->getDocBC().data(), &DocBusinessController::saveFileFinish);
        window.doSaveFile(SaveActionNone, id);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        // The file disappears after the save, so its changes now exist only in the working copy.
        // That is the situation the question at the close is about.
        QVERIFY(QFile::rename(path, path + ".moved"));

        BoxAnswerer answerer(answer);
        window.tryCloseTab(id);
        QCOMPARE(answerer.boxes, 1);
        QCOMPARE(answerer.texts.first(),
                 QStringLiteral("\"%1\" was moved or deleted by another program after you opened it. Save your "
                                "changes there again, or save them as a new file?")
                     .arg(QFileInfo(path).fileName()));
        const QString working = PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path);
        if (written) {
            QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 0, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(titleOf(path), QStringLiteral("mine"), 30000);
            QVERIFY(!QFileInfo::exists(working));
        } else {
            // A dismissed box must lose nothing: the tab stays, no file appears at the old place,
            // and the working copy, the last holder of the saved changes, is still there.
            QCOMPARE(window.tabWidget()->GetPageCount(), 1);
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(QFileInfo::exists(working));
            // Given up at last, the changes go and nothing is made at the old place.
            BoxAnswerer discard(DialogDef::DIALOG_BTN_NO);
            page->getDocBC()->dropWorkingCopy();
            window.tryCloseTab(id);
            QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 0, 30000);
            QVERIFY(!QFileInfo::exists(path));
        }
    }

    void saveAsOntoAnOpenFile_data()
    {
        QTest::addColumn<QString>("openIn"); // where the other file is open: "tab", "process" (another on this
                                             // profile), or "" (the pick is the document's own file)
        QTest::addColumn<QString>("refusal");
        QTest::newRow("another tab's file")
            << "tab" << "\"%1\" is open in another tab. Close it there first, or save under another name.";
        QTest::newRow("another process's file")
            << "process"
            << "\"%1\" is open in another running Corvandell PDF. Close it there first, or save under another name.";
        QTest::newRow("its own file") << "" << "";
    }

    // A save as onto the file another tab, or another process on the profile, shows is refused before anything is
    // written, and the dialog comes back; onto the document's own file it goes through.
    void saveAsOntoAnOpenFile()
    {
        QFETCH(QString, openIn);
        QFETCH(QString, refusal);
        const bool ownFile = openIn.isEmpty();
        const QString other = freshCopy();
        const QString path = freshCopy();
        MainWindow window;
        QProcess holder;
        // Ends the process that holds the lock: closing its input makes cat finish, and flock lets
        // go when its command ends. In the rows that start no process both calls have nothing to
        // wait for.
        const auto release = qScopeGuard([&] {
            holder.closeWriteChannel();
            holder.waitForFinished(30000);
        });
        if (openIn == QLatin1String("tab")) {
            QVERIFY(openTab(window, other) >= 0);
        } else if (openIn == QLatin1String("process")) {
            // flock creates the lock file if it is missing, but not the folder it lies in.
            QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
            // The command runs only once flock has the lock, so its "locked" output is the sign
            // that the lock is held. cat then waits for the end of its input and keeps the lock
            // for as long as the test needs it.
            holder.start(QStringLiteral("flock"), {PdfCommon::OwnerLockPath(other), QStringLiteral("-c"),
                                                   QStringLiteral("echo locked; cat >/dev/null")});
            QVERIFY(holder.waitForReadyRead(30000));
        }
        const int pagesBefore = window.tabWidget()->GetPageCount();
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        changeTitle(window, id, "mine");
        // Taken after both files are open and before the save as, so the comparison at the end
        // shows whether the attempt touched the other file.
        const QByteArray otherBefore = fileHash(other);
        QSharedPointer<DocBusinessController> controller =
            qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id))->getDocBC();
        QSignalSpy saved(controller.data(), &DocBusinessController::saveFileFinish);

        BoxAnswerer answerer(DialogDef::DIALOG_BTN_OK);
        // One pick is supplied. When it is refused the dialog comes back and finds no further
        // pick, which ends the save as; that is why two dialogs and one refusal box are expected
        // below.
        FileDialogAnswerer files({ownFile ? path : other});
        controller->onSaveAsFile(path, QString(), SaveAsUser);
        if (ownFile) {
            QTRY_COMPARE_WITH_TIMEOUT(titleOf(path), QStringLiteral("mine"), 10000);
            QCOMPARE(answerer.boxes, 0);
        } else {
            QCOMPARE(files.dialogs, 2);
            QCOMPARE(answerer.boxes, 1);
            QCOMPARE(answerer.texts.first(), refusal.arg(QFileInfo(other).fileName()));
            // The tab's own work (its pages) may still be queued: a save queued would have answered by its end.
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 10000);
            QCOMPARE(saved.count(), 0);
            QVERIFY(controller->isModify());
        }
        QCOMPARE(fileHash(other), otherBefore);
        // Counted against the number taken before the document was opened: the other file's tab,
        // if there is one, and the document's own tab must both still be there, with none added.
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), pagesBefore + 1, 10000);
    }

    void printToFileOntoAnOpenFile_data()
    {
        // How the printed file is named: the other tab's file, a link to it, the file through a link to its folder,
        // or a file that no tab shows.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("another tab's file") << "file" << true;
        QTest::newRow("a link to it") << "file link" << true;
        QTest::newRow("through a folder link") << "folder link" << true;
        QTest::newRow("a file no tab shows") << "free" << false;
    }

    // A print to a file onto a file another tab shows is refused as a save as onto it is, before anything is written.
    void printToFileOntoAnOpenFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, refused);
        const QString other = freshCopy();
        const QString path = freshCopy();
        MainWindow window;
        QVERIFY(openTab(window, other) >= 0);
        QVERIFY(openTab(window, path) >= 0);
        QTemporaryDir links;
        QVERIFY(links.isValid());
        const QFileInfo info(other);
        QString output = other;
        if (target == QLatin1String("file link")) {
            output = links.filePath(QStringLiteral("link.pdf"));
            QVERIFY(QFile::link(other, output));
        } else if (target == QLatin1String("folder link")) {
            // Here the file itself is no link, but its path runs through one. Comparing the path
            // texts would miss that this is the file the other tab shows.
            QVERIFY(QFile::link(info.absolutePath(), links.filePath(QStringLiteral("folder"))));
            output = links.filePath(QStringLiteral("folder/")) + info.fileName();
        } else if (target == QLatin1String("free")) {
            output = links.filePath(QStringLiteral("free.pdf"));
            QVERIFY(QFile::copy(other, output));
        }
        // Reading follows links, so for the refused rows this is the hash of the other tab's file,
        // and it can be compared with that file directly afterwards.
        const QByteArray before = fileHash(output);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        QString message;
        const PrintOutcome outcome = printThroughPdf(path, QByteArray(), &printer, nullptr, &message);
        if (refused) {
            QCOMPARE(outcome, PrintOutcome::Failed);
            QCOMPARE(message,
                     QStringLiteral("\"%1\" is open in another tab. Close it there first, or save under another name.")
                         .arg(QFileInfo(output).fileName()));
            QCOMPARE(fileHash(other), before);
        } else {
            QCOMPARE(outcome, PrintOutcome::Printed);
            // The target began as a copy of the other file, so a different hash proves that the
            // print replaced it.
            QVERIFY(fileHash(output) != before);
        }
    }

    void saveAsOfARestoredCopy_data()
    {
        // Symbolic paths: "file" the copy's own file, "copy" the restored copy, "other copy" the working copy of
        // another file, "other" that file; an empty pick cancels.
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QStringList>("proposals");
        QTest::newRow("proposes the file") << QStringList{""} << QStringList{"file"};
        QTest::newRow("saved at the proposal") << QStringList{"file"} << QStringList{"file"};
        QTest::newRow("onto its own copy") << QStringList{"copy", ""} << QStringList{"file", "file"};
        QTest::newRow("onto another file's working copy")
            << QStringList{"other copy", ""} << QStringList{"file", "other"};
    }

    // Save as in a restored auto-save copy starts at the file the copy stands for, not at the copy in the
    // temporary folder; a copy of the program's picked as the target is not written, the dialog comes back at the
    // file that copy stands for.
    void saveAsOfARestoredCopy()
    {
        QFETCH(QStringList, picks);
        QFETCH(QStringList, proposals);
        const QString path = freshCopy();
        const QString other = freshCopy();
        // Plants the auto-save copy that a killed run would leave, with the title "recovered" in
        // it. The last argument says whether that run had also saved, which would leave a working
        // copy as well.
        const QString autoCopy = leaveCopiesOfKilledRun(path, "recovered", false);
        QVERIFY(!autoCopy.isEmpty());
        const QString otherCopy = PdfCommon::PrefixFilePath(other, PdfCommon::SavePrefix);
        const QMap<QString, QString> named{
            {"file", path}, {"copy", autoCopy}, {"other", other}, {"other copy", otherCopy}};
        // Turns the symbolic names of the table into paths. An empty name isn't in the map and
        // comes out as an empty path, which the file dialog helper treats as cancelling.
        const auto resolve = [&named](const QStringList &names) {
            QStringList paths;
            for (const QString &name : names)
                paths << named.value(name);
            return paths;
        };
        const QByteArray copyBefore = fileHash(autoCopy);

        MainWindow window;
        // The tag is what marks the tab as a restored copy; the path alone is that of a file in
        // the program's folder.
        const int id = openTab(window, autoCopy, NTAB::EN_TAG_AUTOSAVE);
        QVERIFY(id >= 0);
        // Made once the window has put back what an earlier run left: another open document's working copy.
        QVERIFY(QFile::copy(m_pdf, otherCopy));
        const QByteArray otherCopyBefore = fileHash(otherCopy);
        QSharedPointer<DocBusinessController> controller =
            qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id))->getDocBC();
        QSignalSpy saved(controller.data(), &DocBusinessController::saveFileFinish);
        FileDialogAnswerer files(resolve(picks));
        // As File > Save as asks.
        controller->onSaveAsFile(controller->docInfo().filePath, QString(), SaveAsUser);
        // Compares the number of dialogs along with their starting paths. For the pick "other
        // copy" the second dialog must start at the other file, since that is what the refused
        // target stands for.
        QCOMPARE(files.proposed, resolve(proposals));
        QCOMPARE(fileHash(otherCopy), otherCopyBefore);
        if (picks.last() == "file") {
            QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
            QCOMPARE(titleOf(path), QStringLiteral("recovered"));
            QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetTabTip(window.tabWidget()->GetCurrentPageIndex()),
                                      path, 10000);
            autoSavesAfterwards(window, path);
        } else {
            // The tab's own work (its pages) may still be queued: a save queued would have answered by its end.
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 10000);
            QCOMPARE(saved.count(), 0);
            QCOMPARE(fileHash(autoCopy), copyBefore);
        }
        QFile::remove(otherCopy);
        QFile::remove(autoCopy);
    }

    // The tab that shows an encrypted document's saved copy opens it with the password the document was opened
    // with, without asking again.
    void saveAsOfAnEncryptedFileAsksNoPassword()
    {
        PdfFixtures::Security security;
        security.userPassword = QStringLiteral("secret");
        const QString locked =
            PdfFixtures::writeEncrypted(m_dir.path(), "locked.pdf", PdfFixtures::numberedPages(1), security);
        const QString copy = m_dir.filePath(QStringLiteral("locked-copy.pdf"));
        MainWindow window;
        window.OnOpenFile(locked);
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(window.tabWidget()->GetCurrentPageIndex()));
        QVERIFY(page);
        // One spy serves both finishes: the first open ends at the password prompt, the second
        // comes after the password was entered.
        QSignalSpy finished(page->getDocBC().data(), &DocBusinessController::openFileFinish);
        QVERIFY(finished.wait(10000));
        QVERIFY(page->passwordPrompt());
        page->passwordPrompt()->lineEdit()->setText(QStringLiteral("secret"));
        Q_EMIT page->passwordPrompt()->SigButtonClicked(0x200);
        // wait() looks for a further emission, so the finish that came with the prompt can't
        // satisfy it.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).value<DocOpenRspParam>().result, OpenResult::Opened);

        FileDialogAnswerer files({copy});
        page->getDocBC()->onSaveAsFile(locked, QString(), SaveAsUser);
        DocTabPage *shown = nullptr;
        // The current page is looked up anew on each try, because the save as may put another page
        // in the tab's place. The null check comes first, as there may be no document page at some
        // moment in between.
        QTRY_VERIFY_WITH_TIMEOUT((shown = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(
                                      window.tabWidget()->GetCurrentPageIndex())))
                                     && shown->getDocBC()->docInfo().filePath == copy && shown->getDocBC()->doc(),
                                 10000);
        QVERIFY(!shown->passwordPrompt());
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
    }

    void savingARestoredCopy_data()
    {
        QTest::addColumn<bool>("savedBefore");
        QTest::addColumn<bool>("openElsewhere");
        QTest::addColumn<bool>("changedOutside");
        QTest::addColumn<int>("answer");
        // An answer of -1 becomes a dismissal in the test. In the rows with an unchanged file no
        // box may come at all, while an open tab elsewhere raises a refusal that has to be closed.
        QTest::addColumn<QString>("written"); // "file", "beside" or "" (nothing)
        QTest::newRow("auto-saved only, file unchanged") << false << false << false << -1 << "file";
        QTest::newRow("saved, file unchanged") << true << false << false << -1 << "file";
        QTest::newRow("file open in another tab") << false << true << false << -1 << "";
        QTest::newRow("file changed outside, keep both") << true << false << true << 0 << "beside";
        QTest::newRow("file changed outside, replace") << true << false << true << 1 << "file";
        QTest::newRow("file changed outside, dismissed keeps both") << true << false << true << kDismiss << "beside";
        QTest::newRow("auto-saved only, file changed outside") << false << false << true << 0 << "beside";
    }

    // Ctrl+S in a restored auto-save copy writes the user's file only as a save as would: not while another tab
    // shows it, and not over what another program wrote there meanwhile without asking.
    void savingARestoredCopy()
    {
        QFETCH(bool, savedBefore);
        QFETCH(bool, openElsewhere);
        QFETCH(bool, changedOutside);
        QFETCH(int, answer);
        QFETCH(QString, written);
        const QString path = freshCopy();
        const QFileInfo info(path);
        const QString beside = info.absolutePath() + "/" + info.completeBaseName() + "(1).pdf";
        const QString autoCopy = leaveCopiesOfKilledRun(path, "recovered", savedBefore);
        QVERIFY(!autoCopy.isEmpty());
        // What the next start does with a working copy whose file changed: only the auto-save copy is offered.
        QFile::remove(PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path));
        if (changedOutside) {
            const QString outside =
                PdfFixtures::writePages(m_dir.path(), "outside.pdf", PdfFixtures::numberedPages(3));
            QVERIFY(std::rename(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()) == 0);
        }
        // Read after the outside change, so in those rows "unchanged" means still what the other
        // program wrote.
        const QByteArray before = fileHash(path);

        MainWindow window;
        if (openElsewhere) {
            // With a change of its own: an untouched tab of the file gives way to the copy.
            const int other = openTab(window, path);
            QVERIFY(other >= 0);
            changeTitle(window, other, "other tab");
        }
        const int id = openTab(window, autoCopy, NTAB::EN_TAG_AUTOSAVE);
        QVERIFY(id >= 0);
        QSharedPointer<DocBusinessController> controller =
            qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id))->getDocBC();
        QSignalSpy saved(controller.data(), &DocBusinessController::saveFileFinish);
        BoxAnswerer answerer(answer < 0 ? kDismiss : answer);
        window.doSaveFile(SaveActionNone, id);
        if (written.isEmpty()) {
            QCOMPARE(answerer.boxes, 1);
            QCOMPARE(answerer.texts.first(),
                     QStringLiteral("\"%1\" is open in another tab. Close it there first, or save under another name.")
                         .arg(info.fileName()));
            // The tab's own work (its pages) may still be queued: a save queued would have answered by its end.
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 10000);
            QCOMPARE(saved.count(), 0);
            QCOMPARE(window.tabWidget()->GetPageCount(), 2);
            QVERIFY(QFileInfo::exists(autoCopy));
            QCOMPARE(fileHash(path), before);
            QFile::remove(autoCopy);
            // Nothing was saved in this row, so the checks below on the written file and the
            // changed tab don't apply. The copy is removed first because no save has cleared it
            // away.
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        // The question depends on the outside change alone: it also comes when the killed run had
        // auto-saved without ever saving.
        QCOMPARE(answerer.boxes, changedOutside ? 1 : 0);
        if (written == "file") {
            QCOMPARE(titleOf(path), QStringLiteral("recovered"));
            QVERIFY(!QFileInfo::exists(beside));
        } else {
            QCOMPARE(titleOf(beside), QStringLiteral("recovered"));
            QCOMPARE(fileHash(path), before);
        }
        // The tab now shows the file written, and the copy is gone.
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetTabTip(window.tabWidget()->GetCurrentPageIndex()),
                                  written == "file" ? path : beside, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(autoCopy), 10000);
        autoSavesAfterwards(window, written == "file" ? path : beside);
    }

    void savingARestoredOcrResult_data()
    {
        QTest::addColumn<bool>("atClose");
        QTest::addColumn<bool>("extracted"); // extracted pages in the temporary folder, not an OCR result
        QTest::newRow("save") << false << false;
        QTest::newRow("save at the close") << true << false;
        QTest::newRow("extracted pages, save") << false << true;
        QTest::newRow("extracted pages, save at the close") << true << true;
    }

    // A restored copy of an OCR result or of extracted pages that was never saved is saved where the user chooses,
    // as from the result's own tab, not back into its temporary folder; the result's file there is no longer
    // needed then.
    void savingARestoredOcrResult()
    {
        QFETCH(bool, atClose);
        QFETCH(bool, extracted);
        const QString folder = extracted ? PdfCommon::TempDir() : PdfCommon::OcrTempDir();
        QVERIFY(QDir().mkpath(folder));
        // The number makes the name unique within the shared folder: with a count of 40 the two
        // patterns give "source40-2 page.pdf" and "scan40_OCR.pdf".
        const QString result =
            folder + (extracted ? QStringLiteral("source%1-2 page.pdf") : QStringLiteral("scan%1_OCR.pdf")).arg(++m_count);
        QVERIFY(QFile::copy(m_pdf, result));
        const QString autoCopy = leaveCopiesOfKilledRun(result, "recovered", false);
        QVERIFY(!autoCopy.isEmpty());
        // The same name in the user's folder. Finding the recovered title there shows that the
        // save went to the chosen place and not back to the temporary one.
        const QString target = m_dir.filePath(QFileInfo(result).fileName());

        MainWindow window;
        const int id = openTab(window, autoCopy, NTAB::EN_TAG_AUTOSAVE);
        QVERIFY(id >= 0);
        FileDialogAnswerer files({target});
        BoxAnswerer answerer(kYes);
        // Both routes must lead to one file dialog. At the close the question comes first and is
        // answered with Yes; for the plain save the answerer has nothing to do unless something
        // goes wrong.
        if (atClose)
            window.OnTryCloseTab(id);
        else
            window.doSaveFile(SaveActionNone, id);
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(target), QStringLiteral("recovered"), 10000);
        QCOMPARE(files.dialogs, 1);
        QCOMPARE(PdfFixtures::qpdfProblems(target), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(autoCopy), 10000);
        // The planted result must be gone as well as its auto-save copy, because the chosen file
        // has taken its place.
        QVERIFY(!QFileInfo::exists(result));
        if (atClose) {
            QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 0, 10000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetTabTip(window.tabWidget()->GetCurrentPageIndex()),
                                      target, 10000);
            autoSavesAfterwards(window, target);
        }
    }

    void restoredCopyStandsForItsFile_data()
    {
        QTest::addColumn<QString>("fileTab"); // the file's own tab before the copy opens: "", "untouched",
                                              // "changed" or "saved"
        QTest::addColumn<int>("tabs");
        QTest::newRow("untouched tab of the file gives way") << "untouched" << 1;
        QTest::newRow("tab with a change stays") << "changed" << 2;
        QTest::newRow("tab saved in this run stays") << "saved" << 2;
        QTest::newRow("file opened after its copy") << "" << 1;
    }

    // A restored auto-save copy is the tab of its file: the file named at a start after a crash, opened before the
    // copies are offered, gives way to its copy when nothing of the user's is in it, and the file opened while its
    // copy is shown brings the copy's tab forward. A tab holding work of its own is never closed for it.
    void restoredCopyStandsForItsFile()
    {
        QFETCH(QString, fileTab);
        QFETCH(int, tabs);
        const QString path = freshCopy();
        const QString autoCopy = leaveCopiesOfKilledRun(path, "recovered", false);
        QVERIFY(!autoCopy.isEmpty());
        MainWindow window;
        if (!fileTab.isEmpty()) {
            const int id = openTab(window, path);
            QVERIFY(id >= 0);
            // The "changed" row stops after the edit; the "saved" row goes on to save, which
            // leaves the tab unmodified but with work in its working copy. Both must keep their
            // tab, so the modified tag can't be the whole test for giving way.
            if (fileTab != "untouched")
                changeTitle(window, id, "this run");
            if (fileTab == "saved") {
                QSharedPointer<DocBusinessController> controller =
                    qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id))->getDocBC();
                QSignalSpy saved(controller.data(), &DocBusinessController::saveFileFinish);
                window.doSaveFile(SaveActionNone, id);
                QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
            }
        }
        BoxAnswerer answerer(kDismiss);
        QVERIFY(openTab(window, autoCopy, NTAB::EN_TAG_AUTOSAVE) >= 0);
        if (fileTab.isEmpty())
            window.OnOpenFile(path);
        QTRY_COMPARE(window.tabWidget()->GetPageCount(), tabs);
        QCOMPARE(answerer.boxes, 0);
        const int current = window.tabWidget()->GetCurrentPageIndex();
        // In every row the copy's tab ends up in front, also when the file was asked for last: its
        // request then brings the copy forward instead of opening the file.
        QCOMPARE(window.tabWidget()->GetTabTip(current), autoCopy);
        QCOMPARE(window.tabWidget()->GetTabTag(current), int(NTAB::EN_TAG_AUTOSAVE));
        QCOMPARE(titleOf(autoCopy), QStringLiteral("recovered"));
        // With a single tab the file was not changed in this run, and nothing of the copy may have
        // been written to it without a save.
        if (tabs == 1)
            QCOMPARE(titleOf(path), QString());
        for (int id : window.tabWidget()->GetAllPageIndex())
            window.OnCloseTab(id);
        QFile::remove(autoCopy);
    }

    // A save as in place of a write-back that failed writes what the write-back would have, the saved changes
    // without those declined at the close; once it is done the tab shows the new file, after a failed attempt too.
    void saveAsInsteadOfAFailedWriteBack()
    {
        const QString folder = m_dir.filePath(QStringLiteral("gone%1").arg(++m_count));
        QVERIFY(QDir().mkpath(folder));
        // The file gets a folder of its own, so that moving the folder away makes the write-back
        // fail without disturbing the files of other cases.
        const QString path = folder + QStringLiteral("/doc.pdf");
        QVERIFY(QFile::copy(m_pdf, path));
        const QString target = m_dir.filePath(QStringLiteral("instead%1.pdf").arg(m_count));
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        QSharedPointer<DocBusinessController> controller =
            qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id))->getDocBC();
        changeTitle(window, id, "saved");
        QSignalSpy saved(controller.data(), &DocBusinessController::saveFileFinish);
        window.doSaveFile(SaveActionNone, id);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        // Made after the save, so this title exists in the open document but not in the working
        // copy. That difference is what tells below which of the two was written.
        changeTitle(window, id, "declined");
        const QString working = PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path);
        QVERIFY(QFileInfo::exists(working));
        QVERIFY(QDir().rename(folder, folder + ".moved"));

        // The close question: No; the failed write-back: Save As...; the save as into a missing folder: Save As...
        BoxAnswerer answerer({kNo, 0, 0});
        // The first pick lies in a folder that doesn't exist, so the save as fails once and has to
        // offer another try. The second pick works.
        FileDialogAnswerer files({m_dir.filePath(QStringLiteral("missing/doc.pdf")), target});
        window.tryCloseTab(id);
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetTabTip(window.tabWidget()->GetCurrentPageIndex()), target,
                                  10000);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        // The close question was answered with No, so the later change is dropped and the title is
        // "saved", not "declined".
        QCOMPARE(titleOf(target), QStringLiteral("saved"));
        QCOMPARE(files.dialogs, 2);
        QCOMPARE(answerer.boxes, 3);
        QCOMPARE(answerer.texts.at(2), DocBusinessController::saveErrorText(SaveError::Gone, "doc.pdf"));
        QVERIFY(!QFileInfo::exists(working));
        // The folder is put back to look at the original: its title is still empty, so the failed
        // write-back left no trace in it.
        QVERIFY(QDir().rename(folder + ".moved", folder));
        QCOMPARE(titleOf(path), QString());
    }

    // A write-back that fails leaves the tab marked changed while its file lacks the changes: after Yes at the
    // close with its undo steps, after an earlier save too; a later close writes them.
    void failedWriteBackLeavesTheTabModified_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("savedBefore");
        QTest::newRow("yes at the close, folder gone") << false << false;
        QTest::newRow("yes at the close, disk full") << true << false;
        QTest::newRow("saved before the close, disk full") << true << true;
    }

    void failedWriteBackLeavesTheTabModified()
    {
        QFETCH(bool, diskFull);
        QFETCH(bool, savedBefore);
        // A full disk needs the file on a file system of its own: the write-back is then a copy, not a rename.
        if (diskFull && (!QFileInfo(QStringLiteral("/dev/shm")).isWritable() ||
                         deviceOf(QStringLiteral("/dev/shm")) == deviceOf(PdfCommon::TempDir())))
            QSKIP("needs /dev/shm on a file system of its own");
        // Taken from shared memory in all rows but used as the document's folder only for the full
        // disk.
        QTemporaryDir shm(QStringLiteral("/dev/shm/vyxclose-test-XXXXXX"));
        const QString folder =
            diskFull ? shm.path() : m_dir.filePath(QStringLiteral("failing%1").arg(++m_count));
        QVERIFY(QDir().mkpath(folder));
        const QString path = PdfFixtures::writePages(folder, "doc.pdf", PdfFixtures::numberedPages(30));
        QVERIFY(!path.isEmpty());
        MainWindow window;
        const int id = openTab(window, path);
        QVERIFY(id >= 0);
        QSharedPointer<DocBusinessController> controller =
            qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id))->getDocBC();
        changeTitle(window, id, "kept");
        const QString working = PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(path);
        std::unique_ptr<FileSizeLimit> limit;
        const auto fail = [&] {
            // Half the size of the working copy is allowed, so a copy of 20000 bytes would stop at
            // 10000. The limit holds while the object exists and acts like a disk that runs full
            // during the write-back.
            if (diskFull)
                limit = std::make_unique<FileSizeLimit>(rlim_t(QFileInfo(working).size() / 2));
            else
                QVERIFY(QDir().rename(folder, folder + ".moved"));
        };
        QMetaObject::Connection failAfterSave;
        if (savedBefore) {
            QSignalSpy saved(controller.data(), &DocBusinessController::saveFileFinish);
            window.doSaveFile(SaveActionNone, id);
            QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
            fail();
        } else {
            // Between the save into the working copy and its write-back.
            failAfterSave = connect(controller.data(), &DocBusinessController::saveFileFinish, this, fail);
        }
        {
            // Without an earlier save the close first asks about the changes and then reports the
            // failure, two boxes. With one there is nothing unsaved to ask about, and the failure
            // box is the only one.
            BoxAnswerer answerer(savedBefore ? QList<int>{kDismiss} : QList<int>{kYes, kDismiss});
            window.tryCloseTab(id);
            QTRY_COMPARE_WITH_TIMEOUT(answerer.boxes, savedBefore ? 1 : 2, 10000);
            QCOMPARE(answerer.texts.last(), DocBusinessController::saveErrorText(
                                                diskFull ? SaveError::NoSpace : SaveError::Gone, "doc.pdf"));
        }
        // Removed before the second close, whose save would otherwise trigger the same failure
        // again.
        disconnect(failAfterSave);
        limit.reset();
        if (!diskFull)
            QVERIFY(QDir().rename(folder + ".moved", folder));
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        // Either tag will do, because the rows differ: after Yes at the close the undo steps are
        // still there, after an earlier save there are none, yet the tab must count as changed in
        // both.
        QVERIFY(window.tabWidget()->GetTabTag(id) & (NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_NOUNDO_MODIFIED));
        QVERIFY(controller->isModify());
        QCOMPARE(controller->undoStack()->canUndo(), !savedBefore);
        QCOMPARE(titleOf(path), QString());

        // The cause of the failure is gone by now. This close must find the tab changed, write
        // "kept" to the file and leave no working copy behind.
        BoxAnswerer answerer(kYes);
        window.tryCloseTab(id);
        QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->GetPageCount(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(path), QStringLiteral("kept"), 10000);
        QVERIFY(!QFileInfo::exists(working));
    }

    void closeAllWaitsForTheSaves()
    {
        const QString first = freshCopy();
        const QString second = freshCopy();
        MainWindow window;
        const int a = openTab(window, first);
        const int b = openTab(window, second);
        QVERIFY(a >= 0 && b >= 0);
        changeTitle(window, a, "first");
        changeTitle(window, b, "second");
        BoxAnswerer answerer(kYes);
        QVERIFY(window.closeAllTab());
        QCOMPARE(answerer.boxes, 2);
        QCOMPARE(window.tabWidget()->GetPageCount(), 0);
        // The pages are already gone when closeAllTab returns, but the files are written back when
        // the tabs are released, so their titles are awaited.
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(first), QStringLiteral("first"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(second), QStringLiteral("second"), 10000);
    }

    void closeAllStopsAtARefusal()
    {
        MainWindow window;
        const int a = openTab(window, freshCopy());
        const int b = openTab(window, freshCopy());
        QVERIFY(a >= 0 && b >= 0);
        changeTitle(window, a, "kept");
        BoxAnswerer answerer(kDismiss);
        QVERIFY(!window.closeAllTab());
        // The unmodified second tab must stay too: a refusal at the first tab's question calls off
        // the whole request.
        QCOMPARE(window.tabWidget()->GetPageCount(), 2);
    }

    // A window behind another, or showing another tab or its home page, asks about a tab over that window and with
    // that tab on show.
    void questionStandsOverTheTabItAsksAbout_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fromHome");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("texts");
        const QString all = QStringLiteral("Do you want to close all tabs or the current tab?");
        const QString allFromHome = QStringLiteral("Do you want to close all tabs?");
        const QString save = QStringLiteral("Do you want to save changes to \"%1\" before closing?");
        QTest::newRow("window close, all tabs") << "window" << false << QList<int>{0, kNo} << QStringList{all, save};
        QTest::newRow("window close from the home page")
            << "window" << true << QList<int>{0, kNo} << QStringList{allFromHome, save};
        QTest::newRow("all tabs at once from the home page")
            << "all" << true << QList<int>{kNo} << QStringList{save};
        QTest::newRow("close button of a tab in the background")
            << "tab" << false << QList<int>{kNo} << QStringList{save};
    }

    void questionStandsOverTheTabItAsksAbout()
    {
        QFETCH(QString, how);
        QFETCH(bool, fromHome);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, texts);
        auto *window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> closing = window;
        // Clears up when a check fails early or when the row leaves the window open. If it has
        // already destroyed itself, the QPointer is null and this does nothing.
        const auto cleanup = qScopeGuard([&] { delete closing.data(); });
        window->show();
        const QString modified = freshCopy();
        const int a = openTab(*window, modified);
        const int b = openTab(*window, freshCopy());
        QVERIFY(a >= 0 && b >= 0);
        // The first tab is changed while the second is current, so the question is about a tab in
        // the background and the window has to bring it forward.
        changeTitle(*window, a, "dropped");
        QPointer<QWidget> asked = window->tabWidget()->GetTab(a);
        const QString askedTip = window->tabWidget()->GetTabTip(a);
        if (fromHome)
            window->OnLogoBtnClicked();
        // A second window is active in front, so a box that simply took the active window as its
        // parent would stand over the wrong one.
        MainWindow front;
        front.show();
        front.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&front));

        QuestionWatcher watcher(*window, answers);
        if (how == QLatin1String("window"))
            window->OnCloseBtnClicked();
        else if (how == QLatin1String("all"))
            QVERIFY(window->closeAllTab());
        else
            window->OnTryCloseTab(a);
        QTRY_VERIFY_WITH_TIMEOUT(!asked, 10000);

        QCOMPARE(watcher.seen.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            const QuestionWatcher::Seen &seen = watcher.seen.at(i);
            const bool aboutTab = texts.at(i).contains(QLatin1String("save changes"));
            QCOMPARE(seen.text, aboutTab ? texts.at(i).arg(QFileInfo(modified).fileName()) : texts.at(i));
            QVERIFY2(seen.over && seen.over == window->windowHandle(), qPrintable(seen.text));
            if (aboutTab)
                QCOMPARE(seen.shownTab, askedTip);
        }
        // From the home page no tab is current, so none is offered alone.
        if (how == QLatin1String("window"))
            QCOMPARE(watcher.seen.first().buttons.contains(QStringLiteral("Close current tab")), !fromHome);
        if (how == QLatin1String("window"))
            QTRY_VERIFY_WITH_TIMEOUT(!closing, 10000);
        else
            QCOMPARE(window->tabWidget()->GetPageCount(), how == QLatin1String("tab") ? 1 : 0);
    }

    // A close request to a second window while the first asks about its changes (a logout closes them all) is
    // kept: the second window asks once the first question is answered, never on top of it.
    void closeRequestDuringAQuestionAsksAfterIt_data()
    {
        QTest::addColumn<int>("firstAnswer");
        QTest::addColumn<bool>("firstCloses");
        QTest::newRow("first window kept") << kCancel << false;
        QTest::newRow("first window closed") << kNo << true;
    }

    void closeRequestDuringAQuestionAsksAfterIt()
    {
        QFETCH(int, firstAnswer);
        QFETCH(bool, firstCloses);
        QPointer<MainWindow> first = new MainWindow;
        QPointer<MainWindow> second = new MainWindow;
        // Whichever window the row keeps is deleted here; the pointer of a window that has closed
        // is null by then.
        const auto cleanup = qScopeGuard([&] {
            delete first.data();
            delete second.data();
        });
        first->show();
        second->show();
        const QString firstPath = freshCopy();
        const QString secondPath = freshCopy();
        const int a = openTab(*first, firstPath);
        const int b = openTab(*second, secondPath);
        QVERIFY(a >= 0 && b >= 0);
        changeTitle(*first, a, "first");
        changeTitle(*second, b, "second");

        // The first answer goes to the first window's question. The second window's question then
        // gets kNo, which lets that window close in both rows.
        QuestionWatcher watcher(*first, {firstAnswer, kNo});
        // The request for the second window is made while the first question is still up, before
        // the watcher answers it, as a logout would do.
        watcher.onBox = [&](int index) {
            if (index == 0)
                second->closeWhenFree();
        };
        first->OnCloseBtnClicked();
        QTRY_VERIFY_WITH_TIMEOUT(!second, 10000);
        const QString save = QStringLiteral("Do you want to save changes to \"%1\" before closing?");
        QCOMPARE(watcher.seen.size(), 2);
        QCOMPARE(watcher.seen.at(0).text, save.arg(QFileInfo(firstPath).fileName()));
        QCOMPARE(watcher.seen.at(1).text, save.arg(QFileInfo(secondPath).fileName()));
        // The second question stood alone, so it came after the first one had gone and not on top
        // of it.
        QCOMPARE(watcher.seen.at(1).boxesOnShow, 1);
        if (firstCloses)
            QTRY_VERIFY_WITH_TIMEOUT(!first, 10000);
        else
            QCOMPARE(first->tabWidget()->GetPageCount(), 1);
    }

    // "Close current tab" closes the tab that was current when the window asked, not a file opened meanwhile (a
    // second start makes its tab current behind the question).
    void closeCurrentTabMeansTheOneAskedAbout()
    {
        MainWindow window;
        window.show();
        const QString first = freshCopy();
        const int a = openTab(window, first);
        const int b = openTab(window, freshCopy());
        QVERIFY(a >= 0 && b >= 0);
        // Remembers the page itself. Once the other tab has come forward, the current index no
        // longer says which tab the question was about.
        QPointer<QWidget> asked = window.tabWidget()->GetTab(b);
        QCOMPARE(window.tabWidget()->GetCurrentPageIndex(), b);
        QTimer meanwhile;
        connect(&meanwhile, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *box = qobject_cast<TextDialogWidget *>(widget);
                if (box && box->isVisible()) {
                    // Stopped before the file is opened, so that the timer can't act on the same
                    // box twice.
                    meanwhile.stop();
                    window.OnOpenFile(first); // already open: its tab comes forward
                    DialogMgr::DialogHide(box->GetDialogID(), 1); // "Close current tab"
                    return;
                }
            }
        });
        meanwhile.start(5);
        window.OnCloseBtnClicked();
        QTRY_VERIFY_WITH_TIMEOUT(!asked, 10000);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(0));
        QVERIFY(page);
        QCOMPARE(page->getDocBC()->docInfo().filePath, first);
    }

    void windowWithOneModifiedTabClosesAfterNo()
    {
        QPointer<MainWindow> window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        const int id = openTab(*window, freshCopy());
        QVERIFY(id >= 0);
        changeTitle(*window, id, "dropped");
        BoxAnswerer answerer(kNo);
        window->OnCloseBtnClicked();
        // A window with a single tab skips the choice between all tabs and the current one, so the
        // question about saving is the only box.
        QCOMPARE(answerer.boxes, 1);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included after it, at the very end.
VYX_TEST_MAIN(tst_MainWindowClose)
#include "tst_mainwindow_close.moc"
