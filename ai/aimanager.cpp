/*
 * Carries the conversation between one AI panel and the AI service. History, analysis and clearing
 * go out as queued HTTP requests, and each reply comes back to a slot that turns it into a signal.
 * Questions go over a web socket that createDataRecvWebSocket sets up once; slotRecvTextMsg queues
 * the answer's pieces and signals, and getGtpMessage or takeMessages hands them out. sendMessage,
 * discardAnswer, slotRecvTextMsg and slotDisConnected share the flags that tell whether an answer
 * is open or being dropped. Three timers watch for a first reply, a stalled answer and a lost
 * connection.
 */
#include "ai/aimanager.h"

#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "document/docbusinesscontroller.h"
#include "services/account/usercontext.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "services/network/requesttask.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

// The piece that ends an answer. It is queued like text, so the reader of the queue sees where one
// answer stops.
const QString kDone = QStringLiteral("DONE");

std::shared_ptr<UserRightsCenter> account()
{
    return Singleton<UserRightsCenter>::exists() ? UserRightsCenter::instance() : nullptr;
}

QString apiUrl()
{
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    return resource ? resource->apiUrl() : QString();
}

// A query written in the given order, each value percent-encoded.
QString orderedQuery(const QList<QPair<QString, QString>> &items)
{
    QStringList parts;
    for (const auto &item : items)
        parts << item.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    return parts.join(QLatin1Char('&'));
}

// Goes through QVariant so that seconds sent as a number or as digits in a string both work; a
// missing value counts as 0 and shows the Unix epoch in local time.
QString timeText(const QJsonValue &seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds.toVariant().toLongLong()).toString(aiTimeFormat());
}

} // namespace

AiManager::AiManager(const QSharedPointer<DocBusinessController> &controller, QObject *parent)
    : QObject(parent), m_docBc(controller)
{
    m_reconnectTimer = new QTimer(this);
    m_replyTimer = new QTimer(this);
    connect(m_replyTimer, &QTimer::timeout, this, &AiManager::signalMessageTimerOut);
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &AiManager::answerStalled);
    if (const std::shared_ptr<CloudManager> cloud = Singleton<CloudManager>::instance())
        connect(cloud.get(), &CloudManager::fileOssUploadResult, this, &AiManager::signalOssUploadResult);
}

AiManager::~AiManager()
{
    if (m_webSocket) {
        // Nothing of the socket reaches this client any more.
        m_webSocket->disconnect(this);
        // abort() can emit disconnected at once; if that still reached slotDisConnected, it would
        // signal the panel and start the reconnect timer in the middle of destruction.
        m_webSocket->abort();
        // The socket was made without a parent, so nothing else deletes it.
        m_webSocket->deleteLater();
        m_webSocket = nullptr;
    }
}

bool AiManager::checkLogin() const
{
    const std::shared_ptr<UserRightsCenter> center = account();
    return center && center->isLogin();
}

QString AiManager::token() const
{
    const std::shared_ptr<UserRightsCenter> center = account();
    return center && center->userContext() ? center->userContext()->userInfo.authorization : QString();
}

QString AiManager::getGtpMessage()
{
    QMutexLocker locker(&m_queueMutex);
    return m_messageQueue.isEmpty() ? QString() : m_messageQueue.takeFirst();
}

QStringList AiManager::takeMessages()
{
    QMutexLocker locker(&m_queueMutex);
    QStringList taken;
    // Stops behind the end marker so that the next answer stays queued: from "Hel", "lo", "DONE",
    // "Next" the first three are taken and "Next" waits for the following call.
    while (!m_messageQueue.isEmpty()) {
        taken << m_messageQueue.takeFirst();
        if (taken.last() == kDone)
            break;
    }
    return taken;
}

void AiManager::setIntervals(int reconnectMs, int replyMs, int stallMs)
{
    m_reconnectMs = reconnectMs;
    m_replyMs = replyMs;
    m_stallMs = stallMs;
}

namespace {

// Builds one task, ties its finished signal to the given slot and queues it. A timeout of 0 leaves
// the task's own value. Without a request manager nothing is queued and the slot is not called.
template <typename Slot>
void queueRequest(AiManager *client, Slot slot, const QString &pathAndQuery, int method, const QByteArray &body,
                  int timeout)
{
    const std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    if (!manager)
        return;
    RequestTask *task = manager->makeRequestTask();
    // Connected before addTask, so a task that finishes quickly is not missed; with client as the
    // receiver, Qt drops the connection when the client is destroyed.
    QObject::connect(task, &RequestTask::finished, client, slot);
    IRequest::RequestStruct record = task->requestStruct();
    // With no web API configured the address is relative and the request layer answers -1 without sending.
    record.request.setUrl(QUrl(apiUrl() + pathAndQuery, QUrl::TolerantMode));
    record.method = method;
    record.body = body;
    if (timeout > 0)
        record.timeout = timeout;
    task->setRequest(record);
    manager->addTask(task, false);
}

} // namespace

