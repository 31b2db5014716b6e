#include "app/deviceinfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QScreen>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(64 * 1024);
}

} // namespace

namespace DeviceInfo {

QString memorySizeFromMeminfo(const QByteArray &meminfo)
{
    static const QRegularExpression total(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = total.match(QString::fromLatin1(meminfo));
    if (!match.hasMatch())
        return QString();
    bool ok = false;
    const qint64 kilobytes = match.captured(1).toLongLong(&ok);
    return ok ? QString::number(kilobytes / 1024) + QStringLiteral("MB") : QString();
}

QString memorySize()
{
    return memorySizeFromMeminfo(readSmallFile(QStringLiteral("/proc/meminfo")));
}

QString computerModel(const QString &dmiDir)
{
    return QString::fromUtf8(readSmallFile(dmiDir + QStringLiteral("/product_name"))).trimmed();
}

QString displayMake()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? QString() : screens.first()->manufacturer().trimmed();
}

QString graphicsRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return QString();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return QString();
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString text = renderer ? QString::fromUtf8(renderer).trimmed() : QString();
    context.doneCurrent();
    return text;
}

} // namespace DeviceInfo

QStringList getDisplayBrand()
{
    QStringList names;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (!screen->model().isEmpty())
            names << screen->model();
    }
    return names;
}
