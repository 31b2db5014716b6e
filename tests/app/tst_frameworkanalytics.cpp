/*
 * Checks what the framework reports to analytics at start-up, about the device and at shut-down,
 * by reading back the events that a recording plug-in has kept. The event tests mostly take one
 * path: note how many events exist, run a single reporting step, then compare only the events
 * added since. Qt Test runs the slots in declaration order, and that order counts: the first test
 * needs a registry without LogPlugin, the second adds it, and the last destroys the recording
 * plug-in. The tests of the memory, model and running-time helpers depend only on the input they
 * pass in.
 */
#include "app/deviceinfo.h"
#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/publicmodulemanager.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "services/analytics/gadealer.h"

#include "support/testenv.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The start-up's crash-reporter and analytics steps, run one by one against the recording analytics plug-in.
// The analytics front is process-wide and released for good by the shut-down step, which therefore runs last.
class tst_FrameworkAnalytics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void withoutCrashReporterAnalyticsStaysUninitialised();
    void crashReporterInitialisesAnalytics();
    void startupReportsDaysSinceLastUse_data();
    void startupReportsDaysSinceLastUse();
    void deviceFacts();
    void memorySizeFromMeminfo_data();
    void memorySizeFromMeminfo();
    void computerModelFromFirmware();
    void runningTimeLabel_data();
    void runningTimeLabel();
    void shutdownSendsCloseAndReleasesFront();

private:
    // Looked up again on each call instead of being cached, because the shut-down step deletes the
    // object and the registry then gives null.
    QObject *plugin() const { return PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")); }
    QList<QVariantMap> eventsSince(int mark) const;
    // Counts by copying the whole list. It is also 0 when the plug-in can't be reached, so a mark
    // alone doesn't prove that recording works.
    int mark() const { return eventsSince(0).size(); }
    static QString summary(const QVariantMap &event);

    // One instance serves all tests, so whatever a step leaves in it carries over. It is
    // constructed with the test object, before initTestCase() switches the paths to test mode.
    Framework m_framework;
};

void tst_FrameworkAnalytics::initTestCase()
{
    // Has to come before the removal below, which would otherwise wipe the user's real application
    // data.
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    PublicModuleManager::addPlugin(QStringLiteral(TEST_PLUGIN_DIR "/recording"), {});
    // These tests read what the events carry: the user has agreed to send them.
    GaDealer::setConsented(true);
    // Without the plug-in, eventsSince() returns an empty list and the rows that expect no events
    // would pass for the wrong reason. A failure here makes Qt Test skip the test functions.
    QVERIFY(plugin());
}

// Converts the plug-in's events from index mark to the end. A mark equal to the current count
// gives an empty list, and so does a missing plug-in or a failed call.
QList<QVariantMap> tst_FrameworkAnalytics::eventsSince(int mark) const
{
    QVariantList all;
    // Called by name, so the test needs no header of the plug-in. The direct connection runs
    // events() before the call returns; a queued call could not deliver a return value.
    if (!plugin() || !QMetaObject::invokeMethod(plugin(), "events", Qt::DirectConnection,
                                                Q_RETURN_ARG(QVariantList, all)))
        return {};
    QList<QVariantMap> events;
    for (int i = mark; i < all.size(); ++i)
        events << all.at(i).toMap();
    return events;
}

// Flattens an event to one comparable string, with several labels joined by commas. An event
// without labels keeps its last slash, as in "CorePublicModule/Close/".
QString tst_FrameworkAnalytics::summary(const QVariantMap &event)
{
    return event.value(QStringLiteral("category")).toString() + QLatin1Char('/')
           + event.value(QStringLiteral("action")).toString() + QLatin1Char('/')
           + event.value(QStringLiteral("labels")).toStringList().join(QLatin1Char(','));
}

void tst_FrameworkAnalytics::withoutCrashReporterAnalyticsStaysUninitialised()
{
    // Must be set before the call. It is a check as well as a filter: Qt Test fails the test if
    // this warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, "initCrashReporter: cannot load LogInterface");
    m_framework.initCrashReporter();
    QStringList args;
    // The call itself is verified too, since a failed call would also leave args empty and look
    // like success.
    QVERIFY(QMetaObject::invokeMethod(plugin(), "initArgs", Qt::DirectConnection, Q_RETURN_ARG(QStringList, args)));
    QVERIFY(args.isEmpty());
}

