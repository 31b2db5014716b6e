#include "snapshot_p.h"

#include "pdfengine/vyxengine.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_folderMutex;
QString g_folder;

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
    }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// An anonymous file in folder: named only for the moment between its creation and its unlink.
int anonymousFile(const QString &folder)
{
    if (folder.isEmpty())
        return -1;
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.vyxsnapshot-")) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

// Copies size bytes from in to out, both at offset 0: shared extents where the file system can, the kernel's copy
// where it can, plain reads and writes otherwise.
bool copyAll(int in, int out, off_t size)
{
    if (::ioctl(out, FICLONE, in) == 0)
        return true;
    off_t done = 0;
    bool kernelCopy = true;
    while (done < size) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(size - done), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                if (::lseek(in, done, SEEK_SET) < 0 || ::lseek(out, done, SEEK_SET) < 0)
                    return false;
                continue;
            }
        } else {
            char buffer[1 << 16];
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got > 0) {
                ssize_t written = 0;
                while (written < got) {
                    const ssize_t w = ::write(out, buffer + written, size_t(got - written));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return false;
                    written += w;
                }
            }
            n = got;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // the file got shorter while copied: what was read is the snapshot
        done += n;
    }
    return true;
}

} // namespace

void VYX_SetSnapshotFolder(const QString &folder)
{
    QMutexLocker locker(&g_folderMutex);
    g_folder = folder;
}

QString VYX_SnapshotFolder()
{
    QMutexLocker locker(&g_folderMutex);
    return g_folder;
}

namespace vyxengine {

int makeSnapshot(const QString &source)
{
    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // The working folder first; the system's temp folder when the copy cannot be made or filled there (a full
    // disk, a quota): without a copy the document reads the user's file, which other programs may change under it.
    const QString folders[] = {VYX_SnapshotFolder(), QDir::tempPath()};
    QString failed;
    int firstError = 0;
    for (const QString &folder : folders) {
        if (folder.isEmpty() || folder == failed)
            continue;
        Fd out(anonymousFile(folder));
        if (out.get() >= 0 && ::lseek(in.get(), 0, SEEK_SET) == 0 && copyAll(in.get(), out.get(), info.st_size)) {
            if (!failed.isEmpty())
                VYX_LogPrint(QStringLiteral("open: private copy of %1 made in %2 (%3: %4)")
                                 .arg(source, folder, failed, QString::fromLocal8Bit(std::strerror(firstError))));
            return out.release();
        }
        if (failed.isEmpty()) {
            failed = folder;
            firstError = errno;
        }
    }
    return -1;
}

QByteArray snapshotName(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

} // namespace vyxengine
