/*
 * A small HTTP/1.1 server on the loopback address that hands each parsed request to a handler and
 * can cut connections at chosen byte counts. Bytes go from onReadyRead through readBody to answer,
 * and file bodies are then sent piece by piece by pump as the socket drains. The state of each
 * socket sits in a Connection in m_connections, and that entry disappears when the socket
 * disconnects or is upgraded. Code that may close a socket must therefore not touch the Connection
 * afterwards without looking it up again.
 */
#include "fakehttpserver.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>

namespace fakes {

namespace {

// Serves as both the largest piece read from a file and the backlog above which pump waits, so
// file sending keeps at most about 512 KiB queued on a socket.
constexpr qint64 kChunk = 256 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    // Clients go by the number, so other codes such as 400 or 500 share a placeholder phrase.
    default:
        return "Status";
    }
}

} // namespace

// Parsing and sending state of one socket. left above 0 means a file answer is under way and holds
// back the next request; inBody means the headers are done and pending waits for bodyLeft more
// bytes. A drop limit of -1 means no cut.
struct FakeHttpServer::Connection
{
    QByteArray buffer;
    QFile file;
    qint64 left = 0;
    qint64 sent = 0;
    qint64 dropAfter = -1;
    bool closeAtEnd = false;
    // The request whose body is being read (streamed to bodyFile when it is open).
    bool inBody = false;
    HttpRequest pending;
    QFile bodyFile;
    qint64 bodyLeft = 0;
    qint64 bodyRead = 0;
    qint64 bodyDropAfter = -1;
    std::function<void(const char *, qint64)> bodySink;
};

FakeHttpServer::Connection *FakeHttpServer::connectionOf(QTcpSocket *socket) const
{
    return m_connections.value(socket).get();
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QTcpServer(parent) {}

FakeHttpServer::~FakeHttpServer()
{
    // The sockets are listed before the map is cleared, and disconnected from this object before
    // abort, so that no handler runs on a half-destroyed server.
    const QList<QTcpSocket *> sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeHttpServer::start(quint16 port)
{
    // Port 0 lets the system choose a free port, which baseUrl then reports.
    return listen(QHostAddress::LocalHost, port);
}

// Applies to connections accepted afterwards, and switches baseUrl to https.
void FakeHttpServer::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    m_tls = true;
    m_certificate = certificate;
    m_key = key;
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort());
}

void FakeHttpServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (m_tls) {
        auto *ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(descriptor);
        ssl->setLocalCertificate(m_certificate);
        ssl->setPrivateKey(m_key);
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    // Reads in bounded pieces, as a server would: how much the client sends at once must not change the store's
    // cost per byte (a read of everything waiting allocates fresh pages for each large burst).
    socket->setReadBufferSize(1 << 20);
    m_connections.insert(socket, std::make_shared<Connection>());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // Each report of written bytes asks pump for the next piece, which is what drives a file
    // answer forward.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_connections.remove(socket);
        // The socket is the sender of this signal, so it may only be deleted once control is back
        // in the event loop.
        socket->deleteLater();
    });
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    Connection *connection = connectionOf(socket);
    if (!connection)
        return;
    connection->buffer.append(socket->readAll());
    // One read can hold several requests, or just part of one. The loop runs until the buffer
    // lacks a full header block or body, a file answer is in progress, or the connection ends.
    for (;;) {
        if (connection->left > 0)
            return; // one answer at a time
        if (!connection->inBody) {
            const int end = connection->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
            HttpRequest request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines.at(i).indexOf(':');
                // Names are stored in lower case, which is why lookups use lower-case names. Lines
                // without a colon, or starting with one, are skipped.
                if (colon > 0)
                    request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                           lines.at(i).mid(colon + 1).trimmed());
            }
            connection->buffer.remove(0, end + 4);
            if (upgrader && request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
                // These bytes have already left the socket, so the upgrader must be given them.
                // They are copied first because removing the map entry frees the Connection; after
                // that the socket's signals no longer reach this server.
                const QByteArray leftover = connection->buffer;
                m_connections.remove(socket);
                socket->disconnect(this);
                requests.append(request);
                Q_EMIT requestArrived();
                upgrader(socket, request, leftover);
                return;
            }
            connection->pending = request;
            connection->inBody = true;
            // A missing header reads as 0, so such a request has an empty body. Chunked bodies are
            // not decoded.
            connection->bodyLeft = request.header("content-length").toLongLong();
            connection->bodyRead = 0;
            connection->bodyDropAfter = -1;
            connection->bodySink = nullptr;
            // The plan is asked for once the headers are known and before any body byte is used,
            // so it can choose by request where the body goes.
            if (m_bodyPlanner) {
                const BodyPlan plan = m_bodyPlanner(request);
                connection->bodyDropAfter = plan.dropAfter;
                connection->bodySink = plan.sink;
                if (!plan.file.isEmpty()) {
                    connection->bodyFile.setFileName(plan.file);
                    if (!connection->bodyFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                        socket->disconnectFromHost();
                        return;
                    }
                    connection->pending.bodyFile = plan.file;
                }
            }
            // A client that sends this header holds its body back until it gets the interim answer
            // or gives up waiting.
            if (request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (!readBody(socket, connection))
            return;
        connection->inBody = false;
        // Closed before the request is announced, so a handler that opens the file finds all of it
        // written.
        if (connection->bodyFile.isOpen())
            connection->bodyFile.close();
        const HttpRequest request = connection->pending;
        connection->pending = HttpRequest();
        requests.append(request);
        Q_EMIT requestArrived();
        answer(socket, request);
        // The answer may have closed the socket and freed the Connection, so both are checked
        // before the loop uses them again.
        if (!connectionOf(socket) || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

// Consumes what the buffer holds of the body and returns true once it is complete. False means
// either wait for more or the socket was aborted; the caller returns at once in both cases.
bool FakeHttpServer::readBody(QTcpSocket *socket, Connection *connection)
{
    qint64 take = qMin<qint64>(connection->bodyLeft, connection->buffer.size());
    // The piece that reaches the limit is discarded whole: with a limit of 1000, 900 bytes read
    // and 200 waiting, the connection is cut and the 200 reach neither sink nor file.
    if (connection->bodyDropAfter >= 0 && connection->bodyRead + take >= connection->bodyDropAfter) {
        connection->bodyFile.close();
        connection->inBody = false;
        // abort emits disconnected, whose handler frees the Connection, so its fields are changed
        // before this call and not after it.
        socket->abort();
        return false;
    }
    if (connection->bodySink && take > 0)
        connection->bodySink(connection->buffer.constData(), take);
    if (connection->bodyFile.isOpen()) {
        if (take > 0 && connection->bodyFile.write(connection->buffer.constData(), take) != take) {
            socket->abort();
            return false;
        }
    } else {
        connection->pending.body.append(connection->buffer.constData(), take);
    }
    connection->buffer.remove(0, take);
    connection->bodyLeft -= take;
    connection->bodyRead += take;
    return connection->bodyLeft == 0;
}

void FakeHttpServer::answer(QTcpSocket *socket, const HttpRequest &request)
{
    const HttpResponse response = m_handler ? m_handler(request) : HttpResponse{404, {}, {}, {}, 0, 0};
    Connection *connection = connectionOf(socket);
    // A stalled request gets no bytes, and its connection stays open.
    if (response.stall)
        return;
    if (response.drop) {
        socket->disconnectFromHost();
        return;
    }
    const bool fromFile = !response.file.isEmpty();
    const qint64 length = fromFile ? response.fileLength : response.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto &header : response.headers) {
        head += header.first + ": " + header.second + "\r\n";
        hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    // A Content-Length set by the handler wins over the computed one. Without any length, the
    // closing of the connection marks the end of the body.
    if (!response.noLength && !hasLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (response.noLength)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    connection->closeAtEnd = response.noLength;
    connection->dropAfter = response.dropAfter;
    connection->sent = 0;
    // The headers, including the length, are those of the full answer; HTTP allows no body after
    // them here.
    if (request.method == "HEAD")
        return;
    if (fromFile) {
        connection->file.setFileName(response.file);
        if (!connection->file.open(QIODevice::ReadOnly) || !connection->file.seek(response.fileOffset)) {
            socket->disconnectFromHost();
            return;
        }
        connection->left = length;
        pump(socket);
    } else {
        QByteArray body = response.body;
        if (response.dropAfter >= 0) {
            // The headers already promise the full length: a body of 1000 bytes with a limit of
            // 300 announces 1000 and sends 300, which the client sees as a broken transfer.
            socket->write(body.left(response.dropAfter));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body);
        if (response.noLength)
            socket->disconnectFromHost();
    }
}

// Sends at most one piece per call. A 600 KiB file goes out as 256, 256 and 88 KiB; with a drop
// limit of 300 KiB it is 256 and 44, followed by the disconnect.
void FakeHttpServer::pump(QTcpSocket *socket)
{
    Connection *connection = connectionOf(socket);
    if (!connection || connection->left <= 0 || socket->bytesToWrite() > kChunk)
        return;
    qint64 want = qMin(kChunk, connection->left);
    if (connection->dropAfter >= 0)
        want = qMin(want, connection->dropAfter - connection->sent);
    const QByteArray chunk = connection->file.read(want);
    socket->write(chunk);
    connection->left -= chunk.size();
    connection->sent += chunk.size();
    // An empty read means the file ended before the announced length, could not be read, or the
    // limit is 0. Closing the connection is then the only way to show the client that the body is
    // short.
    if (chunk.isEmpty() || (connection->dropAfter >= 0 && connection->sent >= connection->dropAfter)) {
        // Zeroed before the flush, which can emit bytesWritten and so enter pump again; that call
        // then returns at once.
        connection->left = 0;
        connection->file.close();
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    if (connection->left == 0) {
        connection->file.close();
        if (connection->closeAtEnd)
            socket->disconnectFromHost();
        else if (!connection->buffer.isEmpty())
            QMetaObject::invokeMethod(
                this,
                [this, guard = QPointer<QTcpSocket>(socket)] {
                    if (guard)
                        onReadyRead(guard);
                },
                Qt::QueuedConnection);
    }
}

} // namespace fakes
