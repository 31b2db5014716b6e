#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "fakes/fakeobjectstore.h"

#include <keychain/secretstore.h>

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

const QString kBucket = QStringLiteral("docs-bucket");
const QString kKeyId = QStringLiteral("key-id-1");
const QString kSecret = QStringLiteral("not-a-real-secret");

// A secret store the test can look into, shared by every store the program makes.
class SharedStore : public vyxkeychain::SecretStore
{
public:
    explicit SharedStore(vyxkeychain::MemorySecretStore *backing) : m_backing(backing) {}
    vyxkeychain::SecretResult read(const QString &key, QString *value) override { return m_backing->read(key, value); }
    vyxkeychain::SecretResult write(const QString &key, const QString &value) override
    {
        return m_backing->write(key, value);
    }
    vyxkeychain::SecretResult remove(const QString &key) override { return m_backing->remove(key); }

private:
    vyxkeychain::MemorySecretStore *m_backing;
};

QByteArray randomBytes(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    QRandomGenerator generator(quint32(size) + 3);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = char(generator.generate() & 0xff);
    return data;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_TransportController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void partsOfASnapshot_data();
    void partsOfASnapshot();
    void uploadIsByteIdentical_data();
    void uploadIsByteIdentical();
    void failedPartFailsOnceAndKeepsRecord();
    void sixthUploadWaitsAndAStopFreesItsSlot();
    void pausedUploadResumesWithItsParts();
    void credentialsStayOutOfRecordFiles();
    void idsThatClimbTouchNothing();

private:
    OssUploadParam makeUpload(const QString &fileId, const QByteArray &data);

    QTemporaryDir m_dir;
    QTemporaryDir m_storeDir;
    fakes::FakeObjectStore m_store;
    vyxkeychain::MemorySecretStore m_keychain;
};

void tst_TransportController::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QDir(CloudPredefine::workSpaceDir()).removeRecursively();
    PdfCommon::setSecretStoreFactory([this](const QString &) -> std::unique_ptr<vyxkeychain::SecretStore> {
        return std::make_unique<SharedStore>(&m_keychain);
    });
    m_store.enableUploads(kBucket, kKeyId, kSecret, m_storeDir.path());
    QVERIFY(m_store.start());
}

void tst_TransportController::init()
{
    m_store.partsReceived.clear();
    m_store.initiates = 0;
}

void tst_TransportController::cleanup()
{
    m_store.stallParts = false;
    m_store.stallPart = 0;
}

OssUploadParam tst_TransportController::makeUpload(const QString &fileId, const QByteArray &data)
{
    OssUploadParam record;
    record.fileInfo.fileId = fileId;
    record.fileInfo.fileCloudPath = QStringLiteral("/docs/");
    record.fileInfo.fileShowName = fileId + QStringLiteral(".pdf");
    record.fileInfo.localProp.filePath = m_dir.filePath(fileId + QStringLiteral(".pdf"));
    record.fileCopyPath = m_dir.filePath(fileId + QStringLiteral("-snapshot.pdf"));
    record.accessKeyId = kKeyId;
    record.accessKeySecret = kSecret;
    record.endpoint = m_store.baseUrl();
    record.bucketName = kBucket;
    QFile file(record.fileCopyPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return record;
}

void tst_TransportController::partsOfASnapshot_data()
{
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QList<quint64>>("ends");
    QTest::newRow("empty") << quint64(0) << QList<quint64>{};
    QTest::newRow("one byte") << quint64(1) << QList<quint64>{0};
    QTest::newRow("8 MiB") << kOssPartSize << QList<quint64>{kOssPartSize - 1};
    QTest::newRow("8 MiB + 1") << kOssPartSize + 1 << QList<quint64>{kOssPartSize - 1, kOssPartSize};
}

void tst_TransportController::partsOfASnapshot()
{
    QFETCH(quint64, size);
    QFETCH(QList<quint64>, ends);
    const QList<OssUploadPart> parts = ossPartsForSize(size);
    QList<quint64> got;
    for (const OssUploadPart &part : parts)
        got.append(part.endPos);
    QCOMPARE(got, ends);
    QVERIFY(ossPartsCover(parts, size));
    QVERIFY(!ossPartsCover(parts, size + 1));
}

void tst_TransportController::uploadIsByteIdentical_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("0 B") << qint64(0);
    QTest::newRow("1 B") << qint64(1);
    QTest::newRow("8 MiB") << qint64(kOssPartSize);
    QTest::newRow("8 MiB + 1 B") << qint64(kOssPartSize + 1);
}

