#include <singleinstance/instanceguard.h>

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <sys/stat.h>

class tst_InstanceGuard : public QObject
{
    Q_OBJECT

private:
    static QString probePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/singleinstance_probe"); }
    static QString freshKey() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // Runs the probe to its end while this process keeps serving its event loop.
    static QString runProbe(const QStringList &args, int *exitCode)
    {
        QProcess probe;
        probe.start(probePath(), args);
        if (!probe.waitForStarted(5000))
            return QStringLiteral("not started");
        QSignalSpy done(&probe, &QProcess::finished);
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
        QCOMPARE(exitCode, 0);
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(1).toByteArray(), QByteArray("x:;:/tmp/a b.pdf"));
        QVERIFY(messages.first().at(0).toUInt() > 0);
        QCOMPARE(started.count(), 1); // the probe asks for the notification
    }

    void aNewProcessBecomesPrimaryAfterThePrimaryIsGone()
    {
        const QString key = freshKey();
        {
            InstanceGuard primary(key, InstanceGuard::AllowSecondary, 1000);
            QVERIFY(primary.isPrimary());
        }
        int exitCode = -1;
        QCOMPARE(runProbe({key}, &exitCode), QStringLiteral("primary"));
    }

    void otherKeysAreOtherInstances()
    {
        InstanceGuard first(freshKey(), InstanceGuard::AllowSecondary, 1000);
        InstanceGuard second(freshKey(), InstanceGuard::AllowSecondary, 1000);
        QVERIFY(first.isPrimary());
        QVERIFY(second.isPrimary());
        QVERIFY(!first.sendMessage("x"));
    }

    void malformedFramesAreDropped()
    {
        const QString key = freshKey();
        InstanceGuard primary(key, InstanceGuard::AllowSecondary, 1000);
        QSignalSpy messages(&primary, &InstanceGuard::receivedMessage);
        QLocalSocket socket;
        socket.connectToServer(primary.serverName());
        QVERIFY(socket.waitForConnected(1000));
        // An unknown frame type and an absurd length: the primary closes the connection and emits nothing.
        socket.write(QByteArray("\x07\x00\x00\x00\x01\xff\xff\xff\xff", 9));
        QVERIFY(socket.waitForBytesWritten(1000));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(messages.count(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_InstanceGuard)
#include "tst_instanceguard.moc"
