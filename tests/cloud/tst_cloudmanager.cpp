/*
 * Drives CloudManager through a CloudServiceBackend against a fake account and cloud service, and
 * judges it by the signals it sends. initTestCase stores the address of the fake service in the
 * settings before the backend is attached, and the slots then set the answer for one path at a
 * time. The table-driven slot sends each operation through good and bad answers, another checks
 * how a listing is filtered and cached, and the last one tests the cache on a manager of its own
 * without a backend.
 */
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudservicebackend.h"
#include "fakes/fakecloudservice.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "support/testmain.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using fakes::FakeAccountService;
using fakes::FakeCloudService;

class tst_CloudManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void answersAreJudgedOnce_data();
    void answersAreJudgedOnce();
    void listingKeepsUsableEntriesAndCachesThem();
    void cacheOperations();

private:
    // m_cloud is built with a pointer to m_api, so m_api must be declared first: members are
    // constructed in this order and destroyed in reverse.
    FakeAccountService m_api;
    FakeCloudService m_cloud{&m_api};
    CloudManager m_manager;
};

void tst_CloudManager::initTestCase()
{
    // Must come first, so that paths asked of QStandardPaths afterwards lead to test folders and
    // not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(RequestResource::networkIniPath());
    QVERIFY(m_api.start());
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), m_api.baseUrl());
    // Writes the address to disk at once, so that code which opens the same ini file with its own
    // QSettings can read it.
    settings.sync();
    Singleton<RequestResource>::instance()->addRawHeaders({{QStringLiteral("Authorization"), QStringLiteral("Bearer t-1")}});
    m_manager.setBackend(std::make_unique<CloudServiceBackend>());
}

void tst_CloudManager::cleanupTestCase()
{
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

// Runs before each slot and each table row, so a fault set for one row cannot reach the next.
void tst_CloudManager::init()
{
    m_api.clearCues();
    m_cloud.clearCues();
    m_cloud.problems.clear();
}

void tst_CloudManager::answersAreJudgedOnce_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("cue");
    QTest::addColumn<bool>("succeeds");
    // Six operations with six outcomes each make 36 rows. An empty cue leaves the normal answer in
    // place; the two 6006xx numbers are passed to setCode, whereas "500", "html" and "empty"
    // choose another kind of answer.
    const QStringList operations = {"list", "create", "rename", "star", "recent", "delete"};
    for (const QString &operation : operations) {
        QTest::addRow("%s ok", qPrintable(operation)) << operation << "" << true;
        QTest::addRow("%s 600601", qPrintable(operation)) << operation << "600601" << false;
        QTest::addRow("%s 600604", qPrintable(operation)) << operation << "600604" << false;
        QTest::addRow("%s http 500", qPrintable(operation)) << operation << "500" << false;
        QTest::addRow("%s no json", qPrintable(operation)) << operation << "html" << false;
        QTest::addRow("%s empty", qPrintable(operation)) << operation << "empty" << false;
    }
}

