/*
 * Exercises the ToolUtil helpers by topic: checksums, AES text encryption, file hashes, JSON
 * parsing, folders and their permissions, names, dates and sizes. A slot whose name ends in _data
 * fills a table, and Qt Test then runs the slot of the same name once per row, which reads its
 * columns with QFETCH. The slots share only a constant key, so they do not depend on each other's
 * order. Those that touch the disk work in temporary directories that are removed when the slot
 * returns.
 */
#include "app/toolutil.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Uses lstat, so for a symbolic link this is the mode of the link and not of its target. The mask
// keeps the setuid, setgid and sticky bits along with the permissions, so a comparison with 0700
// also fails if one of them is set. On failure the result has all bits set, which no masked mode
// can equal, so a missing path never passes for a real mode.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(~0u);
}
} // namespace

class tst_ToolUtil : public QObject
{
    Q_OBJECT

private:
    // Test key only; real keys are settings of the callers.
    const QString m_key = QStringLiteral("0123456789abcdef0123456789ABCDEF");

private Q_SLOTS:
    void crc32()
    {
        QCOMPARE(ToolUtil::getCrc32(QByteArray()), 0u);
        // The nine ASCII digits are the customary check input for CRCs; a wrong polynomial, bit
        // order or final inversion would change this value.
        QCOMPARE(ToolUtil::getCrc32(QByteArrayLiteral("123456789")), 0xCBF43926u);
    }

