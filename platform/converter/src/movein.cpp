#include "converter/movein.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace converter {

namespace {
constexpr int kMaxPartNameBytes = 200;
} // namespace

bool moveIn(const QString &from, const QString &to)
{
    const QFileInfo target(to);
    // Named after the target, cut short so that the dot and the random part still fit in a name of 255 bytes.
    QString name = target.fileName();
    while (QFile::encodeName(name).size() > kMaxPartNameBytes)
        name.chop(1);
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly) || !part.open())
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (part.write(buffer, n) != n)
            return false;
    }
    if (!part.flush())
        return false;
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    part.setAutoRemove(false);
    return true;
}

} // namespace converter
