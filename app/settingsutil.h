#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vyxkeychain {
class SecretStore;
}

// Named access to the per-user values of "Settings.ini" in the application-data folder; the signed-in account's
// state lives in the secret store instead and is never written to the file.
class SettingsUtil : public QObject
{
    Q_OBJECT
public:
    static QString userInfo();
    static void setUserInfo(const QString &value);
    // userInfo() without waiting for the secret store: done gets the state from context's event loop, and is
    // dropped when context is destroyed first.
    static void readUserInfoLater(QObject *context, std::function<void(const QString &state)> done);
    static QString language();
    static void setLanguage(const QString &value);
    static QString deviceId();
    static void setDeviceId(const QString &value);
    static QString installPath();
    static void setInstallPath(const QString &value);
    static QString channelId();
    static void setChannelId(const QString &value);

    static QString settingsFilePath();
    // Whether a QSettings write may replace the settings file: QSettings renames its new file over a link's
    // target whatever that is, so a target that is no regular file (a device, a pipe) must not be written at all.
    // Logs the refusal.
    static bool settingsFileWritable();

    // Replaces the secret store (the system's Secret Service by default); tests pass an in-memory one.
    static void setSecretStore(std::unique_ptr<vyxkeychain::SecretStore> store);

private:
    static QString value(const QString &key);
    static void setValue(const QString &key, const QString &value);
};
