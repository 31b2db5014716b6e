/*
 * Exercises a message bus that delivers a typed notification to the subscribers whose flags
 * contain that type. A recording Subscriber notes what reached it and can run a hook in the middle
 * of a dispatch, which is how the tests change subscriptions while a message is being delivered.
 * Each test builds its own bus on the GUI thread, so a notification sent from there can be checked
 * when the call returns, while one sent from a worker needs the event loop first.
 */
#include "document/bus/messagecenter.h"
#include "support/testmain.h"

#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

class Subscriber : public NotifyMessage
{
public:
    // The log is borrowed and may be shared by several subscribers, so it has to outlive the
    // deliveries; null means no names are recorded.
    explicit Subscriber(QString name, QStringList *log = nullptr) : name(std::move(name)), log(log) {}
    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override
    {
        received.append(type);
        lastMsg = msg;
        if (log)
            log->append(name);
        // Runs after the receipt is recorded, so a hook that changes subscriptions can't hide the
        // message that triggered it.
        if (onReceive)
            onReceive();
    }
    QString name;
    QStringList *log;
    QList<int> received;
    QSharedPointer<vyx::NotifyMsg> lastMsg;
    std::function<void()> onReceive;
};

QSharedPointer<vyx::NotifyMsg> makeMsg(int type, QList<int> pages = {})
{
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = type;
    msg->pages = std::move(pages);
    return msg;
}

} // namespace

