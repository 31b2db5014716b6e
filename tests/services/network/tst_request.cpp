/*
 * Runs request tasks through a RequestManager against two fake HTTP servers, one plain and one
 * with TLS, and checks both what comes back and what reached the servers. A test makes a task,
 * edits a copy of its request struct, sets it back, spies on finished and adds the task; the
 * manager's thread takes it from a queue and the answer arrives through the test's event loop. The
 * tests share one manager singleton, the settings file and the servers' growing request lists, so
 * counts are compared with an earlier reading. The last tests cover the choice of environment, URL
 * building and URL keys without sending anything.
 */
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "fakes/fakehttpserver.h"
#include "fakes/testtls.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "services/network/requesttask.h"
#include "services/network/requestutil.h"
#include "support/testmain.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using fakes::FakeHttpServer;
using fakes::HttpRequest;
using fakes::HttpResponse;

namespace {

// What one request came to, copied from the arguments of the finished signal. A default Answer,
// with state 0, means that send() did not see exactly one answer in time; no test expects 0, so
// the comparison then fails.
struct Answer
{
    // 1 for success, -1 for a failed or refused request, -11 for a timeout. send() puts 999 here
    // when the task outlives its answer.
    int state = 0;
    // The HTTP status when there was one, such as 500 for /error, and 0 when none came, as for a
    // dropped connection. A timeout repeats its state here, -11.
    int code = 0;
    QByteArray data;
    // The caller's own value, which must come back unchanged with failures too.
    QVariant opaque;
};

// The services every test talks to: an answer per path, on both servers.
HttpResponse serve(const HttpRequest &request, const QString &plainBase)
{
    const QString path = request.path();
    HttpResponse response;
    if (path == QLatin1String("/api/v1/ok")) {
        response.body = "hello";
    } else if (path == QLatin1String("/nocontent")) {
        response.status = 204;
    } else if (path == QLatin1String("/partial")) {
        response.status = 206;
        response.body = "part";
    } else if (path == QLatin1String("/created")) {
        response.status = 201;
        response.body = "made";
    } else if (path == QLatin1String("/error")) {
        response.status = 500;
        response.body = "{\"code\":500}";
    } else if (path == QLatin1String("/drop")) {
        response.drop = true;
    } else if (path.startsWith(QLatin1String("/json/"))) {
        // /json/<bytes>[/nolength]: a JSON answer of about that size.
        const qint64 size = path.section(QLatin1Char('/'), 2, 2).toLongLong();
        // The fixed text around the filler is 22 bytes, 20 before it and 2 after, so /json/1000
        // gets 978 x and is exactly 1000 bytes long. A size under 22 still gives the 22 bytes,
        // since a negative fill is raised to 0.
        response.body = "{\"code\":200,\"data\":\"" + QByteArray(qMax<qint64>(size - 22, 0), 'x') + "\"}";
        // Leaves the length unannounced, so the client has to count what it receives instead of
        // refusing by the header.
        response.noLength = path.endsWith(QLatin1String("/nolength"));
    } else if (path == QLatin1String("/stall")) {
        response.stall = true;
    } else if (path.startsWith(QLatin1String("/redirect/"))) {
        const int left = path.section(QLatin1Char('/'), 2).toInt();
        if (left > 0) {
            response.status = 302;
            // A relative Location: from /redirect/5 the value 4 resolves to /redirect/4, so that
            // path takes five hops to reach /redirect/0, which answers "end".
            response.headers.append({"Location", QByteArray::number(left - 1)});
        } else {
            response.body = "end";
        }
    } else if (path == QLatin1String("/to-plain")) {
        response.status = 301;
        // Absolute and on the plain server, so asking the TLS server for this path gives a step
        // from https down to http.
        response.headers.append({"Location", (plainBase + QStringLiteral("/api/v1/ok")).toLatin1()});
    } else {
        response.status = 404;
    }
    return response;
}

// Blocks the request thread until hold is released; returns once it is blocked, so that nothing posted earlier
// runs later.
void holdRequestThread(RequestManager *manager, QSemaphore *hold)
{
    // The caller must not be on the manager's own thread, or the queued call could not run and the
    // wait below would not end. The caller also has to keep hold alive and release it, or the
    // request thread stays stuck.
    QSemaphore blocked;
    QMetaObject::invokeMethod(
        manager,
        [hold, &blocked] {
            blocked.release();
            hold->acquire();
        },
        Qt::QueuedConnection);
    blocked.acquire();
}

// Stands in for a request to see the order in which the queue starts requests.
class RecordingRequest : public IRequest
{
public:
    // The list and the mutex belong to the caller and must outlive the request; several requests
    // write to the same list.
    RecordingRequest(QString name, QStringList *order, QMutex *mutex)
        : m_name(std::move(name)), m_order(order), m_mutex(mutex)
    {
    }
    void setRequest(const RequestStruct &request) override { m_request = request; }
    void process() override
    {
        // process() runs on the request thread while the test reads the list from its own, so both
        // sides take the mutex.
        QMutexLocker lock(m_mutex);
        m_order->append(m_name);
        // Queued, so requestFinished is raised by the event loop of the thread this object lives
        // in and not from inside process().
        QMetaObject::invokeMethod(this, &IRequest::requestFinished, Qt::QueuedConnection);
    }

private:
    QString m_name;
    QStringList *m_order;
    QMutex *m_mutex;
};

} // namespace

