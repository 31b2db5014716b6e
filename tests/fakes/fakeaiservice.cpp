/*
 * Adds the AI routes and the answer socket to a running FakeAccountService by hooking into its
 * extraRoutes and its server's upgrader. Plain requests go through route(), which checks their
 * form strictly and serves the stored dialogues. A socket passes from upgrade() to readFrames(),
 * which joins frames into a question; answerQuestion() picks the frames of the current script,
 * play() queues them and pump() sends them with their delays. A connection's Peer is deleted as
 * soon as its socket disconnects, so code that may close a socket must check m_peers before it
 * touches the Peer again. The account service must outlive this object, whose destructor takes the
 * hooks out again.
 */
#include "fakeaiservice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace fakes {

namespace {

const QString kDialog = QStringLiteral("/api/v1/AI/get-dialog");
const QString kAnalysis = QStringLiteral("/api/v1/AI/analysis-file");
const QString kClear = QStringLiteral("/api/v1/AI/clear-dialog");
const QString kSocket = QStringLiteral("/api/v1/AI/ws");

HttpResponse json(const QJsonObject &object)
{
    HttpResponse response;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// Wraps text the way a regular answer frame carries it: code 0, an empty message and the text as
// "data".
QByteArray piece(const QString &text)
{
    return QJsonDocument(QJsonObject{{"code", 0}, {"message", ""}, {"data", text}}).toJson(QJsonDocument::Compact);
}

} // namespace

struct FakeAiService::Outgoing
{
    QByteArray frame;
    int delayMs = 0;   // before this frame
    bool drop = false; // closes the connection instead
};

// State of one upgraded connection. upgrade() creates it and m_peers holds it; the disconnected
// handler or the service's destructor deletes it.
struct FakeAiService::Peer
{
    QList<Outgoing> outbox;
    // True while a timer of pump() is pending, so that a further play() only queues and does not
    // overtake the delayed frame.
    bool waiting = false;
    QPointer<QTcpSocket> socket;
    // Raw bytes received but not yet consumed as whole frames.
    QByteArray buffer;
    QByteArray message; // a fragmented text message being joined
    QString fileId;
};

FakeAiService::FakeAiService(FakeAccountService *api, QObject *parent) : QObject(parent), m_api(api)
{
    // The earlier handler is kept and asked for requests route() does not take, so several fakes
    // can share one origin. The upgrader below is not chained: the last one set gets every
    // upgrade.
    m_next = api->extraRoutes;
    api->extraRoutes = [this](const HttpRequest &request, HttpResponse *response) {
        return route(request, response) || (m_next && m_next(request, response));
    };
    api->server().upgrader = [this](QTcpSocket *socket, const HttpRequest &request, const QByteArray &leftover) {
        upgrade(socket, request, leftover);
    };
}

FakeAiService::~FakeAiService()
{
    m_api->extraRoutes = m_next;
    m_api->server().upgrader = nullptr;
    // The list is emptied and the signals are disconnected before abort(), which would otherwise
    // run the disconnected handler and delete the same Peer a second time.
    const QList<Peer *> peers = m_peers;
    m_peers.clear();
    for (Peer *peer : peers) {
        if (peer->socket) {
            peer->socket->disconnect(this);
            peer->socket->abort();
            peer->socket->deleteLater();
        }
        delete peer;
    }
}

// Removes the fixed pages of setQuestions() as well. Stored dialogues and the account service's
// own cues stay.
void FakeAiService::clearCues()
{
    m_cues.clear();
    m_pages.clear();
}

QString FakeAiService::addQuestion(const QString &fileId, const QString &question, const QString &answer)
{
    // One counter serves all files, so an id is unique across dialogues. Appending keeps the
    // oldest question first, which the paging in route() relies on.
    const QString id = QString::number(m_nextQuestion++);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    dialogs[fileId].append(QJsonObject{{"question_id", id},
                                       {"content", question},
                                       {"updated_at", now},
                                       {"source_type", 2},
                                       {"answers", QJsonObject{{"content", answer}, {"updated_at", now}}}});
    return id;
}

bool FakeAiService::route(const HttpRequest &request, HttpResponse *response)
{
    const QString path = request.path();
    // The response must stay untouched here, since the next handler in the chain fills it.
    if (path != kDialog && path != kAnalysis && path != kClear)
        return false;
    const Cue cue = m_cues.value(path, Normal);
    // Answered before the request is checked, so a malformed request leaves no entry in problems
    // under this cue, and a clear-dialog removes nothing.
    if (cue == ServiceError) {
        *response = json({{"code", 500}, {"message", "error"}});
        return true;
    }
    if (path == kDialog) {
        const QList<QPair<QString, QString>> items = QUrlQuery(QUrl(QString::fromLatin1(request.target))).queryItems();
        QStringList keys;
        for (const auto &item : items)
            keys << item.first;
        // Comparing the whole list catches a wrong order as well as missing, extra or repeated
        // keys. It also guarantees the three items that are read by index below.
        if (request.method != "GET" || keys != QStringList{"file_id", "size", "question_id"}) {
            problems << QStringLiteral("get-dialog: %1 %2").arg(QString::fromLatin1(request.method), keys.join(','));
            response->status = 400;
            return true;
        }
        QJsonArray page;
        // A fixed page is returned whole; size and question_id are not applied to it.
        if (m_pages.contains(path)) {
            page = m_pages.value(path);
        } else {
            const QJsonArray all = dialogs.value(items.at(0).second);
            const int size = items.at(1).second.toInt();
            const QString before = items.at(2).second;
            int end = all.size();
            // With ids 1 to 5 and size 2, "0" leaves end at 5 and gives 4 and 5; "4" stops at
            // index 3 and gives 2 and 3. An id that is not found runs to the end and gives the
            // newest page.
            if (before != QLatin1String("0")) {
                end = 0;
                while (end < all.size() && all.at(end).toObject().value("question_id").toString() != before)
                    ++end;
            }
            for (int i = qMax(0, end - size); i < end; ++i)
                page.append(all.at(i));
        }
        *response = json({{"code", 200},
                          {"message", cue == NotSuccess ? "failed" : "success"},
                          {"data", QJsonObject{{"questions", page}}}});
        return true;
    }
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QStringList expected = path == kAnalysis ? QStringList{"file_id", "nickname"} : QStringList{"file_id"};
    // The members in the order they were written.
    QStringList written;
    // QJsonObject sorts its keys, so the order has to be read from the raw bytes: the first quoted
    // string of each comma-separated part is taken as a key. For a value such as "a,b" the part
    // after the comma holds a single quote mark and is skipped.
    for (const QByteArray &part : request.body.split(',')) {
        const int quote = part.indexOf('"');
        const int close = part.indexOf('"', quote + 1);
        if (quote >= 0 && close > quote)
            written << QString::fromUtf8(part.mid(quote + 1, close - quote - 1));
    }
    if (request.method != "POST" || written != expected || !body.value("file_id").isString()) {
        problems << QStringLiteral("%1: %2").arg(path, QString::fromUtf8(request.body));
        response->status = 400;
        return true;
    }
    // Happens before the cue is looked at, so the dialogue is gone even when the answer says
    // "failed" or carries no data.
    if (path == kClear)
        dialogs.remove(body.value("file_id").toString());
    if (cue == NotSuccess)
        *response = json({{"code", 200}, {"message", "failed"}, {"data", analysisData}});
    else if (cue == NoData)
        *response = json({{"code", 200}, {"message", "success"}});
    else
        *response = json({{"code", 200}, {"message", "success"}, {"data", analysisData}});
    return true;
}

void FakeAiService::upgrade(QTcpSocket *socket, const HttpRequest &request, const QByteArray &leftover)
{
    const QUrl url(QString::fromLatin1(request.target));
    // Noted before the refusal below, so refused attempts are listed too.
    socketUrls << url;
    // A refused socket gets no Peer, so neither socketOpened nor socketClosed is emitted for it.
    if (refuseUpgrades > 0 || url.path() != kSocket) {
        --refuseUpgrades;
        socket->abort();
        socket->deleteLater();
        return;
    }
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QStringList keys;
    for (const auto &item : items)
        keys << item.first;
    // A wrong query is only noted; the handshake still completes, so a test has to look at
    // problems to see it.
    if (keys != QStringList{"language", "file_id", "authorization", "nickname"})
        problems << QStringLiteral("socket query order: %1").arg(keys.join(','));
    else if (items.at(0).second != QLatin1String("English") || items.at(2).second != token)
        problems << QStringLiteral("socket query values");

    auto *peer = new Peer;
    peer->socket = socket;
    peer->buffer = leftover;
    peer->fileId = items.value(1).second;
    m_peers << peer;
    // The WebSocket handshake: the client's key joined with the protocol's fixed GUID, hashed with
    // SHA-1 and base64-encoded. Clients reject the upgrade if this does not match.
    const QByteArray accept =
        QCryptographicHash::hash(request.header("sec-websocket-key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                 QCryptographicHash::Sha1)
            .toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  accept + "\r\n\r\n");
    connect(socket, &QTcpSocket::readyRead, this, [this, peer] { readFrames(peer); });
    connect(socket, &QTcpSocket::disconnected, this, [this, peer, socket] {
        m_peers.removeOne(peer);
        delete peer;
        socket->deleteLater();
        Q_EMIT socketClosed();
    });
    Q_EMIT socketOpened();
    // Bytes that arrived together with the upgrade request are already read from the socket, so no
    // readyRead would announce them.
    if (!peer->buffer.isEmpty())
        readFrames(peer);
}

int FakeAiService::openSockets() const
{
    return m_peers.size();
}

void FakeAiService::dropSockets()
{
    // Works on a copy, because abort() runs the disconnected handler at once and that removes the
    // Peer from m_peers.
    const QList<Peer *> peers = m_peers;
    for (Peer *peer : peers)
        if (peer->socket)
            peer->socket->abort();
}

// Goes past the outbox, so the frame can land between the pieces of an answer still being played.
void FakeAiService::sendFrame(const QByteArray &text)
{
    for (Peer *peer : qAsConst(m_peers))
        if (peer->socket)
            writeFrame(peer->socket, 0x1, text);
}

void FakeAiService::writeFrame(QTcpSocket *socket, int opcode, const QByteArray &payload)
{
    QByteArray frame;
    // The high bit marks a final frame; the server sends no fragments and no mask. A length below
    // 126 fits the second byte, so "Hello" starts with 0x81 0x05. A length of 300 is written as
    // 126, 1, 44.
    frame.append(char(0x80 | opcode));
    const qint64 length = payload.size();
    if (length < 126) {
        frame.append(char(length));
    } else if (length < 65536) {
        frame.append(char(126));
        frame.append(char(length >> 8)).append(char(length & 0xff));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xff));
    }
    frame.append(payload);
    socket->write(frame);
}

