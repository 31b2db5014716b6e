/*
 * Runs whole uploads and downloads through a real CloudManager and its backend, against a fake
 * service, a fake object store for the parts and a second fake host for the access links. An
 * upload is checked with the service, which names the file, then sent to the store in parts and
 * confirmed; a download asks for a link and fetches from the link host. Signals, notices, requests
 * and files on disk are compared at the end of each path. A fresh manager is built for each test,
 * while the fakes, the workspace and the SerializeConfig records carry over. Stalling the store
 * holds a transfer at a known point, and destroying the manager stands for quitting the program.
 */
#include "app/pdfcommon.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/cloudservicebackend.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "fakes/fakecloudservice.h"
#include "fakes/fakeobjectstore.h"
#include "services/account/userrightscenter.h"
#include "support/folderopens.h"
#include "support/testmain.h"
#include "widgets/processingwithcancel.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"

#include <keychain/secretstore.h>

#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using fakes::FakeCloudService;

namespace {

// The first request of an upload; cueing a failure here stops the upload before the store sees
// anything of it.
const QString kCheckPath = QStringLiteral("/api/v1/cloud/file/upload-check");

// Returns a marker instead of an empty array for a file that cannot be opened, so a missing file
// never compares equal to empty content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_CloudUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void uploadEndsConfirmed();
    void refusedChecksFail_data();
    void refusedChecksFail();
    void serviceNamesThatClimbTouchNothing_data();
    void serviceNamesThatClimbTouchNothing();
    void downloadTakesItsName_data();
    void downloadTakesItsName();
    void unsavableDownloadIsReported();
    void signedLinkKeepsItsQuery();
    void twoQuickOpensDownloadOnce();
    void cancelledDownloadLeavesNothing();
    void waitForUploadsEndsWithThem_data();
    void waitForUploadsEndsWithThem();
    void signOutWaitsOnlyForWhatTheClosesSaved_data();
    void signOutWaitsOnlyForWhatTheClosesSaved();
    void signOutOrQuitPausesTheUpload_data();
    void signOutOrQuitPausesTheUpload();
    void quitKeepsTheSavedEditForTheNextStart();
    void failedNewVersionStaysThatFiles();
    void copyNotTheRecordedVersionIsDownloaded_data();
    void copyNotTheRecordedVersionIsDownloaded();
    void retryReplacesTheFailedUpload_data();
    void retryReplacesTheFailedUpload();

private:
    QString writeLocal(const QString &name, const QByteArray &data);

    // Declared before m_cloud, which takes its address while being constructed.
    fakes::FakeAccountService m_api;
    FakeCloudService m_cloud{&m_api};
    fakes::FakeObjectStore m_store;
    fakes::FakeObjectStore m_linkHost; // serves access links
    QStringList m_opened;
    QTemporaryDir m_storeDir;
    QTemporaryDir m_local;
    std::unique_ptr<CloudManager> m_manager;
    // Points into the backend that m_manager owns, so it is valid only until the manager is reset;
    // init() sets it again.
    CloudServiceBackend *m_backend = nullptr;
    // The kinds of notice the backend raised, in order; the text that comes with a kind is
    // ignored.
    QStringList m_notices;
};

void tst_CloudUpload::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Files and records of an earlier run would otherwise be taken for transfers to resume or
    // copies already present.
    QDir(CloudPredefine::workSpaceDir()).removeRecursively();
    QFile::remove(RequestResource::networkIniPath());
    PdfCommon::setSecretStoreFactory(
        [](const QString &) { return std::make_unique<vyxkeychain::MemorySecretStore>(); });
    QVERIFY(m_api.start());
    // The store gets the bucket and keys of the fake service, so that both sides of an upload
    // agree on them.
    m_store.enableUploads(m_cloud.bucket, m_cloud.accessKeyId, m_cloud.accessKeySecret, m_storeDir.path());
    QVERIFY(m_store.start());
    // Read after start(), like the link host's address below: the service passes these addresses
    // on, so the hosts must be up before they are stored.
    m_cloud.storeEndpoint = m_store.baseUrl();
    QVERIFY(m_linkHost.start());
    m_cloud.linkBase = m_linkHost.baseUrl() + QStringLiteral("/bucket");
    // Records the path instead of opening a file; the tests read from m_opened what would have
    // been opened and how often.
    CloudServiceBackend::setFileOpener([this](const QString &path) { m_opened.append(path); });
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), m_api.baseUrl());
    settings.sync();
    Singleton<RequestResource>::instance()->addRawHeaders({{QStringLiteral("Authorization"), QStringLiteral("Bearer t-1")}});
}

