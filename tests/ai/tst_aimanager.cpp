/*
 * Runs AiManager against a fake account service and a fake AI service over TLS, and checks both
 * its plain requests (history, analysis, clear) and the answers streamed over its web socket. The
 * fakes, the signed-in user and the document controller are set up once and shared, while init()
 * resets the fakes' behaviour before each test and data row. A test sets a cue or script, makes
 * its own client with makeClient(), attaches signal spies and then triggers the request. Streamed
 * text is drained with takeMessages(), and what the fakes recorded shows what was really sent. Log
 * output is captured throughout, so that one test can search it for the token and the questions.
 */
#include "ai/aimanager.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "fakes/fakeaiservice.h"
#include "fakes/testtls.h"
#include "services/account/usercontext.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QJsonArray>
#include <QMutex>
#include <QSettings>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using fakes::FakeAccountService;
using fakes::FakeAiService;

namespace {

// Serves both as the token the fake AI service is given and as the signed-in user's authorization,
// so the two agree. The log test searches for this same text.
const QString kToken = QStringLiteral("tok-9f3c1e77a2");

// Guards g_log, because Qt calls the message handler on whichever thread logs.
QMutex g_logMutex;
QStringList g_log;
// The handler that was active before the tests. captureLog() passes messages on to it, and
// cleanupTestCase() puts it back.
QtMessageHandler g_previous = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The lock covers only the append and is released before the previous handler runs, so
        // slow output there does not hold up other logging threads.
        QMutexLocker locker(&g_logMutex);
        g_log << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

// "A:text" for an answer row, "Q:text" for a question row, joined with "|".
QString rows(const HistoryData &data)
{
    QStringList out;
    // Any role other than Answer is shown as a question.
    for (const AiMessageData *record : data.messages)
        out << (record->roleType == AiMessageData::Answer ? QStringLiteral("A:") : QStringLiteral("Q:")) +
                   record->aiText;
    return out.join(QLatin1Char('|'));
}

// Builds one history record as the service returns it, with the answer nested in the question. The
// defaults give a record that shows both rows, while source type 1 shows only its answer (see
// historyPages_data()).
QJsonObject entry(const QString &id, const QString &question, const QString &answer, int sourceType = 2,
                  bool withTimes = true)
{
    QJsonObject answers{{"content", answer}};
    QJsonObject object{{"question_id", id}, {"content", question}, {"source_type", sourceType}};
    if (withTimes) {
        // The answer's time is 100 seconds earlier than the question's, so a client that mixed up
        // the two fields would fail the time check in historyPages().
        answers.insert("updated_at", 1700000000);
        object.insert("updated_at", 1700000100);
    }
    object.insert("answers", answers);
    return object;
}

} // namespace

class tst_AiManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void historyPages_data();
    void historyPages();
    void envelopes_data();
    void envelopes();
    void socketStreamsAndKeepsTheTokenOutOfLogs();
    void frames_data();
    void frames();
    void answerBounds_data();
    void answerBounds();
    void brokenStreamReconnectsWithoutRepeats_data();
    void brokenStreamReconnectsWithoutRepeats();
    void slowAndSilentReplies();
    void sendWhileDownTimesOutAtOnce();
    void otherAuthorityIsRefused();

private:
    std::unique_ptr<AiManager> makeClient(const QString &fileId = QStringLiteral("f-1"));

    std::unique_ptr<fakes::TestTls> m_tls;
    FakeAccountService m_api;
    // Built on m_api, so it has to go first. Being declared later ensures that, and
    // cleanupTestCase() also resets it explicitly.
    std::unique_ptr<FakeAiService> m_ai;
    // Shared by the clients of all tests. makeClient() changes its file id, which is where calls
    // without an id argument, such as clearHistory(), get theirs.
    QSharedPointer<DocBusinessController> m_controller;
};

