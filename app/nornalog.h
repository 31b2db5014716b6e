#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <QThread>

// The process-wide logger. Lines are formatted on the thread that logs and written on the logger's own thread,
// into daily-named files that roll over by size; the folder is trimmed by total size whenever a file starts.
class NornaLog : public QThread
{
    Q_OBJECT
public:
    // Normally reached through GetNornaLog(); tests make their own instances.
    explicit NornaLog(QObject *parent = nullptr);
    ~NornaLog() override;

    static NornaLog *GetNornaLog();
    static void NornaLogMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    // Builds the line of one message; empty for debug messages, which are dropped.
    static QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    void LoggingMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    void SetLogPath(const QDir &dir);
    QString GetLogPath() const;
    void KeepLogSize(qint64 kilobytes);
    void MaxLogFileSize(qint64 kilobytes);
    void FlushLog();
    QString CreateNewFile();
    void CleanPath();

    // Blocks until every line queued before the call has been handled by the log thread.
    void waitForIdle();

Q_SIGNALS:
    void ToLoggingMessage(const QString &message, const int &type);

public Q_SLOTS:
    void OnLoggingMessage(const QString &message, const int &type);

private:
    QTextStream *m_stream = nullptr;
    QFile *m_file = nullptr;
    QString m_logPath;
    qint64 m_keepSize = 51200;
    qint64 m_maxFileSize = 10240;
    // An unwritable folder is tried again at most once a minute, so the log thread never spins on it.
    QElapsedTimer m_lastOpenFailure;
};
