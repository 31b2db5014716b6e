// The program started as a user starts it: the real executable, twice, from a folder holding the files, with a
// home of its own.
#include "fixtures/pdffixtures.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_Startup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_docs;

    QString appData() const { return m_home.filePath(QStringLiteral(".local/share/Corvandell/Corvandell PDF")); }

    // The recent-file history: the running instance records every file it has opened.
    QString history() const
    {
        QFile file(appData() + QStringLiteral("/config/historyFiles.json"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void prepare(QProcess &process, const QStringList &arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_docs);
        process.setProgram(testenv::appBinDir() + QStringLiteral("/corvandell-pdf"));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    // Runs a second start to its end; its exit code, or -1 when it is still running after the wait.
    int runSecond(const QStringList &arguments) const
    {
        QProcess second;
        prepare(second, arguments);
        QSignalSpy finished(&second, &QProcess::finished);
        second.start();
        if (!second.waitForStarted(5000))
            return -2;
        if (!finished.wait(30000)) {
            second.kill();
            second.waitForFinished(5000);
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("run"))));
        QVERIFY(QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        m_docs = m_home.filePath(QStringLiteral("my docs"));
        QVERIFY(QDir().mkpath(m_docs));
        for (const char *name : {"first.pdf", "second.pdf", "third.pdf", "fourth.pdf"})
            QVERIFY(!PdfFixtures::writePages(m_docs, QString::fromLatin1(name), PdfFixtures::numberedPages(2)).isEmpty());
    }

    void relativeFilesAndASecondStart()
    {
        QProcess primary;
        prepare(primary, {QStringLiteral("first.pdf")});
        primary.start();
        QVERIFY(primary.waitForStarted(5000));
        auto stop = qScopeGuard([&primary] {
            primary.kill();
            primary.waitForFinished(5000);
        });

        // A relative name is taken from the folder the program was started in.
        QTRY_VERIFY_WITH_TIMEOUT(history().contains(m_docs + QStringLiteral("/first.pdf")), 60000);

        // A second start with a file hands it to the running instance, which opens it, and ends.
        QCOMPARE(runSecond({QStringLiteral("second.pdf")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(history().contains(m_docs + QStringLiteral("/second.pdf")), 30000);
        QCOMPARE(primary.state(), QProcess::Running);

        // Every file of a second start opens.
        QCOMPARE(runSecond({QStringLiteral("third.pdf"), QStringLiteral("fourth.pdf")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(history().contains(m_docs + QStringLiteral("/third.pdf")) &&
                                     history().contains(m_docs + QStringLiteral("/fourth.pdf")),
                                 30000);

        // Without files it only brings the running instance forward, and ends too.
        QCOMPARE(runSecond({}), 0);
        QCOMPARE(primary.state(), QProcess::Running);

        // A SIGTERM (a logout, a shut-down) ends the program as a quit does, not as the signal would.
        primary.terminate();
        QVERIFY(primary.waitForFinished(30000));
        QCOMPARE(primary.exitStatus(), QProcess::NormalExit);
        QCOMPARE(primary.exitCode(), 0);
    }
};

VYX_TEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
