/*
 * Keeps the process's account state: it restores a stored sign-in, starts new ones, renews the
 * token and the user data on timers, and signs out. Account requests go out through
 * sendAccountRequest stamped with the current generation; currentSuccess drops answers whose stamp
 * is out of date, because each new sign-in and each sign-out raises the number. Accepted answers
 * are written into the one shared context, saved to the store and announced by useDataChange and
 * loginStateChange. A sign-in counts as announced only after its user data, and a needed avatar
 * download, have come back.
 */
#include "userrightscenter.h"

#include "app/settingsutil.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "services/account/cbs.h"
#include "services/account/usercenterwidget.h"
#include "services/analytics/gadealer.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "services/network/requesttask.h"
#include "services/network/servicesetup.h"
#include "widgets/dialogmgr.h"
#include "widgets/messagedialog.h"

#include <signin/tidewell.h>

#include <QBitmap>
#include <QDebug>
#include <QDesktopServices>
#include <QHostInfo>
#include <QJsonDocument>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

const QString kProductId = QStringLiteral("2804");
const QString kProductName = QStringLiteral("Corvandell PDF");
const QString kFullVersion = QStringLiteral("1.1.0.237");
constexpr int kTokenPeriodMs = 172800000; // 48 h
constexpr int kDataPeriodMs = 3600000;    // 1 h
// One second less than 49 hours, against a timer period of 48. A token passed over at one tick has
// at least 176400 s left, so at the next tick, 172800 s later, it still has about an hour and is
// renewed in time.
constexpr qint64 kRenewWithinSecs = 176399;
constexpr int kPasswordCode = 600013;

// Kept in a function so that the hook is built at first use, whatever the order in which the
// program's statics are set up. It is shared by the whole process and may be empty, so callers
// test it first.
std::function<bool()> &hasCloudTabHook()
{
    static std::function<bool()> hook;
    return hook;
}

std::function<bool()> &closeCloudTabsHook()
{
    static std::function<bool()> hook;
    return hook;
}

// Opens the settings anew at each call, so an edited value counts from the next use. A missing key
// gives empty text, and trailing slashes go because callers append paths that start with one.
QString serviceSetting(const QString &key)
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    QString value = settings.value(QStringLiteral("Services/") + key).toString().trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

bool testEnvironment()
{
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    return resource && resource->isTestEnvironment();
}

// Numbers of the account service come as JSON numbers or as digit text.
qint64 toInt64(const QJsonValue &value)
{
    // Text that is no number gives 0, as does a missing key.
    if (value.isString())
        return value.toString().trimmed().toLongLong();
    return value.toInteger();
}

QDateTime toTime(const QJsonValue &value)
{
    // A missing or zero value becomes 1970-01-01 UTC, which is valid; an expiry check therefore
    // also asks for more than 0 seconds.
    return QDateTime::fromSecsSinceEpoch(toInt64(value), Qt::LocalTime);
}

QString toText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

bool &restoreLaterFlag()
{
    // Read once, in the constructor, so it must be set before the account centre is made.
    static bool later = false;
    return later;
}

} // namespace

UserRightsCenter::UserRightsCenter()
{
    // initData makes the context and the timers that the following calls use. The signals are
    // connected before the stored account is read, so that the announcement made during the read
    // already reaches refreshAnalyticsAccount.
    initData();
    connectSignals();
    if (restoreLaterFlag())
        return;
    m_restoreStarted = true;
    readUserContext();
    afterStoredAccountRead(true);
}

void UserRightsCenter::setRestoreLater(bool later)
{
    restoreLaterFlag() = later;
}

// Reads the stored account without holding up the start. It runs once at most, and not at all if
// the constructor has already done the reading.
void UserRightsCenter::restoreStoredAccount()
{
    if (m_restoreStarted)
        return;
    m_restoreStarted = true;
    // Remembered to notice a sign-in or sign-out that happens while the store is being read; the
    // stored text is then out of date and is not applied.
    const quint64 generation = m_generation;
    SettingsUtil::readUserInfoLater(this, [this, generation](const QString &stored) {
        const bool current = generation == m_generation && !isLogin();
        if (current)
            applyStoredContext(stored, false);
        afterStoredAccountRead(current);
        // Announced once it is known not to have expired.
        if (current && isLogin())
            Q_EMIT loginStateChange(true);
    });
}

