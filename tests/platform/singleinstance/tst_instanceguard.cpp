/*
 * Tests the single-instance guard and its file lock with real processes, sockets and lock files. A
 * guard made here under a fresh key is usually the primary, the probe program joins as the second
 * process, and its messages come back through receivedMessage. Those are read on this same thread,
 * so whether the event loop runs during a wait decides if they are delivered or stay unread. The
 * folder tests set XDG_RUNTIME_DIR, and one of them TMPDIR too, before making a guard, because the
 * socket's place depends on them.
 */
#include <singleinstance/filelock.h>
#include <singleinstance/instanceguard.h>

#include "support/testmain.h"
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets (or, with a null value, unsets) an environment variable until the end of the scope.
class ScopedEnv
{
public:
    // Whether the variable was set is kept apart from its value, so one that was set but empty is
    // restored as empty and not removed.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        // isNull() and not isEmpty(): QByteArray() unsets the variable, while QByteArray("") sets
        // it to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Uses lstat(), which does not follow symbolic links: a link in place of a folder shows up as a
// link and fails S_ISDIR. If the path can't be read the mode is 0, which fails it as well.
struct stat statOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

} // namespace

class tst_InstanceGuard : public QObject
{
    Q_OBJECT

private:
    // The probe is expected beside the test executable.
    static QString probePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/singleinstance_probe"); }
    // A new random key for each call keeps tests, parallel runs and a program already running for
    // this user from meeting under one name.
    static QString freshKey() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // Runs the probe to its end while this process keeps serving its event loop.
    static QString runProbe(const QStringList &args, int *exitCode)
    {
        QProcess probe;
        probe.start(probePath(), args);
        // On this early return and the next, exitCode is left as it was, so a caller that set it
        // to -1 sees -1.
        if (!probe.waitForStarted(5000))
            return QStringLiteral("not started");
        QSignalSpy done(&probe, &QProcess::finished);
        // Waiting on the spy runs an event loop, in which the primary can read its socket.
        // QProcess::waitForFinished() would block this thread and leave the messages unread.
        if (!done.wait(10000))
            return QStringLiteral("timed out");
        *exitCode = probe.exitCode();
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void secondProcessRunsAsSecondaryAndReachesThePrimary()
    {
        const QString key = freshKey();
        InstanceGuard primary(key, InstanceGuard::AllowSecondary, 1000);
        QVERIFY(primary.isPrimary());
        QSignalSpy messages(&primary, &InstanceGuard::receivedMessage);
        QSignalSpy started(&primary, &InstanceGuard::instanceStarted);

        int exitCode = -1;
        QCOMPARE(runProbe({key, QStringLiteral("x:;:/tmp/a b.pdf")}, &exitCode), QStringLiteral("secondary"));
        // The probe exits with 0 only if its sendMessage() returned true.
        QCOMPARE(exitCode, 0);
        // Polled, because the message may still be on its way when the probe has ended.
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(1).toByteArray(), QByteArray("x:;:/tmp/a b.pdf"));
        QVERIFY(messages.first().at(0).toUInt() > 0);
        QCOMPARE(started.count(), 1); // the probe asks for the notification
    }

    void aNewProcessBecomesPrimaryAfterThePrimaryIsGone()
    {
        const QString key = freshKey();
        {
            // Destroyed at the end of this block, which has to free the key before the probe
            // starts.
            InstanceGuard primary(key, InstanceGuard::AllowSecondary, 1000);
            QVERIFY(primary.isPrimary());
        }
        int exitCode = -1;
        QCOMPARE(runProbe({key}, &exitCode), QStringLiteral("primary"));
    }

    // A message sent while the primary's thread was busy (here: no event loop runs) and not read before the run
    // ends is handed to the caller, not dropped; the name is then free for the next start.
    void unreadMessagesAreReturnedWhenThePrimaryStops()
    {
        const QString key = freshKey();
        InstanceGuard primary(key, InstanceGuard::AllowSecondary, 1000);
        QVERIFY(primary.isPrimary());
        QSignalSpy messages(&primary, &InstanceGuard::receivedMessage);
        for (const char *message : {"x:;:/tmp/a b.pdf", "x"}) {
            QProcess probe;
            probe.start(probePath(), {key, QString::fromUtf8(message)});
            // Blocks without running an event loop, so both messages stay unread. The exit code 0
            // below shows that sending does not need the primary to be responsive.
            QVERIFY(probe.waitForFinished(10000));
            QCOMPARE(probe.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("secondary"));
        }

        // The messages come back in the order they were sent, and without receivedMessage being
        // emitted for them. A second call finds nothing, so each is handed over once.
        QCOMPARE(primary.stopListening(), (QList<QByteArray>{"x:;:/tmp/a b.pdf", "x"}));
        QCOMPARE(messages.count(), 0);
        QVERIFY(primary.stopListening().isEmpty());

        int exitCode = -1;
        // The primary object still exists here; stopListening() alone must have given up the name.
        QCOMPARE(runProbe({key}, &exitCode), QStringLiteral("primary"));
        QCOMPARE(messages.count(), 0);
    }

