/*
 * Checks the bookkeeping of working copies, along with stamps of files, request numbers, PDF dates
 * and page ranges. A working copy lies in TempDir() under a prefix plus the MD5 of the user's
 * absolute path, and hash.json in the same folder maps that MD5 back to the path, with an optional
 * stamp of size and time. Asking for a copy's name already writes the map, so many cases call
 * PrefixFilePath() just to fill it. init() clears the folder before each case; initTestCase() must
 * have switched to test locations by then.
 */
#include "app/pdfcommon.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {

// Computed here independently of PdfCommon, so that the names of copies and the keys of the map
// are pinned to this exact form.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A missing file also reads as empty, so cases that care about the difference check for existence
// or for known content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Opening with ReadWrite does not truncate, so the time changes while size and content stay.
// fileStampFollowsTheFile() relies on this.
bool setModified(const QString &path, qint64 msecs)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs), QFileDevice::FileModificationTime);
}

// A missing or broken map gives an empty object, which makes the lookups that follow fail instead
// of crash.
QJsonObject hashMap()
{
    return QJsonDocument::fromJson(readAll(PdfCommon::TempDir() + QStringLiteral("hash.json"))).object();
}

} // namespace

// The offset column's mark of a date without relation to UTC, read as local time.
constexpr int kLocal = 1 << 30;

