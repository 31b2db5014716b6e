/*
 * Runs DocBusinessController through saves, saves-as, auto-saves, undos and closes on real files
 * and checks what ends up on disk. An in-place save writes a working copy in the program's
 * temporary folder; the user's file is replaced only at the write-back, through
 * writeBackBeforeClose() or release(). The tests therefore wait for saveFileFinish or for
 * pendingTasks() to empty, look at the copy, close, and read the file again. They share one source
 * document, the temporary folder and the auto-save preference, so they number their file names and
 * put back what they change.
 */
#include "document/docbusinesscontroller.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/pdfdocument.h"
#include "document/setpropertiescommand.h"
#include "document/bus/signalcenter.h"

#include "fixtures/pdffixtures.h"
#include "savetestsupport.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <memory>

using namespace savetest;

// How a save is kept from writing.
enum SaveBlock { TempIsAFile, TempUnwritable, WritesLimited, TargetUnderAFile };

namespace {

// What the engine reads from a file on disk. A file that does not open leaves pages at -1 and the
// title empty, so only the page count tells it from a file that merely has no title.
struct FileFacts
{
    int pages = -1;
    QString title;
};

// Opens the file as a separate document instead of asking the controller, so the result reflects
// the bytes on disk and not the state in memory.
FileFacts readFile(const QString &path)
{
    FileFacts facts;
    // Held from the creation of the document to its release, so these engine calls do not overlap
    // with others made under the same mutex.
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = VYX_CreateDocument();
    if (doc && doc->open(QFile::encodeName(path).constData(), 0) == VYX_OPEN_OK) {
        facts.pages = doc->getPageCount();
        facts.title = QString::fromUtf8(doc->getTitle());
    }
    // Reached after a failed open as well, so polling a file that is not there yet leaves no
    // documents behind.
    VYX_ReleaseDocument(doc);
    return facts;
}

// Another program replaces the file, as a save of its own does: a new file renamed over it.
bool replaceFromOutside(const QString &path, int pages)
{
    const QFileInfo info(path);
    // The new file is made in the target's own folder, which keeps the rename on one file system.
    // There it replaces the target in one step, and the path then leads to a different inode, not
    // to a rewritten one.
    const QString written =
        PdfFixtures::writePages(info.absolutePath(), "outside-" + info.fileName(), PdfFixtures::numberedPages(pages));
    // std::rename() replaces an existing target on POSIX systems, where QFile::rename() would
    // refuse.
    return !written.isEmpty() &&
           std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) == 0;
}

// For the superuser, file access in this thread goes by the rights of an unprivileged user while it lives; the
// given folders and those above them are opened to that user meanwhile. Others keep their own rights.
class OtherUserFiles
{
public:
    // Records the modes, widens them and then switches the ids. Errors are gathered in m_ok
    // instead of being reported here, so a caller has to check active() before it relies on the
    // reduced rights.
    explicit OtherUserFiles(const QStringList &folders)
    {
        // An ordinary user is already bound by file modes; nothing is changed and active() stays
        // true.
        if (::geteuid() != 0)
            return;
        for (const QString &folder : folders) {
            // QDir drops a trailing slash such as the one TempDir() ends with. With the slash
            // kept, the first step up would give the same folder again and the leaf would not be
            // told from its parents.
            const QString leaf = QDir(folder).absolutePath();
            // Walks up to, but not including, the root: for /tmp/a/b it visits /tmp/a/b, /tmp/a
            // and /tmp, and stops at "/" because its length is 1.
            for (QString dir = leaf; dir.size() > 1; dir = QFileInfo(dir).absolutePath()) {
                const QByteArray name = QFile::encodeName(dir);
                struct stat st;
                if (::stat(name.constData(), &st) != 0) {
                    m_ok = false;
                    break;
                }
                // Folders of the list can share parents. The second visit would see the widened
                // mode, so only the first one is recorded for the destructor.
                if (!m_modes.contains(name))
                    m_modes.insert(name, st.st_mode & 07777);
                // The leaf is opened fully because files are made and renamed in it; a parent gets
                // only the search bits needed to pass through. A leaf of 0700 becomes 0777, a
                // parent of 0700 becomes 0711.
                m_ok = m_ok && ::chmod(name.constData(), (st.st_mode & 07777) | (dir == leaf ? 0777 : 0111)) == 0;
            }
        }
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        // setfsuid() reports no failure: it returns the previous id either way. The repeated call
        // reads back what the first one set, and only kNobody proves that the switch took effect.
        m_ok = m_ok && ::setfsuid(kNobody) == int(kNobody);
    }
    // The ids go back before the modes, because changing the mode of a folder takes its owner or a
    // privileged caller, and the thread is neither for the superuser's folders while it acts as
    // kNobody.
    ~OtherUserFiles()
    {
        if (::geteuid() != 0)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
        // Puts back the modes recorded before the widening, whichever of the steps in the
        // constructor succeeded.
        for (auto it = m_modes.cbegin(); it != m_modes.cend(); ++it)
            ::chmod(it.key().constData(), it.value());
    }
    // False after a failed stat, chmod or id switch; a refused write would then say nothing about
    // the file's mode.
    bool active() const { return m_ok; }

private:
    static constexpr uid_t kNobody = 65534;
    // Permission bits as they were before the first change, keyed by the encoded path, with one
    // entry for a folder however often it is visited.
    QMap<QByteArray, mode_t> m_modes;
    bool m_ok = true;
};

// Reads the preferences, changes the two auto-save values and sets them all again, so the other
// settings survive. The configuration is shared by the whole process and open controllers follow
// it at once, so a test that turns auto-save on has to turn it off again.
void setAutoSave(bool on, int minutes)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam prefs = config->getPreferences();
    prefs.general.autoSave = on;
    prefs.general.saveInterval = minutes;
    config->setPreferences(prefs);
}

} // namespace

