#pragma once

// The account back end and web API on 127.0.0.1, as the account centre and the sign-in talk to them:
//   GET  /oauth/authorize  (the browser's page; authorize() plays the user who signs in)
//   POST /oauth/token      grant_type, code, redirect_uri, client_id, code_verifier (PKCE S256); a code works once
//   POST /api/v1/user/local-config, /api/v1/user/renewal, /api/v1/user/info; DELETE /api/v1/user/logout
// and, on a second origin, the avatar host: GET /avatar.png.
// Every answer is {"code":200,"data":{...}} unless a cue for its path says otherwise.

#include "fakehttpserver.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

namespace fakes {

class FakeAccountService : public QObject
{
    Q_OBJECT
public:
    enum Cue {
        Normal,
        Status500,     // HTTP 500
        Drop,          // the connection closes without an answer
        Stall,         // never answers
        Maintenance,   // {"code":600005}
        TokenInvalid,  // {"code":600010}
        PasswordReset, // {"code":600013}
        NotObject,     // a JSON array
        NoData,        // {"code":200} without "data"
        DigitText,     // numbers of "code" and "data" as digit text
    };

    explicit FakeAccountService(QObject *parent = nullptr);

    bool start(bool tls = false, const QSslCertificate &certificate = QSslCertificate(),
               const QSslKey &key = QSslKey());
    QString baseUrl() const { return m_server.baseUrl(); }
    FakeHttpServer &server() { return m_server; }
    QString avatarBaseUrl() const { return m_avatarHost.baseUrl(); }
    FakeHttpServer &avatarHost() { return m_avatarHost; }

    void setCue(const QString &path, Cue cue) { m_cues.insert(path, cue); }
    // Further routes on the same origin (the cloud service's): true when it answered the request.
    std::function<bool(const HttpRequest &, HttpResponse *)> extraRoutes;
    void clearCues() { m_cues.clear(); }

    // The user signs in on the authorize page: a new code for this request, and the address the browser is sent
    // back to (redirect_uri with code and state). An empty URL when the request is not a valid one.
    QUrl authorize(const QUrl &authorizeUrl);

    QString clientId = QStringLiteral("0c6f6a4e-6b1e-4c55-9f7e-2f3a1d7b8c90");
    // "data" of a successful token exchange and of the renewal; of the user data request.
    QJsonObject signInData;
    QJsonObject userData;
    QByteArray avatar; // PNG bytes

    // Paths of the requests that arrived, in order ("/api/v1/user/info" ...).
    QStringList paths() const;
    // The body of the last request to path, as JSON.
    QJsonObject lastBody(const QString &path) const;

private:
    HttpResponse answer(const HttpRequest &request);
    HttpResponse token(const HttpRequest &request);

    struct Grant
    {
        QString challenge;
        QString redirectUri;
        QString clientId;
        bool used = false;
    };
    FakeHttpServer m_server;
    FakeHttpServer m_avatarHost;
    QHash<QString, Cue> m_cues;
    QHash<QString, Grant> m_grants;
    int m_nextCode = 1;
};

// The system browser, as a URL handler (QDesktopServices::setUrlHandler) for http and https: records every address
// it is asked to open and, for an authorize page of the service, plays the user and follows the redirect.
class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    enum Mode { Approve, WrongState, Deny, Ignore, ReplayLast };

    explicit FakeBrowser(FakeAccountService *service, QObject *parent = nullptr);
    ~FakeBrowser() override;

    Mode mode = Approve;
    QList<QUrl> opened;

public Q_SLOTS:
    void openUrl(const QUrl &url);

Q_SIGNALS:
    void urlOpened(const QUrl &url);

private:
    FakeAccountService *m_service;
    QUrl m_lastRedirect;
};

} // namespace fakes
