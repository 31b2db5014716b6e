/*
 * Follows an update through its stages: the signed offer is checked, then the downloaded file, and
 * then the package is unpacked into a staging folder beside the program folder. A separate
 * relaunch tool waits for the running program to end, swaps the folders and starts the new
 * version. The programs here are small shell scripts that write their version into a marker file,
 * so the marker tells which version ran, if any did. The tests also list the install folder
 * afterwards to see that no staging folder stays behind.
 */
#include <update/updateinstaller.h>
#include <update/updateverifier.h>

#include "support/ed25519key.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestKey = testsupport::Ed25519Key;

namespace {

// Creates missing parent folders, so callers can name a deep path directly. A short write counts
// as failure.
bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

// A missing file reads as empty, which lets a polling check call this before the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For "v2" the script runs echo v2 > '<marker>'. The quotes allow spaces in the path, but not a
// single quote. echo adds a newline, which readers of the marker trim.
QByteArray programScript(const QString &version, const QString &marker)
{
    return "#!/bin/sh\necho " + version.toLatin1() + " > '" + marker.toLocal8Bit() + "'\n";
}

} // namespace

class tst_Update : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verifyOffer_data();
    void verifyOffer();
    void verifyFile_data();
    void verifyFile();
    void install_data();
    void install();
    void withdrawInstall();
    void relaunchLeavesNoStaging_data();
    void relaunchLeavesNoStaging();

private:
    // Signs the rows in verifyOffer_data() and supplies the public key in verifyOffer(), so both
    // must use this one object.
    TestKey m_key;
};

void tst_Update::verifyOffer_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("noKey");
    QTest::addColumn<bool>("valid");

    const QString digest = QString::fromLatin1(QCryptographicHash::hash("pkg", QCryptographicHash::Sha256).toHex());
    // The signed text is version, size, digest and type, joined by newlines with none at the end:
    // 2.0.0, 1234, the hex digest, 0. A change to this layout in verifyOffer() has to be repeated
    // here.
    const QString signature = m_key.sign("2.0.0\n1234\n" + digest.toLatin1() + "\n0");
    const QString forced = m_key.sign("2.0.0\n1234\n" + digest.toLatin1() + "\n101");
    TestKey other;
    QTest::newRow("signed") << "2.0.0" << qint64(1234) << digest << 0 << signature << false << true;
    QTest::newRow("signed forced") << "2.0.0" << qint64(1234) << digest << 101 << forced << false << true;
    // The signature was made over the lower-case digest, so this passes only if the case is evened
    // out before the check.
    QTest::newRow("digest in capitals") << "2.0.0" << qint64(1234) << digest.toUpper() << 0 << signature << false
                                        << true;
    // From here single fields are changed while the signature stays the same, which shows that
    // each of them is covered by it.
    QTest::newRow("other version") << "2.0.1" << qint64(1234) << digest << 0 << signature << false << false;
    QTest::newRow("other size") << "2.0.0" << qint64(1235) << digest << 0 << signature << false << false;
    QTest::newRow("other digest") << "2.0.0" << qint64(1234) << QString(64, QLatin1Char('0')) << 0 << signature << false
                                  << false;
    // The type is covered in both directions: an optional offer can't be turned into a forced one,
    // nor the other way round.
    QTest::newRow("made forced after signing")
        << "2.0.0" << qint64(1234) << digest << 101 << signature << false << false;
    QTest::newRow("made optional after signing") << "2.0.0" << qint64(1234) << digest << 0 << forced << false << false;
    QTest::newRow("signed without the type")
        << "2.0.0" << qint64(1234) << digest << 0 << m_key.sign("2.0.0\n1234\n" + digest.toLatin1()) << false << false;
    QTest::newRow("another key") << "2.0.0" << qint64(1234) << digest << 0
                                 << other.sign("2.0.0\n1234\n" + digest.toLatin1() + "\n0") << false << false;
    QTest::newRow("not Base64") << "2.0.0" << qint64(1234) << digest << 0 << "%%" << false << false;
    // Passes builtInPublicKey() instead of the test's key. The signature itself is the one
    // accepted in the first row, so the key alone makes this fail.
    QTest::newRow("no key built in") << "2.0.0" << qint64(1234) << digest << 0 << signature << true << false;
}

