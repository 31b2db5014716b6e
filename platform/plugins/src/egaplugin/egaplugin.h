#pragma once

#include <plugins/egainterface.h>

#include <QMutex>
#include <QThread>
#include <QUrl>

class QNetworkAccessManager;

// The analytics back end: posts each event as one JSON line to "<service base>/collect". Without a base address
// nothing leaves the machine. Sending happens on the plug-in's own thread, so send() never waits on the network.
class EGaPlugin : public EGaInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID EGaInterface_iid)
    Q_INTERFACES(EGaInterface)
public:
    EGaPlugin();
    ~EGaPlugin() override;

    bool init(const QString &measurementId, const QString &appName, const QString &appVersion, const QString &url1,
              const QString &url2, const QString &serviceBase, const QString &extra) override;
    bool send(const GaEventInfo &event, bool flag) override;

private:
    QThread m_thread;
    QObject *m_sender = nullptr; // lives on m_thread
    QNetworkAccessManager *m_network = nullptr; // child of m_sender
    QMutex m_mutex; // init() and send() come from different threads
    QUrl m_collector;
    QString m_measurementId;
    QString m_appName;
    QString m_appVersion;
};