// The usual course of a test is to copy a file, open it in a controller, change the title, save,
// and release. The title serves as the marker that tells which version a file holds, and the page
// count tells which document it came from. Controllers live in a QSharedPointer because
// SetPropertiesCommand takes one, and release() is called explicitly so that the file can be
// checked after the close.
class tst_DocBusinessControllerSave : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Written once in initTestCase() and only copied afterwards. Tests compare other files with
    // it, so nothing may alter it.
    QString m_source;
    // Raised for each new numbered name, so later tests and data rows get paths, and with them
    // temporary copies, that no earlier one used.
    int m_round = 0;
    // Answers any message box, so that an unexpected one fails a check instead of hanging the test.
    std::unique_ptr<BoxAnswerer> m_boxes;

    // A fresh copy of the three-page test file.
    QString freshCopy(const QString &name = QString())
    {
        // Without a name the counter gives doc1.pdf, doc2.pdf and so on. The result is a null
        // string when the copy fails, and the open or hash that follows then fails the test.
        const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("doc%1.pdf").arg(++m_round) : name);
        // QFile::copy() does not overwrite, so a file already there would make it fail.
        QFile::remove(path);
        return QFile::copy(m_source, path) ? path : QString();
    }

    // Opens the file in the controller and changes its title through an undoable command.
    bool openAndChange(const QSharedPointer<DocBusinessController> &controller, const QString &path,
                       const QString &title)
    {
        // False is returned both for a failed open and for a change whose tasks do not end within
        // ten seconds, so one QVERIFY at the caller covers the whole preparation.
        if (openAndWait(*controller, path) != OpenResult::Opened)
            return false;
        // A copy of the current properties. The command gets the state before and the state after,
        // which is what lets undo() bring the old title back.
        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, title);
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        // push() runs the command at once, but the work it queues ends later. Waiting here keeps
        // the change from still being under way when the caller starts a save.
        return QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 10000);
    }

    static QString tempPath(const QString &path, const QString &prefix)
    {
        return PdfCommon::PrefixFilePath(path, prefix);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(m_dir.isValid());
        m_source = PdfFixtures::writePages(m_dir.path(), "source.pdf", PdfFixtures::numberedPages(3));
        QVERIFY(!m_source.isEmpty());
        // Off for the whole run, so that no timer writes an auto-save copy while a test checks
        // that there is none. Tests that need it turn it on themselves.
        setAutoSave(false, 5);
    }

    // Runs before every data row too, so the count of message boxes starts from zero for each.
    void init() { m_boxes = std::make_unique<BoxAnswerer>(); }

    // Makes an unexpected message box a failure of whichever test raised it. The failed-save test
    // is left out because it expects exactly one box and counts it itself, and a test that has
    // already failed is not reported a second time.
    void cleanup()
    {
        if (!QTest::currentTestFailed() && QByteArray(QTest::currentTestFunction()) != "failedSaveKeepsTheDocumentModified")
            QCOMPARE(m_boxes->boxes, 0);
        m_boxes.reset();
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    void saveInPlaceKeepsTheFileUntilClose_data()
    {
        QTest::addColumn<bool>("cloudBound");
        QTest::newRow("local file") << false;
        // Its saves go up from a copy of their own; the file the user saved is still the one that keeps them.
        QTest::newRow("local file uploaded to the cloud store") << true;
    }

    // Follows one save through its two stages: after saveFileFinish the new title is only in the
    // working copy and the file has its old bytes; after release() the file has the title and the
    // working copy is gone. Binding to the cloud must not change this.
    void saveInPlaceKeepsTheFileUntilClose()
    {
        QFETCH(bool, cloudBound);
        const QString path = freshCopy();
        const QByteArray before = fileHash(path);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Saved title"));
        QVERIFY(controller->isModify());
        controller->setBindCloud(cloudBound);

        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionUpload);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // The spy lists emissions, each with its arguments: the first emission, then its first
        // argument.
        const DocSaveRspParam rsp = finished.first().first().value<DocSaveRspParam>();
        QCOMPARE(rsp.result, SaveResult::Saved);
        QCOMPARE(rsp.action, SaveActionUpload);
        // The document counts as saved once the working copy is written, although the user's file
        // is not touched before the close.
        QVERIFY(!controller->isModify());
        QCOMPARE(fileHash(path), before);
        const QString working = tempPath(path, PdfCommon::SavePrefix);
        QVERIFY(QFileInfo::exists(working));
        QCOMPARE(readFile(working).title, QStringLiteral("Saved title"));

        // The close writes the working copy back over the file and removes it, so the checks on
        // the path are valid only from here on.
        controller->release();
        QCOMPARE(readFile(path).title, QStringLiteral("Saved title"));
        QCOMPARE(readFile(path).pages, 3);
        QVERIFY(!QFileInfo::exists(working));
    }

    // An unchanged document must not even queue a task. Comparing the task list around the call
    // shows this directly, without having to wait for a signal that never comes.
    void saveWithoutChangesDoesNothing()
    {
        const QString path = freshCopy();
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        // The open task may still be listed until its end reaches the controller.
        const QList<int> queued = controller->pendingTasks();
        controller->onSaveFile(SaveActionConvert);
        QCOMPARE(controller->pendingTasks(), queued);
        // Lets the event loop deliver anything already posted; a signal on its way would otherwise
        // be missed by the count.
        QTest::qWait(0);
        QCOMPARE(finished.count(), 0);
        controller->release();
        QVERIFY(!QFileInfo::exists(tempPath(path, PdfCommon::SavePrefix)));
    }

    // The counterpart to the test above: a document that exists only as a temporary file is
    // written on request even though nothing in it was changed.
    void temporaryFileIsSavedWithoutChanges()
    {
        // The folder decides: a file opened from here is reported by isTempFile(), as checked
        // right after the open.
        const QString tempDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ocrTemp/";
        QVERIFY(QDir().mkpath(tempDir));
        const QString path = tempDir + "scan.pdf";
        // This folder is outside m_dir and outlives the run, so a scan.pdf from an earlier run
        // would make the copy below fail.
        QFile::remove(path);
        QVERIFY(QFile::copy(m_source, path));
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        QVERIFY(controller->isTempFile());
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        controller->release();
    }

    // The enum values travel as plain int, the type of the columns, and are cast back or compared
    // in the test.
    void failedSaveKeepsTheDocumentModified_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<bool>("undoChange");
        QTest::addColumn<int>("error");
        // A working copy that cannot be made is no fault of the file's folder; a save as under a regular file is.
        QTest::newRow("in place, change without undo") << int(TempIsAFile) << false << int(SaveError::Other);
        QTest::newRow("in place, undoable change") << int(TempIsAFile) << true << int(SaveError::Other);
        QTest::newRow("in place, no room for the working copy")
            << int(WritesLimited) << true << int(SaveError::WorkFolderFull);
        QTest::newRow("in place, working folder not writable")
            << int(TempUnwritable) << true << int(SaveError::WorkFolderUnwritable);
        QTest::newRow("save as under a regular file") << int(TargetUnderAFile) << true << int(SaveError::Gone);
    }

    // Sets up one obstacle, saves, removes the obstacle and only then checks the outcome. The
    // obstacle comes after the open and the change, so it is the save that meets it. Whatever the
    // cause, the result must be a failed save, one message box with the right text, a document
    // still modified and a file with its old bytes.
    void failedSaveKeepsTheDocumentModified()
    {
        QFETCH(int, block);
        QFETCH(bool, undoChange);
        QFETCH(int, error);
        const bool saveAs = block == TargetUnderAFile;
        const QString path = freshCopy();
        const QByteArray before = fileHash(path);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        if (undoChange)
            QVERIFY(openAndChange(controller, path, "Not saved"));
        else
            QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        // Marks the document as modified with no entry on the undo stack. In the first row this is
        // the only change, so a failed save has to keep this mark as well as the stack.
        controller->setNoUndoModify(true);

        // The temporary folder replaced by a regular file: no working copy can be written.
        const QString tempDir = PdfCommon::TempDir();
        // TempDir() ends with a slash, which is cut off before the suffix is added; otherwise the
        // name would lie inside the folder being moved.
        const QString movedAside = tempDir.chopped(1) + ".aside";
        if (block == TempIsAFile) {
            // A run that was broken off may have left this folder behind, and the rename would
            // then fail.
            QDir(movedAside).removeRecursively();
            QVERIFY(QDir().rename(tempDir, movedAside));
            // Opening for writing creates the file, and the end of the block closes it. An empty
            // regular file at the folder's path is enough to make every path below it invalid.
            QFile blocker(tempDir.chopped(1));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // A folder that refuses new files: a mode stops no superuser, but sysfs refuses them even to it.
        const bool superuser = ::geteuid() == 0;
        if (block == TempUnwritable) {
            // Skips before anything has been moved, so there is nothing to put back.
            if (superuser && !QFileInfo(QStringLiteral("/sys/kernel")).isDir())
                QSKIP("no sysfs folder to stand for a read-only working folder");
            QDir(movedAside).removeRecursively();
            QVERIFY(QDir().rename(tempDir, movedAside));
            if (superuser) {
                // The temporary folder's path now leads into sysfs, so creating the working copy
                // there fails although the path still names an existing folder.
                QVERIFY(QFile::link(QStringLiteral("/sys/kernel"), tempDir.chopped(1)));
            } else {
                QVERIFY(QDir().mkdir(tempDir));
                // Read and search remain but write is missing, so the folder can be looked into
                // while new files are refused.
                QCOMPARE(::chmod(QFile::encodeName(tempDir).constData(), 0500), 0);
            }
        }
        // Files of this process may not grow past 1 KiB: the disk "refuses" the working copy.
        rlimit unlimited{};
        getrlimit(RLIMIT_FSIZE, &unlimited);
        // Set up before the limit is lowered: the check macros return from the function when they
        // fail, and a limit left in place would break the later tests as well.
        auto restoreLimit = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &unlimited); });
        if (block == WritesLimited) {
            // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
            // ignored, the write fails with an error instead, and that error is what the save must
            // handle.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = unlimited;
            // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can
            // raise the soft one again afterwards.
            small.rlim_cur = 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }

        BoxAnswerer &answerer = *m_boxes;
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        // The target lies below the document itself, a regular file, so its folder cannot exist.
        if (saveAs)
            controller->onSaveAsFile(path, path + "/out.pdf", SaveAsUser);
        else
            controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // The limit is lifted by hand as soon as the save has ended, because it holds for all
        // files the process writes, including those of the steps below. The guard then has nothing
        // left to do.
        restoreLimit.dismiss();
        setrlimit(RLIMIT_FSIZE, &unlimited);

        if (block == TempIsAFile || (block == TempUnwritable && superuser)) {
            // Removes the blocking file, or the link itself and not the folder it leads to.
            QVERIFY(QFile::remove(tempDir.chopped(1)));
            QVERIFY(QDir().rename(movedAside, tempDir));
        } else if (block == TempUnwritable) {
            // rmdir() succeeds only on an empty folder, so this also shows that the refused save
            // left nothing there.
            QVERIFY(QDir().rmdir(tempDir));
            QVERIFY(QDir().rename(movedAside, tempDir));
        }
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Failed);
        QCOMPARE(answerer.boxes, 1);
        // The message names the file the user asked for: out.pdf for a save-as, the document's own
        // name for an in-place save.
        QCOMPARE(answerer.texts.first(),
                 DocBusinessController::saveErrorText(SaveError(error), saveAs ? QStringLiteral("out.pdf")
                                                                               : QFileInfo(path).fileName()));
        // The file is not at fault: the user is led to the program's folder that refused.
        if (SaveError(error) == SaveError::WorkFolderFull || SaveError(error) == SaveError::WorkFolderUnwritable)
            QVERIFY(answerer.texts.first().contains(QDir::cleanPath(tempDir)));
        QVERIFY(controller->isModify());
        // The undo stack is as it was before the save: the title change can still be undone, and
        // no entry has appeared where there was none.
        QCOMPARE(controller->undoStack()->canUndo(), undoChange);
        controller->release();
        // With no working copy written, the close has nothing to write back, although the document
        // is still modified.
        QCOMPARE(fileHash(path), before);
    }

    void saveAsWritesANewFile_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("from the menu") << 3;
        QTest::newRow("before closing") << 0;
    }

    // A save-as writes its target at once, with no working copy and no wait for the close, so the
    // target is read before release(). The controller stays with the original path, and neither
    // the save nor the close may touch that file.
    void saveAsWritesANewFile()
    {
        QFETCH(int, action);
        const QString path = freshCopy();
        const QByteArray before = fileHash(path);
        // freshCopy() has already raised the counter, so the target shares the number of the
        // document: doc7.pdf goes with saved-as-7.pdf.
        const QString target = m_dir.filePath(QStringLiteral("saved-as-%1.pdf").arg(m_round));
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Copy title"));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveAsFile(path, target, action);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        const DocSaveRspParam rsp = finished.first().first().value<DocSaveRspParam>();
        QCOMPARE(rsp.result, SaveResult::Saved);
        QCOMPARE(rsp.path, target);
        QCOMPARE(rsp.saveAsAction, action);
        QVERIFY(!controller->isModify());
        // The document is not moved over to the new file: a later in-place save would still
        // concern the original.
        QCOMPARE(controller->docInfo().filePath, path);
        QCOMPARE(readFile(target).pages, 3);
        QCOMPARE(readFile(target).title, QStringLiteral("Copy title"));
        QCOMPARE(fileHash(path), before);
        controller->release();
        QCOMPARE(fileHash(path), before);
    }

    // Checks both sides of an auto-save: on an unchanged document the call queues nothing, on a
    // changed one it writes a separate copy, quietly and without counting as a save. Closing
    // without a save then drops the copy and leaves the file untitled, as it was.
    void autoSaveWritesTheCopyOnlyWithChanges()
    {
        const QString path = freshCopy();
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);

        const QList<int> queued = controller->pendingTasks();
        controller->onAutoSave();
        QCOMPARE(controller->pendingTasks(), queued);
        QVERIFY(!QFileInfo::exists(autoCopy));

        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, "Auto");
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        // Called straight after the push, with the command's work possibly still queued; waiting
        // for the list to empty covers both.
        controller->onAutoSave();
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
        QTRY_VERIFY(QFileInfo::exists(autoCopy));
        QCOMPARE(readFile(autoCopy).title, QStringLiteral("Auto"));
        QTest::qWait(0);
        // An auto-save sends no saveFileFinish. The event loop was run once before the count, so a
        // posted signal would have arrived.
        QCOMPARE(finished.count(), 0);
        QVERIFY(controller->undoStack()->canUndo());
        // The copy's name has to lead back to the user's file, since that is how a restore finds
        // out which file a copy belongs to.
        QCOMPARE(PdfCommon::FilePathRmPrefix(autoCopy, PdfCommon::AutoSavePrefix), QFileInfo(path).absoluteFilePath());

        controller->release();
        QVERIFY(!QFileInfo::exists(autoCopy));
        QCOMPARE(readFile(path).title, QString());
    }

    // A restored auto-save copy, changed and auto-saved again, updates the copy the next start offers for the
    // user's file, not a copy of the copy that no start would offer.
    void autoSaveOfARestoredCopyIsTheFilesCopy()
    {
        const QString path = freshCopy();
        QVERIFY(!leaveCopiesOfKilledRun(path, "Killed run").isEmpty());
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, autoCopy), OpenResult::Opened);
        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, "Second run");
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        controller->onAutoSave();
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
        QCOMPARE(readFile(autoCopy).title, QStringLiteral("Second run"));
        // The prefix must not be applied twice: a copy of the copy would be mapped to the copy and
        // not to the user's file.
        QVERIFY(!QFileInfo::exists(tempPath(autoCopy, PdfCommon::AutoSavePrefix)));
        QCOMPARE(PdfCommon::FilePathRmPrefix(autoCopy, PdfCommon::AutoSavePrefix), QFileInfo(path).absoluteFilePath());
        controller->release();
    }

    void undoBackToCleanLeavesNoUndoneChangeInTheCopy_data()
    {
        QTest::addColumn<bool>("restored"); // the document opened is an earlier run's auto-save copy
        QTest::newRow("file") << false;
        QTest::newRow("restored copy") << true;
    }

    // The undone change is gone from what a start after a crash offers: the file's own copy is dropped as soon as
    // the document is clean again, a restored copy is written again as it was restored.
    void undoBackToCleanLeavesNoUndoneChangeInTheCopy()
    {
        QFETCH(bool, restored);
        const QString path = freshCopy();
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        if (restored)
            QVERIFY(!leaveCopiesOfKilledRun(path, "Killed run", false).isEmpty());
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, restored ? autoCopy : path, "Undone"));
        controller->onAutoSave();
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
        QCOMPARE(readFile(autoCopy).title, QStringLiteral("Undone"));

        controller->undoStack()->undo();
        // The undo returns the stack to its clean state, so an auto-save that looked only at the
        // modified flag would now do nothing. The restored row needs more than that.
        QVERIFY(!controller->isModify());
        if (restored) {
            // Clean here means equal to the copy as it was opened, while the file on disk holds
            // the undone title. The next auto-save therefore has to write once more, although
            // nothing counts as modified.
            controller->onAutoSave();
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
            QCOMPARE(readFile(autoCopy).title, QStringLiteral("Killed run"));
            QCOMPARE(PdfFixtures::qpdfProblems(autoCopy), QString());
        } else {
            // No auto-save is asked for before this check; the undo alone has to remove the copy.
            QTRY_VERIFY(!QFileInfo::exists(autoCopy));
            // A further auto-save on the clean document must not bring the copy back.
            controller->onAutoSave();
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
            QVERIFY(!QFileInfo::exists(autoCopy));
        }
        controller->release();
        QCOMPARE(readFile(path).title, QString());
    }

    void undoOrRedoRefreshesTheCopySoon_data()
    {
        QTest::addColumn<bool>("restored"); // the document opened is an earlier run's auto-save copy
        QTest::addColumn<QStringList>("titles"); // one change each, the last one auto-saved
        QTest::addColumn<int>("undos");
        QTest::addColumn<int>("redos");
        QTest::addColumn<QString>("copyTitle");
        // Undoing "Second" leaves "First" as the current title, so that is what the copy has to
        // hold.
        QTest::newRow("two changes, one undo") << false << QStringList{"First", "Second"} << 1 << 0 << "First";
        // Starting from "Third", two undos lead to "First" and one redo to "Second". The copy must
        // follow the redo too, not only the undos.
        QTest::newRow("three changes, two undos, one redo")
            << false << QStringList{"First", "Second", "Third"} << 2 << 1 << "Second";
        // A single undo returns the document to the state it was restored in, so the expected
        // title is the one the earlier run left.
        QTest::newRow("restored copy, undo to clean") << true << QStringList{"Undone"} << 1 << 0 << "Killed run";
    }

    // What a start after a crash offers is what the tab shows shortly after the undo, not at the next tick.
    void undoOrRedoRefreshesTheCopySoon()
    {
        QFETCH(bool, restored);
        QFETCH(QStringList, titles);
        QFETCH(int, undos);
        QFETCH(int, redos);
        QFETCH(QString, copyTitle);
        // The refresh is tested with auto-save turned on. Its regular tick comes every five
        // minutes, far beyond the ten seconds allowed below, so a copy that changes in time was
        // not written by the tick.
        setAutoSave(true, 5);
        // Runs on an early return from a failed check as well, so the preference does not stay on
        // for the tests that follow.
        const auto autoSaveOff = qScopeGuard([] { setAutoSave(false, 5); });
        const QString path = freshCopy();
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        if (restored)
            QVERIFY(!leaveCopiesOfKilledRun(path, "Killed run", false).isEmpty());
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, restored ? autoCopy : path, titles.first()));
        // The first title was set when the document was opened; each of the others becomes a
        // command of its own, so the undo counts in the data rows match titles one to one.
        for (const QString &title : titles.mid(1)) {
            PdfDocInfo after = controller->docInfo();
            after.infoMap.insert(PdfDocInfo::Title, title);
            controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        }
        controller->onAutoSave();
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
        QCOMPARE(readFile(autoCopy).title, titles.last());

        for (int i = 0; i < undos; ++i)
            controller->undoStack()->undo();
        for (int i = 0; i < redos; ++i)
            controller->undoStack()->redo();
        // Reads the copy again and again. A moment at which it cannot be opened only yields an
        // empty title and another try.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(autoCopy).title, copyTitle, 10000);
        // The copy may show the right title while a task is still listed; qpdf looks at it only
        // when no more work is pending.
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
        QCOMPARE(PdfFixtures::qpdfProblems(autoCopy), QString());
        controller->release();
        QCOMPARE(readFile(path).title, QString());
    }

    // Changes the preference while a document is open and checks the controller's timer right
    // after each change, without running the event loop: the setting must take effect at once, not
    // at the next open.
    void autoSavePreferenceDrivesTheTimer()
    {
        const QString path = freshCopy();
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        // The timer is not part of the controller's public interface, so it is found as a child
        // object.
        auto *timer = controller->findChild<QTimer *>();
        QVERIFY(timer);
        QVERIFY(!timer->isActive());

        setAutoSave(true, 5);
        QVERIFY(timer->isActive());
        // Five minutes in milliseconds: 5 * 60 * 1000.
        QCOMPARE(timer->interval(), 300000);
        QVERIFY(!timer->isSingleShot());
        // A stored interval out of range runs the factory interval, not none.
        setAutoSave(true, 2);
        // Taken literally, 2 would give 120000 ms and -5 a negative interval. After both have been
        // set, the timer still runs with 300000.
        setAutoSave(true, -5);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 300000);

        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        // An empty file in place of an auto-save copy. This controller did not write it, yet
        // turning auto-save off has to remove it.
        QFile stale(autoCopy);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        setAutoSave(false, 5);
        QVERIFY(!timer->isActive());
        QVERIFY(!QFileInfo::exists(autoCopy));
        controller->release();
    }

    void earlierRunsCopiesStayAtClose_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("autoSaved");
        QTest::newRow("file replaced by another program") << true << false;
        QTest::newRow("file unchanged") << false << false;
        QTest::newRow("file replaced, this open auto-saved") << true << true;
    }

    // Closing a document must not use up copies it did not write. A killed run leaves a working
    // copy and an auto-save copy; this open saves nothing in place, so both the file and the
    // earlier working copy have to come through the close unchanged.
    void earlierRunsCopiesStayAtClose()
    {
        QFETCH(bool, replaced);
        QFETCH(bool, autoSaved);
        const QString path = m_dir.filePath(QStringLiteral("killed%1.pdf").arg(++m_round));
        // 21 pages here against 3 in the replacement, so the page count alone shows which of the
        // two files was opened or kept.
        QVERIFY(!PdfFixtures::writePages(m_dir.path(), QFileInfo(path).fileName(), PdfFixtures::numberedPages(21))
                     .isEmpty());
        // Must come before the replacement: the copies are then stamped against the 21-page file,
        // which is what later shows the 3-page one to be different.
        QVERIFY(!leaveCopiesOfKilledRun(path, "Killed run").isEmpty());
        const QString working = tempPath(path, PdfCommon::SavePrefix);
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        if (replaced)
            QVERIFY(replaceFromOutside(path, 3));
        const QByteArray before = fileHash(path);

        // Opened again and closed without a save: this open wrote no working copy, so it consumes none. Its
        // auto-save copy, dropped at the close, leaves the earlier run's stamp alone.
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        QCOMPARE(controller->docInfo().pageCount, replaced ? 3 : 21);
        if (autoSaved) {
            PdfDocInfo after = controller->docInfo();
            after.infoMap.insert(PdfDocInfo::Title, "This open");
            controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
            controller->onAutoSave();
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
            QCOMPARE(readFile(autoCopy).title, QStringLiteral("This open"));
        }
        // The file may well differ from what the earlier run knew, but this open has no working
        // copy to write back, so there is nothing to ask the user about.
        QVERIFY(!controller->hasChangedTargetAtClose());
        controller->release();

        QCOMPARE(fileHash(path), before);
        QCOMPARE(readFile(path).pages, replaced ? 3 : 21);
        // The copies stay for the restore at start, still mapped to the file and stamped.
        QCOMPARE(readFile(working).title, QStringLiteral("Killed run"));
        // Where this open auto-saved, it wrote over the earlier run's copy at the same path, so
        // the old title can be expected only in the other rows.
        if (!autoSaved)
            QCOMPARE(readFile(autoCopy).title, QStringLiteral("Killed run"));
        QCOMPARE(PdfCommon::ParseFileName(working, nullptr), path);
        QVERIFY(!PdfCommon::CopyStamp(path).isNull());
        // Needs no open document. It must answer true just for the rows in which another program
        // replaced the file after the earlier run.
        QCOMPARE(DocBusinessController::workingCopyTargetChanged(path), replaced);
        // The temporary folder is shared by all tests and these copies were kept on purpose, so
        // the test removes them itself.
        QFile::remove(working);
        QFile::remove(autoCopy);
    }

    void changedFileIsNotReplacedAtClose_data()
    {
        QTest::addColumn<bool>("beforeSave");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("nameTaken");
        constexpr int keep = DocBusinessController::ChangedTargetKeepBoth;
        constexpr int replace = DocBusinessController::ChangedTargetReplace;
        QTest::newRow("changed after the save, keep both") << false << keep << false;
        QTest::newRow("changed after the save, keep both, (1) taken") << false << keep << true;
        QTest::newRow("changed between open and save, keep both") << true << keep << false;
        QTest::newRow("changed after the save, user chose replace") << false << replace << false;
    }

    // The working copy has the document's 5 pages and the title "Mine", the outside version has 3
    // pages. At the close one of them must not silently win: by default the outside version keeps
    // the path and the document's version goes beside it under a numbered name.
    void changedFileIsNotReplacedAtClose()
    {
        QFETCH(bool, beforeSave);
        QFETCH(int, action);
        QFETCH(bool, nameTaken);
        const QString name = QStringLiteral("changed%1").arg(++m_round);
        const QString path = m_dir.filePath(name + ".pdf");
        QVERIFY(!PdfFixtures::writePages(m_dir.path(), name + ".pdf", PdfFixtures::numberedPages(5)).isEmpty());
        if (nameTaken)
            QVERIFY(QFile::copy(m_source, m_dir.filePath(name + "(1).pdf")));
        // The first free number is expected: changed4(1).pdf, or changed4(2).pdf when the first is
        // taken.
        const QString beside = m_dir.filePath(name + (nameTaken ? "(2).pdf" : "(1).pdf"));

        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Mine"));
        // Replaced after the open but before the save. The save must still judge the file against
        // what was opened, not against what it finds at that moment, or the change would go
        // unnoticed.
        if (beforeSave)
            QVERIFY(replaceFromOutside(path, 3));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        // When nothing was replaced before the save, the file must not be reported as changed;
        // this rules out a check that is always true.
        QVERIFY(!controller->hasChangedTargetAtClose() || beforeSave);
        if (!beforeSave)
            QVERIFY(replaceFromOutside(path, 3));
        QVERIFY(controller->hasChangedTargetAtClose());
        const QByteArray outside = fileHash(path);

        // Keeping both is the setting until the caller chooses otherwise, so a close without an
        // answer loses neither version.
        QCOMPARE(int(controller->changedTargetAction()), int(DocBusinessController::ChangedTargetKeepBoth));
        controller->setChangedTargetAction(DocBusinessController::ChangedTargetAction(action));
        controller->release();

        QVERIFY(!QFileInfo::exists(tempPath(path, PdfCommon::SavePrefix)));
        // Replacing puts the document's 5 pages over the outside version and leaves no second
        // file.
        if (action == DocBusinessController::ChangedTargetReplace) {
            QCOMPARE(readFile(path).title, QStringLiteral("Mine"));
            QCOMPARE(readFile(path).pages, 5);
            QVERIFY(!QFileInfo::exists(beside));
            return;
        }
        QCOMPARE(fileHash(path), outside);
        QCOMPARE(readFile(beside).title, QStringLiteral("Mine"));
        QCOMPARE(readFile(beside).pages, 5);
        // The file that already had the first number must not be overwritten by the search for a
        // free name.
        if (nameTaken)
            QCOMPARE(fileHash(m_dir.filePath(name + "(1).pdf")), fileHash(m_source));
    }

    // The working copy and the file on different file systems: the copy is written beside the file, whatever the
    // length of its name, and a copy that does not fit leaves nothing of its own there.
    void writeBackAcrossFileSystems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("changedOutside");
        QTest::addColumn<bool>("diskFull");
        // The accented letter takes two bytes in UTF-8: 124 * 2 + 7 for "abc.pdf" gives 255 bytes,
        // the usual limit for a file name on Linux. A helper file named by adding anything to this
        // name could not be created.
        const QString longName = QString(124, QChar(0xe9)) + QStringLiteral("abc.pdf");
        QTest::newRow("name of 255 bytes") << longName << false << false;
        QTest::newRow("name of 255 bytes, disk full") << longName << false << true;
        QTest::newRow("changed, keep both") << QStringLiteral("kept.pdf") << true << false;
        QTest::newRow("changed, keep both, disk full") << QStringLiteral("kept.pdf") << true << true;
    }

    // A rename cannot cross file systems, so the write-back has to copy the data into the target's
    // folder first. The test looks at that folder afterwards: it may contain the document and,
    // where both versions are kept, the numbered file, but no helper file, even when the copying
    // breaks off halfway.
    void writeBackAcrossFileSystems()
    {
        QFETCH(QString, name);
        QFETCH(bool, changedOutside);
        QFETCH(bool, diskFull);
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        // On the same device a plain rename would do and the copying would not be tested.
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable() ||
            deviceOf(QStringLiteral("/dev/shm")) == deviceOf(PdfCommon::TempDir()))
            QSKIP("needs /dev/shm on a file system of its own");
        QTemporaryDir other(QStringLiteral("/dev/shm/vyxsave-test-XXXXXX"));
        QVERIFY(other.isValid());
        const QString path = other.filePath(name);
        QCOMPARE(QFile::encodeName(QFileInfo(path).fileName()).size() <= 255, true);
        QVERIFY(PdfFixtures::writePages(other.path(), name, PdfFixtures::numberedPages(30)) == path);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Mine"));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        if (changedOutside)
            QVERIFY(replaceFromOutside(path, 3));
        const QByteArray before = fileHash(path);
        const QString working = tempPath(path, PdfCommon::SavePrefix);
        const qint64 size = QFileInfo(working).size();
        // Makes sure that half the size is still more than 4096 bytes, so the limited write-back
        // gets some data written before it fails.
        QVERIFY(size > 8192);

        SaveError error = SaveError::None;
        DocBusinessController::WriteBackResult result;
        {
            // Half of the working copy fits, so the write stops in the middle and a partial file
            // has to be cleaned up. The limit ends with the block, before the checks and the
            // close.
            FileSizeLimit limit(diskFull ? rlim_t(size / 2) : RLIM_INFINITY);
            QVERIFY(limit.ok());
            result = controller->writeBackBeforeClose(&error);
        }
        // Hidden files are listed too, as a helper file could have a name that begins with a dot.
        // The list is taken before release(), so it shows what the write-back itself left.
        const QStringList left = QDir(other.path()).entryList(QDir::Files | QDir::Hidden);
        if (diskFull) {
            QCOMPARE(int(result), int(DocBusinessController::WriteBackFailed));
            QCOMPARE(int(error), int(SaveError::NoSpace));
            QCOMPARE(left, QStringList{name});
            QCOMPARE(fileHash(path), before);
            QVERIFY(QFileInfo::exists(working));
            // The working copy survived the failure. Without this call release() would find it and
            // write it back, now that the limit is gone.
            controller->dropWorkingCopy();
            controller->release();
            return;
        }
        QCOMPARE(int(error), int(SaveError::None));
        controller->release();
        if (changedOutside) {
            QCOMPARE(int(result), int(DocBusinessController::WriteBackKeptBeside));
            // The list is sorted by name, and "(" comes before ".", so the numbered file is first.
            QCOMPARE(left, (QStringList{QStringLiteral("kept(1).pdf"), name}));
            QCOMPARE(fileHash(path), before);
            QCOMPARE(readFile(other.filePath(QStringLiteral("kept(1).pdf"))).title, QStringLiteral("Mine"));
        } else {
            QCOMPARE(int(result), int(DocBusinessController::WriteBackDone));
            QCOMPARE(left, QStringList{name});
            QCOMPARE(readFile(path).title, QStringLiteral("Mine"));
        }
        QVERIFY(!QFileInfo::exists(working));
    }

    // An auto-save is told to no one, so its log says why it failed.
    void failedAutoSaveLogsTheCause()
    {
        const QString path = freshCopy();
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Auto"));
        // Named before the limit holds: naming a copy records it in the folder's map.
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        // Registered before the auto-save because the test fails if the message never arrives. The
        // path is escaped since its dots and other signs would otherwise act as pattern
        // characters, and the anchors make the whole line count.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^auto save failed: ") +
                                                              QRegularExpression::escape(autoCopy) +
                                                              QStringLiteral(" the disk of the temporary folder is full$")));
        {
            // The write happens in a task, so the limit has to last until the task has ended and
            // its result has been delivered, not just for the call that starts it.
            FileSizeLimit limit(64);
            QVERIFY(limit.ok());
            controller->onAutoSave();
            QVERIFY(QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 20000));
            QTest::qWait(0);
        }
        QVERIFY(!QFileInfo::exists(autoCopy));
        // A failed auto-save must not pass for a save: the change is still there to be saved.
        QVERIFY(controller->isModify());
        controller->release();
    }

    // A save drops only the auto-save copy as this document wrote it: a restored copy of the file, open in another
    // tab, may have auto-saved its own work there since.
    void saveKeepsAnAutoSaveCopyWrittenSince()
    {
        const QString path = freshCopy();
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        QSharedPointer<DocBusinessController> plain(new DocBusinessController);
        QVERIFY(openAndChange(plain, path, "Plain"));
        plain->onAutoSave();
        QTRY_VERIFY_WITH_TIMEOUT(plain->pendingTasks().isEmpty(), 20000);
        QCOMPARE(readFile(autoCopy).title, QStringLiteral("Plain"));
        QSharedPointer<DocBusinessController> restored(new DocBusinessController);
        QVERIFY(openAndChange(restored, autoCopy, "Restored work"));
        restored->onAutoSave();
        QTRY_VERIFY_WITH_TIMEOUT(restored->pendingTasks().isEmpty(), 20000);
        QCOMPARE(readFile(autoCopy).title, QStringLiteral("Restored work"));

        QSignalSpy finished(plain.data(), &DocBusinessController::saveFileFinish);
        plain->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        QCOMPARE(readFile(autoCopy).title, QStringLiteral("Restored work"));
        restored->release();
        plain->release();
    }

    // Goes through an in-place save, an auto-save and a save-as onto the document's own path, then
    // one more in-place save. The save-as writes the file directly, so the older working copy must
    // go: written back at the close, it would replace "Saved as" with "Saved".
    void saveAsOverTheOwnFileDropsOnlyThisOpensCopy()
    {
        const QString path = freshCopy();
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Saved"));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        const QString working = tempPath(path, PdfCommon::SavePrefix);
        QVERIFY(QFileInfo::exists(working));

        // The file written by the document itself is no outside change; its older working and auto-save copies go.
        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, "Saved as");
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 10000);
        const QString autoCopy = tempPath(path, PdfCommon::AutoSavePrefix);
        controller->onAutoSave();
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
        QVERIFY(QFileInfo::exists(autoCopy));
        controller->onSaveAsFile(path, path, SaveAsAutoSave);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QCOMPARE(finished.last().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        QVERIFY(!QFileInfo::exists(working));
        QVERIFY(!QFileInfo::exists(autoCopy));
        // The file differs from the one that was opened, but the document wrote it itself, so the
        // basis of the comparison has to move along with the save-as.
        QVERIFY(!controller->hasChangedTargetAtClose());

        // A later in-place save is based on the file as saved, so closing writes it back without asking.
        after.infoMap.insert(PdfDocInfo::Title, "Last");
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 10000);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 20000);
        // Shows that the new save is measured against the file as the save-as left it and not
        // against the file first opened.
        QVERIFY(!controller->hasChangedTargetAtClose());
        controller->release();
        QCOMPARE(readFile(path).title, QStringLiteral("Last"));
        // The numbered name would appear if the close had taken the document's own write for an
        // outside change and kept both.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QFileInfo(path).completeBaseName() + "(1).pdf")));
    }

    // Any chain of saves (S), auto-saves (A) and changes, closed at the end: after every step the copy written and,
    // after the close, the file pass qpdf without a warning and hold the last change. An auto-save copy is left
    // only while it is newer than the last save: a start after a crash offers it for reopening.
    void chainedSavesStaySound_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("save, save, close") << "SS";
        QTest::newRow("auto-save, save") << "AS";
        QTest::newRow("auto-save, close") << "A";
        // Alternates the two kinds, so each save has an auto-save copy to remove and each later
        // auto-save starts from a document already saved.
        QTest::newRow("save, auto-save, save, auto-save, save") << "SASAS";
        QTest::newRow("five saves") << "SSSSS";
    }

    // Each letter makes one change, titled "step 1", "step 2" and so on, and then performs one
    // save or auto-save. For "AS" the auto-save copy holds "step 1", the save writes "step 2" to
    // the working copy and removes the auto-save copy, and the close brings "step 2" into the
    // file.
    void chainedSavesStaySound()
    {
        QFETCH(QString, steps);
        const QString path = freshCopy();
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        // The title of the last real save, which the file must have after the close. It stays
        // empty when the chain has only auto-saves, since those never reach the file.
        QString saved;
        QString last;
        for (int i = 0; i < steps.size(); ++i) {
            last = QStringLiteral("step %1").arg(i + 1);
            PdfDocInfo after = controller->docInfo();
            after.infoMap.insert(PdfDocInfo::Title, last);
            controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 10000);
            QString written;
            if (steps.at(i) == QLatin1Char('S')) {
                // One spy counts over the whole chain, so a step waits for one emission more than
                // there were before it.
                const int before = finished.count();
                controller->onSaveFile(SaveActionNone);
                QTRY_COMPARE_WITH_TIMEOUT(finished.count(), before + 1, 20000);
                QCOMPARE(finished.last().first().value<DocSaveRspParam>().result, SaveResult::Saved);
                written = tempPath(path, PdfCommon::SavePrefix);
                saved = last;
            } else {
                controller->onAutoSave();
                QTRY_VERIFY_WITH_TIMEOUT(controller->pendingTasks().isEmpty(), 20000);
                written = tempPath(path, PdfCommon::AutoSavePrefix);
            }
            QCOMPARE(PdfFixtures::qpdfProblems(written), QString());
            QCOMPARE(readFile(written).title, last);
            // After an S the auto-save copy must be gone, after an A it must exist.
            QCOMPARE(QFileInfo::exists(tempPath(path, PdfCommon::AutoSavePrefix)), steps.at(i) == QLatin1Char('A'));
        }
        // Starts with a value other than None, so the check below proves that the call has set it.
        SaveError error = SaveError::Other;
        const auto result = controller->writeBackBeforeClose(&error);
        // With no real save there is no working copy, so for the chain "A" the answer is
        // WriteBackNone and the file keeps its empty title.
        QCOMPARE(int(result), int(saved.isEmpty() ? DocBusinessController::WriteBackNone
                                                  : DocBusinessController::WriteBackDone));
        QCOMPARE(int(error), int(SaveError::None));
        controller->release();
        QCOMPARE(PdfFixtures::qpdfProblems(path), QString());
        QCOMPARE(readFile(path).title, saved);
        QCOMPARE(readFile(path).pages, 3);
        QVERIFY(!QFileInfo::exists(tempPath(path, PdfCommon::SavePrefix)));
        QVERIFY(!QFileInfo::exists(tempPath(path, PdfCommon::AutoSavePrefix)));
    }

    // A file deleted while open is not made again, empty, by the save; closing writes the document back whole.
    void deletedFileIsWrittenBackWhole()
    {
        const QString path = freshCopy();
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Still here"));
        // Removed after the change and before the save, so the save finds nothing at the path.
        QVERIFY(QFile::remove(path));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        // The save alone must not create anything at the path; the document is still only in the
        // working copy.
        QVERIFY(!QFileInfo::exists(path));
        // A missing file is not an outside version worth keeping, so the close writes to the
        // original name without asking.
        QVERIFY(!controller->hasChangedTargetAtClose());
        controller->release();
        QCOMPARE(readFile(path).title, QStringLiteral("Still here"));
        QCOMPARE(readFile(path).pages, 3);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QFileInfo(path).completeBaseName() + "(1).pdf")));
    }

    // A document opened through a symbolic link is written into the file the link leads to; the link stays.
    void savedThroughALink()
    {
        const QString real = freshCopy();
        // Mode 0600 is set so that the last check can show it carried over to the written file.
        QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
        const QString link = m_dir.filePath(QStringLiteral("link%1.pdf").arg(m_round));
        // The link holds only the bare file name, which is resolved in the link's own folder; the
        // write-back has to follow such a relative link correctly.
        QVERIFY(QFile::link(QFileInfo(real).fileName(), link));
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, link, "Through the link"));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        controller->release();
        // A rename onto the path as opened would have put a regular file in place of the link and
        // left the real file with its old content.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real).title, QStringLiteral("Through the link"));
        // The mask leaves out the 0x0700 bits, with which Qt reports the rights of the current
        // user; only owner, group and others are compared.
        QCOMPARE(QFile::permissions(real) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The file keeps its own mode, one that makes it read-only too: only the superuser writes such a file, and its
    // right to write everything must not become the owner's.
    void writtenBackKeepsAReadOnlyMode()
    {
        // Without these rights the write-back of a read-only file is refused, which is the case
        // failedWriteBackKeepsTheChanges() covers.
        if (::geteuid() != 0)
            QSKIP("only the superuser writes a file whose mode makes it read-only");
        const QString path = freshCopy();
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(path, readOnly));
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Read only"));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        controller->release();
        QCOMPARE(readFile(path).title, QStringLiteral("Read only"));
        // Owner, group and others must be back to read only, with no write bit left over from the
        // replacement.
        QCOMPARE(QFile::permissions(path) & 0x7077, readOnly);
    }

    void replacedFileKeepsOwnerAndGroup_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("written back") << QStringLiteral("close");
        QTest::newRow("written back across file systems") << QStringLiteral("other file system");
        QTest::newRow("saved as over another file") << QStringLiteral("save as");
    }

    // The superuser's save of another user's file gives the new file back to that user and group, with its mode:
    // the owner may still read it.
    void replacedFileKeepsOwnerAndGroup()
    {
        QFETCH(QString, how);
        if (::geteuid() != 0)
            QSKIP("only the superuser makes files of other users");
        // Made for every row but used by only one, so whether it is valid and on another device is
        // checked only there.
        QTemporaryDir other(QStringLiteral("/dev/shm/vyxsave-test-XXXXXX"));
        if (how == QStringLiteral("other file system")) {
            QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
            if (!other.isValid() || deviceOf(other.path()) == deviceOf(PdfCommon::TempDir()))
                QSKIP("needs /dev/shm on a file system of its own");
        }
        const QString path = how == QStringLiteral("other file system")
                                 ? PdfFixtures::writePages(other.path(), "doc.pdf", PdfFixtures::numberedPages(3))
                                 : freshCopy();
        // The file whose owner matters: the other file for a save-as, the document itself for a
        // write-back.
        const QString replaced = how == QStringLiteral("save as") ? freshCopy() : path;
        const QByteArray native = QFile::encodeName(replaced);
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(native.constData(), 0640), 0);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Given back"));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        if (how == QStringLiteral("save as"))
            controller->onSaveAsFile(path, replaced, 3);
        else
            controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        if (how != QStringLiteral("save as")) {
            SaveError error = SaveError::Other;
            // Called directly because release() gives no result. Afterwards there is no working
            // copy left, and release() only closes.
            QCOMPARE(int(controller->writeBackBeforeClose(&error)), int(DocBusinessController::WriteBackDone));
            QCOMPARE(int(error), int(SaveError::None));
        }
        controller->release();
        QCOMPARE(readFile(replaced).title, QStringLiteral("Given back"));
        struct stat after;
        QCOMPARE(::stat(native.constData(), &after), 0);
        QCOMPARE(after.st_uid, uid_t(65534));
        QCOMPARE(after.st_gid, gid_t(65534));
        // With 0640 and the superuser as owner, the user the file belonged to could no longer read
        // it.
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
    }

    // A write-back that cannot complete says why and keeps the working copy and the document's claim on it; once
    // it can, it goes through; a discarded copy is gone and closing writes nothing.
    void failedWriteBackKeepsTheChanges_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("retried") << false << false;
        QTest::newRow("discarded") << true << false;
        // Made read-only after the save: its writable folder would take the rename over it.
        QTest::newRow("read-only file, retried") << false << true;
        QTest::newRow("read-only file, discarded") << true << true;
    }

    // Saves, makes the target refuse the write-back in one of two ways, and checks that the
    // working copy is kept with a fitting error. Then the obstacle is removed and the same
    // controller either retries or discards, which shows that the failure did not end its hold on
    // the copy.
    void failedWriteBackKeepsTheChanges()
    {
        QFETCH(bool, discard);
        QFETCH(bool, readOnly);
        // A folder for this row alone, since one of the obstacles moves the whole folder away.
        const QString folder = m_dir.filePath(QStringLiteral("folder%1").arg(++m_round));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/doc.pdf");
        QVERIFY(QFile::copy(m_source, path));
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QVERIFY(openAndChange(controller, path, "Kept"));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        const QString working = tempPath(path, PdfCommon::SavePrefix);
        QVERIFY(QFileInfo::exists(working));

        SaveError error = SaveError::None;
        if (readOnly) {
            const QByteArray before = fileHash(path);
            // Set only after the save, so the open and the save worked on a writable file and the
            // write-back is the first to meet the new mode.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            {
                // The superuser may write any file: the write-back runs with the rights of a user the mode binds.
                const OtherUserFiles asOther({folder, PdfCommon::TempDir()});
                QVERIFY(asOther.active());
                QCOMPARE(int(controller->writeBackBeforeClose(&error)), int(DocBusinessController::WriteBackFailed));
            }
            QCOMPARE(int(error), int(SaveError::Permission));
            QCOMPARE(fileHash(path), before);
            QVERIFY(QFileInfo::exists(working));
            QVERIFY(DocBusinessController::saveErrorText(error, "doc.pdf").contains("do not have permission"));
            // Write permission returns, so the retry below can succeed.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther));
        } else {
            // With the folder renamed the target's path leads nowhere, which is reported as Gone
            // and not as a lack of rights.
            QVERIFY(QDir().rename(folder, folder + ".moved"));
            QCOMPARE(int(controller->writeBackBeforeClose(&error)), int(DocBusinessController::WriteBackFailed));
            QCOMPARE(int(error), int(SaveError::Gone));
            QVERIFY(QFileInfo::exists(working));
            QVERIFY(DocBusinessController::saveErrorText(error, "doc.pdf").contains("folder no longer exists"));
            QVERIFY(QDir().rename(folder + ".moved", folder));
        }
        if (discard) {
            controller->dropWorkingCopy();
            QVERIFY(!QFileInfo::exists(working));
            // A discarded copy is not an error: there is simply nothing left to write.
            QCOMPARE(int(controller->writeBackBeforeClose(&error)), int(DocBusinessController::WriteBackNone));
        } else {
            QCOMPARE(int(controller->writeBackBeforeClose(&error)), int(DocBusinessController::WriteBackDone));
        }
        controller->release();
        // After a discard the file still has the content from before the change, which has no
        // title.
        QCOMPARE(readFile(path).title, discard ? QString() : QStringLiteral("Kept"));
        QVERIFY(!QFileInfo::exists(working));
    }

    void writeBackRefusesAWrongTarget_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("map names another file") << "map";
        QTest::newRow("target folder is a regular file") << "folder";
    }

    // Places a working copy in the temporary folder without opening any document and calls the
    // static write-back. It must refuse when the map leads to a different file or the target
    // cannot exist, and must keep the copy, which may be the only place that holds the user's
    // work.
    void writeBackRefusesAWrongTarget()
    {
        QFETCH(QString, fault);
        QString path = freshCopy();
        if (fault == "folder")
            path = m_source + "/inside.pdf";
        // Naming the copy also enters it in hash.json, so the map exists by the time the first row
        // changes it.
        const QString working = tempPath(path, PdfCommon::SavePrefix);
        QVERIFY(QFile::copy(m_source, working));
        if (fault == "map") {
            QFile map(PdfCommon::TempDir() + "hash.json");
            QVERIFY(map.open(QIODevice::ReadOnly));
            QJsonObject object = QJsonDocument::fromJson(map.readAll()).object();
            map.close();
            // The entry's key is the copy's file name without the prefix. This entry and the one
            // for FileKey(path) are both pointed at m_source, so the map consistently names a file
            // other than the one asked for.
            object.insert(QFileInfo(working).fileName().mid(PdfCommon::SavePrefix.size()), m_source);
            object.insert(PdfCommon::FileKey(path), m_source);
            QVERIFY(map.open(QIODevice::WriteOnly | QIODevice::Truncate));
            map.write(QJsonDocument(object).toJson());
            map.close();
        }
        // In the second row nothing exists at the path, and the two results only have to agree.
        // The hash of m_source matters in both: it is the file a write-back that trusted the map
        // would have overwritten.
        const QByteArray before = fileHash(path);
        const QByteArray sourceBefore = fileHash(m_source);
        QCOMPARE(DocBusinessController::writeBackWorkingCopy(path), DocBusinessController::WriteBackFailed);
        QVERIFY(QFileInfo::exists(working));
        QCOMPARE(fileHash(path), before);
        QCOMPARE(fileHash(m_source), sourceBefore);
        // The refusal leaves the copy in the shared temporary folder, so it is removed here.
        QFile::remove(working);
    }
};

VYX_TEST_MAIN(tst_DocBusinessControllerSave)
#include "tst_docbusinesscontroller_save.moc"