    void crc64_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("split");
        QTest::addColumn<quint64>("expected");
        // With a split of 9 the second call in crc64() gets zero bytes, so this row also requires
        // that an empty piece leaves the running value unchanged. The next row feeds "12345" and
        // then "6789" and must reach the same value.
        QTest::newRow("check value whole") << QByteArray("123456789") << 9 << quint64(0x995DC9BBDF1939FAULL);
        QTest::newRow("check value 5 + 4") << QByteArray("123456789") << 5 << quint64(0x995DC9BBDF1939FAULL);
        QTest::newRow("empty") << QByteArray() << 0 << quint64(0);
    }

    void crc64()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, split);
        QFETCH(quint64, expected);
        const quint64 first = ToolUtil::calcCRC64(0, data.constData(), quint64(split), true);
        // The result of the first call is the start value of the second; that is how a caller
        // chains pieces of a stream.
        const quint64 whole = ToolUtil::calcCRC64(first, data.constData() + split, quint64(data.size() - split), true);
        QCOMPARE(whole, expected);
        // The last argument may not influence the result: one call with false must equal the
        // chained calls with true.
        QCOMPARE(ToolUtil::calcCRC64(0, data.constData(), quint64(data.size()), false), expected);
    }

    void crc64LongBufferInPiecesMatchesWhole()
    {
        // Long enough for the 8-byte path, split off any alignment.
        QByteArray data(1000, Qt::Uninitialized);
        // 37 is odd, so the byte runs through all 256 values before it repeats; i = 7 gives 270,
        // which is stored as 14. Misplaced or skipped bytes therefore change the checksum, which a
        // constant fill could hide.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 37 + 11);
        const quint64 whole = ToolUtil::calcCRC64(0, data.constData(), quint64(data.size()), true);
        quint64 pieces = 0;
        // 123 is 15 * 8 + 3, so each piece starts three bytes further off an 8-byte boundary than
        // the one before. 1000 bytes make eight full pieces (984 bytes) and a last one of 16,
        // which qMin cuts short so that nothing is read past the end.
        for (int from = 0; from < data.size(); from += 123) {
            const int length = qMin(123, int(data.size()) - from);
            pieces = ToolUtil::calcCRC64(pieces, data.constData() + from, quint64(length), true);
        }
        QCOMPARE(pieces, whole);
        quint64 bytewise = 0;
        // A single byte cannot fill an 8-byte step, so this loop gives a reference that does not
        // depend on the fast path.
        for (const char c : data)
            bytewise = ToolUtil::calcCRC64(bytewise, &c, 1, true);
        QCOMPARE(bytewise, whole);
    }

    void aesRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("hello world");
        // Sixteen bytes fill the AES block, and PKCS#7 then adds a whole block of padding, so the
        // cipher text is two blocks long. The row after it holds characters outside Latin-1, which
        // would be lost if the text were narrowed on its way.
        QTest::newRow("one block exactly") << QStringLiteral("0123456789abcdef");
        QTest::newRow("unicode") << QStringLiteral("Grüße, 世界");
    }

    void aesRoundTrip()
    {
        QFETCH(QString, plain);
        const QString cipher = ToolUtil::opensslAes256(plain, m_key, 1);
        // Failure is reported as an empty string, so a non-empty result is what shows that
        // encryption worked, even for the empty plain text.
        QVERIFY(!cipher.isEmpty());
        QCOMPARE(cipher, cipher.toLower());
        // The cipher text is lower-case hex: one block of 16 bytes becomes 32 digits, so the
        // length must be a multiple of 32.
        QCOMPARE(cipher.size() % 32, 0);
        QCOMPARE(ToolUtil::opensslAes256(cipher, m_key, 0), plain);
        // Empty input is still padded to one full block, hence 16 bytes or 32 hex digits, not an
        // empty result.
        if (plain.isEmpty())
            QCOMPARE(cipher.size(), 32);
    }

    // A round trip would also pass if both directions shared the same mistake, such as a different
    // IV. A fixed cipher text pins the format itself, so a change that would make existing cipher
    // texts unreadable is noticed here.
    void aesKnownVector()
    {
        // AES-256-CBC, key = these 32 bytes, IV = first 16 key bytes, PKCS#7; computed with the openssl tool.
        QCOMPARE(ToolUtil::opensslAes256(QStringLiteral("abc"), m_key, 1),
                 QStringLiteral("fd374699124cdd5a63906bd0eb641cf4"));
    }

    void aesFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("mode");
        QTest::newRow("short key") << QStringLiteral("abc") << QStringLiteral("short") << 1;
        // Eight hex digits are only 4 bytes, which is no whole block. The next row has 32 digits,
        // one complete block, so its length is fine and only the padding found after decryption
        // can give it away.
        QTest::newRow("not a block multiple") << QStringLiteral("00112233") << m_key << 0;
        QTest::newRow("wrong padding") << QStringLiteral("00112233445566778899aabbccddeeff") << m_key << 0;
    }

    void aesFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(int, mode);
        QCOMPARE(ToolUtil::opensslAes256(text, key, mode), QString());
    }

    // Only checks that the text does not come back. With a wrong key the last byte can by chance
    // look like valid padding, about one time in 256 through 0x01 alone, and the result would then
    // be noise and not the empty string that aesFailures expects.
    void aesWrongKeyDoesNotDecrypt()
    {
        const QString cipher = ToolUtil::opensslAes256(QStringLiteral("secret text"), m_key, 1);
        const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
        QVERIFY(ToolUtil::opensslAes256(cipher, other, 0) != QStringLiteral("secret text"));
    }

    void hashes()
    {
        // This is the well-known MD5 digest of empty input, so it fixes the algorithm as well as
        // the lower-case hex form.
        QCOMPARE(ToolUtil::getContentHash(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Large enough that a reader with a buffer of 64 KB or less needs several rounds; the hash
        // of the same bytes in memory is the reference.
        QByteArray content(200000, 'x');
        file.write(content);
        // QFile buffers its writes, so the file has to be closed before another reader can count
        // on seeing all the content.
        file.close();
        QCOMPARE(ToolUtil::getFileHash(path), ToolUtil::getContentHash(content));
        // A missing file and a directory both give an empty string and not the digest of no bytes,
        // so a caller can tell an unreadable path from an empty file.
        QCOMPARE(ToolUtil::getFileHash(dir.filePath(QStringLiteral("missing"))), QString());
        QCOMPARE(ToolUtil::getFileHash(dir.path()), QString());
    }

    void bufferToJson()
    {
        QJsonObject object{{QStringLiteral("keep"), 1}};
        // An array is valid JSON but not an object, so it must be refused just like the broken
        // text after it. Neither failure may touch the caller's object: "keep" is still 1
        // afterwards.
        QVERIFY(!ToolUtil::bufferToJson("[1, 2]", &object));
        QVERIFY(!ToolUtil::bufferToJson("{broken", &object));
        QCOMPARE(object.value(QStringLiteral("keep")).toInt(), 1);
        QVERIFY(ToolUtil::bufferToJson("{\"code\": 200}", &object));
        QCOMPARE(object.value(QStringLiteral("code")).toInt(), 200);
    }

    void folders()
    {
        QTemporaryDir dir;
        // Backslashes count as separators here: the mixed path must become three nested folders,
        // not one folder with backslashes in its name.
        const QString deep = dir.path() + QStringLiteral("\\a\\b/c");
        ToolUtil::mkDirRecursive(deep);
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/a/b/c")).isDir());

        QTemporaryDir outside;
        QFile keep(outside.filePath(QStringLiteral("keep.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        const QString root = dir.path() + QStringLiteral("/a");
        // A directory listing leaves hidden files out unless asked for them. If the removal missed
        // this one, b would not be empty and could not be deleted, so root would still exist.
        QFile hidden(root + QStringLiteral("/b/.hidden"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        // The link leads to a folder outside the tree. The removal has to delete the link itself;
        // if it went through it, keep.txt would be lost.
        QVERIFY(QFile::link(outside.path(), root + QStringLiteral("/b/link")));
        ToolUtil::rmDirRecursive(root);
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
        ToolUtil::rmDirRecursive(root); // missing folder: nothing happens
    }

    // The program's data folders are the user's alone; folders that exist are left as they are unless tightened.
    void privateFolders()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // QTemporaryDir creates its folder for the owner only. Opening it to 0755 makes it visible
        // below whether mkPrivatePath changed a folder that was already there.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString deep = dir.path() + QStringLiteral("/a/b/c");
        QVERIFY(ToolUtil::mkPrivatePath(deep + QLatin1Char('/')));
        // Each level that had to be created must be private, not just the last one, whereas the
        // existing start folder keeps its 0755. The trailing slash in the call may not matter.
        for (const QString &level : {dir.path() + "/a", dir.path() + "/a/b", deep})
            QCOMPARE(modeOf(level), mode_t(0700));
        QCOMPARE(modeOf(dir.path()), mode_t(0755));
        QVERIFY(ToolUtil::mkPrivatePath(deep)); // already there

        // A file in the way: no folder.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!ToolUtil::mkPrivatePath(blocker.fileName() + QStringLiteral("/sub")));

        QVERIFY(ToolUtil::makeFolderPrivate(dir.path()));
        QCOMPARE(modeOf(dir.path()), mode_t(0700));
        // Shows that bits are only removed and 0700 is not simply assigned: 0755 becomes 0700
        // above, but 0500 has no group or other bits to lose and must not gain write permission.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0500) == 0);
        QVERIFY(ToolUtil::makeFolderPrivate(dir.path()));
        QCOMPARE(modeOf(dir.path()), mode_t(0500)); // nothing to take away: the owner's bits stay
        // The folder needs its write bit back, because the steps below create a link and a folder
        // in it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);

        // A symbolic link is not followed, and a missing folder is no success.
        QTemporaryDir outside;
        // With 0755 on the target, a followed link would show up as a changed mode.
        QVERIFY(::chmod(QFile::encodeName(outside.path()).constData(), 0755) == 0);
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("link"))));
        QVERIFY(!ToolUtil::makeFolderPrivate(dir.filePath(QStringLiteral("link"))));
        QCOMPARE(modeOf(outside.path()), mode_t(0755));
        QVERIFY(!ToolUtil::makeFolderPrivate(dir.filePath(QStringLiteral("missing"))));

        // Only root may give a folder to another user, so these checks run for root alone and are
        // passed over otherwise. The mode is set to 0755 first, so that any tightening could be
        // seen.
        if (::geteuid() == 0) {
            // Not ours: left alone.
            const QString foreign = dir.filePath(QStringLiteral("foreign"));
            QVERIFY(QDir().mkdir(foreign));
            QVERIFY(::chmod(QFile::encodeName(foreign).constData(), 0755) == 0);
            QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
            QVERIFY(!ToolUtil::makeFolderPrivate(foreign));
            QCOMPARE(modeOf(foreign), mode_t(0755));
        }
    }

    void names()
    {
        // The suffix goes before the last dot only, so "report.v2" stays whole. In the next check
        // just the file name is compared and the folder part is left open.
        QCOMPARE(ToolUtil::replaceFileName(QStringLiteral("/a/b/report.v2.pdf"), QStringLiteral("_copy")),
                 QStringLiteral("/a/b/report.v2_copy.pdf"));
        QVERIFY(ToolUtil::replaceTempPath(QStringLiteral("/tmp/x/doc.pdf")).endsWith(QStringLiteral("/doc.pdf")));
    }

    void generateUnexistName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("next");
        QTest::newRow("plain") << "New Folder"
                               << "New Folder(1)";
        QTest::newRow("counter") << "New Folder(2)"
                                 << "New Folder(3)";
        // Only a number in parentheses at the very end is a counter; the 2 in "Scan 2" stays. In
        // the row below, "(2)" is followed by a letter, so a new counter is appended.
        QTest::newRow("digits in name") << "Scan 2(2)"
                                        << "Scan 2(3)";
        QTest::newRow("no closing parenthesis at end") << "a(2)b"
                                                       << "a(2)b(1)";
        // 99999999999 does not fit a 32-bit integer. The unusable counter is replaced and not
        // kept, so the result is "x(1)" and not "x(99999999999)(1)".
        QTest::newRow("overflowing counter") << "x(99999999999)"
                                             << "x(1)";
    }

    void generateUnexistName()
    {
        QFETCH(QString, name);
        QFETCH(QString, next);
        QCOMPARE(ToolUtil::generateUnexistName(name), next);
    }

    void formatDatetime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        // The current time is passed in as a value, so the expected words do not depend on the day
        // the test runs.
        const QDateTime noon(QDate(2024, 5, 20), QTime(12, 0));
        QTest::newRow("29 minutes ago") << noon.addSecs(-29 * 60) << noon << "Just now";
        QTest::newRow("in the future") << noon.addSecs(3600) << noon << "Just now";
        QTest::newRow("today") << noon.addSecs(-3 * 3600) << noon << "Today";
        // Only two hours have passed, but the date has changed: the calendar day decides, not a
        // span of 24 hours.
        QTest::newRow("yesterday 23:00 at 01:00")
            << QDateTime(QDate(2024, 5, 19), QTime(23, 0)) << QDateTime(QDate(2024, 5, 20), QTime(1, 0)) << "Yesterday";
        // The weeks are counted back from now and do not follow the calendar: 20 May 2024 is a
        // Monday, yet 14 May still gives "This week". Day 13 is the last of "Last week", and day
        // 14, 6 May, is written as a date.
        QTest::newRow("6 days") << noon.addDays(-6) << noon << "This week";
        QTest::newRow("13 days") << noon.addDays(-13) << noon << "Last week";
        QTest::newRow("14 days") << noon.addDays(-14) << noon << "2024/05/06";
    }

    void formatDatetime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(ToolUtil::formatDatetime(time, now), text);
    }

    void sizes()
    {
        // The second argument is the number of decimals: 1536 / 1024 = 1.5, shown with one. The
        // smallest unit is KB, so zero bytes read "0.00 KB".
        QCOMPARE(ToolUtil::formatShowStorage(1536, 1), QStringLiteral("1.5 KB"));
        QCOMPARE(ToolUtil::formatShowStorage(quint64(1) << 30, 2), QStringLiteral("1.00 GB"));
        QCOMPARE(ToolUtil::formatShowStorage(5 * 1024 * 1024, 0), QStringLiteral("5 MB"));
        QCOMPARE(ToolUtil::formatShowStorage(0, 2), QStringLiteral("0.00 KB"));
        // formatFileSize names a size range and not the size: 600 MB falls into 500MB_1GB and 3 MB
        // into 1_5MB. Exactly 1 GB already belongs to ">1GB".
        QCOMPARE(ToolUtil::formatFileSize(0), QStringLiteral("<1MB"));
        QCOMPARE(ToolUtil::formatFileSize(quint64(600) << 20), QStringLiteral("500MB_1GB"));
        QCOMPARE(ToolUtil::formatFileSize(quint64(1) << 30), QStringLiteral(">1GB"));
        QCOMPARE(ToolUtil::formatFileSize(quint64(3) << 20), QStringLiteral("1_5MB"));
    }

    void residentMemory() { QVERIFY(ToolUtil::getAppWorkMemory() > 0); }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
VYX_TEST_GUILESS_MAIN(tst_ToolUtil)
#include "tst_toolutil.moc"
