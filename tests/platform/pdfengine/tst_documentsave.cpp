/*
 * Qt Test cases that save PDF documents through the engine's public interfaces and judge the
 * result from the bytes on disk and from a second open. A typical case builds a fixture in a
 * temporary folder, opens it, changes it, runs the helper save() and then compares bytes, reads
 * the new file back or asks qpdf about it. Two progress objects step into a running save, one to
 * cancel it and one to run the clean-up in the middle of it. The cases share one engine, started
 * in initTestCase() and stopped in cleanupTestCase(). Those that need mounts or other users' files
 * skip themselves without superuser rights.
 */
#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/fontmapper.h>
#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>
#include <pdfengine/pageorganizer.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

namespace {

class CancelProgress : public IPDF_Progress
{
public:
    // A nonzero answer stops the save. As it comes at the first question, the target must still
    // hold its old bytes afterwards, which failedSaveLeavesTarget() checks.
    int checkCancel() override { return 1; }
    void setTotal(int) override {}
    void setDone(int) override {}
};

// Runs one save with a saver of its own and returns 1 for a finished save, 0 for a failed one.
// With the default flags repeatedSaves() gets an update appended to the original;
// VYX_SAVE_COMPRESS alone gets a file written whole.
int save(IDocument *doc, const QString &path, int flags = 14, IPDF_Progress *progress = nullptr, int *error = nullptr)
{
    IDocumentSave *saver = VYX_CreateDocumentSave();
    // A document that init() refuses counts as a failed save. error is not written on this path,
    // so callers give it a starting value.
    if (!saver->init(doc, flags)) {
        saver->release();
        return 0;
    }
    const int result = saver->save(path.toUtf8().constData(), nullptr, progress);
    // The error belongs to the saver, so it has to be read before release().
    if (error)
        *error = saver->lastError();
    saver->release();
    return result;
}

// Gives an empty array for a file that cannot be opened as well as for an empty one. A comparison
// with bytes known to be non-empty therefore also proves that the file exists.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // WriteOnly alone empties a file that exists, so data becomes its whole contents. A short
    // write counts as a failure.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Adds one highlight to the page and returns how many annotations the page then has, or -1 when a
// step fails. On a page without annotations the first call gives 1 and the second 2, so callers
// can compare the result with their own count.
int addHighlight(IDocument *doc, int pageIndex, float y)
{
    IPage *page = doc->pageAt(pageIndex);
    if (!page || !page->parse())
        return -1;
    IAnnotList *list = page->getAnnotList();
    IAnnotation *annot = list ? list->create(VYX_ANNOT_HIGHLIGHT) : nullptr;
    // Two corners at y + 20, then two at y, left before right: y = 100 gives (72,120), (300,120),
    // (72,100), (300,100).
    if (!annot || !annot->setQuadPoints({{72, y + 20}, {300, y + 20}, {72, y}, {300, y}}))
        return -1;
    return list->count();
}

QStringList saveFilesIn(const QString &folder)
{
    // The names start with a dot, so without QDir::Hidden the list would stay empty and checks for
    // leftovers would pass for nothing. The pattern is looser than the clean-up's own rule: it
    // also matches a tail that is not six characters long.
    return QDir(folder).entryList({QStringLiteral(".*.vyxsave-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Just before the rename that ends the save, runs the clean-up over the target's folder, as another process
// could, and notes what the folder held.
class CleanUpDuringSave : public IPDF_Progress
{
public:
    explicit CleanUpDuringSave(const QString &folder) : m_folder(folder) {}
    int checkCancel() override
    {
        // The second question is the one asked with the save file written and the rename still to
        // come. If the save stopped asking twice, before would stay empty and
        // runningSaveKeepsItsFile() would fail instead of passing without a test.
        if (++m_calls == 2) {
            before = saveFilesIn(m_folder);
            removed = VYX_RemoveStaleSaveFiles(m_folder);
            after = saveFilesIn(m_folder);
        }
        // Zero lets the save go on to its rename.
        return 0;
    }
    void setTotal(int) override {}
    void setDone(int) override {}

    QStringList before;
    QStringList after;
    // Starts at -1 so that a clean-up that did not run cannot be taken for one that removed 0
    // files.
    int removed = -1;

private:
    QString m_folder;
    int m_calls = 0;
};

// File access in this thread goes by the rights of uid and gid while it lives (the superuser's own rights go with
// it); the superuser's come back at the end. Only the superuser can take another identity.
class FileIdentity
{
public:
    // Sets both ids for this thread alone. The constructor cannot report a failure, so the caller
    // asks active() before it relies on the new identity.
    FileIdentity(uid_t uid, gid_t gid)
    {
        ::setfsgid(gid);
        ::setfsuid(uid);
        // setfsuid() and setfsgid() return the id that was in force before the call, whether or
        // not the change worked. Asking a second time for the same id therefore reads back what
        // the first call left: uid 1 is in force only if the second call returns 1.
        m_ok = ::setfsuid(uid) == int(uid) && ::setfsgid(gid) == int(gid);
    }
    // Goes back to 0, not to remembered ids, so an object of this class may only be made by a
    // process that runs as the superuser.
    ~FileIdentity()
    {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    bool active() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace

class tst_DocumentSave : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() before the first case and cleanupTestCase() after the last. A
    // slot whose name ends in _data fills the table for the case of the same name, which then runs
    // once for each row; the two names must stay in step.
    void initTestCase();
    void cleanupTestCase();
    void infoRoundTrip();
    void repeatedSaves();
    void incrementalUpdateFollowsOriginal();
    void originalChangedOnDisk_data();
    void originalChangedOnDisk();
    void failedSaveLeavesTarget();
    void encryptionKept();
    void staleSaveFilesAreRemoved();
    void runningSaveKeepsItsFile();
    void fontMapper();
    void chainedSavesStaySound_data();
    void chainedSavesStaySound();
    void snapshotKeepsOpenedBytes_data();
    void snapshotKeepsOpenedBytes();
    void snapshotInAFullWorkingFolder_data();
    void snapshotInAFullWorkingFolder();
    void savesThroughLink();
    void saveKeepsAReadOnlyMode();
    void saveErrorsSayWhy();
    void unreadableObjectsAreKept_data();
    void unreadableObjectsAreKept();
    void copyTakesTheNameWhole_data();
    void copyTakesTheNameWhole();
    void replacingKeepsOwnerAndGroup_data();
    void replacingKeepsOwnerAndGroup();

private:
    // Shared by the cases that make no folder of their own, and removed with its contents at the
    // end. Fixtures and targets written here need names of their own, or one case would overwrite
    // another's files.
    QTemporaryDir m_dir;
};

void tst_DocumentSave::initTestCase()
{
    // A check that fails here makes Qt Test skip the cases, so none of them runs without a folder
    // or with an engine that did not start.
    QVERIFY(m_dir.isValid());
    VYX_SetLogPath(qgetenv("ENGINE_TEST_LOG").constData());
    QVERIFY(VYX_Init());
}

void tst_DocumentSave::cleanupTestCase()
{
    VYX_UnInit();
}

// Sets the information entries, saves under another name and reads them back through a fresh
// document, so the values must come from the file and not from the memory of the document that was
// changed.
void tst_DocumentSave::infoRoundTrip()
{
    const QString source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("info.pdf"), PdfFixtures::numberedPages(2));
    const QByteArray before = contents(source);
    // Starts at -1 so that an open that left code alone could not pass for the success value 0.
    int code = -1;
    DocumentPtr doc = openDocument(source, {}, &code);
    QCOMPARE(code, 0);
    QVERIFY(doc->getTitle().isEmpty());
    // The last three bytes are the euro sign in UTF-8, so the title also tests text outside ASCII
    // on the way into the file and back.
    QVERIFY(doc->setTitle("A title \xe2\x82\xac"));
    QVERIFY(doc->setAuthor("Ann Author"));
    QVERIFY(doc->setSubject("Subject"));
    QVERIFY(doc->setKeywords("one, two"));
    QVERIFY(doc->setModDate("D:20240131120000+01'00'"));
    const QString target = m_dir.filePath(QStringLiteral("info-saved.pdf"));
    QCOMPARE(save(doc.get(), target), 1);
    QCOMPARE(contents(source), before); // save as never touches the source
    doc.reset();

    DocumentPtr reopened = openDocument(target, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(reopened->getTitle(), QByteArray("A title \xe2\x82\xac"));
    QCOMPARE(reopened->getAuthor(), QByteArray("Ann Author"));
    QCOMPARE(reopened->getSubject(), QByteArray("Subject"));
    QCOMPARE(reopened->getKeywords(), QByteArray("one, two"));
    QCOMPARE(reopened->getModDate(), QByteArray("D:20240131120000+01'00'"));
    QCOMPARE(reopened->getPageCount(), 2);
    QVERIFY(reopened->getVersion() >= 14);
}

// Saves one open document several times over the same copy. Each save starts again from the bytes
// that were opened, not from its own last output, so changes already saved once have to be written
// again each time.
void tst_DocumentSave::repeatedSaves()
{
    const QString source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("inc.pdf"), PdfFixtures::numberedPages(3));
    const QByteArray original = contents(source);
    int code = -1;
    DocumentPtr doc = openDocument(source, {}, &code);
    // Nothing changed yet: the incremental save is the original, whole.
    const QString unchanged = m_dir.filePath(QStringLiteral("inc-unchanged.pdf"));
    QCOMPARE(save(doc.get(), unchanged), 1);
    QCOMPARE(contents(unchanged), original);
    // The first change: from here on a save has something to append.
    QVERIFY(doc->setTitle("first"));
    const QString copy = m_dir.filePath(QStringLiteral("inc-copy.pdf"));
    QCOMPARE(save(doc.get(), copy), 1);
    // An incremental update: the original bytes come first, unchanged.
    QVERIFY(contents(copy).startsWith(original));
    QVERIFY(contents(copy).size() > original.size());

    // A later save after more changes still carries every change.
    QVERIFY(doc->setAuthor("second"));
    // The organizer is handed to the caller, who releases it. Taking one page out at index 0
    // leaves 2 of the 3.
    IPageOrganizer *organizer = doc->pageOrganizer();
    QVERIFY(organizer->removePages(0, 1));
    organizer->release();
    QCOMPARE(save(doc.get(), copy), 1);
    // Again an update of the original bytes, which carries the changes of both rounds.
    QVERIFY(contents(copy).startsWith(original));
    DocumentPtr reopened = openDocument(copy, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(reopened->getTitle(), QByteArray("first"));
    QCOMPARE(reopened->getAuthor(), QByteArray("second"));
    QCOMPARE(reopened->getPageCount(), 2);
    QVERIFY(doc->setKeywords("third"));
    QCOMPARE(save(doc.get(), copy), 1);
    reopened = openDocument(copy, {}, &code);
    QCOMPARE(reopened->getTitle(), QByteArray("first"));
    QCOMPARE(reopened->getKeywords(), QByteArray("third"));
    QCOMPARE(reopened->getPageCount(), 2);
    // Without the incremental flag the file is written whole.
    QCOMPARE(save(doc.get(), copy, VYX_SAVE_COMPRESS), 1);
    // A whole write lays the objects out afresh, so the original no longer stands at the front.
    // The changes of the earlier rounds must still be there.
    QVERIFY(!contents(copy).startsWith(original));
    reopened = openDocument(copy, {}, &code);
    QCOMPARE(reopened->getKeywords(), QByteArray("third"));
    QCOMPARE(reopened->getPageCount(), 2);
    // Nothing but the target is left in the folder.
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList() << QStringLiteral(".inc*"), QDir::Files | QDir::Hidden).size(), 0);
}

// Looks at the structure of an appended update: where it starts, how small it is and which
// cross-reference section it points back to.
void tst_DocumentSave::incrementalUpdateFollowsOriginal()
{
    const QString source =
        PdfFixtures::writePages(m_dir.path(), QStringLiteral("update.pdf"), PdfFixtures::numberedPages(3));
    const QByteArray original = contents(source);
    // The last startxref is the one in force. The search runs from the end because a file with
    // updates holds one for each.
    const int at = original.lastIndexOf("startxref");
    QVERIFY(at > 0);
    // Nine is the length of the word startxref; the offset stands on the line after it. From
    // "startxref\n512\n%%EOF" this takes "512", and the update must then contain "/Prev 512".
    const QByteArray originalXref = original.mid(at + 9).trimmed().split('\n').first().trimmed();
    int code = -1;
    DocumentPtr doc = openDocument(source, {}, &code);
    QCOMPARE(code, 0);
    QVERIFY(doc->setTitle("appended"));
    const QString target = m_dir.filePath(QStringLiteral("update-saved.pdf"));
    QCOMPARE(save(doc.get(), target), 1);
    doc.reset();

    // The original byte for byte, then only the update, which chains to the original's cross-reference section.
    const QByteArray saved = contents(target);
    QCOMPARE(saved.left(original.size()), original);
    const QByteArray update = saved.mid(original.size());
    // The bound shows that only changed objects were appended, not a second copy of the document.
    QVERIFY2(!update.isEmpty() && update.size() < 2048, qPrintable(QString::number(update.size())));
    // A header inside the update would mean that a whole file had been written behind the
    // original.
    QVERIFY(!update.contains("%PDF-"));
    QVERIFY2(update.contains("/Prev " + originalXref), update.constData());

    DocumentPtr reopened = openDocument(target, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(reopened->getTitle(), QByteArray("appended"));
    QCOMPARE(reopened->getPageCount(), 3);
    // Opened without repair: it takes a further update after its own bytes.
    QVERIFY(reopened->setAuthor("later"));
    const QString chained = m_dir.filePath(QStringLiteral("update-chained.pdf"));
    // The saved file now plays the part of the original: the second update must leave the first
    // one's bytes as they are and follow them.
    QCOMPARE(save(reopened.get(), chained), 1);
    QCOMPARE(contents(chained).left(saved.size()), saved);
}

void tst_DocumentSave::originalChangedOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("saved");
    QTest::newRow("grown") << QStringLiteral("grow") << true;
    QTest::newRow("cut short") << QStringLiteral("cut") << false;
    QTest::newRow("emptied") << QStringLiteral("empty") << false;
    // Longer than the original, so a check of the length alone would not notice this change:
    // enough bytes are there, but they are other bytes.
    QTest::newRow("rewritten in place by a longer file") << QStringLiteral("rewrite") << false;
}

// The update's offsets fit the bytes that were opened, as long as the file opened still holds them all; a save
// that cannot copy them says the file was changed and writes nothing.
void tst_DocumentSave::originalChangedOnDisk()
{
    QFETCH(QString, change);
    QFETCH(bool, saved);
    // A folder of its own, so that the check for leftover save files sees this row's files only.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source =
        PdfFixtures::writePages(dir.path(), QStringLiteral("moved.pdf"), PdfFixtures::numberedPages(2));
    const QByteArray original = contents(source);
    int code = -1;
    DocumentPtr doc = openDocument(source, {}, &code);
    QCOMPARE(code, 0);
    QVERIFY(doc->setTitle("changed"));
    QFile file(source);
    // ReadWrite neither empties the file nor makes a new one, so the changes below reach the very
    // file the document was opened from.
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (change == QLatin1String("grow")) {
        QVERIFY(file.seek(file.size()));
        QVERIFY(file.write("\n% written by another program\n") > 0);
    } else if (change == QLatin1String("cut")) {
        QVERIFY(file.resize(file.size() - 100));
    } else if (change == QLatin1String("empty")) {
        QVERIFY(file.resize(0));
    } else {
        // Four pages against two make the other file longer, which the next check confirms.
        const QString other =
            PdfFixtures::writePages(dir.path(), QStringLiteral("other.pdf"), PdfFixtures::numberedPages(4));
        QVERIFY(contents(other).size() > original.size());
        // ReadWrite has not emptied the file, so this is done by hand; the rewrite then starts at
        // offset 0.
        QVERIFY(file.resize(0));
        QVERIFY(file.write(contents(other)) > 0);
    }
    // Closing flushes Qt's buffer. Without it the save could run before the change had reached the
    // file.
    file.close();

    const QString target = dir.filePath(QStringLiteral("moved-saved.pdf"));
    if (saved) {
        // The bytes as opened, not what was added since.
        QCOMPARE(save(doc.get(), target), 1);
        QCOMPARE(contents(target).left(original.size()), original);
        QVERIFY(!contents(target).contains("another program"));
    } else {
        // Nor does a whole write, which would read what the document has not read yet from the other bytes.
        for (int flags : {14, int(VYX_SAVE_COMPRESS)}) {
            // Set anew for each mode, so the code compared below must come from this save and not
            // from the one before.
            int error = -1;
            QCOMPARE(save(doc.get(), target, flags, nullptr, &error), 0);
            QCOMPARE(error, int(VYX_SAVE_ERROR_CHANGED));
            QVERIFY(!QFile::exists(target));
            QVERIFY(saveFilesIn(dir.path()).isEmpty());
        }
        return;
    }
    DocumentPtr reopened = openDocument(target, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(reopened->getTitle(), QByteArray("changed"));
}

// Goes through three ways to fail: a folder that does not exist, a cancel from the progress
// object, and a document that was not opened. The first two use a document that must still save
// properly afterwards.
void tst_DocumentSave::failedSaveLeavesTarget()
{
    const QString source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("fail.pdf"), PdfFixtures::numberedPages(1));
    int code = -1;
    DocumentPtr doc = openDocument(source, {}, &code);
    QCOMPARE(save(doc.get(), m_dir.filePath(QStringLiteral("no/such/folder/x.pdf"))), 0);

    const QString target = m_dir.filePath(QStringLiteral("keep.pdf"));
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old contents");
    existing.close();
    CancelProgress cancel;
    // Cancelled over a file that exists: the result is 0 and the old contents stay whole.
    QCOMPARE(save(doc.get(), target, 14, &cancel), 0);
    QCOMPARE(contents(target), QByteArray("old contents"));
    // The same document and target without the cancel, so the failures before it left nothing
    // behind that blocks a later save.
    QCOMPARE(save(doc.get(), target), 1);
    QVERIFY(contents(target).startsWith("%PDF"));

    // Created but not opened. The helper returns 0 whether init() or save() turns it down; what
    // counts is that no file appears.
    DocumentPtr unopened(VYX_CreateDocument());
    QCOMPARE(save(unopened.get(), m_dir.filePath(QStringLiteral("nothing.pdf"))), 0);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("nothing.pdf"))));
}

// Saves an encrypted document both ways, appended and whole. Each result must refuse an open
// without a password and accept the user password.
void tst_DocumentSave::encryptionKept()
{
    PdfFixtures::Security security;
    security.userPassword = QStringLiteral("user");
    security.ownerPassword = QStringLiteral("owner");
    const QString source = PdfFixtures::writeEncrypted(m_dir.path(), QStringLiteral("enc.pdf"),
                                                       PdfFixtures::numberedPages(2), security);
    int code = -1;
    DocumentPtr doc = openDocument(source, "user", &code);
    QCOMPARE(code, 0);
    QVERIFY(doc->setTitle("secret"));
    const QString target = m_dir.filePath(QStringLiteral("enc-saved.pdf"));
    QCOMPARE(save(doc.get(), target), 1);
    // Written whole as well.
    QVERIFY(doc->setSubject("again"));
    const QString second = m_dir.filePath(QStringLiteral("enc-saved2.pdf"));
    QCOMPARE(save(doc.get(), second, VYX_SAVE_COMPRESS), 1);
    for (const QString &path : {target, second}) {
        DocumentPtr locked = openDocument(path, {}, &code);
        // 3 is the code that open reports here when the password is not given.
        QCOMPARE(code, 3);
        DocumentPtr reopened = openDocument(path, "user", &code);
        QCOMPARE(code, 0);
        QCOMPARE(reopened->getTitle(), QByteArray("secret"));
        // Parsing a page goes beyond the title: the page's own objects must be readable with the
        // same password too.
        QVERIFY(reopened->pageAt(1)->parse());
    }
}

// Fills a folder with names that are near the pattern of save files and checks which of them the
// clean-up takes. It may remove a file only if the name fits, it is a regular file and no save
// holds its lock.
void tst_DocumentSave::staleSaveFilesAreRemoved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stale = dir.filePath(QStringLiteral(".report.pdf.vyxsave-a1B2c3"));
    const QString running = dir.filePath(QStringLiteral(".report.pdf.vyxsave-Zz9Yy8"));
    // Each name breaks the pattern in one way or another: no marker and no leading dot, no leading
    // dot, a tail of three characters instead of six, something after the six, and no .vyxsave-
    // marker.
    const QStringList foreign = {QStringLiteral("report.pdf"), QStringLiteral("report.pdf.vyxsave-a1B2c3"),
                                 QStringLiteral(".report.pdf.vyxsave-abc"),
                                 QStringLiteral(".report.pdf.vyxsave-abcdef.pdf"),
                                 QStringLiteral(".report.pdf.ABC123")};
    QVERIFY(writeFile(stale, "left by a killed save"));
    QVERIFY(writeFile(running, "being written"));
    for (const QString &name : foreign)
        QVERIFY(writeFile(dir.filePath(name), "not ours"));
    // A link of the right name is not followed, so neither it nor what it points to goes.
    const QString linked = dir.filePath(QStringLiteral("linked.pdf"));
    QVERIFY(writeFile(linked, "the user's"));
    QVERIFY(QFile::link(linked, dir.filePath(QStringLiteral(".linked.pdf.vyxsave-Qq1Qq1"))));