// Second half of both ways of restoring. The user data and token renewal depend on restored, which
// is false when the stored text was passed over; the local config request and the guest report do
// not.
void UserRightsCenter::afterStoredAccountRead(bool restored)
{
    m_storedAccountRead = true;
    getLocalConfig();
    UserInfo &user = m_context->userInfo;
    if (restored && !user.authorization.isEmpty()) {
        // An expiry of 0 means unknown and does not sign out; only a known time in the past does.
        if (user.authExpired.isValid() && user.authExpired.toSecsSinceEpoch() > 0 &&
            user.authExpired < QDateTime::currentDateTime()) {
            userLogout();
        } else {
            setAuthorizationHeader();
            // A restored sign-in is renewed and its data fetched, which also announces it to the windows.
            const quint64 generation = m_generation;
            QTimer::singleShot(100, this, [this, generation] {
                // The account may have changed during the 100 ms, and then this renewal belongs to
                // nobody.
                if (generation != m_generation || !isLogin())
                    return;
                userTokenRenewal();
                m_userDataLoaded = false;
                userDataRenewal(1);
                m_dataTimer->start(kDataPeriodMs);
            });
        }
    }
    // Only a signed-out state is reported here; a sign-in reports its own user property in
    // saveLoginData.
    QTimer::singleShot(1500, this, [this] {
        if (!isLogin())
            reportGaData();
    });
}

UserRightsCenter::~UserRightsCenter() = default;

std::shared_ptr<UserRightsCenter> UserRightsCenter::instance()
{
    return Singleton<UserRightsCenter>::instance();
}

void UserRightsCenter::setCloudTabHooks(std::function<bool()> hasCloudTab, std::function<bool()> closeAllCloudTabs)
{
    hasCloudTabHook() = std::move(hasCloudTab);
    closeCloudTabsHook() = std::move(closeAllCloudTabs);
}

void UserRightsCenter::initData()
{
    m_nickname = QStringLiteral("common") + QStringLiteral("@pdf") + kFullVersion;
    // A public client: the opaque text and the client secret stay empty; the client id is a setting.
    m_cargoBag = QSharedPointer<Tidewell::CargoBag>::create();
    m_cargoBag->productName = kProductName;
    m_cargoBag->productId = kProductId;
    m_cargoBag->language = QStringLiteral("en");
    // Made once and later only changed in place, so that holders of the pointer keep seeing the
    // current account.
    m_context = QSharedPointer<UserContext>::create();

    const QMap<QString, QVariant> options{
        {QStringLiteral("product"), QStringLiteral("ZOZAzirov")},
        {QStringLiteral("channel"), QStringLiteral("SEO")},
        {QStringLiteral("system"), QHostInfo::localHostName().toLatin1()},
        {QStringLiteral("productVer"), m_nickname},
        {QStringLiteral("uiType"), QSettings().value(QStringLiteral("uiType"), 1).toInt()},
        {QStringLiteral("toolkitType"), 0},
        {QStringLiteral("showUserDlg"), false},
        {QStringLiteral("windowStaysOnTop"), false}};
    m_signInOptions = options;
    readSignInSettings();

    m_tokenTimer = new QTimer(this);
    // The token timer repeats for the whole run, and userTokenRenewal returns at once while signed
    // out. The data timer is single-shot and is started only for a signed-in account.
    m_tokenTimer->start(kTokenPeriodMs);
    m_dataTimer = new QTimer(this);
    m_dataTimer->setSingleShot(true);
    m_avatarPixmap = QPixmap();
    m_passwordTipShown = false;
}

void UserRightsCenter::readSignInSettings()
{
    // The test and the live service each have a client id of their own, so the id must follow the
    // environment that also decides the addresses below.
    m_cargoBag->clientId =
        serviceSetting(testEnvironment() ? QStringLiteral("AccountClientTestId") : QStringLiteral("AccountClientId"));
    QMap<QString, QString> params;
    if (const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance()) {
        params.insert(QStringLiteral("url"), resource->apiUrl());
        params.insert(QStringLiteral("centerBackendUrl"), resource->midBackendApiUrl());
    }
    Tidewell::Tidewell::instance()->setParamMap(params);
    Tidewell::Tidewell::instance()->swiftKeelSetSail(m_cargoBag, m_signInOptions, nullptr);
}