void tst_TransportController::uploadIsByteIdentical()
{
    QFETCH(qint64, size);
    const QByteArray data = randomBytes(size);
    const QString fileId = QStringLiteral("same%1").arg(size);
    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    controller.uploadFile(makeUpload(fileId, data));
    QVERIFY(QFile::exists(CloudPredefine::getUploadConfigFile(fileId)));
    QVERIFY(results.wait(20000));
    QCOMPARE(results.size(), 1);
    QVERIFY(results.at(0).at(0).toBool());
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("docs/") + fileId + QStringLiteral(".pdf"))) == data);
    // A finished upload leaves no record to resume, and is the file's last finished transfer.
    QVERIFY(!QFile::exists(CloudPredefine::getUploadConfigFile(fileId)));
    QVERIFY(!Singleton<SerializeConfig>::instance()->loadPauseTask().contains(QStringLiteral("upload_file") + fileId));
    QCOMPARE(Singleton<SerializeConfig>::instance()->checkTransDoneFileInfo(fileId).fileId, fileId);
    QVERIFY(!controller.haveUploadTask());
}

void tst_TransportController::failedPartFailsOnceAndKeepsRecord()
{
    const QString fileId = QStringLiteral("fails1");
    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    m_store.failPart = 2;
    controller.uploadFile(makeUpload(fileId, randomBytes(kOssPartSize + 10)));
    QVERIFY(results.wait(20000));
    QVERIFY(!results.at(0).at(0).toBool());
    // The stop that follows the failure reports nothing more (its worker ends 1 s later).
    QVERIFY(!results.wait(1500));
    const OssUploadParam stored =
        Singleton<SerializeConfig>::instance()->readUploadParam(CloudPredefine::getUploadConfigFile(fileId));
    QCOMPARE(stored.fileInfo.transportStatus, 3);
    QVERIFY(!stored.partList.value(0).eTag.isEmpty());
    QVERIFY(stored.partList.value(1).eTag.isEmpty());
}

void tst_TransportController::sixthUploadWaitsAndAStopFreesItsSlot()
{
    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    m_store.stallParts = true;
    for (int i = 1; i <= 6; ++i)
        controller.uploadFile(makeUpload(QStringLiteral("slot%1").arg(i), randomBytes(1000 + i)));
    QCOMPARE(controller.runningTaskNum(QStringLiteral("upload_file")), 5);
    QCOMPARE(controller.waitingUploads(), 1);
    // The waiting one is recorded at once, as it will be resumed from there.
    QVERIFY(QFile::exists(CloudPredefine::getUploadConfigFile(QStringLiteral("slot6"))));
    QVERIFY(Singleton<SerializeConfig>::instance()->loadPauseTask().contains(QStringLiteral("upload_fileslot6")));
    QTRY_COMPARE(m_store.initiates, 5);

    controller.abortFileUpload(QStringLiteral("slot1"));
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.at(0).at(0).toBool());
    QCOMPARE(controller.runningTaskNum(QStringLiteral("upload_file")), 5);
    QCOMPARE(controller.waitingUploads(), 0);
    QTRY_COMPARE(m_store.initiates, 6);
    // The stopped worker's own failure comes later and is dropped.
    QVERIFY(!results.wait(1500));
    controller.pauseAll();
}

