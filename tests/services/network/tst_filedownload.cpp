/*
 * Runs FileDownload against a local FakeObjectStore and checks the progress events, the written
 * file, the INI record beside it and the requests the store has counted. A typical case calls
 * makeObject() to put bytes on the store, sets the store's switches for the wanted misbehaviour,
 * and lets run() start the download and collect events until one has a status other than
 * Downloading. init() builds a new store for each case, so switches and counters do not carry
 * over, and removes the target file and its record. The last cases use DownloadConfig alone,
 * without any transfer.
 */
#include "app/singleton.h"
#include "fakes/fakeobjectstore.h"
#include "services/network/downloadconfig.h"
#include "services/network/filedownload.h"
#include "services/network/requestmanager.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using fakes::FakeObjectStore;

namespace {

// The fixed seed gives the same bytes for the same size on every run. The content varies from
// place to place, so a segment written at the wrong offset shows up in the comparison. Every byte
// is set in the loop, which is why the array may start uninitialised.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// A file that cannot be opened gives the text "<missing>", so it is not mistaken for an empty
// file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_FileDownload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void downloads_data();
    void downloads();
    void resumeFetchesOnlyTheRest_data();
    void resumeFetchesOnlyTheRest();
    void failures_data();
    void failures();
    void longerThanAnnounced_data();
    void longerThanAnnounced();
    void unwritableFileFails();
    void failedWriteFailsWithoutRetry();
    void stopDuringHeadStopsIt();
    void recordRoundTrip();
    void recordReadsOnlyPlannedSegments();
    void recordPaths();

private:
    // Runs one download to its end; the progress signals in order.
    QList<QPair<int, int>> run(FileDownload &download, const QString &name = QStringLiteral("object"));
    void makeObject(qint64 size);

    // Lives as long as the test object, so files stay from case to case unless a case or init()
    // removes them.
    QTemporaryDir m_dir;
    FakeObjectStore *m_store = nullptr;
    // The bytes the store serves, kept in memory to compare with the downloaded file.
    QByteArray m_object;
    QString m_objectPath;
};

void tst_FileDownload::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_objectPath = m_dir.filePath(QStringLiteral("served.bin"));
}

void tst_FileDownload::init()
{
    // Deleting null is harmless, which covers the first case.
    delete m_store;
    m_store = new FakeObjectStore(this);
    QVERIFY(m_store->start());
    for (const QString &name : {QStringLiteral("object"), QStringLiteral("object.ini")})
        QFile::remove(m_dir.filePath(name));
}

void tst_FileDownload::cleanupTestCase()
{
    delete m_store;
    m_store = nullptr;
    // The request manager is shared through the singleton by the downloads of all cases; it has to
    // report a successful release before it is destroyed.
    QVERIFY(Singleton<RequestManager>::instance()->release());
    Singleton<RequestManager>::destroy();
}

void tst_FileDownload::makeObject(qint64 size)
{
    m_object = randomBytes(size);
    QFile file(m_objectPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(m_object);
    // Closing flushes the buffered bytes, so the file is complete on disk before the store is told
    // to serve it.
    file.close();
    m_store->setObject(m_objectPath, 1234567890123ULL);
}

// Returns (status, value) pairs. The list is never empty: if no final status comes within 20
// seconds, the pair (-1, -1) is added, which matches no expected result, so callers may use last()
// without a check.
QList<QPair<int, int>> tst_FileDownload::run(FileDownload &download, const QString &name)
{
    QList<QPair<int, int>> events;
    // Connected before start(), so that an event emitted from within start() is not lost.
    QMetaObject::Connection c = connect(&download, &FileDownload::progress, this, [&events](int status, int value) {
        events.append({status, value});
    });
    // A short delay keeps the cases that go through three retries within the wait below.
    download.setRetryDelay(10);
    download.start(m_store->baseUrl() + QStringLiteral("/bucket/") + name,
                   m_dir.filePath(name + QStringLiteral(".ini")), m_dir.filePath(name));
    const bool ended = QTest::qWaitFor(
        [&events] { return !events.isEmpty() && events.last().first != FileDownload::Downloading; }, 20000);
    if (!ended)
        events.append({-1, -1});
    // The lambda holds a reference to the local list, so the connection must not outlive this
    // function; the download object belongs to the caller and does.
    disconnect(c);
    return events;
}

void tst_FileDownload::downloads_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("segmented");
    QTest::addColumn<bool>("callerInfo");
    QTest::addColumn<bool>("ignoreRange");
    QTest::addColumn<int>("redirects");
    QTest::addColumn<int>("gets");

    QTest::newRow("one byte") << qint64(1) << false << false << false << 0 << 1;
    QTest::newRow("whole file, server info") << qint64(300000) << false << false << false << 0 << 1;
    QTest::newRow("whole file, caller info") << qint64(300000) << false << true << false << 0 << 1;
    // 10485761 bytes make three segments: 0-5242879, 5242880-10485759 and the single byte
    // 10485760, hence three GETs.
    QTest::newRow("segments, last one byte") << qint64(2 * 5242880 + 1) << true << false << false << 0 << 3;
    QTest::newRow("range ignored") << qint64(300000) << false << false << true << 0 << 1;
    // The two redirects must not raise the count: one GET is still expected.
    QTest::newRow("redirected") << qint64(300000) << false << false << false << 2 << 1;
}