void tst_AiManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The account these tests sign in must not reach the session's real secret store, where later tests read it.
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    // Installed before the services start, so their messages are captured as well.
    g_previous = qInstallMessageHandler(captureLog);
    m_tls = fakes::TestTls::create();
    QVERIFY(m_tls);
    // Makes the client side accept this certificate. otherAuthorityIsRefused() creates a second
    // one and leaves this call out, and the connection there is refused.
    m_tls->trust();
    QVERIFY(m_api.start(true, m_tls->certificate, m_tls->key));
    m_ai = std::make_unique<FakeAiService>(&m_api);
    m_ai->token = kToken;
    // Starts without the network settings an earlier run may have left behind.
    QFile::remove(RequestResource::networkIniPath());
    // The address is known only once m_api has started. sync() writes it to the file, so that code
    // reading the file through another QSettings object finds it.
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), m_api.baseUrl());
    settings.sync();
    // Signs the user in by filling the context directly, with no login request to the fake.
    const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance();
    center->userContext()->userInfo.userId = QStringLiteral("u-1");
    center->userContext()->userInfo.authorization = kToken;
    m_controller.reset(new DocBusinessController);
}

void tst_AiManager::cleanupTestCase()
{
    m_controller.reset();
    // A failed QVERIFY returns from the function, so the manager is destroyed only after release()
    // has reported success. Both steps come before the fake AI service goes away.
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
    m_ai.reset();
    // Restored last, so messages logged during the shutdown above still pass through captureLog().
    qInstallMessageHandler(g_previous);
}

// Qt Test calls this before every test function and every data row. It does not assign pieces or
// slowGapMs: answerBounds(), brokenStreamReconnectsWithoutRepeats() and slowAndSilentReplies() set
// the pieces they need themselves.
void tst_AiManager::init()
{
    m_ai->clearCues();
    m_api.clearCues();
    m_ai->problems.clear();
    m_ai->received.clear();
    m_ai->socketUrls.clear();
    m_ai->script = FakeAiService::Answer;
    m_ai->refuseUpgrades = 0;
    m_ai->pieceIntervalMs = 0;
}

// Sets the file id on the shared controller before the client is built, then gives it a reply wait
// of 10 seconds, long enough not to run out in tests that are not about timeouts. Those that are
// call setIntervals() again with a shorter wait. The caller owns the client, which ends with the
// test.
std::unique_ptr<AiManager> tst_AiManager::makeClient(const QString &fileId)
{
    m_controller->setFileId(fileId);
    auto client = std::make_unique<AiManager>(m_controller);
    client->setIntervals(100, 10000);
    return client;
}

void tst_AiManager::historyPages_data()
{
    QTest::addColumn<QJsonArray>("questions");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("isEnd");
    // Ids run from 1 to 5 while the texts run from 0 to 4, so id 1 carries q0 and a0.
    QJsonArray five;
    for (int i = 0; i < 5; ++i)
        five.append(entry(QString::number(i + 1), QStringLiteral("q%1").arg(i), QStringLiteral("a%1").arg(i)));
    QJsonArray four = five;
    four.removeFirst();
    // The expected rows are in reverse order of the list, each answer ahead of its question. Five
    // records count as a full page, so more may follow and isEnd is false. With four it is true.
    QTest::newRow("five questions") << five << "A:a4|Q:q4|A:a3|Q:q3|A:a2|Q:q2|A:a1|Q:q1|A:a0|Q:q0" << false;
    QTest::newRow("four questions") << four << "A:a4|Q:q4|A:a3|Q:q3|A:a2|Q:q2|A:a1|Q:q1" << true;
    QTest::newRow("none") << QJsonArray() << "" << true;
    // An empty text produces no row at all, so this record yields one row instead of two.
    QTest::newRow("empty answer") << QJsonArray{entry("1", "q0", "")} << "Q:q0" << true;
    QTest::newRow("source type 1") << QJsonArray{entry("1", "q0", "a0", 1)} << "A:a0" << true;
    QTest::newRow("empty question") << QJsonArray{entry("1", "", "a0")} << "A:a0" << true;
}

