#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QVariant>

class MainWindow;

// The application singleton: ordered start-up and shut-down of the services, the main-window registry and the
// global engine lock. GUI thread only, except engineMutex.
class Framework : public QObject
{
    Q_OBJECT
public:
    explicit Framework(QObject *parent = nullptr);
    ~Framework() override;

    void init();
    void uninit();

    void insertMainWnd(MainWindow *window);
    void removeMainWnd(MainWindow *window);
    QList<MainWindow *> allMainWnd() const;
    MainWindow *getOneMainWnd() const;
    MainWindow *activeMainWindow() const;

    bool isFirstRun() const { return m_firstRun; }

    // Folder of the program's log files: AppData + "/PdfLog/".
    static QString logDir();

    // The global engine lock. Not recursive: code that holds it never takes it again nor waits for a task.
    QMutex engineMutex;

Q_SIGNALS:
    void appQuit();

private:
    void initLog();
    void initDir();
    void initStyle();
    void initFont();
    void initLanguage();
    void initPublicModule();

    QList<MainWindow *> m_mainWnds;
    bool m_firstRun = false;
};
