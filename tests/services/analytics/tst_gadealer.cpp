/*
 * Sends analytics events through GaDealer and checks what arrives at the plug-in object registered
 * as "EGaPlugin", or at a local HTTP collector. Cases that look at records fetch the plug-in
 * pointer, build a dealer, send, and read the records back with recorded(). The plug-in dies with
 * the dealer, so the reading has to happen while the dealer is in scope. Consent and the analytics
 * settings live in one INI file that the cases share, so init() grants consent anew and the cases
 * that write settings remove them again.
 */
#include "app/publicmodulemanager.h"
#include "app/settingsutil.h"
#include "fakes/fakehttpserver.h"
#include "services/analytics/gadealer.h"
#include "support/testmain.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>

class tst_GaDealer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void sendsEnrichedRecords();
    void initPassesSettings();
    void threeThreadsKeepEventsWhole();
    void withoutPluginEventsAreDropped();
    void openInfoIsStoredAsCopy();
    void nothingReachesThePluginWithoutConsent();
    void nothingLeavesWithoutConsent();

private:
    static QVariantList recorded(QObject *plugin);
};

void tst_GaDealer::initTestCase()
{
    // Test mode moves the QStandardPaths locations to test directories. It comes before the
    // settings path is asked for, because the next line deletes that file.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(SettingsUtil::settingsFilePath());
}

void tst_GaDealer::init()
{
    // The front deletes the plug-in object when it dies; loading again makes a fresh one for every case.
    PublicModuleManager::addPlugin(QStringLiteral(TEST_PLUGIN_DIR "/recording"), {});
    // A failed check in init() makes QtTest skip the case, so no case runs with a null plug-in
    // pointer.
    QVERIFY(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")));
    GaDealer::setConsented(true);
}

void tst_GaDealer::nothingReachesThePluginWithoutConsent()
{
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    // init() has just granted consent. Removing the key goes back to a user who was never asked,
    // and a missing key must read as no consent.
    QSettings(SettingsUtil::settingsFilePath(), QSettings::IniFormat).remove(QStringLiteral("Analytics/Consent"));
    QVERIFY(!GaDealer::consented()); // off until the user agrees
    GaDealer dealer;
    dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("OpenFile"), QString(), false);
    QCOMPARE(recorded(plugin).size(), 0);
    // The same dealer stays in use, so a change of consent has to work on a live front: the record
    // count goes 0, 1, 1.
    GaDealer::setConsented(true);
    dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("OpenFile"), QString(), false);
    QCOMPARE(recorded(plugin).size(), 1);
    // Withdrawn: nothing more.
    GaDealer::setConsented(false);
    dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("OpenFile"), QString(), false);
    QCOMPARE(recorded(plugin).size(), 1);
}

// With the real plug-in and a collector on 127.0.0.1 configured: before consent no request arrives. The first
// request that arrives is the one sent after consent, and it is the only one.
void tst_GaDealer::nothingLeavesWithoutConsent()
{
    fakes::FakeHttpServer collector;
    collector.setHandler([](const fakes::HttpRequest &) {
        fakes::HttpResponse response;
        response.status = 204;
        return response;
    });
    QVERIFY(collector.start());
    {
        // The inner scope destroys the QSettings object, which writes the values out before the
        // plug-in is loaded and the dealer is initialised.
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Analytics/MeasurementId"), QStringLiteral("G-AB12CD34EF"));
        settings.setValue(QStringLiteral("Analytics/ServiceUrl"), collector.baseUrl());
        settings.remove(QStringLiteral("Analytics/Consent"));
    }
    PublicModuleManager::addPlugin(QStringLiteral(APP_PLUGIN_DIR), {QStringLiteral("libEGaPlugin.so")});
    {
        GaDealer dealer;
        dealer.init();
        // These three must be dropped, not queued: an event kept back until consent would arrive
        // as the first body or as an additional request.
        for (int i = 0; i < 3; ++i)
            dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("BeforeConsent"), QString(), false);
        GaDealer::setConsented(true);
        dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("AfterConsent"), QString(), false);
        QTRY_VERIFY_WITH_TIMEOUT(!collector.requests.isEmpty(), 10000);
        QCOMPARE(collector.requests.size(), 1);
        QVERIFY(collector.requests.at(0).body.contains("AfterConsent"));
    }
    // Removing the group takes the measurement id, the collector's address and the consent key
    // with it, so later cases do not see a collector that is gone.
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.remove(QStringLiteral("Analytics"));
}

