#pragma once

#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QWidget;

namespace Tidewell {

// The set-up record. Only the client id (field 2), the product name and the product id are read; the opaque text
// and the client secret are kept empty: a public client holds no secret.
struct CargoBag
{
    QString opaque;
    QString clientId;
    QString clientSecret;
    QString productName;
    QString productId;
    QString language;
    QString reserved;
};

// Codes of sendOauthToken other than 200 (a failed token exchange gives the service's status or code instead).
enum SignInCode {
    SignInOk = 200,
    SignInUnset = -1,         // no or no safe back-end address, or no client id: nothing was sent
    SignInCancelled = -2,     // the user closed our window
    SignInTimedOut = -3,      // no answer from the browser within ten minutes
    SignInStateMismatch = -4, // the browser's answer did not carry our state
    SignInDenied = -5,        // the browser's answer carried an error, or no code
    SignInBadAnswer = -6,     // the token answer was not {"code":200,"data":{...}} with a user and a token
    SignInNetwork = -7,       // the token request failed in transport (other than below), or no listener
    SignInUntrusted = -8,     // the account service's certificate is not trusted
    SignInRefused = -9,       // the account service could not be reached (refused, no such host)
    SignInNoAnswer = -10,     // the account service did not answer the token request in time
    SignInNoBrowser = -11,    // no web browser could be started
};

// The account sign-in: OAuth 2.0 authorisation code flow for a public client with PKCE (S256) in the system
// browser. longReach shows our window (Terms, Privacy, Cancel), opens "<centerBackendUrl>/oauth/authorize" and
// waits for the browser on a one-shot listener at http://127.0.0.1:<port>/callback; the code is then exchanged at
// "<centerBackendUrl>/oauth/token". Only https leaves the machine (plain http only to 127.0.0.1). Codes, verifiers
// and tokens are never logged. GUI thread only.
class Tidewell : public QObject
{
    Q_OBJECT
public:
    static Tidewell *instance();
    ~Tidewell() override;

    // "url" and "centerBackendUrl": the web API's and the account back end's base addresses.
    void setParamMap(const QMap<QString, QString> &params);
    void swiftKeelSetSail(QSharedPointer<CargoBag> bag, const QMap<QString, QVariant> &options, QWidget *parent);
    // Starts a sign-in (or raises the window of the one running). Every start ends with one sendOauthToken.
    void longReach(const QString &productId, QWidget *parent);

    // True while a sign-in waits for the browser or the token answer.
    bool isRunning() const;
    // Ends a running sign-in as Cancel does.
    void cancel();
    // The window of a running sign-in, else null.
    QWidget *window() const;
    // How long the listener waits for the browser; ten minutes unless a test shortens it.
    void setCallbackTimeout(int ms);

Q_SIGNALS:
    void sendOauthToken(int code, const QString &text, const QMap<QString, QVariant> &data);
    // Registration, Google/Apple sign-in and password reset stay on the back end's web page: never emitted.
    void sendGooleAppleToken(int code, const QString &text, const QMap<QString, QVariant> &data);
    void sendResetTavo(int code, const QString &text, const QMap<QString, QVariant> &data);
    void sendError(const QString &source, int code, const QString &message, const QVariant &extra);
    void sendGaSignal(const QString &event, const QString &label);
    void sendLinkSig(int which);
    void sendpwd(QString &password);

private:
    Tidewell();
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Tidewell
