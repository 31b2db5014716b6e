/*
 * Runs the sign-in as a chain of callbacks around one shared Private object. longReach checks the
 * settings, opens the listener, makes a fresh verifier and state, and starts the browser; the
 * listener's answer leads to the token request, whose finished handler judges the reply. The
 * running flag ties these steps together: callbacks that find it off do nothing. setParamMap and
 * swiftKeelSetSail have to come before longReach, which otherwise ends with SignInUnset.
 */
#include <signin/tidewell.h>

#include "callbacklistener.h"
#include "signinwindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace Tidewell {

namespace {

// Two separate waits: ten minutes for the user in the browser, then thirty seconds for the token
// request.
constexpr int kCallbackTimeoutMs = 10 * 60 * 1000;
constexpr int kTokenTimeoutMs = 30000;

// The byte count must be a multiple of 4, as the buffer is filled in 32-bit words: 48 bytes are 12
// words. Base64 then gives 4 characters for 3 bytes, so 48 bytes become 64 characters and 24
// become 32, with none that needs escaping in a URL.
QByteArray randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// https to any host, plain http only to this machine.
bool isAllowed(const QUrl &url)
{
    // An address with a user name or password in it is refused even over https.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"));
}

QByteArray formBody(const QList<QPair<QString, QString>> &items)
{
    QByteArray body;
    for (const auto &item : items) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are encoded one by one, so an '&', '=' or '+' inside a value cannot be
        // taken for form syntax: "a+b" is sent as "a%2Bb".
        body += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    return body;
}

} // namespace

class Tidewell::Private
{
public:
    QMap<QString, QString> params;
    // May be null until swiftKeelSetSail is called, hence the checks before each use.
    QSharedPointer<CargoBag> bag;
    QMap<QString, QVariant> options;
    CallbackListener listener;
    QNetworkAccessManager network;
    QTimer timeout;
    // Made by the first start that gets past the checks, then hidden and shown again for later
    // ones.
    std::unique_ptr<SignInWindow> window;
    // Tells the current token request from an older one and becomes null when the reply is
    // deleted.
    QPointer<QNetworkReply> tokenReply;
    // The checked base address without a trailing slash, fixed at the start so that a later
    // setParamMap does not redirect a running sign-in.
    QString baseUrl;
    // The PKCE secret: the browser carries only its hash, and the token request sends the text
    // itself.
    QString verifier;
    // Sent out with the browser and expected back unchanged, which ties an answer to this start.
    QString state;
    QString redirectUri;
    int callbackTimeoutMs = kCallbackTimeoutMs;
    // Set by longReach once the listener is up, and cleared on every way a sign-in ends.
    bool running = false;
};

Tidewell *Tidewell::instance()
{
    // Lives as long as the process, as the account centre that holds it does.
    static Tidewell *object = new Tidewell;
    return object;
}

