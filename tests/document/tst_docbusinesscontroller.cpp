/*
 * Runs the document controller against the real engine: opening and its failures, password
 * prompts, permission checks, page sizes read in the background, cancelling tasks, opening ahead
 * of the tab, and who frees a document. Tasks run on another thread and report through the event
 * loop, so the tests wait with signal spies or QTRY macros, and use drainTasks where only the
 * queue has to be empty. The fixture files are written once and shared. The history and the task
 * manager are singletons, so their state carries over from one test to the next.
 */
#include "document/docbusinesscontroller.h"
#include "support/queuedrainedtask.h"
#include "support/testenv.h"

#include "app/abstracttask.h"
#include "app/framework.h"
#include "config/pdfhistoryconfig.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docopentask.h"
#include "document/passworddialogwidget.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "support/testmain.h"
#include "widgets/checkpermissionwidget.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include "fixtures/pdffixtures.h"
#include "support/promptdriver.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/ipage.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <atomic>

namespace {

// What the open helpers answer when no result came: a code no open gives.
constexpr OpenResult kNoOpenAnswer = static_cast<OpenResult>(-100);

// The loops over permissions see only this list, so a new kind has to be added here by hand to be
// covered.
constexpr PermissionKind kAllPermissionKinds[] = {
    PermissionKind::Print, PermissionKind::HighQualityPrint, PermissionKind::Assemble,  PermissionKind::CopyText,
    PermissionKind::Edit,  PermissionKind::Comment,          PermissionKind::FillForms, PermissionKind::ExtractPages,
};

// Holds execute() until the gate opens or the request is cancelled.
class BlockingTask : public AbstractTask
{
    Q_OBJECT
public:
    // The task does not own the gate, and execute() uses it on the task thread, so the semaphore
    // has to outlive the run.
    BlockingTask(QSemaphore *gate)
        : AbstractTask(QSharedPointer<vyx::TaskReqParam>(new vyx::TaskReqParam)), m_gate(gate)
    {
    }

    // Waits on the gate in steps of 5 ms and looks at the cancel flag between them, so a cancel
    // ends the task soon even if nobody releases the gate.
    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override
    {
        *rsp = QSharedPointer<vyx::TaskRspParam>(new vyx::TaskRspParam);
        // Set before the wait, so that a test can tell a task that is running from one still in
        // the queue. The two are cancelled differently.
        started = true;
        while (!m_req->isCancel() && !m_gate->tryAcquire(1, 5)) {
        }
        // Reached on both ways out of the loop, a permit as well as a cancel.
        ran = true;
    }
    void callback(int, const QSharedPointer<vyx::TaskRspParam> &) override { Q_EMIT finishTask(m_req->isCancel()); }

    // Atomic because the task thread writes the flags while the test thread reads them.
    std::atomic_bool started{false};
    std::atomic_bool ran{false};

Q_SIGNALS:
    // cancelled is the request's flag at the time of the callback, not the reason the wait ended.
    void finishTask(bool cancelled);

private:
    QSemaphore *m_gate;
};

using testsupport::PromptDriver;

// Turns the asynchronous open into a call with a result. The event loop runs inside wait(), so
// other queued events are handled meanwhile. Only the result code is returned; the document, if
// there is one, is found in the controller.
OpenResult openAndWait(DocBusinessController &controller, const QString &path, const QString &password)
{
    // The spy exists before the request is made, so the answer cannot slip by unseen.
    QSignalSpy finished(&controller, &DocBusinessController::openFileFinish);
    controller.onOpenFile(path, password);
    if (!finished.wait(30000))
        return kNoOpenAnswer;
    return finished.first().first().value<DocOpenRspParam>().result;
}

// The document tab's way of opening: prompt for the password and retry until it opens or the user gives up.
OpenResult openLikeTheTab(DocBusinessController &controller, const QString &path)
{
    // The first try goes without a password, and only the answer NeedPassword brings up the
    // prompt.
    OpenResult code = openAndWait(controller, path, QString());
    QSharedPointer<PasswordDialogWidget> prompt;
    QEventLoop loop;
    while (code == OpenResult::NeedPassword) {
        // One prompt serves all tries: after a wrong password it shows its error tips and stays. A
        // wrong and then a right password therefore count as one prompt and one error tip.
        if (prompt) {
            prompt->ShowErrorTips();
        } else {
            prompt.reset(new PasswordDialogWidget(QFileInfo(path).fileName(), QString(), nullptr));
            // The button code given with the signal becomes the return value of loop.exec().
            QObject::connect(prompt.data(), &AbsDialogWidget::SigButtonClicked, &loop, &QEventLoop::exit);
            DialogMgr::DialogShow(prompt, 0x700, {});
        }
        // Any button but OK leaves code at NeedPassword, which is what the caller gets for giving
        // up.
        if (loop.exec() != DialogDef::DIALOG_BTN_OK)
            break;
        code = openAndWait(controller, path, prompt->GetLineEditText());
    }
    // The prompt stays shown between the tries, so it is hidden here whichever way the loop ended.
    if (prompt)
        DialogMgr::DialogHide(prompt);
    return code;
}

// Returns once every task queued so far has run.
void drainTasks()
{
    // Relies on tasks running in the order they were queued. The wait blocks this thread without
    // running its event loop, so results of the finished tasks may still be waiting to be
    // delivered on return.
    QSemaphore reached;
    Singleton<TaskManager>::instance()->addTask(QSharedPointer<AbstractTask>(new QueueDrainedTask(&reached)));
    // QVERIFY in a helper leaves only the helper: after a timeout the test is marked as failed but
    // its next lines still run.
    QVERIFY(reached.tryAcquire(1, 30000));
}

// Reads the history as it lies on disk, not as the singleton holds it. A file that is missing
// gives empty bytes, so comparing before and after also works when no history was written yet.
QByteArray historyFileBytes()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/config/historyFiles.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

HistoryConfig *history()
{
    return Singleton<PDFClientConfig>::instance()->historyConfig();
}

constexpr int kOk = DialogDef::DIALOG_BTN_OK;
constexpr int kCancel = DialogDef::DIALOG_BTN_CANCEL;
// Printing and copying allowed, everything else forbidden.
constexpr int kPrintAndCopy = -3884;

} // namespace