void UserRightsCenter::connectSignals()
{
    Tidewell::Tidewell *signin = Tidewell::Tidewell::instance();
    // Both ways of signing in end in onSignInResult; the first argument is only for the log.
    connect(signin, &Tidewell::Tidewell::sendOauthToken, this,
            [this](int code, const QString &, const QMap<QString, QVariant> &data) {
                onSignInResult("browser", code, data);
            });
    connect(signin, &Tidewell::Tidewell::sendGooleAppleToken, this,
            [this](int code, const QString &, const QMap<QString, QVariant> &data) {
                onSignInResult("google/apple", code, data);
            });
    connect(signin, &Tidewell::Tidewell::sendResetTavo, this,
            [](int code, const QString &text, const QMap<QString, QVariant> &) {
                qDebug() << "sign-in password reset:" << code << text;
            });
    connect(signin, &Tidewell::Tidewell::sendError, this,
            [](const QString &, int code, const QString &message, const QVariant &) {
                qDebug() << "sign-in error:" << code << message;
            });
    connect(signin, &Tidewell::Tidewell::sendGaSignal, this, &UserRightsCenter::GaSolts);
    connect(signin, &Tidewell::Tidewell::sendLinkSig, this, [](int which) {
        if (which == 1)
            Singleton<Cbs>::instance()->linkToUrl(Cbs::LinkTermsService);
        else if (which == 2)
            Singleton<Cbs>::instance()->linkToUrl(Cbs::LinkPrivacyPolicy);
    });
    // No password passes through the program: sign-in happens on the back end's page, so sendpwd has no receiver.

    connect(m_tokenTimer, &QTimer::timeout, this, &UserRightsCenter::userTokenRenewal);
    connect(m_dataTimer, &QTimer::timeout, this, [this] {
        m_dataTimer->stop();
        // Signed out, the timer is not started again, so the hourly requests end by themselves;
        // the next sign-in starts them anew.
        if (!isLogin())
            return;
        userDataRenewal(1);
        m_dataTimer->start(kDataPeriodMs);
    });
    connect(this, &UserRightsCenter::loginStateChange, this, &UserRightsCenter::refreshAnalyticsAccount);
}

void UserRightsCenter::refreshAnalyticsAccount()
{
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->setSignIn(isLogin(), isLogin() ? m_context->userInfo.userId : QString());
}

void UserRightsCenter::readUserContext()
{
    // userInfo() also moves a state left in "Settings.ini" by an older run into the secret store.
    applyStoredContext(SettingsUtil::userInfo(), true);
}

void UserRightsCenter::applyStoredContext(const QString &stored, bool announce)
{
    if (m_context->fromStoredText(stored)) {
        // A copy of the amounts as stored. The pop-up shows it until user data has been loaded,
        // while the context itself may change before that.
        m_offlineTotalFlow = m_context->cloudInfo.totalFlow;
        m_offlineUseFlow = m_context->cloudInfo.useFlow;
        m_offlineTotalScore = m_context->aiInfo.totalScore;
        m_offlineUseScore = m_context->aiInfo.useScore;
    }
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->setEmail(m_context->userInfo.email);
    // restoreStoredAccount passes false and announces later, since a stored sign-in may turn out
    // to have expired.
    if (announce && isLogin())
        Q_EMIT loginStateChange(true);
}

void UserRightsCenter::saveUserContext()
{
    SettingsUtil::setUserInfo(m_context->toStoredText());
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->setEmail(m_context->userInfo.email);
}

void UserRightsCenter::setAuthorizationHeader()
{
    // Must follow every change of the token. After a reset the authorization is empty, so a
    // sign-out passes on an empty value.
    if (std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance())
        resource->addRawHeaders({{QStringLiteral("Authorization"), m_context->userInfo.authorization}});
}

void UserRightsCenter::userLogout()
{
    // Raised first: from here on, answers to requests of the old account fail the generation test
    // and can no longer write into the cleared record.
    ++m_generation;
    m_context->reset();
    setAuthorizationHeader();
    m_exceptionCount = 0;
    m_loginState = false;
    // Announced before the state is stored: the secret store lets events in while it waits, and an answer for the
    // old account (an upload check) must meet a sign-out its receiver knows of, not a blank account.
    Q_EMIT loginStateChange(false);
    saveUserContext();
}

