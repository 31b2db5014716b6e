/*
 * Runs ZipCompress with the real 7zz program, and with a small shell script or a path that does
 * not exist where a certain output or a failed start is wanted. A typical slot attaches signal
 * spies, calls Compress or Uncompress and then lets the event loop turn until ToOperationFinished
 * arrives, because the work is done by a separate process. The spies have to exist before the
 * call, or early signals would be missed. All files lie in temporary directories.
 */
#include "app/zipcompress.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_ZipCompress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void packsAndUnpacksFolder();
    void dashNamesAreNotSwitches();
    void damagedArchiveFailsAndLosesNothing();
    void progressFromOutput_data();
    void progressFromOutput();
    void missingToolReportsFailure();
    void deletesItselfWhenAsked();

private:
    static void writeFile(const QString &path, const QByteArray &data);
    static QByteArray readFile(const QString &path);
};

void tst_ZipCompress::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A skip in initTestCase skips the whole class, so the slots that use a script or a missing
    // program do not run either.
    if (!QFile::exists(ZipCompress::defaultProgram()))
        QSKIP("7zz is not installed");
}

// QVERIFY returns only from this helper, so the calling slot carries on after a failure, though
// the test is marked as failed. The data is flushed when file goes out of scope, which is before
// any tool is started on it.
void tst_ZipCompress::writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray tst_ZipCompress::readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_ZipCompress::packsAndUnpacksFolder()
{
    QTemporaryDir dir;
    QByteArray big(2 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    writeFile(dir.filePath(QStringLiteral("stickers/big.bin")), big);
    // The space in the name and the nested folder must survive both ways, so the paths may not be
    // split or flattened.
    writeFile(dir.filePath(QStringLiteral("stickers/faces/smile name.svg")), "<svg/>");

    ZipCompress packer;
    QSignalSpy started(&packer, &ZipCompress::ToOperationStarted);
    QSignalSpy progress(&packer, &ZipCompress::ToProgressUpdate);
    QSignalSpy finished(&packer, &ZipCompress::ToOperationFinished);
    packer.Compress(dir.filePath(QStringLiteral("stickers.zip")), dir.filePath(QStringLiteral("stickers")));
    QVERIFY(finished.wait(30000));
    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QCOMPARE(finished.first().at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
    QVERIFY(!progress.isEmpty());
    // Progress is reported as a fraction from 0 to 1, not as a percentage.
    for (const QList<QVariant> &signal : std::as_const(progress)) {
        const double value = signal.first().toDouble();
        QVERIFY(value >= 0.0 && value <= 1.0);
    }

    ZipCompress unpacker;
    QSignalSpy unpacked(&unpacker, &ZipCompress::ToOperationFinished);
    const QString target = dir.filePath(QStringLiteral("out"));
    unpacker.Uncompress(dir.filePath(QStringLiteral("stickers.zip")), target);
    QVERIFY(unpacked.wait(30000));
    QCOMPARE(unpacked.first().at(0).toInt(), 0);
    // The archive holds the packed folder itself, so its content appears one level down, under
    // out/stickers. The target folder did not exist before.
    QCOMPARE(readFile(target + QStringLiteral("/stickers/big.bin")), big);
    QCOMPARE(readFile(target + QStringLiteral("/stickers/faces/smile name.svg")), QByteArray("<svg/>"));

    // Unpacking again over the same files must not stop on a question.
    ZipCompress again;
    QSignalSpy againFinished(&again, &ZipCompress::ToOperationFinished);
    again.Uncompress(dir.filePath(QStringLiteral("stickers.zip")), target);
    QVERIFY(againFinished.wait(30000));
    QCOMPARE(againFinished.first().at(0).toInt(), 0);
}

void tst_ZipCompress::dashNamesAreNotSwitches()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("-src/a.txt")), "dash");
    const QString previous = QDir::currentPath();
    // An absolute path would begin with a slash and hide the leading dash. Relative names need the
    // working directory to be the temporary one, since "-r.zip" and "-src" must reach the tool in
    // a form it does not read as switches.
    QDir::setCurrent(dir.path());
    ZipCompress packer;
    QSignalSpy finished(&packer, &ZipCompress::ToOperationFinished);
    packer.Compress(QStringLiteral("-r.zip"), QStringLiteral("-src"));
    // The result is stored and checked only after the working directory is restored. A QVERIFY
    // here would return early on failure and leave the later slots in a deleted directory.
    const bool done = finished.wait(30000);
    QDir::setCurrent(previous);
    QVERIFY(done);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("-r.zip"))));
}