class tst_DocBusinessController : public QObject
{
    Q_OBJECT

private:
    // The folder is deleted together with the test object, and the paths below point into it.
    QTemporaryDir m_dir;
    // Three pages and no protection, so it opens with full access.
    QString m_plain;
    // Two pages; opening needs a password.
    QString m_locked;
    // One page; opens without a password, but rights are withheld until the owner password is
    // given.
    QString m_restricted;
    // Like m_restricted, but with no right granted, so that any kind of action can be made to
    // prompt.
    QString m_forbidsAll;

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(m_dir.isValid());
        m_plain = PdfFixtures::writePages(m_dir.path(), "plain.pdf", PdfFixtures::numberedPages(3));
        PdfFixtures::Security open;
        open.userPassword = "Op3n-Sesame";
        open.ownerPassword = "Own3r-Secret";
        m_locked = PdfFixtures::writeEncrypted(m_dir.path(), "locked.pdf", PdfFixtures::numberedPages(2), open);
        PdfFixtures::Security restricted;
        restricted.ownerPassword = "owner";
        restricted.permissions = kPrintAndCopy;
        m_restricted =
            PdfFixtures::writeEncrypted(m_dir.path(), "restricted.pdf", PdfFixtures::numberedPages(1), restricted);
        // Only the rights change; the file keeps the owner password set above.
        restricted.permissions = 0;
        m_forbidsAll =
            PdfFixtures::writeEncrypted(m_dir.path(), "forbids-all.pdf", PdfFixtures::numberedPages(1), restricted);
        // A writer that fails returns an empty path. Stopping here keeps the tests from failing
        // later for want of a file.
        QVERIFY(!m_plain.isEmpty() && !m_locked.isEmpty() && !m_restricted.isEmpty() && !m_forbidsAll.isEmpty());
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    // ---- Construction and modes ---------------------------------------------------------------------------------

    void ownsItsParts()
    {
        DocBusinessController controller;
        QVERIFY(controller.signalCenter() && controller.messageCenter() && controller.undoStack());
        QVERIFY(!controller.undoStack()->parent());
        // Before an open there is no document, and the getters answer with null or zero.
        QVERIFY(!controller.doc());
        QCOMPARE(controller.docInfo().pageCount, 0);
        QVERIFY(!controller.getPage(0));
        QVERIFY(!controller.getPageHandle(0));

        // Undo availability is relayed as the document's modified state.
        QSignalSpy modified(controller.signalCenter().data(), &SignalCenter::docModify);
        // The stack takes ownership of the command. The first command makes undo available, and
        // that change is what is relayed, once.
        controller.undoStack()->push(new QUndoCommand(QStringLiteral("change")));
        QCOMPARE(modified.count(), 1);
        QCOMPARE(modified.first().first().toBool(), true);
    }

    void modeSwitching()
    {
        DocBusinessController controller;
        QCOMPARE(controller.operatorType(), 0);
        // A new controller is in no mode at all: -1 differs from reading, which is what leaving a
        // mode gives (0, checked below).
        QCOMPARE(controller.currentMode(), -1);
        // Asked twice on purpose: a lookup that finds nothing must not leave an entry behind for
        // the next one to find.
        QVERIFY(!controller.getModePtr(PDFMode(4)));
        QVERIFY(!controller.getModePtr(PDFMode(4)));

        QSignalSpy changed(controller.signalCenter().data(), &SignalCenter::modeChanged);
        controller.setMode(PDFModeAnnot, vyx::AnnotTextbox);
        controller.setMode(PDFModeAnnot, vyx::AnnotRectangle);
        controller.exitCurrentMode();
        // Changing only the tool inside the same mode is announced as well, so textbox, rectangle
        // and exit make three signals.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(1), (QList<QVariant>{int(PDFModeAnnot), int(vyx::AnnotRectangle)}));
        QCOMPARE(changed.at(2), (QList<QVariant>{int(PDFModeRead), int(ModeNoTool)}));
        QCOMPARE(controller.currentMode(), 0);
        QCOMPARE(controller.operatorType(), 0);
    }

