#pragma once

#include <QFile>
#include <QString>

// Writes an SVG picture of the given size: a rectangle of colour, with a small white dot near its top-left corner
// so that a scaled or shifted drawing shows; its centre has the colour.
inline bool writeSvgPicture(const QString &path, const char *colour, int width = 16, int height = 16)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'><rect width='%1' "
                              "height='%2' fill='%3'/><circle cx='%4' cy='%5' r='%6' fill='#ffffff'/></svg>")
                   .arg(width)
                   .arg(height)
                   .arg(QLatin1String(colour))
                   .arg(width / 4)
                   .arg(height / 4)
                   .arg(qMin(width, height) / 8)
                   .toUtf8());
    return true;
}
