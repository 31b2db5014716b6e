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

// The marks of this process: in the runtime folder and in the temporary folder.
std::unique_ptr<FileLock> &ownLock()
{
    static std::unique_ptr<FileLock> lock;
    return lock;
}

std::unique_ptr<FileLock> &ownTempLock()
{
    static std::unique_ptr<FileLock> lock;
    return lock;
}

// The temporary folder is shared with other users: there the marks carry the user's id.
QString lockPrefix(bool inTempRoot)
{
    return inTempRoot ? kLockPrefix + QString::number(geteuid()) + QLatin1Char('-') : kLockPrefix;
}

QString ownLockName(bool inTempRoot)
{
    return lockPrefix(inTempRoot) + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".lock");
}

// True when a lock in lockFolder other than this process's own is held by a live instance. The file of one whose
// owner died is removed on the way.
bool otherInstanceRuns(const QString &lockFolder, bool inTempRoot)
{
    const QDir folder(lockFolder);
    const bool marked = inTempRoot ? bool(ownTempLock()) : bool(ownLock());
    const QStringList locks = folder.entryList({lockPrefix(inTempRoot) + QStringLiteral("*.lock")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : locks) {
        if (marked && name == ownLockName(inTempRoot))
            continue;
        if (inTempRoot && QFileInfo(folder.filePath(name)).ownerId() != uint(geteuid()))
            continue;
        // An instance keeps its lock for as long as it runs, so a lock that can be taken is a dead run's.
        FileLock other(folder.filePath(name), FileLock::Release::RemoveFile);
        if (other.tryLock(0) == FileLock::Result::HeldElsewhere)
            return true;
    }
    return false;
}

} // namespace

bool TempFolders::markRunning(const QString &lockFolder, const QString &tempRoot)
{
    auto mark = [](std::unique_ptr<FileLock> &own, const QString &folder, bool inTempRoot) {
        if (own)
            return true;
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;
        auto lock =
            std::make_unique<FileLock>(QDir(folder).filePath(ownLockName(inTempRoot)), FileLock::Release::RemoveFile);
        if (lock->tryLock(0) != FileLock::Result::Locked)
            return false;
        own = std::move(lock);
        return true;
    };
    const bool inRuntime = mark(ownLock(), lockFolder, false);
    return mark(ownTempLock(), tempRoot, true) && inRuntime;
}

int TempFolders::removeStale(const QString &tempRoot, const QString &name, const QString &lockFolder)
{
    if (name.isEmpty() || tempRoot.isEmpty())
        return 0;
    // An instance started with another runtime folder (another login, a private one) shows only in the
    // temporary folder; one of an earlier version only in the runtime folder.
    if ((!lockFolder.isEmpty() && otherInstanceRuns(lockFolder, false)) || otherInstanceRuns(tempRoot, true))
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