    // ---- Opening ----------------------------------------------------------------------------------------------

    void openPlainFile()
    {
        DocBusinessController controller;
        QSignalSpy finished(&controller, &DocBusinessController::openFileFinish);
        controller.onOpenFile(m_plain, QString());
        // The task is listed as soon as onOpenFile returns, before the event loop has run.
        QCOMPARE(controller.pendingTasks().size(), 1);
        QVERIFY(finished.wait(10000));
        const DocOpenRspParam rsp = finished.first().first().value<DocOpenRspParam>();
        QCOMPARE(rsp.result, OpenResult::Opened);
        QCOMPARE(rsp.request.filePath, m_plain);
        // The controller took the document out of the result.
        QVERIFY(rsp.document && rsp.document->isTaken());
        // The finish signal may arrive before the task has left the list, hence the retry and not
        // a plain check.
        QTRY_VERIFY(controller.pendingTasks().isEmpty());

        const PdfDocInfo info = controller.docInfo();
        QCOMPARE(info.pageCount, 3);
        QCOMPARE(info.filePath, m_plain);
        QVERIFY(info.fullAccess);
        QVERIFY(info.fileVersion >= 10.0f);
        QVERIFY(controller.getPage(2));
        QCOMPARE(controller.getPage(2)->pageIndex(), 2);
        QCOMPARE(int(controller.getPage(0)->width()), 612);
        QVERIFY(controller.getPageHandle(1));
        QVERIFY(!controller.getPage(3));
        // The file is opened on the task thread. The document must belong to this thread
        // afterwards, since a QObject's queued slots and timers run in the thread it belongs to.
        QCOMPARE(controller.doc()->thread(), QThread::currentThread());

        QVERIFY(history()->isExist(m_plain));
        const QSharedPointer<PdfHistoryConfig> record = history()->getConfig(m_plain);
        // A successful open writes the record: the file is unlocked and counts as recent.
        QCOMPARE(record->docInfo->lockState, kLockStateUnlocked);
        QVERIFY(record->fileFlags & PdfHistoryConfig::RecentFlag);
        controller.release();
        QVERIFY(!controller.doc());
    }