void AiManager::getHistory(const QString &fileId, const QString &questionId)
{
    qInfo() << "AiManager::getHistory";
    // Asks for 5 questions; slotHistoryRequest takes a shorter reply as the last page.
    queueRequest(this, &AiManager::slotHistoryRequest,
                 QStringLiteral("/api/v1/AI/get-dialog?") + orderedQuery({{QStringLiteral("file_id"), fileId},
                                                                          {QStringLiteral("size"), QStringLiteral("5")},
                                                                          {QStringLiteral("question_id"), questionId}}),
                 IRequest::Get, QByteArray(), 0);
}

void AiManager::fileSaveAndAnalysis(const QString &fileId)
{
    const std::shared_ptr<UserRightsCenter> center = account();
    const QJsonObject body{{QStringLiteral("file_id"), fileId},
                           {QStringLiteral("nickname"), center ? center->nickname() : QString()}};
    queueRequest(this, &AiManager::slotFileSaveAndAnalysis, QStringLiteral("/api/v1/AI/analysis-file"), IRequest::Post,
                 QJsonDocument(body).toJson(QJsonDocument::Compact), 86400);
}

void AiManager::clearHistory()
{
    const QJsonObject body{{QStringLiteral("file_id"), m_docBc ? m_docBc->fileId() : QString()}};
    queueRequest(this, &AiManager::slotClearHistory, QStringLiteral("/api/v1/AI/clear-dialog"), IRequest::Post,
                 QJsonDocument(body).toJson(QJsonDocument::Compact), 0);
}

// A failed transport gives only signalNetError; a reply that is empty, unreadable or has another
// code than 200 gives a false result with an empty page. On success the heap records go out with
// the signal and are no longer tracked here.
void AiManager::slotHistoryRequest(int result, int, const QByteArray &body, const QVariant &)
{
    if (result != IRequest::Success) {
        Q_EMIT signalNetError();
        return;
    }
    QJsonObject object;
    if (body.isEmpty() || !ToolUtil::bufferToJson(body, &object) ||
        object.value(QStringLiteral("code")).toInt() != 200) {
        qWarning() << "getHistory Request error";
        Q_EMIT signalHistoryResult(false, HistoryData());
        return;
    }
    const QJsonArray questions =
        object.value(QStringLiteral("data")).toObject().value(QStringLiteral("questions")).toArray();
    HistoryData data;
    // 5 were asked for, so 4 or fewer mean nothing older is left; a full 5 leaves it open, and one
    // more request may then bring an empty page.
    data.isEnd = questions.size() <= 4;
    // Runs from the last entry to the first and adds each answer before its question, so entries
    // Q1, Q2 come out as A2, Q2, A1, Q1.
    for (int i = int(questions.size()) - 1; i >= 0; --i) {
        const QJsonObject entry = questions.at(i).toObject();
        const QJsonObject answer = entry.value(QStringLiteral("answers")).toObject();
        const QString questionId = entry.value(QStringLiteral("question_id")).toString();
        const QString answerText = answer.value(QStringLiteral("content")).toString();
        if (!answerText.isEmpty()) {
            auto *record = new AiMessageData;
            record->status = AiMessageData::Normal;
            record->roleType = AiMessageData::Answer;
            record->aiText = answerText;
            record->time = timeText(answer.value(QStringLiteral("updated_at")));
            record->questionId = questionId;
            data.messages << record;
        }
        const QString questionText = entry.value(QStringLiteral("content")).toString();
        if (entry.value(QStringLiteral("source_type")).toInt() == 2 && !questionText.isEmpty()) {
            auto *record = new AiMessageData;
            record->status = AiMessageData::Loaded;
            record->roleType = AiMessageData::Question;
            record->aiText = questionText;
            record->time = timeText(entry.value(QStringLiteral("updated_at")));
            record->questionId = questionId;
            data.messages << record;
        }
    }
    Q_EMIT signalHistoryResult(true, data);
}