// The timer and the listener are wired once here for all sign-ins; the window's signals are wired
// in longReach, where it is made.
Tidewell::Tidewell() : d(std::make_unique<Private>())
{
    d->timeout.setSingleShot(true);
    connect(&d->timeout, &QTimer::timeout, this, [this] {
        if (!d->running)
            return;
        d->listener.stop();
        // finish() rather than close(), so the window does not report a cancel on top of the
        // time-out.
        if (d->window)
            d->window->finish();
        // Cleared before the signals, so a slot that calls longReach starts a new sign-in instead
        // of raising the old window.
        d->running = false;
        Q_EMIT sendGaSignal(QStringLiteral("LoginFailedReason"), QStringLiteral("TimedOut"));
        Q_EMIT sendError(QStringLiteral("signin"), SignInTimedOut, QStringLiteral("no answer from the browser"),
                         QVariant());
        Q_EMIT sendOauthToken(SignInTimedOut, QString(), {});
    });
    connect(&d->listener, &CallbackListener::called, this, [this](const QUrlQuery &query) {
        if (!d->running)
            return;
        // The browser has answered; from here the transfer time-out limits the wait.
        d->timeout.stop();
        // Compared before anything else in the query is used, so a foreign answer never reaches
        // the token exchange. The listener has already closed, so a mismatch ends this sign-in.
        if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != d->state) {
            auto fail = [this] {
                if (d->window)
                    d->window->finish();
                d->running = false;
                Q_EMIT sendGaSignal(QStringLiteral("LoginFailedReason"), QStringLiteral("StateMismatch"));
                Q_EMIT sendError(QStringLiteral("signin"), SignInStateMismatch,
                                 QStringLiteral("the browser's answer is not ours"), QVariant());
                Q_EMIT sendOauthToken(SignInStateMismatch, QString(), {});
            };
            fail();
            return;
        }
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // An error parameter wins even when a code is present.
        if (code.isEmpty() || query.hasQueryItem(QStringLiteral("error"))) {
            if (d->window)
                d->window->finish();
            d->running = false;
            Q_EMIT sendGaSignal(QStringLiteral("LoginFailedReason"), QStringLiteral("Denied"));
            Q_EMIT sendError(QStringLiteral("signin"), SignInDenied, QStringLiteral("the sign-in was refused"),
                             QVariant());
            Q_EMIT sendOauthToken(SignInDenied, QString(), {});
            return;
        }

        QNetworkRequest request(QUrl(d->baseUrl + QStringLiteral("/oauth/token")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        request.setRawHeader("Accept", "application/json");
        // Redirects are not followed: the code and verifier go only to the address configured.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // When it expires Qt aborts the reply, which still emits finished and so reaches the
        // handler below.
        request.setTransferTimeout(kTokenTimeoutMs);
        // OAuth requires redirect_uri to equal the one sent to the authorise page, so the stored
        // text is used, port included.
        const QByteArray body = formBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                          {QStringLiteral("code"), code},
                                          {QStringLiteral("redirect_uri"), d->redirectUri},
                                          {QStringLiteral("client_id"), d->bag ? d->bag->clientId : QString()},
                                          {QStringLiteral("code_verifier"), d->verifier}});
        QNetworkReply *reply = d->network.post(request, body);
        d->tokenReply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            // A reply that outlives its sign-in must not end a newer one.
            if (!d->running || d->tokenReply != reply)
                return;
            // Stays 0 when no HTTP answer arrived, which separates transport failures from
            // refusals by the service.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray answer = reply->readAll();
            int result = SignInBadAnswer;
            QMap<QString, QVariant> data;
            // Qt also sets an error for HTTP failures, so the status is tested too: a 401 skips
            // this branch and is reported as 401.
            if (reply->error() != QNetworkReply::NoError && status == 0) {
                switch (reply->error()) {
                case QNetworkReply::SslHandshakeFailedError:
                    result = SignInUntrusted;
                    break;
                case QNetworkReply::ConnectionRefusedError:
                case QNetworkReply::HostNotFoundError:
                    result = SignInRefused;
                    break;
                case QNetworkReply::TimeoutError:
                case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply
                    result = SignInNoAnswer;
                    break;
                default:
                    result = SignInNetwork;
                }
            } else if (status != 200) {
                // Also covers redirects, which are not followed: a 302 is reported as 302.
                result = status;
            } else {
                // Text that is not JSON gives a null document and an empty object, so the lookups
                // below are harmless and the isObject test reports the bad answer.
                const QJsonDocument document = QJsonDocument::fromJson(answer);
                const QJsonObject object = document.object();
                // Going through QVariant accepts the code both as the number 200 and as the string
                // "200".
                const int serviceCode = object.value(QStringLiteral("code")).toVariant().toInt();
                const QJsonObject payload = object.value(QStringLiteral("data")).toObject();
                if (!document.isObject() || !object.contains(QStringLiteral("code"))) {
                    result = SignInBadAnswer;
                } else if (serviceCode != 200) {
                    // HTTP succeeded but the service refused in its own body; its code is passed
                    // on as it is.
                    result = serviceCode;
                } else if (payload.value(QStringLiteral("user_id")).toVariant().toString().isEmpty() ||
                           payload.value(QStringLiteral("authorization")).toString().isEmpty()) {
                    result = SignInBadAnswer;
                } else {
                    result = SignInOk;
                    // The whole data object is handed over, not just the two fields checked above.
                    data = payload.toVariantMap();
                }
            }
            // A verifier belongs to one exchange; the next start makes a new one.
            d->verifier.clear();
            d->running = false;
            if (d->window)
                d->window->finish();
            if (result == SignInOk) {
                Q_EMIT sendGaSignal(QStringLiteral("LoginResults"), QStringLiteral("Success"));
                Q_EMIT sendOauthToken(SignInOk, QString(), data);
                return;
            }
            Q_EMIT sendGaSignal(QStringLiteral("LoginResults"), QStringLiteral("Failed"));
            Q_EMIT sendError(QStringLiteral("signin"), result, QStringLiteral("the token exchange failed"), QVariant());
            Q_EMIT sendOauthToken(result, QString(), {});
        });
    });
}

Tidewell::~Tidewell() = default;

void Tidewell::setParamMap(const QMap<QString, QString> &params)
{
    d->params = params;
}

void Tidewell::swiftKeelSetSail(QSharedPointer<CargoBag> bag, const QMap<QString, QVariant> &options, QWidget *parent)
{
    Q_UNUSED(parent);
    // The record is shared, not copied.
    d->bag = std::move(bag);
    d->options = options;
}

bool Tidewell::isRunning() const
{
    return d->running;
}

QWidget *Tidewell::window() const
{
    // The window object outlives a sign-in, so the flag decides whether it is handed out.
    return d->running ? d->window.get() : nullptr;
}

