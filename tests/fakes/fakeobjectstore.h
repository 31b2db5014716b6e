#pragma once

// The object store as the downloader meets it: HEAD answers size and CRC-64 headers, GET honours "Range" with 206
// and its Content-Range, and on cue ignores the range, fails, redirects or omits the length.
// With uploads enabled also as the uploader meets it: signed multipart uploads and plain PUTs, bodies streamed to
// disk, ETag the part's MD5 and the CRC-64 header on parts and objects, error XML, and faults on cue.

#include "fakehttpserver.h"

#include <QHash>
#include <QTemporaryDir>

namespace fakes {

class FakeObjectStore : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeObjectStore(QObject *parent = nullptr);

    // The object: a file on disk, streamed.
    void setObject(const QString &path, quint64 crc);

    bool ignoreRange = false; // answer 200 with the whole object
    int failGets = 0;         // the next GETs answer 500
    bool stallGets = false;   // GETs never answer while set
    int redirects = 0;        // the first GETs and HEADs are sent on by this many relative 302s
    bool headWithoutLength = false;
    qint64 announcedSize = -1; // HEAD announces this size instead of the object's
    qint64 overlong = 0;       // a 206 body runs this many bytes past its Content-Range
    bool getWithoutLength = false; // GET bodies come without Content-Length, ended by closing the connection
    QString requiredQuery;         // when set, HEADs and GETs with any other query are refused (403)
    qint64 dropGetAfter = -1; // the next GET ends its connection after this many body bytes
    int gets = 0;
    QList<QByteArray> ranges; // "Range" of every GET, in order

    // Accepts uploads into bucket, signed with this key pair; bodies go under dir.
    void enableUploads(const QString &bucket, const QString &accessKeyId, const QString &accessKeySecret,
                       const QString &dir);
    // The stored object's file, empty when there is none; a multipart object is joined from its parts when first
    // asked for.
    QString objectFile(const QString &key);
    // Forgets every multipart upload in progress (their ids become unknown).
    void forgetUploads() { m_uploads.clear(); }
    bool hasUpload(const QString &uploadId) const { return m_uploads.contains(uploadId); }
    static quint64 crc64(quint64 crc, const char *data, qint64 length);

    // Faults, each for one request (0 / false: none).
    int failPart = 0;         // answer this part number with 500
    int stallPart = 0;        // never answer this part number
    bool stallParts = false;  // never answer any part while set
    int dropPart = 0;         // close the connection after dropPartAfter body bytes of this part number,
    qint64 dropPartAfter = 0; // dropPartTimes times
    int dropPartTimes = 1;
    bool wrongEtag = false;    // the next part's ETag is not its MD5
    bool wrongCrc = false;     // the next part's or completion's CRC-64 header is off by one
    bool failComplete = false; // the next completion answers 500
    // What arrived.
    QList<int> partsReceived; // part numbers of every part body stored, in order
    int initiates = 0;
    int completes = 0;
    int aborts = 0;

private:
    struct StoredPart
    {
        QString file;
        QByteArray md5Hex;
        quint64 crc = 0;
        qint64 size = 0;
    };
    struct Upload
    {
        QString key;
        QMap<int, StoredPart> parts;
    };
    struct FileSums
    {
        QByteArray md5;
        quint64 crc = 0;
        qint64 size = 0;
    };
    static FileSums sumsOf(const QString &path);
    static quint64 crc64Combine(quint64 crcA, quint64 crcB, quint64 lengthB);
    FileSums takeSums(const QString &bodyFile);
    HttpResponse handle(const HttpRequest &request);
    HttpResponse handleUpload(const HttpRequest &request, const QString &key, const QByteArray &query);
    BodyPlan planBody(const HttpRequest &head);
    bool signatureValid(const HttpRequest &request) const;
    static HttpResponse error(int status, const QByteArray &code);

    QString m_bucket;
    QString m_keyId;
    QString m_keySecret;
    QString m_dir;
    int m_nextId = 0;
    QHash<QString, Upload> m_uploads;
    void dropObject(const QString &key);
    QHash<QString, QStringList> m_objects; // each object's files in order: its body, or its parts
    QHash<QString, QString> m_partLists;   // a multipart object's list of its part files (parts-N)
    struct BodySums;
    QHash<QString, std::shared_ptr<BodySums>> m_bodySums; // by body file, summed while the body arrived

    QString m_path;
    qint64 m_size = 0;
    quint64 m_crc = 0;
};

} // namespace fakes