void tst_CloudUpload::cleanupTestCase()
{
    // The manager goes before the RequestManager is released and destroyed, so nothing is left
    // that could still start a request.
    m_manager.reset();
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

// Builds a manager with its backend as a program start does; quitKeepsTheSavedEditForTheNextStart
// also calls it by hand for a second start within one test.
void tst_CloudUpload::init()
{
    m_manager = std::make_unique<CloudManager>();
    auto backend = std::make_unique<CloudServiceBackend>();
    // Taken before the move below, after which the unique_ptr here is empty.
    m_backend = backend.get();
    m_backend->setNotice([this](const QString &kind, const QString &) { m_notices.append(kind); });
    m_manager->setBackend(std::move(backend));
    m_notices.clear();
    m_opened.clear();
    m_cloud.clearCues();
    m_cloud.problems.clear();
}

// Puts the fakes back here and not at the end of the test bodies, because a failing check leaves a
// body early and a store still stalled would hang the next upload.
void tst_CloudUpload::cleanup()
{
    m_store.stallParts = false;
    m_store.failPart = 0;
    m_cloud.nextFileId.clear();
    // Already null after the tests that quit; resetting it again does nothing.
    m_manager.reset();
}

// Gives an empty path when the file cannot be written completely. A file of the same name is
// overwritten, so rows that share a name start from fresh content.
QString tst_CloudUpload::writeLocal(const QString &name, const QByteArray &data)
{
    const QString path = m_local.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

// Follows one upload to the end: the tab is bound to the record, signalFileId pairs the local path
// with the new id, and fileUploadDone carries the final record, from which the folder of the local
// copy is read.
void tst_CloudUpload::uploadEndsConfirmed()
{
    const QByteArray data = QByteArray(3 * 1024 * 1024, 'p') + "%%EOF";
    const QString local = writeLocal(QStringLiteral("Report 1.pdf"), data);
    QSignalSpy bound(m_manager.get(), &CloudManager::bindTabFile);
    QSignalSpy done(m_manager.get(), &CloudManager::fileUploadDone);
    QSignalSpy ids(m_manager.get(), &CloudManager::signalFileId);
    m_manager->uploadFile(local, QStringLiteral("/"), QString());
    QVERIFY(done.wait(20000));
    const CloudFilePropInfo record = done.at(0).at(0).value<CloudFilePropInfo>();
    QVERIFY(CloudPredefine::isValidFileId(record.fileId));
    QCOMPARE(bound.size(), 1);
    QCOMPARE(ids.at(0).at(0).toString(), local);
    QCOMPARE(ids.at(0).at(1).toString(), record.fileId);
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("Report 1.pdf"))) == data);
    // The snapshot became the cloud file's local copy; the service knows the upload is complete.
    QVERIFY(readAll(record.localDir + record.fileShowName) == data);
    QCOMPARE(QDir(record.localDir).entryList({QStringLiteral("temp_*")}, QDir::Files), QStringList());
    // The fake keeps a "pending" key on an entry until the upload is confirmed, so reaching the
    // store alone would not pass.
    QVERIFY(!m_cloud.entries.value(record.fileId).contains(QLatin1String("pending")));
    QCOMPARE(m_backend->checksInFlight(), 0);
    QVERIFY2(m_cloud.problems.isEmpty(), qPrintable(m_cloud.problems.join(QLatin1Char('\n'))));
}

// An empty notice means that the upload must fail without telling the user anything: the case for
// a code with no message of its own and for an answer that is not JSON.
void tst_CloudUpload::refusedChecksFail_data()
{
    QTest::addColumn<int>("code"); // -1: HTTP 500, -2: no JSON
    QTest::addColumn<QString>("notice");
    QTest::newRow("service unavailable") << 600602 << "service";
    QTest::newRow("file too large") << 600603 << "size";
    QTest::newRow("no space left") << 600604 << "space";
    QTest::newRow("other code") << 600777 << "";
    QTest::newRow("request failed") << -1 << "network";
    QTest::newRow("not json") << -2 << "";
}

// However the check is refused, the upload must end with exactly one failed result and no check
// left in flight.
void tst_CloudUpload::refusedChecksFail()
{
    QFETCH(int, code);
    QFETCH(QString, notice);
    if (code == -1)
        m_cloud.setCue(kCheckPath, FakeCloudService::Status500);
    else if (code == -2)
        m_cloud.setCue(kCheckPath, FakeCloudService::NotJson);
    else
        m_cloud.setCode(kCheckPath, code);
    const QString local = writeLocal(QStringLiteral("refused.pdf"), "%PDF-1.4 tiny");
    QSignalSpy results(m_manager.get(), &CloudManager::fileOssUploadResult);
    m_manager->uploadFile(local, QStringLiteral("/"), QString());
    QVERIFY(results.wait(10000));
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.at(0).at(0).toBool());
    QCOMPARE(m_notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    QCOMPARE(m_backend->checksInFlight(), 0);
    // The queued file stays listed as failed, without an id.
    bool listed = false;
    // The rows share one local path and the list outlives a row; the last matching record decides.
    for (const CloudFilePropInfo &waiting : Singleton<SerializeConfig>::instance()->loadWaitUploadFile())
        if (waiting.localProp.filePath == local)
            listed = waiting.transportStatus == 3 && waiting.fileId.isEmpty();
    QVERIFY(listed);
}

void tst_CloudUpload::serviceNamesThatClimbTouchNothing_data()
{
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("file id climbs") << "../x" << "a.pdf";
    QTest::newRow("name climbs") << "f77" << "../../a.pdf";
}