QVariantList tst_GaDealer::recorded(QObject *plugin)
{
    QVariantList events;
    // Called by name, so the test needs no header of the plug-in. The direct connection runs
    // events() in the calling thread, which lets it hand back a return value.
    const bool ok = QMetaObject::invokeMethod(plugin, "events", Qt::DirectConnection,
                                              Q_RETURN_ARG(QVariantList, events));
    // A failed call gives a list with one text entry; an empty list would look like "no events
    // were sent".
    return ok ? events : QVariantList{QStringLiteral("no events() on the plug-in")};
}

void tst_GaDealer::sendsEnrichedRecords()
{
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    GaDealer dealer;
    // The first call passes a single QString label, the second a list, so both overloads are
    // covered.
    dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("OpenFile"), QString(), false);
    dealer.sendGaData(QStringLiteral("Comment"), QStringLiteral("Add"),
                      QList<QString>{QStringLiteral("FromFloatBar"), QStringLiteral("12")}, false);

    const QVariantList events = recorded(plugin);
    QCOMPARE(events.size(), 2);
    const QVariantMap first = events.at(0).toMap();
    // One empty label is still a label.
    QCOMPARE(first.value(QStringLiteral("labels")).toStringList(), QStringList{QString()});
    QCOMPARE(first.value(QStringLiteral("category")).toString(), QStringLiteral("HomePage"));
    QCOMPARE(first.value(QStringLiteral("kind")).toString(), QStringLiteral("product"));
    QCOMPARE(first.value(QStringLiteral("productId")).toString(), QStringLiteral("2804"));
    QCOMPARE(first.value(QStringLiteral("isLogin")).toBool(), false);
    QVERIFY(first.value(QStringLiteral("userIdNull")).toBool());

    const QVariantMap second = events.at(1).toMap();
    QCOMPARE(second.value(QStringLiteral("category")).toString(), QStringLiteral("Comment"));
    QCOMPARE(second.value(QStringLiteral("action")).toString(), QStringLiteral("Add"));
    QCOMPARE(second.value(QStringLiteral("labels")).toStringList(),
             (QStringList{QStringLiteral("FromFloatBar"), QStringLiteral("12")}));
    QCOMPARE(second.value(QStringLiteral("flag")).toBool(), false);

    // cd4 needs a non-empty part, a space and a second part that may be empty; cd5 may be empty,
    // cd6 may not. For example "&cd1=1.1.0&cd3=2804&cd4=x y&cd5=&cd6=ab" matches.
    const QRegularExpression dimension(
        QStringLiteral("^&cd1=1\\.1\\.0&cd3=2804&cd4=[^&]+ [^&]*&cd5=[A-Za-z]*&cd6=[A-Za-z_]+$"));
    for (const QVariant &event : events) {
        const QString text = event.toMap().value(QStringLiteral("dimensions")).toString();
        QVERIFY2(dimension.match(text).hasMatch(), qPrintable(text));
    }
    // A later call to getDimension() must give the same text as the record already sent, so the
    // text may not hold anything that changes from call to call.
    QCOMPARE(dealer.getDimension(), second.value(QStringLiteral("dimensions")).toString());
}

