#include "userrightscenter.h"

#include "app/settingsutil.h"
#include "app/singleton.h"
#include "services/network/requestresource.h"

UserRightsCenter::UserRightsCenter() : m_context(QSharedPointer<UserContext>::create())
{
    readUserContext();
}

UserRightsCenter::~UserRightsCenter() = default;

std::shared_ptr<UserRightsCenter> UserRightsCenter::instance()
{
    return Singleton<UserRightsCenter>::instance();
}

void UserRightsCenter::readUserContext()
{
    // userInfo() also moves a state left in "Settings.ini" by an older run into the secret store.
    if (!m_context->fromStoredText(SettingsUtil::userInfo()))
        return;
    m_offlineTotalFlow = m_context->cloudInfo.totalFlow;
    m_offlineUseFlow = m_context->cloudInfo.useFlow;
    m_offlineTotalScore = m_context->aiInfo.totalScore;
    m_offlineUseScore = m_context->aiInfo.useScore;
    if (isLogin())
        Q_EMIT loginStateChange(true);
}

void UserRightsCenter::saveUserContext()
{
    SettingsUtil::setUserInfo(m_context->toStoredText());
}

void UserRightsCenter::userLogout()
{
    m_context->reset();
    saveUserContext();
    if (std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance())
        resource->addRawHeaders({{QStringLiteral("Authorization"), m_context->userInfo.authorization}});
    m_exceptionCount = 0;
    m_loginState = false;
    Q_EMIT loginStateChange(false);
}
