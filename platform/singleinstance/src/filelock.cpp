/*
 * Holds an exclusive flock through an open descriptor: m_fd is -1 while nothing is held, and
 * closing it lets the lock go. tryLock keeps a descriptor only after checking that the name still
 * leads to the locked file.
 */
#include "singleinstance/filelock.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRetryMs = 5;

} // namespace

FileLock::FileLock(const QString &path, Release release) : m_path(path), m_release(release) {}

FileLock::~FileLock()
{
    unlock();
}

FileLock::Result FileLock::tryLock(int timeoutMs)
{
    // flock belongs to the open file description, so opening the file again here would conflict
    // with this object's own lock.
    if (m_fd >= 0)
        return Result::Locked;
    const QByteArray native = QFile::encodeName(m_path);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // O_CLOEXEC keeps the descriptor out of programs started by exec, which could otherwise
        // hold the lock on.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return Result::Failed;
        int error = 0;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            error = errno;
            if (error != EWOULDBLOCK || waited.elapsed() >= timeoutMs)
                break;
            ::usleep(kRetryMs * 1000);
        }
        if (error != 0) {
            ::close(fd);
            return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
        }
        // A holder that removes the file on release may have done so while this waited: the lock then is on a
        // file nobody else can reach, and the name is taken anew.
        struct stat locked;
        struct stat named;
        if (::fstat(fd, &locked) == 0 && ::lstat(native.constData(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            m_fd = fd;
            return Result::Locked;
        }
        ::close(fd);
        // Bounds the reopening when the name keeps changing: with timeoutMs 1000 it gives up past
        // 2000 ms.
        if (waited.elapsed() > timeoutMs + 1000)
            return Result::Failed;
    }
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    if (m_release == Release::RemoveFile)
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}
