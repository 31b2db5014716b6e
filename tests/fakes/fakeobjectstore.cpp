/*
 * Answers HTTP requests as an object store would, with one downloadable file set by the test and,
 * once uploads are enabled, a bucket that accepts signed plain and multipart uploads. For a PUT,
 * planBody runs on the request head, names a body file and sums the bytes as they stream past;
 * handle then gets the finished request and sends bucket paths to handleUpload and the rest to the
 * download path. The body file's name links the two steps, since takeSums uses it to find the
 * sums. Stored parts stay separate files until objectFile joins them, and one counter numbers
 * upload ids and files.
 */
#include "fakeobjectstore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <array>

#include <unistd.h>

namespace fakes {

namespace {

// Copies a whole file to offset at of out, inside the kernel where it can.
bool copyInto(int out, qint64 at, const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // copy_file_range advances both offsets itself, so after a partial kernel copy the loop below
    // resumes at the exact byte where it stopped.
    loff_t from = 0;
    loff_t to = at;
    qint64 left = in.size();
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(in.handle(), &from, out, &to, size_t(left), 0);
        // Zero or an error here is not a failure yet: the kernel may refuse this pair of files,
        // and the plain read and write loop takes over whatever is left.
        if (copied <= 0)
            break;
        left -= copied;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (left > 0) {
        const ssize_t got = ::pread(in.handle(), buffer.data(), size_t(qMin<qint64>(left, buffer.size())), from);
        // A short write counts as failure, and so does a source that ends before the size measured
        // at the start.
        if (got <= 0 || ::pwrite(out, buffer.constData(), size_t(got), to) != got)
            return false;
        from += got;
        to += got;
        left -= got;
    }
    return true;
}

// Joins the parts into the object; the copies stay inside the kernel, so joining costs the store little, as it
// would a real one.
bool joinParts(const QString &object, const QStringList &parts)
{
    QFile out(object);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    qint64 at = 0;
    for (const QString &part : parts) {
        if (!copyInto(out.handle(), at, part))
            return false;
        // Each part begins where the previous one ended: parts of 5, 5 and 2 bytes land at offsets
        // 0, 5 and 10.
        at += QFileInfo(part).size();
    }
    return true;
}

} // namespace

FakeObjectStore::FakeObjectStore(QObject *parent) : FakeHttpServer(parent)
{
    setHandler([this](const HttpRequest &request) { return handle(request); });
}

QString FakeObjectStore::objectFile(const QString &key)
{
    // An unknown key gives an empty list, for which value(0) returns an empty string; a single
    // file needs no joining and is returned as it is.
    const QStringList files = m_objects.value(key);
    if (files.size() <= 1)
        return files.value(0);
    const QString joined = m_dir + QStringLiteral("/joined-%1").arg(++m_nextId);
    if (!joinParts(joined, files)) {
        // A failed join leaves the parts and their entry in place, so a later call can try again
        // under a new number.
        QFile::remove(joined);
        return QString();
    }
    for (const QString &file : files)
        QFile::remove(file);
    // From here on the object is a single file, so later calls return it without joining again.
    m_objects.insert(key, {joined});
    return joined;
}

// Takes the entries out of both maps and deletes the files they named; an unknown key changes
// nothing. When an object is replaced this must run before the new entry is inserted, or it would
// delete the new files.
void FakeObjectStore::dropObject(const QString &key)
{
    for (const QString &file : m_objects.take(key))
        QFile::remove(file);
    const QString partList = m_partLists.take(key);
    if (!partList.isEmpty())
        QFile::remove(partList);
}

void FakeObjectStore::setObject(const QString &path, quint64 crc)
{
    m_path = path;
    // The size is read once, and ranges and lengths are computed from it later, so a file that
    // changes afterwards must be set again.
    m_size = QFileInfo(path).size();
    m_crc = crc;
}

// Continues a CRC-64 over more bytes, eight at a time through lookup tables. Because the value is
// inverted on entry and again on exit, calls chain: start with 0 and pass each result to the next
// call, and the outcome equals one call over all the bytes. A length of 0 returns crc unchanged.
quint64 FakeObjectStore::crc64(quint64 crc, const char *data, qint64 length)
{
    using Tables = std::array<std::array<quint64, 256>, 8>;
    static const Tables tables = [] {
        Tables t{};
        for (quint64 n = 0; n < 256; ++n) {
            quint64 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xC96C5795D7870F42ULL ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // Table k holds the effect of a byte that is followed by k zero bytes, each derived from
        // the table before it.
        for (int k = 1; k < 8; ++k)
            for (int n = 0; n < 256; ++n)
                t[k][n] = t[0][t[k - 1][n] & 0xff] ^ (t[k - 1][n] >> 8);
        return t;
    }();
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    crc = ~crc;
    while (length >= 8) {
        quint64 word = 0;
        // Assembles the word with the first byte lowest, whatever the byte order of the host. That
        // byte has seven more behind it in the word, hence tables[7] for the low bits below.
        for (int k = 7; k >= 0; --k)
            word = (word << 8) | bytes[k];
        crc ^= word;
        crc = tables[7][crc & 0xff] ^ tables[6][(crc >> 8) & 0xff] ^ tables[5][(crc >> 16) & 0xff] ^
              tables[4][(crc >> 24) & 0xff] ^ tables[3][(crc >> 32) & 0xff] ^ tables[2][(crc >> 40) & 0xff] ^
              tables[1][(crc >> 48) & 0xff] ^ tables[0][crc >> 56];
        bytes += 8;
        length -= 8;
    }
    // Handles the last 0 to 7 bytes singly: 20 bytes make two rounds above and four here.
    while (length-- > 0)
        crc = tables[0][(crc ^ *bytes++) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Running sums of one body, shared between the sink that feeds them and the map from which
// takeSums collects them.
struct FakeObjectStore::BodySums
{
    QCryptographicHash md5{QCryptographicHash::Md5};
    quint64 crc = 0;
    qint64 size = 0;
};

void FakeObjectStore::enableUploads(const QString &bucket, const QString &accessKeyId, const QString &accessKeySecret,
                                    const QString &dir)
{
    // A non-empty bucket is also what makes handle look for upload requests at all.
    m_bucket = bucket;
    m_keyId = accessKeyId;
    m_keySecret = accessKeySecret;
    m_dir = dir;
    setBodyPlanner([this](const HttpRequest &head) { return planBody(head); });
}

BodyPlan FakeObjectStore::planBody(const HttpRequest &head)
{
    BodyPlan plan;
    // Other methods keep their body in memory, which is where the completion branch reads its XML
    // from.
    if (head.method != "PUT")
        return plan;
    plan.file = m_dir + QStringLiteral("/body-%1").arg(++m_nextId);
    auto sums = std::make_shared<BodySums>();
    m_bodySums.insert(plan.file, sums);
    // The lambda holds its own reference to the sums, so they stay alive for the sink even after
    // their map entry is taken.
    plan.sink = [sums](const char *data, qint64 length) {
        sums->md5.addData(QByteArrayView(data, length));
        sums->crc = crc64(sums->crc, data, length);
        sums->size += length;
    };
    const QUrlQuery query(QUrl(QString::fromLatin1(head.target)));
    if (dropPart > 0 && query.queryItemValue(QStringLiteral("partNumber")).toInt() == dropPart) {
        plan.dropAfter = dropPartAfter;
        // With dropPartTimes at 2, the first matching request leaves 1 and the second reaches 0
        // and clears dropPart, so the third attempt goes through.
        if (--dropPartTimes <= 0)
            dropPart = 0;
    }
    return plan;
}

HttpResponse FakeObjectStore::error(int status, const QByteArray &code)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/xml")});
    response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code +
                    "</Code><Message>refused</Message></Error>";
    return response;
}

// Recomputes the HMAC-SHA256 over method, Content-MD5, Content-Type, Date and target, one per
// line, and compares the whole Authorization header. An absent header still contributes its empty
// line, so the client must sign it that way too.
bool FakeObjectStore::signatureValid(const HttpRequest &request) const
{
    // The resource signed is "/bucket/key?query" as sent, which is the target of a path-style request.
    const QByteArray text = request.method + '\n' + request.header("content-md5") + '\n' +
                            request.header("content-type") + '\n' + request.header("date") + '\n' + request.target;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(text, m_keySecret.toUtf8(), QCryptographicHash::Sha256).toBase64();
    return request.header("authorization") == "VYX1 " + m_keyId.toUtf8() + ':' + signature;
}

FakeObjectStore::FileSums FakeObjectStore::sumsOf(const QString &path)
{
    FileSums sums;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sums;
    QCryptographicHash md5(QCryptographicHash::Md5);
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        md5.addData(piece);
        sums.crc = FakeObjectStore::crc64(sums.crc, piece.constData(), piece.size());
        sums.size += piece.size();
    }
    sums.md5 = md5.result();
    return sums;
}

// Hands out the sums gathered during arrival and forgets them, so they serve one request; without
// an entry the file is read back instead.
FakeObjectStore::FileSums FakeObjectStore::takeSums(const QString &bodyFile)
{
    const std::shared_ptr<BodySums> sums = m_bodySums.take(bodyFile);
    if (!sums)
        return sumsOf(bodyFile);
    return FileSums{sums->md5.result(), sums->crc, sums->size};
}

// The CRC-64 of A followed by B (zlib's method over GF(2)).
quint64 FakeObjectStore::crc64Combine(quint64 crcA, quint64 crcB, quint64 lengthB)
{
    if (lengthB == 0)
        return crcA;
    // Multiplies a 64 by 64 bit matrix by a vector: matrix[n] is the image of bit n, and the
    // images of all set bits are XORed together.
    auto times = [](const quint64 *matrix, quint64 vector) {
        quint64 sum = 0;
        for (; vector; vector >>= 1, ++matrix)
            if (vector & 1)
                sum ^= *matrix;
        return sum;
    };
    auto square = [&](quint64 *out, const quint64 *matrix) {
        for (int n = 0; n < 64; ++n)
            out[n] = times(matrix, matrix[n]);
    };
    quint64 even[64];
    quint64 odd[64];
    // Operator for one zero bit passing through the CRC: bit 0 turns into the polynomial and every
    // other bit moves down one place.
    odd[0] = 0xC96C5795D7870F42ULL;
    for (int n = 1; n < 64; ++n)
        odd[n] = quint64(1) << (n - 1);
    // Two squarings give the operators for two and then four zero bits, so the first squaring
    // inside the loop yields eight bits, one whole byte.
    square(even, odd);
    square(odd, even);
    // Walks the bits of lengthB while the operator doubles its reach, moving crcA past lengthB
    // zero bytes. For a length of 5, binary 101, it applies the operators for 1 byte and 4 bytes
    // and skips the one for 2.
    do {
        square(even, odd);
        if (lengthB & 1)
            crcA = times(even, crcA);
        lengthB >>= 1;
        if (!lengthB)
            break;
        square(odd, even);
        if (lengthB & 1)
            crcA = times(odd, crcA);
        lengthB >>= 1;
    } while (lengthB);
    return crcA ^ crcB;
}

HttpResponse FakeObjectStore::handleUpload(const HttpRequest &request, const QString &key, const QByteArray &queryText)
{
    // Checked before any counter or fault is touched, so a badly signed request uses up none of
    // the faults handled below.
    if (!signatureValid(request))
        return error(403, "SignatureDoesNotMatch");
    const QUrlQuery query(QString::fromLatin1(queryText));
    HttpResponse response;
    if (request.method == "POST" && queryText == "uploads") {
        ++initiates;
        // The port keeps ids of stores running side by side apart, and the counter keeps those
        // within one store apart.
        const QString id = QStringLiteral("upload-%1-%2").arg(serverPort()).arg(++m_nextId);
        m_uploads.insert(id, Upload{key, {}});
        response.headers.append({QByteArray("Content-Type"), QByteArray("application/xml")});
        response.body = "<InitiateMultipartUploadResult><Bucket>" + m_bucket.toUtf8() + "</Bucket><Key>" +
                        key.toHtmlEscaped().toUtf8() + "</Key><UploadId>" + id.toUtf8() +
                        "</UploadId></InitiateMultipartUploadResult>";
        return response;
    }
    const QString uploadId = query.queryItemValue(QStringLiteral("uploadId"), QUrl::FullyDecoded);
    if (request.method == "PUT" && query.hasQueryItem(QStringLiteral("partNumber"))) {
        const int number = query.queryItemValue(QStringLiteral("partNumber")).toInt();
        // stallPart clears itself so that a retry of the part is answered, while stallParts holds
        // until the test resets it.
        if (stallPart == number || stallParts) {
            if (stallPart == number)
                stallPart = 0;
            response.stall = true;
            return response;
        }
        if (!m_uploads.contains(uploadId) || m_uploads.value(uploadId).key != key)
            return error(404, "NoSuchUpload");
        // Tested after the upload id, so a request for an unknown upload does not consume the
        // fault.
        if (failPart == number) {
            failPart = 0;
            return error(500, "InternalError");
        }
        const FileSums sums = takeSums(request.bodyFile);
        // A refused body is neither recorded in partsReceived nor stored as a part.
        if (sums.md5.toBase64() != request.header("content-md5"))
            return error(400, "BadDigest");
        partsReceived.append(number);
        m_uploads[uploadId].parts.insert(number, StoredPart{request.bodyFile, sums.md5.toHex(), sums.crc, sums.size});
        QByteArray eTag = sums.md5.toHex().toUpper();
        if (wrongEtag) {
            wrongEtag = false;
            // Changes only the first hex digit, so the tag is certain to differ: 0A… becomes 1A…
            // and 9F… becomes 0F…. The stored MD5 stays right, so a client that returns the
            // altered tag gets InvalidPart on completion.
            eTag.replace(0, 1, eTag.startsWith('0') ? "1" : "0");
        }
        response.headers.append({"ETag", '"' + eTag + '"'});
        response.headers.append({"x-oss-hash-crc64ecma", QByteArray::number(sums.crc + (wrongCrc ? 1 : 0))});
        wrongCrc = false;
        return response;
    }
    if (request.method == "POST" && query.hasQueryItem(QStringLiteral("uploadId"))) {
        // Counts attempts, including those refused or failed below.
        ++completes;
        if (!m_uploads.contains(uploadId) || m_uploads.value(uploadId).key != key)
            return error(404, "NoSuchUpload");
        // The upload is left as it was, so repeating the completion can succeed.
        if (failComplete) {
            failComplete = false;
            return error(500, "InternalError");
        }
        const Upload upload = m_uploads.value(uploadId);
        QXmlStreamReader reader(request.body);
        QList<QPair<int, QByteArray>> parts;
        // Each PartNumber opens an entry and the following ETag fills it, so the number has to
        // come first. The loop also ends on malformed input, which hasError then tells apart from
        // a normal end.
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("PartNumber"))
                parts.append({reader.readElementText().toInt(), QByteArray()});
            else if (reader.name() == QLatin1String("ETag") && !parts.isEmpty())
                parts.last().second = reader.readElementText().toLatin1();
        }
        if (reader.hasError())
            return error(400, "MalformedXML");
        quint64 crc = 0;
        int previous = 0;
        QStringList files;
        for (const auto &part : parts) {
            const StoredPart stored = upload.parts.value(part.first);
            // Numbers must rise strictly from 1, though gaps are fine: 1, 3 passes, while 1, 1 and
            // 2, 1 are refused. A number that does not parse reads as 0 and is refused as well.
            if (part.first <= previous)
                return error(400, "InvalidPartOrder");
            previous = part.first;
            // A part never uploaded yields a default entry with an empty file name. The tag is
            // compared with its quotes but without regard to case, as it was sent out in upper
            // case and is stored in lower case.
            if (stored.file.isEmpty() || part.second.toLower() != '"' + stored.md5Hex + '"')
                return error(400, "InvalidPart");
            files.append(stored.file);
            // Builds the object's CRC from the parts' own sums without reading the data again;
            // starting from 0, the first round simply yields the first part's CRC.
            crc = crc64Combine(crc, stored.crc, quint64(stored.size));
        }
        if (files.isEmpty()) {
            // An empty object has no part.
            files.append(m_dir + QStringLiteral("/body-%1").arg(++m_nextId));
            QFile empty(files.first());
            if (!empty.open(QIODevice::WriteOnly))
                return error(500, "InternalError");
        }
        // The parts become the object as they are, as an object store keeps a multipart object: completing copies
        // nothing. A list of the part files in order (parts-N) lets a reader in another process check the object.
        const QString partList = m_dir + QStringLiteral("/parts-%1").arg(++m_nextId);
        QFile list(partList);
        if (!list.open(QIODevice::WriteOnly) || list.write(files.join(QLatin1Char('\n')).toUtf8()) < 0)
            return error(500, "InternalError");
        // Closing flushes the list to disk before the client learns that the object is complete.
        list.close();
        // Parts that were uploaded but left out of the completion belong to no object, so their
        // files go now.
        for (const StoredPart &stored : upload.parts)
            if (!files.contains(stored.file))
                QFile::remove(stored.file);
        m_uploads.remove(uploadId);
        // The old object goes only after every check has passed and the list is written, so a
        // refused completion leaves it intact.
        dropObject(key);
        m_objects.insert(key, files);
        m_partLists.insert(key, partList);
        response.headers.append({QByteArray("Content-Type"), QByteArray("application/xml")});
        response.headers.append({"x-oss-hash-crc64ecma", QByteArray::number(crc + (wrongCrc ? 1 : 0))});
        wrongCrc = false;
        response.body = "<CompleteMultipartUploadResult><Key>" + key.toHtmlEscaped().toUtf8() +
                        "</Key></CompleteMultipartUploadResult>";
        return response;
    }
    if (request.method == "DELETE" && query.hasQueryItem(QStringLiteral("uploadId"))) {
        // An unknown id is refused without counting as an abort.
        if (!m_uploads.contains(uploadId))
            return error(404, "NoSuchUpload");
        ++aborts;
        for (const StoredPart &stored : m_uploads.value(uploadId).parts)
            QFile::remove(stored.file);
        m_uploads.remove(uploadId);
        response.status = 204;
        return response;
    }
    if (request.method == "PUT" && queryText.isEmpty()) {
        const FileSums sums = takeSums(request.bodyFile);
        // Content-MD5 is optional for a plain PUT, and a mismatch returns before the existing
        // object is dropped.
        if (request.headers.contains("content-md5") && sums.md5.toBase64() != request.header("content-md5"))
            return error(400, "BadDigest");
        dropObject(key);
        m_objects.insert(key, {request.bodyFile});
        response.headers.append({"ETag", '"' + sums.md5.toHex().toUpper() + '"'});
        response.headers.append({"x-oss-hash-crc64ecma", QByteArray::number(sums.crc)});
        return response;
    }
    return error(400, "InvalidRequest");
}