// Qt Test runs these slots in the order declared, between initTestCase and cleanupTestCase, and
// calls a function once per row of its _data partner. The servers live through the whole run, so
// what one test leaves in the settings or the shared headers reaches the tests after it.
class tst_Request : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void answers_data();
    void answers();
    void bodyBounds_data();
    void bodyBounds();
    void timeoutAndAbortAnswer();
    void abortQueuedAnswersNothing();
    void urgentStartsFirst();
    void headersFrozenAndOnlyToOwnService();
    void redirects_data();
    void redirects();
    void refusedAddresses_data();
    void refusedAddresses();
    void untrustedPeerFails();
    void releaseStopsEverything();
    void environment_data();
    void environment();
    void formatUrl_data();
    void formatUrl();
    void urlKey_data();
    void urlKey();
    void cleanupTestCase();

private:
    Answer send(const QString &url, int method = IRequest::Get, int timeout = 30000, RequestTask **made = nullptr,
                bool urgent = false);
    void setServices(const QString &api);

    // Declared before the servers and so destroyed after them.
    std::unique_ptr<fakes::TestTls> m_tls;
    FakeHttpServer m_plain;
    FakeHttpServer m_secure;
};

void tst_Request::initTestCase()
{
    // Comes before any path is asked for: from here on QStandardPaths gives its test locations,
    // and the next lines delete files.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(SettingsUtil::settingsFilePath());
    QFile::remove(RequestResource::networkIniPath());
    m_tls = fakes::TestTls::create();
    QVERIFY(m_tls);
    // Makes the client accept certificates of this authority; untrustedPeerFails leaves this call
    // out for its own.
    m_tls->trust();
    QVERIFY(m_plain.start());
    m_secure.setTls(m_tls->certificate, m_tls->key);
    QVERIFY(m_secure.start());
    // Both handlers need the plain server's address, as /to-plain leads there from either one.
    // They capture it by value because this local ends with the function.
    const QString plainBase = m_plain.baseUrl();
    m_plain.setHandler([plainBase](const HttpRequest &r) { return serve(r, plainBase); });
    m_secure.setHandler([plainBase](const HttpRequest &r) { return serve(r, plainBase); });
}

void tst_Request::setServices(const QString &api)
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), api);
    settings.sync();
}