    // The lock a running save holds, taken through a descriptor of its own as another process would.
    const int fd = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // LOCK_NB makes the call fail at once if the lock is taken, where it would otherwise wait and
    // hang the test.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The result is kept and the descriptor closed before the first check, because a failed check
    // returns from the function at once. Closing also drops the lock, and so turns the running
    // file into a stale one for the second clean-up.
    const int removed = VYX_RemoveStaleSaveFiles(dir.path());
    ::close(fd);

    // Just the unlocked file with the right name counts; the locked one, the link and the foreign
    // names do not.
    QCOMPARE(removed, 1);
    QVERIFY(!QFile::exists(stale));
    QCOMPARE(contents(running), QByteArray("being written"));
    for (const QString &name : foreign)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    QCOMPARE(contents(linked), QByteArray("the user's"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral(".linked.pdf.vyxsave-Qq1Qq1"))).isSymLink());

    // Once its save is gone, the file is stale too.
    QCOMPARE(VYX_RemoveStaleSaveFiles(dir.path()), 1);
    QVERIFY(!QFile::exists(running));
    // A folder that does not exist counts as one with nothing to remove.
    QCOMPARE(VYX_RemoveStaleSaveFiles(dir.filePath(QStringLiteral("missing"))), 0);
}

// Shows that a live save is protected by its own lock, without help from the test. The save calls
// the progress object, which runs the clean-up over the same folder, and the save must still
// finish.
void tst_DocumentSave::runningSaveKeepsItsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source =
        PdfFixtures::writePages(dir.path(), QStringLiteral("live.pdf"), PdfFixtures::numberedPages(2));
    int code = -1;
    DocumentPtr doc = openDocument(source, {}, &code);
    QCOMPARE(code, 0);
    QVERIFY(doc->setTitle("live"));
    const QString target = dir.filePath(QStringLiteral("live-saved.pdf"));
    CleanUpDuringSave cleanUp(dir.path());
    QCOMPARE(save(doc.get(), target, 14, &cleanUp), 1);

    QCOMPARE(cleanUp.before.size(), 1);
    // The name is a dot, the target's file name, the marker and six letters or digits, which is
    // the form that the clean-up recognises.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\.live-saved\\.pdf\\.vyxsave-[A-Za-z0-9]{6}$"))
                 .match(cleanUp.before.first())
                 .hasMatch(),
             qPrintable(cleanUp.before.first()));
    // The clean-up ran, since the value is no longer -1, and it took nothing.
    QCOMPARE(cleanUp.removed, 0);
    QCOMPARE(cleanUp.after, cleanUp.before);
    // A finished save leaves nothing beside its target.
    QVERIFY(saveFilesIn(dir.path()).isEmpty());
    DocumentPtr reopened = openDocument(target, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(reopened->getTitle(), QByteArray("live"));
}

