/*
 * Maps each subscriber to its flags and delivers a message by walking a snapshot of the keys, so
 * handlers may change the map meanwhile. Messages enter through notifyMessage, which invokes
 * dispatchMessage by name: directly on the bus's thread, queued from another.
 */
#include "document/bus/messagecenter.h"

MessageCenter::MessageCenter(QObject *parent) : QObject(parent)
{
    // A queued call copies its arguments by registered type name, so these names must match the
    // spelling in Q_ARG.
    qRegisterMetaType<vyx::MessageType>("vyx::MessageType");
    qRegisterMetaType<QSharedPointer<vyx::NotifyMsg>>("QSharedPointer<vyx::NotifyMsg>");
}

MessageCenter::~MessageCenter() = default;

void MessageCenter::subscribeMessage(QFlags<vyx::MessageType> flags, NotifyMessage *subscriber)
{
    if (subscriber)
        m_subscribers.insert(subscriber, flags);
}

void MessageCenter::unsubscribeMessage(NotifyMessage *subscriber)
{
    m_subscribers.remove(subscriber);
}

QFlags<vyx::MessageType> MessageCenter::subscribedFlags(NotifyMessage *subscriber) const
{
    // An unknown subscriber gives empty flags, the same answer as one subscribed with none.
    return m_subscribers.value(subscriber);
}

void MessageCenter::notifyMessage(int type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    QMetaObject::invokeMethod(this, "dispatchMessage", Qt::AutoConnection,
                              Q_ARG(vyx::MessageType, static_cast<vyx::MessageType>(type)),
                              Q_ARG(QSharedPointer<vyx::NotifyMsg>, msg));
}

void MessageCenter::dispatchMessage(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    // A subscriber may subscribe others while handling a message; those wait for the next one.
    const QList<NotifyMessage *> subscribers = m_subscribers.keys();
    const QFlags<vyx::MessageType> wanted(type);
    for (NotifyMessage *subscriber : subscribers) {
        // A subscriber that left meanwhile (its handler destroyed another) gets nothing.
        const auto found = m_subscribers.constFind(subscriber);
        if (found == m_subscribers.cend())
            continue;
        const QFlags<vyx::MessageType> flags = found.value();
        // A combined type needs all its bits: type 3 reaches flags 7 but not flags 1. Type 0 is
        // split off because the mask test would then match everyone; it goes only to subscribers
        // with empty flags.
        const bool deliver = static_cast<int>(type) == 0 ? flags == QFlags<vyx::MessageType>()
                                                         : (flags & wanted) == wanted;
        if (deliver)
            subscriber->onMessageNotify(type, msg);
    }
}