// The check answers with success but with an id or name that leads out of the workspace. The
// upload must fail before a tab is bound and before anything is written.
void tst_CloudUpload::serviceNamesThatClimbTouchNothing()
{
    QFETCH(QString, fileId);
    QFETCH(QString, fileName);
    const QString cloudRoot = QDir(CloudPredefine::workSpaceDir()).absolutePath();
    // Lists the folder above the cloud root, where "f77/../../a.pdf" would end up: one step back
    // to the root, one more to its parent.
    const QStringList before = QDir(cloudRoot + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    m_cloud.setBody(kCheckPath, QJsonDocument(QJsonObject{{"code", 200},
                                                          {"data", QJsonObject{{"token", "00"},
                                                                               {"key", m_cloud.tokenKey},
                                                                               {"file_id", fileId},
                                                                               {"file_path", "/"},
                                                                               {"file_name", fileName}}}})
                                    .toJson(QJsonDocument::Compact));
    const QString local = writeLocal(QStringLiteral("climb.pdf"), "%PDF-1.4 tiny");
    QSignalSpy results(m_manager.get(), &CloudManager::fileOssUploadResult);
    QSignalSpy bound(m_manager.get(), &CloudManager::bindTabFile);
    m_manager->uploadFile(local, QStringLiteral("/"), QString());
    QVERIFY(results.wait(10000));
    QVERIFY(!results.at(0).at(0).toBool());
    QCOMPARE(bound.size(), 0);
    QCOMPARE(QDir(cloudRoot + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Seen from the folder of the transfer records, ".records/../x" is "x" directly in the cloud
    // root, which the listing of the parent folder would not show.
    QVERIFY(!QFile::exists(cloudRoot + QStringLiteral("/x")));
}

// Each row sets up a target folder and names the file that must be there afterwards. A workspace
// copy replaces an older one of its name; a chosen folder keeps what it has and the download takes
// a free name.
void tst_CloudUpload::downloadTakesItsName_data()
{
    QTest::addColumn<QString>("name"); // in the cloud
    QTest::addColumn<bool>("chosenFolder");
    QTest::addColumn<QStringList>("present"); // names already in the target folder
    QTest::addColumn<bool>("crcMatches");
    QTest::addColumn<QString>("expected");    // empty: the download failed and left nothing
    const QString q = QStringLiteral("q.v2.pdf");
    QTest::newRow("workspace, first copy") << q << false << QStringList() << true << q;
    QTest::newRow("workspace, older copy replaced") << q << false << QStringList{q} << true << q;
    // "q.v2.pdf" and "q.v2(1).pdf" are taken, so the counter reaches 2. It stands before the last
    // extension, and the dot inside the name is left alone.
    QTest::newRow("chosen folder, next free name") << q << true << QStringList{q, "q.v2(1).pdf"} << true << "q.v2(2).pdf";
    QTest::newRow("CRC-64 differs") << q << false << QStringList() << false << "";
    // Names past the 255 bytes a file system takes are shortened before their extension, on whole characters.
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".pdf");
    QTest::newRow("name past 255 bytes") << longName << false << QStringList() << true
                                         << QString(251, QLatin1Char('n')) + QStringLiteral(".pdf");
    const QString accented = QString(200, QChar(0xe9)) + QStringLiteral(".pdf");
    // 125 letters of two bytes and ".pdf" make 254 bytes; one more letter would make 256.
    QTest::newRow("two-byte characters past 255 bytes")
        << accented << false << QStringList() << true << QString(125, QChar(0xe9)) + QStringLiteral(".pdf");
    // The counter needs room too: 248 letters, three bytes for "(1)" and four for ".pdf" make 255.
    QTest::newRow("long name, chosen folder, next free name")
        << longName << true << QStringList{QString(251, QLatin1Char('n')) + QStringLiteral(".pdf")} << true
        << QString(248, QLatin1Char('n')) + QStringLiteral("(1).pdf");
    // Documents named like transfer records are documents: records live elsewhere.
    for (const char *record : {"downloadConfig.ini", "uploadConfig.ini", "fileDownloadConfig.ini"})
        QTest::newRow(record) << QString::fromLatin1(record) << false << QStringList() << true
                              << QString::fromLatin1(record);
}

// Serves one file under the row's cloud name, fills the target folder, downloads, and then looks
// at the folder, the opened files and the folders shown.
void tst_CloudUpload::downloadTakesItsName()
{
    QFETCH(QString, name);
    QFETCH(bool, chosenFolder);
    QFETCH(QStringList, present);
    QFETCH(bool, crcMatches);
    QFETCH(QString, expected);
    const QByteArray data = QByteArray(6 * 1024 * 1024, 'd') + "%%EOF";
    const QString source = writeLocal(QStringLiteral("served.bin"), data);
    // One added to the right checksum is enough to make the downloaded data count as damaged.
    m_linkHost.setObject(source, fakes::FakeObjectStore::crc64(0, data.constData(), data.size()) + (crcMatches ? 0 : 1));
    // The fake returns its new entry as JSON, and parsing it gives the same kind of record a
    // folder listing would.
    const CloudFilePropInfo record =
        CloudManager::parseCloudFileInfo(m_cloud.add(QString(), name, false, data.size()));
    QTemporaryDir chosen;
    // Both forms end in a slash, which the names appended below depend on.
    const QString folder = chosenFolder ? chosen.path() + QLatin1Char('/') : record.localDir;
    QDir().mkpath(folder);
    for (const QString &name : present) {
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older");
    }
    // Set up before the download, so that it is in place when the finished file's folder is shown.
    FolderOpens opens;
    QSignalSpy results(m_manager.get(), &CloudManager::fileDownloadResult);
    m_manager->getCloudFileUrl(record, chosenFolder ? chosen.path() : QString());
    QVERIFY(results.wait(20000));
    QCOMPARE(results.at(0).at(0).toBool(), !expected.isEmpty());
    // Whether the download succeeded or failed, its temporary file must be gone: renamed in the
    // one case, deleted in the other.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("temp_*")}, QDir::Files), QStringList());
    if (expected.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
        // Looks for the shortened name, since that is the one a file on disk would have.
        QVERIFY(!QFile::exists(folder + CloudPredefine::localName(name)));
        return;
    }
    // Gives work queued behind the result a turn before the opened files are compared.
    QCoreApplication::processEvents();
    QVERIFY(readAll(folder + expected) == data);
    for (const QString &name : present)
        if (name != expected)
            QCOMPARE(readAll(folder + name), QByteArray("older"));
    // A workspace copy opens in the program; a chosen folder is shown instead.
    QCOMPARE(m_opened, chosenFolder ? QStringList() : QStringList{folder + expected});
    QCOMPARE(opens.folders, chosenFolder ? QStringList{QDir::cleanPath(folder)} : QStringList());
}

// A copy that cannot take its name is reported and leaves no temporary file behind.
void tst_CloudUpload::unsavableDownloadIsReported()
{
    const QByteArray data(1024 * 1024, 'u');
    const QString source = writeLocal(QStringLiteral("unsavable.bin"), data);
    m_linkHost.setObject(source, fakes::FakeObjectStore::crc64(0, data.constData(), data.size()));
    const CloudFilePropInfo record =
        CloudManager::parseCloudFileInfo(m_cloud.add(QString(), QStringLiteral("taken.pdf"), false, data.size()));
    // A folder holds the name: no file can replace it.
    QVERIFY(QDir().mkpath(record.localDir + QStringLiteral("taken.pdf/inside")));
    QSignalSpy results(m_manager.get(), &CloudManager::fileDownloadResult);
    // The warning is also required: Qt Test fails the test if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not take its name")));
    m_manager->getCloudFileUrl(record, QString());
    QVERIFY(results.wait(20000));
    QCoreApplication::processEvents();
    QCOMPARE(m_notices, QStringList{QStringLiteral("save")});
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(QDir(record.localDir).entryList({QStringLiteral("temp_*")}, QDir::Files), QStringList());
    // Clears the blocked name away, as the workspace is shared with the tests that follow.
    QDir(record.localDir).removeRecursively();
}

// A storage link signed in its query is fetched as given, and its signature is written to no record.
void tst_CloudUpload::signedLinkKeepsItsQuery()
{
    const QByteArray data(512 * 1024, 's');
    const QString source = writeLocal(QStringLiteral("signed.bin"), data);
    m_linkHost.setObject(source, fakes::FakeObjectStore::crc64(0, data.constData(), data.size()));
    // The link host now expects this query on what it serves, so a request that lost or re-encoded
    // it would not get the file.
    m_linkHost.requiredQuery = QStringLiteral("expires=60&sig=abc");
    // The host's request list runs on through the whole test program; this index marks where the
    // requests of this download begin.
    const qsizetype before = m_linkHost.requests.size();
    const CloudFilePropInfo record =
        CloudManager::parseCloudFileInfo(m_cloud.add(QString(), QStringLiteral("signed.pdf"), false, data.size()));
    QSignalSpy results(m_manager.get(), &CloudManager::fileDownloadResult);
    m_manager->getCloudFileUrl(record, QString());
    QVERIFY(results.wait(20000));
    // Cleared before the checks, which may leave the function, so that later downloads from the
    // same host need no query.
    m_linkHost.requiredQuery.clear();
    QVERIFY(results.at(0).at(0).toBool());
    QVERIFY(readAll(CloudPredefine::localFilePath(record)) == data);
    // Without at least one request the loop below would pass without having compared anything.
    QVERIFY(m_linkHost.requests.size() > before);
    for (qsizetype i = before; i < m_linkHost.requests.size(); ++i)
        QVERIFY(m_linkHost.requests.at(i).target.endsWith("?expires=60&sig=abc"));
}

// The second call arrives while the first is still under way and must join it or be dropped. One
// result, one HEAD request and one opened file show that a single download ran.
void tst_CloudUpload::twoQuickOpensDownloadOnce()
{
    const QByteArray data(2 * 1024 * 1024, 'o');
    const QString source = writeLocal(QStringLiteral("twice.bin"), data);
    m_linkHost.setObject(source, fakes::FakeObjectStore::crc64(0, data.constData(), data.size()));
    const CloudFilePropInfo record =
        CloudManager::parseCloudFileInfo(m_cloud.add(QString(), QStringLiteral("twice.pdf"), false, data.size()));
    QSignalSpy results(m_manager.get(), &CloudManager::fileDownloadResult);
    // Counts the HEAD requests so far; the host also served earlier tests, so just the increase
    // tells something.
    const int heads = int(std::count_if(m_linkHost.requests.cbegin(), m_linkHost.requests.cend(),
                                        [](const fakes::HttpRequest &r) { return r.method == "HEAD"; }));
    m_manager->getCloudFileUrl(record, QString());
    m_manager->getCloudFileUrl(record, QString());
    QVERIFY(results.wait(20000));
    // Waits half a second longer for a second result, which would otherwise come after the test
    // had ended.
    QVERIFY(!results.wait(500));
    QCOMPARE(results.size(), 1);
    QCOMPARE(int(std::count_if(m_linkHost.requests.cbegin(), m_linkHost.requests.cend(),
                               [](const fakes::HttpRequest &r) { return r.method == "HEAD"; })),
             heads + 1);
    QCOMPARE(m_opened.size(), 1);
}

// A running download shows its progress box; Cancel there stops it, deletes the partial file and opens nothing.
void tst_CloudUpload::cancelledDownloadLeavesNothing()
{
    const QByteArray data(3 * 1024 * 1024, 'c');
    const QString source = writeLocal(QStringLiteral("cancel.bin"), data);
    m_linkHost.setObject(source, fakes::FakeObjectStore::crc64(0, data.constData(), data.size()));
    // Keeps the data from arriving, so the download is still running when its box is cancelled.
    m_linkHost.stallGets = true;
    const CloudFilePropInfo record =
        CloudManager::parseCloudFileInfo(m_cloud.add(QString(), QStringLiteral("cancel.pdf"), false, data.size()));
    QSignalSpy results(m_manager.get(), &CloudManager::fileDownloadResult);
    m_manager->getCloudFileUrl(record, QString());
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->loadingWidget() && m_backend->loadingWidget()->isVisible(), 20000);
    // The cast gives null for another widget class, which the next line catches before the button
    // is used.
    auto *box = qobject_cast<ProcessingWithCancel *>(m_backend->loadingWidget());
    QVERIFY(box);
    box->cancelButton()->click();
    QTRY_COMPARE(results.size(), 1);
    // Released before the checks, since an early return would leave the host stalled for the next
    // test.
    m_linkHost.stallGets = false;
    QVERIFY(!results.at(0).at(0).toBool());
    QVERIFY(!m_backend->loadingWidget());
    QVERIFY(m_opened.isEmpty());
    // The pattern takes whatever ends in ".pdf", not just the final name.
    QCOMPARE(QDir(record.localDir).entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList());
    // The id must be free again; a download still registered as running could keep the file from
    // being opened later.
    QVERIFY(!m_manager->transportController()->checkFileDownloading(record.fileId));
}

void tst_CloudUpload::waitForUploadsEndsWithThem_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("uploaded") << false;
    QTest::newRow("check failed") << true;
}

