#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Writes an executable shell script named name into folder (made if missing) and puts the folder first on the PATH,
// so that the program under test starts it in place of the real tool. The caller puts the PATH back. False when the
// script could not be written.
inline bool putFirstOnPath(const QString &folder, const QString &name, const QByteArray &script)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script) < 0)
        return false;
    file.close();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        return false;
    qputenv("PATH", QFile::encodeName(folder) + ':' + qgetenv("PATH"));
    return true;
}