void tst_Update::verifyOffer()
{
    QFETCH(QString, version);
    QFETCH(qint64, size);
    QFETCH(QString, digest);
    QFETCH(int, type);
    QFETCH(QString, signature);
    QFETCH(bool, noKey);
    QTEST(vyxupdate::verifyOffer(noKey ? vyxupdate::builtInPublicKey() : m_key.publicKey(), version, size, digest, type,
                                 signature),
          "valid");
}

void tst_Update::verifyFile_data()
{
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<bool>("valid");
    const QByteArray content(300000, 'x');
    QByteArray changed = content;
    // Changed in the middle and with the length kept, so neither the size nor a look at the start
    // or the end would reveal it.
    changed[150000] = 'y';
    QTest::newRow("same") << content << true;
    QTest::newRow("one byte changed") << changed << false;
    // The first 300000 bytes are the expected ones, so a check that read no further than the
    // announced size would accept this file.
    QTest::newRow("one byte more") << content + 'x' << false;
}

void tst_Update::verifyFile()
{
    QFETCH(QByteArray, onDisk);
    const QByteArray content(300000, 'x');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("upgrade.tar.gz"));
    QVERIFY(writeFile(path, onDisk));
    // Computed from the expected content and not from the file, as the digest in an offer would
    // be.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QTEST(vyxupdate::verifyFile(path, content.size(), digest), "valid");
}

void tst_Update::install_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    QTest::newRow("swapped and restarted") << "good" << 0;
    QTest::newRow("program folder missing") << "no folder" << -5;
    QTest::newRow("package without the tool") << "no tool" << -4;
    QTest::newRow("not a package") << "garbage" << -101;
    QTest::newRow("an earlier try left its staging folder") << "leftover" << 0;
}

void tst_Update::install()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString programDir = dir.filePath(QStringLiteral("install/corvandell"));
    // Kept outside the install folder, so it does not appear when that folder is listed.
    const QString marker = dir.filePath(QStringLiteral("started.txt"));
    // Without this write even the parent folder is missing, which is why the last check expects an
    // empty list for that row.
    if (kind != QLatin1String("no folder"))
        QVERIFY(writeFile(programDir + QStringLiteral("/corvandell-pdf"), programScript("v1", marker), true));
    // Holds v0, so the marker would show it if the old staging folder were used in place of the
    // new package.
    if (kind == QLatin1String("leftover"))
        QVERIFY(writeFile(dir.filePath(QStringLiteral("install/.corvandell.update-1234/corvandell/corvandell-pdf")),
                          programScript("v0", marker), true));

    // The new version, packed as the release packs it: a gzip tar of the program folder.
    const QString build = dir.filePath(QStringLiteral("build/corvandell"));
    QVERIFY(writeFile(build + QStringLiteral("/corvandell-pdf"), programScript("v2", marker), true));
    // The old version has no such file, so finding it later shows that the whole folder was
    // replaced and not just the program.
    QVERIFY(writeFile(build + QStringLiteral("/data.txt"), "new data"));
    if (kind != QLatin1String("no tool")) {
        QDir().mkpath(build + QStringLiteral("/Upgrader"));
        QVERIFY(QFile::copy(QStringLiteral(RELAUNCH_TOOL), build + QStringLiteral("/Upgrader/relaunch")));
    }
    const QString package = dir.filePath(QStringLiteral("upgrade.tar.gz"));
    if (kind == QLatin1String("garbage")) {
        QVERIFY(writeFile(package, "not a tar file"));
    } else {
        // -C makes the names in the archive start with corvandell/, with no temporary path in
        // front.
        QCOMPARE(QProcess::execute(QStringLiteral("tar"),
                                   {QStringLiteral("-czf"), package, QStringLiteral("-C"),
                                    dir.filePath(QStringLiteral("build")), QStringLiteral("corvandell")}),
                 0);
    }

    // Stands in for the running program: the tool waits for it to end.
    QProcess program;
    // cat without arguments runs until its input is closed, so the test decides when the program
    // ends.
    program.start(QStringLiteral("cat"));
    QVERIFY(program.waitForStarted());
    // Has to return while the program is still running: its input is closed only on the next line,
    // so waiting for its end in here would never finish.
    QTEST(vyxupdate::install(package, programDir, QStringLiteral("corvandell-pdf"), program.processId()), "result");
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished());

    // Hidden entries are included because the names of staging folders start with a dot. This list
    // is used only for the failing rows; after a successful install the tool may still be at work.
    const QStringList beside =
        QDir(dir.filePath(QStringLiteral("install"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (kind == QLatin1String("good") || kind == QLatin1String("leftover")) {
        // Polled, since the relaunch tool swaps and starts in its own process after install() has
        // returned.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marker).trimmed(), QByteArray("v2"), 10000);
        QCOMPARE(readFile(programDir + QStringLiteral("/data.txt")), QByteArray("new data"));
        // Checked after the marker and polled too, because the new version may start before the
        // staging folder is gone.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.filePath(QStringLiteral("install")))
                                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                                  QStringList{QStringLiteral("corvandell")}, 10000);
    } else {
        // Nothing is left beside the untouched program folder.
        QCOMPARE(beside,
                 kind == QLatin1String("no folder") ? QStringList() : QStringList{QStringLiteral("corvandell")});
        // No marker means that neither the old nor the new version was started.
        QVERIFY(!QFile::exists(marker));
    }
}

void tst_Update::withdrawInstall()
{
    QTemporaryDir dir;
    const QString install = dir.filePath(QStringLiteral("install"));
    const QString programDir = install + QStringLiteral("/corvandell");
    QVERIFY(writeFile(programDir + QStringLiteral("/corvandell-pdf"), "old"));
    QVERIFY(writeFile(install + QStringLiteral("/.corvandell.update-1/corvandell/corvandell-pdf"), "new"));
    QVERIFY(writeFile(install + QStringLiteral("/.corvandell.update-2/corvandell/corvandell-pdf"), "new"));
    // Differs from the staging names only in the program's name, and must survive.
    QVERIFY(writeFile(install + QStringLiteral("/.other.update-1/keep"), "another program's"));
    QVERIFY(writeFile(install + QStringLiteral("/notes.txt"), "the user's"));
    vyxupdate::withdrawInstall(programDir);
    // Sorted by name, as the comparison depends on the order. Both staging folders of this program
    // are gone and everything else is still there.
    QCOMPARE(QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{".other.update-1", "corvandell", "notes.txt"}));
    QCOMPARE(readFile(programDir + QStringLiteral("/corvandell-pdf")), QByteArray("old"));
}

