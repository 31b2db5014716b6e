// The start-up's crash reporter and analytics steps, and the shut-down's last events.
#include "app/framework.h"

#include "app/deviceinfo.h"
#include "app/pdfcommon.h"
#include "app/publicmodulemanager.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "services/analytics/gadealer.h"

#include <plugins/loginterface.h>

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

const QString kFullVersion = QStringLiteral("1.1.0.237");
// Names the crash reports carry; build settings.
const wchar_t kCrashDatabase[] = L"CorvandellZOZAzirov_Mac";
const wchar_t kCrashAppName[] = L"Corvandell PDF";

void tracePrint()
{
    qInfo() << "ctracePrint-------------";
}

void crashFunction()
{
    qInfo() << "CrashFuntion-------------";
}

} // namespace

// Needs the log plugin, so init calls it after initPublicModule. Without the plugin it returns
// before GaDealer's init as well, and no crash report or callback is set up.
void Framework::initCrashReporter()
{
    auto *log = qobject_cast<LogInterface *>(PublicModuleManager::getPlugin(QStringLiteral("LogPlugin")));
    if (!log) {
        qWarning() << "initCrashReporter: cannot load LogInterface";
        return;
    }
    Singleton<GaDealer>::instance()->init();

    const QString dumpDir = appTempDir(QStringLiteral("log"));
    log->setLogDirs(logDir(), dumpDir);
    // A version ending in "0000" starts no crash report, though the callbacks and attributes are
    // still set. The present one ends in ".237", so the report is started.
    if (!kFullVersion.endsWith(QStringLiteral("0000")))
        log->initCrashReport(kCrashDatabase, kCrashAppName, dumpDir, kFullVersion);
    log->addCrashCallback(tracePrint);
    log->addCrashCallback(crashFunction);
    log->setCrashAttributes({QStringLiteral("EN"), QStringLiteral("Corvandell PDF"), QString(), QString(), QString(),
                             kFullVersion});
    log->finishInit(0);
}

void Framework::reportStartupGa()
{
    reportStartupGa(QDateTime::currentDateTime());
}

// Compares the saved start time with now, then saves now in its place, so the old value has to be
// read first.
void Framework::reportStartupGa(const QDateTime &now)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    SaveParamStruct param = config->getSaveParam();
    const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance();
    if (param.startUpDt.isValid()) {
        // The previous start, for the rest of this run.
        PdfCommon::lastStartUpDt(true, param.startUpDt);
        // Calendar dates are compared, not elapsed hours: a start at 23:50 followed by one at
        // 00:10 gives 1, while 08:00 and 22:00 on one date give 0.
        const qint64 days = param.startUpDt.date().daysTo(now.date());
        // The same day, or a clock set back, reports nothing.
        if (days > 0 && ga)
            ga->sendGaData(QStringLiteral("UserInfo"), QStringLiteral("LastUseDay"), QString::number(days), false);
    } else if (ga) {
        // No valid earlier start is taken as a first run: the day count goes out as 0, together
        // with an Install event.
        ga->sendGaData(QStringLiteral("UserInfo"), QStringLiteral("LastUseDay"), QStringLiteral("0"), false);
        ga->sendGaData(QStringLiteral("CorePublicModule"), QStringLiteral("Install"), QStringLiteral("0"), false);
    }
    // Saved even without a dealer, because the next start counts its days from here and
    // reportShutdownGa reads it as the start of this run.
    param.startUpDt = now;
    config->setSaveParam(param);
}

void Framework::reportDevGa(int rendererProbeDelayMs)
{
    const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance();
    if (!ga)
        return;
    QList<QString> resolutions;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Qt gives the size in device-independent pixels, so a 3840 by 2160 screen scaled by 2 goes
    // out as "1920_1080".
    for (const QScreen *screen : screens)
        resolutions << QStringLiteral("%1_%2").arg(screen->size().width()).arg(screen->size().height());
    ga->sendGaData(QStringLiteral("Device"), QStringLiteral("ScreenResolution"), resolutions, false);
    ga->sendGaData(QStringLiteral("Device"), QStringLiteral("ScreenBrand"), DeviceInfo::displayMake(), false);
    ga->sendGaData(QStringLiteral("Device"), QStringLiteral("MemorySize"), DeviceInfo::memorySize(), false);
    ga->sendGaData(QStringLiteral("Device"), QStringLiteral("ComputerBrand"), DeviceInfo::computerModel(), false);
    // Making an OpenGL context to ask for the chipset takes longer than the rest together; a child process does it
    // in the background once the window and the first pages are up.
    QTimer::singleShot(rendererProbeDelayMs, this, [this] {
        // The dealer is fetched when the answer comes, not captured: a captured pointer would keep
        // it alive past the destroy in reportShutdownGa.
        DeviceInfo::requestGraphicsRenderer(this, [](const QString &renderer) {
            if (const std::shared_ptr<GaDealer> dealer = Singleton<GaDealer>::instance())
                dealer->sendGaData(QStringLiteral("Device"), QStringLiteral("CPU"), renderer, false);
        });
    });
}

// Has to follow reportStartupGa, as it does in uninit; otherwise the saved time would still be
// that of the previous run. The running time therefore counts from the start-up report, which
// waits for the first page, and not from the start of the process.
void Framework::reportShutdownGa()
{
    const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance();
    if (ga) {
        const QDateTime started = Singleton<PDFClientConfig>::instance()->appCfg()->getSaveParam().startUpDt;
        ga->sendGaData(QStringLiteral("CrashRate"), QStringLiteral("Close"), runningTimeLabel(started, QDateTime::currentDateTime()),
                       false);
        ga->sendGaData(QStringLiteral("CorePublicModule"), QStringLiteral("Close"), QString(), false);
    }
    // The local pointer still holds the dealer here, so the object lives at least until this
    // function returns.
    Singleton<GaDealer>::destroy();
}

QString Framework::runningTimeLabel(const QDateTime &started, const QDateTime &now)
{
    // Whole hours are counted on, past a day; a run is never shown shorter than it was.
    const qint64 seconds = started.isValid() ? qMax<qint64>(0, started.secsTo(now)) : 0;
    // 93784 seconds give 26 hours, 3 minutes and 4 seconds, shown as "26:03:04". Two digits are a
    // minimum, so 100 hours show as "100:00:00"; an invalid start or a clock set back gives
    // "00:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