void tst_AiManager::historyPages()
{
    QFETCH(QJsonArray, questions);
    m_ai->setQuestions(QStringLiteral("/api/v1/AI/get-dialog"), questions);
    auto client = makeClient();
    QSignalSpy result(client.get(), &AiManager::signalHistoryResult);
    // The space and the ampersand would break the query string if they were not encoded: a bare &
    // would end the value after "f 1". The id also differs from the controller's, which shows that
    // the argument is the one used.
    client->getHistory(QStringLiteral("f 1&x"), QStringLiteral("0"));
    QVERIFY(result.wait(10000));
    QVERIFY2(m_ai->problems.isEmpty(), qPrintable(m_ai->problems.join('\n')));
    QVERIFY(result.at(0).at(0).toBool());
    HistoryData data = result.at(0).at(1).value<HistoryData>();
    QTEST(rows(data), "expected");
    QTEST(data.isEnd, "isEnd");
    // The file id reaches the service intact.
    QUrl asked;
    // Keeps the last match, so requests recorded for earlier rows do not matter.
    for (const fakes::HttpRequest &request : qAsConst(m_api.server().requests))
        if (request.path() == QLatin1String("/api/v1/AI/get-dialog"))
            asked = QUrl(QString::fromLatin1(request.target));
    const QUrlQuery query(asked);
    QCOMPARE(query.queryItemValue(QStringLiteral("file_id"), QUrl::FullyDecoded), QStringLiteral("f 1&x"));
    for (const AiMessageData *record : qAsConst(data.messages)) {
        QCOMPARE(record->status,
                 record->roleType == AiMessageData::Question ? AiMessageData::Loaded : AiMessageData::Normal);
        QVERIFY(record->selectable);
        // The ids built above start at 1, so "0" would mean that the record's own id was not
        // carried over.
        QVERIFY(record->questionId != QLatin1String("0"));
        const QJsonValue time = record->roleType == AiMessageData::Question ? 1700000100 : 1700000000;
        QCOMPARE(record->time, QDateTime::fromSecsSinceEpoch(time.toInt()).toString(aiTimeFormat()));
    }
    // The test frees the records it received, so they must not be read after this call.
    data.deleteMessages();

    // A missing time is second 0 of the epoch, in local time.
    m_ai->setQuestions(QStringLiteral("/api/v1/AI/get-dialog"), {entry("1", "q", "a", 2, false)});
    client->getHistory(QStringLiteral("f-1"), QStringLiteral("0"));
    QVERIFY(result.wait(10000));
    // The spy still holds the first result, so the new one is read from the end.
    data = result.last().at(1).value<HistoryData>();
    QCOMPARE(data.messages.size(), 2);
    QCOMPARE(data.messages.at(0)->time, QDateTime::fromSecsSinceEpoch(0).toString(aiTimeFormat()));
    data.deleteMessages();
}

void tst_AiManager::envelopes_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("cue");         // FakeAiService::Cue, or -1 for the account fake's NotObject, -2 Drop
    QTest::addColumn<QString>("outcome"); // "ok:<data>", "false", "net"
    const QStringList requests = {"history", "analysis", "clear"};
    // Each request gets the same four rows. Only analysis returns data, hence "ok:7" for it and a
    // bare "ok:" for the others.
    for (const QString &request : requests) {
        QTest::addRow("%s ok", qPrintable(request))
            << request << int(FakeAiService::Normal) << (request == "analysis" ? "ok:7" : "ok:");
        QTest::addRow("%s code 500", qPrintable(request)) << request << int(FakeAiService::ServiceError) << "false";
        QTest::addRow("%s not an object", qPrintable(request)) << request << -1 << "false";
        QTest::addRow("%s dropped", qPrintable(request)) << request << -2 << "net";
    }
    // The same reply is judged differently by request: a message that is not a success fails
    // analysis and clear, but history accepts it and reports an empty page.
    QTest::newRow("analysis not success") << "analysis" << int(FakeAiService::NotSuccess) << "false";
    QTest::newRow("clear not success") << "clear" << int(FakeAiService::NotSuccess) << "false";
    QTest::newRow("history message ignored") << "history" << int(FakeAiService::NotSuccess) << "ok:";
    // Missing data still counts as success and is reported as "0", not as an empty string.
    QTest::newRow("analysis without data") << "analysis" << int(FakeAiService::NoData) << "ok:0";
}