void AiManager::slotFileSaveAndAnalysis(int result, int, const QByteArray &body, const QVariant &)
{
    if (result != IRequest::Success) {
        Q_EMIT signalNetError();
        return;
    }
    QJsonObject object;
    if (body.isEmpty() || !ToolUtil::bufferToJson(body, &object) ||
        object.value(QStringLiteral("code")).toInt() != 200 ||
        object.value(QStringLiteral("message")).toString() != QLatin1String("success")) {
        qWarning() << "FileSaveAndAnalysis Request error";
        Q_EMIT signalFileSaveAndAnalysis(false, QString());
        return;
    }
    Q_EMIT signalFileSaveAndAnalysis(true, QString::number(object.value(QStringLiteral("data")).toInt()));
}

void AiManager::slotClearHistory(int result, int, const QByteArray &body, const QVariant &)
{
    if (result != IRequest::Success) {
        Q_EMIT signalNetError();
        return;
    }
    QJsonObject object;
    if (!body.isEmpty() && ToolUtil::bufferToJson(body, &object) &&
        object.value(QStringLiteral("code")).toInt() == 200 &&
        object.value(QStringLiteral("message")).toString() == QLatin1String("success")) {
        Q_EMIT signalClearHistorySuccess(true);
        return;
    }
    qWarning() << "Clear History Request error";
    Q_EMIT signalClearHistorySuccess(false);
}

void AiManager::createDataRecvWebSocket()
{
    // A second call does nothing, since repeating the connects would run each slot twice per
    // signal. connectAi comes last, once the handlers are in place.
    if (m_webSocket)
        return;
    qDebug() << "create websocket!";
    m_webSocket = new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr);
    // The token travels in the query: the peer must prove who it is.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_webSocket->setSslConfiguration(tls);
    // A piece is a few words; a longer message closes the socket before it is held whole.
    m_webSocket->setMaxAllowedIncomingMessageSize(kMaxPieceBytes);
    m_webSocket->setMaxAllowedIncomingFrameSize(kMaxPieceBytes);
    connect(m_webSocket, &QWebSocket::disconnected, this, &AiManager::slotDisConnected);
    connect(m_webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &AiManager::slotError);
    connect(m_webSocket, &QWebSocket::connected, this, &AiManager::slotConnected);
    connect(m_reconnectTimer, &QTimer::timeout, this, &AiManager::reconnect);
    connectAi();
}

// Works on a copy and removes the parameter by the name connectAi gives it; renaming it there
// alone would put the token into the log. "file_id=7&authorization=abc&nickname=x" becomes
// "file_id=7&nickname=x".
QUrl AiManager::redactedUrl(const QUrl &url)
{
    QUrl shown = url;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("authorization"));
    shown.setQuery(query);
    return shown;
}

void AiManager::connectAi()
{
    if (!m_webSocket)
        return;
    const QString base = apiUrl();
    if (base.isEmpty()) {
        qInfo() << "AiManager::connectAi() no AI service configured";
        return;
    }
    QUrl url(base + QStringLiteral("/api/v1/AI/ws"));
    url.setScheme(QStringLiteral("wss"));
    const std::shared_ptr<UserRightsCenter> center = account();
    // StrictMode takes the query as already encoded, which orderedQuery has done; decoded mode
    // would turn each "%" into "%25" and change the token.
    url.setQuery(orderedQuery({{QStringLiteral("language"), QStringLiteral("English")},
                               {QStringLiteral("file_id"), m_docBc ? m_docBc->fileId() : QString()},
                               {QStringLiteral("authorization"), token()},
                               {QStringLiteral("nickname"), center ? center->nickname() : QString()}}),
                 QUrl::StrictMode);
    qInfo() << "AiManager::connectAi()" << redactedUrl(url).toString();
    m_webSocket->open(url);
}

void AiManager::sendMessage(const QString &text)
{
    // Without a connection the caller gets the same signal as for a reply that never came, so one
    // handler covers both cases.
    if (!m_webSocket || !m_connectStatus) {
        Q_EMIT signalMessageTimerOut();
        qWarning() << "Failed it's not running...";
        return;
    }
    // The question is the user's own text: the log gets its size and the file it is about, never its words.
    qInfo() << "AiManager::sendMessage" << text.size() << "characters, file" << (m_docBc ? m_docBc->fileId() : QString());
    m_webSocket->sendTextMessage(text);
    // m_dropUntilDone is left alone: if an earlier answer was discarded, its rest still has to be
    // dropped up to its "DONE". The reply timer covers the wait for the first message; the stall
    // timer starts with the first piece.
    m_answerOpen = true;
    m_answerChars = 0;
    m_replyTimer->start(m_replyMs);
}

void AiManager::discardAnswer()
{
    {
        QMutexLocker locker(&m_queueMutex);
        m_messageQueue.clear();
    }
    m_replyTimer->stop();
    // Set only while an answer is open. With none under way no "DONE" is due, and a true flag
    // would swallow the next answer.
    m_dropUntilDone = m_answerOpen;
}