void tst_CloudManager::answersAreJudgedOnce()
{
    QFETCH(QString, operation);
    QFETCH(QString, cue);
    QFETCH(bool, succeeds);
    // The file is added to the fake service first, so that rename, star and delete name a file the
    // service knows.
    const CloudFilePropInfo file =
        CloudManager::parseCloudFileInfo(m_cloud.add(QString(), QStringLiteral("a.pdf"), false));
    const QMap<QString, QString> paths = {{"list", "folder/directory/get-directory-children"},
                                          {"create", "folder/create"},
                                          {"rename", "file/rename"},
                                          {"star", "file/update_started"},
                                          {"recent", "recent/files"},
                                          {"delete", "file/del-files"}};
    // The fault is tied to the path of the operation under test only, so the star list requested
    // further down is still answered normally.
    const QString path = QStringLiteral("/api/v1/cloud/") + paths.value(operation);
    if (cue.startsWith(QLatin1String("6006")))
        m_cloud.setCode(path, cue.toInt());
    else if (cue == QLatin1String("500"))
        m_cloud.setCue(path, FakeCloudService::Status500);
    else if (cue == QLatin1String("html"))
        m_cloud.setCue(path, FakeCloudService::NotJson);
    else if (cue == QLatin1String("empty"))
        m_cloud.setCue(path, FakeCloudService::Empty);

    // Tells that a request has reached the server, not that CloudManager has dealt with the
    // answer; hence the second request below.
    QSignalSpy answered(&m_api.server(), &fakes::FakeHttpServer::requestArrived);
    QSignalSpy listed(&m_manager, &CloudManager::getCloudList);
    QSignalSpy created(&m_manager, &CloudManager::createDirectoryFinish);
    QSignalSpy renamed(&m_manager, &CloudManager::renameFinish);
    QSignalSpy renameFailed(&m_manager, &CloudManager::renameFileFailed);
    QSignalSpy starred(&m_manager, &CloudManager::starFinish);
    QSignalSpy recent(&m_manager, &CloudManager::getRecentListFinish);
    QSignalSpy deleted(&m_manager, &CloudManager::deleteFileFinish);
    RenameCloudFileStruct rename{file, QStringLiteral("b.pdf")};
    // Points to the spy for the success signal of the chosen operation, so the checks at the end
    // can be the same for the operations.
    QSignalSpy *spy = nullptr;
    if (operation == QLatin1String("list")) {
        m_manager.getDirectoryFile(QStringLiteral("/"), QString(), false);
        spy = &listed;
    } else if (operation == QLatin1String("create")) {
        m_manager.createDirectory(QStringLiteral("/"), QStringLiteral("New"), QString());
        spy = &created;
    } else if (operation == QLatin1String("rename")) {
        m_manager.modifyFileName(rename);
        spy = &renamed;
    } else if (operation == QLatin1String("star")) {
        m_manager.updateStar(file);
        spy = &starred;
    } else if (operation == QLatin1String("recent")) {
        m_manager.getRecentRecord();
        spy = &recent;
    } else {
        m_manager.deleteFile(file);
        spy = &deleted;
    }
    QVERIFY(answered.wait(5000));
    // The answer is handled by the time a further request has been answered.
    m_manager.getStarList();
    QSignalSpy stars(&m_manager, &CloudManager::getStarListFinish);
    QVERIFY(stars.wait(5000));
    // The text of the collected problems becomes the failure message, one per line.
    QVERIFY2(m_cloud.problems.isEmpty(), qPrintable(m_cloud.problems.join(QLatin1Char('\n'))));

    if (operation == QLatin1String("create")) {
        // A folder creation always answers, with false and an empty record on failure.
        QCOMPARE(created.size(), 1);
        // For "create http 500", for instance, one signal with false and a record without an id is
        // expected; for "create ok", one with true and a filled id.
        QCOMPARE(created.at(0).at(0).toBool(), succeeds);
        QCOMPARE(created.at(0).at(1).value<CloudFilePropInfo>().fileId.isEmpty(), !succeeds);
        return;
    }
    // Answers may be handled in any order: a success is waited for, so that it cannot reach the next row.
    if (succeeds)
        QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, 10000);
    // A failed answer may not send the success signal, and a good one may send it only once.
    QCOMPARE(spy->size(), succeeds ? 1 : 0);
    // A failed file rename says so, with the request, so that the pages can undo their local move.
    if (operation == QLatin1String("rename") && !succeeds) {
        QTRY_COMPARE_WITH_TIMEOUT(renameFailed.size(), 1, 10000);
        QCOMPARE(renameFailed.at(0).at(0).value<RenameCloudFileStruct>().newName, rename.newName);
    }
    // Checked in each row that gets here, so a failed star or delete may not be reported as a
    // failed rename either.
    QCOMPARE(renameFailed.size(), operation == QLatin1String("rename") && !succeeds ? 1 : 0);
    if (!succeeds)
        return;
    if (operation == QLatin1String("list"))
        QCOMPARE(listed.at(0).at(2).toBool(), false); // the flag of the request
    if (operation == QLatin1String("rename")) {
        // The request comes back with the answer, so a receiver can tell which file and which new
        // name it belongs to.
        const RenameCloudFileStruct back = renamed.at(0).at(0).value<RenameCloudFileStruct>();
        QCOMPARE(back.newName, rename.newName);
        QCOMPARE(back.fileInfo.fileId, file.fileId);
    }
}