class tst_MessageCenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void flagFiltering_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("reached");
        const QStringList all = {"view", "thumbs", "bookmarks", "comments", "edit", "organiser"};
        QTest::newRow("512 page contents") << 512 << all;
        QTest::newRow("1024 crop") << 1024 << QStringList{"view", "thumbs", "organiser"};
        QTest::newRow("8 sizes skip organiser") << 8 << QStringList{"view", "thumbs", "bookmarks", "comments", "edit"};
        QTest::newRow("256 redraw") << 256 << QStringList{"view", "thumbs", "bookmarks", "comments"};
        // 3 is 1 + 2. The masks 1807 and 783 both contain 1 + 2 + 4 + 8, so they match; 520 (512 +
        // 8) and 1536 (1024 + 512) hold neither bit.
        QTest::newRow("3 needs both bits") << 3 << QStringList{"view", "thumbs", "bookmarks", "comments"};
        // A plain "all bits of the type are set" test would let 0 match every mask; the rule
        // expected here is that type 0 reaches just a subscriber with empty flags.
        QTest::newRow("0 only empty flags") << 0 << QStringList{"silent"};
    }
    void flagFiltering()
    {
        QFETCH(int, type);
        QFETCH(QStringList, reached);

        QStringList log;
        Subscriber view("view", &log), thumbs("thumbs", &log), bookmarks("bookmarks", &log),
            comments("comments", &log), edit("edit", &log), organiser("organiser", &log), silent("silent", &log);
        MessageCenter bus;
        bus.subscribeMessage(QFlags<vyx::MessageType>(1807), &view);
        bus.subscribeMessage(QFlags<vyx::MessageType>(1807), &thumbs);
        bus.subscribeMessage(QFlags<vyx::MessageType>(783), &bookmarks);
        bus.subscribeMessage(QFlags<vyx::MessageType>(783), &comments);
        bus.subscribeMessage(QFlags<vyx::MessageType>(520), &edit);
        bus.subscribeMessage(QFlags<vyx::MessageType>(1536), &organiser);
        bus.subscribeMessage(QFlags<vyx::MessageType>(), &silent);

        const auto msg = makeMsg(type, {1, 2});
        bus.notifyMessage(type, msg);

        // Synchronous on the bus's thread: everything has been delivered already.
        QStringList got = log;
        // The order of delivery is not part of what is checked, so both lists are sorted; a
        // duplicate delivery would still show as an extra name.
        got.sort();
        reached.sort();
        QCOMPARE(got, reached);
        for (Subscriber *s : {&view, &thumbs, &bookmarks, &comments, &edit, &organiser, &silent}) {
            if (s->received.isEmpty())
                continue;
            QCOMPARE(s->received, QList<int>{type});
            QCOMPARE(s->lastMsg.data(), msg.data()); // one shared object for everyone
        }
    }

    void resubscribeReplacesFlags()
    {
        Subscriber s("s");
        MessageCenter bus;
        bus.subscribeMessage(vyx::MsgPageModify, &s);
        // The second subscription overwrites the flags: were they merged to 512 + 1024, the first
        // notification below would arrive.
        bus.subscribeMessage(vyx::MsgPageCrop, &s);
        bus.notifyMessage(512, makeMsg(512));
        QVERIFY(s.received.isEmpty());
        bus.notifyMessage(1024, makeMsg(1024));
        QCOMPARE(s.received, QList<int>{1024});
    }

    void subscribeDuringDispatch()
    {
        Subscriber first("first"), late("late");
        MessageCenter bus;
        bus.subscribeMessage(vyx::MsgPageModify, &first);
        // The hook runs on both notifications: late joins during the first and is in the copy for
        // the second, where subscribing it again must not bring another delivery.
        first.onReceive = [&] { bus.subscribeMessage(vyx::MsgPageModify, &late); };
        bus.notifyMessage(512, makeMsg(512));
        QVERIFY(late.received.isEmpty()); // not in the copy taken at entry
        bus.notifyMessage(512, makeMsg(512));
        QCOMPARE(late.received.size(), 1);
    }

    // A subscriber that leaves the bus gets nothing more, also when another one's handler makes it leave during the
    // dispatch it would have been reached by (a handler that destroys a panel).
    void unsubscribeStopsDelivery()
    {
        QStringList log;
        Subscriber a("a", &log), b("b", &log);
        MessageCenter bus;
        bus.subscribeMessage(vyx::MsgPageModify, &a);
        bus.subscribeMessage(vyx::MsgPageModify, &b);
        a.onReceive = [&] { bus.unsubscribeMessage(&b); };
        b.onReceive = [&] { bus.unsubscribeMessage(&a); };
        bus.notifyMessage(512, makeMsg(512));
        QCOMPARE(log.size(), 1); // whichever ran first removed the other
        // One of the two has already left, so one of these calls removes a subscriber the bus no
        // longer holds and has to be harmless.
        bus.unsubscribeMessage(&a);
        bus.unsubscribeMessage(&b);
        bus.notifyMessage(512, makeMsg(512));
        QCOMPARE(log.size(), 1);
        QCOMPARE(bus.subscribedFlags(&a), QFlags<vyx::MessageType>());
    }

    void rectRefreshDownCast()
    {
        Subscriber s("s");
        MessageCenter bus;
        bus.subscribeMessage(vyx::MsgPageRectRefresh, &s);
        auto msg = QSharedPointer<vyx::PageRectRefreshMsg>::create();
        msg->type = 256;
        msg->pages = {3};
        msg->rect = QRectF(1, 2, 3, 4);
        bus.notifyMessage(256, msg);
        // The bus hands on the same object through its base type, so the derived fields survive; a
        // copy made as a plain NotifyMsg would make this cast null.
        const auto got = s.lastMsg.dynamicCast<vyx::PageRectRefreshMsg>();
        QVERIFY(got);
        QCOMPARE(got->rect, QRectF(1, 2, 3, 4));
        QCOMPARE(got->value, -1);
    }

    void postFromOtherThreadIsQueued()
    {
        Subscriber s("s");
        MessageCenter bus;
        bus.subscribeMessage(vyx::MsgPageModify, &s);
        QThread *worker = QThread::create([&] { bus.notifyMessage(512, makeMsg(512)); });
        worker->start();
        // Joining first ensures the post has happened, and wait() does not run this thread's
        // events, so the message is still queued at the next check.
        worker->wait();
        delete worker;
        QVERIFY(s.received.isEmpty()); // waits for the GUI thread's event loop
        QTRY_COMPARE(s.received, QList<int>{512});
    }
};

VYX_TEST_MAIN(tst_MessageCenter)
#include "tst_messagecenter.moc"
