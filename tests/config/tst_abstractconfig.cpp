/*
 * Checks that a JSON configuration class keeps its tree in memory and its file on disk in the
 * agreed relation. A small subclass points the class at a file in a temporary folder. The tests
 * change values by key path, then read the file back with plain Qt calls or load it into a second
 * object through init(), so memory and disk are checked apart. The cases run from lookups, nested
 * writes and deletes, through batches and held writes, to damaged, endless and blocked files. The
 * folder is emptied before each test, but the switches that interrupt or hold writes are static,
 * so a test that turns one on also turns it off.
 */
#include "config/abstractconfig.h"

#include "app/afterfirstpaint.h"
#include "support/testmain.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <sys/stat.h>

namespace {

// A configuration file at a path of the test's choosing.
class TestConfig : public AbstractConfig
{
public:
    // Only the path is set here and nothing is read. A test that needs the file's content has to
    // call init(); without it the tree starts empty.
    explicit TestConfig(const QString &path) { m_filePath = path; }

    // Runs step inside a write batch.
    template <typename Step> void batched(Step step)
    {
        // The batch lasts as long as this object, which is destroyed after step() has returned.
        // Whatever the batch puts off can therefore be checked inside step and again after
        // batched().
        WriteBatch batch(this);
        step();
    }
};

// A file that cannot be opened gives the same empty array as an empty file, so comparing two
// results proves something only when the file is known to exist.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that does not parse, or whose root is not an object, comes back as an empty object rather
// than as an error.
QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// QVERIFY returns from this helper only. The test is marked as failed, but its caller carries on
// with the next line.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// stat() follows links, so a link to a pipe counts as a pipe too. The pipe is not opened, because
// opening one for reading would block until a writer came.
bool isPipe(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The names the damaged copies of path were kept aside under.
QStringList keptAside(const QString &path)
{
    const QFileInfo info(path);
    // QDir lists pipes and dangling links only when the System filter is set. The trailing star
    // also finds copies whose name goes on after ".bad".
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".bad*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace

// Fixture for the configuration tests. Qt Test calls init() before each test function and again
// before each data row, so rows do not see each other's files.
class tst_AbstractConfig : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, deleted with the test object. Tests put their files below
    // "cfg", the part that init() clears.
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("cfg/test.json")); }

private Q_SLOTS:
    void init()
    {
        // Pipes, links and ".bad" copies from the test before would otherwise be found again and
        // change the names and counts expected here.
        QDir(m_dir.filePath(QStringLiteral("cfg"))).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("cfg"))));
        // The switch is static. A check that fails while it is on leaves the test early, and
        // without this line the writes of later tests would fail as well.
        AbstractConfig::setInterruptWritesForTest(false);
    }

    // The paths are looked up in the tree {"leaf": 5, "a": {"b": 1}}. The third row tries to step
    // into the number 5, the fourth fails one level down.
    void getConfigDeadEnds_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("empty path") << QStringList();
        QTest::newRow("missing first key") << QStringList{QStringLiteral("nope")};
        QTest::newRow("through a leaf") << QStringList{QStringLiteral("leaf"), QStringLiteral("x")};
        QTest::newRow("missing deeper") << QStringList{QStringLiteral("a"), QStringLiteral("zz")};
    }

    void getConfigDeadEnds()
    {
        QFETCH(QStringList, keys);
        TestConfig config(path());
        config.SetConfig({QStringLiteral("leaf")}, 5);
        config.SetConfig({QStringLiteral("a"), QStringLiteral("b")}, 1);
        // Each dead end gives an invalid QVariant, so a caller can tell a missing value from a
        // stored one.
        QVERIFY(!config.GetConfig(keys).isValid());
    }

    // Goes through the three ways a path can meet the tree: levels that are missing, a leaf where
    // a level is needed, and a level where a leaf is to go.
    void setCreatesLevelsAndReplacesLeaves()
    {
        TestConfig config(path());
        QVERIFY(config.SetConfig({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 1));
        QCOMPARE(readObject(path()),
                 (QJsonObject{{QStringLiteral("a"),
                               QJsonObject{{QStringLiteral("b"), QJsonObject{{QStringLiteral("c"), 1}}}}}}));
        QCOMPARE(config.GetConfig({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}).toInt(), 1);

        QVERIFY(config.SetConfig({QStringLiteral("x")}, 5));
        // "x" holds 5 at this point. Setting x/y drops the 5 and puts the object {"y": true} in
        // its place instead of failing.
        QVERIFY(config.SetConfig({QStringLiteral("x"), QStringLiteral("y")}, true));
        QCOMPARE(readObject(path()).value(QStringLiteral("x")).toObject(), (QJsonObject{{QStringLiteral("y"), true}}));

        // A one-key path replaces a whole level.
        QVERIFY(config.SetConfig({QStringLiteral("a")}, QStringLiteral("flat")));
        // The whole object {"b": {"c": 1}} under "a" has given way to the string.
        QCOMPARE(readObject(path()).value(QStringLiteral("a")).toString(), QStringLiteral("flat"));
        // An empty path names no place in the tree, so the call has to report failure.
        QVERIFY(!config.SetConfig({}, 1));
    }

    // The value in memory does not change between the two calls, but the file is gone. The second
    // call must still write, so an equal value in memory is not reason enough to skip the write.
    void settingTheSameValueRewrites()
    {
        TestConfig config(path());
        QVERIFY(config.SetConfig({QStringLiteral("k")}, 1));
        QVERIFY(QFile::remove(path()));
        QVERIFY(config.SetConfig({QStringLiteral("k")}, 1));
        QVERIFY(QFile::exists(path()));
    }

    // Content the file holds already is not written again (the file stays the same file); a change is.
    void unchangedContentIsNotWrittenAgain()
    {
        // Returns 0 when there is no file. The inode tells a file left alone from one replaced by
        // a new file with the same bytes, which comparing content could not.
        auto inode = [this] {
            struct stat info{};
            return ::stat(QFile::encodeName(path()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
        };
        TestConfig config(path());
        QVERIFY(config.SetConfig({QStringLiteral("k")}, 1));
        const ino_t first = inode();
        // Without this check a missing file would give 0 each time and the comparisons below would
        // pass for nothing.
        QVERIFY(first != 0);
        QVERIFY(config.SetConfig({QStringLiteral("k")}, 1));
        QCOMPARE(inode(), first);
        // The write at the end of a batch has to skip unchanged content just as a single call
        // does.
        config.batched([&] { QVERIFY(config.SetConfig({QStringLiteral("k")}, 1)); });
        QCOMPARE(inode(), first);
        QVERIFY(config.SetConfig({QStringLiteral("k")}, 2));
        // A real change puts a new file in place of the old one, hence the new inode.
        QVERIFY(inode() != first);
        QCOMPARE(readObject(path()).value(QStringLiteral("k")).toInt(), 2);
    }

    void deleteByPath()
    {
        TestConfig config(path());
        config.SetConfig({QStringLiteral("keep")}, 1);
        const QByteArray before = readAll(path());
        // Deleting a key that is not there counts as success and leaves the bytes as they were.
        QVERIFY(config.deleteConfig({QStringLiteral("absent")}));
        QCOMPARE(readAll(path()), before);

        // Deleting below a missing parent creates that parent: the file now holds {"keep": 1,
        // "missing": {}}.
        QVERIFY(config.deleteConfig({QStringLiteral("missing"), QStringLiteral("child")}));
        QCOMPARE(readObject(path()).value(QStringLiteral("missing")).toObject(), QJsonObject());

        // Removes the empty parent again, so that "keep" is the last member for the next step.
        config.deleteConfig({QStringLiteral("missing")});
        const QByteArray onlyKeep = readAll(path());
        // Deleting the last member leaves the file alone and reports it.
        QVERIFY(!config.deleteConfig({QStringLiteral("keep")}));
        QCOMPARE(readAll(path()), onlyKeep);
        // Memory and file differ from here on. The key is gone from this object's tree while the
        // file still has it, so a fresh object finds it again after init().
        QVERIFY(!config.GetConfig({QStringLiteral("keep")}).isValid());
        TestConfig reloaded(path());
        reloaded.init();
        QCOMPARE(reloaded.GetConfig({QStringLiteral("keep")}).toInt(), 1);
    }

    // Covers a batch that adds two values and then one that empties the tree.
    void batchWritesOnceAtItsEnd()
    {
        TestConfig config(path());
        QVERIFY(config.SetConfig({QStringLiteral("keep")}, 1));
        const QByteArray before = readAll(path());
        config.batched([&] {
            QVERIFY(config.SetConfig({QStringLiteral("a")}, 1));
            QVERIFY(config.SetConfig({QStringLiteral("b")}, 2));
            // Both calls have reported success by now, yet the file still has its old bytes.
            QCOMPARE(readAll(path()), before);
        });
        QCOMPARE(readObject(path()),
                 (QJsonObject{{QStringLiteral("keep"), 1}, {QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));

        // A batch that ends with an empty tree leaves the file alone, as a lone delete of the last member does.
        const QByteArray full = readAll(path());
        config.batched([&] {
            for (const QString &key : {QStringLiteral("keep"), QStringLiteral("a")})
                QVERIFY(config.deleteConfig({key}));
            // The first two deletes leave {"b": 2}. This one takes the last member, so it reports
            // false even inside the batch, where no write is due yet.
            QVERIFY(!config.deleteConfig({QStringLiteral("b")}));
        });
        QCOMPARE(readAll(path()), full);
    }

    // At start-up the changes asked for before the first page paint are read back at once and reach the file, one
    // write per file, once the paint is done, or when the configuration goes first.
    void heldWritesWaitForTheFirstPaint()
    {
        const QString other = m_dir.filePath(QStringLiteral("cfg/other.json"));
        QFile::remove(other);
        // The paint state and the hold switch are shared by the whole process. The state goes back
        // to "not painted" before the hold begins, as writes are held only until the paint.
        AfterFirstPaint::reset();
        AbstractConfig::setHoldWritesUntilFirstPaint(true);
        // A failed QVERIFY returns from the test at once. The guard ends the hold on that way out
        // too, so later tests write straight away again.
        auto cleanup = qScopeGuard([] {
            AbstractConfig::setHoldWritesUntilFirstPaint(false);
            AfterFirstPaint::markDone();
        });
        {
            // The inner scope destroys this object while the paint is still to come. Its held
            // change has to reach the file at that moment, or it would be lost.
            TestConfig gone(other);
            QVERIFY(gone.SetConfig({QStringLiteral("x")}, 1));
            QVERIFY(!QFile::exists(other));
        }
        QCOMPARE(readObject(other), (QJsonObject{{QStringLiteral("x"), 1}}));

        TestConfig config(path());
        QVERIFY(config.SetConfig({QStringLiteral("a")}, 1));
        // The end of a batch does not break the hold: the file must still be missing a few lines
        // below.
        config.batched([&] { QVERIFY(config.SetConfig({QStringLiteral("b")}, 2)); });
        QVERIFY(config.deleteConfig({QStringLiteral("a")}));
        QVERIFY(config.SetConfig({QStringLiteral("c")}, 3));
        // Reads come from memory. After the four changes the tree is {"b": 2, "c": 3}, since "a"
        // was set and then deleted.
        QCOMPARE(config.GetConfig({QStringLiteral("b")}).toInt(), 2);
        QVERIFY(!QFile::exists(path()));
        AfterFirstPaint::markDone();
        // The write may come a little later than markDone(), so the check is repeated while the
        // event loop runs.
        QTRY_VERIFY(QFile::exists(path()));
        QCOMPARE(readObject(path()), (QJsonObject{{QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}}));
        // After the paint each change is written at once.
        QVERIFY(config.SetConfig({QStringLiteral("d")}, 4));
        QCOMPARE(readObject(path()).value(QStringLiteral("d")).toInt(), 4);

        // A run that ends before its first paint writes what was held when the hold ends.
        AfterFirstPaint::reset();
        // The hold switch is still on, so resetting the paint state is enough to make this change
        // wait.
        QVERIFY(config.SetConfig({QStringLiteral("e")}, 5));
        QVERIFY(!readObject(path()).contains(QStringLiteral("e")));
        AbstractConfig::setHoldWritesUntilFirstPaint(false);
        // Ending the hold writes at once, so no waiting check is used here.
        QCOMPARE(readObject(path()).value(QStringLiteral("e")).toInt(), 5);
    }

    // Checks the JSON form of each kind of value, then what a reload gives back for the dates and
    // the invalid value.
    void valueForms()
    {
        TestConfig config(path());
        // The 89 milliseconds must appear as ".089". Without the leading zero they would read back
        // as 890.
        const QDateTime time(QDate(2024, 3, 4), QTime(5, 6, 7, 89));
        config.SetConfig({QStringLiteral("time")}, time);
        config.SetConfig({QStringLiteral("badTime")}, QDateTime());
        // An opaque colour is stored as #rrggbb. One with alpha has the alpha first, so QColor(1,
        // 2, 3, 4) becomes "#04010203".
        config.SetConfig({QStringLiteral("opaque")}, QColor(255, 0, 0));
        config.SetConfig({QStringLiteral("alpha")}, QColor(1, 2, 3, 4));
        config.SetConfig({QStringLiteral("list")}, QStringList{QStringLiteral("4"), QStringLiteral("5")});
        config.SetConfig({QStringLiteral("invalid")}, QVariant());
        // JSON has no NaN, so the value is stored as null, like the invalid QVariant.
        config.SetConfig({QStringLiteral("nan")}, std::nan(""));
        config.SetConfig({QStringLiteral("empty")}, QString(""));
        const QJsonObject json = readObject(path());
        QCOMPARE(json.value(QStringLiteral("time")).toString(), QStringLiteral("2024-03-04T05:06:07.089"));
        QCOMPARE(json.value(QStringLiteral("opaque")).toString(), QStringLiteral("#ff0000"));
        QCOMPARE(json.value(QStringLiteral("alpha")).toString(), QStringLiteral("#04010203"));
        QCOMPARE(json.value(QStringLiteral("list")).toArray(), (QJsonArray{QStringLiteral("4"), QStringLiteral("5")}));
        QVERIFY(json.value(QStringLiteral("invalid")).isNull());
        QVERIFY(json.value(QStringLiteral("nan")).isNull());
        QCOMPARE(json.value(QStringLiteral("empty")).toString(), QString(""));

        TestConfig reloaded(path());
        reloaded.init();
        // The file holds only a string, which toDateTime() turns back into the same moment,
        // milliseconds included.
        QCOMPARE(reloaded.GetConfig({QStringLiteral("time")}).toDateTime(), time);
        QVERIFY(!reloaded.GetConfig({QStringLiteral("badTime")}).toDateTime().isValid());
        QVERIFY(reloaded.GetConfig({QStringLiteral("invalid")}).isNull());
    }

    // The first row is valid JSON with the wrong kind of root, the second is not JSON at all. Both
    // must be treated as damage.
    void unreadableContentIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("array") << QByteArray("[1, 2, 3]");
        QTest::newRow("not json") << QByteArray("user's text, not JSON");
    }

    void unreadableContentIsKeptAside()
    {
        QFETCH(QByteArray, content);
        writeAll(path(), content);
        TestConfig config(path());
        // The message has to be announced before the call that causes it. If it does not come, the
        // test fails, so this also checks that the user is warned.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^config does not parse; kept aside")));
        config.init();
        QVERIFY(!config.GetConfig({QStringLiteral("anything")}).isValid());
        QCOMPARE(readAll(path() + QStringLiteral(".bad")), content);
        // The damaged file has moved away by now, so this save starts from an empty tree and
        // cannot overwrite the user's text.
        QVERIFY(config.SetConfig({QStringLiteral("new")}, 1));
        QCOMPARE(readObject(path()), (QJsonObject{{QStringLiteral("new"), 1}}));
    }

    // Endless or huge stand-ins for the file: nothing is read from them, they go aside whole and the start goes on
    // with an empty tree.
    void unusableFileIsKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("link to a pipe") << QStringLiteral("link");
        QTest::newRow("huge sparse file") << QStringLiteral("huge");
    }

    // Each row puts something at the path that cannot be read whole. A plain read would block on
    // the pipe or try to load 16 GiB.
    void unusableFileIsKeptAside()
    {
        QFETCH(QString, kind);
        const QString pipe = m_dir.filePath(QStringLiteral("cfg/pipe"));
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        } else if (kind == QLatin1String("link")) {
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            QVERIFY(QFile::link(pipe, path()));
        } else {
            QFile huge(path());
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // 16 << 30 is 17179869184 bytes, too much for an int, hence the cast. Resizing leaves
            // a hole, so a file system with sparse files needs hardly any space for it.
            QVERIFY(huge.resize(qint64(16) << 30));
        }
        TestConfig config(path());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^config does not parse; kept aside")));
        config.init();
        QVERIFY(!config.GetConfig({QStringLiteral("anything")}).isValid());
        const QString aside = path() + QStringLiteral(".bad");
        // Exactly one copy is expected, under the plain ".bad" name.
        QCOMPARE(keptAside(path()), QStringList{QFileInfo(aside).fileName()});
        if (kind == QLatin1String("link")) {
            // The link itself was renamed. It still points to the pipe, and the pipe has stayed
            // where it was.
            QCOMPARE(QFileInfo(aside).symLinkTarget(), pipe);
            QVERIFY(isPipe(pipe));
        } else if (kind == QLatin1String("pipe")) {
            QVERIFY(isPipe(aside));
        } else {
            QCOMPARE(QFileInfo(aside).size(), qint64(16) << 30);
        }
        QVERIFY(config.SetConfig({QStringLiteral("new")}, 1));
        // With the link out of the way, the save makes a regular file at the path and does not go
        // through to the old target.
        QVERIFY(QFileInfo(path()).isFile() && !QFileInfo(path()).isSymLink());
        QCOMPARE(readObject(path()), (QJsonObject{{QStringLiteral("new"), 1}}));
    }

    // Damages the same path three times and starts anew each time. An earlier copy must not be
    // overwritten by a later one.
    void everyDamagedCopyIsKept()
    {
        const QList<QByteArray> damaged = {"first damage", "[\"second\"]", "{ third"};
        // Only the first copy's name is fixed, so the contents are compared as a set, whatever
        // names and order the later copies get.
        QSet<QByteArray> kept;
        for (const QByteArray &content : damaged) {
            writeAll(path(), content);
            TestConfig config(path());
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^config does not parse; kept aside")));
            config.init();
        }
        const QStringList names = keptAside(path());
        for (const QString &name : names)
            kept.insert(readAll(m_dir.filePath(QStringLiteral("cfg/") + name)));
        QCOMPARE(kept, QSet<QByteArray>(damaged.cbegin(), damaged.cend()));
        // The first copy keeps the plain name; the later ones have to move to others.
        QCOMPARE(readAll(path() + QStringLiteral(".bad")), damaged.first());
    }

    // A link is written through to a regular file; a target that is a pipe or a device is never replaced.
    void writeThroughLinkOnlyToARegularFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("link to a regular file") << false;
        QTest::newRow("link to a pipe") << true;
    }

    void writeThroughLinkOnlyToARegularFile()
    {
        QFETCH(bool, pipe);
        const QString target = m_dir.filePath(QStringLiteral("cfg/target"));
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        else
            writeAll(target, "{}");
        QVERIFY(QFile::link(target, path()));
        TestConfig config(path());
        if (pipe)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot save to config:.*pipe")));
        // Saving to the regular file succeeds. With the pipe it must fail and say so, but the
        // value stays readable in memory in both rows.
        QCOMPARE(config.SetConfig({QStringLiteral("k")}, 5), !pipe);
        QCOMPARE(config.GetConfig({QStringLiteral("k")}).toInt(), 5);
        // The link must survive. Replacing it with a file would cut the path off from its target.
        QCOMPARE(QFileInfo(path()).symLinkTarget(), target);
        if (pipe)
            QVERIFY(isPipe(target));
        else
            QCOMPARE(readObject(target), (QJsonObject{{QStringLiteral("k"), 5}}));
    }

    // init() only warns about the missing file. The folders "one" and "two" are made by the first
    // save.
    void missingFileAndFolders()
    {
        const QString deep = m_dir.filePath(QStringLiteral("cfg/one/two/deep.json"));
        TestConfig config(deep);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config: \".*deep.json\"")));
        config.init();
        QVERIFY(config.SetConfig({QStringLiteral("k")}, QStringLiteral("v")));
        QCOMPARE(readObject(deep).value(QStringLiteral("k")).toString(), QStringLiteral("v"));
    }

    void failedWriteKeepsTheValueInMemory()
    {
        // A file where the folder should be: the folder cannot be made, so nothing can be written.
        writeAll(m_dir.filePath(QStringLiteral("cfg/blocked")), "x");
        TestConfig config(m_dir.filePath(QStringLiteral("cfg/blocked/test.json")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot save to config:")));
        QVERIFY(!config.SetConfig({QStringLiteral("k")}, 7));
        // The failed save does not roll the tree back, so the program can go on with the new
        // value.
        QCOMPARE(config.GetConfig({QStringLiteral("k")}).toInt(), 7);
    }

    void interruptedWriteLeavesThePreviousFile()
    {
        TestConfig config(path());
        QVERIFY(config.SetConfig({QStringLiteral("k")}, 1));
        const QByteArray before = readAll(path());
        AbstractConfig::setInterruptWritesForTest(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot save to config:")));
        // The write breaks off partway, so the call reports failure. The old file with 1 must keep
        // each byte.
        QVERIFY(!config.SetConfig({QStringLiteral("k")}, 2));
        AbstractConfig::setInterruptWritesForTest(false);
        QCOMPARE(readAll(path()), before);
        // No half-written temporary file is left behind either.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("cfg"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("test.json")});
        // Memory is ahead of the file now: it holds 2 while the disk still says 1.
        QCOMPARE(config.GetConfig({QStringLiteral("k")}).toInt(), 2);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
VYX_TEST_GUILESS_MAIN(tst_AbstractConfig)
#include "tst_abstractconfig.moc"