class tst_PdfCommon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode gives QStandardPaths separate locations. It has to be on before the first init(),
    // which deletes the whole of TempDir().
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QDir(PdfCommon::TempDir()).removeRecursively();
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
    }

    // Every save records its copy and stamp again: an unchanged map is left as it is (each rewrite is flushed to
    // disk); a change is written. The map is put back in compact form between the calls: a rewrite indents it.
    void hashFileRewrittenOnlyOnChange()
    {
        const QString hash = PdfCommon::TempDir() + QStringLiteral("hash.json");
        const QString file = QStringLiteral("/home/user/c.pdf");
        PdfCommon::PrefixFilePath(file, PdfCommon::SavePrefix);
        const PdfCommon::FileStamp stamp{100, 1700000000000};
        PdfCommon::SetCopyStamp(file, stamp);
        const QByteArray compact = QJsonDocument::fromJson(readAll(hash)).toJson(QJsonDocument::Compact);
        // Guards the comparisons below: had the map not been written, empty content would equal
        // empty content and prove nothing.
        QVERIFY(compact.contains("c.pdf"));
        writeAll(hash, compact);
        PdfCommon::PrefixFilePath(file, PdfCommon::SavePrefix);
        PdfCommon::SetCopyStamp(file, stamp);
        QCOMPARE(readAll(hash), compact);
        QCOMPARE(PdfCommon::CopyStamp(file).size, stamp.size);
        // One byte more at the same time is already a different stamp and must reach the disk.
        PdfCommon::SetCopyStamp(file, PdfCommon::FileStamp{101, 1700000000000});
        QVERIFY(readAll(hash) != compact);
        QCOMPARE(PdfCommon::CopyStamp(file).size, qint64(101));
    }

    void hashFileExactContent()
    {
        const QString a = QStringLiteral("/home/user/b.pdf");
        const QString b = QStringLiteral("/home/user/a.pdf");
        const QString copy = PdfCommon::PrefixFilePath(a, PdfCommon::SavePrefix);
        QCOMPARE(copy, PdfCommon::TempDir() + QStringLiteral(".@qmu_") + md5(a));
        QCOMPARE(PdfCommon::PrefixFilePath(a, PdfCommon::SavePrefix), copy);
        PdfCommon::PrefixFilePath(b, PdfCommon::AutoSavePrefix);

        // JSON objects list their members sorted by key, so the order of the two MD5 values
        // decides the order in the file, not the order of the calls.
        QStringList keys = {md5(a), md5(b)};
        keys.sort();
        const QJsonObject expectedMap{{md5(a), a}, {md5(b), b}};
        // The text is built by hand to pin the four-space indentation and the final line feed as
        // well as the content.
        const QByteArray expected = "{\n    \"" + keys.at(0).toUtf8() + "\": \"" +
                                    expectedMap.value(keys.at(0)).toString().toUtf8() + "\",\n    \"" +
                                    keys.at(1).toUtf8() + "\": \"" + expectedMap.value(keys.at(1)).toString().toUtf8() +
                                    "\"\n}\n";
        QCOMPARE(readAll(PdfCommon::TempDir() + QStringLiteral("hash.json")), expected);
    }

    // A disk that refuses the rewrite leaves the map as it was, never empty or cut: it is what leads each working
    // copy back to its file at close and at the next start.
    void refusedRewriteKeepsTheMap()
    {
        const QString hash = PdfCommon::TempDir() + QStringLiteral("hash.json");
        PdfCommon::PrefixFilePath(QStringLiteral("/tmp/first.pdf"), PdfCommon::SavePrefix);
        const QByteArray before = readAll(hash);
        QVERIFY(!before.isEmpty());
        // By default, writing past the file size limit kills the process with SIGXFSZ. Ignoring
        // the signal makes the write fail with an error, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Eight bytes of headroom cannot hold another member, whose key alone has 32 digits, so
        // the rewrite is bound to fail.
        small.rlim_cur = before.size() + 8;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        PdfCommon::PrefixFilePath(QStringLiteral("/tmp/a second file with a longer name.pdf"), PdfCommon::SavePrefix);
        // The limit counts for every file the process writes, so it is lifted before anything else
        // is done.
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(readAll(hash), before);
        QCOMPARE(PdfCommon::FilePathRmPrefix(PdfCommon::TempDir() + PdfCommon::SavePrefix + md5("/tmp/first.pdf"),
                                             PdfCommon::SavePrefix),
                 QStringLiteral("/tmp/first.pdf"));
    }

    void relativePathKeepsItsForm()
    {
        const QString relative = QStringLiteral("docs/../docs/x.pdf");
        const QString absolute = QDir::current().absoluteFilePath(QStringLiteral("docs/x.pdf"));
        const QString copy = PdfCommon::PrefixFilePath(relative, PdfCommon::SavePrefix);
        // The key comes from the absolute path with the .. resolved, so different spellings of one
        // file share a copy. The map keeps the path as the caller wrote it, and that form is
        // handed back.
        QVERIFY(copy.endsWith(md5(absolute)));
        QCOMPARE(hashMap().value(md5(absolute)).toString(), relative);
        QCOMPARE(PdfCommon::FilePathRmPrefix(copy, PdfCommon::SavePrefix), relative);
    }

    void concurrentUpdatesLoseNothing()
    {
        constexpr int perThread = 40;
        auto work = [](const QString &tag) {
            // Each call adds a member to the shared map. If reading and rewriting were not one
            // locked step, one thread would write back a map without the other's newest member.
            for (int i = 0; i < perThread; ++i)
                PdfCommon::PrefixFilePath(QStringLiteral("/data/%1/%2.pdf").arg(tag).arg(i), PdfCommon::SavePrefix);
        };
        QThread *one = QThread::create(work, QStringLiteral("one"));
        QThread *two = QThread::create(work, QStringLiteral("two"));
        one->start();
        two->start();
        // The time limit turns a deadlock into a failed check instead of an endless wait.
        QVERIFY(one->wait(60000));
        QVERIFY(two->wait(60000));
        delete one;
        delete two;
        const QJsonObject map = hashMap();
        // Two threads with 40 different paths each must leave exactly 80 members.
        QCOMPARE(map.size(), 2 * perThread);
        for (int i = 0; i < perThread; ++i) {
            QVERIFY(map.contains(md5(QStringLiteral("/data/one/%1.pdf").arg(i))));
            QVERIFY(map.contains(md5(QStringLiteral("/data/two/%1.pdf").arg(i))));
        }
    }

    void parseFileName_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("isCopy");
        QTest::newRow("save copy") << PdfCommon::SavePrefix << true;
        QTest::newRow("auto-save copy") << PdfCommon::AutoSavePrefix << true;
        QTest::newRow("no prefix") << QString() << false;
    }

    void parseFileName()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, isCopy);
        const QString file = QStringLiteral("/home/user/report.pdf");
        const QString path = prefix.isEmpty() ? file : PdfCommon::PrefixFilePath(file, prefix);
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // the check.
        bool flag = !isCopy;
        QCOMPARE(PdfCommon::ParseFileName(path, &flag), file);
        QCOMPARE(flag, isCopy);
        QCOMPARE(PdfCommon::ParseFileName(path, nullptr), file);
        // What prompts name it by: the user's file, also for a copy (a copy unknown to the map keeps its own name).
        QCOMPARE(PdfCommon::UserFileName(path), QStringLiteral("report.pdf"));
        // The MD5 of a path that was never recorded. The row without a prefix borrows SavePrefix,
        // so that here too the name looks like a copy's.
        const QString unknown = PdfCommon::TempDir() + (prefix.isEmpty() ? PdfCommon::SavePrefix : prefix) +
                                md5(QStringLiteral("/nowhere/known.pdf"));
        QCOMPARE(PdfCommon::UserFileName(unknown), QFileInfo(unknown).fileName());
    }

    void rmPrefixRejectsUnknownOrForgedEntries()
    {
        const QString forgedKey = md5(QStringLiteral("/somewhere/else.pdf"));
        // The key is the MD5 of one path while the value names another. A stored path counts only
        // if it hashes to its own key, so this member must not be followed.
        writeAll(PdfCommon::TempDir() + QStringLiteral("hash.json"),
                 QJsonDocument(QJsonObject{{forgedKey, QStringLiteral("/etc/passwd")}}).toJson());
        QCOMPARE(PdfCommon::FilePathRmPrefix(PdfCommon::TempDir() + PdfCommon::SavePrefix + forgedKey,
                                             PdfCommon::SavePrefix),
                 QString());
        // Here the map exists but lacks the key; further down the map itself is gone. Both give an
        // empty path.
        QCOMPARE(PdfCommon::FilePathRmPrefix(PdfCommon::TempDir() + PdfCommon::SavePrefix + md5(QStringLiteral("/x")),
                                             PdfCommon::SavePrefix),
                 QString());
        QFile::remove(PdfCommon::TempDir() + QStringLiteral("hash.json"));
        QCOMPARE(PdfCommon::FilePathRmPrefix(PdfCommon::TempDir() + PdfCommon::SavePrefix + forgedKey,
                                             PdfCommon::SavePrefix),
                 QString());
    }

    void isSaveFileExistRecords()
    {
        const QString file = QStringLiteral("/home/user/exists.pdf");
        QVERIFY(!PdfCommon::IsSaveFileExist(file, PdfCommon::SavePrefix));
        // The question alone records the file in the map, although the answer was no.
        QVERIFY(hashMap().contains(md5(file)));
        writeAll(PdfCommon::TempDir() + PdfCommon::SavePrefix + md5(file), "x");
        QVERIFY(PdfCommon::IsSaveFileExist(file, PdfCommon::SavePrefix));
    }

    void cleanUpKeepsOnlyKeysWithCopies()
    {
        const QString kept = QStringLiteral("/home/user/kept.pdf");
        const QString gone = QStringLiteral("/home/user/gone.pdf");
        const QString copy = PdfCommon::PrefixFilePath(kept, PdfCommon::AutoSavePrefix);
        // This file gets a map member but never a copy on disk, which is what makes the clean-up
        // drop it.
        const QString goneCopy = PdfCommon::PrefixFilePath(gone, PdfCommon::SavePrefix);
        writeAll(copy, "copy");
        PdfCommon::CleanUpTemp();
        const QJsonObject map = hashMap();
        QCOMPARE(map.keys(), QStringList{md5(kept)});
        QVERIFY(QFile::exists(copy));
        QVERIFY(!QFile::exists(goneCopy));
    }

    void copyStampIsKeptWithItsMember()
    {
        const QString file = QStringLiteral("/home/user/stamped.pdf");
        const QString other = QStringLiteral("/home/user/plain.pdf");
        // A map as older builds wrote it: plain path strings.
        writeAll(PdfCommon::TempDir() + QStringLiteral("hash.json"),
                 QJsonDocument(QJsonObject{{md5(file), file}, {md5(other), other}}).toJson());
        const QString copy = PdfCommon::TempDir() + PdfCommon::SavePrefix + md5(file);
        QCOMPARE(PdfCommon::FilePathRmPrefix(copy, PdfCommon::SavePrefix), file);
        // A member that is a plain string carries no stamp, and the path must still be found
        // through it.
        QVERIFY(PdfCommon::CopyStamp(file).isNull());

        PdfCommon::FileStamp stamp;
        // The size is beyond 32 bits, so a stamp cut to an int anywhere on its way through the
        // JSON would not compare equal.
        stamp.size = 123456789012;
        stamp.modified = 1717171717123;
        PdfCommon::SetCopyStamp(file, stamp);
        // With a stamp, the member turns from a string into an object holding the path. The other
        // file's member must keep its string form.
        const QJsonObject member = hashMap().value(md5(file)).toObject();
        QCOMPARE(member.value(QStringLiteral("path")).toString(), file);
        QCOMPARE(hashMap().value(md5(other)).toString(), other);
        QCOMPARE(PdfCommon::CopyStamp(file), stamp);
        QVERIFY(PdfCommon::CopyStamp(other).isNull());

        // Asking for the copy's name again, or parsing it, keeps the stamp and still finds the file.
        QCOMPARE(PdfCommon::PrefixFilePath(file, PdfCommon::SavePrefix), copy);
        QCOMPARE(PdfCommon::ParseFileName(copy, nullptr), file);
        QCOMPARE(PdfCommon::CopyStamp(file), stamp);
        // Without a copy on disk the clean-up would remove the member, and the stamp with it.
        writeAll(copy, "copy");
        PdfCommon::CleanUpTemp();
        QCOMPARE(hashMap().keys(), QStringList{md5(file)});
        QCOMPARE(PdfCommon::CopyStamp(file), stamp);

        // Setting a null stamp takes the stamp away and brings the member back to its plain string
        // form.
        PdfCommon::SetCopyStamp(file, PdfCommon::FileStamp());
        QCOMPARE(hashMap().value(md5(file)).toString(), file);
        QVERIFY(PdfCommon::CopyStamp(file).isNull());
    }

    void fileStampFollowsTheFile()
    {
        const QString file = PdfCommon::TempDir() + QStringLiteral("stamp.pdf");
        QVERIFY(PdfCommon::FileStampOf(file).isNull());
        writeAll(file, "12345");
        // The 250 milliseconds must show up in the stamp; one rounded to whole seconds would fail
        // below.
        QVERIFY(setModified(file, 1700000000250));
        const PdfCommon::FileStamp stamp = PdfCommon::FileStampOf(file);
        QCOMPARE(stamp.size, 5);
        QCOMPARE(stamp.modified, 1700000000250);
        // Same size, other time: another file.
        QVERIFY(setModified(file, 1700000001250));
        QVERIFY(PdfCommon::FileStampOf(file) != stamp);
    }

    void cleanUpRemovesWhatInterruptedSavesLeft()
    {
        const QString kept = QStringLiteral("/home/user/kept.pdf");
        const QString copy = PdfCommon::PrefixFilePath(kept, PdfCommon::SavePrefix);
        writeAll(copy, "copy");
        // Both names follow the pattern of an unfinished save: the copy's name, .vyxsave- and six
        // characters. Only the lock taken below tells the two apart.
        const QString stale = copy + QStringLiteral(".vyxsave-Ab12Cd");
        const QString running = copy + QStringLiteral(".vyxsave-Ef34Gh");
        writeAll(stale, "killed");
        writeAll(running, "still writing");
        // A rewrite of the map killed before its rename, and a damaged map kept aside.
        const QString mapLeftover = PdfCommon::TempDir() + QStringLiteral("hash.json.Xy12Zw");
        const QString mapAside = PdfCommon::TempDir() + QStringLiteral("hash.json.bad");
        writeAll(mapLeftover, "{");
        writeAll(mapAside, "not json");
        const int fd = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // The lock plays a save still in progress. flock() locks belong to the open file
        // description, so the clean-up's own attempt conflicts with this one even inside the same
        // process.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        PdfCommon::CleanUpTemp();
        ::close(fd);
        QVERIFY(!QFile::exists(stale));
        QVERIFY(!QFile::exists(mapLeftover));
        // The damaged map kept aside is the only record of what it held, so the clean-up leaves it
        // alone.
        QCOMPARE(readAll(mapAside), QByteArray("not json"));
        QFile::remove(mapAside);
        QCOMPARE(readAll(running), QByteArray("still writing"));
        QCOMPARE(readAll(copy), QByteArray("copy"));
        QCOMPARE(hashMap().keys(), QStringList{md5(kept)});
    }

    void damagedMapIsKeptAsideAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("keptAside");
        // This is valid JSON but not an object, so it is as useless for a map as the broken text
        // in the next row.
        QTest::newRow("array") << QByteArray("[1, 2]") << true;
        QTest::newRow("broken") << QByteArray("{\"a\": ") << true;
        // An empty file holds nothing worth keeping, so it is replaced without a .bad file.
        QTest::newRow("empty") << QByteArray() << false;
    }

    void damagedMapIsKeptAsideAndReplaced()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, keptAside);
        const QString hash = PdfCommon::TempDir() + QStringLiteral("hash.json");
        QFile::remove(hash + QStringLiteral(".bad"));
        writeAll(hash, content);
        PdfCommon::CleanUpTemp();
        // What the clean-up writes for a map without members: an object with nothing in it, again
        // with a final line feed.
        QCOMPARE(readAll(hash), QByteArray("{\n}\n"));
        QCOMPARE(QFile::exists(hash + QStringLiteral(".bad")), keptAside);
        if (keptAside)
            QCOMPARE(readAll(hash + QStringLiteral(".bad")), content);
    }

    // A map that is a link to a pipe is never read (that would wait for ever): the link goes aside, the pipe stays.
    void mapLinkedToAPipeIsKeptAside()
    {
        const QString hash = PdfCommon::TempDir() + QStringLiteral("hash.json");
        QTemporaryDir elsewhere;
        const QString pipe = elsewhere.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QFile::remove(hash);
        QFile::remove(hash + QStringLiteral(".bad"));
        // Opening a pipe for reading waits until someone opens it for writing, and here nobody
        // does, so a clean-up that just opened the map would hang.
        QVERIFY(QFile::link(pipe, hash));
        // Registered before the call that logs it. Only the start of the message is matched, since
        // the rest varies.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^working-copy map is damaged; kept")));
        PdfCommon::CleanUpTemp();
        QCOMPARE(readAll(hash), QByteArray("{\n}\n"));
        // The link itself was renamed: the file kept aside still points to the pipe.
        QCOMPARE(QFileInfo(hash + QStringLiteral(".bad")).symLinkTarget(), pipe);
        struct stat st = {};
        QVERIFY(::stat(QFile::encodeName(pipe).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        QFile::remove(hash + QStringLiteral(".bad"));
    }

    void requestIdIsUniqueAcrossThreads()
    {
        // The counter goes on through the whole process, so the expected numbers are counted from
        // here and not from zero.
        const int before = PdfCommon::RequestId();
        QList<int> seen;
        QMutex mutex;
        auto work = [&seen, &mutex] {
            for (int i = 0; i < 1000; ++i) {
                const int id = PdfCommon::RequestId();
                // The lock protects the list only. RequestId() is called outside it, so the two
                // threads really do compete for numbers.
                QMutexLocker locker(&mutex);
                seen.append(id);
            }
        };
        QThread *one = QThread::create(work);
        QThread *two = QThread::create(work);
        one->start();
        two->start();
        one->wait();
        two->wait();
        delete one;
        delete two;
        // Sorting puts equal numbers side by side, where adjacent_find sees them. With 2000
        // entries from before + 1 to before + 2000 and no pair alike, none is missing either.
        std::sort(seen.begin(), seen.end());
        QCOMPARE(seen.size(), 2000);
        QCOMPARE(seen.first(), before + 1);
        QCOMPARE(seen.last(), before + 2000);
        QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
    }

    void pdfDateWrite_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("two hours east") << 7200 << QByteArray("D:20240730140736+02'00'");
        // UTC is written with a minus sign; in these rows the plus appears only for zones east of
        // it.
        QTest::newRow("utc") << 0 << QByteArray("D:20240730140736-00'00'");
        // 19800 seconds are 5 x 3600 + 30 x 60, written as 05'30'. The sign is written once, in
        // front, so -12600 becomes -03'30'.
        QTest::newRow("5:30 east") << 19800 << QByteArray("D:20240730140736+05'30'");
        QTest::newRow("3:30 west") << -12600 << QByteArray("D:20240730140736-03'30'");
    }

    void pdfDateWrite()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, expected);
        const QDateTime time(QDate(2024, 7, 30), QTime(14, 7, 36), QTimeZone(offset));
        QCOMPARE(PdfCommon::DateTimeAppToPdf(time), expected);
    }

    void pdfDateRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("offset");
        const QDate day(2024, 7, 30);
        const QTime time(14, 7, 36);
        QTest::newRow("east") << QByteArray("D:20240730140736+02'00'") << true << day << time << 7200;
        QTest::newRow("west") << QByteArray("D:20240730140736-03'30'") << true << day << time << -12600;
        QTest::newRow("no closing apostrophe") << QByteArray("D:20240730140736+02'00") << true << day << time << 7200;
        QTest::newRow("offset hours only") << QByteArray("D:20240730140736+05") << true << day << time << 18000;
        QTest::newRow("offset without apostrophes")
            << QByteArray("D:20240730140736+0530") << true << day << time << 19800;
        QTest::newRow("zulu") << QByteArray("D:20240730140736Z") << true << day << time << 0;
        QTest::newRow("zulu with zero offset") << QByteArray("D:20240730140736Z00'00'") << true << day << time << 0;
        // Without a zone the time counts as local. The mark kLocal is far larger than any real
        // offset in seconds, so it cannot be mistaken for one.
        QTest::newRow("no offset") << QByteArray("D:20240730140736") << true << day << time << kLocal;
        QTest::newRow("no prefix") << QByteArray("20240730140736+02'00'") << true << day << time << 7200;
        QTest::newRow("minutes") << QByteArray("D:202407301407") << true << day << QTime(14, 7) << kLocal;
        QTest::newRow("day") << QByteArray("D:20240730") << true << day << QTime(0, 0) << kLocal;
        // Fields left out take their lowest value: day 1 here, January 1 in the next row, and
        // midnight for the time.
        QTest::newRow("month") << QByteArray("D:202407") << true << QDate(2024, 7, 1) << QTime(0, 0) << kLocal;
        QTest::newRow("year") << QByteArray("D:2024") << true << QDate(2024, 1, 1) << QTime(0, 0) << kLocal;
        // A zone may follow even a shortened date.
        QTest::newRow("year zulu") << QByteArray("D:2024Z") << true << QDate(2024, 1, 1) << QTime(0, 0) << 0;
        QTest::newRow("empty") << QByteArray() << false << QDate() << QTime() << 0;
        QTest::newRow("prefix only") << QByteArray("D:") << false << QDate() << QTime() << 0;
        QTest::newRow("not a date") << QByteArray("D:2024x730140736+02'00'") << false << QDate() << QTime() << 0;
        // Seven digits end in the middle of the day field. Fields come whole or not at all.
        QTest::newRow("odd digit") << QByteArray("D:2024073") << false << QDate() << QTime() << 0;
        QTest::newRow("month 13") << QByteArray("D:20241301") << false << QDate() << QTime() << 0;
        QTest::newRow("hour 24") << QByteArray("D:2024073024") << false << QDate() << QTime() << 0;
        QTest::newRow("sign without hours") << QByteArray("D:20240730140736+") << false << QDate() << QTime() << 0;
        QTest::newRow("offset hour 24") << QByteArray("D:20240730140736+24'00'") << false << QDate() << QTime() << 0;
        QTest::newRow("unknown zone") << QByteArray("D:20240730140736X") << false << QDate() << QTime() << 0;
        QTest::newRow("trailing text") << QByteArray("D:20240730140736+02'00'x") << false << QDate() << QTime() << 0;
    }

    void pdfDateRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, offset);
        const QDateTime read = PdfCommon::DateTimePdfToApp(text);
        QCOMPARE(read.isValid(), valid);
        // The remaining columns of a refused row are only placeholders.
        if (!valid)
            return;
        // Date and time fields as written, in the text's own zone.
        QCOMPARE(read.date(), date);
        QCOMPARE(read.time(), time);
        if (offset == kLocal) {
            QCOMPARE(read.timeSpec(), Qt::LocalTime);
        } else {
            QCOMPARE(read.offsetFromUtc(), offset);
            // UTC is the written time minus the offset: 14:07:36 at +7200 seconds is 12:07:36.
            QCOMPARE(read.toUTC(), QDateTime(date, time, Qt::UTC).addSecs(-offset));
        }
        // The full form reads back as written.
        if (text.size() == 23 && text.at(16) != 'Z')
            QCOMPARE(PdfCommon::DateTimeAppToPdf(read), text);
    }

    void engineDate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("warning");
        // Local time is expected although the first row's text says +02'00': this reader takes the
        // date and time fields and ignores the zone.
        const QDateTime local(QDate(2024, 7, 30), QTime(14, 7, 36), Qt::LocalTime);
        QTest::newRow("full, NUL-terminated") << QByteArray("D:20240730140736+02'00'") << -1 << local << QString();
        // Sixteen bytes are D: and fourteen digits, the full date down to the second, and they are
        // enough.
        QTest::newRow("exactly 16 bytes") << QByteArray("D:20240730140736") << 16 << local << QString();
        // The warning repeats the length argument, so it says -1 here and not the 12 characters of
        // the text.
        QTest::newRow("too short") << QByteArray("D:2024073014") << -1 << QDateTime()
                                   << "cannot parse date time error, date len: -1";
        // The text goes on past the given length, but only the first 12 bytes may be used.
        QTest::newRow("length cuts it") << QByteArray("D:20240730140736") << 12 << QDateTime()
                                        << "cannot parse date time error, date len: 12";
        // Long enough, but with a month that does not exist: the result is invalid and no warning
        // is expected.
        QTest::newRow("month 13") << QByteArray("D:20241330140736") << -1 << QDateTime() << QString();
        QTest::newRow("hour 25") << QByteArray("D:20240730250736") << -1 << QDateTime() << QString();
    }

    void engineDate()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, length);
        QFETCH(QDateTime, expected);
        QFETCH(QString, warning);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        const QDateTime time = PdfCommon::CoreStrToDateTime(text.constData(), length);
        QCOMPARE(time.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(time, expected);
    }

    void stampRoundTrip()
    {
        QDateTime time(QDate(2023, 1, 2), QTime(3, 4, 5));
        QCOMPARE(PdfCommon::DateTimeToString(time), QStringLiteral("20230102_030405"));
        // The text holds whole seconds, so the round trip is exact only because the time above has
        // no milliseconds.
        QCOMPARE(PdfCommon::StringToDateTime(QStringLiteral("20230102_030405")), time);
        QCOMPARE(PdfCommon::StdStringToDateTime(PdfCommon::DateTimeStringToStdString(time)), time);
        QVERIFY(!PdfCommon::StringToDateTime(QStringLiteral("2023-01-02")).isValid());
    }

    void pageRange_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("repeats");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("pages");
        // Input counts pages from 1, the result from 0. The text column is what the call leaves in
        // the range it was given.
        QTest::newRow("list and range") << "1,3-5" << 10 << false << "1,3-5" << QList<int>{0, 2, 3, 4};
        QTest::newRow("reversed range") << "5-3" << 10 << false << "3-5" << QList<int>{2, 3, 4};
        QTest::newRow("stray separators") << ",,2--4,," << 10 << false << "2-4" << QList<int>{1, 2, 3};
        // Page 0 is raised to 1, in the text as well as in the list.
        QTest::newRow("zero") << "0" << 10 << false << "1" << QList<int>{0};
        // Dropping repeats affects the list only; the text keeps both ones.
        QTest::newRow("no repeats") << "1,1,2" << 10 << false << "1,1,2" << QList<int>{0, 1};
        QTest::newRow("repeats") << "1,1,2" << 10 << true << "1,1,2" << QList<int>{0, 0, 1};
        // A single page beyond the count rejects the whole input: the text is cleared and the list
        // is empty, even though pages 3 to 10 exist.
        QTest::newRow("above page count") << "3-12" << 10 << false << "" << QList<int>{};
        QTest::newRow("page count itself") << "10" << 10 << false << "10" << QList<int>{9};
        QTest::newRow("too large for int") << "99999999999" << 10 << false << "" << QList<int>{};
        QTest::newRow("empty") << "" << 10 << false << "" << QList<int>{};
        // A comma straight after a hyphen is dropped, which turns two entries into the range 1 to
        // 5.
        QTest::newRow("hyphen swallows comma") << "1-,5" << 10 << false << "1-5" << QList<int>{0, 1, 2, 3, 4};
        // Only the first and the last piece set the bounds, so this means 1 to 5.
        QTest::newRow("middle pieces ignored") << "1-3-5" << 10 << false << "1-3-5" << QList<int>{0, 1, 2, 3, 4};
        // The first two pieces are swapped as in a reversed range, giving 3-5-1. Its bounds are
        // then 3 and 1, which contain no page, while the text stays.
        QTest::newRow("reversed three pieces") << "5-3-1" << 10 << false << "3-5-1" << QList<int>{};
        QList<int> threeToThirty;
        // Pages 3 to 30 as indexes 2 to 29. Page 5 lies in both ranges but appears once, because
        // this row does not allow repeats.
        for (int i = 2; i < 30; ++i)
            threeToThirty.append(i);
        QTest::newRow("overlapping ranges") << "5-3,5-30" << 30 << false << "3-5,5-30" << threeToThirty;
    }

    void pageRange()
    {
        QFETCH(QString, input);
        QFETCH(int, pageCount);
        QFETCH(bool, repeats);
        QFETCH(QString, text);
        QFETCH(QList<int>, pages);
        // The call rewrites its argument, so it works on a copy, and the text can be compared only
        // after the call.
        QString range = input;
        QCOMPARE(PdfCommon::CustomPageRange(range, pageCount, repeats), pages);
        QCOMPARE(range, text);
    }
};

VYX_TEST_GUILESS_MAIN(tst_PdfCommon)
#include "tst_pdfcommon.moc"
