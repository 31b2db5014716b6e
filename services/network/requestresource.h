#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class QNetworkRequest;
class QUrl;

// What every web request shares: the service environment (production or test, from "network.ini"), the base
// addresses of the web API and the account back end, the common headers, the TLS settings and URL queries.
//
// The base addresses are settings of the installation ("Settings.ini", group [Services]: ApiUrl, ApiTestUrl,
// AccountUrl, AccountTestUrl), empty by default: with none set nothing is sent anywhere.
class RequestResource : public QObject
{
    Q_OBJECT
public:
    RequestResource();

    bool isTestEnvironment() const;
    void setIsTestEnvironment(bool test);
    void generateTestFile();

    QString apiUrl() const;
    QString midBackendApiUrl() const;

    void addRawHeaders(const QMap<QString, QString> &headers);
    QMap<QString, QString> commonRawHeaders() const;
    void addCommonRawHeaders(QNetworkRequest *request, const QString &contentType) const;
    static void setSslConfig(QNetworkRequest *request);
    static QString formatUrl(const QString &url, const QMap<QString, QString> &query);

    // True when url has the origin (scheme, host, port) of the web API or the account back end in use: the
    // only places that get the account's token and the device headers.
    bool isOwnService(const QUrl &url) const;
    // https to any host; plain http only to 127.0.0.1.
    static bool isAllowedUrl(const QUrl &url);

    static QString networkIniPath();

private:
    QString serviceSetting(const QString &key) const;

    mutable QMutex m_mutex;
    bool m_testEnvironment = false;
    QMap<QString, QString> m_headers;
};