void tst_AiManager::envelopes()
{
    QFETCH(QString, request);
    QFETCH(int, cue);
    QFETCH(QString, outcome);
    const QString path = request == "history"    ? QStringLiteral("/api/v1/AI/get-dialog")
                         : request == "analysis" ? QStringLiteral("/api/v1/AI/analysis-file")
                                                 : QStringLiteral("/api/v1/AI/clear-dialog");
    // Negative cues are handled by the account fake and the rest by the AI fake. They are set
    // before the client exists, so its first request already meets them.
    if (cue == -1)
        m_api.setCue(path, FakeAccountService::NotObject);
    else if (cue == -2)
        m_api.setCue(path, FakeAccountService::Drop);
    else
        m_ai->setCue(path, FakeAiService::Cue(cue));
    auto client = makeClient(QStringLiteral("f-2"));
    QSignalSpy history(client.get(), &AiManager::signalHistoryResult);
    QSignalSpy analysis(client.get(), &AiManager::signalFileSaveAndAnalysis);
    QSignalSpy clear(client.get(), &AiManager::signalClearHistorySuccess);
    QSignalSpy net(client.get(), &AiManager::signalNetError);
    // Points at the spy for the request under test, so the checks below are written once for all
    // three.
    QSignalSpy *answer = &history;
    if (request == "history") {
        client->getHistory(QStringLiteral("f-2"), QStringLiteral("0"));
    } else if (request == "analysis") {
        client->fileSaveAndAnalysis(QStringLiteral("f-2"));
        answer = &analysis;
    } else {
        // Takes no id, so the "f-2" checked in the request body at the end comes from the
        // controller.
        client->clearHistory();
        answer = &clear;
    }
    if (outcome == "net") {
        QVERIFY(net.wait(10000));
        // A dropped connection is reported by the network signal alone, and a service error by the
        // answer signal alone, as the net.size() check below confirms.
        QCOMPARE(answer->size(), 0);
        return;
    }
    QVERIFY(answer->wait(10000));
    QVERIFY2(m_ai->problems.isEmpty(), qPrintable(m_ai->problems.join('\n')));
    QCOMPARE(net.size(), 0);
    QCOMPARE(answer->size(), 1);
    QCOMPARE(answer->at(0).at(0).toBool(), outcome.startsWith("ok"));
    // mid(3) strips "ok:", so "ok:7" expects "7". A failure must carry an empty string.
    if (request == "analysis")
        QCOMPARE(answer->at(0).at(1).toString(), outcome.startsWith("ok:") ? outcome.mid(3) : QString());
    if (request == "history")
        QVERIFY(answer->at(0).at(1).value<HistoryData>().messages.isEmpty());
    if (request == "clear" && outcome.startsWith("ok"))
        QCOMPARE(QJsonDocument::fromJson(m_api.server().requests.last().body).object().value("file_id").toString(),
                 QStringLiteral("f-2"));
}