void tst_FileDownload::downloads()
{
    QFETCH(qint64, size);
    QFETCH(bool, segmented);
    QFETCH(bool, callerInfo);
    makeObject(size);
    m_store->ignoreRange = QTest::currentDataTag() == QByteArray("range ignored");
    QFETCH(int, redirects);
    m_store->redirects = redirects;

    FileDownload download(callerInfo);
    download.setSegmentDownload(segmented);
    if (callerInfo)
        download.setFileInfo(quint64(size), QStringLiteral("md5-text"));
    const QList<QPair<int, int>> events = run(download);

    QCOMPARE(events.first(), qMakePair(0, 5));
    QVERIFY(events.at(1).second >= 5 && events.at(1).second <= 10);
    // Leaves out the last two events, which are checked exactly below. With 7 events, i runs from
    // 1 to 4 and events 5 and 6 are the tail. Values in between may repeat but never fall, and
    // they stop at 90.
    for (int i = 1; i < events.size() - 2; ++i)
        QVERIFY(events.at(i).first == 0 && events.at(i).second >= events.at(i - 1).second && events.at(i).second <= 90);
    QCOMPARE(events.mid(events.size() - 2), (QList<QPair<int, int>>{{0, 95}, {2, 100}}));
    QVERIFY(readFile(m_dir.filePath(QStringLiteral("object"))) == m_object);
    // The record serves only to resume, so a finished download has to remove it.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("object.ini"))));
    QTEST(m_store->gets, "gets");
    QVERIFY(!download.isInDownloading());
}

void tst_FileDownload::resumeFetchesOnlyTheRest_data()
{
    QTest::addColumn<QString>("md5Again");
    QTest::addColumn<bool>("ignoreRange");
    QTest::addColumn<bool>("resumes");

    QTest::newRow("same identity") << "md5-one" << false << true;
    QTest::newRow("new identity restarts") << "md5-two" << false << false;
    // "resumes" speaks of the range that is asked for. The store answers with the whole object all
    // the same, and the download must not append that to the bytes it already has.
    QTest::newRow("200 to the range") << "md5-one" << true << true;
}

void tst_FileDownload::resumeFetchesOnlyTheRest()
{
    QFETCH(QString, md5Again);
    const qint64 size = 3 * 1024 * 1024;
    makeObject(size);
    // First attempt: the connection drops part-way; with the caller's information there is no retry.
    m_store->dropGetAfter = size / 3;
    FileDownload first(true);
    first.setFileInfo(quint64(size), QStringLiteral("md5-one"));
    QCOMPARE(run(first).last().first, int(FileDownload::DownloadFailed));
    DownloadConfig config;
    config.setConfigFile(m_dir.filePath(QStringLiteral("object.ini")));
    // The record moves a segment's startPos forward as data is written, so for segment 0 it equals
    // the number of bytes kept. The connection drops after 1048576 bytes, so it cannot be more
    // than that.
    const quint64 kept = config.readDownloadConfig().segments.value(0).startPos;
    QVERIFY(kept > 0 && kept <= quint64(size / 3));

    QFETCH(bool, ignoreRange);
    m_store->ignoreRange = ignoreRange;
    FileDownload again(true);
    again.setFileInfo(quint64(size), md5Again);
    QCOMPARE(run(again).last(), qMakePair(2, 100));
    QVERIFY(readFile(m_dir.filePath(QStringLiteral("object"))) == m_object);
    QFETCH(bool, resumes);
    // With 1048576 bytes kept, the second attempt has to ask for "bytes=1048576-3145727"; with a
    // new md5 it asks for "bytes=0-3145727". The end of a range is inclusive, hence size - 1.
    const QByteArray expected = "bytes=" + QByteArray::number(resumes ? kept : 0) + '-' + QByteArray::number(size - 1);
    QCOMPARE(m_store->ranges.last(), expected);
}

