#include "app/tempfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

#include <singleinstance/filelock.h>

#include <memory>

#include <unistd.h>

namespace {

const QString kLockPrefix = QStringLiteral("corvandell-instance-");

std::unique_ptr<FileLock> &ownLock()
{
    static std::unique_ptr<FileLock> lock;
    return lock;
}

QString ownLockName()
{
    return kLockPrefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".lock");
}

// True when a lock in lockFolder other than this process's own is held by a live instance. The file of one whose
// owner died is removed on the way.
bool otherInstanceRuns(const QString &lockFolder)
{
    const QDir folder(lockFolder);
    const QStringList locks =
        folder.entryList({kLockPrefix + QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : locks) {
        if (ownLock() && name == ownLockName())
            continue;
        // An instance keeps its lock for as long as it runs, so a lock that can be taken is a dead run's.
        FileLock other(folder.filePath(name), FileLock::Release::RemoveFile);
        if (other.tryLock(0) == FileLock::Result::HeldElsewhere)
            return true;
    }
    return false;
}

} // namespace

bool TempFolders::markRunning(const QString &lockFolder)
{
    if (ownLock())
        return true;
    if (lockFolder.isEmpty() || !QDir().mkpath(lockFolder))
        return false;
    auto lock = std::make_unique<FileLock>(QDir(lockFolder).filePath(ownLockName()), FileLock::Release::RemoveFile);
    if (lock->tryLock(0) != FileLock::Result::Locked)
        return false;
    ownLock() = std::move(lock);
    return true;
}

int TempFolders::removeStale(const QString &tempRoot, const QString &name, const QString &lockFolder)
{
    if (name.isEmpty() || tempRoot.isEmpty())
        return 0;
    if (!lockFolder.isEmpty() && otherInstanceRuns(lockFolder))
        return -1;
    // QTemporaryDir's default template: the name, a dash and six letters or digits.
    static const QRegularExpression made(QStringLiteral("^.*-[A-Za-z0-9]{6}$"));
    const QDir root(tempRoot);
    int removed = 0;
    const QFileInfoList entries = root.entryInfoList({name + QStringLiteral("-??????")},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir() || entry.ownerId() != uint(geteuid())
            || !made.match(entry.fileName()).hasMatch())
            continue;
        // removeRecursively deletes symbolic links inside without following them.
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
        else
            qWarning().noquote() << "cannot remove a temporary folder left by an earlier run:" << entry.absoluteFilePath();
    }
    return removed;
}
