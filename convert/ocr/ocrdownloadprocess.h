#pragma once

#include "widgets/absdialogwidget.h"

#include <QMutex>
#include <QProcess>
#include <QSharedPointer>
#include <QStringList>

class QLabel;
class QProgressBar;

// The progress dialog of installing the OCR language data: runs PackageKit's command-line client on the missing
// Debian packages, shows its percentages, and reports the outcome by signals. One per process; the install goes
// on while the dialog is hidden. GUI thread.
class OcrDownloadProcess : public AbsDialogWidget
{
    Q_OBJECT
public:
    static QSharedPointer<OcrDownloadProcess> getInstance();
    static void releaseInstance();

    ~OcrDownloadProcess() override;

    void show();
    void hide();
    bool isDownload() const;
    // The packages of the next install; only names of OCR data packages are kept.
    void setPackages(const QStringList &packages);
    QStringList packages() const { return m_packages; }
    // Starts the install of the packages set; nothing while one runs.
    void startDownload();
    // Stops a running install (its whole process group).
    void uninit();
    // The title bar's close while the install runs is a cancel; the dialog's own hide is not.
    void DialogCloseClicked() override;

    QLabel *label() const { return m_label; }
    QProgressBar *progressBar() const { return m_progress; }

    // The installer's program name, looked up on PATH.
    static QString installerProgram();

Q_SIGNALS:
    void ocrFileDownloadCompletes();
    void ocrDownLoadError();
    void ocrDownLoadProgress(int percent);
    void ocrDownloadProcessHiding();
    void ocrDownloadCancel();
    void ocrDownLoadStart();

public Q_SLOTS:
    void onSigButtonClicked(int id);

private:
    OcrDownloadProcess();
    void onOutput();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void setShown(int percent);
    void hideSelf();

    static QMutex s_mutex;
    static QSharedPointer<OcrDownloadProcess> s_instance;

    QProcess *m_installer = nullptr;
    qint64 m_pid = 0;
    QLabel *m_label = nullptr;
    QProgressBar *m_progress = nullptr;
    QStringList m_packages;
    QByteArray m_pending;
    QString m_lastMessage;
    bool m_hiddenByUser = false;
    bool m_cancelled = false;
    bool m_hidingSelf = false;
};

// The prompt that names the missing OCR language data and offers to install it. Made per use.
class OcrDownloadWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit OcrDownloadWidget(const QStringList &packages, QWidget *parent = nullptr);

    // The whole offer: with PackageKit's client, this prompt run modally and, on Install, the install; without
    // it, a box with the apt-get line to run.
    static void offerInstall(const QStringList &packages);
    // The command a user runs by hand.
    static QString aptGetLine(const QStringList &packages);

    QLabel *textLabel() const { return m_text; }

public Q_SLOTS:
    void onSigButtonClicked(int id);
    void onCancelButtonClicked();
    void onDownloadButtonClicked();

private:
    QStringList m_packages;
    QLabel *m_text = nullptr;
};