// Sends one request and waits for the answer and then for the task's deletion. The work is done on
// the manager's thread, but the waits keep the test's event loop turning, which delivers the
// signal.
Answer tst_Request::send(const QString &url, int method, int timeout, RequestTask **made, bool urgent)
{
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    RequestTask *task = manager->makeRequestTask();
    // Starts from the task's own struct because it carries what makeRequestTask() put there, such
    // as the headers. This is a copy, so setRequest() has to hand it back.
    IRequest::RequestStruct record = task->requestStruct();
    record.request.setUrl(QUrl(url));
    record.method = method;
    record.timeout = timeout;
    record.opaque = QStringLiteral("mine");
    task->setRequest(record);
    // Attached before addTask(), since the other thread could answer before a later spy is
    // listening.
    QSignalSpy spy(task, &RequestTask::finished);
    // Turns null when the task is deleted, so the end of this function can watch it go without
    // touching freed memory.
    QPointer<RequestTask> alive(task);
    if (made)
        *made = task;
    manager->addTask(task, urgent);
    Answer answer;
    // Ten seconds is less than the default request timeout of 30000 ms, so a test that wants to
    // see the timeout has to pass a smaller one.
    if (!spy.wait(10000) || spy.size() != 1)
        return answer;
    answer.state = spy.at(0).at(0).toInt();
    answer.code = spy.at(0).at(1).toInt();
    answer.data = spy.at(0).at(2).toByteArray();
    answer.opaque = spy.at(0).at(3);
    // The task goes away after its answer.
    if (!QTest::qWaitFor([&alive] { return !alive; }, 5000))
        answer.state = 999;
    return answer;
}

void tst_Request::answers_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("200") << true << "/api/v1/ok" << 0 << 1 << 200 << QByteArray("hello");
    QTest::newRow("200 plain loopback") << false << "/api/v1/ok" << 0 << 1 << 200 << QByteArray("hello");
    QTest::newRow("post") << true << "/api/v1/ok" << 1 << 1 << 200 << QByteArray("hello");
    // The route has the body "hello", but an answer to HEAD carries none.
    QTest::newRow("head") << true << "/api/v1/ok" << 2 << 1 << 200 << QByteArray();
    QTest::newRow("delete") << true << "/api/v1/ok" << 3 << 1 << 200 << QByteArray("hello");
    QTest::newRow("204") << true << "/nocontent" << 0 << 1 << 204 << QByteArray();
    QTest::newRow("206") << true << "/partial" << 0 << 1 << 206 << QByteArray("part");
    // Among the 2xx rows 200, 204 and 206 count as success and 201 does not; its body "made" is
    // withheld, like the body of the 500.
    QTest::newRow("201 fails") << true << "/created" << 0 << -1 << 201 << QByteArray();
    QTest::newRow("500") << true << "/error" << 0 << -1 << 500 << QByteArray();
    QTest::newRow("404") << true << "/missing" << 0 << -1 << 404 << QByteArray();
    QTest::newRow("dropped") << true << "/drop" << 0 << -1 << 0 << QByteArray();
    // The rows above use the method values 0 to 3; 7 is none of them and fails without an HTTP
    // status.
    QTest::newRow("method out of range") << true << "/api/v1/ok" << 7 << -1 << 0 << QByteArray();
}

void tst_Request::answers()
{
    QFETCH(bool, secure);
    QFETCH(QString, path);
    QFETCH(int, method);
    const Answer answer = send((secure ? m_secure : m_plain).baseUrl() + path, method);
    QTEST(answer.state, "state");
    QTEST(answer.code, "code");
    QTEST(answer.data, "data");
    QCOMPARE(answer.opaque.toString(), QStringLiteral("mine"));
}

