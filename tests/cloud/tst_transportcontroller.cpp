/*
 * Runs TransportController uploads against an object store inside the same process and checks the
 * stored bytes, the record files, the secrets and the reported results. Each test builds an upload
 * record with a snapshot on disk, hands it to a controller and lets the event loop run until a
 * result signal or a store counter shows the outcome. The store, the keychain and the work space
 * directory are shared by all tests, so counters are reset before each one and file ids differ
 * between tests. The program has a second role: started with UPLOAD_CHILD set, it performs one
 * upload and exits, which lets a test kill a real process halfway and start it again.
 */
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "fakes/fakeobjectstore.h"

#include <keychain/secretstore.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <signal.h>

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
    // Not owned. The program destroys its SharedStore objects as it likes, while the secrets stay
    // in the backing store, which must outlive them.
    vyxkeychain::MemorySecretStore *m_backing;
};

// The seed depends on the size alone, so one size gives the same bytes on every run, and sizes
// such as 1001 and 1002 start from different seeds. The buffer may start uninitialized because the
// loop writes every byte. The size must fit an int.
QByteArray randomBytes(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    QRandomGenerator generator(quint32(size) + 3);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = char(generator.generate() & 0xff);
    return data;
}

// Secrets in an INI file, so that a restarted process finds what the killed one stored.
class FileSecretStore : public vyxkeychain::SecretStore
{
public:
    explicit FileSecretStore(const QString &path) : m_settings(path, QSettings::IniFormat) {}
    vyxkeychain::SecretResult read(const QString &key, QString *value) override
    {
        // A missing key leaves *value untouched, so callers have to look at the result before
        // using it.
        if (!m_settings.contains(key))
            return vyxkeychain::SecretResult::NotFound;
        *value = m_settings.value(key).toString();
        return vyxkeychain::SecretResult::Ok;
    }
    vyxkeychain::SecretResult write(const QString &key, const QString &value) override
    {
        m_settings.setValue(key, value);
        // Forces the value to disk now. QSettings otherwise writes from the event loop or its
        // destructor, and a process ended by SIGKILL reaches neither.
        m_settings.sync();
        return vyxkeychain::SecretResult::Ok;
    }
    vyxkeychain::SecretResult remove(const QString &key) override
    {
        m_settings.remove(key);
        m_settings.sync();
        return vyxkeychain::SecretResult::Ok;
    }

private:
    QSettings m_settings;
};

// The same test program started as a child that uploads one file and ends: 0 when the upload succeeded.
// UPLOAD_CHILD names the file id; UPLOAD_SNAPSHOT, UPLOAD_ENDPOINT and UPLOAD_SECRETS the rest.
int uploadChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The parent turns on test mode too. Both processes must resolve the same record file, since
    // the parent reads the progress the child writes there.
    QStandardPaths::setTestModeEnabled(true);
    const QString secrets = qEnvironmentVariable("UPLOAD_SECRETS");
    PdfCommon::setSecretStoreFactory([secrets](const QString &) -> std::unique_ptr<vyxkeychain::SecretStore> {
        return std::make_unique<FileSecretStore>(secrets);
    });
    // The id, bucket and keys are the same on each start with the same environment, so a second
    // child finds the record the first one left and continues it.
    OssUploadParam record;
    const QString fileId = qEnvironmentVariable("UPLOAD_CHILD");
    record.fileInfo.fileId = fileId;
    record.fileInfo.fileCloudPath = QStringLiteral("/docs/");
    record.fileInfo.fileShowName = fileId + QStringLiteral(".pdf");
    record.fileInfo.localProp.filePath = qEnvironmentVariable("UPLOAD_SNAPSHOT");
    record.fileCopyPath = qEnvironmentVariable("UPLOAD_SNAPSHOT");
    record.accessKeyId = kKeyId;
    record.accessKeySecret = kSecret;
    record.endpoint = qEnvironmentVariable("UPLOAD_ENDPOINT");
    record.bucketName = kBucket;
    TransportController controller;
    // Stays 1 unless a success is reported, so leaving the loop for another reason counts as a
    // failed upload.
    int code = 1;
    QObject::connect(&controller, &TransportController::ossUploadResult, &app, [&](bool ok) {
        code = ok ? 0 : 1;
        app.quit();
    });
    controller.uploadFile(record);
    app.exec();
    // Stops what may still run while the application object exists; the controller is destroyed
    // only after this.
    controller.pauseAll();
    return code;
}

