#include "app/storedfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtDebug>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device");
    return QStringLiteral("is not a regular file");
}

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

} // namespace

StoredFile::ReadResult StoredFile::read(const QString &path, QByteArray *content, QString *why)
{
    content->clear();
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer; the type is checked on the open
    // descriptor, so a file swapped after a look-up cannot slip through.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        setWhy(why, QString::fromLocal8Bit(std::strerror(error)));
        if (error == ENOENT)
            return ReadResult::Missing;
        if (error == EISDIR || error == ENXIO || error == ELOOP)
            return ReadResult::Damaged;
        return ReadResult::Unreadable;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setWhy(why, notRegularReason(st.st_mode));
        ::close(fd);
        return ReadResult::Damaged;
    }
    if (st.st_size > kMaxSize) {
        setWhy(why, QStringLiteral("is larger than %1 bytes").arg(kMaxSize));
        ::close(fd);
        return ReadResult::Damaged;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setWhy(why, file.errorString());
        return ReadResult::Unreadable;
    }
    // Bounded even when the file grows while it is read.
    QByteArray data = file.read(kMaxSize + 1);
    if (file.error() != QFileDevice::NoError) {
        setWhy(why, file.errorString());
        return ReadResult::Unreadable;
    }
    if (data.size() > kMaxSize) {
        setWhy(why, QStringLiteral("is larger than %1 bytes").arg(kMaxSize));
        return ReadResult::Damaged;
    }
    *content = std::move(data);
    return ReadResult::Ok;
}

StoredFile::ReadResult StoredFile::readObject(const QString &path, QJsonObject *object, const QString &damaged,
                                              QString *why)
{
    *object = QJsonObject();
    QByteArray content;
    QString reason;
    ReadResult result = read(path, &content, &reason);
    if (why)
        *why = reason;
    if (result == ReadResult::Missing || result == ReadResult::Unreadable)
        return result;
    if (result == ReadResult::Ok) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            *object = doc.object();
            return result;
        }
        if (content.trimmed().isEmpty())
            return result;
        result = ReadResult::Damaged;
    }
    // Keep what the user had before the next write replaces it.
    const QString aside = keepAside(path);
    if (!aside.isEmpty())
        qWarning().noquote() << damaged + QStringLiteral("; kept aside as") << aside << reason;
    else
        qWarning().noquote() << damaged + QStringLiteral(" and cannot be kept aside:") << path << reason;
    return result;
}

bool StoredFile::replaceable(const QString &path, QString *why)
{
    struct stat st = {};
    // stat follows the links, as the write's rename onto the final target does.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return true;
    if (S_ISREG(st.st_mode))
        return true;
    setWhy(why, notRegularReason(st.st_mode));
    return false;
}

QString StoredFile::keepAside(const QString &path)
{
    const QString first = path + QStringLiteral(".bad");
    QString aside = first;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(); ++n)
        aside = first + QLatin1Char('-') + stamp + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString());
    // rename(2) moves the entry itself: a link goes aside as a link, its target is never opened or copied.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return QString();
    return aside;
}
