#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// Packs and unpacks zip archives by running the archive tool "7zz" as a child process, without blocking the caller.
// GUI thread. Connect to the signals before calling Compress or Uncompress; each object runs the tool once.
class ZipCompress : public QObject
{
    Q_OBJECT
public:
    // With deleteWhenFinished the object deletes itself (through the event loop) after its finished signal.
    explicit ZipCompress(bool deleteWhenFinished = false, QObject *parent = nullptr);

    // Makes or extends the zip archive at archivePath with sourcePath (a file or a folder).
    void Compress(const QString &archivePath, const QString &sourcePath);
    // Unpacks archivePath with its folder structure into targetDir; files already there are overwritten.
    void Uncompress(const QString &archivePath, const QString &targetDir);

    // The tool: "7zz" beside the executable when it ships there, else the system's /usr/bin/7zz.
    static QString defaultProgram();
    QString program() const;
    void setProgram(const QString &path);

Q_SIGNALS:
    void ToOperationStarted();
    // Fraction done, 0.0 to 1.0.
    void ToProgressUpdate(double progress);
    // A tool that cannot be started also ends here, with exit code -1 and CrashExit.
    void ToOperationFinished(int exitCode, QProcess::ExitStatus exitStatus);

public Q_SLOTS:
    void OnProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void OnProcessProgress();

private:
    void run(const QStringList &arguments);
    void onProcessError(QProcess::ProcessError error);

    QProcess *m_process = nullptr;
    bool m_deleteWhenFinished = false;
};

Q_DECLARE_METATYPE(ZipCompress *)