void tst_ZipCompress::damagedArchiveFailsAndLosesNothing()
{
    QTemporaryDir dir;
    // Starts with the signature of a ZIP entry, but no valid entry follows, so the file must be
    // refused for its content.
    writeFile(dir.filePath(QStringLiteral("bad.zip")), "PK\x03\x04 this is not really an archive");
    writeFile(dir.filePath(QStringLiteral("out/keep.txt")), "keep");
    ZipCompress unpacker;
    QSignalSpy finished(&unpacker, &ZipCompress::ToOperationFinished);
    unpacker.Uncompress(dir.filePath(QStringLiteral("bad.zip")), dir.filePath(QStringLiteral("out")));
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().at(0).toInt() != 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("out/keep.txt"))), QByteArray("keep"));
    // keep.txt must be the only entry: a failed run may leave no partly unpacked files beside it.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

void tst_ZipCompress::progressFromOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QList<double>>("expected");
    // The number before the first percent sign is divided by 100, so 5 gives 0.05. Rows with an
    // empty list expect no signal at all.
    QTest::newRow("five percent") << QByteArray("  5% 1 + a.bin") << QList<double>{0.05};
    QTest::newRow("done") << QByteArray("100%") << QList<double>{1.0};
    QTest::newRow("first of several") << QByteArray(" 12% a\n 40% b\n") << QList<double>{0.12};
    QTest::newRow("no percent sign") << QByteArray("Everything is Ok") << QList<double>{};
    QTest::newRow("percent without number") << QByteArray("ratio %") << QList<double>{};
    // This number does not fit a 32-bit integer. Unlike the rows without a number, it still
    // expects one signal, with the value 0.
    QTest::newRow("number too large") << QByteArray("99999999999%") << QList<double>{0.0};
}

void tst_ZipCompress::progressFromOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QList<double>, expected);
    QTemporaryDir dir;
    // A stand-in tool that prints one chunk and ends.
    const QString tool = dir.filePath(QStringLiteral("fake7zz"));
    // The output is an argument of printf and not its format, so percent signs are printed as they
    // are. It stands in single quotes, so a row may not contain one.
    writeFile(tool, "#!/bin/sh\nprintf '%s' '" + output + "'\n");
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ZipCompress zip;
    zip.setProgram(tool);
    QSignalSpy progress(&zip, &ZipCompress::ToProgressUpdate);
    QSignalSpy finished(&zip, &ZipCompress::ToOperationFinished);
    // a.zip does not exist; the script ignores its arguments, so only its output counts.
    zip.Uncompress(dir.filePath(QStringLiteral("a.zip")), dir.path());
    QVERIFY(finished.wait(30000));
    QList<double> values;
    for (const QList<QVariant> &signal : std::as_const(progress))
        values << signal.first().toDouble();
    QCOMPARE(values, expected);
}

void tst_ZipCompress::missingToolReportsFailure()
{
    QTemporaryDir dir;
    ZipCompress zip;
    zip.setProgram(dir.filePath(QStringLiteral("no-such-7zz")));
    QSignalSpy started(&zip, &ZipCompress::ToOperationStarted);
    QSignalSpy finished(&zip, &ZipCompress::ToOperationFinished);
    // Has to be registered before the call that logs the warning; the test also fails if the
    // warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("7zip cannot start")));
    zip.Compress(dir.filePath(QStringLiteral("a.zip")), dir.path());
    // Polls the count and does not use wait(), which would miss a signal sent before Compress
    // returned. A failed start still has to finish once, with -1 and CrashExit, and without a
    // started signal.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(started.size(), 0);
    QCOMPARE(finished.first().at(0).toInt(), -1);
    QCOMPARE(finished.first().at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.zip"))));
}

void tst_ZipCompress::deletesItselfWhenAsked()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("src/a.txt")), "a");
    // The QPointer turns null when the object is destroyed, which makes the self-deletion visible.
    QPointer<ZipCompress> normal = new ZipCompress(true, this);
    QSignalSpy finished(normal.data(), &ZipCompress::ToOperationFinished);
    normal->Compress(dir.filePath(QStringLiteral("a.zip")), dir.filePath(QStringLiteral("src")));
    QVERIFY(finished.wait(30000));
    // The object may outlive its finished signal by a turn of the event loop, so the check is
    // repeated for a while.
    QTRY_VERIFY(normal.isNull());

    // An object whose program never starts must delete itself as well, or each failed start would
    // leave one behind.
    QPointer<ZipCompress> failing = new ZipCompress(true, this);
    failing->setProgram(dir.filePath(QStringLiteral("no-such-7zz")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("7zip cannot start")));
    failing->Compress(dir.filePath(QStringLiteral("b.zip")), dir.filePath(QStringLiteral("src")));
    QTRY_VERIFY(failing.isNull());
}

VYX_TEST_GUILESS_MAIN(tst_ZipCompress)
#include "tst_zipcompress.moc"