void tst_FileDownload::failures_data()
{
    QTest::addColumn<bool>("callerInfo");
    QTest::addColumn<int>("failGets");
    QTest::addColumn<bool>("headWithoutLength");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("gets");

    // A download without caller information gets one try and three retries. Three failures leave
    // the fourth GET to succeed; a fourth failure uses up the last try, so both rows count 4 GETs.
    QTest::newRow("three retries then success") << false << 3 << false << 2 << 4;
    QTest::newRow("fourth failure fails") << false << 4 << false << 1 << 4;
    QTest::newRow("caller info: no retry") << true << 1 << false << 1 << 1;
    // Without a length from HEAD there is nothing to plan, so the download fails before any GET.
    QTest::newRow("no length") << false << 0 << true << 1 << 0;
}

void tst_FileDownload::failures()
{
    QFETCH(bool, callerInfo);
    QFETCH(int, failGets);
    QFETCH(bool, headWithoutLength);
    makeObject(100000);
    m_store->failGets = failGets;
    m_store->headWithoutLength = headWithoutLength;
    FileDownload download(callerInfo);
    if (callerInfo)
        download.setFileInfo(100000, QStringLiteral("md5"));
    const QList<QPair<int, int>> events = run(download);
    QTEST(events.last().first, "status");
    QTEST(m_store->gets, "gets");
    // The end is reported exactly once; failed tries that are followed by a retry must not show as
    // a status of their own.
    QCOMPARE(std::count_if(events.cbegin(), events.cend(), [](const QPair<int, int> &e) { return e.first != 0; }), 1);
}

void tst_FileDownload::longerThanAnnounced_data()
{
    QTest::addColumn<qint64>("announced"); // by HEAD, or by the caller with callerInfo
    QTest::addColumn<bool>("callerInfo");
    QTest::addColumn<bool>("segmented");
    QTest::addColumn<bool>("ignoreRange");
    QTest::addColumn<qint64>("overlong");
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<int>("maxGets");
    const qint64 segment = qint64(FileDownload::kSegmentSize);
    QTest::newRow("whole object for a range") << qint64(1000) << false << false << true << qint64(0) << true << 1;
    QTest::newRow("whole object, no length") << qint64(1000) << false << false << true << qint64(0) << false << 1;
    QTest::newRow("caller's size, whole object") << qint64(1000) << true << false << true << qint64(0) << true << 1;
    QTest::newRow("range answer runs past its range")
        << qint64(1000) << false << false << false << qint64(2 * 1024 * 1024) << true << 1;
    QTest::newRow("range answer runs past, no length")
        << qint64(1000) << false << false << false << qint64(2 * 1024 * 1024) << false << 1;
    // Three segments are planned, the last only 10 bytes long. maxGets is an upper bound because
    // the download may fail before all three requests have gone out.
    QTest::newRow("one segment runs past") << 2 * segment + 10 << false << true << false << segment << false << 3;
}

