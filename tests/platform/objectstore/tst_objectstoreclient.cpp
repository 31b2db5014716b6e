/*
 * Drives ObjectStoreClient through multipart uploads over real local sockets and checks the stored
 * bytes, the reported outcome and the progress count. Most upload tests share one FakeObjectStore,
 * started in initTestCase(), whose fault switches are set just before the call they should spoil;
 * the TLS test starts a store of its own. uploadFile() runs the normal sequence: initiate, digest
 * and send the parts in order while folding their CRCs into one, then complete with that CRC.
 * Where the exact bytes of an answer or the life of a connection matter, RawStore replays scripted
 * answers instead.
 */
#include "fakes/fakeobjectstore.h"
#include "fakes/testtls.h"
#include "support/testmain.h"

#include <objectstore/objectstoreclient.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace objectstore;

namespace {

// The unit in which uploadFile() cuts a file; the sizes and drop points in the tests are derived
// from it so that they fall on or beside a part boundary.
constexpr qint64 kPart = 8 * 1024 * 1024;
// The expected addresses in requestAddress_data() spell this name out, so the two change together.
const QString kBucket = QStringLiteral("docs-bucket");
const QString kKeyId = QStringLiteral("key-id-1");
const QString kSecret = QStringLiteral("not-a-real-secret");

// Fits the fake store's CRC to the signature the client takes as its checksum function; the last
// argument is ignored. Passing an earlier result as crc continues that checksum, and 0 starts a
// new one.
quint64 crc64(quint64 crc, const void *buffer, quint64 length, bool)
{
    return fakes::FakeObjectStore::crc64(crc, static_cast<const char *>(buffer), qint64(length));
}

// The seed depends on the size alone, so a size gives the same bytes on each run and a failure can
// be repeated: 100 bytes are seeded with 107. The size has to fit an int.
QByteArray randomBytes(qint64 size)
{
    // The buffer starts with undefined content, so the loop below has to write each byte.
    QByteArray data(int(size), Qt::Uninitialized);
    QRandomGenerator generator(quint32(size) + 7);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = char(generator.generate() & 0xff);
    return data;
}

// A file that can't be opened yields a marker and not an empty array; otherwise a missing object
// would pass for a correctly stored one in the 0 B upload.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// How far uploadFile() got. faultsFailTheirCall() also fills one by hand when it makes the calls
// itself.
struct Upload
{
    Outcome failed; // the first call that failed; ok when all went through
    // -1 for the initiate, the part's number from 1 up for a part, and 0 for the completion. 0
    // also stands when nothing failed, so read it together with failed.
    int failedPart = 0;
    // Sum of the increments the client reports for the parts; equals the file size after an upload
    // without faults.
    quint64 progressTotal = 0;
};

// The whole multipart upload of a file in 8 MiB parts, as the transfer worker makes it.
Upload uploadFile(ObjectStoreClient &client, const QString &path, const QString &key)
{
    Upload result;
    const qint64 size = QFileInfo(path).size();
    const Outcome started = client.initiateMultipartUpload(kBucket, key);
    if (!started.ok()) {
        // No upload id exists at this point, so there is nothing to send parts to.
        result.failed = started;
        result.failedPart = -1;
        return result;
    }
    QList<CompletedPart> parts;
    quint64 crc = 0;
    // A file of 2 * kPart + 5 bytes gives parts 1 and 2 of 8388608 bytes and part 3 of 5. An empty
    // file skips the loop and is completed with no parts and a CRC of 0.
    for (qint64 offset = 0, number = 1; offset < size; offset += kPart, ++number) {
        const qint64 length = qMin(kPart, size - offset);
        // Taken over exactly the range that is sent next, since the client checks the part against
        // it and its CRC goes into the object's.
        const PartDigest digest = ObjectStoreClient::digest(path, offset, length, crc64);
        const Outcome sent = client.uploadPart(kBucket, key, started.value, int(number), path, offset, length, digest,
                                               [&](quint64 increment) { result.progressTotal += increment; });
        // Stops at the first failure, without completing, so no object should come of a partly
        // sent file.
        if (!sent.ok()) {
            result.failed = sent;
            result.failedPart = int(number);
            return result;
        }
        parts.append({int(number), sent.value});
        // Appends this part's CRC to that of everything before it, so parts have to be combined in
        // file order, and the length is that of the part being appended, not of the part before.
        crc = ObjectStoreClient::crc64Combine(crc, digest.crc64, quint64(length));
    }
    // The completion's outcome is stored whether it is ok or not; failedPart is still 0 here.
    result.failed = client.completeMultipartUpload(kBucket, key, started.value, parts, crc);
    return result;
}

// Answers each request with the next scripted bytes, as they stand; an answer marked close ends its connection.
class RawStore : public QObject
{
public:
    // One scripted reply. Without close the connection stays open for a further request.
    struct Answer
    {
        QByteArray bytes;
        bool close = false;
    };
    QList<Answer> answers;
    // Connections accepted so far; tells a reused connection from a new one.
    int connections = 0;

