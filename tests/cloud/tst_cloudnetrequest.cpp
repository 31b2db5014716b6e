/*
 * Sends cloud requests through CloudNetRequest to a fake service and compares what arrives there,
 * byte for byte, with the expected route, query and body. The fake has to be started first,
 * because its address goes into the settings file that the requests are routed by. One helper
 * turns a row's name into a request task, another runs the event loop until that task finishes and
 * packs the signal's arguments into an Answer. Cues and recorded requests are emptied before each
 * row, so a row counts just its own traffic. The remaining tests cue errors, odd bodies, a dropped
 * connection and a stalled one on a single route and check how the task ends.
 */
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "cloud/cloudnetrequest.h"
#include "fakes/fakecloudservice.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "services/network/requesttask.h"
#include "support/testmain.h"

#include <QJsonDocument>
#include <QSettings>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using fakes::FakeAccountService;
using fakes::FakeCloudService;
using fakes::HttpRequest;

namespace {

// What one finished task delivered. The default state of 0 is expected by no row, so a task that
// was missing, silent or finished twice fails the state comparison instead of passing unnoticed.
struct Answer
{
    int state = 0;
    QByteArray body;
    // The caller data handed back with the answer: a CloudFilePropInfo after updateStar, an
    // OperateCloudFileStruct after getCloudFileUrl.
    QVariant opaque;
};

// Holds values that are awkward to send: quotes and a backslash that JSON must escape, a letter
// outside ASCII, a path with spaces and an ampersand. The expected bodies in
// callsReachTheirRoute_data spell these values out, so a change here needs the same change there.
CloudFilePropInfo sampleRecord()
{
    CloudFilePropInfo info;
    info.id = 77;
    info.fileId = QStringLiteral("f9");
    info.fileShowName = QStringLiteral("Q3 \"final\" \\ {draft} Übersicht.pdf");
    info.fileCloudPath = QStringLiteral("/A & B/");
    info.fileHash = QStringLiteral("5d41402abc4b2a76b9719d911017c592");
    // Larger than 4294967295, so a size that passed through a 32-bit integer would arrive as a
    // different number.
    info.localProp.fileSize = 5000000000LL;
    info.totalPage = 12;
    info.starred = true;
    info.viewSnapshot.page = 4;
    info.viewSnapshot.scale = 1.5;
    info.viewSnapshot.viewType = 3;
    return info;
}

} // namespace

class tst_CloudNetRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void callsReachTheirRoute_data();
    void callsReachTheirRoute();
    void bodiesReadBackExactly();
    void failuresAnswerOnce_data();
    void failuresAnswerOnce();
    void silentServiceTimesOutOnce();

private:
    RequestTask *call(const QString &name);
    Answer wait(RequestTask *task);

    // Declared before m_cloud, which takes its address while being constructed; members are built
    // in the order they are declared.
    FakeAccountService m_api;
    FakeCloudService m_cloud{&m_api};
    CloudNetRequest m_request;
};

void tst_CloudNetRequest::initTestCase()
{
    // Comes before any path is asked for, because test mode changes the writable locations that
    // QStandardPaths reports from then on.
    QStandardPaths::setTestModeEnabled(true);
    registerCloudMetaTypes();
    QFile::remove(RequestResource::networkIniPath());
    QVERIFY(m_api.start());
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), m_api.baseUrl());
    // Writes the address to disk at once, so that code opening the same file through its own
    // QSettings reads the fake's address.
    settings.sync();
    // The same value is looked for in the authorization header of every row of
    // callsReachTheirRoute.
    Singleton<RequestResource>::instance()->addRawHeaders({{QStringLiteral("Authorization"), QStringLiteral("Bearer t-1")}});
}