void tst_DocumentSave::fontMapper()
{
    IFontMapper *mapper = VYX_GetFontMapper();
    QVERIFY(mapper);
    mapper->prepare();
    // Called a second time on purpose: a repeated call must leave the list usable for the checks
    // below.
    mapper->prepare();
    if (mapper->countFonts() == 0)
        QSKIP("no fonts known to fontconfig on this machine");
    const QByteArray name = mapper->getFontName(0);
    QVERIFY(!name.isEmpty());
    // The name is taken from entry 0 and put in lower case, so finding entry 0 again shows that
    // the search ignores case.
    QCOMPARE(mapper->findFont(name.toLower().constData(), -1), 0);
    QVERIFY(!mapper->getFontFile(0).isEmpty());
    QCOMPARE(mapper->findFont("No Such Font Family", -1), -1);
    // Valid indexes end at countFonts() - 1, so this is the first one past the end, which must
    // give an empty name.
    QVERIFY(mapper->getFontName(mapper->countFonts()).isEmpty());
}

void tst_DocumentSave::chainedSavesStaySound_data()
{
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<bool>("snapshot");
    // One file saved again and again (the working copy), and an auto-save copy between the saves.
    for (int n : {1, 2, 5}) {
        // Five saves go past the page removal of round 3, while one and two stop before it.
        QTest::addRow("%d saves", n) << n << false << true;
        QTest::addRow("%d saves with auto-save copies", n) << n << true << true;
    }
    // Opened without the snapshot flag. Three rounds are the fewest that include the page removal.
    QTest::newRow("3 saves, read from the file itself") << 3 << true << false;
}

