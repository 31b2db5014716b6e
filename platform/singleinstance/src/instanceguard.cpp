#include "singleinstance/instanceguard.h"

#include "singleinstance/filelock.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum FrameType : quint8 {
    Hello = 1,
    Message = 2,
};

constexpr int kHeaderSize = 1 + 4 + 4;
constexpr quint32 kMaxPayload = 16 * 1024 * 1024;
// Connections waiting to be accepted when the primary stops; the listen queue holds far fewer.
constexpr int kMaxWaitingConnections = 1024;

QByteArray frame(FrameType type, quint32 instanceId, const QByteArray &payload)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << quint8(type) << instanceId << quint32(payload.size());
    out.append(payload);
    return out;
}

// Works for both ends: a server sees the client's credentials, a client those of the process that listened.
bool peerIsSameUser(QLocalSocket *socket)
{
    struct ucred cred = {};
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

enum class FolderCheck { Private, Tighten };

// Looks at a folder through a descriptor, so that a symbolic link put in its place is never followed, and makes
// it owner-only when asked. Only a folder that is ours may hold the socket: whoever can write into the folder
// can put a server of their own under the name.
bool checkFolder(const QByteArray &path, FolderCheck mode)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
    if (ok && (st.st_mode & 077))
        ok = mode == FolderCheck::Tighten && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QString InstanceGuard::privateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && checkFolder(runtime, FolderCheck::Private))
        return QDir::cleanPath(QString::fromLocal8Bit(runtime));

    // Without a usable runtime folder: a folder of our own in the shared temporary folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/vyxsingle-%1").arg(getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return checkFolder(native, FolderCheck::Tighten) ? folder : QString();
}

QString InstanceGuard::serverNameFor(const QString &key)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return QString();
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/vyxsingle-%1-%2").arg(QString::fromLatin1(digest)).arg(getuid());
}

InstanceGuard::InstanceGuard(const QString &key, Options options, int timeoutMs, QObject *parent)
    : QObject(parent), m_serverName(serverNameFor(key)), m_options(options), m_timeoutMs(timeoutMs)
{
    if (m_serverName.isEmpty()) {
        qWarning("single instance: no private folder for the instance socket; running alone");
        m_primary = true;
        return;
    }
    // The lock makes the election atomic between processes starting at the same moment. Its file stays: removing
    // it would let a process that opened it meanwhile lock a name that no longer exists.
    FileLock lock(m_serverName + QStringLiteral(".lock"));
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
    if (m_serverName.isEmpty())
        return false;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Nothing, not even the greeting, goes to a server that another user runs.
    if (!peerIsSameUser(&socket)) {
        qWarning("single instance: the server on %s belongs to another user; not used", qPrintable(m_serverName));
        socket.abort();
        return false;
    }
    return true;
}

void InstanceGuard::becomePrimary()
{
    // No socket options: the folder is the user's alone (privateFolder), which keeps others out; asking Qt for
    // user access as well makes it bind in a temporary folder of its own and move the socket, a few disk writes
    // more on every start.
    m_server = new QLocalServer(this);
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
        } else if (m_stopped) {
            m_unread.append(payload);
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

QList<QByteArray> InstanceGuard::stopListening()
{
    if (!m_server || m_stopped)
        return {};
    m_stopped = true;
    {
        // Under the election lock no start makes a new server under the name, which closing ours would remove.
        FileLock lock(m_serverName + QStringLiteral(".lock"));
        lock.tryLock(m_timeoutMs);
        // Without the name a connection can no longer be made, so none is left waiting when the server closes.
        QFile::remove(m_serverName);
        for (int i = 0; i < kMaxWaitingConnections; ++i) {
            bool timedOut = true;
            m_server->waitForNewConnection(0, &timedOut);
            if (timedOut || !m_server->isListening())
                break;
        }
        m_server->close();
    }
    // A sender writes its message at once after connecting and then closes: each connection is read to its end.
    const QList<QLocalSocket *> sockets = m_server->findChildren<QLocalSocket *>();
    for (QLocalSocket *socket : sockets) {
        onReadyRead(socket);
        while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(m_timeoutMs))
            onReadyRead(socket);
        onReadyRead(socket);
    }
    return std::exchange(m_unread, {});
}
