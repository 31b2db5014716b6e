/*
 * Ties deferred work to its owner's lifetime: the owner holds a strong reference to a token, and
 * work whose token has expired is dropped.
 */
#include "document/bus/lifecheck.h"

#include <QCoreApplication>
#include <QThread>

LifeCheck::LifeCheck() : m_lifeToken(new char(0)) {}

LifeCheck::~LifeCheck()
{
    m_lifeToken.reset();
}

void LifeCheck::runIfAlive(const QWeakPointer<char> &token, std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !work)
        return;
    // The token is tested when the call runs, not when it is posted, because the owner may go in
    // between.
    auto guarded = [token, work = std::move(work)]() {
        if (token.toStrongRef())
            work();
    };
    if (QThread::currentThread() == app->thread())
        guarded();
    else
        QMetaObject::invokeMethod(app, guarded, Qt::QueuedConnection);
}