HttpResponse FakeObjectStore::handle(const HttpRequest &request)
{
    if (!m_bucket.isEmpty()) {
        const QByteArray prefix = '/' + m_bucket.toUtf8() + '/';
        if (request.target.startsWith(prefix)) {
            const int mark = request.target.indexOf('?');
            // With bucket b, the target /b/dir/a%20b?uploads gives the key "dir/a b" and the query
            // "uploads". Only the key is decoded; the signature is checked against the raw target.
            const QByteArray path = request.target.mid(prefix.size(), mark < 0 ? -1 : mark - prefix.size());
            return handleUpload(request, QUrl::fromPercentEncoding(path),
                                mark < 0 ? QByteArray() : request.target.mid(mark + 1));
        }
    }
    HttpResponse response;
    // Reads the number after the first equals sign, 0 if there is none. With redirects at 2, a
    // request without a query is sent to ?hop=1, then to ?hop=2, which is served.
    const int hop = QUrl(QString::fromLatin1(request.target)).query().section(QLatin1Char('='), 1).toInt();
    if (hop < redirects) {
        response.status = 302;
        response.headers.append({"Location", "?hop=" + QByteArray::number(hop + 1)});
        return response;
    }
    if (!requiredQuery.isEmpty() && QUrl(QString::fromLatin1(request.target)).query() != requiredQuery) {
        response.status = 403;
        return response;
    }
    if (request.method == "HEAD") {
        if (headWithoutLength)
            response.noLength = true;
        else
            response.headers.append(
                {"content-length", QByteArray::number(announcedSize >= 0 ? announcedSize : m_size)});
        response.headers.append({"X-Oss-Hash-Crc64ecma", QByteArray::number(m_crc)});
        response.fileLength = 0;
        return response;
    }
    // Counted and recorded ahead of the faults, so stalled and failed GETs show up too; a GET
    // without a Range header adds an empty entry.
    ++gets;
    ranges.append(request.header("range"));
    if (stallGets) {
        response.stall = true;
        return response;
    }
    if (failGets > 0) {
        --failGets;
        response.status = 500;
        return response;
    }
    response.dropAfter = dropGetAfter;
    response.noLength = getWithoutLength;
    // Applies to one GET only; those stalled or failed above return earlier and leave it for the
    // next one served.
    dropGetAfter = -1;
    response.file = m_path;
    response.fileOffset = 0;
    response.fileLength = m_size;
    // Accepts one range with an explicit start. Suffix forms such as bytes=-500 and lists of
    // ranges do not match and get the whole object with 200.
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch m = range.match(QString::fromLatin1(request.header("range")));
    if (m.hasMatch() && !ignoreRange) {
        const qint64 start = m.captured(1).toLongLong();
        // For a 1000-byte object, bytes=200-499 gives offset 200 and length 300, and bytes=900-
        // ends at 999 with length 100.
        const qint64 end = m.captured(2).isEmpty() ? m_size - 1 : qMin(m.captured(2).toLongLong(), m_size - 1);
        response.status = 206;
        response.fileOffset = start;
        // overlong lengthens the body but not the Content-Range: at 10, the range 200-499 sends
        // 310 bytes. The end of the file still caps it.
        response.fileLength = qMin(end - start + 1 + overlong, m_size - start);
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) +
                                                      '/' + QByteArray::number(m_size)});
    }
    return response;
}

} // namespace fakes
