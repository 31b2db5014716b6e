/*
 * Runs multipart uploads against an object store by signed HTTP requests and checks the store's
 * checksums against local ones. Each request method fills a Call and passes it to Private::send(),
 * which builds the URL, signs the request, runs it on one kept connection and turns the result
 * into an Outcome. The usual order is initiateMultipartUpload() for the id, digest() and
 * uploadPart() for each part, crc64Combine() over the part sums, then completeMultipartUpload(),
 * or abortMultipartUpload() to give up. disableRequest() stops the client for good and interrupts
 * a request in flight.
 */
#include "objectstore/objectstoreclient.h"

#include "filerangedevice.h"
#include "httpconnection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>

namespace objectstore {

namespace {

constexpr quint64 kCrc64Poly = 0xC96C5795D7870F42ULL; // reflected CRC-64/XZ
constexpr qint64 kReadPiece = 1024 * 1024;
// In lower case because HttpConnection stores header names that way and the map lookup is
// case-sensitive.
const QByteArray kCrcHeader = "x-oss-hash-crc64ecma";

// Multiplies a 64-column bit matrix by a vector: each set bit selects a column, and the selected
// columns are XORed. Vector 5 gives matrix[0] ^ matrix[2].
quint64 gf2Times(const quint64 *matrix, quint64 vector)
{
    quint64 sum = 0;
    while (vector) {
        if (vector & 1)
            sum ^= *matrix;
        vector >>= 1;
        ++matrix;
    }
    return sum;
}

// Applying the result once equals applying matrix twice. The two arrays must not be the same,
// since finished columns would then be read as input.
void gf2Square(quint64 *square, const quint64 *matrix)
{
    for (int n = 0; n < 64; ++n)
        square[n] = gf2Times(matrix, matrix[n]);
}

QByteArray httpDate()
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// Slashes stay as they are: "a b/c" becomes "a%20b/c". The URL and the signed text both use this,
// so the two agree on the key.
QByteArray encodedKey(const QString &key)
{
    return QUrl::toPercentEncoding(key, "/");
}

// The first text of <name> anywhere in the XML.
QString xmlText(const QByteArray &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText();
    }
    return QString();
}

QString unquoted(QString eTag)
{
    eTag = eTag.trimmed();
    if (eTag.size() >= 2 && eTag.startsWith(QLatin1Char('"')) && eTag.endsWith(QLatin1Char('"')))
        eTag = eTag.mid(1, eTag.size() - 2);
    return eTag;
}

} // namespace

struct ObjectStoreClient::Private
{
    QString endpoint;
    QString accessKeyId;
    QString accessKeySecret;
    Crc64Function crc64 = nullptr;
    int transferTimeout = 60000;
    std::atomic_bool disabled{false};
    // Made on the first call, on the calling thread; disableRequest() reaches the exchange in flight through anchor.
    std::unique_ptr<HttpConnection> connection;
    std::unique_ptr<QObject> anchor;
    QMutex mutex; // guards anchorForAbort
    QPointer<QObject> anchorForAbort;

    struct Call
    {
        QByteArray method;
        QString bucket;
        QString key;
        QByteArray query;
        QByteArray contentType;
        QByteArray contentMd5;
        QByteArray body;
        QIODevice *device = nullptr;
        std::function<void(quint64)> progress;
    };
    struct Answer
    {
        Outcome outcome;
        QByteArray body;
        bool dropped = false;                 // the store closed the connection before its answer
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };
    Answer send(const Call &call);
};