void tst_Request::bodyBounds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("frameRead");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("state");
    const QString huge = QStringLiteral("/json/") + QString::number(IRequest::kMaxMemoryBody + 1024 * 1024);
    // A maxBytes of 0 sets no bound of the caller's own, but the built-in one still holds: the
    // huge rows pass 0 and end in -14.
    QTest::newRow("small JSON") << "/json/1000" << false << qint64(0) << 1;
    QTest::newRow("JSON past the memory bound") << huge << false << qint64(0) << -14;
    QTest::newRow("past the memory bound, no length") << huge + "/nolength" << false << qint64(0) << -14;
    QTest::newRow("read in frames, past the bound") << huge + "/nolength" << true << qint64(0) << -14;
    // The bound is inclusive: with maxBytes 4000 a body of exactly 4000 bytes passes, while 4001
    // ends in -14.
    QTest::newRow("within the caller's bound") << "/json/4000" << false << qint64(4000) << 1;
    QTest::newRow("past the caller's bound") << "/json/4001/nolength" << false << qint64(4000) << -14;
}

// A server's answer is never taken past its bound, whatever it announces.
void tst_Request::bodyBounds()
{
    QFETCH(QString, path);
    QFETCH(bool, frameRead);
    QFETCH(qint64, maxBytes);
    // Built by hand because send() has no way to set frameRead or maxBytes.
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    RequestTask *task = manager->makeRequestTask();
    IRequest::RequestStruct record = task->requestStruct();
    record.request.setUrl(QUrl(m_plain.baseUrl() + path));
    record.frameRead = frameRead;
    record.maxBytes = maxBytes;
    task->setRequest(record);
    QSignalSpy spy(task, &RequestTask::finished);
    manager->addTask(task);
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.size(), 1);
    QTEST(spy.at(0).at(0).toInt(), "state");
    // What was read before the bound is not handed over in part.
    if (spy.at(0).at(0).toInt() != 1)
        QVERIFY(spy.at(0).at(2).toByteArray().isEmpty());
}

void tst_Request::timeoutAndAbortAnswer()
{
    // 200 ms is far below the time send() waits, so the request's own timeout ends the stall.
    const Answer timedOut = send(m_secure.baseUrl() + QStringLiteral("/stall"), IRequest::Get, 200);
    QCOMPARE(timedOut.state, -11);
    QCOMPARE(timedOut.code, -11);
    QCOMPARE(timedOut.opaque.toString(), QStringLiteral("mine"));

    // Aborted once the server has it: answers -12, once.
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    RequestTask *task = manager->makeRequestTask();
    IRequest::RequestStruct record = task->requestStruct();
    record.request.setUrl(QUrl(m_secure.baseUrl() + QStringLiteral("/stall")));
    task->setRequest(record);
    QSignalSpy answers(task, &RequestTask::finished);
    // Waiting for the arrival makes this an abort of a running request, which answers; one still
    // in the queue answers nothing, as the next test shows.
    QSignalSpy arrived(&m_secure, &FakeHttpServer::requestArrived);
    manager->addTask(task);
    QVERIFY(arrived.wait(10000));
    task->abort();
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).at(0).toInt(), -12);
    QCOMPARE(answers.at(0).at(1).toInt(), -12);
}

void tst_Request::abortQueuedAnswersNothing()
{
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    // Holds the request thread so that the task is still queued when it is aborted.
    QSemaphore hold;
    holdRequestThread(manager.get(), &hold);
    RequestTask *queued = manager->makeRequestTask();
    IRequest::RequestStruct record = queued->requestStruct();
    record.request.setUrl(QUrl(m_plain.baseUrl() + QStringLiteral("/api/v1/ok")));
    queued->setRequest(record);
    QSignalSpy queuedAnswers(queued, &RequestTask::finished);
    const int before = m_plain.requests.size();
    manager->addTask(queued);
    queued->abort();
    hold.release();
    // A later request passes it: once that one is answered, the aborted one had its chance.
    QCOMPARE(send(m_plain.baseUrl() + QStringLiteral("/api/v1/ok")).state, 1);
    QCOMPARE(queuedAnswers.size(), 0);
    // Only the later request reached the server; with the aborted one it would be before + 2.
    QCOMPARE(m_plain.requests.size(), before + 1);
    // No answer came, and the task is still there, so the test deletes it itself.
    delete queued;
}

