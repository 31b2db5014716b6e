/*
 * Supplies what the network requests of the process share: which environment they talk to, the
 * base addresses, the common headers, the TLS settings and the test whether an address belongs to
 * our own services. The environment is read from the ini file once at construction and kept in
 * memory, while base addresses are read from the settings file at every call. One mutex guards the
 * environment flag and the header map. It is not recursive, so nothing that calls
 * isTestEnvironment, apiUrl or midBackendApiUrl may already hold it.
 */
#include "requestresource.h"

#include "app/settingsutil.h"

#include <QFile>
#include <QHostInfo>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

namespace {

const char kEnvKey[] = "env";

QString latin1RoundTrip(const QString &text)
{
    return QString::fromUtf8(text.toLatin1());
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && !a.host().isEmpty() &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

// Without the ini file the flag stays false, which means production. "Authorization" starts as an
// empty entry until addRawHeaders replaces it.
RequestResource::RequestResource()
{
    if (QFile::exists(networkIniPath())) {
        QSettings ini(networkIniPath(), QSettings::IniFormat);
        m_testEnvironment = ini.value(QLatin1String(kEnvKey)).toString().toLower() == QLatin1String("test");
    }
    m_headers.insert(QStringLiteral("Device-Type"), QSysInfo::productType());
    m_headers.insert(QStringLiteral("System-Ver"), latin1RoundTrip(QSysInfo::productVersion()));
    m_headers.insert(QStringLiteral("Device-Name"), latin1RoundTrip(QHostInfo::localHostName()));
    m_headers.insert(QStringLiteral("Authorization"), QString());
}

QString RequestResource::networkIniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/network.ini");
}

bool RequestResource::isTestEnvironment() const
{
    QMutexLocker lock(&m_mutex);
    return m_testEnvironment;
}

// The lock covers the flag alone, so readers on other threads don't wait for the file to be
// written.
void RequestResource::setIsTestEnvironment(bool test)
{
    {
        QMutexLocker lock(&m_mutex);
        m_testEnvironment = test;
    }
    QSettings ini(networkIniPath(), QSettings::IniFormat);
    ini.setValue(QLatin1String(kEnvKey), test ? QStringLiteral("test") : QStringLiteral("produce"));
    ini.sync();
}

// An existing file is kept whatever it says. When one is created, this object switches to test at
// once too.
void RequestResource::generateTestFile()
{
    if (!QFile::exists(networkIniPath()))
        setIsTestEnvironment(true);
}

QString RequestResource::serviceSetting(const QString &key) const
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    QString url = settings.value(QStringLiteral("Services/") + key).toString().trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString RequestResource::apiUrl() const
{
    return serviceSetting(isTestEnvironment() ? QStringLiteral("ApiTestUrl") : QStringLiteral("ApiUrl"));
}

QString RequestResource::midBackendApiUrl() const
{
    return serviceSetting(isTestEnvironment() ? QStringLiteral("AccountTestUrl") : QStringLiteral("AccountUrl"));
}

void RequestResource::addRawHeaders(const QMap<QString, QString> &headers)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        m_headers.insert(it.key(), it.value());
}

// Returns a copy, so callers can iterate without the lock while another thread adds headers.
QMap<QString, QString> RequestResource::commonRawHeaders() const
{
    QMutexLocker lock(&m_mutex);
    return m_headers;
}

void RequestResource::addCommonRawHeaders(QNetworkRequest *request, const QString &contentType) const
{
    const QMap<QString, QString> headers = commonRawHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request->setRawHeader(it.key().toLatin1(), it.value().toLatin1());
    if (!contentType.isEmpty())
        request->setRawHeader("Content-Type", contentType.toLatin1());
}

void RequestResource::setSslConfig(QNetworkRequest *request)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    request->setSslConfiguration(config);
    request->setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
}

// Pairs come out in key order: {b: "1", a: "x y"} gives url?a=x%20y&b=1. The url must not have a
// query yet, because "?" is always added.
QString RequestResource::formatUrl(const QString &url, const QMap<QString, QString> &query)
{
    if (query.isEmpty())
        return url;
    QStringList pairs;
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    return url + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

// An unset base address matches nothing, and the addresses of the environment not in use don't
// count.
bool RequestResource::isOwnService(const QUrl &url) const
{
    for (const QString &base : {apiUrl(), midBackendApiUrl()})
        if (!base.isEmpty() && sameOrigin(url, QUrl(base)))
            return true;
    return false;
}

bool RequestResource::isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"));
}