// The wait before a sign-out returns once the queued upload is confirmed by the service, or has failed: not while
// its check, its parts or its confirmation are still under way.
void tst_CloudUpload::waitForUploadsEndsWithThem()
{
    QFETCH(bool, refused);
    if (refused)
        m_cloud.setCue(kCheckPath, FakeCloudService::Status500);
    const QByteArray data = QByteArray(2 * 1024 * 1024, 'w') + "%%EOF";
    const QString local = writeLocal(QStringLiteral("waited.pdf"), data);
    QSignalSpy done(m_manager.get(), &CloudManager::fileUploadDone);
    QSignalSpy results(m_manager.get(), &CloudManager::fileOssUploadResult);
    m_manager->uploadFile(local, QStringLiteral("/"), QString());
    m_manager->waitForUploads();
    QVERIFY(!m_backend->uploadsPending(m_manager.get()));
    // After a refused check the wait has to end with the failure; waiting for a confirmation that
    // cannot come would hang the sign-out.
    if (refused) {
        QCOMPARE(results.size(), 1);
        QVERIFY(!results.at(0).at(0).toBool());
        QCOMPARE(m_notices, QStringList{QStringLiteral("network")});
        return;
    }
    QCOMPARE(done.size(), 1);
    const QString fileId = done.at(0).at(0).value<CloudFilePropInfo>().fileId;
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("waited.pdf"))) == data);
    QVERIFY(m_cloud.entries.contains(fileId));
    QVERIFY(!m_cloud.entries.value(fileId).contains(QLatin1String("pending")));
}