// Any chain of incremental saves writes, at every step, a file that qpdf passes without a warning, whose updates
// chain to sections that exist, and that holds every change made so far.
void tst_DocumentSave::chainedSavesStaySound()
{
    QFETCH(int, saves);
    QFETCH(bool, alternate);
    QFETCH(bool, snapshot);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = PdfFixtures::writePages(dir.path(), QStringLiteral("chain.pdf"), PdfFixtures::numberedPages(4));
    const QByteArray original = contents(source);
    DocumentPtr doc(VYX_CreateDocument());
    // Opened directly, since this case has to choose the open flags itself.
    QCOMPARE(int(doc->open(source.toUtf8().constData(), snapshot ? VYX_OPEN_SNAPSHOT : 0)), 0);
    const QString working = dir.filePath(QStringLiteral("working.pdf"));
    const QString autoCopy = dir.filePath(QStringLiteral("autosave.pdf"));
    int highlights = 0;
    for (int round = 1; round <= saves; ++round) {
        // A markup, an information change and, in the third round, a page change.
        QCOMPARE(addHighlight(doc.get(), 0, 100.0f * round), round);
        ++highlights;
        QVERIFY(doc->setTitle(QByteArray("round ") + QByteArray::number(round)));
        if (round == 3) {
            IPageOrganizer *organizer = doc->pageOrganizer();
            // Index 3 is the last of the four pages, so page 0, which carries the highlights,
            // stays where it is and three pages remain.
            QVERIFY(organizer->removePages(3, 1));
            organizer->release();
        }
        QStringList targets = {working};
        if (alternate)
            targets.prepend(autoCopy);
        for (const QString &target : targets) {
            QCOMPARE(save(doc.get(), target), 1);
            const QByteArray written = contents(target);
            // Each output starts with the source's bytes, also when it replaces an earlier output
            // under the same name.
            QVERIFY(written.startsWith(original));
            QCOMPARE(PdfFixtures::brokenPrevLinks(written), QString());
            QCOMPARE(PdfFixtures::qpdfProblems(target), QString());
            DocumentPtr reopened = openDocument(target);
            QCOMPARE(reopened->getTitle(), QByteArray("round ") + QByteArray::number(round));
            QCOMPARE(reopened->getPageCount(), round >= 3 ? 3 : 4);
            IPage *first = reopened->pageAt(0);
            QVERIFY(first && first->parse());
            QCOMPARE(first->getAnnotList()->count(), highlights);
        }
    }
}

