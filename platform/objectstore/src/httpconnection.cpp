/*
 * Sends one request at a time over a kept TCP or TLS socket and waits in a local event loop for
 * the answer. exchange() runs exchangeOnce() and may run it a second time; exchangeOnce() reuses
 * the socket or has connectTo() make one, then lets socket signals drive two lambdas: pump feeds
 * the body in bounded pieces, parse decodes what has arrived. An exchange ends when the answer is
 * complete, at the first failure or through interrupt(), and the socket is kept only after a clean
 * end.
 */
#include "httpconnection.h"

#include <QEventLoop>
#include <QIODevice>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace objectstore {

namespace {

// Together with the window this bounds the buffered body: pump adds a chunk whenever less than 1
// MiB waits, so about 1.25 MiB at most is pending.
constexpr qint64 kWriteChunk = 256 * 1024;
// Body bytes the socket may hold before the kernel takes them: the part streams with memory staying flat.
constexpr qint64 kWriteWindow = 1024 * 1024;

enum class Chunks { Incomplete, Complete, Malformed };

// Decodes a chunked body from the start of data.
Chunks unchunk(const QByteArray &data, QByteArray *body)
{
    // The parser calls this again with all the bytes so far, so the output starts empty and no
    // state is kept between calls.
    body->clear();
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return Chunks::Incomplete;
        bool ok = false;
        const qint64 size = data.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Chunks::Malformed;
        at = lineEnd + 2;
        if (size == 0) {
            // Optional trailer lines, then an empty line.
            if (data.mid(at, 2) == "\r\n" || data.indexOf("\r\n\r\n", at) >= 0)
                return Chunks::Complete;
            return Chunks::Incomplete;
        }
        // The two extra bytes are the CRLF that closes the data. In "5\r\nhello\r\n0\r\n\r\n" the
        // data starts at 3, 10 bytes are needed, and the next size line starts at 10.
        if (data.size() < at + size + 2)
            return Chunks::Incomplete;
        body->append(data.constData() + at, size);
        at += size + 2;
    }
}

// Scheme, host and port: what a kept connection must match to serve a request.
QByteArray peerOf(const QUrl &url)
{
    // The port appears only when the URL names it, so the same host with and without an explicit
    // 443 counts as two peers and gets a new connection.
    return url.scheme().toLower().toLatin1() + "://" + url.authority(QUrl::FullyEncoded).toLatin1();
}

bool isTls(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Closed is the class that exchange() may repeat, so errors that mean no connection or a failed
// handshake are split from it. Errors not listed, a remote close among them, fall to Closed.
HttpConnection::Failure failureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::UnsupportedSocketOperationError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyNotFoundError:
        return HttpConnection::Failure::Refused;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return HttpConnection::Failure::Tls;
    default:
        return HttpConnection::Failure::Closed;
    }
}

} // namespace

HttpConnection::HttpConnection() = default;

HttpConnection::~HttpConnection()
{
    if (m_socket)
        m_socket->abort();
}

// During an exchange the loop returns and exchangeOnce() reports Interrupted, unless the answer
// was already complete. With no loop running only the flag is set, and the next exchangeOnce()
// clears it.
void HttpConnection::interrupt()
{
    m_interrupted = true;
    if (m_loop)
        m_loop->quit();
}

