#pragma once

#include "usercontext.h"

#include <QObject>
#include <QSharedPointer>

// The process-wide account centre: the signed-in account's record, restored from the secret store at start, stored
// after every change, and the announcements of the sign-in state. The record's secrets never reach a log or a
// clear file: the stored form lives only in the secret store (SettingsUtil::userInfo).
class UserRightsCenter : public QObject
{
    Q_OBJECT
public:
    UserRightsCenter();
    ~UserRightsCenter() override;

    static std::shared_ptr<UserRightsCenter> instance();

    QSharedPointer<UserContext> userContext() const { return m_context; }
    bool isLogin() const { return !m_context->userInfo.userId.isEmpty(); }
    bool loginState() const { return m_loginState; }

    void readUserContext();
    void saveUserContext();
    // The local reset that ends every sign-out.
    void userLogout();

    qint64 offlineTotalFlow() const { return m_offlineTotalFlow; }
    qint64 offlineUseFlow() const { return m_offlineUseFlow; }
    qint64 offlineTotalScore() const { return m_offlineTotalScore; }
    qint64 offlineUseScore() const { return m_offlineUseScore; }

Q_SIGNALS:
    void loginStateChange(bool signedIn);
    void useDataChange(bool changed);

private:
    QSharedPointer<UserContext> m_context;
    bool m_loginState = false;
    int m_exceptionCount = 0;
    qint64 m_offlineTotalFlow = 2147483648LL;
    qint64 m_offlineUseFlow = 0;
    qint64 m_offlineTotalScore = 2000;
    qint64 m_offlineUseScore = 0;
};
