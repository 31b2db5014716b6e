#pragma once

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QString>
#include <QtGlobal>

// Gives the offscreen platform one screen of width x height pixels instead of its default one (800x600). Called from
// a test's initMain, before the application object exists; does nothing on any other platform. The screen file is
// one per size, written whole (tests run in parallel read it), so runs leave no file each.
namespace offscreenscreen {

inline void use(int width, int height)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.startsWith("offscreen"))
        return;
    const QString path = QDir::temp().filePath(QStringLiteral("corvandell-offscreen-%1x%2.json").arg(width).arg(height));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    if (file.commit())
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

} // namespace offscreenscreen