    // The handlers run in the thread that owns this object, so answers go out while that thread
    // processes events, which in these tests is during the client's blocking call.
    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so the bytes are collected per socket until
                    // the blank line that ends the header.
                    m_received[socket] += socket->readAll();
                    // Requests here carry no body.
                    while (m_received[socket].contains("\r\n\r\n")) {
                        // Drops the header with its 4-byte terminator; what follows is the start
                        // of the next request. A request with a body would have its body mistaken
                        // for that.
                        m_received[socket].remove(0, m_received[socket].indexOf("\r\n\r\n") + 4);
                        // With the script used up, the connection is closed without a byte. A
                        // client that tries again after a closed connection therefore meets the
                        // same failure and not a stray success.
                        const Answer answer = answers.isEmpty() ? Answer{QByteArray(), true} : answers.takeFirst();
                        socket->write(answer.bytes);
                        if (answer.close) {
                            socket->disconnectFromHost();
                            return;
                        }
                    }
                });
            }
        });
        // No port is named, so the system picks a free one; baseUrl() is useful only after this.
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Closes the store's side of the connections, as a server does with idle ones. The guarded
    // pointers skip sockets that have been deleted meanwhile.
    void closeAll()
    {
        for (QTcpSocket *socket : std::as_const(m_sockets))
            if (socket)
                socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_received;
};

// The smallest body from which the client can read an upload id.
QByteArray initiated(const QByteArray &id)
{
    return "<InitiateMultipartUploadResult><UploadId>" + id + "</UploadId></InitiateMultipartUploadResult>";
}

// A complete answer that gives its length, so its end is known without closing the connection.
QByteArray withLength(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// The upload tests share m_store, so a fault switch that outlasts its test would reach the next
// one. Qt Test runs the slots in the order declared, and a slot ending in _data supplies the rows
// of the test it is named after.
class tst_ObjectStoreClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void crcCombineMatchesWhole_data();
    void crcCombineMatchesWhole();
    void requestAddress_data();
    void requestAddress();
    void uploadIsByteIdentical_data();
    void uploadIsByteIdentical();
    void faultsFailTheirCall_data();
    void faultsFailTheirCall();
    void droppedPartIsSentAgainWhole();
    void disableFailsThePartInFlight();
    void httpsVerifiesThePeer();
    void answerFormsAreRead_data();
    void answerFormsAreRead();
    void connectionClosedWhileIdleIsOpenedAgain();

private:
    QString writeFile(const QByteArray &data);
    QTemporaryDir m_dir;
    QTemporaryDir m_storeDir;
    // Declared after the directories and so destroyed before them: its folder still exists while
    // the store shuts down.
    fakes::FakeObjectStore m_store;
};

// A failure here makes Qt Test skip the remaining tests, so they can rely on both folders and a
// listening store.
void tst_ObjectStoreClient::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_storeDir.isValid());
    m_store.enableUploads(kBucket, kKeyId, kSecret, m_storeDir.path());
    QVERIFY(m_store.start());
}