// Gives a marker instead of empty bytes when the file can't be opened, so that a missing object
// isn't taken for a correct upload of 0 bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with each _data slot supplying
// the rows for the test of the same name.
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
    void killedUploadResumesWithItsParts();

private:
    OssUploadParam makeUpload(const QString &fileId, const QByteArray &data);

    QTemporaryDir m_dir;
    // Declared before m_store and therefore destroyed after it, so the store's directory outlives
    // the store.
    QTemporaryDir m_storeDir;
    fakes::FakeObjectStore m_store;
    // Holds the secrets of this process only; the child processes use an INI file instead.
    vyxkeychain::MemorySecretStore m_keychain;
};

void tst_TransportController::initTestCase()
{
    // Has to come before the recursive delete below, so that standard paths already point to the
    // test locations when the work space is looked up.
    QStandardPaths::setTestModeEnabled(true);
    QDir(CloudPredefine::workSpaceDir()).removeRecursively();
    // The requested name is ignored, so every store made in this process shares one set of
    // secrets. The lambda keeps a pointer to this object, which main holds until the run is over.
    PdfCommon::setSecretStoreFactory([this](const QString &) -> std::unique_ptr<vyxkeychain::SecretStore> {
        return std::make_unique<SharedStore>(&m_keychain);
    });
    m_store.enableUploads(kBucket, kKeyId, kSecret, m_storeDir.path());
    QVERIFY(m_store.start());
}

// Runs before each test and each data row. Tests compare absolute counts, for example exactly one
// initiate after a resume, so leftovers from an earlier test would break them.
void tst_TransportController::init()
{
    m_store.requests.clear();
    m_store.partsReceived.clear();
    m_store.initiates = 0;
}

// Also runs after a failed check, which returns from the test early; without it a stalled store
// would block the uploads of the next test. Part numbers start at 1, so 0 selects no part.
void tst_TransportController::cleanup()
{
    m_store.stallParts = false;
    m_store.stallPart = 0;
}

// Writes the data to fileCopyPath only. The file named by filePath is never created here, so an
// upload can succeed only by reading the snapshot. Calling this twice with one id overwrites the
// snapshot.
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
    // Expected endPos values, which are inclusive: one byte ends at 0. With 8 MiB + 1, the first
    // part ends at 8388607 and the second both starts and ends at 8388608.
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
    // Coverage has to be exact: the same list must be refused for a snapshot one byte longer. For
    // the empty row this means that no parts cover size 0 but not size 1.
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
    // The size is part of the id, so each row has its own record, snapshot and object.
    const QString fileId = QStringLiteral("same%1").arg(size);
    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    controller.uploadFile(makeUpload(fileId, data));
    // Checked before the event loop has run: uploadFile must write the record before it returns,
    // or a crash right after the start would leave nothing to resume.
    QVERIFY(QFile::exists(CloudPredefine::getUploadConfigFile(fileId)));
    QVERIFY(results.wait(20000));
    QCOMPARE(results.size(), 1);
    QVERIFY(results.at(0).at(0).toBool());
    // The object name is the cloud path without its leading slash, followed by the show name.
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
    // The snapshot is 10 bytes longer than one part, so part 2 is the last one and holds just
    // those 10 bytes. Part 1 can succeed while part 2 is refused.
    m_store.failPart = 2;
    controller.uploadFile(makeUpload(fileId, randomBytes(kOssPartSize + 10)));
    QVERIFY(results.wait(20000));
    QVERIFY(!results.at(0).at(0).toBool());
    // The stop that follows the failure reports nothing more (its worker ends 1 s later).
    QVERIFY(!results.wait(1500));
    const OssUploadParam stored =
        Singleton<SerializeConfig>::instance()->readUploadParam(CloudPredefine::getUploadConfigFile(fileId));
    // A failure is stored as 3, whereas the pause test expects 0. Part 1 keeps its ETag so that a
    // later attempt can skip it.
    QCOMPARE(stored.fileInfo.transportStatus, 3);
    QVERIFY(!stored.partList.value(0).eTag.isEmpty());
    QVERIFY(stored.partList.value(1).eTag.isEmpty());
}

