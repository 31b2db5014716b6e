#pragma once

// The AI service on the fake API server's origin (127.0.0.1, beside the account and cloud routes):
//   GET  /api/v1/AI/get-dialog    file_id, size, question_id (in this order): up to size questions older than
//                                 question_id ("0": the newest), oldest first
//   POST /api/v1/AI/analysis-file {"file_id","nickname"}
//   POST /api/v1/AI/clear-dialog  {"file_id"}
//   GET  /api/v1/AI/ws            the answer socket (the server must be TLS: clients only speak wss); its query must
//                                 read language, file_id, authorization, nickname, in this order
// Each question that arrives on a socket is answered by the script in force. A request that breaks the rules
// above is noted in problems. The account fake's cues (Drop, Stall ...) apply to these paths as well.

#include "fakeaccountservice.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

class QTcpSocket;
class QTimer;

namespace fakes {

class FakeAiService : public QObject
{
    Q_OBJECT
public:
    enum Script {
        Answer,      // the pieces, then "DONE"
        CodeMinus1,  // {"code":-1}
        NotJson,     // a frame that is no JSON
        WithMessage, // {"code":0,"message":"busy","data":"x"}
        Broken,      // the first half of the pieces, then the connection drops
        Slow,        // the pieces with slowGapMs between them, then "DONE"
        Silence,     // nothing
        Stall,       // the first half of the pieces, then nothing; the connection stays open
        Failing,     // the first half of the pieces, then {"code":-1}
    };
    // Answers of the HTTP routes other than the normal one.
    enum Cue { Normal, NotSuccess, NoData, ServiceError };

    explicit FakeAiService(FakeAccountService *api, QObject *parent = nullptr);
    ~FakeAiService() override;

    Script script = Answer;
    QStringList pieces{QStringLiteral("Hello"), QStringLiteral(", "), QStringLiteral("world")};
    int pieceIntervalMs = 0; // between pieces of the Answer script (0: all at once)
    int slowGapMs = 300;
    // The next this many socket upgrades are refused (the connection closes unanswered).
    int refuseUpgrades = 0;
    // What the socket's "authorization" must be.
    QString token = QStringLiteral("t-1");
    // Answer of the analysis.
    int analysisData = 7;

    void setCue(const QString &path, Cue cue) { m_cues.insert(path, cue); }
    // Answers path with exactly this "data"."questions" array.
    void setQuestions(const QString &path, const QJsonArray &questions) { m_pages.insert(path, questions); }
    void clearCues();

    // Stored dialogues by file id, oldest question first (objects as get-dialog answers them).
    QHash<QString, QJsonArray> dialogs;
    // Adds a question with its answer to a file's dialogue; returns its question id.
    QString addQuestion(const QString &fileId, const QString &question, const QString &answer);

    QStringList problems;
    // Text frames that arrived on sockets, and the socket requests' targets, in order.
    QStringList received;
    QList<QUrl> socketUrls;
    int openSockets() const;
    // Drops every open socket connection.
    void dropSockets();
    // Sends one text frame to every open socket.
    void sendFrame(const QByteArray &text);

Q_SIGNALS:
    void frameReceived(const QString &text);
    void socketOpened();
    void socketClosed();

private:
    struct Peer;
    struct Outgoing;
    bool route(const HttpRequest &request, HttpResponse *response);
    void upgrade(QTcpSocket *socket, const HttpRequest &request, const QByteArray &leftover);
    void readFrames(Peer *peer);
    void answerQuestion(Peer *peer, const QString &question);
    void play(Peer *peer, QStringList frames, int gapMs, bool dropAtEnd);
    void pump(Peer *peer);
    static void writeFrame(QTcpSocket *socket, int opcode, const QByteArray &payload);

    FakeAccountService *m_api;
    std::function<bool(const HttpRequest &, HttpResponse *)> m_next;
    QHash<QString, Cue> m_cues;
    QHash<QString, QJsonArray> m_pages;
    QList<Peer *> m_peers;
    int m_nextQuestion = 1;
};

} // namespace fakes
