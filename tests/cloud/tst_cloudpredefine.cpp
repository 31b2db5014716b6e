/*
 * Checks the rules that tie cloud files to places on disk, and how entries from the service become
 * records. The tests depend on nobody being signed in: workSpaceDir() then gives the cloud root,
 * and the expected paths are built from it. One test writes a user id into the shared
 * UserRightsCenter and clears it before its first check on the result, so that the later tests
 * still find the root. Ids and names are tried with separators, parent steps and symbolic links,
 * and names also with lengths around the 255-byte limit of a file name. The rest covers file
 * properties, the last-visit text and carrying records in variants.
 */
#include "app/settingsutil.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "services/account/userrightscenter.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_CloudPredefine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Signed out whatever the session's secret store holds.
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    }

    // One leading and one trailing slash are dropped, the rest is split at the slashes and joined
    // with " > " behind the label of the root. A path with nothing left shows the label alone.
    void formatCloudPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nested") << "/A/B/" << "My Cloud > A > B";
        QTest::newRow("no slashes") << "A" << "My Cloud > A";
        QTest::newRow("root") << "/" << "My Cloud";
        QTest::newRow("empty") << "" << "My Cloud";
        // Dropping one slash from "A//" leaves "A/", which splits into "A" and an empty part,
        // hence the separator at the end.
        QTest::newRow("one trailing slash only") << "A//" << "My Cloud > A > ";
    }
    void formatCloudPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(CloudPredefine::formatCloudPath(path, QStringLiteral("My Cloud")), shown);
    }

    // Cloud files are known by their place under the cloud root; the file id is the folder that holds the file.
    void cloudPaths()
    {
        const QString workspace = CloudPredefine::workSpaceDir(); // nobody signed in: the cloud root
        QVERIFY(QDir(workspace).exists());
        QVERIFY(workspace.endsWith(QLatin1String("/cloud")));
        const QString copy = workspace + QStringLiteral("/f123/report.pdf");
        QVERIFY(CloudPredefine::isCloudFile(copy));
        // The id is the name of the folder between the workspace and the file:
        // "<workspace>/f123/report.pdf" gives "f123". A path outside the workspace gives an empty
        // id, even when its folder looks like one.
        QCOMPARE(CloudPredefine::getFileIdByPath(copy), QStringLiteral("f123"));
        QVERIFY(!CloudPredefine::isCloudFile(QStringLiteral("/home/user/report.pdf")));
        QCOMPARE(CloudPredefine::getFileIdByPath(QStringLiteral("/home/user/f1/report.pdf")), QString());
        // The comparison with the root respects case, so the upper-cased root is another place.
        QVERIFY(!CloudPredefine::isCloudFile(workspace.toUpper() + QStringLiteral("/f1/x.pdf")));
        // Transfer records live apart from the documents, which may have any name.
        QCOMPARE(CloudPredefine::getUploadConfigFile(QStringLiteral("f123")),
                 workspace + "/.records/f123/uploadConfig.ini");
        QCOMPARE(CloudPredefine::getDownloadConfigFile(QStringLiteral("f123")),
                 workspace + "/.records/f123/downloadConfig.ini");
        QCOMPARE(CloudPredefine::getFileDownloadConfigFile(QStringLiteral("f123")),
                 workspace + "/.records/f123/fileDownloadConfig.ini");
        QCOMPARE(CloudPredefine::recordFolder(QStringLiteral("../x")), QString());
        QVERIFY(!QDir(workspace + "/.records/f123").exists()); // the record's writer makes the folder
    }

    // Each row gives one entry and the values it must parse to. The service's type 2 becomes 1 for
    // a folder, its type 1 becomes 0 for a file, and a missing type becomes -1.
    void parseServiceEntry_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("viewType");
        QTest::addColumn<bool>("starred");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("listed"); // kept by the list reader
        QTest::newRow("folder") << QByteArray(R"({"type":2,"file_id":"d1","file_name":"A","file_dir":"/","parent_id":"p"})")
                                << 1 << 0 << false << qint64(0) << true;
        // The size comes as text and does not fit in 32 bits. Star status 2 means starred, the
        // same number that updateStar sends.
        QTest::newRow("file, size as text, starred")
            << QByteArray(R"({"type":1,"file_id":"f_1-x","file_size":"123456789012","star_status":2,"read_mode":"2"})")
            << 0 << 2 << true << qint64(123456789012) << true;
        QTest::newRow("star 1, read mode letters") << QByteArray(R"({"type":1,"file_id":"f","star_status":1,"read_mode":"ab"})")
                                                   << 0 << 0 << false << qint64(0) << true;
        // The text is past 2147483647 and falls back to 0, as letters do, rather than wrapping to
        // some other view type.
        QTest::newRow("read mode past int") << QByteArray(R"({"type":1,"file_id":"f","read_mode":"99999999999"})")
                                            << 0 << 0 << false << qint64(0) << true;
        QTest::newRow("no type") << QByteArray(R"({"file_id":"f"})") << -1 << 0 << false << qint64(0) << false;
        QTest::newRow("no file id") << QByteArray(R"({"type":1})") << 0 << 0 << false << qint64(0) << false;
        // The entry still parses as a file, but the list reader drops it, because the id would
        // name a folder outside the workspace.
        QTest::newRow("file id climbs") << QByteArray(R"({"type":1,"file_id":"../x"})") << 0 << 0 << false << qint64(0)
                                        << false;
    }
    void parseServiceEntry()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, type);
        QFETCH(int, viewType);
        QFETCH(bool, starred);
        QFETCH(qint64, size);
        QFETCH(bool, listed);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        const CloudFilePropInfo info = CloudManager::parseCloudFileInfo(object);
        QCOMPARE(info.type, type);
        QCOMPARE(info.viewSnapshot.viewType, viewType);
        QCOMPARE(info.starred, starred);
        QCOMPARE(info.localProp.fileSize, size);
        // With no creation time in the entry the date is second 0 of the epoch, which is valid,
        // unlike the invalid date of a default record checked in recordsTravel.
        QCOMPARE(info.createdAt, QDateTime::fromSecsSinceEpoch(0));
        // Compared with the parsed id and not with the JSON, so the rule also holds for the rows
        // whose id is missing.
        QCOMPARE(info.localDir, CloudPredefine::workSpaceDir() + QLatin1Char('/') + info.fileId + QLatin1Char('/'));
        // The array holds one entry, so the list has one element when the entry is kept and none
        // when it is dropped.
        QCOMPARE(CloudManager::parseCloudFileList(QJsonArray{object}).size() == 1, listed);
    }

    // Ids and names from the service never lead out of their folder.
    void serviceNamesStayInside()
    {
        // An id with a parent step, an id with a separator and an empty id each give an empty
        // path, which a caller can test for before it touches the disk.
        QVERIFY(CloudPredefine::getUploadConfigFile(QStringLiteral("../x")).isEmpty());
        QVERIFY(CloudPredefine::getDownloadConfigFile(QStringLiteral("a/b")).isEmpty());
        QVERIFY(CloudPredefine::getFileDownloadConfigFile(QString()).isEmpty());
        QVERIFY(!CloudPredefine::isValidName(QStringLiteral("../../a.pdf")));
        QVERIFY(!CloudPredefine::isValidName(QStringLiteral("..")));
        QVERIFY(CloudPredefine::isValidName(QStringLiteral("report (1).pdf")));
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("ws"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/f1")));
        // A link inside the root that points at the root's parent, for the case where the text of
        // a path lies inside but its real place does not.
        QVERIFY(QFile::link(dir.path(), root + QStringLiteral("/escape")));
        QVERIFY(CloudPredefine::isInside(root + QStringLiteral("/f1/a.pdf"), root));
        // The folders need not exist yet for a path to count as inside.
        QVERIFY(CloudPredefine::isInside(root + QStringLiteral("/new/deeper/a.pdf"), root));
        // "f1/.." leads back to the root and the next ".." to its parent, so the file would lie
        // beside "ws".
        QVERIFY(!CloudPredefine::isInside(root + QStringLiteral("/f1/../../a.pdf"), root));
        QVERIFY(!CloudPredefine::isInside(root + QStringLiteral("/escape/a.pdf"), root));
        QVERIFY(!CloudPredefine::isInside(root, root));
        // "ws-other" begins with the same letters as "ws"; a bare prefix comparison would take it
        // for a place inside.
        QVERIFY(!CloudPredefine::isInside(dir.filePath(QStringLiteral("ws-other/a.pdf")), root));
    }

    // The account's id names the workspace; one that would lead out of the cloud root (had it got past the
    // account layer) gives the root, so no cloud open writes and no cloud delete empties anything outside.
    void workspaceStaysInsideRoot_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("own"); // the account gets a folder of its own
        QTest::newRow("plain id") << "u-100" << true;
        QTest::newRow("climbing") << "../../../../home/.config" << false;
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("nested") << "a/b" << false;
        // The name itself is harmless; it is refused because the test body makes it a link to a
        // folder elsewhere.
        QTest::newRow("a link out of the root") << "linked" << false;
    }
    // Takes the root while no id is set, signs in with the row's id just long enough to ask for
    // the workspace, then restores the state and compares.
    void workspaceStaysInsideRoot()
    {
        QFETCH(QString, userId);
        QFETCH(bool, own);
        const QString root = CloudPredefine::workSpaceDir();
        QTemporaryDir outside;
        const QString link = root + QStringLiteral("/linked");
        // A link left by an interrupted run would make QFile::link fail, since it does not replace
        // an existing name.
        QFile::remove(link);
        QVERIFY(QFile::link(outside.path(), link));
        const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance();
        center->userContext()->userInfo.userId = userId;
        // Qt Test fails a test whose announced message does not appear, so the warning is required
        // for the refused ids as well as kept out of the log.
        if (!own)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not name a workspace")));
        const QString workspace = CloudPredefine::workSpaceDir();
        // Comes before the comparisons, because a failing QCOMPARE leaves the function and the id
        // would stay set for the tests that follow.
        center->userContext()->userInfo.userId.clear();
        QFile::remove(link);
        QCOMPARE(workspace, own ? root + QLatin1Char('/') + userId : root);
        QVERIFY(QDir(outside.path()).isEmpty());
        QDir(root + QStringLiteral("/u-100")).removeRecursively();
    }

    // The limit is 255 bytes of UTF-8, not characters. The four bytes of ".pdf" are kept and leave
    // 251 for the rest: 251 letters of one byte, 125 of two, 83 of three or 62 of four.
    void localName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("local");
        const QString pdf = QStringLiteral(".pdf");
        QTest::newRow("short") << "report.pdf" << "report.pdf";
        QTest::newRow("255 bytes") << QString(251, 'a') + pdf << QString(251, 'a') + pdf;
        QTest::newRow("256 bytes") << QString(252, 'a') + pdf << QString(251, 'a') + pdf;
        QTest::newRow("two-byte characters") << QString(200, QChar(0xe9)) + pdf << QString(125, QChar(0xe9)) + pdf;
        QTest::newRow("three-byte characters") << QString(100, QChar(0x4e2d)) + pdf << QString(83, QChar(0x4e2d)) + pdf;
        const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80"); // four bytes, a surrogate pair
        QTest::newRow("four-byte characters") << smile.repeated(100) + pdf << smile.repeated(62) + pdf;
        QTest::newRow("no extension") << QString(300, 'b') << QString(255, 'b');
        // With 300 letters after the dot the tail cannot be kept as an extension, so the name is
        // cut at the end: two bytes for "a." and 253 for the letters.
        QTest::newRow("a long tail is no extension")
            << QStringLiteral("a.") + QString(300, 'c') << QStringLiteral("a.") + QString(253, 'c');
    }
    void localName()
    {
        QFETCH(QString, name);
        const QString local = CloudPredefine::localName(name);
        QTEST(local, "local");
        QVERIFY(local.toUtf8().size() <= 255);
        // A character cut in half would come back from the conversion as a replacement character
        // and differ.
        QCOMPARE(QString::fromUtf8(local.toUtf8()), local); // whole characters only
    }

    void filePropInfo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.b.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
        // Closing flushes the five bytes; the size could read as 0 while they were still buffered.
        file.close();
        const FilePropInfo plain = CloudPredefine::getFilePropInfo(path, false);
        QCOMPARE(plain.fileName, QStringLiteral("a.b.pdf"));
        QCOMPARE(plain.suffix, QStringLiteral("pdf"));
        QCOMPARE(plain.fileSize, qint64(5));
        // The hash is computed only on request, through the second argument.
        QVERIFY(plain.fileHash.isEmpty());
        QVERIFY(plain.modifyTime.isValid());
        const FilePropInfo hashed = CloudPredefine::getFilePropInfo(path, true);
        // The MD5 of the text "hello" written above, in lower-case hexadecimal.
        QCOMPARE(hashed.fileHash, QStringLiteral("5d41402abc4b2a76b9719d911017c592"));
        // A missing file is no error: size 0, no hash and no suffix, even though the hash was
        // asked for.
        const FilePropInfo missing = CloudPredefine::getFilePropInfo(dir.filePath(QStringLiteral("none")), true);
        QCOMPARE(missing.fileSize, qint64(0));
        QVERIFY(missing.fileHash.isEmpty());
        QVERIFY(missing.suffix.isEmpty());
    }

    void lastVisit()
    {
        LastVisitParam param;
        param.pageIndex = 3;
        param.scale = 1.5;
        param.scaleFitType = 2;
        const QString text = CloudPredefine::createLastVisit(param);
        QCOMPARE(text, QStringLiteral("{\"page_index\":3,\"scale\":1.5,\"scale_fit_type\":2}"));
        const LastVisitParam back = CloudPredefine::parseLastVisit(text);
        QCOMPARE(back.pageIndex, 3);
        QCOMPARE(back.scale, 1.5);
        QCOMPARE(back.scaleFitType, 2);
        // Text that is no JSON gives the default scale of 1.0, but a JSON object whose scale has
        // the wrong type gives 0.0, so a reader of the result must expect both.
        QCOMPARE(CloudPredefine::parseLastVisit(QStringLiteral("not json")).scale, 1.0);
        QCOMPARE(CloudPredefine::parseLastVisit(QStringLiteral("{\"scale\":\"x\"}")).scale, 0.0);
    }

    // The records travel through queued signals and variants whole.
    void recordsTravel()
    {
        registerCloudMetaTypes();
        CloudFilePropInfo record;
        record.fileId = QStringLiteral("f1");
        record.localProp.fileSize = 42;
        record.viewSnapshot.page = 7;
        const QVariant value = QVariant::fromValue(record);
        QCOMPARE(value.value<CloudFilePropInfo>().localProp.fileSize, qint64(42));
        QCOMPARE(value.value<CloudFilePropInfo>().viewSnapshot.page, 7);
        // The list type is looked up by name, which works once it has been registered under that
        // name.
        QVERIFY(QMetaType::fromName("CloudFilePropInfos").isValid());
        const CloudFilePropInfo empty;
        QCOMPARE(empty.type, 0);
        QVERIFY(!empty.createdAt.isValid());
        QVERIFY(!empty.starred && !empty.pinned && !empty.locked && !empty.inRecent);
    }
};

VYX_TEST_MAIN(tst_CloudPredefine)
#include "tst_cloudpredefine.moc"