// Waiting is expected in one case: the closes saved something and every cloud tab was closed. An
// upload that was running before does not hold up the sign-out, and a tab that stayed open returns
// at once.
void tst_CloudUpload::signOutWaitsOnlyForWhatTheClosesSaved_data()
{
    QTest::addColumn<bool>("underWay"); // an upload whose parts the store never answers is running already
    QTest::addColumn<bool>("saves");    // the closes save a cloud file, which queues its upload
    QTest::addColumn<bool>("closed");   // every cloud tab closed
    QTest::addColumn<bool>("waited");
    QTest::newRow("upload under way, nothing saved") << true << false << true << false;
    QTest::newRow("nothing under way, nothing saved") << false << false << true << false;
    QTest::newRow("a saved file") << false << true << true << true;
    QTest::newRow("a tab stayed open") << false << true << false << false;
}

// The function passed to closeForSignOut plays the part of closing the tabs: it may queue an
// upload, as a save does, and reports whether the closing went through. That answer must come back
// unchanged.
void tst_CloudUpload::signOutWaitsOnlyForWhatTheClosesSaved()
{
    QFETCH(bool, underWay);
    QFETCH(bool, saves);
    QFETCH(bool, closed);
    QFETCH(bool, waited);
    if (underWay) {
        m_store.stallParts = true;
        const int initiates = m_store.initiates;
        m_manager->uploadFile(writeLocal(QStringLiteral("running.pdf"), QByteArray(1024 * 1024, 'r')),
                              QStringLiteral("/"), QString());
        // Waits until the store has been asked to begin the upload, so it is really under way. The
        // counter runs on across tests, hence the earlier value plus one.
        QTRY_COMPARE(m_store.initiates, initiates + 1);
    }
    const QByteArray data = QByteArray(64 * 1024, 's') + "%%EOF";
    const QString saved = writeLocal(QStringLiteral("saved.pdf"), data);
    QSignalSpy done(m_manager.get(), &CloudManager::fileUploadDone);
    const bool result = m_manager->closeForSignOut([&] {
        if (saves)
            m_manager->uploadFile(saved, QStringLiteral("/"), QString());
        return closed;
    });
    QCOMPARE(result, closed);
    // A wait ends only once nothing is pending; returning at once leaves the upload where it was.
    QCOMPARE(!m_backend->uploadsPending(m_manager.get()), waited || (!underWay && !saves));
    if (waited) {
        QCOMPARE(done.size(), 1);
        QVERIFY(readAll(m_store.objectFile(QStringLiteral("saved.pdf"))) == data);
    }
}