// A store that sends more than it announced or than was asked: the download fails at once, without another try,
// and neither the partial file nor its record stays.
void tst_FileDownload::longerThanAnnounced()
{
    QFETCH(qint64, announced);
    QFETCH(bool, callerInfo);
    QFETCH(bool, segmented);
    QFETCH(int, maxGets);
    // Larger than every announced size in the table, the largest being two segments and 10 bytes,
    // so the store really has too much to send.
    makeObject(3 * qint64(FileDownload::kSegmentSize));
    m_store->announcedSize = announced;
    QFETCH(bool, ignoreRange);
    QFETCH(qint64, overlong);
    QFETCH(bool, withLength);
    m_store->ignoreRange = ignoreRange;
    m_store->overlong = overlong;
    // Without a length in the answer, the excess can be noticed only by counting the bytes as they
    // come in.
    m_store->getWithoutLength = !withLength;
    FileDownload download(callerInfo);
    download.setSegmentDownload(segmented);
    if (callerInfo)
        download.setFileInfo(quint64(announced), QStringLiteral("md5-text"));
    // Has to be set before the run. It also makes the warning compulsory: QtTest fails the case if
    // the message never appears.
    QTest::ignoreMessage(QtWarningMsg, "download answer larger than announced; download failed");
    const QList<QPair<int, int>> events = run(download);
    QCOMPARE(events.last().first, int(FileDownload::DownloadFailed));
    QCOMPARE(std::count_if(events.cbegin(), events.cend(), [](const QPair<int, int> &e) { return e.first != 0; }), 1);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("object"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("object.ini"))));
    QVERIFY(m_store->gets <= maxGets);
    QVERIFY(!download.isInDownloading());
    m_store->announcedSize = -1;
}

void tst_FileDownload::unwritableFileFails()
{
    makeObject(1000);
    // A file cannot be made below a plain file: an error box, then the failure.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    int boxes = 0;
    QTimer closer;
    // Looks for a visible message box every 5 ms and answers it from the event loop, as no user is
    // there to do so. Each box must be gone by the next tick, or it would be counted twice.
    connect(&closer, &QTimer::timeout, this, [&boxes] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<MessageDialog *>(widget); box && box->isVisible()) {
                ++boxes;
                Q_EMIT box->closeDialog(1);
            }
    });
    closer.start(5);
    FileDownload download(false);
    QList<QPair<int, int>> events;
    connect(&download, &FileDownload::progress, this, [&events](int s, int v) { events.append({s, v}); });
    download.start(m_store->baseUrl() + QStringLiteral("/o"), m_dir.filePath(QStringLiteral("blocker/o.ini")),
                   m_dir.filePath(QStringLiteral("blocker/o")));
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty() && events.last().first == FileDownload::DownloadFailed, 10000);
    QCOMPARE(boxes, 1);
    // The target is opened before any data is asked for, so the failure costs no GET.
    QCOMPARE(m_store->gets, 0);
}

void tst_FileDownload::failedWriteFailsWithoutRetry()
{
    // Has to come before the limit is lowered, because it writes a file of 1 MiB itself.
    makeObject(1024 * 1024);
    // Files of this process may not grow past 64 KiB: the disk "refuses" the rest of the download.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit goes down; the hard limit stays, so the process may raise the soft one
    // again. As SIGXFSZ is ignored, a write past the limit returns an error instead of ending the
    // process.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    FileDownload download(false);
    const QList<QPair<int, int>> events = run(download);
    // Restored before the checks: a failing QCOMPARE leaves the function at once, and the limit
    // would then hold for the later cases too.
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(events.last().first, int(FileDownload::DownloadFailed));
    // The same kind of download retries when a GET fails, but a local write error must end it
    // after the first one.
    QCOMPARE(m_store->gets, 1);
}

void tst_FileDownload::stopDuringHeadStopsIt()
{
    makeObject(1000);
    // Replaces the store's normal answers, so the HEAD stays open for as long as the case needs.
    m_store->setHandler([](const fakes::HttpRequest &) {
        fakes::HttpResponse stall;
        stall.stall = true;
        return stall;
    });
    QSignalSpy arrived(m_store, &FakeObjectStore::requestArrived);
    FileDownload download(false);
    QSignalSpy progress(&download, &FileDownload::progress);
    download.start(m_store->baseUrl() + QStringLiteral("/o"), m_dir.filePath(QStringLiteral("o.ini")),
                   m_dir.filePath(QStringLiteral("o")));
    QVERIFY(download.isInDownloading());
    // Makes sure the HEAD has reached the store; otherwise stop() might run before there is a
    // request to stop.
    QVERIFY(arrived.wait(10000));
    download.stop();
    QVERIFY(!download.isInDownloading());
    // Counted after stop(), so events up to that point are allowed and only later ones make the
    // comparison below fail.
    const int before = progress.size();

    // A fresh store answers; the stopped HEAD must not have started anything meanwhile, and a new start runs.
    delete m_store;
    m_store = new FakeObjectStore(this);
    QVERIFY(m_store->start());
    makeObject(1000);
    QCOMPARE(progress.size(), before);
    // Uses the same FileDownload object again: stop() must leave it in a state from which start()
    // works.
    const QList<QPair<int, int>> events = run(download);
    QCOMPARE(events.last(), qMakePair(2, 100));
    QCOMPARE(m_store->gets, 1);
}