void tst_GaDealer::initPassesSettings()
{
    {
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Analytics/MeasurementId"), QStringLiteral("G-AB12CD34EF"));
        settings.setValue(QStringLiteral("Analytics/ServiceUrl"), QStringLiteral("https://collector.example"));
    }
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    GaDealer dealer;
    dealer.init();
    QStringList args;
    QVERIFY(QMetaObject::invokeMethod(plugin, "initArgs", Qt::DirectConnection, Q_RETURN_ARG(QStringList, args)));
    // The order of the seven strings is the contract with the plug-in: measurement id first,
    // application name second, version third, service address sixth; the fourth, fifth and seventh
    // stay empty.
    QCOMPARE(args, (QStringList{QStringLiteral("G-AB12CD34EF"), QCoreApplication::applicationName(),
                                QStringLiteral("1.1.0.237"), QString(), QString(),
                                QStringLiteral("https://collector.example"), QString()}));
    QFile::remove(SettingsUtil::settingsFilePath());
}

void tst_GaDealer::threeThreadsKeepEventsWhole()
{
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    GaDealer dealer;
    const int perThread = 400;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 3; ++t) {
        // The dealer is shared by reference on purpose, while t is copied because the loop goes on
        // changing it.
        threads.emplace_back(QThread::create([&dealer, t] {
            const QString category = QStringLiteral("Thread%1").arg(t);
            for (int i = 0; i < perThread; ++i) {
                const QString action = QString::number(i);
                dealer.sendGaData(category, action, QList<QString>{category + QLatin1Char('-') + action}, false);
            }
        }));
    }
    // Starting only after all three threads exist makes their sending overlap more.
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY(thread->wait(30000));

    // All senders have finished by now, so the list is complete: 3 * 400 = 1200 records.
    const QVariantList events = recorded(plugin);
    QCOMPARE(events.size(), 3 * perThread);
    QList<int> nextAction(3, 0);
    for (const QVariant &value : events) {
        const QVariantMap event = value.toMap();
        const QString category = event.value(QStringLiteral("category")).toString();
        const QString action = event.value(QStringLiteral("action")).toString();
        // A torn record mixes one thread's category with another's action or label.
        QCOMPARE(event.value(QStringLiteral("labels")).toStringList(),
                 QStringList{category + QLatin1Char('-') + action});
        // Skips the six letters of "Thread", so "Thread2" gives 2, the index of that thread's
        // counter in nextAction.
        const int t = category.mid(6).toInt();
        // Each thread's events arrive in the order it sent them.
        QCOMPARE(action.toInt(), nextAction[t]++);
    }
}

void tst_GaDealer::withoutPluginEventsAreDropped()
{
    {
        GaDealer first;
    }
    // The first front deleted the plug-in object: the registry must not hand out the dead pointer.
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")), nullptr);
    // This dealer finds no plug-in. init() and both sendGaData() overloads have to return quietly;
    // the case passes by not crashing.
    GaDealer dealer;
    dealer.init();
    dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("Open"), QStringLiteral("x"), false);
    dealer.sendGaData(QStringLiteral("HomePage"), QStringLiteral("Open"), QList<QString>{}, false);
}

void tst_GaDealer::openInfoIsStoredAsCopy()
{
    GaDealer dealer;
    QCOMPARE(dealer.openInfo().openFrom, QString());
    // Changing this copy must not show in the dealer until setOpenInfo() is called, and changes
    // made after that call must not show either.
    OpenFileGaInfo info = dealer.openInfo();
    info.openFrom = QStringLiteral("FromHomePage");
    info.fileSize = QStringLiteral("1024B");
    QCOMPARE(dealer.openInfo().openFrom, QString());
    dealer.setOpenInfo(info);
    info.result = QStringLiteral("Failed");
    QCOMPARE(dealer.openInfo().openFrom, QStringLiteral("FromHomePage"));
    QCOMPARE(dealer.openInfo().fileSize, QStringLiteral("1024B"));
    QCOMPARE(dealer.openInfo().result, QString());
}

VYX_TEST_GUILESS_MAIN(tst_GaDealer)
#include "tst_gadealer.moc"