// One read may bring part of a frame or several frames. The loop takes whole frames and returns
// when the rest is incomplete; those bytes stay in the buffer and are parsed from the header again
// on the next call.
void FakeAiService::readFrames(Peer *peer)
{
    if (!peer->socket)
        return;
    peer->buffer.append(peer->socket->readAll());
    for (;;) {
        const QByteArray &buffer = peer->buffer;
        if (buffer.size() < 2)
            return;
        const quint8 first = quint8(buffer.at(0));
        const quint8 second = quint8(buffer.at(1));
        // The low seven bits are the length itself up to 125; 126 and 127 announce a big-endian
        // length in the next two or eight bytes.
        qint64 length = second & 0x7f;
        int head = 2;
        if (length == 126) {
            if (buffer.size() < 4)
                return;
            length = (quint8(buffer.at(2)) << 8) | quint8(buffer.at(3));
            head = 4;
        } else if (length == 127) {
            if (buffer.size() < 10)
                return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(buffer.at(2 + i));
            head = 10;
        }
        const bool masked = second & 0x80;
        const int maskAt = head;
        if (masked)
            head += 4;
        if (buffer.size() < head + length)
            return;
        QByteArray payload = buffer.mid(head, length);
        // The mask is read from the buffer, so this has to happen before the frame is removed from
        // it.
        if (masked)
            for (int i = 0; i < payload.size(); ++i)
                payload[i] = char(payload.at(i) ^ buffer.at(maskAt + i % 4));
        if (!masked)
            problems << QStringLiteral("unmasked client frame");
        peer->buffer.remove(0, head + length);
        const int opcode = first & 0x0f;
        // The close is answered with the first two payload bytes, which hold the status code.
        // disconnectFromHost() still sends pending data, which abort() would discard.
        if (opcode == 0x8) {
            writeFrame(peer->socket, 0x8, payload.left(2));
            peer->socket->disconnectFromHost();
            return;
        }
        // A ping may come between the fragments of a message; it is answered without touching the
        // joined part.
        if (opcode == 0x9) {
            writeFrame(peer->socket, 0xA, payload);
            continue;
        }
        if (opcode != 0x1 && opcode != 0x0)
            continue;
        peer->message.append(payload);
        // Text is decoded only after the last fragment, since a UTF-8 character may be split
        // between two.
        if (!(first & 0x80))
            continue;
        const QString text = QString::fromUtf8(peer->message);
        peer->message.clear();
        received << text;
        Q_EMIT frameReceived(text);
        answerQuestion(peer, text);
        // The answer may have closed the connection and deleted the Peer. Only the pointer's value
        // is compared here, nothing is read through it.
        if (!m_peers.contains(peer))
            return;
    }
}

