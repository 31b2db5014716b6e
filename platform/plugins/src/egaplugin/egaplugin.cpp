/*
 * Turns analytics events into compact JSON lines and posts them to a collector from a worker
 * thread. init() stores the identity fields and derives the collector address; send() reads them
 * under the same mutex, builds the body on the calling thread and queues the post to m_sender.
 * Until init() has accepted an address, send() returns false and queues nothing. A failed post is
 * only logged, since the caller has long returned.
 */
#include "egaplugin.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// A base address is accepted only as an https address, or plain http to this machine; anything else disables
// sending, so that events never cross the network in the clear.
QUrl collectorUrl(const QString &serviceBase)
{
    const QUrl base(serviceBase.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty())
        return QUrl();
    const bool loopback = QHostAddress(base.host()).isLoopback() || base.host() == QStringLiteral("localhost");
    if (base.scheme() != QStringLiteral("https") && !(base.scheme() == QStringLiteral("http") && loopback))
        return QUrl();
    QUrl url = base;
    QString path = url.path();
    // One trailing slash is cut so that /api and /api/ both become /api/collect; an empty path
    // becomes /collect.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/collect"));
    return url;
}

} // namespace

EGaPlugin::EGaPlugin()
{
    // Made without a parent, because moveToThread() refuses an object that has one.
    m_sender = new QObject;
    m_sender->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_sender, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("analytics"));
    m_thread.start();
}

EGaPlugin::~EGaPlugin()
{
    // The sender and its network manager are deleted on their own thread as it ends; requests still queued are
    // abandoned.
    m_thread.quit();
    // A QThread must not be destroyed while running, and queued posts use this object's members,
    // so the thread has to end before they go.
    m_thread.wait();
}

bool EGaPlugin::init(const QString &measurementId, const QString &appName, const QString &appVersion,
                     const QString &, const QString &, const QString &serviceBase, const QString &)
{
    QMutexLocker lock(&m_mutex);
    m_measurementId = measurementId;
    m_appName = appName;
    m_appVersion = appVersion;
    m_collector = collectorUrl(serviceBase);
    if (!serviceBase.isEmpty() && m_collector.isEmpty())
        qWarning("analytics: collector address is not an https address; events are dropped");
    // An empty address also gives false, but without the warning, as that is the normal way to
    // turn sending off.
    return !m_collector.isEmpty();
}

bool EGaPlugin::send(const GaEventInfo &event, bool flag)
{
    QMutexLocker lock(&m_mutex);
    if (m_collector.isEmpty())
        return false;

    // Values are copied here because the event is only borrowed for the call. The flag written is
    // the argument, not event.flag.
    QJsonObject line{
        {QStringLiteral("measurementId"), m_measurementId},
        {QStringLiteral("app"), m_appName},
        {QStringLiteral("version"), m_appVersion},
        {QStringLiteral("kind"), event.kind},
        {QStringLiteral("productId"), event.productId},
        {QStringLiteral("userId"), event.userId},
        {QStringLiteral("signedIn"), event.isLogin},
        {QStringLiteral("category"), event.category},
        {QStringLiteral("action"), event.action},
        {QStringLiteral("labels"), QJsonArray::fromStringList(event.labels)},
        {QStringLiteral("dimensions"), event.dimensions},
        {QStringLiteral("flag"), flag},
    };
    QByteArray body = QJsonDocument(line).toJson(QJsonDocument::Compact);
    body.append('\n');

    // The copy lets the worker post without taking the mutex or reading m_collector while init()
    // may change it.
    const QUrl url = m_collector;
    QMetaObject::invokeMethod(m_sender, [this, url, body] {
        // Made on first use inside the worker, since a network manager must be used on the thread
        // it belongs to; only this thread touches m_network, so it needs no lock.
        if (!m_network)
            m_network = new QNetworkAccessManager(m_sender);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setTransferTimeout(30000);
        QNetworkReply *reply = m_network->post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
            if (reply->error() != QNetworkReply::NoError)
                qWarning("analytics: event not delivered: %s", qPrintable(reply->errorString()));
            reply->deleteLater();
        });
    });
    // True means the event was queued, not that it was delivered.
    return true;
}
