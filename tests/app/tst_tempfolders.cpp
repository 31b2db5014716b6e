#include "app/tempfolders.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

bool makeFolderWithFile(const QString &folder)
{
    QFile file(folder + QStringLiteral("/part.tmp"));
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A lock file as a run that died leaves it: the pid of a process that has ended.
bool writeDeadLock(const QString &path)
{
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    if (!ended.waitForStarted(10000))
        return false;
    const qint64 pid = ended.processId();
    if (!ended.waitForFinished(10000) || pid <= 0)
        return false;
    QFile lock(path);
    return lock.open(QIODevice::WriteOnly) && lock.write(QByteArray::number(pid) + "\ncorvandell\n\n") > 0;
}

} // namespace

// The temporary folders that runs which died left under the application's name: removed at start, those of a
// running instance kept.
class tst_TempFolders : public QObject
{
    Q_OBJECT

private slots:
    void staleFolders_data();
    void staleFolders();
    void ownMarks();
};

void tst_TempFolders::staleFolders_data()
{
    QTest::addColumn<QString>("otherInstance");
    QTest::addColumn<int>("removed");
    QTest::newRow("no other instance") << "none" << 2;
    QTest::newRow("an instance that died") << "dead" << 2;
    QTest::newRow("a running instance") << "running" << -1;
    // Seen only by its mark in the temporary folder: its runtime folder is another.
    QTest::newRow("a running instance of another runtime folder") << "running elsewhere" << -1;
}

void tst_TempFolders::staleFolders()
{
    QFETCH(QString, otherInstance);
    QFETCH(int, removed);
    QTemporaryDir root;
    QTemporaryDir locks;
    QVERIFY(root.isValid() && locks.isValid());
    const QString name = QStringLiteral("Corvandell PDF");
    const QString left = root.filePath(name + QStringLiteral("-aB3dE9"));
    const QString nested = root.filePath(name + QStringLiteral("-Zz9Yy8"));
    const QString notMade = root.filePath(name + QStringLiteral("-settings"));
    const QString otherProgram = root.filePath(QStringLiteral("Other-aB3dE9"));
    const QString target = root.filePath(QStringLiteral("target"));
    for (const QString &folder : {left, notMade, otherProgram, target})
        QVERIFY(makeFolderWithFile(folder));
    QVERIFY(makeFolderWithFile(nested + QStringLiteral("/deeper")));
    // A link inside a left folder goes, never what it leads to; a link in the temporary folder itself is left.
    QVERIFY(QFile::link(target, nested + QStringLiteral("/link")));
    const QString linked = root.filePath(name + QStringLiteral("-L1nk00"));
    QVERIFY(QFile::link(target, linked));

    QLockFile running(locks.filePath(QStringLiteral("corvandell-instance-1.lock")));
    running.setStaleLockTime(0);
    if (otherInstance == QLatin1String("running"))
        QVERIFY(running.tryLock(0));
    QLockFile elsewhere(root.filePath(QStringLiteral("corvandell-instance-%1-1.lock").arg(geteuid())));
    elsewhere.setStaleLockTime(0);
    if (otherInstance == QLatin1String("running elsewhere"))
        QVERIFY(elsewhere.tryLock(0));
    const QString dead = locks.filePath(QStringLiteral("corvandell-instance-2.lock"));
    if (otherInstance == QLatin1String("dead"))
        QVERIFY(writeDeadLock(dead));

    QCOMPARE(TempFolders::removeStale(root.path(), name, locks.path()), removed);
    const bool cleaned = removed > 0;
    QCOMPARE(QFileInfo::exists(left), !cleaned);
    QCOMPARE(QFileInfo::exists(nested), !cleaned);
    for (const QString &kept : {notMade, otherProgram, target + QStringLiteral("/part.tmp")})
        QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
    QVERIFY(QFileInfo(linked).isSymLink());
    // The dead run's lock is cleared on the way.
    QVERIFY(!QFileInfo::exists(dead));
}

// This instance shows in both folders, and its own marks never hold back the removal.
void tst_TempFolders::ownMarks()
{
    QTemporaryDir root;
    QTemporaryDir locks;
    QVERIFY(root.isValid() && locks.isValid());
    const QString name = QStringLiteral("Corvandell PDF");
    const QString left = root.filePath(name + QStringLiteral("-aB3dE9"));
    QVERIFY(makeFolderWithFile(left));
    QVERIFY(TempFolders::markRunning(locks.path(), root.path()));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QVERIFY(QFileInfo::exists(locks.filePath(QStringLiteral("corvandell-instance-%1.lock").arg(pid))));
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("corvandell-instance-%1-%2.lock").arg(geteuid()).arg(pid))));
    QCOMPARE(TempFolders::removeStale(root.path(), name, locks.path()), 1);
    QVERIFY(!QFileInfo::exists(left));
}

VYX_TEST_MAIN(tst_TempFolders)
#include "tst_tempfolders.moc"