void tst_Update::relaunchLeavesNoStaging_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    // The program is in place but its staging folder is gone, as after withdrawInstall(). The next
    // row is the reverse.
    QTest::newRow("install withdrawn") << "withdrawn" << 5;
    QTest::newRow("program folder gone") << "no program" << 2;
}

// The relaunch tool run as the installer runs it, for a program that has already ended.
void tst_Update::relaunchLeavesNoStaging()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString install = dir.filePath(QStringLiteral("install"));
    const QString programDir = install + QStringLiteral("/corvandell");
    const QString staging = install + QStringLiteral("/.corvandell.update-1");
    const QString marker = dir.filePath(QStringLiteral("started.txt"));
    if (kind != QLatin1String("no program"))
        QVERIFY(writeFile(programDir + QStringLiteral("/corvandell-pdf"), programScript("v1", marker), true));
    if (kind != QLatin1String("withdrawn"))
        QVERIFY(writeFile(staging + QStringLiteral("/corvandell/corvandell-pdf"), programScript("v2", marker), true));
    QVERIFY(QDir().mkpath(install));

    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted());
    // Read while the process is known, because processId() returns 0 once it has finished.
    const qint64 pid = ended.processId();
    // Also collects the child's exit status, so it does not linger as a zombie that the tool could
    // take for a running program.
    QVERIFY(ended.waitForFinished());

    // The arguments are the process to wait for, the program folder, the new folder inside the
    // staging folder, and the name of the executable to start.
    QTEST(QProcess::execute(QStringLiteral(RELAUNCH_TOOL),
                            {QString::number(pid), programDir, staging + QStringLiteral("/corvandell"),
                             QStringLiteral("corvandell-pdf")}),
          "status");
    // Needs no polling: execute() returns only after the tool has ended.
    const QStringList beside = QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // With no program folder, the whole staging folder must go and not just the new version in it,
    // leaving the install folder empty.
    QCOMPARE(beside, kind == QLatin1String("withdrawn") ? QStringList{QStringLiteral("corvandell")} : QStringList());
    QVERIFY(!QFile::exists(marker));
}

VYX_TEST_MAIN(tst_Update)
#include "tst_update.moc"
