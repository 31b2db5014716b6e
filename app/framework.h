#pragma once

#include "app/enginemutex.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QVariant>

class MainWindow;
class QDateTime;
class QWidget;

// The application singleton: ordered start-up and shut-down of the services, the main-window registry and the
// global engine lock. GUI thread only, except engineMutex. Start-up, shut-down, the start-up analytics and the reply
// filter reach every layer, so they are defined in shell/, and the main-window registry beside the windows
// (mainwindow/); what every layer may call is defined in app/.
class Framework : public QObject
{
    Q_OBJECT
public:
    explicit Framework(QObject *parent = nullptr);
    ~Framework() override;

    // `openFirst`: a file the command line opens; its open starts as soon as the engine can take it, before the
    // window is made.
    void init(const QString &openFirst = QString());
    void uninit();

    void insertMainWnd(MainWindow *window);
    void removeMainWnd(MainWindow *window);
    QList<MainWindow *> allMainWnd() const;
    MainWindow *getOneMainWnd() const;
    MainWindow *activeMainWindow() const;

    bool isFirstRun() const { return m_firstRun; }

    // Whether the screen showing the active main window (the primary screen when there is none) contains rect.
    bool checkIsInScreen(const QRect &rect) const;
    // A tip that fades out over the active main window in 3 s; nothing when there is no main window.
    void showTips(const QString &text);
    // GenericCache + "/tmp" (+ "/" + name), created when missing.
    static QString appTempDir(const QString &name);
    // Adds the bundled user guide to the recent files (first run).
    void addUserGuide();
    // Path of the bundled user guide beside the executable.
    static QString userGuidePath();

    // Folder of the program's log files: AppData + "/PdfLog/".
    static QString logDir();
    // Makes the application-data folder and the log folder owner-only (0700), creating them when missing, and
    // takes the group's and others' access away from the folders already in it. Run first thing at start.
    static void secureAppDataDirs();

    // The global engine lock. Not recursive: code that holds it never takes it again nor waits for a task.
    EngineMutex engineMutex;

Q_SIGNALS:
    void appQuit();

public:
    // Looks at the body of every web-service answer: rejected account tokens, maintenance and error messages
    // become tips, and error codes are reported to analytics. Connected with a function pointer; defined with the
    // start-up code, above the layers it reports through.
    void onResponseFilter(int state, int code, const QByteArray &data, QVariant opaque, const QString &urlKey,
                          qint64 costTime);

private:
    void initLog();
    void initDir();
    void initStyle();
    void initFont();
    void initLanguage();
    void initPublicModule();

public:
    // Start-up and shut-down steps of init() and uninit(), public so that tests can run them one by one.
    // Sets up the crash reporter and analytics when the crash-reporter plug-in is loaded.
    void initCrashReporter();
    // Days since the last use (and the installation on the first start), then stores now as the start-up time.
    void reportStartupGa();
    void reportStartupGa(const QDateTime &now);
    // Screens, display make, memory, computer model and graphics chipset; the chipset follows in the background,
    // from the given delay on (by default once the start-up is done).
    static constexpr int kRendererProbeDelayMs = 3000;
    void reportDevGa(int rendererProbeDelayMs = kRendererProbeDelayMs);
    // The running time and close events, then releases the analytics front.
    void reportShutdownGa();
    // The running time as "HH:mm:ss", hours counting on past a day.
    static QString runningTimeLabel(const QDateTime &started, const QDateTime &now);

private:
    // The registered main window that is active, else the last one in the application's list; null without one.
    QWidget *activeMainWidget() const;
    // A first run's new device id reaches the settings file after the first page paint, or at the latest at the
    // end of the run.
    void writeDeviceId();
    // The start-up's analytics, once: after the first page paint, or at the end of a run that ended before it.
    void reportStartAnalytics();

    // Main windows as widgets, so that this layer needs no window type; the registry converts.
    QList<QWidget *> m_mainWnds;
    bool m_firstRun = false;
    QString m_newDeviceId;
    bool m_startReported = false;
};