void tst_CloudManager::listingKeepsUsableEntriesAndCachesThem()
{
    // Only the first of the four entries is usable: the second has no file_id, the third has type
    // 0, and the id of the fourth contains "../", which would climb out of a folder if used in a
    // path.
    m_cloud.setBody(QStringLiteral("/api/v1/cloud/folder/directory/get-directory-children"),
                    R"({"code":200,"data":{"parent_id":"p1","parent_dir":"/up/","file_list":[)"
                    R"({"type":1,"file_id":"f1","file_name":"keep.pdf"},)"
                    R"({"type":1,"file_name":"no id.pdf"},)"
                    R"({"type":0,"file_id":"f2","file_name":"no kind.pdf"},)"
                    R"({"type":1,"file_id":"../../x","file_name":"climbs.pdf"}]}})");
    QSignalSpy listed(&m_manager, &CloudManager::getCloudList);
    // The flag is true here and false in the table above, so both values are seen to come back
    // unchanged.
    m_manager.getDirectoryFile(QStringLiteral("/up/here/"), QStringLiteral("d9"), true);
    QVERIFY(listed.wait(5000));
    const CloudFilePropInfo parent = listed.at(0).at(0).value<CloudFilePropInfo>();
    // The parent record is taken from the answer and not from the request: "d9" and "/up/here/"
    // were asked for, "p1" and "/up/" are reported.
    QCOMPARE(parent.fileId, QStringLiteral("p1"));
    QCOMPARE(parent.fileCloudPath, QStringLiteral("/up/"));
    const QList<CloudFilePropInfo> items = listed.at(0).at(1).value<QList<CloudFilePropInfo>>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().fileShowName, QStringLiteral("keep.pdf"));
    QVERIFY(listed.at(0).at(2).toBool());
    CloudFilePropInfo cached;
    QVERIFY(m_manager.checkCloudFileInfoByCache(QStringLiteral("f1"), &cached));
    QCOMPARE(cached.fileShowName, QStringLiteral("keep.pdf"));
    // An entry dropped from the list may not get into the cache by another way.
    QVERIFY(!m_manager.checkCloudFileInfoByCache(QStringLiteral("f2"), &cached));
}

void tst_CloudManager::cacheOperations()
{
    // A manager of its own starts with an empty cache; m_manager may already hold an "f1" from the
    // listing slot.
    CloudManager manager;
    CloudFilePropInfo first;
    first.fileId = QStringLiteral("f1");
    first.fileShowName = QStringLiteral("one.pdf");
    CloudFilePropInfo out;
    out.fileShowName = QStringLiteral("untouched");
    QVERIFY(!manager.checkCloudFileInfoByCache(QStringLiteral("f1"), &out));
    // A miss returns false and leaves the caller's record as it was.
    QCOMPARE(out.fileShowName, QStringLiteral("untouched"));
    manager.appendCloudFileInfoInCache(first);
    first.fileShowName = QStringLiteral("two.pdf");
    // Adding a record with a known id replaces the old one, so the lookup gives "two.pdf".
    manager.appendCloudFileInfoInCache(first);
    QVERIFY(manager.checkCloudFileInfoByCache(QStringLiteral("f1"), &out));
    QCOMPARE(out.fileShowName, QStringLiteral("two.pdf"));
    // Signing out forgets every record; signing in brings none back.
    Q_EMIT UserRightsCenter::instance()->loginStateChange(false);
    Q_EMIT UserRightsCenter::instance()->loginStateChange(true);
    // The lookup comes after both signals, so it would also notice records restored by the second
    // one.
    QVERIFY(!manager.checkCloudFileInfoByCache(QStringLiteral("f1"), &out));
}

VYX_TEST_MAIN(tst_CloudManager)
#include "tst_cloudmanager.moc"