void tst_DocumentSave::snapshotKeepsOpenedBytes_data()
{
    QTest::addColumn<int>("pagesWritten");
    // Both rows differ from the three pages that were opened. Nine pages put other bytes at the
    // old offsets; one page makes a shorter file.
    QTest::newRow("rewritten larger") << 9;
    QTest::newRow("rewritten smaller") << 1;
}

// Another program rewrites the file in place (same inode) while it is open: the document still reads, and saves,
// the bytes it was opened from.
void tst_DocumentSave::snapshotKeepsOpenedBytes()
{
    QFETCH(int, pagesWritten);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = PdfFixtures::writePages(dir.path(), QStringLiteral("live.pdf"), PdfFixtures::numberedPages(3));
    const QByteArray original = contents(source);
    DocumentPtr doc(VYX_CreateDocument());
    QCOMPARE(int(doc->open(source.toUtf8().constData(), VYX_OPEN_SNAPSHOT)), 0);
    QCOMPARE(addHighlight(doc.get(), 0, 100), 1);
    // A save before the file changes under the document, so that the second one has to work after
    // an earlier save as well.
    QCOMPARE(save(doc.get(), dir.filePath(QStringLiteral("first.pdf"))), 1);

    const QString other = PdfFixtures::writePages(dir.path(), QStringLiteral("other.pdf"),
                                                  PdfFixtures::numberedPages(pagesWritten));
    QFile file(source);
    // Truncate empties the existing file and keeps its inode, unlike a program that writes a new
    // file and renames it.
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QVERIFY(file.write(contents(other)) > 0);
    file.close();
    // Makes sure that the rewrite really reached the disk before the document is tested against
    // it.
    QCOMPARE(QFileInfo(source).size(), contents(other).size());

    // Pages not read yet come from the bytes opened too.
    IPage *last = doc->pageAt(2);
    QVERIFY(last && last->parse());
    QCOMPARE(addHighlight(doc.get(), 2, 200), 1);
    QVERIFY(doc->setTitle("kept"));
    const QString target = dir.filePath(QStringLiteral("second.pdf"));
    QCOMPARE(save(doc.get(), target), 1);
    QVERIFY(contents(target).startsWith(original));
    QCOMPARE(PdfFixtures::qpdfProblems(target), QString());
    DocumentPtr reopened = openDocument(target);
    QCOMPARE(reopened->getPageCount(), 3);
    QCOMPARE(reopened->getTitle(), QByteArray("kept"));
    // Page 0 got its highlight before the rewrite and page 2 after it; both must have arrived in
    // the one file.
    for (int index : {0, 2}) {
        IPage *page = reopened->pageAt(index);
        QVERIFY(page && page->parse());
        QCOMPARE(page->getAnnotList()->count(), 1);
    }
}