void tst_CloudNetRequest::cleanupTestCase()
{
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

// Qt Test runs this before each test function and each data row. Without the cleared request list,
// the check for exactly one request would fail from the second row on.
void tst_CloudNetRequest::init()
{
    m_api.clearCues();
    m_cloud.clearCues();
    m_cloud.problems.clear();
    m_api.server().requests.clear();
}

// Maps a row's name to the call under test, with fixed arguments that the expected targets and
// bodies rely on. An unknown name gives a null task, which wait() turns into an Answer with state
// 0, so a mistyped row fails without a crash.
RequestTask *tst_CloudNetRequest::call(const QString &name)
{
    const CloudFilePropInfo info = sampleRecord();
    RenameCloudFileStruct rename;
    rename.fileInfo = info;
    rename.newName = QStringLiteral("new name.pdf");
    if (name == QLatin1String("getDirectoryFile"))
        return m_request.getDirectoryFile(QStringLiteral("/My Docs/a&b=c#d/"), QStringLiteral("d1"), true);
    if (name == QLatin1String("createDirectory"))
        return m_request.createDirectory(QStringLiteral("/"), QStringLiteral("New \"folder\""), QString());
    if (name == QLatin1String("modifyDirectoryName"))
        return m_request.modifyDirectoryName(rename);
    if (name == QLatin1String("modifyFileName"))
        return m_request.modifyFileName(rename);
    if (name == QLatin1String("uploadCheck"))
        return m_request.uploadCheck(info);
    if (name == QLatin1String("uploadDone"))
        return m_request.uploadDone(info, 1);
    if (name == QLatin1String("getCloudFileUrl"))
        return m_request.getCloudFileUrl(info, QStringLiteral("/tmp/target"));
    if (name == QLatin1String("updateStar"))
        return m_request.updateStar(info);
    if (name == QLatin1String("deleteFile"))
        return m_request.deleteFile(info);
    if (name == QLatin1String("deleteFolder"))
        return m_request.deleteFolder(info);
    if (name == QLatin1String("getRecentRecord"))
        return m_request.getRecentRecord();
    if (name == QLatin1String("reportRecentRecord"))
        return m_request.reportRecentRecord(info);
    if (name == QLatin1String("removeRecentRecord"))
        return m_request.removeRecentRecord(info);
    if (name == QLatin1String("getStarList"))
        return m_request.getStarList();
    return nullptr;
}

// Attaches the spy after the request was made, so it relies on finished being emitted later, from
// the event loop. No signal within ten seconds, or more than one by the time the wait ends, gives
// the default Answer.
Answer tst_CloudNetRequest::wait(RequestTask *task)
{
    Answer answer;
    if (!task)
        return answer;
    QSignalSpy spy(task, &RequestTask::finished);
    if (!spy.wait(10000) || spy.size() != 1)
        return answer;
    answer.state = spy.at(0).at(0).toInt();
    answer.body = spy.at(0).at(2).toByteArray();
    answer.opaque = spy.at(0).at(3);
    return answer;
}

void tst_CloudNetRequest::callsReachTheirRoute_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body"); // exact bytes; empty for GET
    // The folder "/My Docs/a&b=c#d/" must be fully encoded: a bare & or = would split the query
    // and a bare # would end it. They are expected as %26, %3D and %23, the space as %20 and the
    // slashes as %2F.
    QTest::newRow("folder listing")
        << "getDirectoryFile"
        << QByteArray("/api/v1/cloud/folder/directory/get-directory-children?current=1&file_dir=%2FMy%20Docs%2Fa%26b%3Dc%23d%2F&file_id=d1&is_all=1&page_size=-1")
        << QByteArray();
    QTest::newRow("folder creation") << "createDirectory" << QByteArray("/api/v1/cloud/folder/create")
                                     << QByteArray(R"({"dir":"/","folder_name":"New \"folder\"","parent_id":""})");
    QTest::newRow("folder rename")
        << "modifyDirectoryName" << QByteArray("/api/v1/cloud/folder/rename")
        << QByteArray(R"({"file_dir":"/A & B/","file_id":"f9","new_name":"new name.pdf","old_name":"Q3 \"final\" \\ {draft} Übersicht.pdf"})");
    QTest::newRow("file rename")
        << "modifyFileName" << QByteArray("/api/v1/cloud/file/rename")
        << QByteArray(R"({"file_dir":"/A & B/","file_id":"f9","new_name":"new name.pdf","old_name":"Q3 \"final\" \\ {draft} Übersicht.pdf"})");
    // The keys of this body are not in alphabetical order as in the other rows. The comparison
    // covers the whole text, so their order is pinned as well.
    QTest::newRow("upload check")
        << "uploadCheck" << QByteArray("/api/v1/cloud/file/upload-check")
        << QByteArray(R"({"file_size":5000000000,"file_name":"Q3 \"final\" \\ {draft} Übersicht.pdf","file_hash":"5d41402abc4b2a76b9719d911017c592","file_id":"f9","file_page":12,"file_path":"/A & B/"})");
    QTest::newRow("upload done") << "uploadDone" << QByteArray("/api/v1/cloud/file/upload")
                                 << QByteArray(R"({"file_id":"f9","success":1})");
    // The target folder given to getCloudFileUrl does not appear in the query; it stays on the
    // client's side.
    QTest::newRow("access link") << "getCloudFileUrl"
                                 << QByteArray("/api/v1/cloud/file/temporary/get-access-link?category=2&file_id=f9")
                                 << QByteArray();
    // A starred record is sent as 2, an unstarred one as 1, which bodiesReadBackExactly checks.
    QTest::newRow("star") << "updateStar" << QByteArray("/api/v1/cloud/file/update_started")
                          << QByteArray(R"({"file_id":"f9","stared":2})");
    QTest::newRow("file deletion") << "deleteFile" << QByteArray("/api/v1/cloud/file/del-files")
                                   << QByteArray(R"({"file_ids":["f9"]})");
    QTest::newRow("folder deletion") << "deleteFolder" << QByteArray("/api/v1/cloud/folder/del-folder")
                                     << QByteArray(R"({"file_ids":["f9"]})");
    QTest::newRow("recent list") << "getRecentRecord" << QByteArray("/api/v1/cloud/recent/files?current=1&page_size=200")
                                 << QByteArray();
    // The view type 3 goes out as the text "3", while page and scale stay numbers.
    QTest::newRow("reading progress") << "reportRecentRecord" << QByteArray("/api/v1/cloud/file/upload-progress")
                                      << QByteArray(R"({"current_page":4,"file_id":"f9","read_mode":"3","zoom_scale":1.5})");
    // Removal from the recent list goes by the record's numeric id, 77, and not by the file id
    // "f9" that the deletions use.
    QTest::newRow("recent removal") << "removeRecentRecord" << QByteArray("/api/v1/cloud/recent/del-files")
                                    << QByteArray(R"({"ids":[77]})");
    QTest::newRow("starred list") << "getStarList" << QByteArray("/api/v1/cloud/file/started_list?current=1&page_size=-1")
                                  << QByteArray();
}

