#pragma once

#include "document/bus/notifymessage.h"

#include <QMap>
#include <QObject>

// Per-document message bus: delivers page-set change messages to the subscribers whose flags hold every bit of
// the message type. Lives on the GUI thread; subscribe only there. Subscribers are not owned: one that goes before
// the bus unsubscribes first.
class MessageCenter : public QObject
{
    Q_OBJECT

public:
    explicit MessageCenter(QObject *parent = nullptr);
    ~MessageCenter() override;

    // A second call for the same subscriber replaces its flags.
    void subscribeMessage(QFlags<vyx::MessageType> flags, NotifyMessage *subscriber);
    // Takes effect at once, also for a message being dispatched now.
    void unsubscribeMessage(NotifyMessage *subscriber);
    // On the bus's thread every subscriber has handled the message when this returns; from another thread the
    // delivery is queued to the bus's thread.
    void notifyMessage(int type, const QSharedPointer<vyx::NotifyMsg> &msg);

    QFlags<vyx::MessageType> subscribedFlags(NotifyMessage *subscriber) const;

public slots:
    void dispatchMessage(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg);

private:
    QMap<NotifyMessage *, QFlags<vyx::MessageType>> m_subscribers;
};
