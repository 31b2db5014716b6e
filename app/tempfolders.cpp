#include "app/tempfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QtDebug>

#include <memory>

#include <unistd.h>

namespace {

const QString kLockPrefix = QStringLiteral("corvandell-instance-");

std::unique_ptr<QLockFile> &ownLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

QString ownLockName()
{
    return kLockPrefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".lock");
}

// True when a lock in lockFolder other than this process's own is held by a live instance. A lock whose owner
// died is taken and let go, which removes it.
bool otherInstanceRuns(const QString &lockFolder)
{
    const QDir folder(lockFolder);
    const QStringList locks =
        folder.entryList({kLockPrefix + QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : locks) {
        if (ownLock() && name == ownLockName())
            continue;
        QLockFile other(folder.filePath(name));
        // Age says nothing here: an instance keeps its lock for as long as it runs.
        other.setStaleLockTime(0);
        if (other.tryLock(0)) {
            other.unlock();
            continue;
        }
        if (other.error() == QLockFile::LockFailedError)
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
    auto lock = std::make_unique<QLockFile>(QDir(lockFolder).filePath(ownLockName()));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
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
