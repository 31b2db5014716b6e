#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the web clients' tests: plain or TLS (a certificate from TestTls),
// keep-alive, one handler that answers each request, and a record of what arrived.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;

namespace fakes {

struct HttpRequest
{
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString bodyFile; // the body went here instead, when the body planner said so

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QString path() const { return QUrl(QString::fromLatin1(target)).path(); }
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Streams [fileOffset, fileOffset + fileLength) of this file instead of body.
    QString file;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
    // Sends no Content-Length and closes the connection at the end of the body.
    bool noLength = false;
    // Closes the connection without answering / after this many body bytes / never answers.
    bool drop = false;
    qint64 dropAfter = -1;
    bool stall = false;
};

// What to do with a request body, decided from the request's head.
struct BodyPlan
{
    QString file;          // stream the body into this file instead of memory
    qint64 dropAfter = -1; // close the connection after this many body bytes
    std::function<void(const char *data, qint64 length)> sink; // sees the body as it arrives
};

class FakeHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    using BodyPlanner = std::function<BodyPlan(const HttpRequest &head)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on 127.0.0.1 on a free port (or the given one).
    bool start(quint16 port = 0);
    void setTls(const QSslCertificate &certificate, const QSslKey &key);
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // "Expect: 100-continue" is answered with 100 before the body in any case.
    void setBodyPlanner(BodyPlanner planner) { m_bodyPlanner = std::move(planner); }

    QString baseUrl() const;
    QList<HttpRequest> requests;
    // Takes a connection whose request asks for an upgrade (a web socket): the socket, already unhooked from this
    // server, and the request; bytes after the request's head are still in leftover.
    std::function<void(QTcpSocket *socket, const HttpRequest &request, const QByteArray &leftover)> upgrader;

Q_SIGNALS:
    void requestArrived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpRequest &request);
    void pump(QTcpSocket *socket);
    struct Connection;
    Connection *connectionOf(QTcpSocket *socket) const;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;

    bool readBody(QTcpSocket *socket, Connection *connection);
    Handler m_handler;
    BodyPlanner m_bodyPlanner;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace fakes