ObjectStoreClient::Private::Answer ObjectStoreClient::Private::send(const Call &call)
{
    Answer answer;
    const QUrl url = requestUrl(endpoint, call.bucket, call.key, call.query);
    if (url.isEmpty()) {
        answer.outcome.status = Status::Refused;
        return answer;
    }
    if (disabled) {
        answer.outcome.status = Status::Disabled;
        return answer;
    }
    if (!connection) {
        connection = std::make_unique<HttpConnection>();
        anchor = std::make_unique<QObject>();
        QMutexLocker locker(&mutex);
        anchorForAbort = anchor.get();
    }
    connection->setTransferTimeout(transferTimeout);
    HttpConnection::Request request;
    request.method = call.method;
    request.url = url;
    // Read once: the Date header and the signed text must hold the same string, or the signature
    // would not match the request.
    const QByteArray date = httpDate();
    request.headers.append({"Date", date});
    if (!call.contentType.isEmpty())
        request.headers.append({"Content-Type", call.contentType});
    if (!call.contentMd5.isEmpty())
        request.headers.append({"Content-MD5", call.contentMd5});
    request.headers.append({"Authorization", authorization(accessKeyId, accessKeySecret,
                                                           stringToSign(call.method, call.contentMd5, call.contentType,
                                                                        date, call.bucket, call.key, call.query))});
    request.body = call.body;
    request.device = call.device;
    request.progress = call.progress;
    const HttpConnection::Response got = connection->exchange(request);
    answer.body = got.body;
    answer.headers = got.headers;
    answer.outcome.httpStatus = got.status;
    answer.dropped = got.failure == HttpConnection::Failure::Closed;
    // disabled is tested first, so a request that was cut off, or even finished, after
    // disableRequest() reports Disabled whatever the connection returned.
    if (disabled || got.failure == HttpConnection::Failure::Interrupted)
        answer.outcome.status = Status::Disabled;
    else if (got.failure == HttpConnection::Failure::Source)
        answer.outcome.status = Status::FileError;
    else if (got.failure != HttpConnection::Failure::None)
        answer.outcome.status = Status::NetworkError;
    else if (got.status >= 200 && got.status < 300)
        answer.outcome.status = Status::Ok;
    else {
        answer.outcome.status = Status::ServerError;
        answer.outcome.errorCode = xmlText(answer.body, QStringLiteral("Code"));
    }
    return answer;
}

ObjectStoreClient::ObjectStoreClient(const QString &endpoint, const QString &accessKeyId,
                                     const QString &accessKeySecret, Crc64Function crc64)
    : d(new Private)
{
    d->endpoint = endpoint;
    d->accessKeyId = accessKeyId;
    d->accessKeySecret = accessKeySecret;
    d->crc64 = crc64;
}

ObjectStoreClient::~ObjectStoreClient()
{
    QMutexLocker locker(&d->mutex);
    d->anchorForAbort = nullptr;
}

void ObjectStoreClient::setTransferTimeout(int ms)
{
    d->transferTimeout = ms;
}

Outcome ObjectStoreClient::initiateMultipartUpload(const QString &bucket, const QString &key)
{
    Private::Call call;
    call.method = "POST";
    call.bucket = bucket;
    call.key = key;
    call.query = "uploads";
    Private::Answer answer = d->send(call);
    if (answer.outcome.ok()) {
        // A success answer is of no use without the id that the part, completion and abort calls
        // need, hence BadReply.
        answer.outcome.value = xmlText(answer.body, QStringLiteral("UploadId"));
        if (answer.outcome.value.isEmpty())
            answer.outcome.status = Status::BadReply;
    }
    return answer.outcome;
}

// Sends one range of the file as a part and accepts it only if the store's ETag equals the local
// MD5 and its CRC-64 header the local CRC. The digest must have been taken over the same offset
// and length.
Outcome ObjectStoreClient::uploadPart(const QString &bucket, const QString &key, const QString &uploadId,
                                      int partNumber, const QString &filePath, qint64 offset, qint64 length,
                                      const PartDigest &digest, const std::function<void(quint64)> &progress)
{
    Outcome outcome;
    if (uploadId.isEmpty() || partNumber < 1 || !digest.ok) {
        outcome.status = Status::Refused;
        return outcome;
    }
    Private::Call call;
    call.method = "PUT";
    call.bucket = bucket;
    call.key = key;
    call.query = "partNumber=" + QByteArray::number(partNumber) + "&uploadId=" + QUrl::toPercentEncoding(uploadId);
    call.contentType = "application/octet-stream";
    call.contentMd5 = digest.contentMd5;
    // A resent part reports only the bytes beyond what the caller has already been told of.
    quint64 told = 0;
    quint64 sentThisTime = 0;
    if (progress) {
        // If the first try reported 300 bytes and the second moves 200 and then 200 more, the
        // caller hears nothing at 200 and gets 100 at 400.
        call.progress = [&](quint64 increment) {
            sentThisTime += increment;
            if (sentThisTime > told) {
                progress(sentThisTime - told);
                told = sentThisTime;
            }
        };
    }
    // A part is idempotent: one whose connection the store dropped is sent again whole, once.
    Private::Answer answer;
    // exchange() may already have repeated the request on a stale kept connection. A dropped
    // connection is discarded, so the second pass starts on a new one: three tries at most.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileRangeDevice device(filePath, offset, length);
        if (!device.openRange()) {
            outcome.status = Status::FileError;
            return outcome;
        }
        call.device = &device;
        sentThisTime = 0;
        answer = d->send(call);
        call.device = nullptr;
        if (!answer.dropped || d->disabled)
            break;
    }
    if (!answer.outcome.ok())
        return answer.outcome;
    answer.outcome.value = unquoted(QString::fromLatin1(answer.headers.value("etag")));
    bool crcRead = false;
    const quint64 crc = answer.headers.value(kCrcHeader).toULongLong(&crcRead);
    // A missing ETag is BadReply, but a missing or unreadable CRC counts as ChecksumMismatch.
    if (answer.outcome.value.isEmpty())
        answer.outcome.status = Status::BadReply;
    else if (answer.outcome.value.compare(QString::fromLatin1(digest.md5Hex), Qt::CaseInsensitive) != 0 || !crcRead ||
             crc != digest.crc64)
        answer.outcome.status = Status::ChecksumMismatch;
    return answer.outcome;
}