    // A long document opens knowing page 1's size alone; the other pages stand in with it. A page's own size asked
    // for before the background read reaches it is right at once, and the read gives every page its own, a piece
    // at a time, each piece announced.
    void pageSizesBeforeTheBackgroundRead()
    {
        // Three full pieces and five pages more, so the read takes several rounds and ends with a
        // short one.
        const int count = 3 * DocBusinessController::kPageSizePiece + 5;
        QList<PdfFixtures::PageSpec> pages = PdfFixtures::numberedPages(count);
        // No two widths are equal, so a size taken from the wrong page shows up. Page index 8, for
        // example, measures 308 x 410.
        for (int i = 0; i < count; ++i)
            pages[i].size = QSizeF(300 + i, 400 + (i % 7) * 10);
        const QString path = PdfFixtures::writePages(m_dir.path(), "sizes.pdf", pages);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path, QString()), OpenResult::Opened);
        PDFDocument *doc = controller.doc();
        const double scale = RenderUtil::winDpiScale();
        // The document reports sizes multiplied by the screen scale, while the fixtures are
        // written in unscaled page units.
        auto own = [&](int i) { return QSizeF(pages.at(i).size.width() * scale, pages.at(i).size.height() * scale); };
        auto sizeOf = [&](int i) { return QSizeF(doc->getPage(i)->width(), doc->getPage(i)->height()); };
        QVERIFY(doc->getPage(0)->sizeKnown());
        QCOMPARE(sizeOf(0), own(0));
        // Lies beyond the first two pieces, so nothing but a direct request can have read it at
        // this point.
        const int n = 2 * DocBusinessController::kPageSizePiece + 3;
        QVERIFY(!doc->getPage(n)->sizeKnown());
        // Until its own size is read, the page reports that of page 1.
        QCOMPARE(sizeOf(n), own(0));

        QSignalSpy read(&controller, &DocBusinessController::pageSizesRead);
        // Asks for the range from n to n, a single page; the result is true because something had
        // to be read.
        QVERIFY(controller.ensurePageSizes(n, n));
        QCOMPARE(sizeOf(n), own(n));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().at(0).toInt(), n);
        // The neighbour is still unknown: the request read its range and not the whole piece
        // around it.
        QVERIFY(!doc->getPage(n + 1)->sizeKnown());
        // A page whose size is known is not read again.
        QVERIFY(!controller.ensurePageSizes(n, n));
        QCOMPARE(read.size(), 1);
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            IPage *engine = doc->getPage(n + 1)->handle();
            QVERIFY(engine);
            QCOMPARE(double(engine->width()), pages.at(n + 1).size.width());
        }

        controller.startPageSizeRead();
        // firstUnknownSize(0) searches from the first page on; -1 means that no page is left with
        // a borrowed size.
        QTRY_COMPARE_WITH_TIMEOUT(doc->firstUnknownSize(0), -1, 30000);
        for (int i = 0; i < count; ++i)
            QCOMPARE(sizeOf(i), own(i));
        // One signal came from ensurePageSizes, and there is at least one for each full piece. The
        // whole-number division leaves the last five pages out of the minimum.
        QVERIFY(read.size() >= 1 + count / DocBusinessController::kPageSizePiece);
        controller.release();
    }

    // Closing while the read goes on ends it: no piece reaches the closed document.
    void closeDuringThePageSizeRead()
    {
        // Four pieces are too many to have been delivered by the time of the release, as the event
        // loop does not run between the two calls.
        QList<PdfFixtures::PageSpec> pages = PdfFixtures::numberedPages(4 * DocBusinessController::kPageSizePiece);
        const QString path = PdfFixtures::writePages(m_dir.path(), "sizesclose.pdf", pages);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path, QString()), OpenResult::Opened);
        controller.startPageSizeRead();
        controller.release();
        // release() has to empty the task list itself, since no event is handled before this
        // check.
        QVERIFY(controller.pendingTasks().isEmpty());
        QVERIFY(!controller.doc());
    }

    void openDocumentWithoutPages()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "empty.pdf", {});
        if (path.isEmpty())
            QSKIP("the writer makes no document without pages");
        DocBusinessController controller;
        const OpenResult code = openAndWait(controller, path, QString());
        if (code != OpenResult::Opened)
            QSKIP("the engine does not open a document without pages");
        QCOMPARE(controller.docInfo().pageCount, 0);
        QCOMPARE(controller.doc()->pageListSize(), 0);
        QVERIFY(!controller.getPage(0));
        // The scan check has no page to look at here and must answer no.
        QVERIFY(!controller.doc()->detectsDocIsScanned());
        controller.release();
    }

    // Contents that cannot be used count as Damaged, whatever is wrong with them; a file that
    // cannot be read at all is Unreadable.
    void openFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<OpenResult>("result");
        QTest::newRow("not a pdf") << PdfFixtures::writeNonPdf(m_dir.path(), "notes.pdf") << OpenResult::Damaged;
        QTest::newRow("garbage") << PdfFixtures::writeGarbage(m_dir.path(), "noise.pdf", 2048) << OpenResult::Damaged;
        QTest::newRow("truncated to its header")
            << PdfFixtures::writeTruncated(m_plain, m_dir.path(), "cut.pdf", 0.02) << OpenResult::Damaged;
        // The object is well formed, but the trailer names no root, so nothing leads to the pages.
        QTest::newRow("no catalogue") << PdfFixtures::writeRaw(m_dir.path(), "nocatalogue.pdf",
                                                               {"<< /Type /Pages /Kids [] /Count 0 >>"}, "")
                                      << OpenResult::Damaged;
        QTest::newRow("catalogue without its page tree")
            << PdfFixtures::writeRaw(m_dir.path(), "nopagetree.pdf", {"<< /Type /Catalog >>"}, "/Root 1 0 R")
            << OpenResult::Damaged;
        QTest::newRow("missing file") << m_dir.filePath("gone.pdf") << OpenResult::Unreadable;
    }
    void openFailures()
    {
        QFETCH(QString, path);
        QFETCH(OpenResult, result);
        // A failed open must leave the history on disk byte for byte as it was, not just free of
        // this path.
        const QByteArray historyBefore = historyFileBytes();
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path, QString()), result);
        QVERIFY(!controller.doc());
        QVERIFY(!history()->isExist(path));
        QCOMPARE(historyFileBytes(), historyBefore);
        // The controller can try again.
        QCOMPARE(openAndWait(controller, m_plain, QString()), OpenResult::Opened);
        controller.release();
    }

    void passwordFileWrongThenRight()
    {
        DocBusinessController controller;
        // The driver has to exist before the open, because openLikeTheTab does not return while
        // its prompt is up. The try without a password comes first and uses up none of these
        // answers.
        PromptDriver<PasswordDialogWidget> driver({{"wrong one", kOk}, {"Op3n-Sesame", kOk}});
        QCOMPARE(openLikeTheTab(controller, m_locked), OpenResult::Opened);
        QCOMPARE(driver.prompts, 1);
        QCOMPARE(driver.errorTips, 1);
        QVERIFY(controller.doc());
        QCOMPARE(controller.docInfo().openPassword, QStringLiteral("Op3n-Sesame"));
        QCOMPARE(controller.docInfo().pageCount, 2);

        // The history records the file, never its password.
        const QByteArray stored = historyFileBytes();
        // Shows that the history was written at all; without it, the two checks below would also
        // pass on an empty file.
        QVERIFY(stored.contains("locked.pdf"));
        QVERIFY(!stored.contains("Op3n-Sesame"));
        QVERIFY(!stored.contains("wrong one"));
        controller.release();
    }

    void passwordPromptCancelled()
    {
        DocBusinessController controller;
        PromptDriver<PasswordDialogWidget> driver({{"typed", kCancel}});
        // The typed text is never tried: the loop ends on the button and returns the last answer.
        QCOMPARE(openLikeTheTab(controller, m_locked), OpenResult::NeedPassword);
        QVERIFY(!controller.doc());
    }

    void historyReopenKeepsView()
    {
        const QString path = PdfFixtures::writePages(m_dir.path(), "reopen.pdf", PdfFixtures::numberedPages(4));
        {
            DocBusinessController controller;
            QCOMPARE(openAndWait(controller, path, QString()), OpenResult::Opened);
            controller.release();
        }
        // The reader left it on page 3 at 150 %, two-page view, starred, and a prompt marked it locked.
        QSharedPointer<PdfHistoryConfig> record = history()->getConfig(path);
        // Counted from zero, so 2 is page 3.
        record->pageIndex = 2;
        record->scale = 1.5;
        record->viewType = 2;
        record->fitViewType = 4;
        record->fileFlags = PdfHistoryConfig::StarredFlag;
        record->docInfo->lockState = kLockStateLocked;
        // Names the groups of fields changed above: the view, the flags and the document
        // information.
        record->changeMask = PdfHistoryConfig::ViewChanged | PdfHistoryConfig::FlagsChanged
                             | PdfHistoryConfig::DocInfoChanged;
        history()->save(record);

        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path, QString()), OpenResult::Opened);
        // The reopen may touch only two things: it adds the recent flag next to the star and sets
        // the lock state back to unlocked, as the file opened without a prompt. The view stays as
        // the reader left it.
        const QSharedPointer<PdfHistoryConfig> after = history()->getConfig(path);
        QCOMPARE(after->pageIndex, 2);
        QCOMPARE(after->scale, 1.5);
        QCOMPARE(after->viewType, 2);
        QCOMPARE(after->fitViewType, 4);
        QCOMPARE(after->fileFlags, PdfHistoryConfig::StarredFlag | PdfHistoryConfig::RecentFlag);
        QCOMPARE(after->docInfo->lockState, kLockStateUnlocked);
        controller.release();
    }

    void tempOcrFileLeavesNoHistory()
    {
        // The folder makes the difference: a file below ocrTemp opens like any other but is not
        // recorded, whereas the same kind of file in m_dir is.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ocrTemp";
        QVERIFY(QDir().mkpath(folder));
        const QString path = PdfFixtures::writePages(folder, "ocr.pdf", PdfFixtures::numberedPages(1));
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path, QString()), OpenResult::Opened);
        QVERIFY(!history()->isExist(path));
        controller.release();
    }

    // ---- Permission gate ----------------------------------------------------------------------------------------

    void permissionTable_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<bool>("allowed");
        // Plain and high-quality printing are separate rights, so one can be granted while the
        // other is refused.
        QTest::newRow("print") << PermissionKind::Print << true;
        QTest::newRow("high-quality print") << PermissionKind::HighQualityPrint << false;
        QTest::newRow("assemble") << PermissionKind::Assemble << false;
        QTest::newRow("copy") << PermissionKind::CopyText << true;
        QTest::newRow("edit") << PermissionKind::Edit << false;
        QTest::newRow("comment") << PermissionKind::Comment << false;
        QTest::newRow("fill forms") << PermissionKind::FillForms << false;
        // Pages taken out lose the protection: refused while any right is withheld, though copying is allowed.
        QTest::newRow("extract pages") << PermissionKind::ExtractPages << false;
        // Values outside the known kinds are not held back by the gate.
        QTest::newRow("unknown kind") << static_cast<PermissionKind>(8) << true;
        QTest::newRow("negative kind") << static_cast<PermissionKind>(-1) << true;
    }
    void permissionTable()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(bool, allowed);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_restricted, QString()), OpenResult::Opened);
        QVERIFY(!controller.docInfo().fullAccess);
        QSignalSpy passed(controller.signalCenter().data(), &SignalCenter::passEditPermission);
        QCOMPARE(controller.checkPermission(kind, QString()), allowed);
        // A refusal is not remembered: the next check asks again, with the same answer.
        QCOMPARE(controller.checkPermission(kind, QString()), allowed);
        // Neither an allowed nor a refused check announces new access; that signal belongs to an
        // accepted owner password.
        QCOMPARE(passed.count(), 0);
        QTRY_VERIFY(controller.pendingTasks().isEmpty());
        controller.release();
    }

    void unrestrictedFilePassesWithoutEngineCheck()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_plain, QString()), OpenResult::Opened);
        // Waits for the open's own task to leave the list, so that it is not taken for one started
        // by a check.
        QTRY_VERIFY(controller.pendingTasks().isEmpty());
        for (PermissionKind kind : kAllPermissionKinds) {
            QVERIFY(controller.checkPermission(kind, QString()));
            // With full access the answer comes without queuing a task, whatever the kind.
            QVERIFY(controller.pendingTasks().isEmpty());
        }
        controller.release();
    }

    void ownerPasswordGivesFullAccess()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_restricted, QString()), OpenResult::Opened);
        QSignalSpy passed(controller.signalCenter().data(), &SignalCenter::passEditPermission);
        // The wrong password is refused and sends no signal, so the count of one below belongs to
        // the right one.
        QVERIFY(!controller.checkPermission(PermissionKind::Edit, QStringLiteral("not it")));
        QVERIFY(controller.checkPermission(PermissionKind::Edit, QStringLiteral("owner")));
        QCOMPARE(passed.count(), 1);
        QVERIFY(controller.docInfo().fullAccess);
        // The password was given for editing but lifts all restrictions, not just the one asked
        // about.
        for (PermissionKind kind : kAllPermissionKinds)
            QVERIFY(controller.checkPermission(kind, QString()));
        controller.release();
    }

    void promptUntilOwnerPassword()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_restricted, QString()), OpenResult::Opened);
        // The first answer brings the error tips and the second passes, both in the same prompt.
        PromptDriver<CheckPermissionWidget> driver({{"guess", kOk}, {"owner", kOk}});
        QVERIFY(controller.checkPermissionWidthUI(PermissionKind::Comment, QString()));
        QCOMPARE(driver.prompts, 1);
        QCOMPARE(driver.errorTips, 1);
        QCOMPARE(controller.docInfo().permissionPassword, QStringLiteral("owner"));
        // The prompt may still exist as a widget after its use, so what is checked is that none is
        // visible.
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *prompt = qobject_cast<CheckPermissionWidget *>(widget))
                QVERIFY(!prompt->isVisible());
        }
        // Unlocked for good: no prompt, no task.
        QVERIFY(controller.checkPermissionWidthUI(PermissionKind::Edit, QString()));
        QCOMPARE(driver.prompts, 1);
        // The permissions password stays out of the history.
        QVERIFY(!historyFileBytes().contains("guess"));
        controller.release();
    }

    void promptNamesTheAction_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<QString>("word");
        QTest::newRow("print") << PermissionKind::Print << "print";
        QTest::newRow("high-quality print") << PermissionKind::HighQualityPrint << "print";
        QTest::newRow("edit") << PermissionKind::Edit << "edit";
        QTest::newRow("comment") << PermissionKind::Comment << "comment";
        QTest::newRow("copy") << PermissionKind::CopyText << "";
    }
    void promptNamesTheAction()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(QString, word);
        DocBusinessController controller;
        // No right is granted in this file, so each kind is sure to prompt; in m_restricted,
        // printing and copying would pass silently.
        QCOMPARE(openAndWait(controller, m_forbidsAll, QString()), OpenResult::Opened);
        // Cancelling ends the check after one prompt, whose message is all this test needs.
        PromptDriver<CheckPermissionWidget> driver({{"guess", kCancel}});
        QVERIFY(!controller.checkPermissionWidthUI(kind, QString()));
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages.first().contains(QStringLiteral("password to %1 the file.").arg(word)),
                 qPrintable(driver.messages.first()));
        controller.release();
    }

    void cancelFallsBackToReading()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_restricted, QString()), OpenResult::Opened);
        QSignalSpy changed(controller.signalCenter().data(), &SignalCenter::modeChanged);
        PromptDriver<CheckPermissionWidget> driver({{"guess", kCancel}});
        // A refused mode does not leave the controller where it was: it goes to reading with no
        // tool and announces that.
        controller.setModeByPermission(PDFModeEdit, EditAddText);
        QCOMPARE(driver.prompts, 1);
        QCOMPARE(controller.currentMode(), int(PDFModeRead));
        QCOMPARE(changed.last(), (QList<QVariant>{int(PDFModeRead), int(ModeNoTool)}));
        QVERIFY(!controller.docInfo().fullAccess);

        // Crop passes the mode gate without a check.
        controller.setModeByPermission(PDFModeCrop, ModeNoTool);
        QCOMPARE(driver.prompts, 1);
        QCOMPARE(controller.currentMode(), int(PDFModeCrop));
        controller.release();
    }

    // ---- Task protocol ------------------------------------------------------------------------------------------

    void cancelRunningTaskWaitsForItsHandler()
    {
        DocBusinessController controller;
        // Never released in this test, so only the cancel can end the task.
        QSemaphore gate;
        auto *blocking = new BlockingTask(&gate);
        QSharedPointer<AbstractTask> task(blocking);
        bool handled = false;
        bool cancelledFlag = false;
        connect(blocking, &BlockingTask::finishTask, &controller, [&](bool cancelled) {
            handled = true;
            cancelledFlag = cancelled;
        });
        QSignalSpy waited(&controller, &DocBusinessController::waitTaskFinish);
        const int id = controller.addTask(task);
        // The task must be running by now; one still in the queue would be dropped without a
        // handler to wait for.
        QTRY_VERIFY(blocking->started);

        // With true the call returns only after the task's handler has run, which is why handled
        // is checked at once and without a retry.
        controller.cancelTask(id, true);
        QVERIFY(handled);
        QVERIFY(cancelledFlag);
        // Sent once, for the wait on a running task.
        QCOMPARE(waited.count(), 1);
        QVERIFY(!controller.pendingTasks().contains(id));
    }

    void cancelQueuedTaskReturnsAtOnce()
    {
        DocBusinessController controller;
        QSemaphore gate;
        auto *first = new BlockingTask(&gate);
        auto *queued = new BlockingTask(&gate);
        QSharedPointer<AbstractTask> firstTask(first);
        QSharedPointer<AbstractTask> queuedTask(queued);
        QSignalSpy queuedFinished(queued, &BlockingTask::finishTask);
        QSignalSpy firstFinished(first, &BlockingTask::finishTask);
        // Occupies the task thread with its gate closed, so the second task cannot leave the
        // queue.
        controller.addTask(firstTask);
        const int queuedId = controller.addTask(queuedTask);
        QTRY_VERIFY(first->started);

        QElapsedTimer timer;
        timer.start();
        controller.cancelTask(queuedId, true);
        // The first task still holds the thread, so a call that waited for it would not be back in
        // time.
        QVERIFY(timer.elapsed() < 4000);
        QCOMPARE(controller.pendingTasks().size(), 1);

        // A single permit lets the first task end normally, without a cancel.
        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(firstFinished.count(), 1, 10000);
        QTRY_VERIFY(controller.pendingTasks().isEmpty());
        // The dropped task never runs and never reports, even once the thread is free.
        QSignalSpy idle(&controller, &DocBusinessController::openFileFinish);
        // This open goes through the same queue. Once it has finished, the turn of the dropped
        // task is past, so the checks below do not come too early.
        controller.onOpenFile(m_plain, QString());
        QVERIFY(idle.wait(10000));
        QVERIFY(!queued->started);
        QCOMPARE(queuedFinished.count(), 0);
        controller.release();
    }

    void cancelWithoutWaitReturnsAtOnce()
    {
        DocBusinessController controller;
        QSemaphore gate;
        auto *blocking = new BlockingTask(&gate);
        QSharedPointer<AbstractTask> task(blocking);
        QSignalSpy finished(blocking, &BlockingTask::finishTask);
        QSignalSpy waited(&controller, &DocBusinessController::waitTaskFinish);
        const int id = controller.addTask(task);
        QTRY_VERIFY(blocking->started);
        // With false the task leaves the list while it is still running. Its handler reports
        // later, with the cancel flag set, and no wait is announced.
        controller.cancelTask(id, false);
        QVERIFY(controller.pendingTasks().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(waited.count(), 0);
    }

    void clearTaskWithRunningAndQueued()
    {
        DocBusinessController controller;
        QSemaphore gate;
        // The test keeps its own references, so that the flags can be read after the controller
        // has let the tasks go.
        QList<QSharedPointer<BlockingTask>> tasks;
        QList<QSharedPointer<QSignalSpy>> finished;
        for (int i = 0; i < 3; ++i) {
            tasks.append(QSharedPointer<BlockingTask>(new BlockingTask(&gate)));
            // Each spy is attached before its task is queued, so no report can be missed.
            finished.append(QSharedPointer<QSignalSpy>::create(tasks.last().data(), &BlockingTask::finishTask));
            controller.addTask(tasks.last());
        }
        QTRY_VERIFY(tasks.first()->started);
        controller.clearTask(true);
        QVERIFY(controller.pendingTasks().isEmpty());
        // The first task was running for certain, so its handler has reported by the time
        // clearTask returns.
        QCOMPARE(finished.first()->count(), 1);
        // A queued task is dropped, unless the thread started it while the gate waited for the one before: then it
        // was cancelled and waited for in turn. Either way nothing is left running.
        for (int i = 0; i < tasks.size(); ++i) {
            if (tasks.at(i)->started) {
                QCOMPARE(finished.at(i)->count(), 1);
                QCOMPARE(finished.at(i)->first().first().toBool(), true);
            } else {
                QCOMPARE(finished.at(i)->count(), 0);
            }
        }
        // The thread is free again.
        QCOMPARE(openAndWait(controller, m_plain, QString()), OpenResult::Opened);
        // Looks again after a later open has passed through the queue: a dropped task must not
        // report belatedly either. The first task is left out, as it did run.
        for (int i = 1; i < tasks.size(); ++i) {
            if (!tasks.at(i)->started)
                QCOMPARE(finished.at(i)->count(), 0);
        }
        controller.release();
    }

    void finishedTaskLeavesPendingListWithoutWaitSignal()
    {
        DocBusinessController controller;
        QSignalSpy waited(&controller, &DocBusinessController::waitTaskFinish);
        QCOMPARE(openAndWait(controller, m_plain, QString()), OpenResult::Opened);
        QTRY_VERIFY(controller.pendingTasks().isEmpty());
        // A task that ends by itself leaves the list quietly; the signal is kept for a cancel that
        // has to wait.
        QCOMPARE(waited.count(), 0);
        controller.release();
    }

    // ---- Open ahead of the tab ---------------------------------------------------------------------------------

    // The file named at start-up opens before its tab exists; the tab's first open takes that document (the file
    // is not read again: here it is gone by then), once.
    void openAheadIsTakenOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("ahead.pdf"));
        QVERIFY(QFile::copy(m_plain, path));
        // Counts are compared with this starting value, so documents alive from elsewhere do not
        // matter.
        const int before = PDFDocument::liveCount();
        DocOpenTask::openAhead(path);
        // No controller is waiting for this open, so there is no signal to spy on; the queue
        // itself has to be awaited.
        drainTasks();
        QCOMPARE(PDFDocument::liveCount(), before + 1);
        // From here on an open that went to the disk would fail, so success below proves that the
        // early document was used.
        QVERIFY(QFile::remove(path));

        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path, QString()), OpenResult::Opened);
        QCOMPARE(controller.docInfo().pageCount, 3);
        QCOMPARE(controller.docInfo().filePath, path);
        // Still one more than before: the controller adopted the waiting document and did not open
        // a second.
        QCOMPARE(PDFDocument::liveCount(), before + 1);
        controller.release();
        QCOMPARE(PDFDocument::liveCount(), before);

        DocBusinessController again;
        // The document was handed out already and the file is gone, so this open has nothing to
        // fall back on.
        QCOMPARE(openAndWait(again, path, QString()), OpenResult::Unreadable);
    }

    // An open ahead serves only a first open of its own file: another file, or an open with a password, reads its
    // own; what nobody takes is let go when discarded.
    void openAheadLeftForOthers()
    {
        const int before = PDFDocument::liveCount();
        DocOpenTask::openAhead(m_plain);
        DocBusinessController other;
        QCOMPARE(openAndWait(other, m_restricted, QString()), OpenResult::Opened);
        QCOMPARE(other.docInfo().pageCount, 1);
        // Two more than before: the one opened ahead, still untaken, and the one this controller
        // opened itself.
        QCOMPARE(PDFDocument::liveCount(), before + 2);
        other.release();
        DocOpenTask::discardAhead();
        QCOMPARE(PDFDocument::liveCount(), before);

        // A file that asks for its password: the answer ahead is the prompt, and the open with the password
        // does not take it.
        DocOpenTask::openAhead(m_locked);
        DocBusinessController locked;
        QCOMPARE(openAndWait(locked, m_locked, QStringLiteral("Op3n-Sesame")), OpenResult::Opened);
        QCOMPARE(locked.docInfo().pageCount, 2);
        locked.release();
        DocBusinessController prompted;
        // The open without a password is answered by the prompt request. It adopts no document, so
        // there is nothing to release.
        QCOMPARE(openAndWait(prompted, m_locked, QString()), OpenResult::NeedPassword);
        DocOpenTask::discardAhead();
        QCOMPARE(PDFDocument::liveCount(), before);
    }

    // ---- Ownership of the opened document ----------------------------------------------------------------------

    // The tab goes while its file opens: the result waits in the event queue for a controller that is released
    // and deleted before it arrives. Nobody adopts the document, and it is freed.
    void unadoptedOpenResultFreesItsDocument()
    {
        const int before = PDFDocument::liveCount();
        auto *controller = new DocBusinessController;
        controller->onOpenFile(m_plain, QString());
        QSemaphore reached;
        Singleton<TaskManager>::instance()->addTask(QSharedPointer<AbstractTask>(new QueueDrainedTask(&reached)));
        // Blocks until the file is open but does not run the event loop, so the result cannot
        // reach the controller yet.
        QVERIFY(reached.tryAcquire(1, 30000));
        // The document exists already, held only by the undelivered result.
        QCOMPARE(PDFDocument::liveCount(), before + 1);
        controller->release();
        delete controller;
        // The retry runs the event loop, where the leftover result goes and the document with it.
        QTRY_COMPARE(PDFDocument::liveCount(), before);
    }

    // A controller dropped without release() still frees what it adopted.
    void droppedControllerFreesItsDocument()
    {
        const int before = PDFDocument::liveCount();
        QScopedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_plain, QString()), OpenResult::Opened);
        QCOMPARE(PDFDocument::liveCount(), before + 1);
        controller.reset();
        // Compared without a retry: the document has to be gone when the destructor returns.
        QCOMPARE(PDFDocument::liveCount(), before);
    }

    // ---- A folder of real-world files ---------------------------------------------------------------------------

    void openCorpus()
    {
        // Runs only where the variable names a folder; otherwise the test is skipped.
        const QString folder = qEnvironmentVariable("PDF_CORPUS_DIR");
        if (folder.isEmpty())
            QSKIP("PDF_CORPUS_DIR is not set");
        int opened = 0;
        int needPassword = 0;
        int failed = 0;
        QDirIterator it(folder, {"*.pdf", "*.PDF"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A new controller for each file, so that no state passes from one file to the next.
            DocBusinessController controller;
            const OpenResult code = openAndWait(controller, path, QString());
            if (code == OpenResult::Opened) {
                ++opened;
                QVERIFY(controller.doc());
                // For a file that opens, the page count in the information must match the pages
                // the document really lists.
                QCOMPARE(controller.docInfo().pageCount, controller.doc()->pageListSize());
            } else if (code == OpenResult::NeedPassword) {
                ++needPassword;
            } else {
                ++failed;
                // A file that does not open is counted and logged but does not fail the test, as
                // such a folder may hold damaged files.
                qInfo().noquote() << "could not open" << path << "code" << int(code);
            }
            controller.release();
        }
        qInfo().noquote() << QStringLiteral("corpus: %1 opened, %2 asked for a password, %3 failed")
                                 .arg(opened)
                                 .arg(needPassword)
                                 .arg(failed);
    }
};

// The generated moc file is included below because the classes with Q_OBJECT are defined in this
// source file and not in a header.
VYX_TEST_MAIN(tst_DocBusinessController)
#include "tst_docbusinesscontroller.moc"