void tst_DocumentSave::snapshotInAFullWorkingFolder_data()
{
    QTest::addColumn<bool>("tempFull");
    QTest::newRow("the temp folder has room") << false;
    QTest::newRow("no folder has room") << true;
}

// A working folder where the private copy can be made but not filled (a full disk, a quota): the copy goes to the
// temp folder, so the document keeps the bytes it was opened from when another program empties the file. Only
// when no folder can hold the copy does it read the file itself, and then a save refuses the changed file.
void tst_DocumentSave::snapshotInAFullWorkingFolder()
{
    QFETCH(bool, tempFull);
    if (::geteuid() != 0)
        QSKIP("a full folder is made with a small memory file system, which only the superuser mounts");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // full becomes the mount point and the snapshot folder; room serves as the temp folder in the
    // row where there is space.
    const QString full = dir.filePath(QStringLiteral("full"));
    const QString room = dir.filePath(QStringLiteral("room"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("full")) && QDir(dir.path()).mkdir(QStringLiteral("room")));
    if (::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(QStringLiteral("no memory file system can be mounted here: ") + QString::fromLocal8Bit(strerror(errno))));
    // Unmounts on every way out, including a failed check, which returns early. It is declared
    // after dir and so destroyed before it, which lets the temporary folder be removed. MNT_DETACH
    // takes the mount away even if a file on it is still open.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(full)};
    {
        QFile filler(full + QStringLiteral("/filler"));
        // Unbuffered, so each write meets the file system at once and a full one shows as a short
        // or failed write. At 64k no more than 16 blocks of 4096 bytes fit before the loop ends.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }

    const QString source = PdfFixtures::writePages(dir.path(), QStringLiteral("doc.pdf"), PdfFixtures::numberedPages(3));
    const QByteArray original = contents(source);
    // The engine's folder and TMPDIR belong to the whole process. Both are put back right after
    // the open and before its result is checked, so a failure here cannot affect the cases that
    // follow.
    const QString folder = VYX_SnapshotFolder();
    const QByteArray tmpdir = qgetenv("TMPDIR");
    VYX_SetSnapshotFolder(full);
    qputenv("TMPDIR", QFile::encodeName(tempFull ? full : room));
    DocumentPtr doc(VYX_CreateDocument());
    const int opened = doc->open(source.toUtf8().constData(), VYX_OPEN_SNAPSHOT);
    VYX_SetSnapshotFolder(folder);
    // A null array means that the variable was not set, which is not the same as set but empty, so
    // it is removed again instead of being set to nothing.
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
    // The open succeeds in both rows: having no room for a private copy is no reason to refuse the
    // document.
    QCOMPARE(opened, int(VYX_OPEN_OK));
    QCOMPARE(addHighlight(doc.get(), 0, 100), 1);
    // Emptied only now, after the open and the highlight. From here on the original bytes can come
    // only from a private copy.
    QVERIFY(QFile::resize(source, 0));

    const QString target = dir.filePath(QStringLiteral("copy.pdf"));
    int error = 0;
    const int saved = save(doc.get(), target, 14, nullptr, &error);
    if (tempFull) {
        QCOMPARE(saved, 0);
        QCOMPARE(error, int(VYX_SAVE_ERROR_CHANGED));
        QVERIFY(!QFile::exists(target));
        return;
    }
    QCOMPARE(saved, 1);
    QVERIFY(contents(target).startsWith(original));
    QCOMPARE(PdfFixtures::qpdfProblems(target), QString());
    DocumentPtr reopened = openDocument(target);
    QCOMPARE(reopened->getPageCount(), 3);
    IPage *first = reopened->pageAt(0);
    QVERIFY(first && first->parse());
    QCOMPARE(first->getAnnotList()->count(), 1);
}

// The superuser's save over a file whose mode makes it read-only keeps that mode: the right to write everything
// is the user's, not the file owner's.
void tst_DocumentSave::saveKeepsAReadOnlyMode()
{
    if (::geteuid() != 0)
        QSKIP("only the superuser writes a file whose mode makes it read-only");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = PdfFixtures::writePages(dir.path(), QStringLiteral("doc.pdf"), PdfFixtures::numberedPages(2));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(path, readOnly));
    DocumentPtr doc(VYX_CreateDocument());
    QCOMPARE(int(doc->open(path.toUtf8().constData(), VYX_OPEN_SNAPSHOT)), 0);
    QVERIFY(doc->setTitle("read only"));
    QCOMPARE(save(doc.get(), path), 1);
    // The mask keeps the bits for owner, group and others and drops Qt's separate "user" bits
    // (0x0700), which describe the rights of whoever is asking and so differ for the superuser.
    QCOMPARE(QFile::permissions(path) & 0x7077, readOnly);
    QCOMPARE(openDocument(path)->getTitle(), QByteArray("read only"));
}

// A save through a symbolic link replaces the file it leads to, keeps its mode, and leaves the link a link.
void tst_DocumentSave::savesThroughLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real =
        PdfFixtures::writePages(dir.filePath(QStringLiteral("real")), QStringLiteral("doc.pdf"), PdfFixtures::numberedPages(2));
    // Mode 0640, which a new file would not get from a common umask such as 022 (that gives 0644),
    // so a mode that was not carried over shows.
    QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    const QString chain = dir.filePath(QStringLiteral("chain.pdf"));
    QVERIFY(QFile::link(QStringLiteral("real/doc.pdf"), link)); // relative, as ln -s makes it
    QVERIFY(QFile::link(link, chain));
    // Two steps: chain.pdf leads to link.pdf by a full path, and link.pdf to real/doc.pdf by a
    // path that counts from the link's own folder.
    QCOMPARE(VYX_WriteTarget(chain), real);

    DocumentPtr doc(VYX_CreateDocument());
    QCOMPARE(int(doc->open(chain.toUtf8().constData(), VYX_OPEN_SNAPSHOT)), 0);
    QVERIFY(doc->setTitle("through the link"));
    QCOMPARE(save(doc.get(), chain), 1);
    // A rename onto the link's own name would have put a regular file in its place, so both links
    // are checked.
    QVERIFY(QFileInfo(chain).isSymLink());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::permissions(real) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(openDocument(real)->getTitle(), QByteArray("through the link"));
    // Both folders are searched, the one with the links and the one with the file, as a leftover
    // could lie in either.
    QVERIFY(saveFilesIn(dir.filePath(QStringLiteral("real"))).isEmpty());
    QVERIFY(saveFilesIn(dir.path()).isEmpty());
}