Outcome ObjectStoreClient::completeMultipartUpload(const QString &bucket, const QString &key, const QString &uploadId,
                                                   const QList<CompletedPart> &parts, quint64 objectCrc64)
{
    if (uploadId.isEmpty())
        return Outcome{Status::Refused, 0, {}, {}};
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(QStringLiteral("CompleteMultipartUpload"));
    for (const CompletedPart &part : parts) {
        writer.writeStartElement(QStringLiteral("Part"));
        writer.writeTextElement(QStringLiteral("PartNumber"), QString::number(part.partNumber));
        // uploadPart() hands out the ETag without its quotes, so they are put back.
        writer.writeTextElement(QStringLiteral("ETag"), QLatin1Char('"') + part.eTag + QLatin1Char('"'));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    Private::Call call;
    call.method = "POST";
    call.bucket = bucket;
    call.key = key;
    call.query = "uploadId=" + QUrl::toPercentEncoding(uploadId);
    call.contentType = "application/xml";
    call.contentMd5 = QCryptographicHash::hash(xml, QCryptographicHash::Md5).toBase64();
    call.body = xml;
    Private::Answer answer = d->send(call);
    if (!answer.outcome.ok())
        return answer.outcome;
    bool crcRead = false;
    const quint64 crc = answer.headers.value(kCrcHeader).toULongLong(&crcRead);
    if (!crcRead || crc != objectCrc64)
        answer.outcome.status = Status::ChecksumMismatch;
    return answer.outcome;
}

Outcome ObjectStoreClient::abortMultipartUpload(const QString &bucket, const QString &key, const QString &uploadId)
{
    if (uploadId.isEmpty())
        return Outcome{Status::Refused, 0, {}, {}};
    Private::Call call;
    call.method = "DELETE";
    call.bucket = bucket;
    call.key = key;
    call.query = "uploadId=" + QUrl::toPercentEncoding(uploadId);
    return d->send(call).outcome;
}

void ObjectStoreClient::disableRequest()
{
    // The flag goes first: a send() not yet past its check stops there, and one waiting for an
    // answer is woken by the queued interrupt. Before the first send() there is no anchor, and
    // only the flag is set.
    d->disabled = true;
    QMutexLocker locker(&d->mutex);
    if (QObject *anchor = d->anchorForAbort.data()) {
        Private *p = d.get();
        // Runs on the client's thread, inside the local event loop of the request in flight.
        QMetaObject::invokeMethod(
            anchor,
            [p] {
                if (p->connection)
                    p->connection->interrupt();
            },
            Qt::QueuedConnection);
    }
}

bool ObjectStoreClient::isDisabled() const
{
    return d->disabled;
}

// Computes MD5 and CRC-64 in a single pass over the range, in pieces of at most 1 MiB. ok is set
// only after the last byte has been read, and uploadPart() refuses a digest without it.
PartDigest ObjectStoreClient::digest(const QString &path, qint64 offset, qint64 length, Crc64Function crc64)
{
    PartDigest result;
    QFile file(path);
    if (!crc64 || offset < 0 || length < 0 || !file.open(QIODevice::ReadOnly) || file.size() < offset + length ||
        !file.seek(offset))
        return result;
    QCryptographicHash md5(QCryptographicHash::Md5);
    // At least one byte, so that an empty range still has a buffer; the loop is then skipped and
    // the sums are those of no data.
    QByteArray buffer(int(qMin(kReadPiece, qMax<qint64>(length, 1))), Qt::Uninitialized);
    quint64 crc = 0;
    qint64 left = length;
    while (left > 0) {
        const qint64 got = file.read(buffer.data(), qMin<qint64>(left, buffer.size()));
        if (got <= 0)
            return result;
        md5.addData(QByteArrayView(buffer.constData(), got));
        crc = crc64(crc, buffer.constData(), quint64(got), true);
        left -= got;
    }
    const QByteArray raw = md5.result();
    result.ok = true;
    result.contentMd5 = raw.toBase64();
    result.md5Hex = raw.toHex();
    result.crc64 = crc;
    return result;
}

// Gets the CRC of A followed by B from their two CRCs and B's length, without reading data: crcA
// is advanced over lengthB zero bytes, then crcB is XORed in. The order of the arguments therefore
// matters.
quint64 ObjectStoreClient::crc64Combine(quint64 crcA, quint64 crcB, quint64 lengthB)
{
    if (lengthB == 0)
        return crcA;
    quint64 even[64];
    quint64 odd[64];
    // The operator for one zero bit, then squared to two and four bits.
    odd[0] = kCrc64Poly;
    // A reflected CRC shifts right: bit n moves to bit n - 1, so column 1 is 1 and column 63 is
    // 2^62, while bit 0 falls out and brings in the polynomial.
    quint64 row = 1;
    for (int n = 1; n < 64; ++n) {
        odd[n] = row;
        row <<= 1;
    }
    gf2Square(even, odd);
    gf2Square(odd, even);
    // Applies lengthB zero bytes to crcA, one bit of the length at a time.
    do {
        // The first squaring here turns four bits into eight, one byte, and each later one doubles
        // that. For lengthB 5, binary 101, the one-byte and four-byte operators are applied and
        // the two-byte one is passed over. The arrays swap roles because gf2Square() cannot work
        // in place.
        gf2Square(even, odd);
        if (lengthB & 1)
            crcA = gf2Times(even, crcA);
        lengthB >>= 1;
        if (!lengthB)
            break;
        gf2Square(odd, even);
        if (lengthB & 1)
            crcA = gf2Times(odd, crcA);
        lengthB >>= 1;
    } while (lengthB);
    return crcA ^ crcB;
}

// Builds the request URL, or returns an empty one, which send() reports as Refused. Of the
// endpoint, the scheme, host and port are used; a path in it is not carried over.
QUrl ObjectStoreClient::requestUrl(const QString &endpoint, const QString &bucket, const QString &key,
                                   const QByteArray &query)
{
    static const QRegularExpression bucketName(QStringLiteral("^[a-z0-9][a-z0-9-]{1,61}[a-z0-9]$"));
    if (!bucketName.match(bucket).hasMatch() || key.isEmpty() || key.startsWith(QLatin1Char('/')))
        return QUrl();
    // Dot components could be resolved as path steps, and the path would then no longer name the
    // signed key. Empty components, as in a//b, pass.
    for (const QString &component : key.split(QLatin1Char('/'))) {
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return QUrl();
    }
    QString address = endpoint.trimmed();
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("https://"));
    const QUrl base(address, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() ||
        !(scheme == QLatin1String("https") ||
          (scheme == QLatin1String("http") && base.host() == QLatin1String("127.0.0.1"))))
        return QUrl();
    // An IP address cannot take the bucket as a subdomain, so there it goes into the path. Bucket
    // pics and key "a b.txt" give the path /pics/a%20b.txt by address, and /a%20b.txt when the
    // host name carries the bucket.
    const bool byAddress = !QHostAddress(base.host()).isNull();
    QByteArray text = scheme.toLatin1() + "://";
    text += byAddress ? base.host().toLatin1() : bucket.toLatin1() + '.' + QUrl::toAce(base.host());
    if (base.port() >= 0)
        text += ':' + QByteArray::number(base.port());
    text += byAddress ? '/' + bucket.toLatin1() + '/' + encodedKey(key) : '/' + encodedKey(key);
    if (!query.isEmpty())
        text += '?' + query;
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// Joins the fields that the signature covers. Empty ones keep their line: initiating an upload
// gives POST, two empty lines, the date, then /bucket/key?uploads. The last line names the bucket
// even when the URL has it in the host name.
QByteArray ObjectStoreClient::stringToSign(const QByteArray &method, const QByteArray &contentMd5,
                                           const QByteArray &contentType, const QByteArray &date, const QString &bucket,
                                           const QString &key, const QByteArray &query)
{
    QByteArray text = method + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n' + '/' + bucket.toLatin1() +
                      '/' + encodedKey(key);
    if (!query.isEmpty())
        text += '?' + query;
    return text;
}

QByteArray ObjectStoreClient::authorization(const QString &accessKeyId, const QString &accessKeySecret,
                                            const QByteArray &stringToSign)
{
    // The secret serves as the HMAC key and is not part of the header; the raw digest bytes, not
    // their hex form, are Base64-encoded.
    const QByteArray signature =
        QMessageAuthenticationCode::hash(stringToSign, accessKeySecret.toUtf8(), QCryptographicHash::Sha256);
    return "VYX1 " + accessKeyId.toUtf8() + ':' + signature.toBase64();
}

} // namespace objectstore