void UserRightsCenter::sendGa(const QString &category, const QString &action, const QString &label)
{
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

// Empty text means there is nothing to tell the user; onSignInResult then shows no notice. Codes
// without a text of their own are shown as a number.
QString UserRightsCenter::signInFailureText(int code)
{
    switch (code) {
    case Tidewell::SignInOk:
    case Tidewell::SignInCancelled: // the user closed the window: nothing to explain
        return QString();
    case Tidewell::SignInUnset:
        // One code covers two cases: no address was set at all, or one was set that cannot be
        // used. The user needs a different hint for each.
        if (!ServiceSetup::isConfigured(ServiceSetup::Service::Account))
            return ServiceSetup::notSetUpText(ServiceSetup::Service::Account);
        return tr("The sign-in failed: the account service address in Settings.ini cannot be used. It must be an "
                  "https address (plain http only to 127.0.0.1).");
    case Tidewell::SignInTimedOut:
        return tr("The sign-in failed: the browser did not come back within ten minutes. Please try again.");
    case Tidewell::SignInStateMismatch:
        return tr("The sign-in failed: the browser's answer did not belong to this sign-in, so it was refused.");
    case Tidewell::SignInDenied:
        return tr("The sign-in failed: it was refused or cancelled on the account service's page.");
    case Tidewell::SignInBadAnswer:
        return tr("The sign-in failed: the account service's answer could not be used.");
    case Tidewell::SignInUntrusted:
        return tr("The sign-in failed: the account service's certificate is not trusted.");
    case Tidewell::SignInRefused:
        return tr("The sign-in failed: the account service could not be reached.");
    case Tidewell::SignInNoAnswer:
        return tr("The sign-in failed: the account service did not answer in time.");
    case Tidewell::SignInNoBrowser:
        return tr("The sign-in failed: no web browser could be started.");
    case Tidewell::SignInNetwork:
        return tr("The sign-in failed: the connection to the account service failed.");
    default:
        return tr("The sign-in failed: the account service answered with error %1.").arg(code);
    }
}

void UserRightsCenter::onSignInResult(const char *kind, int code, const QMap<QString, QVariant> &data)
{
    qDebug() << "sign-in result:" << kind << code;
    // An answer that reports success but carries an unusable user id is treated as a bad answer:
    // the user gets that message, and an account already signed in stays as it was.
    const bool unusable =
        code == 200 && !data.isEmpty() && !acceptableUserId(QJsonObject::fromVariantMap(data), "sign-in");
    const QString message = signInFailureText(unusable ? int(Tidewell::SignInBadAnswer) : code);
    if (!message.isEmpty()) {
        Q_EMIT signInFailed(message);
        ServiceSetup::showNotice(message);
    }
    if (unusable)
        return;
    if (code == 200 && !data.isEmpty()) {
        // A new sign-in: answers of the one before no longer count, and it is announced afresh.
        ++m_generation;
        // Makes userDataSave announce the sign-in even if another account was signed in until now.
        // The empty picture makes it fetch the new avatar instead of keeping the old one.
        m_loginState = false;
        m_avatarPixmap = QPixmap();
        saveLoginData(QJsonObject::fromVariantMap(data));
    }
    // Also reached after a failed attempt while an account is still signed in; its data is then
    // simply fetched again.
    if (isLogin()) {
        m_userDataLoaded = false;
        userDataRenewal(1);
        m_dataTimer->start(kDataPeriodMs);
    }
}

// Takes over the answer of a sign-in or of a token renewal. Fields missing from the answer are
// emptied, so the renewal checks for a token and a user id beforehand. The generation stays as it
// is, so after a renewal the other requests still under way remain valid.
void UserRightsCenter::saveLoginData(const QJsonObject &data)
{
    UserInfo &user = m_context->userInfo;
    user.email = toText(data.value(QStringLiteral("email")));
    // Through QVariant, so that an id sent as a number and one sent as text both give text.
    user.userId = data.value(QStringLiteral("user_id")).toVariant().toString();
    user.accountUid = qint32(toInt64(data.value(QStringLiteral("account_uid"))));
    user.authorization = toText(data.value(QStringLiteral("authorization")));
    user.authExpired = toTime(data.value(QStringLiteral("auth_expired")));
    user.accountToken = toText(data.value(QStringLiteral("account_token")));
    user.stId = toText(data.value(QStringLiteral("st_id")));
    saveUserContext();
    setAuthorizationHeader();
    reportGaData();
}

bool UserRightsCenter::acceptableUserId(const QJsonObject &data, const char *answer)
{
    // The user id names the account's cloud workspace folder; an answer with any other id changes nothing.
    const QString userId = data.value(QStringLiteral("user_id")).toVariant().toString();
    // An empty id passes because some answers may leave it out: userDataSave then keeps the id it
    // has.
    if (userId.isEmpty() || UserContext::isSafeId(userId))
        return true;
    qWarning() << answer << "answer with an unusable user id; ignored";
    return false;
}

bool UserRightsCenter::signInRequired()
{
    // With no account service set up nobody could sign in, so callers are not told to ask for it.
    if (!ServiceSetup::isConfigured(ServiceSetup::Service::Account))
        return false;
    return !instance()->isLogin();
}

// The account button's action. Signed out, or as a guest, it starts a sign-in; for categories 1
// and 2 it opens the pop-up with the data held now, while the request sent just before updates it
// later.
void UserRightsCenter::getLoginPop(const QPoint &at)
{
    if (!isLogin()) {
        startSignIn();
        return;
    }
    userDataRenewal(0);
    const QSharedPointer<UserCenterWidget> widget = getUserWidget();
    const int category = m_context->userInfo.category;
    if (category == 1 || category == 2) {
        widget->initData(category);
        if (at.isNull()) {
            widget->hide();
        } else {
            // Puts the right edge at the given point and the top 3 pixels below it: for (500, 40)
            // and a width of 335 the pop-up goes to (165, 43).
            widget->move(at.x() - widget->width(), at.y() + 3);
            widget->show();
        }
        return;
    }
    startSignIn();
}

void UserRightsCenter::startSignIn()
{
    // Read at each start: the service environment or the settings may have changed since the last one.
    if (!Tidewell::Tidewell::instance()->isRunning())
        readSignInSettings();
    Tidewell::Tidewell::instance()->longReach(m_cargoBag->productId, nullptr);
}

QSharedPointer<UserCenterWidget> UserRightsCenter::getUserWidget()
{
    // Made on first use and then kept. It gets this centre explicitly, so it does not look up the
    // process-wide one.
    if (!m_userWidget)
        m_userWidget = QSharedPointer<UserCenterWidget>::create(nullptr, this);
    return m_userWidget;
}

// Sends one request to the account service and has the answer delivered to slot. Without a request
// manager or resource nothing is sent and slot is never called, so no caller may rely on an
// answer. A null body leaves the request's body as the manager made it.
void UserRightsCenter::sendAccountRequest(int method, const QString &path, const QJsonObject *body,
                                          void (UserRightsCenter::*slot)(int, int, const QByteArray &, QVariant))
{
    const std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    if (!manager || !resource)
        return;
    RequestTask *task = manager->makeRequestTask();
    IRequest::RequestStruct record = task->requestStruct();
    // With no web API configured the address is relative and the request layer answers -1 without sending.
    record.request.setUrl(QUrl(resource->apiUrl() + path));
    record.method = method;
    if (body)
        record.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // Comes back with the answer and tells the handler which sign-in the request was made for.
    record.opaque = QVariant::fromValue(m_generation);
    task->setRequest(record);
    connect(task, &RequestTask::finished, this, slot);
    manager->addTask(task, true);
}

// The common gate for answers: it must belong to the present sign-in, the transfer must have
// worked, and the JSON must hold code 200 and an object under "data". The code may be a number or
// text. payload is written only when the result is true.
bool UserRightsCenter::currentSuccess(int state, const QByteArray &data, const QVariant &opaque,
                                      QJsonObject *payload) const
{
    if (opaque.value<quint64>() != m_generation || !isLogin())
        return false;
    QJsonObject body;
    if (state != 1 || !ToolUtil::bufferToJson(data, &body) ||
        body.value(QStringLiteral("code")).toVariant().toInt() != 200)
        return false;
    if (!body.value(QStringLiteral("data")).isObject()) {
        qWarning() << "account answer without data; ignored";
        return false;
    }
    *payload = body.value(QStringLiteral("data")).toObject();
    return true;
}

void UserRightsCenter::getLocalConfig()
{
    // Sent without a sign-in too; the user id is then empty.
    const QJsonObject body{{"user_id", m_context->userInfo.userId}, {"devices_type", 2}, {"nickname", m_nickname}};
    sendAccountRequest(IRequest::Post, QStringLiteral("/api/v1/user/local-config"), &body,
                       &UserRightsCenter::onGetLocalConfigFinish);
}

void UserRightsCenter::onGetLocalConfigFinish(int state, int code, const QByteArray &data, QVariant opaque)
{
    // Nothing of the answer is used.
    Q_UNUSED(state);
    Q_UNUSED(code);
    Q_UNUSED(data);
    Q_UNUSED(opaque);
}

void UserRightsCenter::userTokenRenewal()
{
    // No token to renew while signed out.
    if (!isLogin())
        return;
    const QDateTime expires = m_context->userInfo.authExpired;
    // An unknown expiry counts as no time left, so such a token is renewed at once. With 60 hours
    // left, 216000 s, the call returns below; with 48 hours, 172800 s, it goes on.
    const qint64 left =
        expires.isValid() && expires.toSecsSinceEpoch() > 0 ? QDateTime::currentDateTime().secsTo(expires) : 0;
    if (left > kRenewWithinSecs)
        return;
    qDebug() << "token renewal," << left / 3600 << "hours left";
    const QJsonObject body{{"pid", m_cargoBag->productId}, {"nickname", m_nickname}};
    sendAccountRequest(IRequest::Post, QStringLiteral("/api/v1/user/renewal"), &body,
                       &UserRightsCenter::onUserTokenRenewalFinish);
}

void UserRightsCenter::onUserTokenRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque)
{
    Q_UNUSED(code);
    QJsonObject payload;
    if (!currentSuccess(state, data, opaque, &payload))
        return;
    // A renewal must bring a token; one without would sign the account out in silence.
    if (toText(payload.value(QStringLiteral("authorization"))).isEmpty() ||
        payload.value(QStringLiteral("user_id")).toVariant().toString().isEmpty()) {
        qWarning() << "token renewal answer without a token; ignored";
        return;
    }
    if (!acceptableUserId(payload, "token renewal"))
        return;
    saveLoginData(payload);
    sendUserType();
}

