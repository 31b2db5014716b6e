#pragma once

#include <QString>

// An exclusive flock(2) on a lock file, held until unlock() or the object goes; the kernel lets it go when the
// process dies, so a lock is never stale. Nothing is written or synced: taking one costs no disk flush, as a
// QLockFile's does. QLockFile holds the same kind of lock, so the two exclude each other on one file.
class FileLock
{
public:
    enum class Release { KeepFile, RemoveFile };
    enum class Result { Locked, HeldElsewhere, Failed };

    explicit FileLock(const QString &path, Release release = Release::KeepFile);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Makes the file (owner-only) when missing and waits up to timeoutMs for the lock. A lock is only ever taken on
    // the file the name leads to, so that a holder removing the file as it lets go never leaves two holders.
    Result tryLock(int timeoutMs = 0);
    // With RemoveFile the file goes while still locked, so nobody takes a lock on a name about to vanish.
    void unlock();

private:
    QString m_path;
    Release m_release;
    int m_fd = -1;
};
