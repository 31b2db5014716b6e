#pragma once

#include <QSharedPointer>
#include <QWeakPointer>

#include <functional>

// Liveness token of objects that callbacks may outlive (page items, thumbnails). A callback keeps the weak
// token and does its work only while the token still lives.
class LifeCheck
{
public:
    LifeCheck();
    LifeCheck(const LifeCheck &) = delete;
    LifeCheck &operator=(const LifeCheck &) = delete;

    QWeakPointer<char> lifeToken() const { return m_lifeToken; }

    // Runs `work` on the GUI thread if `token` is still alive there. Called on the GUI thread it runs at once;
    // from another thread it is posted to the application object, so the check and the work happen on the
    // thread that destroys the owners and cannot race with the destruction.
    static void runIfAlive(const QWeakPointer<char> &token, std::function<void()> work);

protected:
    ~LifeCheck();

private:
    QSharedPointer<char> m_lifeToken;
};