// sync goes to the service unchanged: the timers and the refresh button send 1, opening the pop-up
// sends 0.
void UserRightsCenter::userDataRenewal(int sync)
{
    const QJsonObject body{{"sync", sync}, {"nickname", m_nickname}};
    sendAccountRequest(IRequest::Post, QStringLiteral("/api/v1/user/info"), &body,
                       &UserRightsCenter::onUserDataRenewalFinish);
}

void UserRightsCenter::onUserDataRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque)
{
    Q_UNUSED(code);
    QJsonObject payload;
    if (currentSuccess(state, data, opaque, &payload) && acceptableUserId(payload, "user data"))
        userDataSave(payload);
}

void UserRightsCenter::sendUserType()
{
    const QDate registered = m_context->userInfo.registerTime.date();
    // The 31st day after registration is the first to count as old: registered on 1 March, a user
    // is new on 31 March and old on 1 April. Without a valid date the user counts as new.
    const bool old = registered.isValid() && registered.daysTo(QDate::currentDate()) >= 31;
    sendGa(QStringLiteral("UserInfo"), QStringLiteral("UserType"),
           old ? QStringLiteral("OldUser") : QStringLiteral("NewUser"));
}

// Takes over a user data answer. Unlike the user id, the other fields are overwritten even when
// the answer lacks them, with empty text or 0.
void UserRightsCenter::userDataSave(const QJsonObject &data)
{
    UserInfo &user = m_context->userInfo;
    // The sign-in state changes only through sign-in and sign-out: an answer without a user id keeps it.
    const QString userId = data.value(QStringLiteral("user_id")).toVariant().toString();
    if (!userId.isEmpty())
        user.userId = userId;
    user.email = toText(data.value(QStringLiteral("email")));
    user.avatar = toText(data.value(QStringLiteral("avatar")));
    user.category = qint32(toInt64(data.value(QStringLiteral("category"))));
    user.serverUnixTime = toTime(data.value(QStringLiteral("server_unix")));
    user.registerTime = toTime(data.value(QStringLiteral("created_at")));
    CloudInfo &cloud = m_context->cloudInfo;
    cloud.totalFlow = toInt64(data.value(QStringLiteral("total_flow")));
    cloud.useFlow = toInt64(data.value(QStringLiteral("use_flow")));
    cloud.remainingFlow = toInt64(data.value(QStringLiteral("remaining_flow")));
    cloud.fileMaxUploadSize = toInt64(data.value(QStringLiteral("file_upload_max")));
    AiInfo &ai = m_context->aiInfo;
    ai.totalScore = qint32(toInt64(data.value(QStringLiteral("total_score"))));
    ai.useScore = qint32(toInt64(data.value(QStringLiteral("use_score"))));
    ai.remainingScore = qint32(toInt64(data.value(QStringLiteral("remaining_score"))));
    ai.maxAIPageNum = qint32(toInt64(data.value(QStringLiteral("ai_page_max"))));

    Q_EMIT useDataChange(true);
    saveUserContext();
    // The flag is cleared at each sign-in, so the user type is sent with its first answer and not
    // with every hourly one.
    if (!m_userDataLoaded) {
        m_userDataLoaded = true;
        sendUserType();
    }
    // With a picture still to fetch, the announcement waits for the end of the download, so that
    // windows learning of the sign-in can show the avatar at once. A picture already held is not
    // fetched again.
    if (!user.avatar.isEmpty() && m_avatarPixmap.isNull())
        userAvatarRenewal();
    else if (!m_loginState)
        announceSignIn();
}

