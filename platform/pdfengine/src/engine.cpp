#include "pdfengine/vyxengine.h"

#include "enginecontext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

fz_context *g_ctx = nullptr;
QString g_logFolder;
QMutex g_logMutex;

void writeLogLine(const QString &line)
{
    QMutexLocker locker(&g_logMutex);
    if (g_logFolder.isEmpty())
        return;
    QFile file(g_logFolder + QStringLiteral("/engine.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-ddThh:mm:ss_zzz ")) + line;
    file.write(stamped.toUtf8());
    file.write("\n");
}

// Makes the missing folders along path owner-only (0700): the log names the user's files and quotes their
// damage.
bool mkPrivatePath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype slash = 0;
    for (;;) {
        slash = clean.indexOf(QLatin1Char('/'), slash + 1);
        const QString level = slash < 0 ? clean : clean.left(slash);
        if (!QFileInfo(level).isDir() &&
            !QDir().mkdir(level, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            !QFileInfo(level).isDir())
            return false;
        if (slash < 0)
            return true;
    }
}

// MuPDF reports through callbacks; its warnings (missing ICC support and the like) belong in the engine log.
void onMupdfError(void *, const char *message)
{
    writeLogLine(QStringLiteral("error: ") + QString::fromUtf8(message));
}

void onMupdfWarning(void *, const char *message)
{
    writeLogLine(QStringLiteral("warning: ") + QString::fromUtf8(message));
}

} // namespace

namespace vyxengine {

fz_context *context()
{
    return g_ctx;
}

void logCaught(const char *where)
{
    writeLogLine(QString::fromUtf8(where) + QStringLiteral(": ") + QString::fromUtf8(fz_caught_message(g_ctx)));
}

} // namespace vyxengine

void VYX_SetLogPath(const char *utf8Folder)
{
    QString folder = QString::fromUtf8(utf8Folder ? utf8Folder : "");
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!folder.isEmpty())
        mkPrivatePath(folder);
    QMutexLocker locker(&g_logMutex);
    g_logFolder = folder;
}

bool VYX_Init()
{
    if (g_ctx)
        return true;
    g_ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!g_ctx) {
        writeLogLine(QStringLiteral("cannot create the engine context"));
        return false;
    }
    fz_set_error_callback(g_ctx, onMupdfError, nullptr);
    fz_set_warning_callback(g_ctx, onMupdfWarning, nullptr);
    fz_try(g_ctx)
        fz_register_document_handlers(g_ctx);
    fz_catch(g_ctx)
    {
        writeLogLine(QStringLiteral("cannot register document handlers: ") + QString::fromUtf8(fz_caught_message(g_ctx)));
        fz_drop_context(g_ctx);
        g_ctx = nullptr;
        return false;
    }
    writeLogLine(QStringLiteral("engine initialised, MuPDF ") + QStringLiteral(FZ_VERSION));
    return true;
}

void VYX_UnInit()
{
    if (!g_ctx)
        return;
    fz_drop_context(g_ctx);
    g_ctx = nullptr;
    writeLogLine(QStringLiteral("engine uninitialised"));
}

void VYX_LogPrint(const QString &line)
{
    writeLogLine(line);
}

bool VYX_IsInitialized()
{
    return g_ctx != nullptr;
}