void tst_FrameworkAnalytics::crashReporterInitialisesAnalytics()
{
    PublicModuleManager::addPlugin(testenv::appBinDir() + QStringLiteral("/plugins"),
                                   {QStringLiteral("libLogPlugin.so")});
    QVERIFY(PublicModuleManager::getPlugin(QStringLiteral("LogPlugin")));
    m_framework.initCrashReporter();
    QStringList args;
    QVERIFY(QMetaObject::invokeMethod(plugin(), "initArgs", Qt::DirectConnection, Q_RETURN_ARG(QStringList, args)));
    // value(2) gives an empty string for a shorter list, so a missing initialisation shows as a
    // failed comparison and not as an access out of range.
    QCOMPARE(args.value(2), QStringLiteral("1.1.0.237"));
    QVERIFY(QDir(Framework::appTempDir(QStringLiteral("log"))).exists());
}

void tst_FrameworkAnalytics::startupReportsDaysSinceLastUse_data()
{
    // Half an hour after midnight, so that calendar days and elapsed 24-hour periods give
    // different counts in the rows below.
    const QDateTime now(QDate(2024, 3, 10), QTime(0, 30));
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("stored");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first start") << now << QDateTime()
                                 << QStringList{QStringLiteral("UserInfo/LastUseDay/0"),
                                                QStringLiteral("CorePublicModule/Install/0")};
    QTest::newRow("earlier today") << now << QDateTime(QDate(2024, 3, 10), QTime(0, 1)) << QStringList{};
    // From 7 March 23:00 to 10 March 00:30 is 49.5 hours, only two full days, but the dates are
    // three apart and 3 is expected.
    QTest::newRow("three calendar days, under 72 hours")
        << now << QDateTime(QDate(2024, 3, 7), QTime(23, 0)) << QStringList{QStringLiteral("UserInfo/LastUseDay/3")};
    // The stored start lies two days ahead of now; nothing is sent, rather than a negative count.
    QTest::newRow("clock set back") << now << QDateTime(QDate(2024, 3, 12), QTime(9, 0)) << QStringList{};
}

void tst_FrameworkAnalytics::startupReportsDaysSinceLastUse()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, stored);
    QFETCH(QStringList, expected);
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    // Changes one field of a copy and writes the whole struct back, so the other saved parameters
    // keep their values.
    SaveParamStruct param = config->getSaveParam();
    param.startUpDt = stored;
    config->setSaveParam(param);

    const int before = mark();
    // Read before the step runs, because a first start is expected to leave this value alone.
    const QDateTime rememberedBefore = PdfCommon::lastStartUpDt(false);
    m_framework.reportStartupGa(now);
    QStringList sent;
    for (const QVariantMap &event : eventsSince(before))
        sent << summary(event);
    QCOMPARE(sent, expected);
    // The new start time replaces the stored one in each row, even where no event was sent or the
    // clock went back.
    QCOMPARE(config->getSaveParam().startUpDt, now);
    // The previous start is remembered for the run; a first start leaves it as it was.
    QCOMPARE(PdfCommon::lastStartUpDt(false), stored.isValid() ? stored : rememberedBefore);
}

void tst_FrameworkAnalytics::deviceFacts()
{
    const int before = mark();
    m_framework.reportDevGa(0);
    // Builds the expected label in screen order, for example "1920_1080,1280_1024" for two
    // screens.
    QStringList screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << QStringLiteral("%1_%2").arg(screen->size().width()).arg(screen->size().height());

    QList<QVariantMap> events = eventsSince(before);
    QCOMPARE(events.size(), 4);
    QCOMPARE(summary(events.at(0)), QStringLiteral("Device/ScreenResolution/") + screens.join(QLatin1Char(',')));
    QCOMPARE(summary(events.at(1)), QStringLiteral("Device/ScreenBrand/") + DeviceInfo::displayMake());
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    QVERIFY(meminfo.open(QIODevice::ReadOnly));
    const QString memory = DeviceInfo::memorySizeFromMeminfo(meminfo.readAll());
    // An absent MemTotal line gives an empty string, which could match an equally empty label
    // below; this check rules that out.
    QVERIFY(memory.endsWith(QStringLiteral("MB")));
    QCOMPARE(summary(events.at(2)), QStringLiteral("Device/MemorySize/") + memory);
    QCOMPARE(summary(events.at(3)), QStringLiteral("Device/ComputerBrand/") + DeviceInfo::computerModel());

    // The chipset follows from the background; the probe gives up after 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(eventsSince(before).size(), 5, 10000);
    QVERIFY(summary(eventsSince(before).at(4)).startsWith(QStringLiteral("Device/CPU/")));
}