void UserRightsCenter::announceSignIn()
{
    m_exceptionCount = 0;
    m_loginState = true;
    Q_EMIT loginStateChange(true);
}

// Asks only when cloud files are open. Refusing the box, or a close hook that returns false,
// leaves the account signed in.
void UserRightsCenter::userTryLogout()
{
    if (hasCloudTabHook() && hasCloudTabHook()()) {
        MessageDialog box(nullptr);
        box.setTipMessage(tr("After logging out, all your open Cloud files will be closed, and the records of "
                             "recently opened cloud files will be lost. Are you sure you want to log out?"),
                          MessageDialog::MSG_TYPE_WARN);
        box.setConfirmButtonText(tr("OK"));
        if (box.exec() != 1)
            return;
        if (closeCloudTabsHook() && !closeCloudTabsHook()())
            return;
    }
    userLogoutRenewal();
}

void UserRightsCenter::userLogoutRenewal()
{
    // Made while the token is still set: the request revokes it.
    sendAccountRequest(IRequest::Delete, QStringLiteral("/api/v1/user/logout"), nullptr,
                       &UserRightsCenter::onUserLogoutRenewalFinish);
    // Does not wait for the answer, so signing out works without a connection too.
    userLogout();
    // Besides freeing the picture, this lets the next account's avatar be fetched, since
    // userDataSave fetches only while none is held.
    m_avatarPixmap = QPixmap();
}