// Returns an empty path if the file can't be opened or fully written. The data is flushed when
// file goes out of scope, before the caller gets the path.
QString tst_ObjectStoreClient::writeFile(const QByteArray &data)
{
    // Numbers the files across tests, so none overwrites one made earlier.
    static int serial = 0;
    const QString path = m_dir.filePath(QStringLiteral("file-%1.pdf").arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

// The splits cover both ends, where one side has no bytes and the other's CRC must come out
// unchanged, and lengths that are no power of two.
void tst_ObjectStoreClient::crcCombineMatchesWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("split");
    QTest::newRow("empty tail") << 100 << 100;
    QTest::newRow("empty head") << 100 << 0;
    QTest::newRow("one byte tail") << 4097 << 4096;
    QTest::newRow("odd split") << 100003 << 33331;
}

void tst_ObjectStoreClient::crcCombineMatchesWhole()
{
    QFETCH(int, size);
    QFETCH(int, split);
    const QByteArray data = randomBytes(size);
    const quint64 head = crc64(0, data.constData(), quint64(split), true);
    // The tail starts from 0 again, as a part's CRC does, and knows nothing of the head. For
    // 100003 split at 33331 it covers 66672 bytes.
    const quint64 tail = crc64(0, data.constData() + split, quint64(size - split), true);
    QCOMPARE(ObjectStoreClient::crc64Combine(head, tail, quint64(size - split)),
             crc64(0, data.constData(), quint64(size), true));
}

void tst_ObjectStoreClient::requestAddress_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // empty: refused
    // An IP address can't take the bucket as a subdomain, so the bucket goes into the path; with a
    // host name it goes in front of the host.
    QTest::newRow("ip, path style") << "http://127.0.0.1:9000"
                                    << "a/b.pdf"
                                    << "http://127.0.0.1:9000/docs-bucket/a/b.pdf?uploads";
    QTest::newRow("name, bucket in host") << "https://store.test"
                                          << "b.pdf"
                                          << "https://docs-bucket.store.test/b.pdf?uploads";
    QTest::newRow("no scheme is https") << "store.test"
                                        << "b.pdf"
                                        << "https://docs-bucket.store.test/b.pdf?uploads";
    // A raw # or ? would end the path and start a fragment or query, so they become %23 and %3F.
    // The slash stays, as it separates the key's components.
    QTest::newRow("key encoded") << "https://store.test"
                                 << "My Docs/a#1?.pdf"
                                 << "https://docs-bucket.store.test/My%20Docs/a%231%3F.pdf?uploads";
    // Plain http is accepted for the loopback address in the first row, but neither for a host
    // name nor, in the next row, for a private network address.
    QTest::newRow("plain http elsewhere") << "http://store.test"
                                          << "b.pdf"
                                          << "";
    QTest::newRow("plain http to a LAN address") << "http://10.0.0.2"
                                                 << "b.pdf"
                                                 << "";
    // A parent component or a leading slash is refused and not normalised, so a key can't end up
    // naming another object.
    QTest::newRow("parent component") << "https://store.test"
                                      << "a/../b.pdf"
                                      << "";
    QTest::newRow("absolute key") << "https://store.test"
                                  << "/b.pdf"
                                  << "";
    QTest::newRow("empty key") << "https://store.test"
                               << ""
                               << "";
    QTest::newRow("credentials in endpoint") << "https://u:p@store.test"
                                             << "b.pdf"
                                             << "";
}

void tst_ObjectStoreClient::requestAddress()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // A refused address is an empty URL, which prints as the empty string those rows expect. The
    // encoded form is compared because a decoded one would hide escaping mistakes.
    QCOMPARE(ObjectStoreClient::requestUrl(endpoint, kBucket, key, "uploads").toString(QUrl::FullyEncoded), expected);
    // Capitals and underscores aren't allowed in the bucket name; this has to be refused whatever
    // the endpoint and key of the row.
    QVERIFY(ObjectStoreClient::requestUrl(endpoint, QStringLiteral("Bad_Bucket"), key, "uploads").isEmpty());
}

// The sizes sit at the edges of the part loop: no part, one short part, exactly one full part, and
// a full part followed by one of a single byte.
void tst_ObjectStoreClient::uploadIsByteIdentical_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("0 B") << qint64(0);
    QTest::newRow("1 B") << qint64(1);
    QTest::newRow("8 MiB") << kPart;
    QTest::newRow("8 MiB + 1 B") << kPart + 1;
}

void tst_ObjectStoreClient::uploadIsByteIdentical()
{
    QFETCH(qint64, size);
    const QByteArray data = randomBytes(size);
    const QString path = writeFile(data);
    // The spaces make the key differ from its encoded form in the address, so the store has to
    // arrive at the plain key again.
    const QString key = QStringLiteral("folder one/size %1.pdf").arg(size);
    ObjectStoreClient client(m_store.baseUrl(), kKeyId, kSecret, crc64);
    const Upload upload = uploadFile(client, path, key);
    QVERIFY2(upload.failed.ok(), qPrintable(upload.failed.errorCode));
    QCOMPARE(upload.progressTotal, quint64(size));
    QVERIFY(readAll(m_store.objectFile(key)) == data);
}