void tst_AiManager::socketStreamsAndKeepsTheTokenOutOfLogs()
{
    {
        // Drops what earlier tests logged, so the checks at the end see only this test's messages.
        QMutexLocker locker(&g_logMutex);
        g_log.clear();
    }
    auto client = makeClient(QStringLiteral("f-3"));
    QSignalSpy socket(client.get(), &AiManager::singalCreateSocket);
    QSignalSpy text(client.get(), &AiManager::signalTextReceived);
    client->createDataRecvWebSocket();
    QVERIFY(socket.wait(10000));
    QCOMPARE(socket.at(0).at(0).toBool(), true);
    QVERIFY(client->connectStatus());
    QVERIFY(!client->getIsReConnect());
    // A second call on an open connection must do nothing, so the service still counts one socket.
    client->createDataRecvWebSocket();
    QVERIFY2(m_ai->problems.isEmpty(), qPrintable(m_ai->problems.join('\n')));
    QCOMPARE(m_ai->socketUrls.size(), 1);
    QCOMPARE(QUrlQuery(m_ai->socketUrls.at(0)).queryItemValue("file_id"), QStringLiteral("f-3"));

    // The spaces must arrive untouched. With them the text has 14 characters (2 + 11 + 1), which
    // is the size expected in the log below.
    client->sendMessage(QStringLiteral("  what is it? "));
    // One signal for each of the three pieces and one for "DONE".
    QTRY_COMPARE_WITH_TIMEOUT(text.size(), 4, 10000);
    QCOMPARE(m_ai->received, QStringList{QStringLiteral("  what is it? ")});
    QCOMPARE(client->takeMessages(), (QStringList{"Hello", ", ", "world", "DONE"}));
    QCOMPARE(client->getGtpMessage(), QString());

    // A second answer queued behind a first: one take stops at the first "DONE".
    client->sendMessage(QStringLiteral("again"));
    client->sendMessage(QStringLiteral("and again"));
    // The spy keeps counting: 4 from the first answer and 4 for each of the two new ones.
    QTRY_COMPARE_WITH_TIMEOUT(text.size(), 12, 10000);
    QCOMPARE(client->takeMessages().size(), 4);
    // Takes a single piece from the queue, which leaves ", ", "world" and "DONE" for the last
    // take.
    QCOMPARE(client->getGtpMessage(), QStringLiteral("Hello"));
    QCOMPARE(client->takeMessages().size(), 3);

    // Held to the end of the function. Nothing after this may log on this thread, because
    // captureLog() would wait for the same non-recursive mutex. The client was declared earlier
    // and so is destroyed after the lock is released.
    QMutexLocker locker(&g_logMutex);
    QVERIFY(g_log.join('\n').contains(QLatin1String("AiManager::connectAi()")));
    // Neither the token nor the user's questions reach the log; the question's size and file do.
    QVERIFY(g_log.join('\n').contains(QRegularExpression(QStringLiteral("sendMessage.*14 characters, file.*f-3"))));
    for (const QString &line : qAsConst(g_log)) {
        QVERIFY2(!line.contains(kToken), qPrintable(line));
        for (const char *question : {"what is it?", "and again"})
            QVERIFY2(!line.contains(QLatin1String(question)), qPrintable(line));
    }
}

void tst_AiManager::frames_data()
{
    QTest::addColumn<int>("script");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<int>("netErrors");
    // A list with one empty string, unlike the empty list in the next rows: a piece is queued, but
    // it has no text.
    QTest::newRow("not json: an empty piece") << int(FakeAiService::NotJson) << QStringList{QString()} << 0;
    QTest::newRow("code 0 with a message: ignored") << int(FakeAiService::WithMessage) << QStringList() << 0;
    QTest::newRow("code -1: network error") << int(FakeAiService::CodeMinus1) << QStringList() << 1;
}

void tst_AiManager::frames()
{
    QFETCH(int, script);
    m_ai->script = FakeAiService::Script(script);
    auto client = makeClient();
    client->setIntervals(100, 200);
    QSignalSpy socket(client.get(), &AiManager::singalCreateSocket);
    QSignalSpy net(client.get(), &AiManager::signalNetError);
    QSignalSpy timedOut(client.get(), &AiManager::signalMessageTimerOut);
    client->createDataRecvWebSocket();
    QVERIFY(socket.wait(10000));
    client->sendMessage(QStringLiteral("q"));
    // A marker frame after the scripted one: once it is queued, the scripted frame has been handled.
    QTRY_COMPARE_WITH_TIMEOUT(m_ai->received.size(), 1, 10000);
    m_ai->sendFrame("{\"code\":0,\"message\":\"\",\"data\":\"marker\"}");
    QStringList queued;
    // Each poll takes what is queued and adds it to the list before testing it. Taking empties the
    // queue, so without the list pieces from earlier polls would be lost.
    QTRY_VERIFY_WITH_TIMEOUT((queued << client->takeMessages(), queued.contains("marker")), 10000);
    queued.removeAll(QStringLiteral("marker"));
    QTEST(queued, "queued");
    QTEST(int(net.size()), "netErrors");
    // Any frame counted as the reply.
    QCOMPARE(timedOut.size(), 0);
}

void tst_AiManager::answerBounds_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("cut"); // the answer ends early with a note
    const QString piece(64 * 1024, QLatin1Char('a'));
    QStringList many;
    for (int i = 0; i < 80; ++i) // 5 MiB in pieces that are each fine
        many << piece;
    QTest::newRow("many pieces past the answer bound") << many << true;
    // Each character is one byte in UTF-8, so the text alone is one byte over the bound, before
    // the JSON around it is counted.
    QTest::newRow("one message past the piece bound")
        << QStringList{QString(int(AiManager::kMaxPieceBytes) + 1, QLatin1Char('b'))} << false;
}