// The generation cannot be compared here: userLogout raised it right after the request was made,
// so it differs even in the plain case. Being signed out is tested instead.
void UserRightsCenter::onUserLogoutRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque)
{
    Q_UNUSED(code);
    Q_UNUSED(data);
    Q_UNUSED(opaque);
    // Someone who signed in meanwhile stays signed in.
    if (state == 1 && !isLogin())
        userLogout();
}

// Handles a refused sign-in: it signs the account out and offers a new sign-in, while holding back
// the repeats that come when several requests are refused together.
void UserRightsCenter::loginException(int code)
{
    if (!isLogin())
        return;
    if (code == kPasswordCode) {
        if (m_passwordTipShown)
            return;
        // Set before the box opens, because further refusals can arrive while it waits; they
        // return above instead of opening a second box. The flag is cleared ten seconds after the
        // box has closed.
        m_passwordTipShown = true;
        DialogMgr::InforExec(tr("Login Error"),
                             tr("The password for the current account has changed, please log in again."),
                             TextDialogWidget::TXT_DLG_WARN, 0x300);
        QTimer::singleShot(10000, this, [this] { m_passwordTipShown = false; });
        // The box waited in a loop of its own: another answer may have signed the account out meanwhile.
        if (!isLogin())
            return;
    }
    // The count before this call, so more than 3 means the fifth or a later one. userLogout and
    // announceSignIn set it back to 0, so it adds up only over calls turned away below.
    const int counted = m_exceptionCount++;
    if (counted > 3 || m_signOutGuard) {
        // No new sign-in window so soon, but a sign-in not yet announced is shown as signed out: its refused token
        // must not stay behind that, where the Login button would reuse it and a restart would bring it back.
        if (!m_loginState)
            userLogout();
        return;
    }
    // Set before userLogout, whose announcement and saving let other code run that may end up here
    // again.
    m_signOutGuard = true;
    QTimer::singleShot(5000, this, [this] { m_signOutGuard = false; });
    userLogout();
    sendGa(QStringLiteral("LoginPage"), QStringLiteral("PageSource"), QStringLiteral("FromTopBar"));
    // The account is signed out by now, so this starts a sign-in; the empty point is not used.
    getLoginPop(QPoint());
}