void AiManager::slotConnected()
{
    qInfo() << "DataReveive websocket is already connect!";
    m_connectStatus = true;
    // This timer repeats until it is stopped; left running, it would abort the new connection at
    // its next tick.
    m_reconnectTimer->stop();
    Q_EMIT singalCreateSocket(true);
    // The same socket is opened again after a loss and this slot runs each time; without
    // UniqueConnection a second connect would queue each piece twice.
    connect(m_webSocket, &QWebSocket::textMessageReceived, this, &AiManager::slotRecvTextMsg, Qt::UniqueConnection);
}

void AiManager::slotDisConnected()
{
    qInfo() << "DataReceive websocket is disconnected!!!";
    m_connectStatus = false;
    m_isReConnect = true;
    // The answer under way ends with its connection: its rest never comes on the next one.
    m_stallTimer->stop();
    m_answerOpen = false;
    m_dropUntilDone = false;
    m_answerChars = 0;
    Q_EMIT singalCreateSocket(false);
    m_reconnectTimer->start(m_reconnectMs);
}

void AiManager::reconnect()
{
    qInfo() << "try to reconnect!";
    if (!m_webSocket)
        return;
    // Ends an attempt still under way, so that connectAi opens a closed socket.
    m_webSocket->abort();
    connectAi();
}

void AiManager::answerStalled()
{
    // A service that stops part-way through an answer may never go on; the socket would not tell. The connection
    // is given up like a lost one: the panel shows the error and the next connection starts afresh.
    qWarning() << "AI answer stalled: no piece for" << m_stallMs << "ms; the connection is dropped";
    // abort() brings slotDisConnected, which resets the answer's state and starts the reconnect
    // timer.
    if (m_webSocket)
        m_webSocket->abort();
}

void AiManager::slotError(QAbstractSocket::SocketError error)
{
    Q_EMIT singalCreateSocket(false);
    // The socket's own text may quote the address, and with it the token.
    QString text = m_webSocket ? m_webSocket->errorString() : QString();
    const QString secret = token();
    // The token is looked for as it is and percent-encoded, the form connectAi writes into the
    // query: "ab+c" stands there as "ab%2Bc". Without this test an empty token would put the stars
    // between all characters of the text.
    if (!secret.isEmpty()) {
        text.replace(secret, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("***"));
    }
    qWarning() << "DataReceive::slotError" << int(error) << text;
}

// Sorts one message: code 0 without an error text is a piece of the answer, code -1 is a network
// error, anything else is ignored. The end of the answer is noted before the drop test, so a
// discarded answer stops its stall timer too.
void AiManager::slotRecvTextMsg(const QString &text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (m_replyTimer->isActive())
        m_replyTimer->stop();
    if (object.value(QStringLiteral("code")).toInt() == 0 &&
        object.value(QStringLiteral("message")).toString().isEmpty()) {
        const QString piece = object.value(QStringLiteral("data")).toString();
        if (piece == kDone) {
            m_answerOpen = false;
            m_answerChars = 0;
            m_stallTimer->stop();
        } else if (m_answerOpen) {
            m_stallTimer->start(m_stallMs);
        }
        if (m_dropUntilDone) {
            // The rest of an answer nobody waits for any more.
            if (piece == kDone)
                m_dropUntilDone = false;
            return;
        }
        m_answerChars += piece.size();
        // The piece that crosses the limit is left out whole: with 1048570 characters counted, a
        // piece of 10 makes 1048580, over 1048576. A note and a "DONE" of our own close the answer
        // for the reader; the service's real "DONE" later only clears the flag.
        if (piece != kDone && m_answerChars > kMaxAnswerChars) {
            // The answer ends here, with a word why; the rest of it is not kept.
            qWarning() << "AI answer past" << kMaxAnswerChars << "characters; the rest is dropped";
            m_dropUntilDone = true;
            {
                QMutexLocker locker(&m_queueMutex);
                m_messageQueue.append(QStringLiteral("\n\n") + tr("(The answer was too long; the rest is not shown.)"));
                m_messageQueue.append(kDone);
            }
            Q_EMIT signalTextReceived();
            return;
        }
        {
            QMutexLocker locker(&m_queueMutex);
            m_messageQueue.append(piece);
        }
        // Emitted after the lock is released: a slot called directly may take pieces at once, and
        // locking this non-recursive mutex twice in one thread would hang.
        Q_EMIT signalTextReceived();
    } else if (object.value(QStringLiteral("code")).toInt() == -1) {
        Q_EMIT signalNetError();
    }
}
