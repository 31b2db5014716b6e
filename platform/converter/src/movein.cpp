/*
 * Copies a finished file to its final place so that a reader of that path sees either the old file
 * or the whole new one. The bytes go into a hidden temporary file in the target's folder, which a
 * rename then puts over the target; the source is left where it is. A failure before the rename
 * leaves the target untouched, and the temporary file is removed as its object goes out of scope.
 */
#include "converter/movein.h"

#include <pdfengine/documentsave.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace converter {

namespace {
constexpr int kMaxPartNameBytes = 200;
} // namespace

bool moveIn(const QString &from, const QString &to, QString *error)
{
    auto failed = [error](const QString &cause) {
        if (error)
            *error = cause;
        return false;
    };
    const QFileInfo target(to);
    // Named after the target, cut short so that the dot and the random part still fit in a name of 255 bytes.
    QString name = target.fileName();
    // The limit counts encoded bytes while chop takes characters: 120 Cyrillic letters are 240
    // bytes in UTF-8 and are cut to 100.
    while (QFile::encodeName(name).size() > kMaxPartNameBytes)
        name.chop(1);
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("%1 cannot be read: %2").arg(from, source.errorString()));
    if (!part.open())
        return failed(QStringLiteral("no file can be made in %1: %2").arg(target.absolutePath(), part.errorString()));
    char buffer[65536];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0)
            return failed(QStringLiteral("%1 cannot be read: %2").arg(from, source.errorString()));
        if (n == 0)
            break;
        if (part.write(buffer, n) != n)
            return failed(QStringLiteral("%1 cannot be written: %2").arg(part.fileName(), part.errorString()));
    }
    // Buffered bytes reach the file here, so a full disk is noticed before the rename.
    if (!part.flush())
        return failed(QStringLiteral("%1 cannot be written: %2").arg(part.fileName(), part.errorString()));
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // A file the output replaces stays its owner's, with its group and mode.
    VYX_KeepFileAttributes(part.handle(), to);
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return failed(QStringLiteral("%1 cannot be renamed to %2: %3")
                          .arg(part.fileName(), to, QString::fromLocal8Bit(std::strerror(errno))));
    part.setAutoRemove(false);
    return true;
}

} // namespace converter
