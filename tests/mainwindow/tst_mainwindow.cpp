/*
 * Drives real main windows through opening, tabs, menus, keys, dragging, editing and closing, and
 * checks what the user would then see. Set-up writes one small PDF, tests open copies of it, and
 * helper methods wait until the document is loaded or a text cell has the keyboard. The window
 * registry, the menu relay, the history and the profile's temporary folder are shared by the
 * process, so a test must undo what it leaves there, while a cleanup after each run deletes
 * leftover windows and messages. Modal dialogs block their caller, so the code that answers them
 * is put on a timer before they open.
 */
#include "app/afterfirstpaint.h"
#include "app/framework.h"
#include "app/pdfcommon.h"
#include "config/pdfhistoryconfig.h"
#include "app/singleton.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "mainwindow/hometabpage.h"
#include "home/homepage.h"
#include "home/toolsview.h"
#include "support/recentrecord.h"
#include "support/offscreenscreen.h"
#include "support/testmain.h"
#include "widgets/macapplymenu.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/ntabbar.h"
#include "mainwindow/ntabwidget.h"
#include "doctestenv.h"
#include "document/docopentask.h"
#include "document/pageextracttask.h"
#include "document/savetestsupport.h"
#include "editing/editcellitem.h"
#include "editing/vyxeditcommands.h"
#include "app/enginelocker.h"
#include "pages/pagechangeundocommand.h"
#include "document/passworddialogwidget.h"
#include "mainwindow/doctabpage.h"
#include "mainwindow/rightstackedview.h"
#include "panels/search/searchbar.h"
#include "panels/search/searchmodemanager.h"
#include "panels/search/searchresultmodel.h"
#include "mainwindowtestutil.h"
#include "ribbon/docpageribbontabbar.h"
#include "support/testenv.h"
#include "ribbon/docpageribbontabbar.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "document/bus/signalcenter.h"
#include "widgets/widgetsignalsmanager.h"

#include "fixtures/pdffixtures.h"

#include <QCursor>
#include <QDropEvent>
#include <QFileDialog>
#include <QScreen>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QUndoStack>
#include <pdfengine/iparagraph.h>
#include <QResource>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Menus are found by their position in the menu bar, so a change of order there breaks the tests.
// They use 0 for the menu with Open, 1 for Undo and Redo, 2 for the scale submenu, 3 for Next Page
// and 4 for Minimize and Zoom.
QMenu *topMenu(MainWindow &window, int index)
{
    return window.menuBar()->actions().at(index)->menu();
}

// Returns the first action whose text matches exactly, without going down into submenus. A '&'
// counts as part of the text. The result is null when nothing matches, and several callers use it
// without a check, so a renamed menu entry ends those tests with a crash rather than a failed
// comparison.
QAction *item(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A stand-in document page with a receiver of the menu relay inside it.
struct FakeDoc : QWidget
{
    // The receiver is a child of the page, so the relay can tell by its place in the widget tree
    // whether it belongs to the document a menu command is meant for. It is also the context of
    // the connection, which therefore ends when the page is deleted with its window.
    FakeDoc()
    {
        receiver = new QWidget(this);
        connect(Singleton<macApplyMenu>::instance().get(), &macApplyMenu::macNextSig, receiver, [this] {
            // The signal arrives at each connected page in the process. The count goes up only
            // where the relay says that the current command reaches this receiver.
            if (Singleton<macApplyMenu>::instance()->reaches(receiver))
                ++nextPages;
        });
    }
    QWidget *receiver = nullptr;
    int nextPages = 0;
};

// Tells whether the action opens a modal dialog, and closes that dialog. The check is queued
// before the action runs: a dialog that blocks in its own event loop lets the check run inside
// that loop, and closing it there lets the action return.
bool modalDialogShown(const std::function<void()> &action)
{
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    action();
    // When no dialog opened, the queued check is still waiting and holds a reference to the local
    // flag. Running it here keeps it from firing after this function has returned.
    QCoreApplication::processEvents();
    return shown;
}

// A task that does nothing: its end tells that the tasks queued before it have run.
struct QueueMark : AbstractTask
{
    // The base class takes a request parameter, so an empty one is passed. The useful part is the
    // finished signal, which a test waits for.
    QueueMark() : AbstractTask(QSharedPointer<vyx::TaskReqParam>::create()) {}
    void execute(QSharedPointer<vyx::TaskRspParam> *) override {}
};

// Records path as a file opened just now, in the recent list.
// Closes every modal dialog as soon as it shows, noting the window that asked for it.
struct ModalCloser
{
    // The timer repeats, so it also catches a second dialog that follows the first. That lets a
    // test compare the whole list of askers and notice a question asked twice or by the wrong
    // window.
    ModalCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                // A dialog without a parent is noted as null instead of being left out, so it
                // still makes the comparison of the list fail.
                askers << (modal->parentWidget() ? modal->parentWidget()->window() : nullptr);
                modal->close();
            }
        });
        // Ticks are delivered by the dialog's own event loop too, which is why a dialog that
        // blocks the test can still be closed from here.
        timer.start(5);
    }
    QList<QWidget *> askers;
    // Declared after the list, so it is destroyed first and no tick can reach a list that is
    // already gone.
    QTimer timer;
};

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT
public:
    // A screen with room for the window's first size.
    static void initMain() { offscreenscreen::use(1920, 1080); }

private:
    // Shared by the tests of this class and removed with the test object. Files from earlier tests
    // and rows are still in it, so a test that depends on which names exist makes a temporary
    // folder of its own.
    QTemporaryDir m_dir;
    // Path of the three-page source document. Tests open copies of it, so that saving or editing
    // in one test does not change what the next one starts from.
    QString m_pdf;

    // A copy of the test document under another name (in folder, or the test folder).
    QString copyOf(const QString &name, const QString &folder = QString())
    {
        // An empty folder stands for the shared test folder. The name may hold a subfolder as
        // well, since the parent of the finished path is created next.
        const QString path = QDir(folder.isEmpty() ? m_dir.path() : folder).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        // QFile::copy refuses to overwrite, so a copy left by an earlier row or test has to go
        // first. If the copying fails, the caller gets an empty string.
        QFile::remove(path);
        return QFile::copy(m_pdf, path) ? path : QString();
    }
    // The index is the page id that the tab widget hands out, not a position in the strip. The
    // cast gives null for tabs that hold a plain QWidget or a FakeDoc, which many tests use when
    // no document is needed.
    static DocTabPage *docAt(MainWindow &window, int pageIndex)
    {
        return qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(pageIndex));
    }
    // Waits up to ten seconds for the document of a tab. The page must not be null, so callers
    // that are unsure of the tab check it first.
    static bool waitOpened(DocTabPage *page)
    {
        // An open that has already finished will not send its signal again, so waiting for it
        // would run into the timeout. The document is therefore looked at before the spy is set
        // up.
        if (page->getDocBC()->doc())
            return true;
        QSignalSpy finished(page->getDocBC().data(), &DocBusinessController::openFileFinish);
        // The finish signal alone is not enough: it also comes for a file that still waits for its
        // password, as the test of a cancelled password shows. The document must be there too.
        return finished.wait(10000) && page->getDocBC()->doc();
    }
    // Shows the window, active, with a copy of the test document under that name opened in a tab: that tab, or
    // null.
    DocTabPage *openInActiveWindow(MainWindow &window, const QString &name)
    {
        window.show();
        window.activateWindow();
        // Keyboard focus is given to widgets of the active window, so the tests that type or press
        // shortcuts cannot go on before the activation has arrived.
        if (!QTest::qWaitForWindowActive(&window))
            return nullptr;
        window.OnOpenFile(copyOf(name));
        DocTabPage *page = docAt(window, window.tabWidget()->GetCurrentPageIndex());
        return page && waitOpened(page) ? page : nullptr;
    }
    // Edit mode on the tab's first page, the caret put into its first text cell by a click: that cell, or null.
    EditCellItem *clickIntoFirstCell(DocTabPage *page)
    {
        // Edit mode has to come first, since the cells that are clicked below belong to it. They
        // appear some time after the switch, hence the long wait for the first page's items.
        page->getDocBC()->setMode(PDFModeEdit, EditContent);
        DocumentView *view = page->getDocView().data();
        if (!QTest::qWaitFor([view] { return view->getPageItem(0) && !view->getPageItem(0)->editItems().isEmpty(); },
                             30000))
            return nullptr;
        EditCellItem *cell = EditCellItem::fromCell(view->getPageItem(0)->editItems().first().data());
        // An item can be in the list before it is on show, and a click at its place would then not
        // reach it.
        if (!QTest::qWaitFor([cell] { return cell->isVisible(); }))
            return nullptr;
        // The click lands 10 units inside the left edge and halfway down the cell. The point is
        // mapped from the cell to the scene and then to the viewport, which is the widget that
        // receives mouse events in a graphics view.
        const QRectF content = cell->contentRect();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(cell->mapToScene(QPointF(content.left() + 10, content.center().y()))));
        // The input widget takes the focus as a result of the click, possibly after some events,
        // so success is judged by the focus and not by the click having been sent.
        const bool focused = QTest::qWaitFor(
            [cell] { return QApplication::focusWidget() == static_cast<QWidget *>(cell->inputWidget()); });
        return focused ? cell : nullptr;
    }

