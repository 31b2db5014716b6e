/*
 * Decides from the installation's settings file whether a service can be used, and builds and
 * shows the message for the user when it cannot. settingKeys is the base: isConfigured and
 * notSetUpText both walk its list, so the check and the advice name the same settings.
 * ensureConfigured ties them together, asking isConfigured first and falling back to tellNotSetUp.
 * No state is kept between calls; the settings and the test switch are looked up anew.
 */
#include "servicesetup.h"

#include "app/settingsutil.h"
#include "app/singleton.h"
#include "requestresource.h"
#include "widgets/messagedialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>

namespace ServiceSetup {

namespace {

bool testEnvironment()
{
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    return resource && resource->isTestEnvironment();
}

// A missing key gives an empty string, and trimming makes a value of blanks alone count as not set
// too.
QString setting(const QString &key)
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    return settings.value(key).toString().trimmed();
}

} // namespace

QStringList settingKeys(Service service)
{
    // Without a RequestResource instance this is false, so the ordinary keys are used rather than
    // the Test ones.
    const bool test = testEnvironment();
    const QString account = test ? QStringLiteral("Services/AccountTestUrl") : QStringLiteral("Services/AccountUrl");
    const QString client =
        test ? QStringLiteral("Services/AccountClientTestId") : QStringLiteral("Services/AccountClientId");
    const QString api = test ? QStringLiteral("Services/ApiTestUrl") : QStringLiteral("Services/ApiUrl");
    switch (service) {
    case Service::Account:
        return {account, client};
    case Service::Cloud:
    case Service::Ai:
        // Cloud and Ai need sign-in as well as the API, so three settings must be filled in before
        // either counts as configured.
        return {api, account, client};
    case Service::Update:
        return {QStringLiteral("Services/UpdateUrl")};
    case Service::Links:
        return {QStringLiteral("Services/LinkUrl")};
    case Service::CloudHome:
        return {test ? QStringLiteral("Services/CloudHomeTestUrl") : QStringLiteral("Services/CloudHomeUrl")};
    }
    return {};
}

bool isConfigured(Service service)
{
    const QStringList keys = settingKeys(service);
    for (const QString &key : keys) {
        if (setting(key).isEmpty())
            return false;
    }
    // An empty list would pass the loop untouched; a value outside the enum must not count as
    // configured.
    return !keys.isEmpty();
}

QString notSetUpText(Service service)
{
    QString what;
    switch (service) {
    case Service::Account:
        what = QCoreApplication::translate("ServiceSetup",
                                           "No account service is set up for this copy of Corvandell PDF.");
        break;
    case Service::Cloud:
        what =
            QCoreApplication::translate("ServiceSetup", "No cloud service is set up for this copy of Corvandell PDF.");
        break;
    case Service::Ai:
        what = QCoreApplication::translate("ServiceSetup", "No AI service is set up for this copy of Corvandell PDF.");
        break;
    case Service::Update:
        what =
            QCoreApplication::translate("ServiceSetup", "No update service is set up for this copy of Corvandell PDF.");
        break;
    case Service::Links:
        what = QCoreApplication::translate("ServiceSetup", "No web site is set up for this copy of Corvandell PDF.");
        break;
    case Service::CloudHome:
        what = QCoreApplication::translate("ServiceSetup",
                                           "No cloud home page is set up for this copy of Corvandell PDF.");
        break;
    }
    QStringList missing;
    QStringList names;
    for (const QString &key : settingKeys(service)) {
        // Drops the group from the name: "Services/UpdateUrl" becomes "UpdateUrl", since the text
        // names the [Services] group itself.
        names.append(key.section(QLatin1Char('/'), 1));
        if (setting(key).isEmpty())
            missing.append(names.last());
    }
    // Every setting has a value, so an empty one is not the reason for the message: the text then
    // speaks of the address and leaves what unused.
    if (missing.isEmpty())
        return QCoreApplication::translate("ServiceSetup",
                                           "The service address in %1 of the [Services] group of %2 cannot be used: "
                                           "it must be an https address (plain http only to 127.0.0.1).")
            .arg(names.join(QStringLiteral(", ")), QDir::toNativeSeparators(SettingsUtil::settingsFilePath()));
    // With only ApiUrl filled in, Cloud outside the test environment lists AccountUrl,
    // AccountClientId here.
    return what + QLatin1Char(' ') +
           QCoreApplication::translate("ServiceSetup",
                                       "To use one, set %1 in the [Services] group of %2 (see docs/services.md).")
               .arg(missing.join(QStringLiteral(", ")), QDir::toNativeSeparators(SettingsUtil::settingsFilePath()));
}

void showNotice(const QString &message)
{
    // The box has no parent and show() does not wait, so WA_DeleteOnClose is what frees it;
    // closeDialog is wired to close() to get there.
    auto *box = new MessageDialog;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("serviceNotice"));
    box->setTipMessage(message, MessageDialog::MSG_TYPE_INFO);
    box->hideCancelButton();
    QObject::connect(box, &BaseModalDialog::closeDialog, box, &QWidget::close);
    // Modal, as every box of its kind: the box stays on top, so a plain window under a modal dialog takes no input,
    // and a modal dialog opened while it is up (a command of the window behind it) would open under it unseen.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    box->raise();
    box->activateWindow();
}

void tellNotSetUp(Service service)
{
    showNotice(notSetUpText(service));
}

bool ensureConfigured(Service service)
{
    if (isConfigured(service))
        return true;
    tellNotSetUp(service);
    return false;
}

} // namespace ServiceSetup