    void otherKeysAreOtherInstances()
    {
        InstanceGuard first(freshKey(), InstanceGuard::AllowSecondary, 1000);
        InstanceGuard second(freshKey(), InstanceGuard::AllowSecondary, 1000);
        QVERIFY(first.isPrimary());
        QVERIFY(second.isPrimary());
        // A primary has no one to send to, so this returns false.
        QVERIFY(!first.sendMessage("x"));
    }

    // Where the socket goes: never into a folder that someone else could enter or write.
    void socketLivesInAPrivateFolder_data()
    {
        QTest::addColumn<QString>("runtimeMode");   // "none", "private" or "open"
        QTest::addColumn<QString>("fallbackSetup"); // "none", "open", "foreign" or "symlink"
        QTest::addColumn<QString>("expected");      // "runtime", "fallback" or "none"
        auto row = [](const char *name, const char *runtimeMode, const char *fallbackSetup, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(runtimeMode) << QString::fromLatin1(fallbackSetup)
                                << QString::fromLatin1(expected);
        };
        row("runtime folder", "private", "none", "runtime");
        row("no runtime folder", "none", "none", "fallback");
        // A runtime folder with mode 0755 is passed over, whereas the user's own fallback folder
        // in the next row is set to 0700 and used.
        row("runtime folder others may enter", "open", "none", "fallback");
        row("own fallback folder too open is tightened", "none", "open", "fallback");
        row("fallback folder of another user", "none", "foreign", "none");
        row("fallback name is a symbolic link", "none", "symlink", "none");
    }