void tst_TransportController::sixthUploadWaitsAndAStopFreesItsSlot()
{
    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    // Keeps the first five uploads busy. Without the stall these small files could finish and free
    // their slots before the counts are checked.
    m_store.stallParts = true;
    for (int i = 1; i <= 6; ++i)
        controller.uploadFile(makeUpload(QStringLiteral("slot%1").arg(i), randomBytes(1000 + i)));
    QCOMPARE(controller.runningTaskNum(QStringLiteral("upload_file")), 5);
    QCOMPARE(controller.waitingUploads(), 1);
    // The waiting one is recorded at once, as it will be resumed from there.
    QVERIFY(QFile::exists(CloudPredefine::getUploadConfigFile(QStringLiteral("slot6"))));
    QVERIFY(Singleton<SerializeConfig>::instance()->loadPauseTask().contains(QStringLiteral("upload_fileslot6")));
    // The running count is exact at once, but the requests reach the store later, so this one is
    // polled. Five and not six shows that the waiting upload has sent nothing.
    QTRY_COMPARE(m_store.initiates, 5);

    controller.abortFileUpload(QStringLiteral("slot1"));
    // No event loop has run since the abort, so the failed result must be emitted from within
    // abortFileUpload. The waiting upload takes the slot in the same call: running stays at 5 and
    // waiting drops from 1 to 0.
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
    // Two full parts and a third of 7 bytes: one to finish, one to be stalled and one after it.
    const QByteArray data = randomBytes(2 * kOssPartSize + 7);
    const OssUploadParam given = makeUpload(fileId, data);
    {
        // Lives in its own scope so that it is gone before the second controller starts. The
        // resume then depends on the stored record and not on state in memory.
        TransportController controller;
        m_store.stallPart = 2;
        controller.uploadFile(given);
        // This upload's part 2 has reached the store, which holds it: the stall is used up, so the resumed part 2
        // is answered. Earlier part 2s of other uploads do not count.
        auto partTwoSent = [this] {
            for (const fakes::HttpRequest &request : std::as_const(m_store.requests))
                if (request.target.contains("/resume1.pdf?partNumber=2&"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(m_store.partsReceived.contains(1) && partTwoSent(), 20000);
        // The store counts part 1 before its ETag is in the record. Pausing in between would make
        // the resume send part 1 again and break the count of 1 below.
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
    // QSignalSpy::wait only notices signals emitted after it is called, so a result that is
    // already there has to be checked first.
    QVERIFY(results.size() == 1 || results.wait(60000));
    QVERIFY(results.at(0).at(0).toBool());
    QCOMPARE(m_store.initiates, 1); // the same multipart upload
    // Part 1, recorded with its ETag, is not sent again; part 3 may have reached the store during the pause
    // without its ETag being recorded, and then goes again.
    QCOMPARE(m_store.partsReceived.count(1), 1);
    QList<int> received = m_store.partsReceived;
    // std::unique drops only neighbouring duplicates, hence the sort: arrivals 1, 3, 2, 3 become
    // 1, 2, 3, 3 and then 1, 2, 3.
    std::sort(received.begin(), received.end());
    received.erase(std::unique(received.begin(), received.end()), received.end());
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
    // The file lacks the secret, yet reading the record gives it back, so it must have come from
    // the secret store.
    QCOMPARE(store->readUploadParam(recordFile).accessKeySecret, kSecret);

    // A file written by an older version with the secret inside: read from there once, then moved out.
    const QString oldId = QStringLiteral("cred2");
    const QString oldFile = CloudPredefine::getUploadConfigFile(oldId);
    {
        // The inner scope matters: the destructor writes the settings to disk before the record is
        // read.
        QSettings settings(oldFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("fileId"), oldId);
        settings.setValue(QStringLiteral("accessKeyId"), QStringLiteral("old-id"));
        settings.setValue(QStringLiteral("accessKeySecret"), QStringLiteral("old-secret"));
    }
    // This read also does the move, so the checks of the file and the keychain have to follow it.
    // The keychain item is named after the file id plus the field name.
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
    // Taken before the upload as a reference. An id of "../x" used in a path would leave the work
    // space and could show up as a new entry in its parent directory.
    const QStringList before = QDir(workspace + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TransportController controller;
    QSignalSpy results(&controller, &TransportController::ossUploadResult);
    OssUploadParam record = makeUpload(QStringLiteral("../x"), "data");
    controller.uploadFile(record);
    // The refusal comes from within uploadFile, without waiting, and is reported once like any
    // other failure.
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.at(0).at(0).toBool());
    QCOMPARE(m_store.initiates, 0);
    QCOMPARE(QDir(workspace + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(!Singleton<SerializeConfig>::instance()->loadPauseTask().contains(QStringLiteral("upload_file../x")));
}

void tst_TransportController::killedUploadResumesWithItsParts()
{
    // 100 MB in 13 parts, from a child killed with SIGKILL after a random number of parts reached the store.
    const QString fileId = QStringLiteral("killed1");
    const QString snapshot = m_dir.filePath(QStringLiteral("killed1-snapshot.pdf"));
    QCryptographicHash source(QCryptographicHash::Sha256);
    {
        QFile file(snapshot);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 100 blocks of 1 MiB are 104857600 bytes: twelve parts of 8 MiB and a last one of 4 MiB.
        // Hashing block by block avoids holding the whole file in memory.
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(27);
        for (int n = 0; n < 100; ++n) {
            generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            QCOMPARE(file.write(block), qint64(block.size()));
            source.addData(block);
        }
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("UPLOAD_CHILD"), fileId);
    environment.insert(QStringLiteral("UPLOAD_SNAPSHOT"), snapshot);
    environment.insert(QStringLiteral("UPLOAD_ENDPOINT"), m_store.baseUrl());
    environment.insert(QStringLiteral("UPLOAD_SECRETS"), m_dir.filePath(QStringLiteral("secrets.ini")));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString recordFile = CloudPredefine::getUploadConfigFile(fileId);
    // Reads the record from disk on each call, as the child is the one writing it. partIndex
    // counts from 0 and the store's part numbers from 1, hence the + 1.
    auto partsWithETag = [&recordFile] {
        QSet<int> done;
        const QList<OssUploadPart> parts = Singleton<SerializeConfig>::instance()->readUploadParam(recordFile).partList;
        for (const OssUploadPart &part : parts)
            if (!part.eTag.isEmpty())
                done.insert(part.partIndex + 1);
        return done;
    };

    // The upper bound is exclusive, so this gives 1 to 11. It stays below 13 so that parts are
    // still outstanding when the hold begins.
    const int killAfter = QRandomGenerator::global()->bounded(1, 12);
    qInfo() << "killed after" << killAfter << "parts at the store";
    // From then on the store holds every request, so that the child is surely still at work when killed.
    const QMetaObject::Connection hold = connect(&m_store, &fakes::FakeHttpServer::requestArrived, this, [&] {
        if (m_store.partsReceived.size() >= killAfter)
            m_store.stallParts = true;
    });
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // Waits for a recorded ETag as well as for the parts, because otherwise the resumed child
    // might have nothing to skip and the test would prove little.
    QTRY_VERIFY_WITH_TIMEOUT(m_store.partsReceived.size() >= killAfter && !partsWithETag().isEmpty(), 120000);
    // Also protects the kill below: processId is 0 once the child has ended, and a kill with pid 0
    // signals the caller's own process group.
    QCOMPARE(child.state(), QProcess::Running);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    // Shows that the signal ended the child and that it did not exit by itself.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Must go before the restart. partsReceived is not cleared and is already at the limit, so the
    // next request would switch the stall on again.
    disconnect(hold);
    m_store.stallParts = false;

    // Read after the child is dead, so the set is final: these are the parts the second run may
    // not send again.
    const QSet<int> sent = partsWithETag();
    const qsizetype receivedBefore = m_store.partsReceived.size();
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // Polls instead of calling waitForFinished, which would not run this process's event loop
    // while the child is talking to the store.
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 120000);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    QCOMPARE(m_store.initiates, 1); // the same multipart upload
    // Only what arrived during the second run. A part that reached the store earlier without its
    // ETag being recorded may appear here again.
    const QList<int> again = m_store.partsReceived.mid(receivedBefore);
    for (const int part : again)
        QVERIFY2(!sent.contains(part), qPrintable(QStringLiteral("part %1 sent twice").arg(part)));
    // Both runs together must have delivered each of the 13 parts; repeated numbers collapse in
    // the set.
    const QSet<int> all(m_store.partsReceived.cbegin(), m_store.partsReceived.cend());
    QCOMPARE(all.size(), 13);
    QFile object(m_store.objectFile(QStringLiteral("docs/killed1.pdf")));
    QVERIFY(object.open(QIODevice::ReadOnly));
    QCryptographicHash stored(QCryptographicHash::Sha256);
    QVERIFY(stored.addData(&object));
    QCOMPARE(stored.result(), source.result());
    object.remove();
    QFile::remove(snapshot);
}

int main(int argc, char **argv)
{
    // Decided before any application object exists, since the child creates its own
    // QCoreApplication and a process may have only one. The variable is set only in the
    // environment given to the child.
    if (qEnvironmentVariableIsSet("UPLOAD_CHILD"))
        return uploadChild(argc, argv);
    QApplication app(argc, argv);
    tst_TransportController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_transportcontroller.moc"
