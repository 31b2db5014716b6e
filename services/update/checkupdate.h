#pragma once

#include "newversioninfo.h"
#include "updatewidget.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class FileDownload;

// Asks the update service for a newer version, offers it, downloads it, checks it and installs it for this user.
// The service's address and signing text are settings ("Settings.ini" [Services]: UpdateUrl, UpdateSigningText),
// empty by default: then no query leaves the machine. An offer counts only when its package is on https and
// its signature by the update key (set at build time) covers version, size, SHA-256 and whether it is forced, and
// its version is newer than this one. "Close" as the check interval stops the automatic check.
class CheckUpdate : public QObject
{
    Q_OBJECT
public:
    CheckUpdate();
    ~CheckUpdate() override;

    void checkForUpdate(bool manual);
    bool checkUpdateTip(bool force);
    // The offer in an answer body; hasUpdate false when there is none or it does not verify.
    NewVersionInfo parseOffer(const QByteArray &data) const;

    static QString upgradeFilePath();
    static QString upgradeConfigPath();
    static void tipUpgradeFail();
    // Asks every main window to close its tabs (saving as the user chooses); true when all closed.
    static bool closeTabAndQuit();
    static void setCloseAllTabs(std::function<bool()> closeAllTabs);

    // The key, the installer and the quitting step; tests replace them.
    void setPublicKey(const QByteArray &key) { m_publicKey = key; }
    void setInstaller(std::function<int(const QString &package)> installer) { m_installer = std::move(installer); }
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    // Undoes a started install when the program cannot quit for it.
    void setWithdraw(std::function<void()> withdraw) { m_withdraw = std::move(withdraw); }
    UpdateProgress *progressDialog() const { return m_progress; }

Q_SIGNALS:
    void macFinish(int errorCode);

public Q_SLOTS:
    void onCheckUpdateFinished(int state, int code, const QByteArray &data, QVariant opaque);
    void onUpdateNow(const NewVersionInfo &versionInfo);
    void onDownloadProgress(int status, int value);
    void onCancelDownload();
    void onMacFinish(int errorCode);

private:
    void showUpdateProgress();
    void onProgressClosed(int code);
    void quitForForcedUpdate();
    static void tipInstallWithdrawn();
    static void tipNoUpdateKey();

    FileDownload *m_download = nullptr;
    QPointer<UpdateProgress> m_progress;
    NewVersionInfo m_info;
    QByteArray m_publicKey;
    std::function<int(const QString &)> m_installer;
    std::function<void()> m_withdraw;
    std::function<void()> m_quit;
};
