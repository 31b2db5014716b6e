#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <functional>

// The crash-reporter plug-in's root object. Set up once on the GUI thread during start-up, in the order
// setLogDirs, initCrashReport, addCrashCallback, setCrashAttributes, finishInit.
class LogInterface : public QObject
{
public:
    using QObject::QObject;
    ~LogInterface() override = default;

    virtual void setLogDirs(const QString &logDir, const QString &dumpDir) = 0;
    virtual bool initCrashReport(const wchar_t *database, const wchar_t *appName, const QString &dumpDir,
                                 const QString &version) = 0;
    // Callbacks are kept and run on the GUI thread by finishInit() when it finds a report left by an earlier crash;
    // never from the signal handler, where they would not be safe.
    virtual void addCrashCallback(std::function<void()> callback) = 0;
    virtual bool setCrashAttributes(const QStringList &attributes) = 0;
    // Installs the fatal-signal handlers. Returns 0 on success.
    virtual int finishInit(int flags) = 0;
};

#define LogInterface_iid "com.corvandell.pdf.LogInterface/1.0"
Q_DECLARE_INTERFACE(LogInterface, LogInterface_iid)