// Starts a connection without waiting for it; failures arrive later as socket signals in
// exchangeOnce(). When TLS is unavailable it returns false and m_socket stays null.
bool HttpConnection::connectTo(const QUrl &url)
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    const bool tls = isTls(url);
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        if (!QSslSocket::supportsSsl())
            return false;
        auto socket = std::make_unique<QSslSocket>();
        socket->connectToHostEncrypted(url.host(), port);
        m_socket = std::move(socket);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(url.host(), port);
    }
    QTcpSocket *socket = m_socket.get();
    // Small requests (the initiate, the completion) go out at once.
    QObject::connect(socket, &QAbstractSocket::connected, socket,
                     [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    m_peer = peerOf(url);
    return true;
}

HttpConnection::Response HttpConnection::exchange(const Request &request)
{
    const qint64 start = request.device ? request.device->pos() : 0;
    qint64 told = 0;
    Attempt attempt = exchangeOnce(request, &told);
    // A kept connection the store had closed while idle fails before any answer: open it again once, when the
    // request can be repeated (a part or a delete) or did not reach the store whole.
    const bool repeatable = request.method == "PUT" || request.method == "DELETE" || !attempt.sentWhole;
    // The seek comes last so that the device is rewound only when a second try is due; a device
    // that cannot go back gets none. A POST that went out whole is not repeated, since the store
    // may have acted on it.
    if (attempt.reused && !attempt.heard && attempt.response.failure == Failure::Closed && repeatable &&
        !m_interrupted && (!request.device || request.device->seek(start)))
        attempt = exchangeOnce(request, &told);
    return attempt.response;
}

HttpConnection::Attempt HttpConnection::exchangeOnce(const Request &request, qint64 *told)
{
    Attempt attempt;
    Response &response = attempt.response;
    m_interrupted = false;
    const QUrl &url = request.url;
    // Bytes waiting before a request is sent would be taken for its answer, so such a socket is
    // replaced.
    attempt.reused = m_socket && m_peer == peerOf(url) && m_socket->state() == QAbstractSocket::ConnectedState &&
                     !m_socket->bytesAvailable();
    if (!attempt.reused && !connectTo(url)) {
        response.failure = Failure::Refused;
        return attempt;
    }
    QTcpSocket *socket = m_socket.get();
    auto *tlsSocket = qobject_cast<QSslSocket *>(socket);

    const qint64 length = request.device ? request.device->size() - request.device->pos() : request.body.size();
    QByteArray head = request.method + ' ' +
                      url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment) +
                      " HTTP/1.1\r\nHost: " + url.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto &header : request.headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(m_timeout);
    QObject guard;      // ends every connection below with this exchange
    qint64 queued = 0;  // body bytes given to the socket
    qint64 written = 0; // bytes the socket handed on, head included
    QByteArray in;
    QByteArray piece;
    bool headDone = false;
    bool chunked = false;
    bool untilClose = false;
    qint64 bodyLength = -1;
    bool done = false;

    // The first result wins. A socket error can be followed by disconnected, which would otherwise
    // overwrite, say, Tls with Closed.
    const auto finish = [&](Failure failure) {
        if (done || response.failure != Failure::None)
            return;
        response.failure = failure;
        loop.quit();
    };
    const auto pump = [&] {
        while (queued < length && response.failure == Failure::None && !done) {
            // With TLS the plain bytes move from one buffer to a second, encrypted one, so both
            // count as waiting.
            const qint64 waiting = socket->bytesToWrite() + (tlsSocket ? tlsSocket->encryptedBytesToWrite() : 0);
            if (waiting >= kWriteWindow)
                return;
            const qint64 n = qMin(kWriteChunk, length - queued);
            if (request.device) {
                piece.resize(n);
                const qint64 got = request.device->read(piece.data(), n);
                if (got <= 0)
                    return finish(Failure::Source);
                socket->write(piece.constData(), got);
                queued += got;
            } else {
                socket->write(request.body.constData() + queued, n);
                queued += n;
            }
        }
    };
    const auto parse = [&] {
        for (;;) {
            if (!headDone) {
                const qsizetype end = in.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QList<QByteArray> lines = in.left(end).split('\n');
                const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
                bool ok = false;
                response.status = status.value(1).toInt(&ok);
                if (!status.value(0).startsWith("HTTP/1.") || !ok || response.status < 100)
                    return finish(Failure::Closed);
                response.headers.clear();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines.at(i).indexOf(':');
                    if (colon > 0)
                        response.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                                lines.at(i).mid(colon + 1).trimmed());
                }
                in.remove(0, end + 4);
                // Interim heads are dropped, and the loop looks for the next head in the bytes
                // left.
                if (response.status < 200)
                    continue; // 100 Continue and the like
                headDone = true;
                // Answers without a body come first, whatever their headers say. Chunked then
                // outranks Content-Length, and with neither the body runs until the peer closes.
                if (request.method == "HEAD" || response.status == 204 || response.status == 304)
                    bodyLength = 0;
                else if (response.headers.value("transfer-encoding").toLower().contains("chunked"))
                    chunked = true;
                else if (response.headers.contains("content-length"))
                    bodyLength = response.headers.value("content-length").toLongLong(&ok);
                else
                    untilClose = true;
                if (!untilClose && !chunked && (!ok || bodyLength < 0))
                    return finish(Failure::Closed);
            }
            if (chunked) {
                const Chunks state = unchunk(in, &response.body);
                if (state == Chunks::Malformed)
                    return finish(Failure::Closed);
                done = state == Chunks::Complete;
            } else if (!untilClose && in.size() >= bodyLength) {
                response.body = in.left(bodyLength);
                done = true;
            }
            if (done)
                loop.quit();
            return;
        }
    };

    QObject::connect(socket, &QIODevice::bytesWritten, &guard, [&](qint64 bytes) {
        written += bytes;
        timer.start();
        // With a 300-byte head and a 1000-byte body, 800 bytes written make 500 body bytes. If
        // told is already 500 from a failed attempt, the next one reports nothing until it passes
        // 500.
        const qint64 body = qBound<qint64>(0, written - head.size(), length);
        if (body > *told && request.progress) {
            request.progress(quint64(body - *told));
            *told = body;
        }
        pump();
    });
    // bytesWritten may come while the encrypted buffer is still full; this signal wakes pump when
    // that buffer drains.
    if (tlsSocket)
        QObject::connect(tlsSocket, &QSslSocket::encryptedBytesWritten, &guard, [&] { pump(); });
    QObject::connect(socket, &QIODevice::readyRead, &guard, [&] {
        in += socket->readAll();
        attempt.heard = true;
        timer.start();
        parse();
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &guard, [&](QAbstractSocket::SocketError error) {
        // With neither a length nor chunks, the peer's close marks the end of the body, so here it
        // completes the response and is no failure.
        if (headDone && untilClose && error == QAbstractSocket::RemoteHostClosedError) {
            response.body = in;
            done = true;
            loop.quit();
            return;
        }
        finish(failureOf(error));
    });
    QObject::connect(socket, &QAbstractSocket::disconnected, &guard, [&] {
        if (headDone && untilClose) {
            response.body = in;
            done = true;
            loop.quit();
            return;
        }
        finish(Failure::Closed);
    });
    QObject::connect(&timer, &QTimer::timeout, &guard, [&] { finish(Failure::TimedOut); });

    socket->write(head);
    pump();
    timer.start();
    // quit() before exec() has no effect, so a failure raised by the first pump must keep the loop
    // from starting.
    if (response.failure == Failure::None && !done) {
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    // queued counts bytes given to the socket, written those it has passed on. Both are needed, as
    // exchange() repeats a POST only when this is false.
    attempt.sentWhole = queued == length && written >= head.size() + length;
    if (m_interrupted && !done)
        response.failure = Failure::Interrupted;
    else if (!done && response.failure == Failure::None)
        response.failure = Failure::Closed;
    // Only a connection whose whole request went out and whose answer ended where it said stays open.
    const bool keep = response.failure == Failure::None && queued == length && !untilClose &&
                      !response.headers.value("connection").toLower().contains("close");
    if (!keep) {
        // abort() can emit disconnected at once, so the handlers are cut off first and the
        // response stays as decided above.
        socket->disconnect(&guard);
        m_socket->abort();
        m_socket.reset();
    }
    return attempt;
}

} // namespace objectstore