void FakeAiService::answerQuestion(Peer *peer, const QString &question)
{
    QStringList frames;
    switch (script) {
    case Answer:
    case Slow:
        for (const QString &text : qAsConst(pieces))
            frames << QString::fromUtf8(piece(text));
        frames << QString::fromUtf8(piece(QStringLiteral("DONE")));
        // The dialogue gets the full answer before the first piece is played. The other scripts
        // store nothing.
        addQuestion(peer->fileId, question, pieces.join(QString()));
        // The gap precedes every frame, the first included: with 300 ms and the default pieces,
        // "Hello" goes out after 300 ms and "DONE" after 1200 ms.
        play(peer, frames, script == Slow ? slowGapMs : pieceIntervalMs, false);
        break;
    case CodeMinus1:
        play(peer, {QStringLiteral("{\"code\":-1,\"message\":\"network\",\"data\":\"\"}")}, 0, false);
        break;
    case NotJson:
        play(peer, {QStringLiteral("not json at all")}, 0, false);
        break;
    case WithMessage:
        play(peer, {QStringLiteral("{\"code\":0,\"message\":\"busy\",\"data\":\"x\"}")}, 0, false);
        break;
    case Broken:
    case Stall:
    case Failing:
        // Half is rounded down but is at least one: three pieces give just the first. pieces must
        // therefore not be empty for these scripts.
        for (int i = 0; i < qMax(1, int(pieces.size() / 2)); ++i)
            frames << QString::fromUtf8(piece(pieces.at(i)));
        if (script == Failing)
            frames << QStringLiteral("{\"code\":-1,\"message\":\"network\",\"data\":\"\"}");
        play(peer, frames, pieceIntervalMs, script == Broken);
        break;
    case Silence:
        break;
    }
}