// The error code is filled in where the store names one; it is empty for a lost connection or a
// mismatch the client finds itself. Part 2 as the failing part also shows that part 1 went
// through.
void tst_ObjectStoreClient::faultsFailTheirCall_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<int>("failedPart"); // -1: the initiate, 0: the completion
    QTest::newRow("store fails part 2") << "fail part" << int(Status::ServerError) << "InternalError" << 2;
    QTest::newRow("connection dropped mid-body, every time") << "drop" << int(Status::NetworkError) << "" << 2;
    QTest::newRow("wrong ETag") << "etag" << int(Status::ChecksumMismatch) << "" << 1;
    QTest::newRow("wrong part CRC") << "crc" << int(Status::ChecksumMismatch) << "" << 1;
    QTest::newRow("unknown upload id") << "forget" << int(Status::ServerError) << "NoSuchUpload" << 1;
    QTest::newRow("wrong secret") << "secret" << int(Status::ServerError) << "SignatureDoesNotMatch" << -1;
    QTest::newRow("completion fails") << "complete" << int(Status::ServerError) << "InternalError" << 0;
    QTest::newRow("wrong object CRC") << "object crc" << int(Status::ChecksumMismatch) << "" << 0;
}

void tst_ObjectStoreClient::faultsFailTheirCall()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QString, errorCode);
    QFETCH(int, failedPart);
    // Three parts, the last of 5 bytes, so a fault in part 2 has parts on both sides.
    const QString path = writeFile(randomBytes(2 * kPart + 5));
    const QString key = QStringLiteral("faults/%1.pdf").arg(fault);
    ObjectStoreClient client(m_store.baseUrl(), kKeyId,
                             fault == QLatin1String("secret") ? QStringLiteral("guess") : kSecret, crc64);
    if (fault == QLatin1String("fail part"))
        m_store.failPart = 2;
    else if (fault == QLatin1String("etag"))
        m_store.wrongEtag = true;
    else if (fault == QLatin1String("crc"))
        m_store.wrongCrc = true;
    else if (fault == QLatin1String("drop")) {
        // Cuts the connection 4 MiB into part 2. The high count makes the client's further
        // attempts fail as well; droppedPartIsSentAgainWhole() covers a single drop.
        m_store.dropPart = 2;
        m_store.dropPartAfter = kPart / 2;
        m_store.dropPartTimes = 100;
    } else if (fault == QLatin1String("complete"))
        m_store.failComplete = true;

    Upload upload;
    if (fault == QLatin1String("forget") || fault == QLatin1String("object crc")) {
        // The fault comes between two calls.
        const Outcome started = client.initiateMultipartUpload(kBucket, key);
        QVERIFY(started.ok());
        QList<CompletedPart> parts;
        if (fault == QLatin1String("forget")) {
            // The id was valid when issued and is unknown by the time the part arrives.
            m_store.forgetUploads();
        } else {
            const PartDigest digest = ObjectStoreClient::digest(path, 0, kPart, crc64);
            const Outcome sent = client.uploadPart(kBucket, key, started.value, 1, path, 0, kPart, digest);
            QVERIFY(sent.ok());
            parts.append({1, sent.value});
            // Set only after part 1 was accepted; any earlier and the part's own check would fail,
            // not the completion's.
            m_store.wrongCrc = true;
        }
        // The object consists of this one part, so the part's CRC is also the CRC passed for the
        // whole object.
        const PartDigest digest = ObjectStoreClient::digest(path, 0, kPart, crc64);
        upload.failed = fault == QLatin1String("forget")
                            ? client.uploadPart(kBucket, key, started.value, 1, path, 0, kPart, digest)
                            : client.completeMultipartUpload(kBucket, key, started.value, parts, digest.crc64);
        upload.failedPart = fault == QLatin1String("forget") ? 1 : 0;
    } else {
        upload = uploadFile(client, path, key);
    }
    QCOMPARE(int(upload.failed.status), status);
    QCOMPARE(upload.failed.errorCode, errorCode);
    QCOMPARE(upload.failedPart, failedPart);
    // Only a completion whose answer is wrong leaves an object behind; the caller must not trust it.
    QCOMPARE(m_store.objectFile(key).isEmpty(), fault != QLatin1String("object crc"));
    // Of the 100 drops ordered, some may remain; left on, they would hit part 2 of a later upload.
    m_store.dropPart = 0;
}