void tst_CloudUpload::signOutOrQuitPausesTheUpload_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("sign-out") << false;
    QTest::newRow("quit") << true;
}

// Cuts an upload that the store keeps waiting and checks that its record on disk says paused, so a
// later start can go on with it.
void tst_CloudUpload::signOutOrQuitPausesTheUpload()
{
    QFETCH(bool, quit);
    m_store.stallParts = true;
    const QString local = writeLocal(QStringLiteral("long.pdf"), QByteArray(1024 * 1024, 'q'));
    QSignalSpy results(m_manager.get(), &CloudManager::fileOssUploadResult);
    QSignalSpy bound(m_manager.get(), &CloudManager::bindTabFile);
    const int initiates = m_store.initiates;
    m_manager->uploadFile(local, QStringLiteral("/"), QString());
    // The bound record is where the id comes from, and the id leads to the upload's record below.
    QVERIFY(bound.wait(10000));
    QTRY_COMPARE(m_store.initiates, initiates + 1);
    const QString fileId = bound.at(0).at(0).value<CloudFilePropInfo>().fileId;
    if (quit) {
        // Destroying the manager is the quit; the record is read afterwards, so it must have been
        // written by then.
        m_manager.reset();
    } else {
        // Emitted by hand, because no account is signed in that could sign out.
        Q_EMIT UserRightsCenter::instance()->loginStateChange(false);
        QVERIFY(!m_manager->transportController()->haveUploadTask());
    }
    const OssUploadParam paused =
        Singleton<SerializeConfig>::instance()->readUploadParam(CloudPredefine::getUploadConfigFile(fileId));
    // Status 0 marks a transfer to be resumed, unlike 3, which marks a failed one.
    QCOMPARE(paused.fileInfo.transportStatus, 0);
    QVERIFY(Singleton<SerializeConfig>::instance()->loadPauseTask().contains(QStringLiteral("upload_file") + fileId));
    if (quit)
        return;
    // Nothing of the signed-out account's upload is reported afterwards.
    QVERIFY(!results.wait(1500));
    QCOMPARE(results.size(), 0);
}