// One saver makes three attempts in a row, so lastError() must speak of the latest: the folder is
// gone, the file may not be written, and then no error.
void tst_DocumentSave::saveErrorsSayWhy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = PdfFixtures::writePages(dir.path(), QStringLiteral("why.pdf"), PdfFixtures::numberedPages(1));
    DocumentPtr doc = openDocument(source);
    IDocumentSave *saver = VYX_CreateDocumentSave();
    QVERIFY(saver->init(doc.get(), 14));
    QCOMPARE(saver->save(dir.filePath(QStringLiteral("gone/x.pdf")).toUtf8().constData(), nullptr, nullptr), 0);
    QCOMPARE(saver->lastError(), int(VYX_SAVE_ERROR_GONE));
    // A file the user may not write (a Save As onto it) is refused as a save in place is, although the folder
    // would let the rename replace it.
    const QString readOnly = PdfFixtures::writePages(dir.path(), QStringLiteral("ro.pdf"), PdfFixtures::numberedPages(2));
    const QByteArray before = contents(readOnly);
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // A temporary folder is open to its owner alone. Others must be able to enter it, or the save
    // would be refused because of the folder and not because of the file's mode.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
    // The superuser may write anything: the check is made as another user, with the superuser's rights kept
    // for the rest.
    const bool superuser = ::getuid() == 0;
    if (superuser)
        QCOMPARE(::setresuid(65534, 0, 0), 0);
    // Kept in a variable so that the ids are restored before any check of the result can return
    // from the function.
    const int refused = saver->save(readOnly.toUtf8().constData(), nullptr, nullptr);
    if (superuser)
        QCOMPARE(::setresuid(0, 0, 0), 0);
    QCOMPARE(refused, 0);
    QCOMPARE(saver->lastError(), int(VYX_SAVE_ERROR_PERMISSION));
    QCOMPARE(contents(readOnly), before);
    QVERIFY(saveFilesIn(dir.path()).isEmpty());
    // The success after two failures must also set the error back to none.
    QCOMPARE(saver->save(dir.filePath(QStringLiteral("x.pdf")).toUtf8().constData(), nullptr, nullptr), 1);
    QCOMPARE(saver->lastError(), int(VYX_SAVE_ERROR_NONE));
    saver->release();
}

void tst_DocumentSave::unreadableObjectsAreKept_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("repaired"); // the file's cross-reference offset is wrong: MuPDF rebuilds it
    QTest::newRow("appended") << 14 << false;
    QTest::newRow("whole") << int(VYX_SAVE_COMPRESS) << false;
    // The same flags as in the first row, so only the damaged offset makes the difference.
    QTest::newRow("whole, repaired file") << 14 << true;
}