void Tidewell::setCallbackTimeout(int ms)
{
    // Read when a sign-in starts; a timer already running keeps its old length.
    d->callbackTimeoutMs = ms;
}

void Tidewell::cancel()
{
    // Closing the window emits cancelled, so the clean-up stays in the one handler connected in
    // longReach.
    if (d->running && d->window)
        d->window->close();
}

void Tidewell::longReach(const QString &productId, QWidget *parent)
{
    // A second call only brings the window forward; its product id is not used.
    if (d->running) {
        d->window->show();
        d->window->raise();
        d->window->activateWindow();
        return;
    }
    QString base = d->params.value(QStringLiteral("centerBackendUrl")).trimmed();
    // Paths are appended with their own leading slash, so a base ending in "/v1//" is cut to
    // "/v1".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString clientId = d->bag ? d->bag->clientId : QString();
    // Checked before any listener, window or browser is opened, so there is nothing to undo on
    // this way out.
    if (base.isEmpty() || !isAllowed(QUrl(base)) || clientId.isEmpty()) {
        Q_EMIT sendError(QStringLiteral("signin"), SignInUnset, QStringLiteral("no account service is configured"),
                         QVariant());
        Q_EMIT sendOauthToken(SignInUnset, QString(), {});
        return;
    }
    // The listener must be up before the redirect address is built, as its port is unknown until
    // then.
    if (!d->listener.start()) {
        Q_EMIT sendError(QStringLiteral("signin"), SignInNetwork, QStringLiteral("cannot listen on 127.0.0.1"),
                         QVariant());
        Q_EMIT sendOauthToken(SignInNetwork, QString(), {});
        return;
    }
    d->baseUrl = base;
    d->verifier = QString::fromLatin1(randomText(48));
    d->state = QString::fromLatin1(randomText(24));
    d->redirectUri = QStringLiteral("http://127.0.0.1:%1/callback").arg(d->listener.port());
    // The hash has 32 bytes, which gives 43 characters without padding. The service hashes the
    // verifier from the token request in the same way and compares.
    const QByteArray challenge = QCryptographicHash::hash(d->verifier.toLatin1(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);

    QUrl authorize(base + QStringLiteral("/oauth/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    // Encoded beforehand because QUrlQuery leaves a bare '+' as it is, which a server may read as
    // a space.
    query.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(clientId)));
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(d->redirectUri)));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), d->state);
    if (!productId.isEmpty())
        query.addQueryItem(QStringLiteral("product_id"), QString::fromLatin1(QUrl::toPercentEncoding(productId)));
    authorize.setQuery(query);

    // Connecting only when the window is made keeps a later sign-in from getting each signal
    // twice.
    if (!d->window) {
        d->window = std::make_unique<SignInWindow>(d->bag ? d->bag->productName : QString());
        connect(d->window.get(), &SignInWindow::linkRequested, this, &Tidewell::sendLinkSig);
        connect(d->window.get(), &SignInWindow::cancelled, this, [this] {
            if (!d->running)
                return;
            d->timeout.stop();
            d->listener.stop();
            if (d->tokenReply)
                d->tokenReply->abort();
            d->running = false;
            Q_EMIT sendGaSignal(QStringLiteral("LoginFailedReason"), QStringLiteral("Cancelled"));
            Q_EMIT sendError(QStringLiteral("signin"), SignInCancelled, QStringLiteral("cancelled"), QVariant());
            Q_EMIT sendOauthToken(SignInCancelled, QString(), {});
        });
    }
    d->running = true;
    d->timeout.start(d->callbackTimeoutMs);
    // Over the window it was asked from: left to the window manager it may open in a corner of the screen.
    if (QWidget *over = parent ? parent->window() : QApplication::activeWindow()) {
        // A window not shown yet has no size from its layout, and the centring below needs one.
        d->window->adjustSize();
        // move() sets the top left corner, so half the window's own size is taken off: centre
        // (800, 500) and a 420 x 160 window give (800 - 209, 500 - 79) = (591, 421).
        d->window->move(over->geometry().center() - d->window->rect().center());
    }
    d->window->show();
    Q_EMIT sendGaSignal(QStringLiteral("Login"), QStringLiteral("Browser"));
    // Everything started above is undone by hand here; finish() keeps the closing window from
    // reporting a cancel as well.
    if (!QDesktopServices::openUrl(authorize)) {
        d->timeout.stop();
        d->listener.stop();
        d->window->finish();
        d->running = false;
        Q_EMIT sendError(QStringLiteral("signin"), SignInNoBrowser, QStringLiteral("no web browser could be started"),
                         QVariant());
        Q_EMIT sendOauthToken(SignInNoBrowser, QString(), {});
    }
}

} // namespace Tidewell
