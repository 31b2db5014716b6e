/*
 * Builds a key from the application's name, user data and mode, lets an InstanceGuard elect with
 * it during construction, and forwards calls and signals to that guard.
 */
#include "singleinstance/singleapplication.h"

#include <cstdlib>

SingleApplication::SingleApplication(int &argc, char **argv, bool allowSecondary, Options options, int timeout,
                                     const QString &userData)
    : QApplication(argc, argv)
{
    // The name must be set before construction, as the key is built once. Name "app", userData "x"
    // and System give "app|x|system".
    QString key = QCoreApplication::applicationName() + QLatin1Char('|') + userData;
    if (options & System)
        key += QStringLiteral("|system");
    InstanceGuard::Options guardOptions = InstanceGuard::NoOption;
    if (allowSecondary)
        guardOptions |= InstanceGuard::AllowSecondary;
    if (options & SecondaryNotification)
        guardOptions |= InstanceGuard::SecondaryNotification;
    // The election runs inside this constructor call, so mustExit() is settled below; as a child,
    // the guard is deleted with this object.
    m_guard = new InstanceGuard(key, guardOptions, timeout, this);
    connect(m_guard, &InstanceGuard::receivedMessage, this, &SingleApplication::receivedMessage);
    connect(m_guard, &InstanceGuard::instanceStarted, this, &SingleApplication::instanceStarted);
    if (m_guard->mustExit())
        std::exit(EXIT_SUCCESS);
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isPrimary() const
{
    return m_guard->isPrimary();
}

bool SingleApplication::isSecondary() const
{
    return !m_guard->isPrimary();
}

quint32 SingleApplication::instanceId() const
{
    return m_guard->instanceId();
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeout)
{
    return m_guard->sendMessage(message, timeout);
}

QList<QByteArray> SingleApplication::stopListening()
{
    return m_guard->stopListening();
}
