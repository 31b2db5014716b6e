/*
 * Gathers the crash reporter's settings and puts them to use in finishInit(). The other setters
 * only store values, so the folder, attributes and callbacks must be in place before it runs. It
 * first announces reports left by earlier runs, then builds the header text and hands it to
 * crashhandler, which copies it for use at crash time.
 */
#include "logplugin.h"

#include "crashhandler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The header must not hold a line break of its own making, or a crafted attribute could fake a report line.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

void LogPlugin::setLogDirs(const QString &logDir, const QString &dumpDir)
{
    m_logDir = logDir;
    m_dumpDir = dumpDir;
}

bool LogPlugin::initCrashReport(const wchar_t *database, const wchar_t *appName, const QString &dumpDir,
                                const QString &version)
{
    m_database = database ? QString::fromWCharArray(database) : QString();
    m_appName = appName ? QString::fromWCharArray(appName) : QString();
    // An empty folder keeps the one from setLogDirs(); a given one replaces it.
    if (!dumpDir.isEmpty())
        m_dumpDir = dumpDir;
    m_version = version;
    return !m_dumpDir.isEmpty();
}

void LogPlugin::addCrashCallback(std::function<void()> callback)
{
    // Calling an empty std::function throws, so such callbacks are dropped here.
    if (callback)
        m_callbacks.append(std::move(callback));
}

bool LogPlugin::setCrashAttributes(const QStringList &attributes)
{
    m_attributes = attributes;
    return true;
}

int LogPlugin::finishInit(int)
{
    if (m_dumpDir.isEmpty()) {
        qWarning() << "crash reporter: no dump folder; crashes are not recorded";
        return 1;
    }
    // The signal handler only opens a file and creates no folder, so the folder has to exist by
    // now.
    if (!QDir().mkpath(m_dumpDir)) {
        qWarning() << "crash reporter: cannot create" << m_dumpDir << "; crashes are not recorded";
        return 1;
    }
    reportEarlierCrashes();

    QString header = QStringLiteral("crash report\napplication: ") + oneLine(m_appName)
                     + QStringLiteral("\ndatabase: ") + oneLine(m_database) + QStringLiteral("\nversion: ")
                     + oneLine(m_version) + QStringLiteral("\nattributes:");
    // Attributes a and b give the line: attributes: "a" "b".
    for (const QString &attribute : std::as_const(m_attributes))
        header += QStringLiteral(" \"") + oneLine(attribute) + QLatin1Char('"');
    header += QLatin1Char('\n');
    // The absolute path keeps reports going to the same folder if the working directory changes
    // later. Installing also fails when the path or header exceeds its fixed buffer.
    if (!crashhandler::install(QFile::encodeName(QDir(m_dumpDir).absolutePath()), header.toUtf8())) {
        qWarning() << "crash reporter: cannot install the signal handlers";
        return 1;
    }
    qInfo() << "crash reporter ready, reports go to" << m_dumpDir;
    return 0;
}

void LogPlugin::reportEarlierCrashes()
{
    const QString pattern = QStringLiteral("crash-*") + QLatin1String(crashhandler::kPendingSuffix);
    const QFileInfoList pending = QDir(m_dumpDir).entryInfoList({pattern}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : pending) {
        // Renamed once seen, so that a report is announced at one start only.
        const QString seen = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".txt");
        // QFile::rename() does not overwrite, so an older file of that name has to go first. For
        // crash-100-7.pending the new name is crash-100-7.txt, which the pattern no longer
        // matches.
        QFile::remove(seen);
        // If renaming fails, the report keeps its pending name and is announced again at the next
        // start.
        const QString path = QFile::rename(file.absoluteFilePath(), seen) ? seen : file.absoluteFilePath();
        qWarning() << "crash report from an earlier run:" << path;
        // Callbacks run once per report: two reports and three callbacks make six calls.
        for (const auto &callback : std::as_const(m_callbacks))
            callback();
    }
}
