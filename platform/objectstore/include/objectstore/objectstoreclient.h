#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace objectstore {

// CRC-64/XZ continued from crc (0 to start); the caller supplies it so that the layer and the program agree on one.
using Crc64Function = quint64 (*)(quint64 crc, const void *buffer, quint64 length, bool little);

enum class Status {
    Ok,
    Refused,          // endpoint, bucket or key not acceptable: nothing was sent
    Disabled,         // disableRequest() ended or forbade the request
    NetworkError,     // no answer (connection refused or dropped, TLS failure, time-out)
    ServerError,      // the store answered with an error status; errorCode holds its code when it sent one
    BadReply,         // an answer without what the call needs
    ChecksumMismatch, // the store's ETag or CRC-64 differs from what was sent
    FileError,        // the part's file range cannot be read
};

struct Outcome
{
    Status status = Status::NetworkError;
    int httpStatus = 0;
    QString errorCode; // the error answer's <Code>, e.g. "NoSuchUpload"
    QString value;     // the upload id (initiate) or the part's ETag (upload part)
    bool ok() const { return status == Status::Ok; }
};

// Content-MD5 (base64) and CRC-64 of a file range, read in small pieces.
struct PartDigest
{
    bool ok = false;
    QByteArray contentMd5;
    QByteArray md5Hex;
    quint64 crc64 = 0;
};

struct CompletedPart
{
    int partNumber = 0;
    QString eTag;
};

// One multipart upload's client, used on one thread (the worker's); its calls are synchronous and run a local event
// loop while the request travels. disableRequest() may be called from any thread.
class ObjectStoreClient
{
public:
    ObjectStoreClient(const QString &endpoint, const QString &accessKeyId, const QString &accessKeySecret,
                      Crc64Function crc64);
    ~ObjectStoreClient();
    ObjectStoreClient(const ObjectStoreClient &) = delete;
    ObjectStoreClient &operator=(const ObjectStoreClient &) = delete;

    // A request that moves no byte for this long fails (default 60 s).
    void setTransferTimeout(int ms);

    Outcome initiateMultipartUpload(const QString &bucket, const QString &key);
    // Streams [offset, offset + length) of the file as part partNumber. progress gets the bytes sent since its last
    // call. The store's ETag must be the part's MD5 and its CRC-64 header the digest's.
    Outcome uploadPart(const QString &bucket, const QString &key, const QString &uploadId, int partNumber,
                       const QString &filePath, qint64 offset, qint64 length, const PartDigest &digest,
                       const std::function<void(quint64)> &progress = {});
    // The store's CRC-64 of the whole object must be objectCrc64.
    Outcome completeMultipartUpload(const QString &bucket, const QString &key, const QString &uploadId,
                                    const QList<CompletedPart> &parts, quint64 objectCrc64);
    Outcome abortMultipartUpload(const QString &bucket, const QString &key, const QString &uploadId);

    // Fails the request in flight at once and every later one. Any thread.
    void disableRequest();
    bool isDisabled() const;

    static PartDigest digest(const QString &path, qint64 offset, qint64 length, Crc64Function crc64);
    // The CRC-64 of A followed by B from the CRC-64s of both and B's length.
    static quint64 crc64Combine(quint64 crcA, quint64 crcB, quint64 lengthB);
    // The address of a call: bucket in the path for an IP endpoint, else in the host name. Empty when refused: an
    // endpoint that is neither https nor http to 127.0.0.1, a bad bucket name, an empty key or one with "." or ".."
    // components.
    static QUrl requestUrl(const QString &endpoint, const QString &bucket, const QString &key, const QByteArray &query);
    // The text a request signs: method, Content-MD5, Content-Type, Date and "/bucket/key?query", one a line.
    static QByteArray stringToSign(const QByteArray &method, const QByteArray &contentMd5,
                                   const QByteArray &contentType, const QByteArray &date, const QString &bucket,
                                   const QString &key, const QByteArray &query);
    // "VYX1 <key id>:<base64 HMAC-SHA256 of the text under the secret>".
    static QByteArray authorization(const QString &accessKeyId, const QString &accessKeySecret,
                                    const QByteArray &stringToSign);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace objectstore