void tst_Request::urgentStartsFirst()
{
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    QStringList order;
    QMutex mutex;
    QSemaphore hold;
    // The thread is held while all four are added. Otherwise it could start "a" before "b" is in
    // the queue, and the order would depend on timing.
    holdRequestThread(manager.get(), &hold);
    QList<RecordingRequest *> requests;
    const QList<QPair<QString, bool>> added = {{"a", false}, {"b", true}, {"c", false}, {"d", true}};
    for (const auto &entry : added) {
        requests.append(new RecordingRequest(entry.first, &order, &mutex));
        manager->addTask(requests.last(), entry.second);
    }
    hold.release();
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            QMutexLocker lock(&mutex);
            return order.size();
        }(),
        4, 5000);
    // Urgent requests go to the front and the others to the back, so the queue grows as a; b a; b
    // a c; d b a c. Of two urgent ones the later therefore starts first.
    QCOMPARE(order, (QStringList{"d", "b", "a", "c"}));
    qDeleteAll(requests);
}

void tst_Request::headersFrozenAndOnlyToOwnService()
{
    // Makes the TLS server the own service; the plain server then plays the other host.
    setServices(m_secure.baseUrl());
    std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    resource->addRawHeaders({{QStringLiteral("Authorization"), QStringLiteral("token-one")}});
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    RequestTask *early = manager->makeRequestTask();
    // Changed after the task was made but before it is sent. The task still sends token-one,
    // because its headers are fixed in makeRequestTask().
    resource->addRawHeaders({{QStringLiteral("Authorization"), QStringLiteral("token-two")}});

    IRequest::RequestStruct record = early->requestStruct();
    record.request.setUrl(QUrl(m_secure.baseUrl() + QStringLiteral("/api/v1/ok")));
    early->setRequest(record);
    QSignalSpy spy(early, &RequestTask::finished);
    manager->addTask(early);
    QVERIFY(spy.wait(10000));
    HttpRequest seen = m_secure.requests.last();
    QCOMPARE(seen.header("authorization"), QByteArray("token-one"));
    QVERIFY(!seen.header("device-type").isEmpty());
    QCOMPARE(seen.header("content-type"), QByteArray("application/json"));

    // Another host, and the own service's redirect: neither gets the token or the device headers.
    QCOMPARE(send(m_plain.baseUrl() + QStringLiteral("/api/v1/ok")).state, 1);
    seen = m_plain.requests.last();
    QVERIFY(!seen.headers.contains("authorization"));
    QVERIFY(!seen.headers.contains("device-type"));
    // The redirect stays on the own service, yet the second request goes without the headers: they
    // belong to the first address and not to what it leads to.
    QCOMPARE(send(m_secure.baseUrl() + QStringLiteral("/redirect/1")).state, 1);
    seen = m_secure.requests.last();
    QCOMPARE(seen.path(), QStringLiteral("/redirect/0"));
    QVERIFY(!seen.headers.contains("authorization"));
    QVERIFY(!seen.headers.contains("content-type"));

    // The resource and the settings file are shared with later tests, so the token and the service
    // address are overwritten with empty values.
    resource->addRawHeaders({{QStringLiteral("Authorization"), QString()}});
    setServices(QString());
}

void tst_Request::redirects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("five, relative") << "/redirect/5" << 1 << QByteArray("end");
    // Would need a sixth hop, one more than is followed, so the request fails instead of returning
    // the last redirect.
    QTest::newRow("six") << "/redirect/6" << -1 << QByteArray();
    QTest::newRow("https to http") << "/to-plain" << -1 << QByteArray();
}