void tst_FileDownload::recordRoundTrip()
{
    DownloadConfig config;
    // The directories records/deep do not exist yet, so writing the record has to create them.
    config.setConfigFile(m_dir.filePath(QStringLiteral("records/deep/big.ini")));
    ConfigParam param;
    // The largest 64-bit unsigned value; it would not survive being stored as a signed number or a
    // double. The sizes below are beyond 32 bits for the same reason.
    param.crc = 18446744073709551615ULL;
    param.totalSize = 6ULL * 1024 * 1024 * 1024;
    param.downloadSize = 5ULL * 1024 * 1024 * 1024 + 3;
    param.md5 = QStringLiteral("abc");
    param.url = QStringLiteral("https://store.example/o?x=1");
    param.segmentCount = 2;
    // Both ends are inclusive: segment 0 stops at 5368709119, segment 1 starts one byte later and
    // ends at 6442450943, which is totalSize - 1.
    param.segments = {{5000000000ULL, 5368709119ULL, 0}, {5368709120ULL, 6442450943ULL, 1}};
    config.writeDownloadConfig(param);
    const ConfigParam read = config.readDownloadConfig();
    QCOMPARE(read.crc, param.crc);
    QCOMPARE(read.totalSize, param.totalSize);
    QCOMPARE(read.downloadSize, param.downloadSize);
    QCOMPARE(read.md5, param.md5);
    // The query, where a signed link keeps its signature, stays out of the file.
    QCOMPARE(read.url, QStringLiteral("https://store.example/o"));
    // Searches the raw file, since the query could still be stored somewhere that reading the
    // record does not show.
    QVERIFY(!readFile(config.configFile()).contains("o?x"));
    QCOMPARE(read.segments.size(), 2);
    QCOMPARE(read.segments.at(1).startPos, param.segments.at(1).startPos);
    QCOMPARE(read.segments.at(1).endPos, param.segments.at(1).endPos);
    QCOMPARE(read.segments.at(1).index, 1);
}

void tst_FileDownload::recordReadsOnlyPlannedSegments()
{
    const QString path = m_dir.filePath(QStringLiteral("five.ini"));
    {
        QSettings ini(path, QSettings::IniFormat);
        // Five segments are in the file but only two are planned, as when an older plan left
        // entries behind. Reading must go by segmentCount and not by the groups it finds.
        ini.setValue(QStringLiteral("segmentCount"), 2);
        for (int i = 0; i < 5; ++i)
            ini.setValue(QStringLiteral("segment%1/startPos").arg(i), i * 10);
    }
    DownloadConfig config;
    config.setConfigFile(path);
    const ConfigParam read = config.readDownloadConfig();
    QCOMPARE(read.segments.size(), 2);
    QCOMPARE(read.segments.at(1).startPos, 10ULL);

    // A record that does not exist reads as an empty one, so callers can read first without
    // testing for the file.
    config.setConfigFile(m_dir.filePath(QStringLiteral("absent.ini")));
    const ConfigParam none = config.readDownloadConfig();
    QVERIFY(none.totalSize == 0 && none.md5.isEmpty() && none.url.isEmpty() && none.segments.isEmpty());
}

void tst_FileDownload::recordPaths()
{
    DownloadConfig config;
    config.setConfigFile(QStringLiteral("C:\\records\\a.ini"));
    QCOMPARE(config.configFile(), QStringLiteral("C:/records/a.ini"));
    // An empty path is ignored and the former one stays. Backslashes in the path above come back
    // as forward slashes.
    config.setConfigFile(QString());
    QCOMPARE(config.configFile(), QStringLiteral("C:/records/a.ini"));
}

// Needs a main with a QApplication, because unwritableFileFails() goes through the top-level
// widgets.
VYX_TEST_MAIN(tst_FileDownload)
#include "tst_filedownload.moc"
