/*
 * Keeps plain per-user settings as strings in an INI file and the account state in a secret store.
 * The named getters and setters go through value() and setValue(), which open their own QSettings
 * on settingsFilePath() for each call. userInfo() and readUserInfoLater() ask the secret store
 * first and turn to takeStateFromFile() when it yields no state. The file's folder depends on the
 * organization and application names, so both must be set before the first call.
 */
#include "app/settingsutil.h"

#include "app/storedfile.h"

#include <keychain/secretstore.h>

#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kAuthKey = QStringLiteral("Auth");
const QString kKeychainService = QStringLiteral("com.vyx.pdf.keychain");

// Returns the holder by reference so that setSecretStore() can assign to it. The null check runs
// on each call: after a null store was set, the next call creates the system store again.
std::unique_ptr<vyxkeychain::SecretStore> &secretStore()
{
    static std::unique_ptr<vyxkeychain::SecretStore> store;
    if (!store)
        store = vyxkeychain::createSystemSecretStore(kKeychainService);
    return store;
}

} // namespace

QString SettingsUtil::settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Settings.ini");
}

QString SettingsUtil::value(const QString &key)
{
    // A missing file or key reads as an empty string, so callers cannot tell an unset value from
    // an empty one.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return settings.value(key).toString();
}

bool SettingsUtil::settingsFileWritable()
{
    QString why;
    if (StoredFile::replaceable(settingsFilePath(), &why))
        return true;
    qWarning() << "cannot write the settings file:" << settingsFilePath() << why;
    return false;
}

void SettingsUtil::setValue(const QString &key, const QString &value)
{
    // Checked before the write; a refused value is dropped, and the caller learns of it only
    // through the log.
    if (!settingsFileWritable())
        return;
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void SettingsUtil::setSecretStore(std::unique_ptr<vyxkeychain::SecretStore> store)
{
    secretStore() = std::move(store);
}

namespace {

// An account state left in the file by an older run moves into the secret store once.
QString takeStateFromFile()
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    if (!settings.contains(kAuthKey))
        return QString();
    const QString state = settings.value(kAuthKey).toString();
    const vyxkeychain::SecretResult written = secretStore()->write(kAuthKey, state);
    if (written != vyxkeychain::SecretResult::Ok)
        qWarning() << "account state cannot be moved to the secret store; dropped from the settings file";
    // Where the file may not be replaced the entry stays, and the next read that finds no state in
    // the secret store comes here again.
    if (SettingsUtil::settingsFileWritable()) {
        settings.remove(kAuthKey);
        settings.sync();
    }
    return state;
}

} // namespace

QString SettingsUtil::userInfo()
{
    QString state;
    const vyxkeychain::SecretResult result = secretStore()->read(kAuthKey, &state);
    // An empty state counts as none, so the file is tried then too.
    if (result == vyxkeychain::SecretResult::Ok && !state.isEmpty())
        return state;
    return takeStateFromFile();
}

void SettingsUtil::readUserInfoLater(QObject *context, std::function<void(const QString &state)> done)
{
    // The lambda keeps its own copy of done, since the answer may come after this function has
    // returned. With no state in either place, done still runs, with an empty string.
    secretStore()->readLater(kAuthKey, context, [done](vyxkeychain::SecretResult result, const QString &state) {
        if (result == vyxkeychain::SecretResult::Ok && !state.isEmpty())
            done(state);
        else
            done(takeStateFromFile());
    });
}

void SettingsUtil::setUserInfo(const QString &value)
{
    // An empty value removes the entry instead of storing an empty string.
    const vyxkeychain::SecretResult result =
        value.isEmpty() ? secretStore()->remove(kAuthKey) : secretStore()->write(kAuthKey, value);
    if (result != vyxkeychain::SecretResult::Ok)
        qWarning() << "account state not kept: the secret store did not answer";
}

QString SettingsUtil::language()
{
    return value(QStringLiteral("Lang"));
}

void SettingsUtil::setLanguage(const QString &value)
{
    setValue(QStringLiteral("Lang"), value);
}

QString SettingsUtil::deviceId()
{
    return value(QStringLiteral("DeviceId"));
}

void SettingsUtil::setDeviceId(const QString &value)
{
    setValue(QStringLiteral("DeviceId"), value);
}

QString SettingsUtil::installPath()
{
    return value(QStringLiteral("InstallPath"));
}

void SettingsUtil::setInstallPath(const QString &value)
{
    setValue(QStringLiteral("InstallPath"), value);
}

QString SettingsUtil::channelId()
{
    return value(QStringLiteral("ChannelId"));
}

void SettingsUtil::setChannelId(const QString &value)
{
    setValue(QStringLiteral("ChannelId"), value);
}