void tst_Request::redirects()
{
    QFETCH(QString, path);
    const int plainBefore = m_plain.requests.size();
    const Answer answer = send(m_secure.baseUrl() + path);
    QTEST(answer.state, "state");
    QTEST(answer.data, "data");
    // For /to-plain this shows that the http address was not even asked, rather than asked and its
    // answer dropped.
    QCOMPARE(m_plain.requests.size(), plainBefore);
}

void tst_Request::refusedAddresses_data()
{
    QTest::addColumn<QString>("url");
    // A path with no base in front of it has neither scheme nor host.
    QTest::newRow("unset base") << QStringLiteral("/api/v1/ok");
    QTest::newRow("plain http by name") << QStringLiteral("http://localhost:%1/api/v1/ok");
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1:%1/api/v1/ok");
}

void tst_Request::refusedAddresses()
{
    QFETCH(QString, url);
    // The first row has no place marker, and arg() warns when it finds nothing to replace.
    if (url.contains(QLatin1String("%1")))
        url = url.arg(m_plain.serverPort());
    const int before = m_plain.requests.size();
    const Answer answer = send(url);
    QCOMPARE(answer.state, -1);
    QCOMPARE(answer.code, 0);
    QCOMPARE(m_plain.requests.size(), before);
}

void tst_Request::untrustedPeerFails()
{
    // A second authority nobody trusts: verification stays on.
    std::unique_ptr<fakes::TestTls> stranger = fakes::TestTls::create();
    QVERIFY(stranger);
    FakeHttpServer server;
    server.setTls(stranger->certificate, stranger->key);
    // The server would answer if asked, so the empty request list below shows that the connection
    // ended before any HTTP request was read.
    server.setHandler([](const HttpRequest &) { return HttpResponse(); });
    QVERIFY(server.start());
    const Answer answer = send(server.baseUrl() + QStringLiteral("/api/v1/ok"));
    QCOMPARE(answer.state, -1);
    QVERIFY(server.requests.isEmpty());
}

void tst_Request::releaseStopsEverything()
{
    // A manager of its own, because one that has been released takes no more work and the
    // singleton is shared.
    auto manager = std::make_unique<RequestManager>();
    auto make = [&](const QString &path) {
        RequestTask *task = manager->makeRequestTask();
        IRequest::RequestStruct record = task->requestStruct();
        record.request.setUrl(QUrl(m_plain.baseUrl() + path));
        task->setRequest(record);
        return task;
    };
    // Three tasks meet the shut-down: this one is running, the second is queued and the third is
    // added after release().
    RequestTask *running = make(QStringLiteral("/stall"));
    QSignalSpy runningAnswers(running, &RequestTask::finished);
    QSignalSpy arrived(&m_plain, &FakeHttpServer::requestArrived);
    manager->addTask(running);
    QVERIFY(arrived.wait(10000));

    // The request thread is held until the shut-down has begun, so the second request is still queued then.
    QMetaObject::invokeMethod(
        manager.get(),
        [] {
            while (!QThread::currentThread()->isInterruptionRequested())
                QThread::yieldCurrentThread();
        },
        Qt::QueuedConnection);
    // Neither this task nor the late one is answered, but both are still deleted, so they are
    // watched through QPointer.
    QPointer<RequestTask> queued = make(QStringLiteral("/api/v1/ok"));
    QSignalSpy queuedAnswers(queued.data(), &RequestTask::finished);
    manager->addTask(queued);
    QVERIFY(manager->release());

    QPointer<RequestTask> late = make(QStringLiteral("/api/v1/ok"));
    QSignalSpy lateAnswers(late.data(), &RequestTask::finished);
    manager->addTask(late);

    QTRY_COMPARE_WITH_TIMEOUT(runningAnswers.size(), 1, 5000);
    QCOMPARE(runningAnswers.at(0).at(0).toInt(), -12);
    QTRY_VERIFY_WITH_TIMEOUT(!queued && !late, 5000);
    QCOMPARE(queuedAnswers.size(), 0);
    QCOMPARE(lateAnswers.size(), 0);
}