void FakeAiService::play(Peer *peer, QStringList frames, int gapMs, bool dropAtEnd)
{
    // One answer at a time per connection, as the service streams them: this one follows what is still queued.
    for (const QString &frame : qAsConst(frames))
        peer->outbox.append({frame.toUtf8(), qMax(0, gapMs), false});
    // The pause lets the last piece go out first, because abort() throws away what is still
    // unsent.
    if (dropAtEnd)
        peer->outbox.append({QByteArray(), 100, true});
    pump(peer);
}

void FakeAiService::pump(Peer *peer)
{
    while (peer->socket && !peer->waiting && !peer->outbox.isEmpty()) {
        Outgoing &next = peer->outbox.first();
        if (next.delayMs > 0) {
            const int delay = next.delayMs;
            // Marks the wait as done. Without it the timer's call would find the same delay again
            // and the frame would never be sent.
            next.delayMs = 0;
            peer->waiting = true;
            QTimer::singleShot(delay, peer->socket, [this, peer] {
                // The connection may have gone meanwhile, and its record with it.
                if (!m_peers.contains(peer))
                    return;
                peer->waiting = false;
                pump(peer);
            });
            return;
        }
        // Taken out as a copy, because the abort below deletes the Peer together with its outbox;
        // for the same reason the loop must not go on after it.
        const Outgoing out = peer->outbox.takeFirst();
        if (out.drop) {
            peer->socket->abort();
            return;
        }
        writeFrame(peer->socket, 0x1, out.frame);
    }
}

} // namespace fakes