// The first attempt at part 2 breaks off halfway. The comparison of the stored bytes would show a
// resend that began in the middle or a half kept twice.
void tst_ObjectStoreClient::droppedPartIsSentAgainWhole()
{
    const QByteArray data = randomBytes(2 * kPart);
    const QString path = writeFile(data);
    m_store.dropPart = 2;
    m_store.dropPartAfter = kPart / 2;
    m_store.dropPartTimes = 1;
    ObjectStoreClient client(m_store.baseUrl(), kKeyId, kSecret, crc64);
    const Upload upload = uploadFile(client, path, QStringLiteral("dropped.pdf"));
    QVERIFY(upload.failed.ok());
    QVERIFY(readAll(m_store.objectFile(QStringLiteral("dropped.pdf"))) == data);
}

void tst_ObjectStoreClient::disableFailsThePartInFlight()
{
    const QString path = writeFile(randomBytes(kPart));
    const QString key = QStringLiteral("stalled.pdf");
    const QString baseUrl = m_store.baseUrl();
    ObjectStoreClient client(baseUrl, kKeyId, kSecret, crc64);
    // Has to be set before the worker starts, or the part could be answered before the request is
    // disabled.
    m_store.stallPart = 1;
    // Written by the worker and polled here, hence atomic. outcome is a plain object and may be
    // read only after wait() has returned.
    std::atomic_bool done{false};
    Outcome outcome;
    QThread *worker = QThread::create([&] {
        const Outcome started = client.initiateMultipartUpload(kBucket, key);
        const PartDigest digest = ObjectStoreClient::digest(path, 0, kPart, crc64);
        outcome = client.uploadPart(kBucket, key, started.value, 1, path, 0, kPart, digest);
        done = true;
    });
    worker->start();
    const int before = m_store.requests.size();
    QTRY_VERIFY(m_store.requests.size() >= before + 2); // the initiate and the stalled part arrived
    // Called from this thread while the worker is blocked inside uploadPart() on the same client.
    client.disableRequest();
    // The stalled part gets no answer, so ending within this limit shows that the call was broken
    // off.
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    worker->wait();
    delete worker;
    QCOMPARE(int(outcome.status), int(Status::Disabled));
    // Every later call is refused without being sent.
    const int sent = m_store.requests.size();
    QCOMPARE(int(client.initiateMultipartUpload(kBucket, key).status), int(Status::Disabled));
    QCOMPARE(m_store.requests.size(), sent);
}

void tst_ObjectStoreClient::httpsVerifiesThePeer()
{
    std::unique_ptr<fakes::TestTls> tls = fakes::TestTls::create();
    QVERIFY(tls);
    QTemporaryDir dir;
    // A store of its own, because m_store is already listening without TLS.
    fakes::FakeObjectStore store;
    store.enableUploads(kBucket, kKeyId, kSecret, dir.path());
    store.setTls(tls->certificate, tls->key);
    QVERIFY(store.start());
    // Two whole parts and a bit: the body streams through TLS in many writes.
    const QByteArray data = randomBytes(2 * kPart + 5);
    const QString path = writeFile(data);
    {
        // The certificate isn't trusted yet, so the handshake has to fail. The empty request list
        // then shows that nothing signed with the key was sent to an unverified peer.
        ObjectStoreClient client(store.baseUrl(), kKeyId, kSecret, crc64);
        QCOMPARE(int(uploadFile(client, path, QStringLiteral("tls.pdf")).failed.status), int(Status::NetworkError));
        QVERIFY(store.requests.isEmpty());
    }
    // Store, file and key stay the same for the second upload, so trust in the certificate is what
    // makes the difference.
    tls->trust();
    ObjectStoreClient client(store.baseUrl(), kKeyId, kSecret, crc64);
    const Upload upload = uploadFile(client, path, QStringLiteral("tls.pdf"));
    QVERIFY(upload.failed.ok());
    QCOMPARE(upload.progressTotal, quint64(data.size()));
    QVERIFY(readAll(store.objectFile(QStringLiteral("tls.pdf"))) == data);
}