void tst_Request::environment_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("test");
    QTest::addColumn<QString>("api");

    QTest::newRow("no file") << QByteArray() << false << "https://api.example";
    // Of the values tried, only TEST selects the test address; "produce", an empty value and a
    // missing file give the normal one.
    QTest::newRow("TEST") << QByteArray("env=TEST\n") << true << "https://test.example";
    QTest::newRow("produce") << QByteArray("env=produce\n") << false << "https://api.example";
    QTest::newRow("empty") << QByteArray("env=\n") << false << "https://api.example";
}

void tst_Request::environment()
{
    QFETCH(QByteArray, ini);
    QFile::remove(RequestResource::networkIniPath());
    if (!ini.isEmpty()) {
        // Closed and so flushed at the end of this block, before the RequestResource below is
        // built.
        QFile file(RequestResource::networkIniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + ini);
    }
    {
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Services/ApiUrl"), QStringLiteral("https://api.example/"));
        settings.setValue(QStringLiteral("Services/ApiTestUrl"), QStringLiteral("https://test.example"));
    }
    RequestResource resource;
    QTEST(resource.isTestEnvironment(), "test");
    QTEST(resource.apiUrl(), "api");

    // The hidden page's first visit switches to test only when there is no file yet.
    const bool hadFile = QFile::exists(RequestResource::networkIniPath());
    const bool before = resource.isTestEnvironment();
    resource.generateTestFile();
    // In the "no file" row the result turns true. The other three rows have a file and keep their
    // value, for instance false for "produce".
    QCOMPARE(resource.isTestEnvironment(), hadFile ? before : true);
    // A second object agrees, so the choice is kept in the file and not just in memory.
    QCOMPARE(RequestResource().isTestEnvironment(), resource.isTestEnvironment());

    QFile::remove(RequestResource::networkIniPath());
    setServices(QString());
    QSettings(SettingsUtil::settingsFilePath(), QSettings::IniFormat).remove(QStringLiteral("Services/ApiTestUrl"));
}

void tst_Request::formatUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no query") << "https://h/a" << QStringList() << "https://h/a";
    QTest::newRow("sorted") << "https://h/a" << QStringList{"size", "10", "file_id", "x"}
                            << "https://h/a?file_id=x&size=10";
    // The & becomes %26 so that it does not start a new parameter, and é becomes its two UTF-8
    // bytes; ~ stays as it is.
    QTest::newRow("encoded") << "https://h/a" << QStringList{"q", "a b&c~é"} << "https://h/a?q=a%20b%26c~%C3%A9";
}

void tst_Request::formatUrl()
{
    QFETCH(QString, url);
    QFETCH(QStringList, pairs);
    QMap<QString, QString> query;
    // Keys and values alternate in the list; QMap then orders them by key, which puts file_id
    // before size.
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        query.insert(pairs.at(i), pairs.at(i + 1));
    QTEST(RequestResource::formatUrl(url, query), "expected");
}

void tst_Request::urlKey_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    // The query is dropped in both rows. The api path loses its scheme and host as well, while the
    // other address keeps them.
    QTest::newRow("api with query") << "https://h/api/v1/cloud/recent/files?size=1"
                                    << "/api/v1/cloud/recent/files";
    QTest::newRow("no api") << "https://h/file.bin?sig=x"
                            << "https://h/file.bin";
}

void tst_Request::urlKey()
{
    QFETCH(QString, url);
    QTEST(RequestUtil::urlKeyOf(QUrl(url)), "key");
}

void tst_Request::cleanupTestCase()
{
    // Stops the shared manager, and checks that this worked, before the instance is destroyed.
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

VYX_TEST_MAIN(tst_Request)
#include "tst_request.moc"