private slots:
    // Runs once before the tests. A failed check here makes Qt Test skip the test functions, so
    // they can count on the environment and the source document being there.
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "doc.pdf", PdfFixtures::numberedPages(3));
        QVERIFY(!m_pdf.isEmpty());
    }
    void cleanupTestCase() { doctestenv::stop(); }

    // Runs after each test function and each data row, also when a check failed and returned
    // early. Windows on the stack are gone by then; what is left are windows made with new, by a
    // test or by dragging a tab out.
    void cleanup()
    {
        // The start-up tests make their windows as a start with a document does.
        HomeTabPage::setBuildAfterFirstPaint(false);
        // The paint mark is shared by the process. A test that reset it and then failed would
        // otherwise leave later windows waiting for a first paint.
        AfterFirstPaint::markDone();
        closeMessages();
        // The list is taken before the loop because deleting a window changes the registry.
        // Walking the live registry while it shrinks would go wrong.
        const auto windows = Singleton<Framework>::instance()->allMainWnd();
        for (MainWindow *window : windows)
            delete window;
    }

    // Windows are registered in the order they are made and leave the registry when they are
    // deleted. The second window is left to cleanup.
    void registryFollowsTheWindows()
    {
        auto *first = new MainWindow;
        auto *second = new MainWindow;
        QCOMPARE(Singleton<Framework>::instance()->allMainWnd(), (QList<MainWindow *>{first, second}));
        QPointer<MainWindow> guard(first);
        first->show();
        QVERIFY(first->close()); // no tab: it closes and deletes itself
        // The window deletes itself from the event loop and not inside close, so the guarded
        // pointer becomes null only after events have run.
        QTRY_VERIFY(!guard);
        QCOMPARE(Singleton<Framework>::instance()->getOneMainWnd(), second);
    }

    // The home page starts 40 below the top and its height is the window's height less 36: 800
    // gives 764, and 700 gives 664 after the resize. The tab widget fills the whole window. The
    // first sizes are checked before the window is shown.
    void geometryOfHomePageAndTabs()
    {
        MainWindow window;
        QCOMPARE(window.size(), QSize(1400, 800));
        QCOMPARE(window.homePage()->geometry(), QRect(0, 40, 1400, 764));
        QCOMPARE(window.tabWidget()->size(), QSize(1400, 800));
        window.show();
        window.resize(1200, 700);
        QCOMPARE(window.homePage()->size(), QSize(1200, 664));
        QCOMPARE(window.tabWidget()->size(), QSize(1200, 700));
        QCOMPARE(window.minimumSize(), QSize(1000, 600));
    }

    // Both rows keep their size and start at y 6. The row 71 wide starts at x 0, while the one 200
    // wide, 129 wider, starts at -65, about half of the excess to the left.
    void systemButtonArea_data()
    {
        QTest::addColumn<QSize>("row");
        QTest::addColumn<QRect>("area");
        QTest::newRow("200 wide") << QSize(200, 40) << QRect(-65, 6, 200, 40);
        QTest::newRow("71 wide") << QSize(71, 40) << QRect(0, 6, 71, 40);
    }
    void systemButtonArea()
    {
        QFETCH(QSize, row);
        QFETCH(QRect, area);
        QCOMPARE(MainWindow::systemButtonArea(row), area);
    }

    // The two near misses come first: Ctrl+Shift+O and a plain O must open nothing. Only then is
    // Ctrl+O expected to open a dialog, which the helper closes again.
    void controlOOpensTheFileDialogOnly()
    {
        MainWindow window;
        window.show();
        QVERIFY(!modalDialogShown([&] { QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier); }));
        QVERIFY(!modalDialogShown([&] { QTest::keyClick(&window, Qt::Key_O); }));
        QVERIFY(modalDialogShown([&] { QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier); }));
    }

    // A size of -1 marks a file that is not created at all. The other row is 2147483649 bytes, one
    // more than the limit; the test for exactly two gibibytes covers the last size that is
    // accepted.
    void filesThatCannotOpen_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << qint64(-1)
                                 << "Opening the directory failed because the file does not exist.";
        QTest::newRow("one byte over 2 GiB") << (qint64(1) << 31) + 1
                                             << "Oops, the file is too large. We can't open files larger than 2G.";
    }
    void filesThatCannotOpen()
    {
        QFETCH(qint64, size);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.pdf"));
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resizing sets the length without writing the data, so on a file system with sparse
            // files the test needs neither the disk space nor the time for two gigabytes.
            QVERIFY(file.resize(size)); // sparse
        }
        MainWindow window;
        QSignalSpy homeChange(&window, &MainWindow::homePageChange);
        // The window is not shown, as at start-up: the message follows on the event loop.
        window.OnOpenFile(path);
        // The whole list of messages is compared, so a second message for the same file would fail
        // as well.
        QTRY_COMPARE(shownMessages(), QStringList{message});
        QCOMPARE(window.tabWidget()->GetPageCount(), 0);
        // The home page stays up throughout. A tab that was added and removed again would leave
        // the page count at 0 too, but would show up here as a change.
        QCOMPARE(homeChange.count(), 0);
    }

    // Another live process of the program on the profile (another login session, which the hand-over does not
    // reach) has the file open: opening it here would share its working copies, so it is refused with a word until
    // that process lets it go; the tab opened then holds the file against other processes in turn.
    void fileOpenInAnotherProcessIsRefused()
    {
        QTemporaryDir dir;
        const QString path = copyOf(QStringLiteral("a.pdf"), dir.path());
        // The flock command creates the lock file when it is missing, but not the folder that the
        // file lies in.
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        const QString lock = PdfCommon::OwnerLockPath(path);
        QProcess other;
        // The shell prints its word only once flock holds the lock, so reading that word proves
        // that the lock is taken. The cat then keeps the process, and the lock with it, alive
        // until its input is closed.
        other.start(QStringLiteral("flock"), {lock, QStringLiteral("-c"), QStringLiteral("echo locked; cat >/dev/null")});
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readAll().trimmed(), QByteArray("locked"));
        MainWindow window;
        window.show();
        window.OnOpenFile(path);
        QTRY_COMPARE(shownMessages(),
                     QStringList{"\"a.pdf\" is open in another running Corvandell PDF. Continue there, or close it there first."});
        QCOMPARE(window.tabWidget()->GetPageCount(), 0);
        // Closing the input ends cat and with it the shell, which releases the lock. Waiting for
        // the process to end makes sure that this has happened before the file is opened again.
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        window.OnOpenFile(path);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        // With -n the command fails at once instead of waiting when the lock is held. The failure
        // shows that the tab now holds the lock against other processes.
        QVERIFY(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")}) != 0);
    }

    // Any name of a file open in a tab brings that tab forward, in whichever window asks; a name of another file,
    // even one differing only in letter case, opens a tab of its own.
    void anotherNameOfAnOpenFileComesForward_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<bool>("sameFile");
        QTest::newRow("same path") << "a.pdf" << true;
        QTest::newRow("through ..") << "sub/../a.pdf" << true;
        QTest::newRow("doubled slash and .") << ".//a.pdf" << true;
        QTest::newRow("through a link") << "link.pdf" << true;
        QTest::newRow("other letter case") << "A.pdf" << false;
    }
    void anotherNameOfAnOpenFileComesForward()
    {
        QFETCH(QString, spelling);
        QFETCH(bool, sameFile);
        QTemporaryDir dir;
        const QString path = copyOf(QStringLiteral("a.pdf"), dir.path());
        // This copy must be a file of its own, so the test needs a file system that tells upper
        // case from lower case.
        copyOf(QStringLiteral("A.pdf"), dir.path());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("link.pdf"))));
        const QString query = dir.path() + QLatin1Char('/') + spelling;
        MainWindow first;
        MainWindow second;
        first.OnOpenFile(path);
        const int shown = first.tabWidget()->GetCurrentPageIndex();
        // The added tab becomes the current one. The first tab can therefore be current again only
        // if the query below brought it forward.
        first.tabWidget()->AddTab(new QWidget, QStringLiteral("b.pdf"), dir.filePath(QStringLiteral("b.pdf")));
        QVERIFY(waitOpened(docAt(first, shown)));
        // Both queries are asked with the unclean spelling, so the matching has to be done behind
        // them. Next, the current tab is compared: it is the first document for the same file, and
        // still b.pdf for another file.
        QCOMPARE(MainWindow::activeExistedWnd(query), sameFile);
        QCOMPARE(MainWindow::isPathOpen(query), sameFile);
        QCOMPARE(first.tabWidget()->GetCurrentPageIndex() == shown, sameFile);
        second.OnOpenFile(query);
        // The first window keeps its two tabs either way. The second window stays empty when the
        // file is already open in the first, and gets one tab when the name is that of the other
        // file.
        QCOMPARE(first.tabWidget()->GetPageCount(), 2);
        QCOMPARE(second.tabWidget()->GetPageCount(), sameFile ? 0 : 1);
        if (!sameFile)
            QVERIFY(waitOpened(docAt(second, second.tabWidget()->GetCurrentPageIndex())));
    }

    // Every way in opens a file under its clean absolute path, so that its tab and its recent-list entry are those
    // of the file however it was named.
    void waysInOpenTheCleanPath_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("open") << "open";
        QTest::newRow("relay") << "relay";
        QTest::newRow("drop") << "drop";
    }
    void waysInOpenTheCleanPath()
    {
        QFETCH(QString, way);
        // Each way has a file name of its own. The history is shared, so with a common name an
        // entry left by an earlier row would satisfy the check at the end.
        const QString name = QStringLiteral("clean-%1.pdf").arg(way);
        const QString path = copyOf(name);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
        // The spelling goes into the subfolder and back out, with a doubled slash and a dot. The
        // subfolder must exist, or the path would not lead to the file when it is used as it
        // stands.
        const QString spelled = m_dir.path() + QStringLiteral("/sub/..//./") + name;
        MainWindow window;
        window.show();
        if (way == QLatin1String("open")) {
            window.OnOpenFile(spelled);
        } else if (way == QLatin1String("relay")) {
            WidgetSignalsManager::getInstance()->sendWidget(QStringLiteral("any"), QStringLiteral("openFile"), spelled);
        } else {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(spelled)});
            // A drop follows an accepted drag-enter in real use. Here both events are sent by
            // hand, so the acceptance of the first is checked explicitly.
            QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &drop);
        }
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        QCOMPARE(window.tabWidget()->GetTabTip(id), path);
        QVERIFY(waitOpened(docAt(window, id)));
        HistoryConfig *history = Singleton<PDFClientConfig>::instance()->historyConfig();
        // The history entry is written after the open, hence the wait. By the time the clean path
        // is recorded, an entry under the spelled path would point to a second, unclean record.
        QTRY_VERIFY(history->isExist(path));
        QVERIFY(!history->isExist(spelled));
    }

    // On the home page just Open and Open Recent can be used in the File menu, and nothing in the
    // next three menus. A tab enables them, and going home by the logo leaves the tab in place
    // while the home page is shown again.
    void menusFollowTheHomePage()
    {
        MainWindow window;
        QMenu *file = topMenu(window, 0);
        QVERIFY(window.isHomePageShown());
        for (QAction *action : file->actions()) {
            // An action called Open, or one without a submenu, is usable only if its text is Open.
            // An action with a submenu is usable only if it is Open Recent. For example, Open
            // Recent has a submenu, fails the first test and is then matched by the second.
            const bool usable = action->text() == QStringLiteral("Open") || action->menu() == nullptr
                                    ? action->text() == QStringLiteral("Open")
                                    : action->text() == QStringLiteral("Open Recent");
            if (!action->isSeparator())
                QCOMPARE(action->isEnabled(), usable);
        }
        for (int menu : {1, 2, 3}) {
            for (QAction *action : topMenu(window, menu)->actions())
                QVERIFY(!action->isEnabled());
        }
        // A plain widget is enough here, because the menus follow the presence of a tab. The path
        // does not need to exist either.
        window.tabWidget()->AddTab(new QWidget, QStringLiteral("a.pdf"), QStringLiteral("/a.pdf"));
        QVERIFY(!window.isHomePageShown());
        for (int menu : {0, 1, 2, 3}) {
            // Save to Cloud also needs a document that is not in the cloud store yet (tst_mainwindow_cloud).
            for (QAction *action : topMenu(window, menu)->actions())
                QCOMPARE(action->isEnabled(), action->text() != QLatin1String("Save to Cloud"));
        }
        QVERIFY(window.homePage()->isHidden());
        window.OnLogoBtnClicked();
        QVERIFY(window.isHomePageShown());
        QVERIFY(!window.homePage()->isHidden());
    }

    // The row for the restored copy also keeps the source folder, so the two flags are not
    // independent: the restored case has to be tested first where a name is chosen from them.
    void extractedPagesSaveBesideTheirSource_data()
    {
        QTest::addColumn<bool>("sourceFolderKept");
        QTest::addColumn<bool>("restored");
        QTest::newRow("the source's folder") << true << false;
        QTest::newRow("source folder gone: Documents") << false << false;
        // The tab works on the auto-save copy: the pages are named after and saved beside the file it stands for.
        QTest::newRow("restored copy: its file's folder") << true << true;
    }

    // Pages extracted to a new document: its save starts beside the document they came from (or in the user's
    // Documents folder), never in the program's own folder, and the copy in the temporary folder goes once saved.
    void extractedPagesSaveBesideTheirSource()
    {
        QFETCH(bool, sourceFolderKept);
        QFETCH(bool, restored);
        const QString folder = m_dir.filePath(sourceFolderKept ? QStringLiteral("kept") : QStringLiteral("gone"));
        const QString source = copyOf(QStringLiteral("source.pdf"), folder);
        const QString out = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        MainWindow window;
        if (restored) {
            // The automatic copy is built by hand, as a crashed run would have left it: its name
            // comes from the source path and the auto-save prefix. A copy from an earlier run is
            // removed, since QFile::copy does not overwrite.
            ToolUtil::mkPrivatePath(PdfCommon::TempDir());
            const QString autoCopy = PdfCommon::PrefixFilePath(source, PdfCommon::AutoSavePrefix);
            QFile::remove(autoCopy);
            QVERIFY(QFile::copy(source, autoCopy));
            window.OnOpenFileWithTag(autoCopy, NTAB::EN_TAG_AUTOSAVE);
        } else {
            window.OnOpenFile(source);
        }
        DocTabPage *sourceTab = docAt(window, window.tabWidget()->GetCurrentPageIndex());
        QVERIFY(sourceTab && waitOpened(sourceTab));

        PageExtractParam param;
        // Page indexes count from 0, while the name of the new file counts from 1. Extracting 0
        // and 2 therefore gives a file whose name starts with "source1,3 page".
        param.pages = {0, 2};
        // The spy is made before the task starts, so a quick finish cannot be missed.
        QSignalSpy extracted(sourceTab->getDocBC().data(), &DocBusinessController::toExtractFileFinish);
        sourceTab->getDocBC()->onExtractTask(param);
        QVERIFY(extracted.wait(10000));
        QTRY_COMPARE(window.tabWidget()->GetPageCount(), 2);
        const int index = window.tabWidget()->GetCurrentPageIndex();
        DocTabPage *pagesTab = docAt(window, index);
        QVERIFY(pagesTab && pagesTab != sourceTab && waitOpened(pagesTab));
        // The new tab works on a file in the temporary folder until it is saved. The path is kept
        // now, because the document will have another one after the save.
        const QString temporary = pagesTab->getDocBC()->docInfo().filePath;
        QVERIFY(PdfCommon::IsInTempDir(temporary));
        // "(n)" follows when an earlier run left its file.
        QVERIFY2(QFileInfo(temporary).fileName().startsWith(QStringLiteral("source1,3 page")), qPrintable(temporary));
        // The folder is removed after the extraction and before the save. The program has seen it
        // exist and must notice that it is gone when it picks the start folder.
        if (!sourceFolderKept)
            QVERIFY(QDir(folder).removeRecursively());

        QString startedIn;
        // Each row saves to a name of its own, so an existing file does not bring up a question
        // about overwriting.
        const QString target = out + (restored           ? QStringLiteral("/restored.pdf")
                                      : sourceFolderKept ? QStringLiteral("/kept.pdf")
                                                         : QStringLiteral("/gone.pdf"));
        // Queued before the save is started, because the file dialog holds the test inside its own
        // event loop. This function runs in that loop and answers the dialog.
        QTimer::singleShot(0, qApp, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The folder is read before the target is selected, since selecting a full path in
            // another folder moves the dialog there and would hide where it started.
            startedIn = QDir(dialog->directory()).absolutePath();
            dialog->selectFile(target);
            // Accept is a protected slot of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.doSaveFile(SaveActionNone, index);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // With the source folder gone, Documents is expected, and the home folder on a machine
        // that has no Documents folder.
        const QString expected = sourceFolderKept ? folder
                                 : QFileInfo(documents).isDir() ? documents
                                                                : QDir::homePath();
        QCOMPARE(startedIn, QDir(expected).absolutePath());
        QTRY_VERIFY(QFileInfo::exists(target));
        // Saving keeps the extracted document in a single tab: the source and the pages still make
        // two, and the temporary file goes afterwards.
        QTRY_COMPARE(window.tabWidget()->GetPageCount(), 2);
        QTRY_VERIFY(!QFileInfo::exists(temporary));
    }

    void editMenuNamesUndoAndRedo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("undo");
        QTest::newRow("undo") << QStringLiteral("Undo") << true;
        QTest::newRow("redo") << QStringLiteral("Redo") << false;
    }

    // The Edit menu calls the undo stack's commands what the ribbon calls them.
    void editMenuNamesUndoAndRedo()
    {
        QFETCH(QString, text);
        QFETCH(bool, undo);
        MainWindow window;
        // The Edit menu is disabled on the home page, so a tab must be open before its actions can
        // be triggered.
        window.tabWidget()->AddTab(new FakeDoc, QStringLiteral("a.pdf"), QStringLiteral("/a.pdf"));
        macApplyMenu *relay = Singleton<macApplyMenu>::instance().get();
        QSignalSpy undone(relay, &macApplyMenu::macUndoSig);
        QSignalSpy redone(relay, &macApplyMenu::macRedoSig);
        QAction *action = item(topMenu(window, 1), text);
        QVERIFY(action);
        action->trigger();
        // Both signals are counted in both rows, so an entry wired to the wrong command fails
        // twice: the expected signal is missing and the other one was sent.
        QCOMPARE(undone.count(), undo ? 1 : 0);
        QCOMPARE(redone.count(), undo ? 0 : 1);
    }

    // A start with a file: the window's start page waits for the document's first page, yet a working copy that a
    // run left for that file is put back before the file opens (the open ahead of start-up leaves such a file
    // alone); the page is built, hidden, once the page is painted.
    void startOpenRestoresBeforeTheStartPageIsBuilt()
    {
        const QString path = copyOf(QStringLiteral("left.pdf"));
        // The left-over copy has five pages and the file itself three. The page count of the
        // opened tab thus tells which of the two was loaded.
        const QString saved = PdfFixtures::writePages(m_dir.path(), "saved.pdf", PdfFixtures::numberedPages(5));
        const QSharedPointer<PdfHistoryConfig> record = addRecentRecord(path);
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        QVERIFY(QFile::copy(saved, PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix)));
        // The stamp is taken from the file as it is now, which ties the left-over copy to this
        // state of the file. It has to be set after the file was written.
        PdfCommon::SetCopyStamp(path, PdfCommon::FileStampOf(path));
        // As main asks before the window is made; the task behind it ends once it has run.
        DocOpenTask::openAhead(path);
        auto behind = QSharedPointer<QueueMark>::create();
        bool ran = false;
        // The queued connection runs the function in the thread of the test object, so the flag is
        // not written from the thread that runs the tasks.
        connect(behind.data(), &AbstractTask::finished, this, [&ran] { ran = true; }, Qt::QueuedConnection);
        Singleton<TaskManager>::instance()->addTask(behind);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
        // Drops the open made ahead even when a later check fails and returns, so it cannot be
        // picked up by another test.
        auto discard = qScopeGuard([] { DocOpenTask::discardAhead(); });

        // These switches are shared by the process and must be set before the window is made,
        // since the window's home tab decides on building its page from them.
        HomePage::resetProcessFlags();
        AfterFirstPaint::reset();
        HomeTabPage::setBuildAfterFirstPaint(true);
        auto *window = new MainWindow;
        // Not painted: a first page image painted meanwhile would mark the paint done itself.
        window->setUpdatesEnabled(false);
        window->show();
        window->OnOpenFile(path);
        // The tab is there at once but the start page is not built yet. The same is checked again
        // after the document has loaded, so loading alone must not start the build either.
        QVERIFY(!window->homePage()->isHomePageBuilt());
        DocTabPage *page = docAt(*window, window->tabWidget()->GetCurrentPageIndex());
        QVERIFY(page && waitOpened(page));
        QCOMPARE(page->getDocBC()->doc()->pageCount(), 5);
        QVERIFY(!window->homePage()->isHomePageBuilt());
        // As the view does when it paints the document's first page image.
        AfterFirstPaint::markDone();
        QTRY_VERIFY(window->homePage()->isHomePageBuilt());
        QVERIFY(window->homePage()->isHidden());
        window->setUpdatesEnabled(true);
        // The history outlives the test, so its record is removed again to keep it out of the
        // recent lists of later tests.
        Singleton<PDFClientConfig>::instance()->historyConfig()->deleteHistoryConfig(record);
    }

    // File > Open belongs to the start page; before the page is built the home tab builds it and asks, once.
    void openFromTheMenuBeforeTheStartPageIsBuilt()
    {
        AfterFirstPaint::reset();
        HomeTabPage::setBuildAfterFirstPaint(true);
        MainWindow window;
        QVERIFY(!window.homePage()->isHomePageBuilt());
        // The file dialog would block the trigger below, so the closer has to be running before
        // it.
        ModalCloser closer;
        QList<QWidget *> &askers = closer.askers;
        item(topMenu(window, 0), QStringLiteral("Open"))->trigger();
        // Gives a second, delayed question the chance to appear. The list must hold this window
        // exactly once, although the page was built and asked in the same step.
        QCoreApplication::processEvents();
        QCOMPARE(askers, QList<QWidget *>{&window});
        QVERIFY(window.homePage()->isHomePageBuilt());
        item(topMenu(window, 0), QStringLiteral("Open"))->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(askers, (QList<QWidget *>{&window, &window}));
    }

    // Both windows have a home page able to ask for a file. The question must come once, with the
    // first window as its parent, even though a tab covers the home page there.
    void openFromTheMenuAsksOnlyThisWindow()
    {
        MainWindow first;
        MainWindow second;
        first.tabWidget()->AddTab(new QWidget, QStringLiteral("a.pdf"), QStringLiteral("/a.pdf"));
        ModalCloser closer;
        QList<QWidget *> &askers = closer.askers;
        item(topMenu(first, 0), QStringLiteral("Open"))->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(askers, QList<QWidget *>{&first});
    }

    // A file counts as open when a tab of any window shows it, under any name of the same file; a name differing
    // in letter case is another file. The start page asks through the query its home tab registers.
    void pathOpenInAnyWindow_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("open");
        QTest::newRow("same path") << "open.pdf" << true;
        QTest::newRow("other letter case") << "OPEN.pdf" << false;
        QTest::newRow("through a link") << "link.pdf" << true;
        QTest::newRow("another file") << "other.pdf" << false;
    }
    void pathOpenInAnyWindow()
    {
        QFETCH(QString, query);
        QFETCH(bool, open);
        // The files lie in the shared folder and are written again for each row. The link from the
        // first row still leads to the new copy, because it points to the path; making it again
        // then fails without harm.
        const QString path = copyOf(QStringLiteral("open.pdf"));
        copyOf(QStringLiteral("other.pdf"));
        QFile::link(path, m_dir.filePath(QStringLiteral("link.pdf")));
        MainWindow first;
        MainWindow second;
        // The tab is in the window made last, so a query that looked only at the first window
        // would miss it. The tab's path is enough; no document has to be loaded.
        second.tabWidget()->AddTab(new QWidget, QStringLiteral("open.pdf"), path);
        QCOMPARE(MainWindow::isPathOpen(m_dir.filePath(query)), open);
        QCOMPARE(HomePage::isFileOpen(m_dir.filePath(query)), open);
    }

    void scaleMenuChecksOneItem()
    {
        MainWindow window;
        // The scale menu is found as the submenu in this menu, since it is looked for by kind and
        // not by name. If there were several, the last would be taken.
        QMenu *scale = nullptr;
        for (QAction *action : topMenu(window, 2)->actions()) {
            if (action->menu())
                scale = action->menu();
        }
        QVERIFY(scale);
        QSignalSpy relayed(Singleton<macApplyMenu>::instance().get(), &macApplyMenu::macDisplayScreenSig);
        item(scale, QStringLiteral("Fit Width"))->trigger();
        item(scale, QStringLiteral("Actual Size"))->trigger();
        item(scale, QStringLiteral("Actual Size"))->trigger();
        // The mark of the chosen scale is the action's icon and not its checked state. Choosing
        // the same scale twice must leave the mark on, where a toggle would have taken it off.
        QVERIFY(!item(scale, QStringLiteral("Actual Size"))->icon().isNull());
        QVERIFY(item(scale, QStringLiteral("Fit Width"))->icon().isNull());
        // The relay is sent for each choice, also for the repeated one, and carries the text of
        // the entry.
        QCOMPARE(relayed.count(), 3);
        QCOMPARE(relayed.at(0).at(0).toString(), QStringLiteral("Fit Width"));
    }

    // The relay is one object for the process, so the next-page signal gets to all three pages.
    // The menu has to limit it to the current tab of its own window: first b, then a after the
    // switch, and c in the other window at no time.
    void menuCommandsReachOnlyThisWindowsCurrentDocument()
    {
        MainWindow first;
        MainWindow second;
        auto *a = new FakeDoc;
        auto *b = new FakeDoc;
        auto *c = new FakeDoc;
        first.tabWidget()->AddTab(a, QStringLiteral("a.pdf"), QStringLiteral("/a.pdf"));
        first.tabWidget()->AddTab(b, QStringLiteral("b.pdf"), QStringLiteral("/b.pdf"));
        second.tabWidget()->AddTab(c, QStringLiteral("c.pdf"), QStringLiteral("/c.pdf"));
        QAction *next = item(topMenu(first, 3), QStringLiteral("Next Page"));
        next->trigger();
        QCOMPARE(a->nextPages, 0);
        QCOMPARE(b->nextPages, 1);
        QCOMPARE(c->nextPages, 0);
        first.tabWidget()->SetCurrentIndex(first.tabWidget()->GetPageIndex(a));
        next->trigger();
        QCOMPARE(a->nextPages, 1);
        QCOMPARE(b->nextPages, 1);
        // Outside a menu command every receiver hears the relay.
        Q_EMIT Singleton<macApplyMenu>::instance()->macNextSig();
        // The menu commands left counts of 1, 1 and 0. The signal sent directly adds one to each
        // of the three pages, which makes 2 + 3 = 5.
        QCOMPARE(a->nextPages + b->nextPages + c->nextPages, 5);
    }

    // Minimizing turns off entries of this menu and tells so by a signal. The signal for the
    // window being shown is sent by hand here, in place of a restore by the user.
    void minimizeDisablesTheWindowsMenuUntilShown()
    {
        MainWindow window;
        window.show();
        QMenu *windows = topMenu(window, 4);
        QSignalSpy disabled(&window, &MainWindow::disableWindow);
        item(windows, QStringLiteral("Minimize"))->trigger();
        QCOMPARE(disabled.count(), 1);
        QVERIFY(!item(windows, QStringLiteral("Zoom"))->isEnabled());
        Q_EMIT window.winShow();
        QVERIFY(item(windows, QStringLiteral("Zoom"))->isEnabled());
    }

    void recentFileOnTheHomePageOpensHere()
    {
        MainWindow window;
        QSignalSpy relayed(Singleton<macApplyMenu>::instance().get(), &macApplyMenu::macOpenRencentSig);
        QAction *recentItem = item(topMenu(window, 0), QStringLiteral("Open Recent"));
        QVERIFY(recentItem && recentItem->menu());
        QMenu *recent = recentItem->menu();
        auto *action = recent->addAction(QStringLiteral("gone.pdf"));
        // The path of a recent entry is read from its tool tip, while the text shows just the
        // name. An action added by the test works because the menu handles its entries as a group.
        action->setToolTip(QDir::temp().filePath(QStringLiteral("no-such-file-here.pdf")));
        action->trigger();
        // On the home page there is no document to relay to, so the window opens the file itself.
        // The file does not exist, and the message about it is the visible proof of that attempt.
        QCOMPARE(relayed.count(), 0);
        QTRY_COMPARE(shownMessages().size(), 1); // opened here: the missing file is reported
        // The messages are cleared so that the count after the second trigger is its own. With a
        // tab open the request goes to the relay and this window reports nothing.
        closeMessages();
        window.tabWidget()->AddTab(new QWidget, QStringLiteral("a.pdf"), QStringLiteral("/a.pdf"));
        action->trigger();
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(shownMessages().size(), 0);
    }
    // The list follows the history: files recorded after the window was built are there when the menu opens. A '&'
    // of the name is shown (doubled in the text), not taken as a shortcut mark.
    void openRecentIsFilledWhenShown()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.show();
        QMenu *recent = item(topMenu(window, 0), QStringLiteral("Open Recent"))->menu();
        const QString path = dir.filePath(QStringLiteral("later &more.pdf"));
        // The record is added after the window was made, and no menu has been opened yet. An entry
        // built along with the window could not contain it.
        const QSharedPointer<PdfHistoryConfig> record = addRecentRecord(path);

        auto listed = [recent, &path] {
            // The actions are copied into one list so that both ends of the range belong to the
            // same container. An entry counts when its tool tip has the real path with a single
            // '&' and its text has it doubled.
            const auto actions = recent->actions();
            return std::count_if(actions.begin(), actions.end(), [&path](QAction *action) {
                return action->toolTip() == path && action->text() == QStringLiteral("later &&more.pdf");
            });
        };
        QCOMPARE(listed(), 0);
        // Opening the menu makes Qt send aboutToShow, which is the moment at which the list is
        // filled.
        recent->popup(QPoint(0, 0));
        QCOMPARE(listed(), 1);
        recent->hide();
        recent->popup(QPoint(0, 0)); // shown again: listed once, not twice
        QCOMPARE(listed(), 1);
        recent->hide();
        Singleton<PDFClientConfig>::instance()->historyConfig()->deleteHistoryConfig(record);
    }

    // 2147483648 bytes is the largest size that gets a tab; one byte more is refused in the test
    // of files that cannot open. The file has no PDF content, so the tab is closed before the open
    // can report that.
    void exactlyTwoGibibytesGetsATab()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.pdf"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(1) << 31)); // sparse
        }
        MainWindow window;
        window.OnOpenFile(path);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        QVERIFY(shownMessages().isEmpty());
        QVERIFY(!window.isHomePageShown());
        // Closing the tab at once drops the open; nothing is reported for it.
        window.OnCloseTab(window.tabWidget()->GetCurrentPageIndex());
        QCOMPARE(window.tabWidget()->GetPageCount(), 0);
        QVERIFY(window.isHomePageShown());
    }

    void opensIntoATabWithTitleAndTag()
    {
        const QString path = copyOf(QStringLiteral("opened.pdf"));
        MainWindow window;
        window.show();
        // The tag given to the call must arrive on the tab unchanged, and the tab's tip must be
        // the full path, which is what later opens are compared with.
        window.OnOpenFileWithTag(path, NTAB::EN_TAG_AUTOSAVE);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        QCOMPARE(window.tabWidget()->GetTabTip(id), path);
        QCOMPARE(window.tabWidget()->GetTabTag(id), int(NTAB::EN_TAG_AUTOSAVE));
        QVERIFY(waitOpened(docAt(window, id)));
        // Opening it again, from any window, brings this tab forward.
        MainWindow other;
        other.OnOpenFile(path);
        // The other window gets no tab because the file is shown in the first one. Asking in the
        // first window again does not add a second tab either.
        QCOMPARE(other.tabWidget()->GetPageCount(), 0);
        window.OnOpenFile(path);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
    }

    // The Windows menu names the current tab as the tab does: a recovered tab by its file's name and its mark,
    // not by the auto-save copy it opened.
    void windowsMenuNamesTheCurrentTab_data()
    {
        QTest::addColumn<bool>("recovered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a file") << false << QStringLiteral("named.pdf");
        QTest::newRow("a recovered auto-save copy") << true << QStringLiteral("named.pdf(AutoSave)");
    }
    void windowsMenuNamesTheCurrentTab()
    {
        QFETCH(bool, recovered);
        QFETCH(QString, shown);
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        const QString path = copyOf(QStringLiteral("named.pdf"));
        QString opened = path;
        if (recovered) {
            // The recovered row opens the automatic copy in the temporary folder, while the
            // expected name is still that of the file the copy was made from.
            opened = PdfCommon::PrefixFilePath(path, PdfCommon::AutoSavePrefix);
            QFile::remove(opened);
            QVERIFY(QFile::copy(m_pdf, opened));
        }
        // The guard is declared before the window and so runs after the window is destroyed, when
        // the tab no longer has the copy open.
        const auto cleanUp = qScopeGuard([&] {
            if (recovered)
                QFile::remove(opened);
        });
        MainWindow window;
        window.show();
        window.OnOpenFileWithTag(opened, recovered ? NTAB::EN_TAG_AUTOSAVE : NTAB::EN_TAG_NONE);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        QVERIFY(waitOpened(docAt(window, id)));
        QMenu *windows = topMenu(window, 4);
        // The entry for the tab is looked at after the menu was opened, so that entries filled in
        // on showing are present. It is the last one of the menu.
        windows->popup(QPoint(0, 0));
        const QList<QAction *> actions = windows->actions();
        windows->hide();
        QCOMPARE(actions.last()->text(), shown);
    }

    // A restored auto-save copy that a crash left damaged: it is set aside, not offered at every start again, and
    // the file it stands for opens in its place while it is there.
    void aDamagedRestoredCopyIsSetAsideAndItsFileOpens_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("earlierAside");
        QTest::newRow("cut to half") << false << true << false;
        QTest::newRow("empty, an earlier copy set aside") << true << true << true;
        QTest::newRow("cut to half, the file gone") << false << false << false;
    }
    void aDamagedRestoredCopyIsSetAsideAndItsFileOpens()
    {
        QFETCH(bool, empty);
        QFETCH(bool, fileThere);
        QFETCH(bool, earlierAside);
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        const QString path = copyOf(QStringLiteral("recovered.pdf"));
        // The copy gets its name from the file's path, which is also how the file can be found
        // again from the copy once the copy proves to be damaged.
        const QString copy = PdfCommon::PrefixFilePath(path, PdfCommon::AutoSavePrefix);
        QByteArray bytes;
        {
            QFile source(m_pdf);
            QVERIFY(source.open(QIODevice::ReadOnly));
            bytes = source.readAll();
        }
        {
            QFile cut(copy);
            QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The damaged copy is either empty or the first half of the real bytes. The size is
            // checked again later, to show that the copy was set aside with its content as it was.
            cut.write(empty ? QByteArray() : bytes.left(bytes.size() / 2));
        }
        const QString earlier = copy + QStringLiteral(".bad");
        // The copies set aside: "<copy>.bad", then "<copy>.bad-<time>" beside an earlier one.
        const auto asideCopies = [&copy] {
            QStringList found;
            const QFileInfo info(copy);
            // Names beginning with a dot count as hidden on Unix and would be left out without the
            // extra flag.
            for (const QString &name : info.dir().entryList({info.fileName() + QStringLiteral(".bad*")},
                                                            QDir::Files | QDir::Hidden))
                found << info.dir().filePath(name);
            return found;
        };
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(copy);
            for (const QString &path : asideCopies())
                QFile::remove(path);
        });
        // An earlier copy already has the plain ".bad" name. Its content is a marker that must
        // still be there at the end, so the new copy may not replace it.
        if (earlierAside) {
            QFile old(earlier);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier");
        }
        if (!fileThere)
            QVERIFY(QFile::remove(path));

        QStringList seen;
        QTimer reader;
        // Polls for message boxes, notes their texts and closes them. Opening goes on while a box
        // is read and closed, and each box adds its text once, so a second message would show in
        // the list.
        connect(&reader, &QTimer::timeout, this, [&seen] {
            const QStringList texts = shownMessages();
            if (!texts.isEmpty()) {
                seen << texts;
                closeMessages();
            }
        });
        reader.start(20);
        MainWindow window;
        window.show();
        window.OnOpenFileWithTag(copy, NTAB::EN_TAG_AUTOSAVE);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
        QCOMPARE(seen, QStringList{QStringLiteral(
                           "The automatically saved copy of \"recovered.pdf\" is corrupted and cannot be opened.")});
        QTRY_VERIFY(!QFileInfo::exists(copy));
        QStringList aside = asideCopies();
        // Without the earlier copy, what is left is the one just set aside. The earlier one is
        // taken off the list first, so in either case exactly one new file is expected.
        aside.removeAll(earlierAside ? earlier : QString());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(QFileInfo(aside.first()).size(), empty ? 0 : bytes.size() / 2);
        if (earlierAside) {
            QFile old(earlier);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("earlier"));
        }
        // With the file gone there is nothing to open in place of the copy. The tab closes, the
        // home page returns, and pending events are run to show that no tab comes back.
        if (!fileThere) {
            QTRY_VERIFY(window.isHomePageShown());
            QCoreApplication::processEvents();
            QCOMPARE(window.tabWidget()->GetPageCount(), 0);
            return;
        }
        QTRY_COMPARE(window.tabWidget()->GetPageCount(), 1);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        // The tab now stands for the file itself: its tip is the real path and the recovered mark
        // is gone. The wait covers the time between setting the copy aside and opening the file.
        QTRY_COMPARE(window.tabWidget()->GetTabTip(id), path);
        QCOMPARE(window.tabWidget()->GetTabTag(id), int(NTAB::EN_TAG_NONE));
        QVERIFY(waitOpened(docAt(window, id)));
        // Falling back to the file must not bring a further message beyond the one about the copy.
        QCOMPARE(seen.size(), 1);
    }

    // The expected tag is a set of bits: the cloud folder adds 0x20 to what the key gives, so 0x02
    // for the recognised file becomes 0x22 there. A tag of -1 marks a key that must open nothing.
    // A file in the cloud folder is not treated as a result tab.
    void relayKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("inCloud");
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("ocrTab");
        QTest::newRow("openFile") << "openFile" << false << 0x00 << false;
        QTest::newRow("openFile in the cloud folder") << "openFile" << true << 0x20 << false;
        QTest::newRow("openOCRFile") << "openOCRFile" << false << 0x02 << true;
        QTest::newRow("openOCRFile in the cloud folder") << "openOCRFile" << true << 0x22 << false;
        QTest::newRow("unknown key") << "somethingElse" << false << -1 << false;
    }
    void relayKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, inCloud);
        QFETCH(int, tag);
        QFETCH(bool, ocrTab);
        const QString cloudDir =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/cloud/");
        // The file name comes from the row's name with blanks replaced, such as
        // "relayed-openOCRFile.pdf", so that no row meets the file of another.
        const QString path = copyOf(QStringLiteral("relayed-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'),
                                    inCloud ? cloudDir : QString());
        MainWindow window;
        WidgetSignalsManager::getInstance()->sendWidget(QStringLiteral("any"), key, path);
        if (tag < 0) {
            QCOMPARE(window.tabWidget()->GetPageCount(), 0);
            return;
        }
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        // The tag is set as the tab is made, so it can be compared before the document has loaded.
        QCOMPARE(window.tabWidget()->GetTabTag(id), tag);
        QCOMPARE(docAt(window, id)->isOcrDocTab(), ocrTab);
        QVERIFY(waitOpened(docAt(window, id)));
        // An OCR result is deleted with its tab; keep the test file for the other rows.
        docAt(window, id)->setIsOcrDocTab(false);
    }

    // The same folder gives the tag 0x20 when the file comes by the plain open key. Through the
    // operator key the tag is 0, even with an operator that does nothing.
    void operatorOpenNeverCarriesTheCloudBit()
    {
        const QString cloudDir =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/cloud/");
        const QString path = copyOf(QStringLiteral("tool.pdf"), cloudDir);
        MainWindow window;
        // The operator and the path travel as one value inside a QVariant. The receiver must check
        // the type of that value, since the second message carries a string under the same key.
        ToolsViewData data;
        data.filePath = path;
        data.op = vyx::OpenNothing;
        WidgetSignalsManager::getInstance()->sendWidget(QStringLiteral("tools"), QStringLiteral("openFileWithOperator"),
                                                        QVariant::fromValue(data));
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        QCOMPARE(window.tabWidget()->GetTabTag(window.tabWidget()->GetCurrentPageIndex()), 0);
        // A value of another kind is ignored.
        WidgetSignalsManager::getInstance()->sendWidget(QStringLiteral("tools"), QStringLiteral("openFileWithOperator"),
                                                        path);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        QVERIFY(waitOpened(docAt(window, window.tabWidget()->GetCurrentPageIndex())));
    }

    // The mode and the ribbon tab are compared without a further wait, so the operator has to be
    // carried out by the time the open is seen to be finished.
    void editOperatorEndsInEditModeWithTheEditTab()
    {
        const QString path = copyOf(QStringLiteral("to-edit.pdf"));
        MainWindow window;
        window.show();
        window.openFileWithOperator(path, vyx::OpenEdit);
        DocTabPage *page = docAt(window, window.tabWidget()->GetCurrentPageIndex());
        QVERIFY(waitOpened(page));
        QCOMPARE(page->getDocBC()->currentMode(), int(PDFModeEdit));
        QCOMPARE(page->getRibbon()->currentPageIndex(), int(vyx::TabEdit));
    }

    // The Tools page of either window asks through its file dialog; the file opens in that window, in edit mode,
    // whichever window was made first.
    void toolsPageOpensInItsOwnWindow_data()
    {
        QTest::addColumn<bool>("askSecond");
        QTest::newRow("first window asks") << false;
        QTest::newRow("second window asks") << true;
    }
    void toolsPageOpensInItsOwnWindow()
    {
        QFETCH(bool, askSecond);
        const QString path = copyOf(QStringLiteral("tools-%1.pdf").arg(askSecond));
        MainWindow first;
        MainWindow second;
        MainWindow &asker = askSecond ? second : first;
        MainWindow &other = askSecond ? first : second;
        // The asking window is activated last and is therefore the active one when the tile is
        // clicked. The order in which the windows were made varies by row and must not matter.
        for (MainWindow *window : {&other, &asker}) {
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
        ToolsView *tools = asker.homePage()->homePage()->toolsPage();
        auto *tile = tools->findChild<QToolButton *>(QStringLiteral("pPDFEditButton"));
        QVERIFY(tile);
        QTimer answer;
        // The timer repeats because the moment at which the dialog opens is not known. It is
        // stopped before the dialog is accepted, so that it does not answer twice.
        connect(&answer, &QTimer::timeout, &answer, [&answer, path] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                answer.stop();
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        answer.start(5);
        // The click returns after the dialog has been answered. The tab counts can then be
        // compared directly, the other window first, since a request sent to both would show
        // there.
        tile->click();
        QCOMPARE(other.tabWidget()->GetPageCount(), 0);
        QCOMPARE(asker.tabWidget()->GetPageCount(), 1);
        DocTabPage *page = docAt(asker, asker.tabWidget()->GetCurrentPageIndex());
        QVERIFY(waitOpened(page));
        QCOMPARE(page->getDocBC()->currentMode(), int(PDFModeEdit));
    }

    // A file already open in a tab, asked for with an operator: its tab comes forward and does what was asked,
    // also when the tab's open has not finished yet.
    void operatorOnAnOpenFileActsOnItsTab_data()
    {
        QTest::addColumn<bool>("waitForOpen");
        QTest::newRow("open finished") << true;
        QTest::newRow("open under way") << false;
    }
    void operatorOnAnOpenFileActsOnItsTab()
    {
        QFETCH(bool, waitForOpen);
        const QString path = copyOf(QStringLiteral("open-%1.pdf").arg(waitForOpen));
        MainWindow first;
        MainWindow second;
        first.OnOpenFile(path);
        DocTabPage *page = docAt(first, first.tabWidget()->GetCurrentPageIndex());
        QVERIFY(page);
        if (waitForOpen)
            QVERIFY(waitOpened(page));
        // Guards the test itself: the document must not start in edit mode, or the checks below
        // would prove nothing.
        QVERIFY(page->getDocBC()->currentMode() != int(PDFModeEdit));
        second.openFileWithOperator(path, vyx::OpenEdit);
        QCOMPARE(second.tabWidget()->GetPageCount(), 0);
        QCOMPARE(first.tabWidget()->GetPageCount(), 1);
        QVERIFY(waitOpened(page));
        // In the row that does not wait at first, the mode may follow a little after the open has
        // finished, so this comparison is repeated until it holds.
        QTRY_COMPARE(page->getDocBC()->currentMode(), int(PDFModeEdit));
        QCOMPARE(page->getRibbon()->currentPageIndex(), int(vyx::TabEdit));
    }

    // Of the three dropped items one is opened: the suffix is matched without regard to case, a
    // text file is left out, and a folder is left out although its name ends in ".pdf". One usable
    // file among them is enough for the drag to be accepted.
    void droppedFilesOpenOnlyPdfFiles()
    {
        QTemporaryDir dir;
        const QString pdf = copyOf(QStringLiteral("a.PDF"), dir.path());
        const QString text = dir.filePath(QStringLiteral("b.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("c.pdf")));
        MainWindow window;
        window.show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(text),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("c.pdf")))});
        QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        QCOMPARE(window.tabWidget()->GetTabTip(window.tabWidget()->GetCurrentPageIndex()), pdf);
        QVERIFY(waitOpened(docAt(window, window.tabWidget()->GetCurrentPageIndex())));

        QMimeData onlyText;
        onlyText.setUrls({QUrl::fromLocalFile(text)});
        QDragEnterEvent refused(QPoint(600, 400), Qt::CopyAction, &onlyText, Qt::LeftButton, Qt::NoModifier);
        // Puts the event into the refused state first, so that a window that simply does nothing
        // with it counts as refusing it.
        refused.ignore();
        QApplication::sendEvent(&window, &refused);
        QVERIFY(!refused.isAccepted());
    }

    void aMovedTabKeepsItsMarksAndAnswersToItsNewWindow()
    {
        const QString path = copyOf(QStringLiteral("moved.pdf"));
        // Made with new because the window deletes itself once its last tab has been dragged out.
        // The guarded pointers tell when the window and the page are gone.
        auto *first = new MainWindow;
        QPointer<MainWindow> firstGuard(first);
        first->show();
        first->OnOpenFile(path);
        const int id = first->tabWidget()->GetCurrentPageIndex();
        QPointer<DocTabPage> page = docAt(*first, id);
        QVERIFY(waitOpened(page));
        SignalCenter *center = page->getDocBC()->signalCenter().data();
        // The change signals are sent by hand through the document's signal centre. The tab is
        // marked by whichever window is connected to the page, and that is what each move has to
        // hand over.
        Q_EMIT center->docModify(true);
        QCOMPARE(first->tabWidget()->GetTabTag(id), int(NTAB::EN_TAG_MODIFIED));

        // Out into a new window: the source window, now empty, closes.
        first->tabWidget()->DragNewWindow(id, QStringLiteral("moved.pdf"), path);
        QTRY_VERIFY(!firstGuard);
        MainWindow *second = MainWindow::windowOfPage(page);
        QVERIFY(second);
        // The page id may differ from window to window, so it is looked up again after each move.
        const int secondId = second->tabWidget()->GetPageIndex(page);
        QCOMPARE(second->tabWidget()->GetTabTag(secondId), int(NTAB::EN_TAG_MODIFIED));
        // The second mark is a bit of its own and is added to the first. It is set after the move,
        // so it shows that the new window is listening to the page.
        Q_EMIT center->docNoUndoModify(true);
        QCOMPARE(second->tabWidget()->GetTabTag(secondId), int(NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_NOUNDO_MODIFIED));

        // And back into another window by a drop on its strip.
        MainWindow third;
        third.tabWidget()->AddTab(new QWidget, QStringLiteral("other"), QStringLiteral("/other.pdf"));
        // The data imitates what a drag from a tab strip carries: the path as text, a flag that
        // marks it as a tab, the title, and a key for the page.
        QMimeData data;
        data.setText(path);
        data.setData(QStringLiteral("NTABDRAGFLAG"), "NTABDRAGFLAG");
        data.setData(QStringLiteral("TITLE"), "moved.pdf");
        // The marks travel as a property of the page itself, as they are not part of the dropped
        // data.
        page->setProperty("TabTag", second->tabWidget()->GetTabTag(secondId));
        // The page is registered first, and the data holds the string returned for it. The
        // receiving strip finds the page through that string.
        data.setData(QStringLiteral("Widget_ptr"), nTabBar::registerDraggedPage(page).toUtf8());
        QVERIFY(third.tabWidget()->GetTabBar()->adoptDroppedTab(&data));
        // The receiving strip adopts the page first and the old window lets go of it afterwards.
        // The page then belongs to the third window with both marks.
        second->tabWidget()->DragOutPage(secondId);
        QCOMPARE(MainWindow::windowOfPage(page), &third);
        const int thirdId = third.tabWidget()->GetPageIndex(page);
        QCOMPARE(third.tabWidget()->GetTabTag(thirdId), int(NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_NOUNDO_MODIFIED));
        Q_EMIT center->docModify(false);
        // Taking back one change leaves the other mark alone, and the title still ends in " *"
        // because of it.
        QCOMPARE(third.tabWidget()->GetTabTag(thirdId), int(NTAB::EN_TAG_NOUNDO_MODIFIED));
        QVERIFY(third.tabWidget()->GetTabBar()->tabButton(thirdId)->text().endsWith(QStringLiteral(" *")));
        // The page's own requests go to the window that holds it now.
        Q_EMIT page->cancelOpenFile(page);
        // The request is sent by the page and closes its tab in the third window, where the plain
        // tab added at the start remains. The page itself is deleted a little later.
        QCOMPARE(third.tabWidget()->GetPageCount(), 1);
        QTRY_VERIFY(!page);
    }

    // Moves go round at both ends: from position 2 to the right comes 0, and from 0 to the left
    // comes 2. From the home page, forward leads to the first tab and backward to the last.
    // Shift+Tab reaches a program as either Tab or Backtab, so both have a row.
    void tabKeys_data()
    {
        QTest::addColumn<int>("start"); // position in the strip, -1 for the home page
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("shown");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+Tab to the right") << 0 << int(Qt::Key_Tab) << ctrl << 1;
        QTest::newRow("Ctrl+Tab round the end") << 2 << int(Qt::Key_Tab) << ctrl << 0;
        QTest::newRow("Ctrl+PgDown to the right") << 1 << int(Qt::Key_PageDown) << ctrl << 2;
        QTest::newRow("Ctrl+Shift+Tab to the left") << 2 << int(Qt::Key_Tab) << ctrlShift << 1;
        QTest::newRow("Ctrl+Shift+Backtab to the left") << 1 << int(Qt::Key_Backtab) << ctrlShift << 0;
        QTest::newRow("Ctrl+PgUp round the start") << 0 << int(Qt::Key_PageUp) << ctrl << 2;
        QTest::newRow("Ctrl+Tab from the home page") << -1 << int(Qt::Key_Tab) << ctrl << 0;
        QTest::newRow("Ctrl+PgUp from the home page") << -1 << int(Qt::Key_PageUp) << ctrl << 2;
    }
    void tabKeys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, shown);
        MainWindow window;
        // Positions in the rows are turned into page ids through this list, since the tab widget
        // works with ids.
        QList<int> ids;
        for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
            ids.append(window.tabWidget()->AddTab(new QWidget, QLatin1String(name), QLatin1String("/") + name));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (start < 0)
            window.OnLogoBtnClicked();
        else
            window.tabWidget()->SetCurrentIndex(ids.at(start));
        // The key goes to the widget that has the focus, as in real use, and to the window when
        // there is none. It must therefore work from wherever the focus happens to be.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!window.isHomePageShown());
        QCOMPARE(window.tabWidget()->GetCurrentPageIndex(), ids.at(shown));
        QVERIFY(window.tabWidget()->GetTabBar()->tabButton(ids.at(shown))->isChecked());
    }

    void f11TogglesFullScreen()
    {
        MainWindow window;
        DocTabPage *page = openInActiveWindow(window, QStringLiteral("full.pdf"));
        QVERIFY(page);
        // F11 whatever key the desktop's theme gives full screen (none on most Linux desktops), and from a
        // ribbon tab that does not show the Full Screen button.
        DocPageRibbonTabBar *ribbon = page->getRibbon();
        QVERIFY(ribbon->fullScreenAction()->shortcuts().contains(QKeySequence(Qt::Key_F11)));
        ribbon->setCurrentPageIndex(vyx::TabEdit);
        // The focus is looked up for each key press, because going into and out of full screen or
        // to the home page can move it.
        auto focus = [&window] { return QApplication::focusWidget() ? QApplication::focusWidget() : &window; };
        QTest::keyClick(focus(), Qt::Key_F11);
        QVERIFY(page->getDocView()->isFullScreen());
        QVERIFY(window.isFullScreen());
        // The tab strip is hidden in full screen: the tab keys leave the tab alone.
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(window.tabWidget()->GetCurrentPage(), page);
        QTest::keyClick(focus(), Qt::Key_F11);
        QVERIFY(!page->getDocView()->isFullScreen());
        QVERIFY(!window.isFullScreen());
        // The home page covers the document: its keys are not the document's.
        window.OnLogoBtnClicked();
        // The strip must be back at the top of the window after full screen, before the home page
        // is tested.
        QCOMPARE(window.tabWidget()->GetTabBar()->mapTo(&window, QPoint(0, 0)).y(), 0);
        QTest::keyClick(focus(), Qt::Key_F11);
        QVERIFY(!page->getDocView()->isFullScreen());
        QVERIFY(!window.isFullScreen());
    }

    void findKeyPutsTheCursorInTheKeywordBox_data()
    {
        QTest::addColumn<bool>("panelOpen");
        QTest::newRow("panel closed") << false;
        QTest::newRow("panel open, the cursor in the page view") << true;
    }
    // Ctrl+F: what the user types next goes into the keyword box, in place of the keyword there.
    void findKeyPutsTheCursorInTheKeywordBox()
    {
        QFETCH(bool, panelOpen);
        MainWindow window;
        DocTabPage *page = openInActiveWindow(window, QStringLiteral("find.pdf"));
        QVERIFY(page);
        auto focus = [&window] { return QApplication::focusWidget() ? QApplication::focusWidget() : &window; };
        if (panelOpen) {
            QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
            // The panel is asked for after the shortcut, since that is what brings it up. The test
            // then types a keyword and moves the focus to the page view.
            auto *bar = qobject_cast<SearchBar *>(page->getRightStackedView()->getWidget(RightViewSearch));
            QVERIFY(bar);
            QTRY_VERIFY(bar->lineEdit()->hasFocus());
            QTest::keyClicks(bar->lineEdit(), QStringLiteral("Page"));
            page->getDocView()->setFocus();
            QTRY_VERIFY(!bar->lineEdit()->hasFocus());
        }
        QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
        auto *bar = qobject_cast<SearchBar *>(page->getRightStackedView()->getWidget(RightViewSearch));
        QVERIFY(bar && bar->isVisible());
        QTRY_VERIFY(bar->lineEdit()->hasFocus());
        // One character is typed into whatever has the focus. With the panel already open the box
        // held "Page", so a result of "2" and not "Page2" shows that the old keyword was selected
        // and replaced.
        QTest::keyClicks(focus(), QStringLiteral("2"));
        QCOMPARE(bar->lineEdit()->text(), QStringLiteral("2"));
    }

    void comingBackToATabResumesTheOpenTextEdit_data()
    {
        QTest::addColumn<bool>("throughHome");
        QTest::newRow("another tab") << false;
        QTest::newRow("the home page") << true;
    }
    // A paragraph edited in the text state, a tab switch away and back: the keys go to the text again, as its
    // frame and handles say, rather than to the tab page, where typing did nothing.
    void comingBackToATabResumesTheOpenTextEdit()
    {
        QFETCH(bool, throughHome);
        MainWindow window;
        DocTabPage *page = openInActiveWindow(window, QStringLiteral("resume.pdf"));
        QVERIFY(page);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        // The second document is opened after the first and so becomes current. The test goes back
        // to the first before it starts editing.
        window.OnOpenFile(copyOf(QStringLiteral("other.pdf")));
        const int other = window.tabWidget()->GetCurrentPageIndex();
        QVERIFY(other != id && waitOpened(docAt(window, other)));
        window.tabWidget()->SetCurrentIndex(id);
        EditCellItem *cell = clickIntoFirstCell(page);
        QVERIFY(cell);
        // The highest caret position serves as the number of characters, so one typed letter must
        // raise it by exactly 1.
        const int chars = cell->caretMaxValue();

        if (throughHome)
            window.OnLogoBtnClicked();
        else
            window.tabWidget()->SetCurrentIndex(other);
        // The focus must have left the cell in between, or the check after coming back would pass
        // without any work by the window.
        QVERIFY(QApplication::focusWidget() != cell->inputWidget());
        window.tabWidget()->SetCurrentIndex(id);
        QVERIFY(cell->isEditCheck());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K"));
        QCOMPARE(cell->caretMaxValue(), chars + 1);
        // When what held the keys went meanwhile, the tab page takes them.
        window.tabWidget()->SetCurrentIndex(other);
        // Switching the cell to its move state ends the text input, and its input widget is gone.
        // The remembered place for the keys no longer exists when the tab is shown again, so the
        // page itself is expected to have them.
        cell->setMoveCheck(true);
        QVERIFY(!cell->inputWidget());
        window.tabWidget()->SetCurrentIndex(id);
        QCOMPARE(QApplication::focusWidget(), page);
    }

    // A page deleted and put back by an undo is a copy with paragraphs of its own: an earlier edit of it can no
    // longer be undone there. That undo is refused, so the stack, the changed mark and the text agree, and a save
    // writes what is shown.
    void undoOfAnEditOnADeletedAndRestoredPage()
    {
        MainWindow main;
        DocTabPage *page = openInActiveWindow(main, QStringLiteral("restored.pdf"));
        QVERIFY(page);
        const QSharedPointer<DocBusinessController> controller = page->getDocBC();
        controller->setMode(PDFModeEdit, EditContent);
        DocumentView *view = page->getDocView().data();
        // The cell is looked up anew each time, because the page that is put back has new items.
        // The pointer taken before the deletion must not be used afterwards.
        const auto firstCell = [view]() -> EditCellItem * {
            PageItem *item = view->getPageItem(0);
            return item && !item->editItems().isEmpty() ? EditCellItem::fromCell(item->editItems().first().data())
                                                        : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(firstCell(), 30000);
        EditCellItem *cell = firstCell();
        const auto textOf = [](EditCellItem *c) {
            // The paragraph belongs to the PDF engine, so the engine's lock is held while its text
            // is read. A missing cell or paragraph gives an empty string.
            EngineLocker lock;
            const std::u32string t = c && c->paragraph() ? c->paragraph()->getText(-1, -1) : std::u32string();
            return QString::fromUcs4(t.data(), qsizetype(t.size()));
        };
        QCOMPARE(textOf(cell), QStringLiteral("Page 1"));
        QUndoStack *stack = controller->undoStack().data();
        // Pushing a command also carries it out. Inserting "Z" at position 3 of "Page 1" puts it
        // after "Pag" and gives "PagZe 1", with the look of the character at position 2.
        stack->push(new VYXEdit::TextInsertCommand(3, QStringLiteral("Z"), cell->getCaretProperty(2), cell));
        const QString typed = QStringLiteral("PagZe 1");
        QCOMPARE(textOf(cell), typed);
        auto *deletion = new PageDeleteUndoCommand(view);
        deletion->setParam({0});
        stack->push(deletion);
        QCOMPARE(deletion->deletedPages(), QList<int>{0});
        // Undoing the deletion brings the page back, and the index of the stack drops from 2 to 1:
        // the text insertion still counts as done.
        stack->undo();
        QCOMPARE(stack->index(), 1);
        // The view stays on the page it showed, the one after the page put back: that page is brought into view.
        view->setCurrentPage(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(textOf(firstCell()) == typed, 30000);

        stack->undo();
        // A refused undo ends with the insertion still done, so the index has to come to rest at
        // 1. The document stays marked as changed and the text keeps the letter.
        QTRY_COMPARE(stack->index(), 1);
        QVERIFY(controller->isModify());
        QCOMPARE(textOf(firstCell()), typed);
        // The step refused stays where it was: the deletion is redone and undone again over it.
        QVERIFY(stack->canRedo());
        stack->redo();
        stack->undo();
        QCOMPARE(stack->index(), 1);
        view->setCurrentPage(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(textOf(firstCell()) == typed, 30000);

        const QString path = controller->docInfo().filePath;
        // The save runs as a task and reports by signal, so the spy is made before it is started.
        QSignalSpy saved(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QVERIFY(saved.wait(30000));
        QProcess text;
        // An outside tool reads the saved working copy and writes its text to standard output
        // because of the "-". The result thus does not depend on the program's own view of the
        // document.
        text.start(QStringLiteral("pdftotext"),
                   {PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString written = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(written.contains(typed), qPrintable(written));
    }

    void cancelledCloseResumesTheOpenTextEdit_data()
    {
        QTest::addColumn<bool>("window"); // the window's close button rather than the tab's close (Ctrl+W)
        QTest::addColumn<int>("answer");
        QTest::newRow("tab close, Cancel") << false << int(DialogDef::DIALOG_BTN_CANCEL);
        QTest::newRow("tab close, box closed") << false << int(DialogDef::DIALOG_BTN_CLOSE);
        QTest::newRow("window close, Cancel") << true << int(DialogDef::DIALOG_BTN_CANCEL);
    }

    // A paragraph edited in the text state, a close whose save question is cancelled: the tab stays and the keys
    // go to the text again, as its frame and handles say.
    void cancelledCloseResumesTheOpenTextEdit()
    {
        QFETCH(bool, window);
        QFETCH(int, answer);
        MainWindow main;
        DocTabPage *page = openInActiveWindow(main, QStringLiteral("cancelled.pdf"));
        QVERIFY(page);
        const int id = main.tabWidget()->GetCurrentPageIndex();
        EditCellItem *cell = clickIntoFirstCell(page);
        QVERIFY(cell);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K"));
        // The letter typed must have marked the tab as changed, because a close of an unchanged
        // document would not ask anything.
        QTRY_VERIFY(main.tabWidget()->GetTabTag(id) & NTAB::EN_TAG_MODIFIED);
        // The caret's tasks have answered, as when the user pauses before closing.
        QTRY_VERIFY(page->getDocBC()->pendingTasks().isEmpty());
        QCoreApplication::processEvents();
        const int chars = cell->caretMaxValue();

        // Answers the question box while the close call is waiting for it. It must exist before
        // either close is called, and its counter shows that the question came exactly once.
        savetest::BoxAnswerer answerer(answer);
        if (window)
            main.OnCloseBtnClicked();
        else
            main.OnTryCloseTab(id);
        QCOMPARE(answerer.boxes, 1);
        QCOMPARE(main.tabWidget()->GetPageCount(), 1);
        QVERIFY(cell->isEditCheck());
        // What the window gives the keys to when it is active again (the offscreen platform leaves that to us).
        QCOMPARE(main.focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        // A second letter proves that the keys really reach the paragraph after the cancelled
        // close, and not just that the focus looks right.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("L"));
        QCOMPARE(cell->caretMaxValue(), chars + 1);
    }

    void leavingTheFindPanelTakesItsMarksOff_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("its close button") << QStringLiteral("close");
        QTest::newRow("the Highlight tool") << QStringLiteral("highlight");
        QTest::newRow("the AI panel") << QStringLiteral("ai");
    }
    // However the find panel leaves, its search ends with it: no marks stay on the pages, and the keyword stays in
    // the box for the next time.
    void leavingTheFindPanelTakesItsMarksOff()
    {
        QFETCH(QString, how);
        const QString path = copyOf(QStringLiteral("marks.pdf"));
        MainWindow window;
        window.show();
        window.OnOpenFile(path);
        DocTabPage *page = docAt(window, window.tabWidget()->GetCurrentPageIndex());
        QVERIFY(waitOpened(page));
        DocPageRibbonTabBar *ribbon = page->getRibbon();
        ribbon->searchAction()->trigger();
        auto *bar = qobject_cast<SearchBar *>(page->getRightStackedView()->getWidget(RightViewSearch));
        QVERIFY(bar);
        // Setting the keyword starts the search, so the spy for its end has to be there first.
        QSignalSpy finished(bar, &SearchBar::searchFinished);
        bar->lineEdit()->setText(QStringLiteral("Page"));
        QVERIFY(finished.wait(10000));
        auto mode = qSharedPointerObjectCast<SearchModeManager>(page->getDocBC()->getModePtr(PDFModeSearch));
        // The marks must be there before the panel leaves. Without this check an empty list at the
        // end would mean nothing.
        QVERIFY(mode && mode->isSearchMode());
        QVERIFY(!mode->pageRects().isEmpty());
        if (how == QLatin1String("close"))
            bar->onClose();
        else if (how == QLatin1String("highlight"))
            ribbon->highlightAction()->trigger();
        else
            ribbon->aiAction()->trigger();
        // The panel, the search mode, the marks and the result list are all expected to be gone at
        // once, with no wait, whichever way the panel left. The keyword alone stays.
        QVERIFY(!bar->isVisible());
        QVERIFY(!mode->isSearchMode());
        QVERIFY(mode->pageRects().isEmpty());
        QCOMPARE(bar->resultModel()->rowCount(), 0);
        QCOMPARE(bar->lineEdit()->text(), QStringLiteral("Page"));
    }

    void aTabDraggedOutMakesAWindowInsideTheScreen_data()
    {
        QTest::addColumn<QPoint>("cursorFromTopLeft"); // negative: from the bottom right
        QTest::newRow("top left corner") << QPoint(0, 0);
        QTest::newRow("bottom right corner") << QPoint(-1, -1);
        QTest::newRow("middle") << QPoint(300, 200);
    }
    void aTabDraggedOutMakesAWindowInsideTheScreen()
    {
        QFETCH(QPoint, cursorFromTopLeft);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // A negative offset is added to the bottom right corner. If the available area is 1920 by
        // 1080 at the origin, that corner is 1919,1079 and the cursor goes to 1918,1078, where a
        // new window placed at the cursor would reach far off the screen.
        const QPoint cursor = cursorFromTopLeft.x() < 0 ? available.bottomRight() + cursorFromTopLeft
                                                        : available.topLeft() + cursorFromTopLeft;
        QCursor::setPos(cursor);
        // Some platforms ignore a request to move the cursor. The place of the new window could
        // not be judged there, so the row is skipped.
        if (QCursor::pos() != cursor)
            QSKIP("this platform does not move the cursor");
        MainWindow source;
        // A tab that stays behind keeps the source window open, as a window whose last tab is
        // dragged out closes.
        source.tabWidget()->AddTab(new QWidget, QStringLiteral("stays.pdf"), QStringLiteral("/stays.pdf"));
        const int id = source.tabWidget()->AddTab(new QWidget, QStringLiteral("out.pdf"), QStringLiteral("/out.pdf"));
        source.show();
        source.tabWidget()->DragNewWindow(id, QStringLiteral("out.pdf"), QStringLiteral("/out.pdf"));
        MainWindow *made = nullptr;
        // The new window is made by the program and is not returned, so it is found as the one in
        // the registry that is not the source.
        for (MainWindow *window : Singleton<Framework>::instance()->allMainWnd()) {
            if (window != &source)
                made = window;
        }
        QVERIFY(made);
        QVERIFY(made->isVisible());
        // The frame is tested as well as the content, so a title bar beyond the edge would fail.
        // The message gives position and size, which helps to see which edge was crossed.
        QVERIFY2(available.contains(made->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(made->frameGeometry().x())
                                .arg(made->frameGeometry().y())
                                .arg(made->frameGeometry().width())
                                .arg(made->frameGeometry().height())));
    }

    void aCancelledPasswordClosesTheTab()
    {
        PdfFixtures::Security security;
        security.userPassword = QStringLiteral("secret");
        const QString locked =
            PdfFixtures::writeEncrypted(m_dir.path(), "locked.pdf", PdfFixtures::numberedPages(1), security);
        MainWindow window;
        window.OnOpenFile(locked);
        DocTabPage *page = docAt(window, window.tabWidget()->GetCurrentPageIndex());
        QSignalSpy finished(page->getDocBC().data(), &DocBusinessController::openFileFinish);
        // The usual wait helper cannot be used here, since it asks for a loaded document. The
        // finish signal comes while the document is still locked and the password prompt is on
        // show.
        QVERIFY(finished.wait(10000));
        QVERIFY(page->passwordPrompt());
        // The prompt's signal is sent by hand in place of a press on its button. The tab has to
        // close while the signal is handled, as the count is compared right after it.
        Q_EMIT page->passwordPrompt()->SigButtonClicked(0x400);
        QCOMPARE(window.tabWidget()->GetPageCount(), 0);
        QVERIFY(window.isHomePageShown());
    }
};

// The class is declared in a source file, so the code that moc generates for it is included below,
// after the class definition it needs.
VYX_TEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
