#pragma once

#include <plugins/loginterface.h>

#include <QList>
#include <QString>
#include <QStringList>

// The crash reporter: on a fatal signal it writes a text report (signal, thread, backtrace, version and the
// attributes it was given) into its dump folder, using only async-signal-safe calls, and lets the process die as
// it would have. The next start finds the report, logs it and runs the crash callbacks.
class LogPlugin : public LogInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogInterface_iid)
    Q_INTERFACES(LogInterface)
public:
    LogPlugin() = default;

    void setLogDirs(const QString &logDir, const QString &dumpDir) override;
    bool initCrashReport(const wchar_t *database, const wchar_t *appName, const QString &dumpDir,
                         const QString &version) override;
    void addCrashCallback(std::function<void()> callback) override;
    bool setCrashAttributes(const QStringList &attributes) override;
    int finishInit(int flags) override;

private:
    void reportEarlierCrashes();

    QString m_logDir;
    QString m_dumpDir;
    QString m_database;
    QString m_appName;
    QString m_version;
    QStringList m_attributes;
    QList<std::function<void()>> m_callbacks;
};