// A service that streams more than any answer needs: what is kept stays bounded, and the next question is answered.
void tst_AiManager::answerBounds()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, cut);
    auto client = makeClient();
    client->setIntervals(100, 5000);
    QSignalSpy socket(client.get(), &AiManager::singalCreateSocket);
    client->createDataRecvWebSocket();
    QVERIFY(socket.wait(10000));
    m_ai->pieces = pieces;
    // Qt Test also fails the test if the announced message never comes, so this checks that the
    // warning is logged.
    if (cut)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AI answer past .* dropped")));
    client->sendMessage(QStringLiteral("q"));
    qint64 kept = 0;
    QStringList taken;
    if (cut) {
        QTRY_VERIFY_WITH_TIMEOUT((taken << client->takeMessages(), taken.contains(QStringLiteral("DONE"))), 10000);
        for (const QString &text : qAsConst(taken))
            kept += text.size();
        // The allowance of 1024 leaves room for the closing note and "DONE", which are queued on
        // top of the kept text.
        QVERIFY(kept <= AiManager::kMaxAnswerChars + 1024);
        // "DONE" is the last entry, so the note must come directly before it.
        QVERIFY(taken.at(taken.size() - 2).contains(QLatin1String("too long")));
    } else {
        // The socket is closed on the message and opened again; nothing of it is queued.
        QTRY_VERIFY_WITH_TIMEOUT(socket.size() >= 3, 10000);
        QVERIFY(client->takeMessages().isEmpty());
    }
    // The next answer is whole, and none of the dropped one follows it.
    m_ai->pieces = QStringList{QStringLiteral("Hello")};
    QTRY_VERIFY_WITH_TIMEOUT(client->connectStatus(), 10000);
    m_ai->sendFrame("{\"code\":0,\"message\":\"\",\"data\":\"marker\"}");
    taken.clear();
    QTRY_VERIFY_WITH_TIMEOUT((taken << client->takeMessages(), taken.contains(QStringLiteral("marker"))), 10000);
    // A leftover piece of the long answer would have 65536 characters, so the size alone gives it
    // away.
    for (const QString &text : qAsConst(taken))
        QVERIFY(text.size() < 1024);
}

void tst_AiManager::brokenStreamReconnectsWithoutRepeats_data()
{
    QTest::addColumn<int>("script");
    QTest::newRow("connection dropped mid-answer") << int(FakeAiService::Broken);
    // Without the stall interval a service that stops sending keeps the answer open for ever.
    QTest::newRow("service stalls mid-answer") << int(FakeAiService::Stall);
}

// The answer under way ends where its stream broke off; the next connection answers the next question whole.
void tst_AiManager::brokenStreamReconnectsWithoutRepeats()
{
    QFETCH(int, script);
    m_ai->script = FakeAiService::Script(script);
    m_ai->pieces = QStringList{"p1", "p2", "p3", "p4"};
    auto client = makeClient();
    // The third value is the stall interval. It is 200 ms here while the reply wait stays at 10
    // seconds, so it is the stall check that ends an answer that stops halfway.
    client->setIntervals(100, 10000, 200);
    if (script == FakeAiService::Stall)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AI answer stalled")));
    QSignalSpy socket(client.get(), &AiManager::singalCreateSocket);
    QSignalSpy opened(m_ai.get(), &FakeAiService::socketOpened);
    client->createDataRecvWebSocket();
    QVERIFY(socket.wait(10000));
    // The first attempt after the drop is refused as well; the one after it gets through.
    m_ai->refuseUpgrades = 1;
    client->sendMessage(QStringLiteral("q1"));
    QTRY_VERIFY_WITH_TIMEOUT(!client->connectStatus(), 10000);
    QVERIFY(client->getIsReConnect());
    QTRY_VERIFY_WITH_TIMEOUT(client->connectStatus(), 10000);
    // Only accepted connections count here: the first one and the successful retry. The address
    // list checked next also includes the refused attempt, hence at least three.
    QCOMPARE(opened.size(), 2);
    QVERIFY(m_ai->socketUrls.size() >= 3);
    // Changed before the second question, which would otherwise break off as well.
    m_ai->script = FakeAiService::Answer;
    client->sendMessage(QStringLiteral("q2"));
    QStringList queued;
    QTRY_VERIFY_WITH_TIMEOUT((queued << client->takeMessages(), queued.count("DONE") == 1), 10000);
    // The first two entries are what arrived before the break, and no "DONE" closes them. The full
    // second answer follows.
    QCOMPARE(queued, (QStringList{"p1", "p2", "p1", "p2", "p3", "p4", "DONE"}));
    // The question that was cut off is not sent again after the reconnect.
    QCOMPARE(m_ai->received, (QStringList{"q1", "q2"}));
    QVERIFY2(m_ai->problems.isEmpty(), qPrintable(m_ai->problems.join('\n')));
}

