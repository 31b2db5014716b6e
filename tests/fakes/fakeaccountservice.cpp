/*
 * Plays the account back end for tests: one HTTP server answers the sign-in and user routes, a
 * second one hands out the avatar. Each API request first meets the cue set for its path, then
 * extraRoutes, then the built-in routes, and ends as 404 when none of them takes it. A sign-in
 * runs through authorize(), which stores a grant under a new code, and then token(), which checks
 * the grant and spends it. FakeBrowser joins the two halves: it catches addresses opened through
 * QDesktopServices, calls authorize() and delivers the redirect, altered by its mode, to the
 * listener waiting on loopback.
 */
#include "fakeaccountservice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrlQuery>

namespace fakes {

namespace {

HttpResponse json(const QJsonObject &object, int status = 200)
{
    HttpResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// Turns the numbers of an object into strings, as in 2000 to "2000", and passes other values
// through. Only the top level is converted; a nested object keeps its numbers.
QJsonObject digitText(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), it.value().isDouble() ? QJsonValue(QString::number(it.value().toInteger())) : it.value());
    return out;
}

QString formValue(const QUrlQuery &form, const QString &key)
{
    return form.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

FakeAccountService::FakeAccountService(QObject *parent) : QObject(parent)
{
    m_server.setHandler([this](const HttpRequest &request) { return answer(request); });
    m_avatarHost.setHandler([this](const HttpRequest &request) {
        HttpResponse response;
        if (request.path() == QLatin1String("/avatar.png") && request.method == "GET") {
            response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
            response.body = avatar;
        } else {
            response.status = 404;
        }
        return response;
    });
    // These defaults are public members that are read again for each answer, so a test can change
    // them at any time, also after start(). The expiry lies 2592000 seconds (30 days) after
    // construction.
    signInData = QJsonObject{{"email", "kim@example.org"},
                             {"user_id", "u-100"},
                             {"account_uid", 100},
                             {"authorization", "Bearer t-1"},
                             {"auth_expired", QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600},
                             {"account_token", "a-1"},
                             {"st_id", "st-1"}};
    userData =
        QJsonObject{{"user_id", "u-100"},  {"email", "kim@example.org"}, {"category", 1}, {"total_flow", 10737418240LL},
                    {"use_flow", 1048576}, {"total_score", 2000},        {"use_score", 0}};
}

// The certificate is handed over before either server starts. If the API server fails to start,
// the avatar host is not tried, and true means that both are running.
bool FakeAccountService::start(bool tls, const QSslCertificate &certificate, const QSslKey &key)
{
    if (tls) {
        m_server.setTls(certificate, key);
        m_avatarHost.setTls(certificate, key);
    }
    return m_server.start() && m_avatarHost.start();
}

QStringList FakeAccountService::paths() const
{
    QStringList out;
    for (const HttpRequest &request : m_server.requests)
        out.append(request.path());
    return out;
}

// Searches from the newest request backwards. An empty object can mean that no request came to
// this path or that its body was no JSON object.
QJsonObject FakeAccountService::lastBody(const QString &path) const
{
    for (auto it = m_server.requests.crbegin(); it != m_server.requests.crend(); ++it)
        if (it->path() == path)
            return QJsonDocument::fromJson(it->body).object();
    return {};
}

QUrl FakeAccountService::authorize(const QUrl &authorizeUrl)
{
    const QUrlQuery query(authorizeUrl);
    QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // The redirect host must be the literal loopback address, so a redirect to "localhost" gets
    // the empty URL. Nothing is stored for a refused request, and no code number is used up.
    if (query.queryItemValue(QStringLiteral("response_type")) != QLatin1String("code") ||
        query.queryItemValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
        query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded) != clientId ||
        redirect.host() != QLatin1String("127.0.0.1"))
        return QUrl();
    const QString code = QStringLiteral("code-%1").arg(m_nextCode++);
    // The redirect address is stored before code and state are added below, because token()
    // compares it with the bare redirect_uri the client sends again.
    m_grants.insert(code, Grant{query.queryItemValue(QStringLiteral("code_challenge")),
                                redirect.toString(QUrl::FullyEncoded), clientId, false});
    QUrlQuery back;
    back.addQueryItem(QStringLiteral("code"), code);
    back.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    redirect.setQuery(back);
    return redirect;
}

HttpResponse FakeAccountService::token(const HttpRequest &request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString code = formValue(form, QStringLiteral("code"));
    // The lookup may miss. The test against end() below therefore has to stay ahead of the tests
    // that read the grant.
    auto grant = m_grants.find(code);
    // PKCE S256: the challenge is the SHA-256 of the verifier in URL-safe base64 without padding.
    // It must be built in exactly this form, as it is compared as text with what authorize()
    // stored.
    const QString challenge =
        QString::fromLatin1(QCryptographicHash::hash(formValue(form, QStringLiteral("code_verifier")).toLatin1(),
                                                     QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (formValue(form, QStringLiteral("grant_type")) != QLatin1String("authorization_code") ||
        grant == m_grants.end() || grant->used || grant->challenge != challenge ||
        grant->clientId != formValue(form, QStringLiteral("client_id")) ||
        grant->redirectUri != formValue(form, QStringLiteral("redirect_uri")))
        return json({{"error", "invalid_grant"}}, 400);
    // Spent only after every check has passed: a failed attempt leaves the code usable, while a
    // second successful exchange is impossible.
    grant->used = true;
    return json({{"code", 200}, {"data", signInData}});
}

HttpResponse FakeAccountService::answer(const HttpRequest &request)
{
    const QString path = request.path();
    HttpResponse response;
    // A cue is not consumed by a request; it holds until it is replaced or cleared. It is looked
    // up by path alone, so it applies whatever the method is.
    switch (m_cues.value(path, Normal)) {
    case Status500:
        response.status = 500;
        return response;
    case Drop:
        response.drop = true;
        return response;
    case Stall:
        response.stall = true;
        return response;
    case Maintenance:
        return json({{"code", 600005}, {"message", "maintenance"}});
    case TokenInvalid:
        return json({{"code", 600010}, {"message", "token"}});
    case PasswordReset:
        return json({{"code", 600013}, {"message", "password"}});
    case NotObject:
        response.body = "[1,2]";
        return response;
    case NoData:
        return json({{"code", 200}});
    // Here "code" itself is text too. On paths other than these two the cue has no effect and the
    // normal routes answer.
    case DigitText:
        if (path == QLatin1String("/api/v1/user/info"))
            return json({{"code", "200"}, {"data", digitText(userData)}});
        if (path == QLatin1String("/api/v1/user/renewal"))
            return json({{"code", "200"}, {"data", digitText(signInData)}});
        break;
    case Normal:
        break;
    }
    // Runs after the cues, so cues also cover the paths that extra routes serve, and before the
    // built-in routes, so an extra route can take over one of those.
    if (extraRoutes && extraRoutes(request, &response))
        return response;
    if (path == QLatin1String("/oauth/token") && request.method == "POST")
        return token(request);
    if (path == QLatin1String("/api/v1/user/local-config") && request.method == "POST")
        return json({{"code", 200}, {"data", QJsonObject()}});
    if (path == QLatin1String("/api/v1/user/renewal") && request.method == "POST")
        return json({{"code", 200}, {"data", signInData}});
    if (path == QLatin1String("/api/v1/user/info") && request.method == "POST")
        return json({{"code", 200}, {"data", userData}});
    if (path == QLatin1String("/api/v1/user/logout") && request.method == "DELETE")
        return json({{"code", 200}});
    // Also reached when the path is known but the method is not the expected one.
    response.status = 404;
    return response;
}

FakeBrowser::FakeBrowser(FakeAccountService *service, QObject *parent) : QObject(parent), m_service(service)
{
    // Qt calls the handler by its name, so renaming the slot openUrl would break this at run time,
    // not at compile time. Handlers are process-wide, one for each scheme.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

FakeBrowser::~FakeBrowser()
{
    // Qt would otherwise go on sending opened addresses to a destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void FakeBrowser::openUrl(const QUrl &url)
{
    // Recorded and signalled before any check, so ignored pages and addresses outside the service
    // are counted as well.
    opened.append(url);
    Q_EMIT urlOpened(url);
    if (!m_service || !url.path().endsWith(QLatin1String("/oauth/authorize")) || mode == Ignore)
        return;
    QUrl back = m_service->authorize(url);
    if (back.isEmpty())
        return;
    // The first redirect has nothing to replay, so it is stored and sent as it is. Later ones
    // combine the stored code with the new state: after code-1, the second request gets code-1
    // again although authorize() has just issued code-2. Host and port stay those of the new
    // request.
    if (mode == ReplayLast && !m_lastRedirect.isEmpty()) {
        // An old code, with this request's state.
        QUrlQuery old(m_lastRedirect);
        QUrlQuery fresh(back);
        old.removeAllQueryItems(QStringLiteral("state"));
        old.addQueryItem(QStringLiteral("state"), fresh.queryItemValue(QStringLiteral("state")));
        back.setQuery(old);
    } else {
        // Stored before the mode changes the query below, so a later replay starts from an
        // unaltered code.
        m_lastRedirect = back;
    }
    QUrlQuery query(back);
    if (mode == WrongState) {
        query.removeAllQueryItems(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    } else if (mode == Deny) {
        // The state stays in place, so the client can match the refusal to its request. The code
        // already issued is simply not delivered.
        query.removeAllQueryItems(QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    }
    back.setQuery(query);
    // The browser follows the redirect: a plain GET to the loopback listener.
    auto *socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, socket, [socket, back] {
        // The request line needs path and query alone, hence scheme and authority are removed.
        // Writing waits for the connected signal.
        socket->write("GET " + back.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(back.port()));
}

} // namespace fakes