void tst_FrameworkAnalytics::memorySizeFromMeminfo_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<QString>("expected");
    // kB are divided by 1024: 16777216 / 1024 = 16384. The division drops the remainder, so 2047
    // kB below gives 1MB. Without a MemTotal line the result is empty, not "0MB".
    QTest::newRow("16 GiB") << QByteArray("MemTotal:       16777216 kB\nMemFree: 1 kB\n") << "16384MB";
    QTest::newRow("not first line") << QByteArray("Other: 5 kB\nMemTotal: 2048 kB\n") << "2MB";
    QTest::newRow("rounded down") << QByteArray("MemTotal: 2047 kB\n") << "1MB";
    QTest::newRow("missing") << QByteArray("MemFree: 1 kB\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void tst_FrameworkAnalytics::memorySizeFromMeminfo()
{
    QFETCH(QByteArray, meminfo);
    QFETCH(QString, expected);
    QCOMPARE(DeviceInfo::memorySizeFromMeminfo(meminfo), expected);
}

void tst_FrameworkAnalytics::computerModelFromFirmware()
{
    QTemporaryDir dmi;
    // The folder is still empty here: a missing product_name file gives an empty model, not an
    // error.
    QCOMPARE(DeviceInfo::computerModel(dmi.path()), QString());
    QFile file(dmi.filePath(QStringLiteral("product_name")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("ThinkStation P3\n");
    // Flushes the buffered text to disk, so that the next call can read it. The expected model has
    // lost the trailing newline.
    file.close();
    QCOMPARE(DeviceInfo::computerModel(dmi.path()), QStringLiteral("ThinkStation P3"));
}

void tst_FrameworkAnalytics::runningTimeLabel_data()
{
    const QDateTime start(QDate(2024, 3, 10), QTime(8, 0));
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");
    QTest::newRow("90 minutes") << start << start.addSecs(90 * 60) << "01:30:00";
    // Hours run on past 24 instead of turning into days: 25 * 3600 + 61 = 90061 seconds is
    // 25:01:01. A missing start time or a negative span gives 00:00:00.
    QTest::newRow("25 hours") << start << start.addSecs(25 * 3600 + 61) << "25:01:01";
    QTest::newRow("40 days") << start << start.addDays(40) << "960:00:00";
    QTest::newRow("no start time") << QDateTime() << start << "00:00:00";
    QTest::newRow("clock set back") << start << start.addSecs(-10) << "00:00:00";
}

void tst_FrameworkAnalytics::runningTimeLabel()
{
    QFETCH(QDateTime, started);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(Framework::runningTimeLabel(started, now), expected);
}

void tst_FrameworkAnalytics::shutdownSendsCloseAndReleasesFront()
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    SaveParamStruct param = config->getSaveParam();
    // Puts the start 7500 seconds back, which is 02:05:00. The seconds are left out of the check
    // below because the clock keeps running.
    param.startUpDt = QDateTime::currentDateTime().addSecs(-(2 * 3600 + 5 * 60));
    config->setSaveParam(param);

    QPointer<QObject> recording = plugin();
    // The spy keeps its own copies of the events. eventsSince() is of no use after the call, as
    // the plug-in and its list are gone by then.
    QSignalSpy spy(recording.data(), SIGNAL(recorded(QVariantMap)));
    m_framework.reportShutdownGa();
    QCOMPARE(spy.size(), 2);
    const QVariantMap crashRate = spy.at(0).at(0).toMap();
    QCOMPARE(crashRate.value(QStringLiteral("category")).toString(), QStringLiteral("CrashRate"));
    QCOMPARE(crashRate.value(QStringLiteral("action")).toString(), QStringLiteral("Close"));
    const QString label = crashRate.value(QStringLiteral("labels")).toStringList().value(0);
    QVERIFY2(label.startsWith(QStringLiteral("02:05:")), qPrintable(label));
    QCOMPARE(summary(spy.at(1).at(0).toMap()), QStringLiteral("CorePublicModule/Close/"));
    // The front is released and took the plug-in object with it; nothing dangles in the registry.
    QVERIFY(!Singleton<GaDealer>::exists());
    QVERIFY(recording.isNull());
    QCOMPARE(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")), nullptr);
}

VYX_TEST_MAIN(tst_FrameworkAnalytics)
#include "tst_frameworkanalytics.moc"