void tst_AiManager::slowAndSilentReplies()
{
    m_ai->script = FakeAiService::Slow;
    m_ai->slowGapMs = 600;
    m_ai->pieces = QStringList{"late"};
    auto client = makeClient();
    // A reply wait of 150 ms against a gap of 600 ms makes the timeout fire before the first
    // piece.
    client->setIntervals(100, 150);
    QSignalSpy socket(client.get(), &AiManager::singalCreateSocket);
    QSignalSpy timedOut(client.get(), &AiManager::signalMessageTimerOut);
    QSignalSpy text(client.get(), &AiManager::signalTextReceived);
    client->createDataRecvWebSocket();
    QVERIFY(socket.wait(10000));
    client->sendMessage(QStringLiteral("q"));
    QVERIFY(timedOut.wait(10000));
    // The late answer is still accepted after the timeout: its one piece and "DONE".
    QTRY_COMPARE_WITH_TIMEOUT(text.size(), 2, 10000);
    QCOMPARE(client->takeMessages(), (QStringList{"late", "DONE"}));
    // The wait may have run out more than once already, so the next check counts from here.
    const int timeouts = int(timedOut.size());

    m_ai->script = FakeAiService::Silence;
    client->sendMessage(QStringLiteral("nothing comes"));
    // At least two more signals for one question show that the timeout repeats while no reply
    // comes.
    QTRY_VERIFY_WITH_TIMEOUT(timedOut.size() >= timeouts + 2, 10000);
    QCOMPARE(text.size(), 2);
}

void tst_AiManager::sendWhileDownTimesOutAtOnce()
{
    auto client = makeClient();
    QSignalSpy timedOut(client.get(), &AiManager::signalMessageTimerOut);
    // No socket has been opened. The signal is checked with no event loop in between, so
    // sendMessage() itself must emit it before returning.
    client->sendMessage(QStringLiteral("q"));
    QCOMPARE(timedOut.size(), 1);
    QVERIFY(m_ai->received.isEmpty());
}

void tst_AiManager::otherAuthorityIsRefused()
{
    // A second authority that is never marked as trusted, used by a second pair of fakes.
    const std::unique_ptr<fakes::TestTls> other = fakes::TestTls::create();
    QVERIFY(other);
    FakeAccountService stranger;
    QVERIFY(stranger.start(true, other->certificate, other->key));
    FakeAiService strangerAi(&stranger);
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    // The client is pointed at the stranger through the settings file, so this has to be written
    // before makeClient().
    settings.setValue(QStringLiteral("Services/ApiUrl"), stranger.baseUrl());
    settings.sync();
    auto client = makeClient();
    QSignalSpy socket(client.get(), &AiManager::singalCreateSocket);
    client->createDataRecvWebSocket();
    QVERIFY(socket.wait(10000));
    QCOMPARE(socket.at(0).at(0).toBool(), false);
    QVERIFY(!client->connectStatus());
    // Ends the client before the address is put back, so it cannot try again during the checks
    // below.
    client.reset();
    settings.setValue(QStringLiteral("Services/ApiUrl"), m_api.baseUrl());
    settings.sync();
    // No HTTP request was recorded, so the connection ended before the client sent its request
    // headers.
    QVERIFY(stranger.server().requests.isEmpty());
    QVERIFY(strangerAi.socketUrls.isEmpty());
}

// The moc output is included below because the Q_OBJECT class is defined in this .cpp file and not
// in a header.
VYX_TEST_MAIN(tst_AiManager)
#include "tst_aimanager.moc"
