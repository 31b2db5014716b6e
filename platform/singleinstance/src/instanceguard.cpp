#include "singleinstance/instanceguard.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum FrameType : quint8 {
    Hello = 1,
    Message = 2,
};

constexpr int kHeaderSize = 1 + 4 + 4;
constexpr quint32 kMaxPayload = 16 * 1024 * 1024;

QByteArray frame(FrameType type, quint32 instanceId, const QByteArray &payload)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << quint8(type) << instanceId << quint32(payload.size());
    out.append(payload);
    return out;
}

bool peerIsSameUser(QLocalSocket *socket)
{
    struct ucred cred = {};
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

} // namespace

QString InstanceGuard::serverNameFor(const QString &key)
{
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("vyxsingle-%1-%2").arg(QString::fromLatin1(digest)).arg(getuid());
}

InstanceGuard::InstanceGuard(const QString &key, Options options, int timeoutMs, QObject *parent)
    : QObject(parent), m_serverName(serverNameFor(key)), m_options(options), m_timeoutMs(timeoutMs)
{
    // The lock makes the election atomic between processes starting at the same moment.
    QLockFile lock(QDir::tempPath() + QLatin1Char('/') + m_serverName + QStringLiteral(".lock"));
    lock.tryLock(timeoutMs);

    QLocalSocket socket;
    if (connectToPrimary(socket, timeoutMs)) {
        const QByteArray notify((m_options & SecondaryNotification) ? "1" : "0");
        socket.write(frame(Hello, 0, notify));
        if (socket.waitForBytesWritten(timeoutMs)) {
            m_connectedToPrimary = true;
            while (socket.bytesAvailable() < 4 && socket.waitForReadyRead(timeoutMs)) {
            }
            if (socket.bytesAvailable() >= 4) {
                QDataStream stream(&socket);
                stream >> m_instanceId;
            }
        }
        socket.disconnectFromServer();
        return;
    }
    becomePrimary();
}

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::connectToPrimary(QLocalSocket &socket, int timeoutMs) const
{
    socket.connectToServer(m_serverName);
    return socket.waitForConnected(timeoutMs);
}

void InstanceGuard::becomePrimary()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // Nobody answered on the name, so a socket file left by a crashed primary is stale.
        QLocalServer::removeServer(m_serverName);
        if (!m_server->listen(m_serverName)) {
            qWarning("single instance: cannot listen on %s: %s", qPrintable(m_serverName),
                     qPrintable(m_server->errorString()));
        }
    }
    m_primary = true;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
}

void InstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            qWarning("single instance: refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceGuard::onReadyRead(QLocalSocket *socket)
{
    for (;;) {
        if (socket->bytesAvailable() < kHeaderSize)
            return;
        const QByteArray header = socket->peek(kHeaderSize);
        QDataStream stream(header);
        quint8 type = 0;
        quint32 id = 0;
        quint32 size = 0;
        stream >> type >> id >> size;
        if (size > kMaxPayload || (type != Hello && type != Message)) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < kHeaderSize + qint64(size))
            return;
        socket->read(kHeaderSize);
        const QByteArray payload = socket->read(size);
        if (type == Hello) {
            const quint32 assigned = m_nextInstanceId++;
            QByteArray reply;
            QDataStream out(&reply, QIODevice::WriteOnly);
            out << assigned;
            socket->write(reply);
            socket->flush();
            if (payload == "1")
                Q_EMIT instanceStarted();
        } else {
            Q_EMIT receivedMessage(id, payload);
        }
    }
}

bool InstanceGuard::sendMessage(const QByteArray &message, int timeoutMs)
{
    if (m_primary)
        return false;
    QLocalSocket socket;
    if (!connectToPrimary(socket, timeoutMs))
        return false;
    socket.write(frame(Message, m_instanceId, message));
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}