void UserRightsCenter::userAvatarRenewal()
{
    const std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    if (!manager)
        return;
    RequestTask *task = manager->makeRequestTask();
    IRequest::RequestStruct record = task->requestStruct();
    // The avatar field is taken as the whole address, unlike the paths that sendAccountRequest
    // appends to the service's own.
    record.request.setUrl(QUrl(m_context->userInfo.avatar));
    record.method = IRequest::Get;
    record.opaque = QVariant::fromValue(m_generation);
    task->setRequest(record);
    connect(task, &RequestTask::finished, this, &UserRightsCenter::onUserAvatarRenewalFinish);
    manager->addTask(task, false);
}

void UserRightsCenter::onUserAvatarRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque)
{
    Q_UNUSED(code);
    // A download that ends after a sign-out, or for an earlier sign-in, changes nothing.
    if (opaque.value<quint64>() != m_generation || !isLogin())
        return;
    if (state == 1 && !data.isEmpty()) {
        m_avatarPixmap.loadFromData(data);
        Q_EMIT useDataChange(true);
    } else {
        // With no picture held, the next user data answer tries the download again.
        m_avatarPixmap = QPixmap();
    }
    // Comes after success and failure alike, since a missing picture must not keep the sign-in
    // from being announced.
    if (!m_loginState)
        announceSignIn();
}

// Cuts the picture to a circle of the given radius: 24 gives a side of 48, the size of the avatar
// label in the pop-up.
QPixmap UserRightsCenter::PixmapToRound(const QPixmap &image, int radius)
{
    if (image.isNull())
        return QPixmap();
    const int side = 2 * radius;
    QBitmap mask(side, side);
    QPainter painter(&mask);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // In a bitmap mask white is transparent and black is kept. The corner radius of 99 is limited
    // to half the side when drawn, so up to a side of 198 the shape is a full circle.
    painter.fillRect(0, 0, side, side, Qt::white);
    painter.setBrush(QColor(0, 0, 0));
    painter.drawRoundedRect(0, 0, side, side, 99, 99);
    // Painting on the mask must end before the mask is used.
    painter.end();
    QPixmap scaled = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setMask(mask);
    return scaled;
}

void UserRightsCenter::goCloudHome()
{
    if (!isLogin())
        return;
    const bool test = testEnvironment();
    const QString host = serviceSetting(test ? QStringLiteral("CloudHomeTestUrl") : QStringLiteral("CloudHomeUrl"));
    QUrl url(host + (test ? QStringLiteral("/home") : QStringLiteral("/cloud/home")));
    if (host.isEmpty() || !RequestResource::isAllowedUrl(url)) {
        ServiceSetup::tellNotSetUp(ServiceSetup::Service::CloudHome);
        return;
    }
    // Without the account token: an address handed to the desktop ends up in the browser's command line, readable
    // by every local user, and in its history. The page signs in on its own.
    QDesktopServices::openUrl(url);
}

void UserRightsCenter::reportGaData()
{
    const int category = m_context->userInfo.category;
    // Gives "registered1" or "registered2" for a signed-in account of those categories, and
    // "guest" for everything else.
    const QString label = (!isLogin() || (category != 1 && category != 2))
                              ? QStringLiteral("guest")
                              : QStringLiteral("registered%1").arg(category);
    sendGa(QStringLiteral("UserInfo"), QStringLiteral("UserProperty"), label);
}

// Forwards the sign-in library's events to analytics. Only the names listed here pass; "Register"
// is also sent a second time under another category, without a label.
void UserRightsCenter::GaSolts(const QString &event, const QString &label)
{
    static const QStringList events{
        QStringLiteral("Login"),          QStringLiteral("LoginResults"),      QStringLiteral("LoginFailedReason"),
        QStringLiteral("Register"),       QStringLiteral("RegisterResults"),   QStringLiteral("RegisterFailedReason"),
        QStringLiteral("ForgotPassword"), QStringLiteral("ForgotFailedReason")};
    if (!events.contains(event))
        return;
    sendGa(QStringLiteral("LoginPage"), event, label);
    if (event == QLatin1String("Register"))
        sendGa(QStringLiteral("CorePublicModule"), QStringLiteral("Register"), QString());
}