// A page whose dictionary is nested deeper than MuPDF's parser goes (other readers take it) beside a normal page:
// the normal page's change is saved, appended or written whole, and the unreadable page stays as the file had it.
void tst_DocumentSave::unreadableObjectsAreKept()
{
    QFETCH(int, flags);
    QFETCH(bool, repaired);
    const QByteArray text = "BT /F1 14 Tf 72 700 Td (Readable page) Tj ET";
    // Left without its closing >> so that the readable page can end there, while the unreadable
    // one first adds its /Junk entry. Both pages use the same content stream and font.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> "
                            ">> /Contents 4 0 R";
    // An array nested 300 deep. The text is the whole object, from its number to endobj, so that
    // the saved file can be searched for exactly these bytes.
    const QByteArray unreadable = "5 0 obj\n" + page + " /Junk " + QByteArray(300, '[') + QByteArray(300, ']') +
                                  " >>\nendobj";
    // The row's name keeps the files apart in the shared folder: "whole, repaired file" gives
    // unreadable-whole,-repaired-file.pdf.
    const QString name = QStringLiteral("unreadable-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-');
    // The list holds the bodies of objects 1 to 6 in order. For object 5, mid(8, size - 15) cuts
    // off the 8 bytes of "5 0 obj\n" in front and the 7 of "\nendobj" behind.
    QString source = PdfFixtures::writeRaw(
        m_dir.path(), name,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", page + " >>",
         "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
         unreadable.mid(8, unreadable.size() - 15), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    QVERIFY(!source.isEmpty());
    // Confirms that the fixture writer wraps the body in the same way, otherwise the search in the
    // saved file would mean nothing.
    QVERIFY(contents(source).contains(unreadable));
    if (repaired) {
        QByteArray bytes = contents(source);
        // Ten is the length of the word and its line break, so at stands on the first digit. The
        // digits up to the next line break are replaced: "startxref\n742\n" becomes
        // "startxref\n12\n".
        const qsizetype at = bytes.lastIndexOf("startxref\n") + 10;
        bytes.replace(at, bytes.indexOf('\n', at) - at, "12");
        QVERIFY(writeFile(source, bytes));
    }
    DocumentPtr doc = openDocument(source);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 2);
    // The page must be unreadable from the start, or the case would not test what it is for.
    QVERIFY(!doc->pageAt(1)->parse());
    QCOMPARE(addHighlight(doc.get(), 0, 700), 1);
    const QString target = m_dir.filePath(QStringLiteral("saved-") + name);
    IDocumentSave *saver = VYX_CreateDocumentSave();
    QVERIFY(saver->init(doc.get(), flags));
    QCOMPARE(saver->save(target.toUtf8().constData(), nullptr, nullptr), 1);
    saver->release();
    doc.reset();

    QCOMPARE(PdfFixtures::qpdfProblems(target), QString());
    QVERIFY(contents(target).contains(unreadable));
    DocumentPtr reopened = openDocument(target);
    QVERIFY(reopened);
    QCOMPARE(reopened->getPageCount(), 2);
    QVERIFY(reopened->pageAt(0)->parse());
    QCOMPARE(reopened->pageAt(0)->getAnnotList()->count(), 1);
    // Still unreadable after the save: the page was carried over as it was, neither mended nor
    // dropped.
    QVERIFY(!reopened->pageAt(1)->parse());
}

void tst_DocumentSave::copyTakesTheNameWhole_data()
{
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("error");
    // A name of 255 bytes leaves no room for the dot, marker and tail that a save file adds to its
    // target's name, so the copy has to manage without simply lengthening it.
    QTest::newRow("replaced, name of 255 bytes") << 255 << true << true << int(VYX_SAVE_ERROR_NONE);
    QTest::newRow("free name of 255 bytes") << 255 << false << false << int(VYX_SAVE_ERROR_NONE);
    // Without replace an existing target must stop the copy and keep its contents.
    QTest::newRow("name taken") << 20 << true << false << int(VYX_SAVE_ERROR_OTHER);
    QTest::newRow("name of 256 bytes") << 256 << false << true << int(VYX_SAVE_ERROR_NAME_TOO_LONG);
}

void tst_DocumentSave::copyTakesTheNameWhole()
{
    QFETCH(int, nameBytes);
    QFETCH(bool, targetExists);
    QFETCH(bool, replace);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    QVERIFY(writeFile(source, QByteArray(200000, 'x')));
    // Builds a name of exactly nameBytes bytes in UTF-8, where U+00E9 takes two. For 255: 251 / 2
    // gives 125 of them (250 bytes), the remainder 1 adds an "a", and ".pdf" adds 4. For 256 it is
    // 126 of them and no "a".
    const QString name = QString((nameBytes - 4) / 2, QChar(0xe9)) + QString((nameBytes - 4) % 2, QLatin1Char('a')) +
                         QStringLiteral(".pdf");
    // Holds only where file names are encoded as UTF-8; in another encoding the byte counts of the
    // rows would be wrong.
    QCOMPARE(QFile::encodeName(name).size(), nameBytes);
    const QString target = dir.filePath(name);
    if (targetExists)
        QVERIFY(writeFile(target, "the other one"));

    // Cleared so that the EEXIST expected below cannot be left over from an earlier call.
    errno = 0;
    QCOMPARE(VYX_CopyFileTo(source, target, replace), error);
    if (error == VYX_SAVE_ERROR_NONE)
        QCOMPARE(contents(target), contents(source));
    else if (targetExists)
        QCOMPARE(errno, EEXIST);
    if (targetExists && error != VYX_SAVE_ERROR_NONE)
        QCOMPARE(contents(target), QByteArray("the other one"));
    // The source always counts as one. A target that was there before or was just made is the
    // second; in the row of 256 bytes there is none, so 1 remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), targetExists || !error ? 2 : 1);
    QVERIFY(saveFilesIn(dir.path()).isEmpty());
}

void tst_DocumentSave::replacingKeepsOwnerAndGroup_data()
{
    QTest::addColumn<bool>("copy");     // VYX_CopyFileTo, else a save of the document
    QTest::addColumn<bool>("asMember"); // by a member of the file's group, in a folder whose group new files take
    QTest::newRow("save, superuser") << false << false;
    QTest::newRow("copy, superuser") << true << false;
    QTest::newRow("save, member of the group") << false << true;
    QTest::newRow("copy, member of the group") << true << true;
}

// The file that replaces another stays its owner's and its group's: the superuser gives it back to the owner; a
// member of the file's group keeps at least the group, not the one it made the file with.
void tst_DocumentSave::replacingKeepsOwnerAndGroup()
{
    QFETCH(bool, copy);
    QFETCH(bool, asMember);
    if (::geteuid() != 0)
        QSKIP("only the superuser makes files of other users and saves as another user");
    // Bare numbers are enough, as chown() and the identity calls need no accounts behind them.
    constexpr uid_t owner = 65534;
    constexpr gid_t group = 65534;
    constexpr uid_t member = 1;
    constexpr gid_t memberGroup = 1;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QCOMPARE(::chown(folder.constData(), 0, memberGroup), 0);
    // The 02000 bit makes new files take the folder's group, here 1. A save that did nothing about
    // the group would thus leave 1 where the file had 65534. The folder is writable for everybody,
    // so the member can create and rename files in it.
    QCOMPARE(::chmod(folder.constData(), 02777), 0);
    const QString path = PdfFixtures::writePages(dir.path(), QStringLiteral("doc.pdf"), PdfFixtures::numberedPages(2));
    const QString source = PdfFixtures::writePages(dir.path(), QStringLiteral("source.pdf"), PdfFixtures::numberedPages(3));
    const QByteArray native = QFile::encodeName(path);
    QCOMPARE(::chown(native.constData(), owner, group), 0);
    // 0664 lets the group write, which the member needs in order to be allowed to replace the file
    // at all; 0640 is enough for the superuser.
    QCOMPARE(::chmod(native.constData(), asMember ? 0664 : 0640), 0);
    DocumentPtr doc = openDocument(path);
    QVERIFY(doc);
    QVERIFY(doc->setTitle("kept"));

    int result = -1;
    {
        // Optional, so that the identity is taken in the member rows only. The block ends it right
        // after the call, and the checks below run as the superuser again.
        std::optional<FileIdentity> identity;
        if (asMember) {
            // User 1 with the file's own group as file system group, and so a member of it for
            // this thread.
            identity.emplace(member, group);
            QVERIFY(identity->active());
        }
        result = copy ? VYX_CopyFileTo(source, path, true) : save(doc.get(), path);
    }
    // The two calls report success differently: the copy with the error code for none, the save
    // with 1.
    QCOMPARE(result, copy ? int(VYX_SAVE_ERROR_NONE) : 1);
    struct stat after;
    QCOMPARE(::stat(native.constData(), &after), 0);
    // Only a privileged process can give a file to another user, so after the member's save the
    // new file belongs to the member, uid 1; the superuser's belongs to 65534 again.
    QCOMPARE(after.st_uid, asMember ? member : owner);
    QCOMPARE(after.st_gid, group);
    // 07777 compares the set-id and sticky bits too, so an extra bit picked up from the folder
    // would show.
    QCOMPARE(after.st_mode & 07777, mode_t(asMember ? 0664 : 0640));
    if (copy)
        QCOMPARE(contents(path), contents(source));
    else
        QCOMPARE(openDocument(path)->getTitle(), QByteArray("kept"));
    QVERIFY(saveFilesIn(dir.path()).isEmpty());
}

// Supplies main() for the class. The include after it is needed because a class with Q_OBJECT is
// defined in a .cpp file, and the code that moc generates must be compiled where the class is
// visible.
VYX_TEST_GUILESS_MAIN(tst_DocumentSave)
#include "tst_documentsave.moc"