void tst_ObjectStoreClient::answerFormsAreRead_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("uploadId");
    const QByteArray body = initiated("u-1");
    QTest::newRow("length") << withLength(body) << false << int(Status::Ok) << "u-1";
    // The body has 87 bytes: a first chunk of 5 with an extension after its size, then 82, written
    // in hex as 52. The chunk of size 0 ends the data, and the trailer line has to be consumed
    // after it.
    QTest::newRow("chunked, with an extension and a trailer")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\n" + body.left(5) + "\r\n" +
               QByteArray::number(body.size() - 5, 16) + "\r\n" + body.mid(5) + "\r\n0\r\nX-Trailer: 1\r\n\r\n"
        << false << int(Status::Ok) << "u-1";
    // The interim answer has no body and must be skipped; the upload id is in the answer behind
    // it.
    QTest::newRow("100 Continue first") << "HTTP/1.1 100 Continue\r\n\r\n" + withLength(body) << false
                                        << int(Status::Ok) << "u-1";
    // With neither a length nor chunks, the closing of the connection marks the end of the body.
    // In the closed mid-body row 500 bytes were promised, so there the same closing is an error.
    QTest::newRow("body until the store closes")
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body << true << int(Status::Ok) << "u-1";
    // The store keeps the connection open here, so the client has to fail on the bytes themselves
    // and not on a disconnect.
    QTest::newRow("malformed chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                          << false << int(Status::NetworkError) << "";
    QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << false << int(Status::NetworkError) << "";
    QTest::newRow("closed before an answer") << QByteArray() << true << int(Status::NetworkError) << "";
    QTest::newRow("closed mid-body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<Init") << true
                                     << int(Status::NetworkError) << "";
    // An HTTP error is still a complete answer: its body is read for the code, which
    // answerFormsAreRead() compares.
    QTest::newRow("error with its code")
        << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 40\r\n\r\n<Error><Code>AccessDenied</Code></Error>")
        << false << int(Status::ServerError) << "";
}

void tst_ObjectStoreClient::answerFormsAreRead()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, close);
    QFETCH(int, status);
    QFETCH(QString, uploadId);
    RawStore store;
    QVERIFY(store.start());
    store.answers.append({answer, close});
    ObjectStoreClient client(store.baseUrl(), kKeyId, kSecret, crc64);
    // Bounds the wait in rows where the connection stays open, should the client expect more bytes
    // than the script holds.
    client.setTransferTimeout(20000);
    const Outcome outcome = client.initiateMultipartUpload(kBucket, QStringLiteral("a.pdf"));
    QCOMPARE(int(outcome.status), status);
    // A failed call has to leave the value empty, so no caller takes a piece of a broken answer
    // for an upload id.
    QCOMPARE(outcome.value, uploadId);
    if (outcome.status == Status::ServerError)
        QCOMPARE(outcome.errorCode, QStringLiteral("AccessDenied"));
}

void tst_ObjectStoreClient::connectionClosedWhileIdleIsOpenedAgain()
{
    RawStore store;
    QVERIFY(store.start());
    store.answers.append({withLength(initiated("u-1")), false});
    // The last scripted answer: if the old connection had used it up, the repeated request would
    // be closed without one.
    store.answers.append({withLength(initiated("u-2")), false});
    ObjectStoreClient client(store.baseUrl(), kKeyId, kSecret, crc64);
    QCOMPARE(client.initiateMultipartUpload(kBucket, QStringLiteral("a.pdf")).value, QStringLiteral("u-1"));
    QCOMPARE(store.connections, 1); // kept alive
    // The store closes the idle connection; the client has not run an event loop since, so it only learns of it
    // when it next uses the connection: it opens a new one rather than losing the request.
    store.closeAll();
    QCOMPARE(client.initiateMultipartUpload(kBucket, QStringLiteral("a.pdf")).value, QStringLiteral("u-2"));
    // Exactly one new connection was opened for the second call.
    QCOMPARE(store.connections, 2);
}

VYX_TEST_GUILESS_MAIN(tst_ObjectStoreClient)
#include "tst_objectstoreclient.moc"