    void socketLivesInAPrivateFolder()
    {
        QFETCH(QString, runtimeMode);
        QFETCH(QString, fallbackSetup);
        QFETCH(QString, expected);
        if (fallbackSetup == QLatin1String("foreign") && geteuid() != 0)
            QSKIP("making a folder of another user needs root");

        // Declared before the environment guards and the instance guard, so it is destroyed after
        // them and the folder outlives the socket in it.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString runtime = root.filePath(QStringLiteral("run"));
        const QString temp = root.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(temp));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), runtimeMode == QLatin1String("open") ? 0755 : 0700),
                 0);
        // Must match the name the guard builds itself, for example vyxsingle-1000 for user 1000.
        // Otherwise the rows would prepare a folder that the guard never looks at.
        const QString fallback = temp + QStringLiteral("/vyxsingle-%1").arg(getuid());
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        if (fallbackSetup == QLatin1String("open") || fallbackSetup == QLatin1String("foreign")) {
            QVERIFY(QDir().mkdir(fallback));
            // Set with chmod() because the umask would take bits away from the mode that mkdir()
            // asks for.
            QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), 0777), 0);
            if (fallbackSetup == QLatin1String("foreign"))
                QCOMPARE(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
        } else if (fallbackSetup == QLatin1String("symlink")) {
            QVERIFY(QDir().mkdir(elsewhere));
            QVERIFY(QFile::link(elsewhere, fallback));
        }

        ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp));
        ScopedEnv xdg("XDG_RUNTIME_DIR",
                      runtimeMode == QLatin1String("none") ? QByteArray() : QFile::encodeName(runtime));
        const QString key = freshKey();
        InstanceGuard guard(key, InstanceGuard::AllowSecondary, 1000);
        // Holds for every row: being elected primary does not depend on having a usable socket
        // folder.
        QVERIFY(guard.isPrimary());

        // Without a private folder the guard runs with no socket: its server name is empty and
        // sending fails.
        if (expected == QLatin1String("none")) {
            QVERIFY(guard.serverName().isEmpty());
            QVERIFY(!guard.sendMessage("x"));
            // The link's target must stay empty, which shows that nothing was created through the
            // link.
            if (fallbackSetup == QLatin1String("symlink"))
                QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
            if (fallbackSetup == QLatin1String("foreign"))
                QCOMPARE(statOf(fallback).st_mode & 07777, mode_t(0777)); // not ours to change
            return;
        }
        const QString folder = expected == QLatin1String("runtime") ? runtime : fallback;
        QCOMPARE(QFileInfo(guard.serverName()).absolutePath(), folder);
        QVERIFY(QFileInfo(guard.serverName()).exists());
        const struct stat st = statOf(folder);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, getuid());
        // The mask 07777 takes in the setuid, setgid and sticky bits too, so the mode has to be
        // exactly 0700.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));

        // The channel works from there: a second process finds the primary.
        QSignalSpy messages(&guard, &InstanceGuard::receivedMessage);
        int exitCode = -1;
        QCOMPARE(runProbe({key, QStringLiteral("x:;:/a.pdf")}, &exitCode), QStringLiteral("secondary"));
        QCOMPARE(exitCode, 0);
        QTRY_COMPARE(messages.count(), 1);
    }

    // A server under our name that another user runs (only root could put it there) gets nothing, not even the
    // greeting; this process takes the name over.
    void clientSendsNothingToAnotherUsersServer()
    {
        if (geteuid() != 0)
            QSKIP("serving as another user needs root");
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        ScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString key = freshKey();
        // Asked for after XDG_RUNTIME_DIR is set, as the path depends on it. The next check
        // matters because the probe, running as root, unlinks whatever is at this path before
        // binding.
        const QString path = InstanceGuard::serverNameFor(key);
        QVERIFY(path.startsWith(runtime.path()));

        QProcess foreign;
        foreign.start(probePath(), {QStringLiteral("foreign"), path});
        QVERIFY(foreign.waitForStarted(5000));
        // Also ends when the probe exits, so a failed bind is noticed at once and not after 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(foreign.canReadLine() || foreign.state() == QProcess::NotRunning, 10000);
        // Takes just this line, so the output read at the end holds only the "received" line.
        QCOMPARE(QString::fromUtf8(foreign.readLine()).trimmed(), QStringLiteral("listening"));

        InstanceGuard guard(key, InstanceGuard::AllowSecondary, 1000);
        QVERIFY(guard.isPrimary());
        QVERIFY(!guard.isSecondary());

        QSignalSpy done(&foreign, &QProcess::finished);
        // 15000 ms covers the probe's two waits: up to 10000 for a connection and up to 5000 for
        // data.
        QVERIFY(done.wait(15000));
        // The probe prints this only after accepting a connection, so the guard did connect and
        // then left without sending a byte.
        QCOMPARE(QString::fromUtf8(foreign.readAllStandardOutput()).trimmed(), QStringLiteral("received 0"));

        // The name is ours now: a process of this user reaches this primary.
        QSignalSpy messages(&guard, &InstanceGuard::receivedMessage);
        int exitCode = -1;
        QCOMPARE(runProbe({key, QStringLiteral("x:;:/a.pdf")}, &exitCode), QStringLiteral("secondary"));
        QTRY_COMPARE(messages.count(), 1);
    }

    void malformedFramesAreDropped()
    {
        const QString key = freshKey();
        InstanceGuard primary(key, InstanceGuard::AllowSecondary, 1000);
        QSignalSpy messages(&primary, &InstanceGuard::receivedMessage);
        QLocalSocket socket;
        // Connects directly, since sendMessage() would not write a broken frame. The frame's size
        // of 9 is given explicitly because it contains zero bytes, where a plain C string would
        // end.
        socket.connectToServer(primary.serverName());
        QVERIFY(socket.waitForConnected(1000));
        // An unknown frame type and an absurd length: the primary closes the connection and emits nothing.
        socket.write(QByteArray("\x07\x00\x00\x00\x01\xff\xff\xff\xff", 9));
        QVERIFY(socket.waitForBytesWritten(1000));
        // QTRY_COMPARE runs the event loop, which the primary needs in order to read the frame and
        // close the connection.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(messages.count(), 0);
    }

    // The lock under the election and the running-instance marks: one holder at a time, also against a QLockFile
    // on the same file (as an older run holds it), waited for no longer than asked, and the file kept or removed.
    void fileLockExcludesAndReleases()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("a.lock"));
        {
            FileLock first(path);
            QCOMPARE(first.tryLock(0), FileLock::Result::Locked);
            // Must be refused although both locks belong to one process. POSIX fcntl() record
            // locks would not do that, as they never conflict within a process.
            FileLock second(path);
            QElapsedTimer waited;
            waited.start();
            QCOMPARE(second.tryLock(50), FileLock::Result::HeldElsewhere);
            QVERIFY(waited.elapsed() >= 50);
            QLockFile older(path);
            QVERIFY(!older.tryLock(0));
            first.unlock();
            // The same object can try again after a refusal, and gets the lock as soon as the
            // first holder lets go.
            QCOMPARE(second.tryLock(0), FileLock::Result::Locked);
        }
        // By default the file stays after the release; Release::RemoveFile, used below, deletes
        // it.
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE((QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther)), 0);

        const QString marked = folder.filePath(QStringLiteral("b.lock"));
        QLockFile older(marked);
        QVERIFY(older.tryLock(0));
        {
            FileLock probe(marked, FileLock::Release::RemoveFile);
            QCOMPARE(probe.tryLock(0), FileLock::Result::HeldElsewhere);
        }
        older.unlock();
        {
            // QLockFile::unlock() deletes its file, so this lock creates b.lock again and must
            // remove it on leaving the block.
            FileLock own(marked, FileLock::Release::RemoveFile);
            QCOMPARE(own.tryLock(0), FileLock::Result::Locked);
        }
        QVERIFY(!QFileInfo::exists(marked));
        // A missing parent folder gives Failed and not HeldElsewhere, so a caller can tell an
        // error from a running holder.
        QCOMPARE(FileLock(folder.filePath(QStringLiteral("missing/c.lock"))).tryLock(0), FileLock::Result::Failed);
    }
};

VYX_TEST_GUILESS_MAIN(tst_InstanceGuard)
#include "tst_instanceguard.moc"