void tst_CloudNetRequest::callsReachTheirRoute()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    const Answer answer = wait(call(name));
    QCOMPARE(answer.state, 1);
    // A request that was repeated or sent in addition would make this 2.
    QCOMPARE(m_api.server().requests.size(), 1);
    const HttpRequest &request = m_api.server().requests.first();
    QCOMPARE(request.target, target);
    QCOMPARE(QString::fromUtf8(request.body), QString::fromUtf8(body));
    // The empty body column doubles as the mark of a GET row.
    QCOMPARE(request.method, body.isEmpty() ? QByteArray("GET") : QByteArray("POST"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer t-1"));
    QVERIFY2(m_cloud.problems.isEmpty(), qPrintable(m_cloud.problems.join(QLatin1Char('\n'))));
}

// Parses the sent bodies instead of comparing text, and checks the caller data that comes back.
void tst_CloudNetRequest::bodiesReadBackExactly()
{
    // The caller data comes back unchanged; names with quotes, backslashes and non-ASCII letters survive the body.
    CloudFilePropInfo info = sampleRecord();
    info.starred = false;
    Answer answer = wait(m_request.updateStar(info));
    QCOMPARE(QJsonDocument::fromJson(m_api.server().requests.last().body).object().value("stared").toInt(), 1);
    QCOMPARE(answer.opaque.value<CloudFilePropInfo>().fileShowName, info.fileShowName);
    answer = wait(m_request.uploadCheck(sampleRecord()));
    const QJsonObject sent = QJsonDocument::fromJson(m_api.server().requests.last().body).object();
    QCOMPARE(sent.value("file_name").toString(), sampleRecord().fileShowName);
    // toInteger reads 64 bits; toInt would give its default for 5000000000.
    QCOMPARE(sent.value("file_size").toInteger(), 5000000000LL);
    answer = wait(m_request.getCloudFileUrl(sampleRecord(), QString()));
    QCOMPARE(m_api.server().requests.last().target,
             QByteArray("/api/v1/cloud/file/temporary/get-access-link?category=2&file_id=f9"));
    // An empty target folder comes back as an empty string, and the request is the same as with a
    // folder.
    QCOMPARE(answer.opaque.value<OperateCloudFileStruct>().data.toString(), QString());
}

// The state tells whether an HTTP answer came through, not whether its content is good. A refusal
// code, a page that is not JSON and an empty body all end with 1 and pass their bytes on
// unchanged; HTTP 500 and a dropped connection end with -1 and no body.
void tst_CloudNetRequest::failuresAnswerOnce_data()
{
    QTest::addColumn<QString>("cue");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("service code") << "600602" << 1 << QByteArray(R"({"code":600602,"msg":"refused"})");
    QTest::newRow("http 500") << "500" << -1 << QByteArray();
    QTest::newRow("not json") << "html" << 1 << QByteArray("<html>busy</html>");
    QTest::newRow("empty") << "empty" << 1 << QByteArray();
    QTest::newRow("dropped") << "drop" << -1 << QByteArray();
}

// Sets one cue on the recent list's route and makes a single call. The service's answers are cued
// on m_cloud, the dropped connection on m_api.
void tst_CloudNetRequest::failuresAnswerOnce()
{
    QFETCH(QString, cue);
    QFETCH(int, state);
    QFETCH(QByteArray, body);
    const QString path = QStringLiteral("/api/v1/cloud/recent/files");
    if (cue == QLatin1String("600602"))
        m_cloud.setCode(path, 600602);
    else if (cue == QLatin1String("500"))
        m_cloud.setCue(path, FakeCloudService::Status500);
    else if (cue == QLatin1String("html"))
        m_cloud.setCue(path, FakeCloudService::NotJson);
    else if (cue == QLatin1String("empty"))
        m_cloud.setCue(path, FakeCloudService::Empty);
    else
        m_api.setCue(path, FakeAccountService::Drop);
    const Answer answer = wait(m_request.getRecentRecord());
    QCOMPARE(answer.state, state);
    QCOMPARE(answer.body, body);
}

void tst_CloudNetRequest::silentServiceTimesOutOnce()
{
    // The service takes the request and never answers: the layer's own 30 s limit ends it, with one failure.
    m_api.setCue(QStringLiteral("/api/v1/cloud/recent/files"), FakeAccountService::Stall);
    RequestTask *task = m_request.getRecentRecord();
    QVERIFY(task);
    QSignalSpy spy(task, &RequestTask::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(spy.wait(120000));
    // The lower bound sits two seconds under the 30 s limit, so a request that ended early for
    // another reason fails here; the 120 s wait above leaves a slow machine plenty of room.
    QVERIFY2(clock.elapsed() > 28000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), -11); // the request layer's time-out, not a transport failure
    QVERIFY(spy.at(0).at(2).toByteArray().isEmpty());
    // One arrival in total: the request is not sent again after its time-out.
    QCOMPARE(m_api.paths().count(QStringLiteral("/api/v1/cloud/recent/files")), 1);
}

VYX_TEST_GUILESS_MAIN(tst_CloudNetRequest)
#include "tst_cloudnetrequest.moc"
