#pragma once

#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QSharedPointer>

namespace vyx {

// Page-set changes carried by a document's message bus. Subscriptions combine them as flags.
enum MessageType : qint32 {
    MsgNone = 0,
    MsgPageInsert = 1,      // pages inserted again (a deletion undone)
    MsgPageRemove = 2,      // pages removed; indexes before the removal
    MsgPageMove = 4,        // pages moved; the target list holds the insertion index
    MsgPageSizeChange = 8,  // page sizes changed, layout must be recomputed
    MsgPageRectRefresh = 256, // a rectangle of one page must be redrawn (PageRectRefreshMsg)
    MsgPageModify = 512,    // page contents changed
    MsgPageCrop = 1024,     // crop boxes changed
};
Q_DECLARE_FLAGS(MessageTypes, MessageType)

// One message of the bus. The same object reaches every subscriber, which must not change it.
class NotifyMsg
{
public:
    virtual ~NotifyMsg() = default;

    qint32 type = 0;
    QList<int> pages;
    QList<int> targets;
    // A size change from a page turn: the quarter turns clockwise (1 to 3) by which every listed page turned.
    qint32 value = -1;
};

// Message 256: the rectangle to redraw, in the page item's coordinates.
class PageRectRefreshMsg : public NotifyMsg
{
public:
    QRectF rect;
};

} // namespace vyx

Q_DECLARE_OPERATORS_FOR_FLAGS(vyx::MessageTypes)
Q_DECLARE_METATYPE(vyx::MessageType)
Q_DECLARE_METATYPE(QSharedPointer<vyx::NotifyMsg>)

// Subscriber interface of the message bus. Subscribers are never deleted through it.
class NotifyMessage
{
public:
    virtual void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) = 0;

protected:
    ~NotifyMessage() = default;
};
