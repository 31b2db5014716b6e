#pragma once

#include <QString>
#include <QStringList>

// Whether each outside service is configured for this copy of the program, and what to tell the user when it is
// not. The one place that reads "is a service set up": every online entry asks here before it sends or signs in.
// The services are settings of the installation ("Settings.ini", group [Services]), empty by default.
namespace ServiceSetup {

enum class Service {
    Account,   // sign-in: AccountUrl (AccountTestUrl) and AccountClientId (AccountClientTestId)
    Cloud,     // the account and the web API: ApiUrl (ApiTestUrl)
    Ai,        // the account and the web API
    Update,    // UpdateUrl
    Links,     // the web pages of the Help menu and the account: LinkUrl
    CloudHome, // the web page of the storage bar's "View": CloudHomeUrl (CloudHomeTestUrl)
};

bool isConfigured(Service service);
// The settings that set service up, as "Services/Key" names.
QStringList settingKeys(Service service);
// Plainly why the entry does nothing and where to set it up.
QString notSetUpText(Service service);
// Shows notSetUpText in an application-modal message box and returns at once (the box deletes itself when
// closed); GUI thread only.
void tellNotSetUp(Service service);
// The same kind of box for any message about a service: nothing waits for it, so it may come from a signal.
void showNotice(const QString &message);
// isConfigured, or else tellNotSetUp and false.
bool ensureConfigured(Service service);

} // namespace ServiceSetup
