#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrlQuery>

class QTcpSocket;
class QTimer;

namespace Tidewell {

// The browser's way back: a listener on 127.0.0.1 that takes one GET of "/callback", answers it with a short page
// and reports its query; other paths get 404 and do not count. It stops listening after that one answer.
class CallbackListener : public QObject
{
    Q_OBJECT
public:
    explicit CallbackListener(QObject *parent = nullptr);
    ~CallbackListener() override;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool start();
    void stop();
    quint16 port() const;

Q_SIGNALS:
    void called(const QUrlQuery &query);

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    bool m_done = false;
};

} // namespace Tidewell
