#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>

class QEventLoop;
class QIODevice;
class QTcpSocket;

namespace objectstore {

// One keep-alive HTTP/1.1 connection to the store, used on one thread. A request body streams from its device in
// large writes straight to the socket: the store sees few, full segments, and no thread hop stands between the
// file and the socket. Exchanges run a local event loop, so a store in the same thread keeps being served.
class HttpConnection
{
public:
    enum class Failure {
        None,
        Refused,     // the connection could not be made
        Tls,         // the handshake or the peer's certificate failed
        Closed,      // the store closed or reset the connection before its whole answer
        TimedOut,    // no byte moved either way for the transfer time-out
        Interrupted, // interrupt() ended it
        Source       // the request body's device could not be read
    };
    struct Request
    {
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers; // besides Host, Content-Length and Connection
        QByteArray body;                              // when device is null
        QIODevice *device = nullptr;                  // read from its current position, size() bytes
        std::function<void(quint64)> progress;        // body bytes handed to the kernel since the last call
    };
    struct Response
    {
        Failure failure = Failure::None;
        int status = 0;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    void setTransferTimeout(int ms) { m_timeout = ms; }
    // A connection the store closed while idle is opened again once, when nothing of the answer had come.
    Response exchange(const Request &request);
    // Ends the exchange in flight (on this connection's thread, e.g. from a queued call) and drops the connection.
    void interrupt();

private:
    struct Attempt
    {
        Response response;
        bool reused = false;    // on a connection kept from an earlier exchange
        bool heard = false;     // some byte of an answer came
        bool sentWhole = false; // the whole request was handed to the kernel
    };
    // told: body bytes already reported to the request's progress, kept across attempts.
    Attempt exchangeOnce(const Request &request, qint64 *told);
    bool connectTo(const QUrl &url);

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_peer; // scheme, host and port the socket is connected to
    QEventLoop *m_loop = nullptr;
    bool m_interrupted = false;
    int m_timeout = 60000;
};

} // namespace objectstore
