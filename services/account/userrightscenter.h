#pragma once

#include "usercontext.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QSharedPointer>
#include <QVariant>

#include <functional>
#include <memory>

class QTimer;
class UserCenterWidget;

namespace Tidewell {
struct CargoBag;
}

// The process-wide account centre: the signed-in account's record, restored from the secret store at start, stored
// after every change; sign-in through the browser, token and data renewals, sign-out, account errors, the avatar
// and the account pop-up. The record's secrets never reach a log or a clear file: the stored form lives only in
// the secret store (SettingsUtil::userInfo). GUI thread only.
//
// Every account request carries the sign-in generation it was sent in; an answer that arrives after a sign-out or
// a new sign-in is dropped, so that a late answer never signs a signed-out account in again.
class UserRightsCenter : public QObject
{
    Q_OBJECT
public:
    UserRightsCenter();
    ~UserRightsCenter() override;

    static std::shared_ptr<UserRightsCenter> instance();

    // While set, a centre made reads the stored account only when restoreStoredAccount() is called, and then
    // without waiting for the secret store (whose first use loads its libraries). The shell sets it so that the
    // read comes after the first page is painted; windows connect at once and hear of a restored sign-in through
    // loginStateChange. Unset (the default), the constructor reads and restores at once.
    static void setRestoreLater(bool later);
    // Reads the stored account without blocking and restores it as the constructor otherwise does; once. A
    // sign-in or sign-out before the answer is newer than what was stored: the answer is then dropped.
    void restoreStoredAccount();
    bool storedAccountRead() const { return m_storedAccountRead; }

    QSharedPointer<UserContext> userContext() const { return m_context; }
    bool isLogin() const { return !m_context->userInfo.userId.isEmpty(); }
    // Whether a feature gated on sign-in must ask for it: an account service is configured and nobody is signed
    // in. Without an account service there is no account to sign in to, and the gate passes (and no centre is made).
    static bool signInRequired();
    // What the user is told when a sign-in ends with code (a Tidewell::SignInCode or the service's error code);
    // empty when there is nothing to tell (success, or the user closed the window).
    static QString signInFailureText(int code);
    bool loginState() const { return m_loginState; }
    bool userDataLoaded() const { return m_userDataLoaded; }
    int exceptionCount() const { return m_exceptionCount; }
    QPixmap avatarPixmap() const { return m_avatarPixmap; }
    QString nickname() const { return m_nickname; }
    QSharedPointer<Tidewell::CargoBag> cargoBag() const { return m_cargoBag; }

    void readUserContext();
    void saveUserContext();
    // The local reset that ends every sign-out.
    void userLogout();

    qint64 offlineTotalFlow() const { return m_offlineTotalFlow; }
    qint64 offlineUseFlow() const { return m_offlineUseFlow; }
    qint64 offlineTotalScore() const { return m_offlineTotalScore; }
    qint64 offlineUseScore() const { return m_offlineUseScore; }

    // Sign-in.
    void saveLoginData(const QJsonObject &data);
    // Signed out (or a guest): opens the sign-in; signed in: the account pop-up, its top-right corner 3 pixels
    // below at, or hidden when at is the null point.
    void getLoginPop(const QPoint &at);
    QSharedPointer<UserCenterWidget> getUserWidget();

    // Renewals, sign-out and account errors.
    void getLocalConfig();
    void userTokenRenewal();
    void userDataRenewal(int sync);
    void userDataSave(const QJsonObject &data);
    void userTryLogout();
    void userLogoutRenewal();
    void loginException(int code);

    // Avatar, web cloud home and analytics.
    void userAvatarRenewal();
    static QPixmap PixmapToRound(const QPixmap &image, int radius);
    void goCloudHome();
    void reportGaData();
    void GaSolts(const QString &event, const QString &label);

    // The main windows live above this layer: the shell registers how to ask them about cloud tabs. Unset: no
    // window shows a cloud file.
    static void setCloudTabHooks(std::function<bool()> hasCloudTab, std::function<bool()> closeAllCloudTabs);

Q_SIGNALS:
    void loginStateChange(bool signedIn);
    void useDataChange(bool changed);
    // A sign-in ended without an account; message is what the user is shown.
    void signInFailed(const QString &message);

public Q_SLOTS:
    void onGetLocalConfigFinish(int state, int code, const QByteArray &data, QVariant opaque);
    void onUserTokenRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque);
    void onUserDataRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque);
    void onUserLogoutRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque);
    void onUserAvatarRenewalFinish(int state, int code, const QByteArray &data, QVariant opaque);

private:
    void initData();
    // The sign-in's client id and service addresses, for the environment in use.
    void readSignInSettings();
    void startSignIn();
    void connectSignals();
    void applyStoredContext(const QString &stored, bool announce);
    // The start-up steps that follow reading the stored account; restored: a stored sign-in was taken.
    void afterStoredAccountRead(bool restored);
    void onSignInResult(const char *kind, int code, const QMap<QString, QVariant> &data);
    void announceSignIn();
    void sendGa(const QString &category, const QString &action, const QString &label);
    void sendUserType();
    void sendAccountRequest(int method, const QString &path, const QJsonObject *body,
                            void (UserRightsCenter::*slot)(int, int, const QByteArray &, QVariant));
    // False (and logged) when an account answer carries a user id that cannot name a folder.
    static bool acceptableUserId(const QJsonObject &data, const char *answer);
    // True when an answer belongs to the current sign-in and says {"code":200}; payload is its "data".
    bool currentSuccess(int state, const QByteArray &data, const QVariant &opaque, QJsonObject *payload) const;
    void setAuthorizationHeader();
    void refreshAnalyticsAccount();

    QSharedPointer<Tidewell::CargoBag> m_cargoBag;
    QMap<QString, QVariant> m_signInOptions;
    QSharedPointer<UserContext> m_context;
    QTimer *m_tokenTimer = nullptr;
    QTimer *m_dataTimer = nullptr;
    QSharedPointer<UserCenterWidget> m_userWidget;
    bool m_loginState = false;
    int m_exceptionCount = 0;
    QPixmap m_avatarPixmap;
    bool m_userDataLoaded = false;
    qint64 m_offlineTotalFlow = 2147483648LL;
    qint64 m_offlineUseFlow = 0;
    qint64 m_offlineTotalScore = 2000;
    qint64 m_offlineUseScore = 0;
    QString m_nickname;
    bool m_passwordTipShown = false;
    // Set for 5 s after a forced sign-out, so that a burst of account errors signs out once.
    bool m_signOutGuard = false;
    quint64 m_generation = 0;
    bool m_restoreStarted = false;
    bool m_storedAccountRead = false;
};
