/*
 * Checks that one signal hub is shared by its callers and that a message sent through it reaches
 * the living listeners before the sending call returns. Each listener writes to a list owned by
 * the test, so the record can still be read once the listener is gone.
 */
#include "support/testmain.h"
#include "widgets/widgetsignalsmanager.h"

#include <QStandardPaths>
#include <QTest>

namespace {

class Listener : public QObject
{
public:
    explicit Listener(QList<QString> *log) : m_log(log)
    {
        // Passing this as the context object makes Qt drop the connection when the listener is
        // destroyed; otherwise the lambda would run with a dangling pointer.
        connect(WidgetSignalsManager::getInstance(), &WidgetSignalsManager::sigSendWidget, this,
                [this](QString, const QString &key, const QVariant &value) {
                    m_log->append(key + QLatin1Char('=') + value.toString());
                });
    }

private:
    // Not owned; the list must outlive the listener.
    QList<QString> *m_log;
};

} // namespace

class tst_WidgetSignalsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void oneInstance();
    void reachesLiveListenerOnly();
};

void tst_WidgetSignalsManager::oneInstance()
{
    QVERIFY(WidgetSignalsManager::getInstance());
    QCOMPARE(WidgetSignalsManager::getInstance(), WidgetSignalsManager::getInstance());
}

void tst_WidgetSignalsManager::reachesLiveListenerOnly()
{
    QList<QString> liveLog;
    QList<QString> goneLog;
    Listener live(&liveLog);
    auto *gone = new Listener(&goneLog);

    WidgetSignalsManager::getInstance()->sendWidget(QString(), QStringLiteral("openFile"),
                                                    QStringLiteral("/tmp/a.pdf"));
    // Delivered before sendWidget returns.
    QCOMPARE(liveLog, QList<QString>{QStringLiteral("openFile=/tmp/a.pdf")});
    QCOMPARE(goneLog.size(), 1);

    delete gone;
    WidgetSignalsManager::getInstance()->sendWidget(QString(), QStringLiteral("openOCRFile"),
                                                    QStringLiteral("/tmp/b.pdf"));
    QCOMPARE(liveLog.size(), 2);
    // Still the one entry from before the deletion.
    QCOMPARE(goneLog.size(), 1);
}

VYX_TEST_MAIN(tst_WidgetSignalsManager)
#include "tst_widgetsignalsmanager.moc"