// A save answered at quit starts the upload of the cloud file's local copy; the shut-down cuts it. At the next start
// the service already lists the new version's hash, but the store still holds the old one: opening the file must
// keep the local copy, and the resumed upload sends it.
void tst_CloudUpload::quitKeepsTheSavedEditForTheNextStart()
{
    // Both versions have the same length, so the size cannot tell them apart; content or hash has
    // to.
    const QByteArray first = QByteArray(256 * 1024, 'a') + "%%EOF";
    QSignalSpy done(m_manager.get(), &CloudManager::fileUploadDone);
    m_manager->uploadFile(writeLocal(QStringLiteral("kept.pdf"), first), QStringLiteral("/"), QString());
    QVERIFY(done.wait(20000));
    const CloudFilePropInfo uploaded = done.at(0).at(0).value<CloudFilePropInfo>();
    const QString copy = CloudPredefine::localFilePath(uploaded);
    QVERIFY(readAll(copy) == first);

    const QByteArray edited = QByteArray(256 * 1024, 'b') + "%%EOF";
    {
        // The inner block closes the file, which flushes the edit before the upload reads the
        // copy.
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(edited), qint64(edited.size()));
    }
    m_store.stallParts = true;
    const int initiates = m_store.initiates;
    // Passing the existing id makes this a new version of that cloud file instead of a new file.
    m_manager->uploadFile(copy, uploaded.fileCloudPath, uploaded.fileId);
    QTRY_COMPARE(m_store.initiates, initiates + 1);
    // The store was asked to begin but has answered no part, so the shut-down falls in the middle
    // of the transfer.
    m_manager.reset(); // the shut-down
    m_store.stallParts = false;

    init(); // the next start
    // Read from the service's entries, as the file list of the next start would be; it carries the
    // edited version's hash although the store lacks that version.
    const CloudFilePropInfo listed = CloudManager::parseCloudFileInfo(m_cloud.entries.value(uploaded.fileId));
    QCOMPARE(listed.fileId, uploaded.fileId);
    QVERIFY(!m_manager->checkIfNeedDownload(listed));
    QSignalSpy resumed(m_manager.get(), &CloudManager::fileUploadDone);
    m_manager->resumeTransportTask();
    QVERIFY(resumed.wait(20000));
    // The store and the local copy must both hold the edit. A download in between would have
    // brought the first version back.
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("kept.pdf"))) == edited);
    QVERIFY(readAll(copy) == edited);
}

// A new version of a cloud file whose check fails stays that file's: the failure and its waiting record name the
// file, and the local copy, now ahead of the cloud, is not downloaded over when the service lists another version.
void tst_CloudUpload::failedNewVersionStaysThatFiles()
{
    QSignalSpy done(m_manager.get(), &CloudManager::fileUploadDone);
    m_manager->uploadFile(writeLocal(QStringLiteral("ahead.pdf"), QByteArray(64 * 1024, 'a') + "%%EOF"),
                          QStringLiteral("/"), QString());
    QVERIFY(done.wait(20000));
    const CloudFilePropInfo uploaded = done.at(0).at(0).value<CloudFilePropInfo>();
    const QString copy = CloudPredefine::localFilePath(uploaded);
    const QByteArray edited = QByteArray(64 * 1024, 'b') + "%%EOF";
    {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(edited), qint64(edited.size()));
    }

    // Set after the first upload has finished, so that the new version alone is refused.
    m_cloud.setCue(kCheckPath, FakeCloudService::Status500);
    QSignalSpy reports(m_manager->transportController(), &TransportController::uploadProgress);
    QSignalSpy results(m_manager.get(), &CloudManager::fileOssUploadResult);
    m_manager->uploadFile(copy, uploaded.fileCloudPath, uploaded.fileId);
    QVERIFY(results.wait(10000));
    QVERIFY(!results.at(0).at(0).toBool());
    QCOMPARE(m_notices, QStringList{QStringLiteral("network")});
    QCOMPARE(reports.size(), 1);
    const CloudFilePropInfo reported = reports.at(0).at(0).value<OssUploadParam>().fileInfo;
    QCOMPARE(reported.fileId, uploaded.fileId);
    QCOMPARE(reported.transportStatus, 3);
    const std::shared_ptr<SerializeConfig> store = Singleton<SerializeConfig>::instance();
    // Collects id and status of each record for this copy. Comparing the list catches a duplicate,
    // a record without its id and a wrong status at the same time.
    QStringList waiting;
    for (const CloudFilePropInfo &record : store->loadWaitUploadFile())
        if (record.localProp.filePath == copy)
            waiting << QStringLiteral("%1 %2").arg(record.fileId).arg(record.transportStatus);
    QCOMPARE(waiting, QStringList{uploaded.fileId + QStringLiteral(" 3")});

    CloudFilePropInfo listed = CloudManager::parseCloudFileInfo(m_cloud.entries.value(uploaded.fileId));
    listed.fileHash = QStringLiteral("0123456789abcdef0123456789abcdef"); // another device's version
    // The listed hash differs from the local content, which would normally call for a download.
    // The failed record shows that the local copy is ahead, so the answer is no.
    QVERIFY(!m_manager->checkIfNeedDownload(listed));
    QVERIFY(readAll(copy) == edited);
    store->removeWaitUploadFile(copy);
    // With the failed record gone the listed version is the newer one again.
    QVERIFY(m_manager->checkIfNeedDownload(listed));
}

void tst_CloudUpload::copyNotTheRecordedVersionIsDownloaded_data()
{
    QTest::addColumn<QString>("copyIs"); // what lies at the copy's path when the file is opened
    QTest::addColumn<bool>("download");
    QTest::newRow("the recorded version") << QStringLiteral("uploaded") << false;
    QTest::newRow("an older copy moved to its name") << QStringLiteral("older") << true;
    QTest::newRow("nothing") << QStringLiteral("missing") << true;
}

