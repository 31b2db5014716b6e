/*
 * Runs a tiny HTTP server for one browser redirect. Each accepted socket gets a buffer in
 * m_pending, which onReadyRead fills until the request head is complete; the socket leaves
 * m_pending before it is answered. A GET of the callback path closes the server and emits the
 * query, and start() arms the listener again.
 */
#include "callbacklistener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace Tidewell {

namespace {

// A browser's request line and headers fit well within this; a larger head is not a browser's.
constexpr int kMaxHead = 16 * 1024;
constexpr int kConnectionTimeoutMs = 10000;

// disconnectFromHost closes only after the written bytes have gone out, so the answer is not cut
// off.
void reply(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &body)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

} // namespace

CallbackListener::CallbackListener(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CallbackListener::onConnection);
}

CallbackListener::~CallbackListener()
{
    stop();
}

bool CallbackListener::start()
{
    m_done = false;
    // Port 0 lets the system choose, so port() has a meaning only after this call.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void CallbackListener::stop()
{
    m_server.close();
    // The list is taken and the hash emptied first, because abort() emits disconnected, whose
    // handler also changes m_pending.
    const QList<QTcpSocket *> sockets = m_pending.keys();
    m_pending.clear();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

quint16 CallbackListener::port() const
{
    return m_server.serverPort();
}

void CallbackListener::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        // A connection that never sends its head does not hold the listener.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void CallbackListener::onReadyRead(QTcpSocket *socket)
{
    // Data arriving after the answer is dropped here.
    if (!m_pending.contains(socket))
        return;
    QByteArray &head = m_pending[socket];
    head += socket->readAll();
    if (head.size() > kMaxHead) {
        m_pending.remove(socket);
        reply(socket, 431, "Request Header Fields Too Large", QByteArray());
        return;
    }
    // The head may come in several pieces; wait for the blank line that ends it.
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Split before the removal below: head refers into m_pending.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    m_pending.remove(socket);
    if (requestLine.size() != 3 || requestLine.at(0) != "GET") {
        reply(socket, 405, "Method Not Allowed", QByteArray());
        return;
    }
    const QUrl target(QString::fromLatin1(requestLine.at(1)), QUrl::StrictMode);
    // Closing the server leaves accepted sockets open, so m_done turns away a second callback on
    // one of them.
    if (m_done || !target.isValid() || target.path() != QLatin1String("/callback")) {
        reply(socket, 404, "Not Found", QByteArray());
        return;
    }
    m_done = true;
    m_server.close();
    reply(socket, 200, "OK",
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Corvandell PDF</title></head><body>"
          "<p>You can close this page and return to Corvandell PDF.</p></body></html>");
    Q_EMIT called(QUrlQuery(target));
}

} // namespace Tidewell
