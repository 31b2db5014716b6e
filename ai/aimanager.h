#pragma once

#include "ai/historydata.h"
#include "cloud/cloudfilepropinfo.h"

#include <QAbstractSocket>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class DocBusinessController;
class QTimer;
class QWebSocket;

// The AI service client of one AI panel: three HTTP calls through the request layer, one web socket for the
// questions and the streamed answers, the answer pieces queued under a mutex for the panel's timer. GUI thread.
//
// The socket's query carries the account's token (the service reads it there), so the socket goes only to wss with
// full certificate checks, and no log line or error text carries the token.
class AiManager : public QObject
{
    Q_OBJECT
public:
    // Bounds of what the AI service may send: one socket message, one answer's text.
    static constexpr quint64 kMaxPieceBytes = 256 * 1024;
    static constexpr qint64 kMaxAnswerChars = 1024 * 1024;

    AiManager(const QSharedPointer<DocBusinessController> &controller, QObject *parent = nullptr);
    ~AiManager() override;

    bool checkLogin() const;
    bool connectStatus() const { return m_connectStatus; }
    bool getIsReConnect() const { return m_isReConnect; }
    QSharedPointer<DocBusinessController> getDocBc() const { return m_docBc; }
    // The oldest queued piece; empty when none.
    QString getGtpMessage();
    // Every queued piece up to and including "DONE" (all of them when none is "DONE"), oldest first.
    QStringList takeMessages();

    void getHistory(const QString &fileId, const QString &questionId);
    void fileSaveAndAnalysis(const QString &fileId);
    void clearHistory();

    void createDataRecvWebSocket();
    void connectAi();
    void sendMessage(const QString &text);
    // Drops the queued pieces and the rest of the answer under way (up to its "DONE"); the socket stays.
    void discardAnswer();

    // The reconnect, reply and stall intervals (3000, 10000 and 10000 ms); tests shorten them. An answer with no
    // piece for the stall interval after its first one is given up with its connection.
    void setIntervals(int reconnectMs, int replyMs, int stallMs = 10000);
    // The socket address without its token, as logged.
    static QUrl redactedUrl(const QUrl &url);

Q_SIGNALS:
    void signalTextReceived();
    void signalHistoryResult(bool ok, const HistoryData &data);
    void signalFileSaveAndAnalysis(bool ok, const QString &data);
    void signalMessageTimerOut();
    void singalCreateSocket(bool connected);
    void signalClearHistorySuccess(bool ok);
    void signalOssUploadResult(bool ok, const CloudFilePropInfo &file);
    void signalNetError();

public Q_SLOTS:
    void slotHistoryRequest(int result, int status, const QByteArray &body, const QVariant &userData);
    void slotFileSaveAndAnalysis(int result, int status, const QByteArray &body, const QVariant &userData);
    void slotClearHistory(int result, int status, const QByteArray &body, const QVariant &userData);
    void slotConnected();
    void slotDisConnected();
    void slotError(QAbstractSocket::SocketError error);
    void slotRecvTextMsg(const QString &text);

private:
    void reconnect();
    void answerStalled();
    QString token() const;

    QSharedPointer<DocBusinessController> m_docBc;
    QWebSocket *m_webSocket = nullptr;
    bool m_connectStatus = false;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_replyTimer = nullptr;
    QTimer *m_stallTimer = nullptr; // single shot, restarted by each piece of the answer under way
    QList<QString> m_messageQueue;
    QMutex m_queueMutex;
    bool m_isReConnect = false;
    int m_reconnectMs = 3000;
    int m_replyMs = 10000;
    int m_stallMs = 10000;
    bool m_answerOpen = false;    // a question was sent and its "DONE" has not arrived
    bool m_dropUntilDone = false; // the answer under way was discarded
    qint64 m_answerChars = 0;     // of the answer under way
};
