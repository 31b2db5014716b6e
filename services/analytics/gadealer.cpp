/*
 * Gathers usage events into one shared record and hands them to the analytics plug-in when the
 * user has agreed. Both send overloads end in the same reporting step, which adds the product id
 * and a string of system details. Sign-in state and e-mail are set separately and stay in the
 * record, so they go out with later events until changed. One mutex guards that record and the
 * stored open-file details.
 */
#include "services/analytics/gadealer.h"

#include "app/settingsutil.h"
#include "services/analytics/egainterface.h"
#include "services/analytics/pluginhelp.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QOperatingSystemVersion>
#include <QSettings>
#include <QSysInfo>

namespace {

const QString kProductId = QStringLiteral("2804");
const QString kFullVersion = QStringLiteral("1.1.0.237");
const QString kShortVersion = QStringLiteral("1.1.0");

// A missing key gives an empty string, and spaces around a hand-edited value are dropped.
QString analyticsSetting(const QString &key)
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Analytics/") + key).toString().trimmed();
}

} // namespace

// The plug-in pointer may be null, so it is tested before each call. This object owns it and
// deletes it at the end.
GaDealer::GaDealer() : QObject(nullptr), m_plugin(PluginHelp().getEGaInterface())
{
}

GaDealer::~GaDealer()
{
    delete m_plugin;
}

QString GaDealer::measurementId()
{
    return analyticsSetting(QStringLiteral("MeasurementId"));
}

QString GaDealer::serviceBaseUrl()
{
    return analyticsSetting(QStringLiteral("ServiceUrl"));
}

// Without a stored choice the answer is no, so nothing is sent until the user agrees.
bool GaDealer::consented()
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Analytics/Consent"), false).toBool();
}

void GaDealer::setConsented(bool agreed)
{
    // With a settings file that can't be written, the choice is dropped and the earlier one stays
    // in force.
    if (!SettingsUtil::settingsFileWritable())
        return;
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Analytics/Consent"), agreed);
    settings.sync();
}

void GaDealer::init()
{
    // The id and service address are read at this call, whereas consent is read again at each
    // event.
    if (m_plugin) {
        m_plugin->init(measurementId(), QCoreApplication::applicationName(), kFullVersion, QString(), QString(),
                       serviceBaseUrl(), QString());
        qDebug() << "ga plugin init success----!";
    } else {
        qDebug() << "ga plugin init error!";
    }
    qDebug() << "InitGA::getResult-start";
}

void GaDealer::sendGaData(const QString &category, const QString &action, const QString &label, bool flag)
{
    reportGAData(category, action, QList<QString>{label}, flag);
}

void GaDealer::sendGaData(const QString &category, const QString &action, const QList<QString> &labels, bool flag)
{
    reportGAData(category, action, labels, flag);
}

void GaDealer::reportGAData(const QString &category, const QString &action, const QList<QString> &labels, bool flag)
{
    // Built before the lock is taken, as it uses no shared member.
    const QString dimensions = getDimension();
    // Held across the plug-in call too, so that events from different threads reach it whole and one at a time.
    QMutexLocker lock(&m_mutex);
    m_info.category = category;
    m_info.action = action;
    m_info.labels = labels;
    m_info.dimensions = dimensions;
    m_info.productId = kProductId;
    // Asked at each event, so that a choice made in Preferences holds at once.
    if (!m_plugin || !consented())
        return;
    const GaEventInfo event = m_info;
    m_plugin->send(event, flag);
}

QString GaDealer::getDimension() const
{
    QString osName = QOperatingSystemVersion::current().name();
    if (osName.isEmpty())
        osName = QSysInfo::productType(); // Qt names only the systems of its own version table
    // valueToKey gives null for a value without a key, hence the fallback to an empty cd5 below.
    const char *country = QMetaEnum::fromType<QLocale::Country>().valueToKey(QLocale().territory());
    return QStringLiteral("&cd1=") + kShortVersion + QStringLiteral("&cd3=") + kProductId + QStringLiteral("&cd4=")
           + osName + QLatin1Char(' ') + QSysInfo::productVersion() + QStringLiteral("&cd5=")
           + QString::fromLatin1(country ? country : "") + QStringLiteral("&cd6=") + QLocale::system().name();
}

void GaDealer::setSignIn(bool signedIn, const QString &userId)
{
    QMutexLocker lock(&m_mutex);
    m_info.isLogin = signedIn;
    // Signing out clears the id even if the caller passes one.
    m_info.userId = signedIn ? userId : QString();
}

void GaDealer::setEmail(const QString &email)
{
    QMutexLocker lock(&m_mutex);
    m_info.email = email;
}

OpenFileGaInfo GaDealer::openInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_openInfo;
}

void GaDealer::setOpenInfo(const OpenFileGaInfo &info)
{
    QMutexLocker lock(&m_mutex);
    m_openInfo = info;
}