// The finished-transfer record and the service agree on the version; the copy on disk must be that version too
// to be opened instead of the cloud's.
void tst_CloudUpload::copyNotTheRecordedVersionIsDownloaded()
{
    QFETCH(QString, copyIs);
    QFETCH(bool, download);
    const QByteArray content = QByteArray(64 * 1024, 'n') + "%%EOF";
    QSignalSpy done(m_manager.get(), &CloudManager::fileUploadDone);
    m_manager->uploadFile(writeLocal(QStringLiteral("recorded.pdf"), content), QStringLiteral("/"), QString());
    QVERIFY(done.wait(20000));
    const CloudFilePropInfo uploaded = done.at(0).at(0).value<CloudFilePropInfo>();
    const QString copy = CloudPredefine::localFilePath(uploaded);
    QVERIFY(readAll(copy) == content);
    if (copyIs == QLatin1String("older")) {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The same length as the uploaded content, so a comparison of sizes would miss the
        // difference.
        const QByteArray older = QByteArray(64 * 1024, 'o') + "%%EOF";
        QCOMPARE(file.write(older), qint64(older.size()));
    } else if (copyIs == QLatin1String("missing")) {
        QVERIFY(QFile::remove(copy));
    }
    const CloudFilePropInfo listed = CloudManager::parseCloudFileInfo(m_cloud.entries.value(uploaded.fileId));
    // Makes sure of the starting point: record and service name the same version, so the answer
    // below depends on the disk alone. Lower case on both sides ignores how the hexadecimal digits
    // are written.
    QCOMPARE(Singleton<SerializeConfig>::instance()->checkTransDoneFileInfo(uploaded.fileId).fileHash.toLower(),
             listed.fileHash.toLower());
    QCOMPARE(m_manager->checkIfNeedDownload(listed), download);
}

// The service may give the retried file its old id or a new one. With a new id the failed upload's
// record lies under another name than the new one, so finishing the retry does not overwrite it
// and it has to be removed on purpose.
void tst_CloudUpload::retryReplacesTheFailedUpload_data()
{
    QTest::addColumn<QString>("newId"); // the id the service gives the retried file; empty: the same
    QTest::newRow("same id") << QString();
    QTest::newRow("new id") << QStringLiteral("renewed7");
}

// A retry that succeeds leaves neither the failed upload's record nor its snapshot behind.
void tst_CloudUpload::retryReplacesTheFailedUpload()
{
    QFETCH(QString, newId);
    const QString local = writeLocal(QStringLiteral("retried.pdf"), QByteArray(64 * 1024, 'r') + "%%EOF");
    QSignalSpy bound(m_manager.get(), &CloudManager::bindTabFile);
    QSignalSpy results(m_manager.get(), &CloudManager::fileOssUploadResult);
    m_store.failPart = 1;
    m_manager->uploadFile(local, QStringLiteral("/"), QString());
    QVERIFY(results.wait(20000));
    QVERIFY(!results.at(0).at(0).toBool());
    // The tab is bound before the parts are sent, so the id is known although the upload failed.
    const QString failedId = bound.at(0).at(0).value<CloudFilePropInfo>().fileId;
    const std::shared_ptr<SerializeConfig> store = Singleton<SerializeConfig>::instance();
    const QString failedRecord = CloudPredefine::getUploadConfigFile(failedId);
    // Read now, because the record that names the snapshot no longer exists after the retry.
    const QString failedCopy = store->readUploadParam(failedRecord).fileCopyPath;
    QCOMPARE(store->readUploadParam(failedRecord).fileInfo.transportStatus, 3);
    QVERIFY(QFile::exists(failedCopy));

    if (!newId.isEmpty()) {
        // The service no longer knows the failed file (a restarted service): it hands out another id.
        m_cloud.entries.remove(failedId);
        m_cloud.nextFileId = newId;
    }
    QSignalSpy done(m_manager.get(), &CloudManager::fileUploadDone);
    // The failed id goes along with the retry and ties it to the earlier attempt, whatever id the
    // service answers with.
    m_manager->uploadFile(local, QStringLiteral("/"), failedId);
    QVERIFY(done.wait(20000));
    const CloudFilePropInfo uploaded = done.at(0).at(0).value<CloudFilePropInfo>();
    QCOMPARE(uploaded.fileId, newId.isEmpty() ? failedId : newId);
    QVERIFY(!QFile::exists(failedRecord));
    QVERIFY(!QFile::exists(failedCopy));
    // A task left under either id would be picked up as unfinished at the next start.
    const QMap<QString, QString> tasks = store->loadPauseTask();
    QVERIFY2(!tasks.contains(QStringLiteral("upload_file") + failedId), qPrintable(tasks.keys().join(u' ')));
    QVERIFY(!tasks.contains(QStringLiteral("upload_file") + uploaded.fileId));
}

VYX_TEST_MAIN(tst_CloudUpload)
#include "tst_cloudupload.moc"