void tst_TransportController::pausedUploadResumesWithItsParts()
{
    const QString fileId = QStringLiteral("resume1");
    const QByteArray data = randomBytes(2 * kOssPartSize + 7);
    const OssUploadParam given = makeUpload(fileId, data);
    {
        TransportController controller;
        m_store.stallPart = 2;
        controller.uploadFile(given);
        auto partTwoSent = [this] {
            for (const fakes::HttpRequest &request : std::as_const(m_store.requests))
                if (request.target.contains("partNumber=2&"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(m_store.partsReceived.contains(1) && partTwoSent(), 20000);
        QTRY_VERIFY(!Singleton<SerializeConfig>::instance()
                         ->readUploadParam(CloudPredefine::getUploadConfigFile(fileId))
                         .partList.value(0)
                         .eTag.isEmpty());
        // Shut-down in the middle of part 2.
        controller.pauseAll();
    }
    const OssUploadParam paused =
        Singleton<SerializeConfig>::instance()->readUploadParam(CloudPredefine::getUploadConfigFile(fileId));
    QCOMPARE(paused.fileInfo.transportStatus, 0);
    QVERIFY(!paused.uploadId.isEmpty());
    QVERIFY(paused.partList.value(1).eTag.isEmpty());

    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    controller.uploadFile(given);
    QVERIFY(results.wait(20000));
    QVERIFY(results.at(0).at(0).toBool());
    QCOMPARE(m_store.initiates, 1); // the same multipart upload
    // Each part arrived once, whichever order the connections took.
    QList<int> received = m_store.partsReceived;
    std::sort(received.begin(), received.end());
    QCOMPARE(received, (QList<int>{1, 2, 3}));
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("docs/resume1.pdf"))) == data);
}

void tst_TransportController::credentialsStayOutOfRecordFiles()
{
    const std::shared_ptr<SerializeConfig> store = Singleton<SerializeConfig>::instance();
    const QString fileId = QStringLiteral("cred1");
    const QString recordFile = CloudPredefine::getUploadConfigFile(fileId);
    OssUploadParam record = makeUpload(fileId, "x");
    record.partList = ossPartsForSize(1);
    record.partTotalNum = 1;
    store->writeUploadParam(recordFile, record);
    QVERIFY(!readAll(recordFile).contains(kSecret.toUtf8()));
    QCOMPARE(store->readUploadParam(recordFile).accessKeySecret, kSecret);

    // A file written by an older version with the secret inside: read from there once, then moved out.
    const QString oldId = QStringLiteral("cred2");
    const QString oldFile = CloudPredefine::getUploadConfigFile(oldId);
    {
        QSettings settings(oldFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("fileId"), oldId);
        settings.setValue(QStringLiteral("accessKeyId"), QStringLiteral("old-id"));
        settings.setValue(QStringLiteral("accessKeySecret"), QStringLiteral("old-secret"));
    }
    QCOMPARE(store->readUploadParam(oldFile).accessKeySecret, QStringLiteral("old-secret"));
    QVERIFY(!readAll(oldFile).contains("old-secret"));
    QString kept;
    QCOMPARE(m_keychain.read(oldId + QStringLiteral(".accessKeySecret"), &kept), vyxkeychain::SecretResult::Ok);
    QCOMPARE(kept, QStringLiteral("old-secret"));

    // The items go with their record.
    store->removeUploadParam(oldFile, oldId);
    QVERIFY(!QFile::exists(oldFile));
    QCOMPARE(m_keychain.read(oldId + QStringLiteral(".accessKeySecret"), &kept), vyxkeychain::SecretResult::NotFound);
}

void tst_TransportController::idsThatClimbTouchNothing()
{
    const QString workspace = CloudPredefine::workSpaceDir();
    const QStringList before = QDir(workspace + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    OssUploadParam record = makeUpload(QStringLiteral("../x"), "data");
    controller.uploadFile(record);
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.at(0).at(0).toBool());
    QCOMPARE(m_store.initiates, 0);
    QCOMPARE(QDir(workspace + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(!Singleton<SerializeConfig>::instance()->loadPauseTask().contains(QStringLiteral("upload_file../x")));
}

QTEST_MAIN(tst_TransportController)
#include "tst_transportcontroller.moc"
