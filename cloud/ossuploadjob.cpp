#include "cloud/ossuploadjob.h"

#include "app/singleton.h"
#include "app/toolutil.h"
#include "services/analytics/gadealer.h"

#include <objectstore/objectstoreclient.h>

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>

namespace {

quint64 partLength(const OssUploadPart &part)
{
    return part.endPos - quint64(part.partIndex) * kOssPartSize + 1;
}

quint64 firstByte(const OssUploadPart &part)
{
    return quint64(part.partIndex) * kOssPartSize;
}

quint64 sentBytes(const OssUploadParam &record)
{
    quint64 sent = 0;
    for (const OssUploadPart &part : record.partList)
        if (!part.eTag.isEmpty())
            sent += partLength(part);
    return sent;
}

// The store no longer knows the upload: its parts are gone with it.
void forgetUpload(OssUploadParam &record)
{
    record.uploadId.clear();
    for (OssUploadPart &part : record.partList) {
        part.eTag.clear();
        part.startPos = firstByte(part);
    }
}

QString objectKey(const OssUploadParam &record)
{
    QString key = record.fileInfo.fileCloudPath + record.fileInfo.fileShowName;
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    return key;
}

} // namespace

OssUploadJob::~OssUploadJob() = default;

void OssUploadJob::stop()
{
    m_stopped = true;
    QMutexLocker locker(&m_mutex);
    if (m_client)
        m_client->disableRequest();
}

void OssUploadJob::fail(OssUploadParam &record, const char *why)
{
    qDebug() << "upload failed:" << why;
    record.fileInfo.transportStatus = 3;
    record.uploadedSize = sentBytes(record);
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("CloudFile"), QStringLiteral("UploadFile"),
                       QList<QString>{QStringLiteral("Failed"), QStringLiteral("ServerError")}, false);
    Q_EMIT ended(false, record, !m_stopped);
}

void OssUploadJob::run(const OssUploadParam &given)
{
    OssUploadParam record = given;
    const quint64 size = quint64(qMax<qint64>(0, record.fileInfo.localProp.fileSize));
    record.fileCopyPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The parts must cover the snapshot exactly; a record that does not is not sent at all.
    if (!ossPartsCover(record.partList, size) || record.partTotalNum != record.partList.size() ||
        QFileInfo(record.fileCopyPath).size() != qint64(size) || !QFileInfo(record.fileCopyPath).isFile())
        return fail(record, "parts do not cover the snapshot");

    objectstore::ObjectStoreClient client(record.endpoint, record.accessKeyId, record.accessKeySecret,
                                          &ToolUtil::calcCRC64);
    {
        QMutexLocker locker(&m_mutex);
        m_client = &client;
    }
    struct Release
    {
        OssUploadJob *job;
        ~Release()
        {
            QMutexLocker locker(&job->m_mutex);
            job->m_client = nullptr;
        }
    } release{this};
    if (m_stopped)
        return fail(record, "stopped");

    const QString key = objectKey(record);
    if (record.uploadId.isEmpty()) {
        const objectstore::Outcome started = client.initiateMultipartUpload(record.bucketName, key);
        if (!started.ok())
            return fail(record, "initiate");
        record.uploadId = started.value;
    }
    record.uploadedSize = sentBytes(record);
    quint64 reported = record.uploadedSize;
    QHash<int, quint64> crcs; // of the parts digested in this run
    auto nextUnsent = [&record](int from) {
        for (int i = from; i < record.partList.size(); ++i)
            if (record.partList.at(i).eTag.isEmpty())
                return i;
        return -1;
    };
    // The next part is hashed on the pool while this one travels.
    auto digestOf = [&record](int i) {
        const QString path = record.fileCopyPath;
        const qint64 offset = qint64(firstByte(record.partList.at(i)));
        const qint64 length = qint64(partLength(record.partList.at(i)));
        return QtConcurrent::run([path, offset, length] {
            return objectstore::ObjectStoreClient::digest(path, offset, length, &ToolUtil::calcCRC64);
        });
    };
    int i = nextUnsent(0);
    QFuture<objectstore::PartDigest> pending = i >= 0 ? digestOf(i) : QFuture<objectstore::PartDigest>();
    while (i >= 0) {
        const objectstore::PartDigest digest = pending.result();
        const int next = nextUnsent(i + 1);
        if (next >= 0)
            pending = digestOf(next);
        // A part is always sent whole: a part cut off earlier starts again from its first byte.
        record.partList[i].startPos = firstByte(record.partList.at(i));
        const qint64 offset = qint64(firstByte(record.partList.at(i)));
        const qint64 length = qint64(partLength(record.partList.at(i)));
        if (!digest.ok)
            return fail(record, "snapshot unreadable");
        if (m_stopped)
            return fail(record, "stopped");
        const quint64 base = record.uploadedSize;
        quint64 inPart = 0;
        const objectstore::Outcome sent = client.uploadPart(
            record.bucketName, key, record.uploadId, i + 1, record.fileCopyPath, offset, length, digest,
            [&](quint64 increment) {
                inPart = qMin<quint64>(inPart + increment, quint64(length));
                OssUploadPart &part = record.partList[i];
                part.startPos = qMin(part.endPos, firstByte(part) + inPart);
                reported = qMax(reported, base + inPart);
                if (m_stopped)
                    return;
                OssUploadParam copy = record;
                copy.uploadedSize = reported;
                copy.fileInfo.transportStatus = 1;
                copy.fileInfo.progress = size ? qBound(0.0, double(reported) / double(size), 1.0) : 0.0;
                Q_EMIT progress(copy);
            });
        qDebug() << "UploadPart" << i + 1;
        if (!sent.ok()) {
            record.partList[i].startPos = firstByte(record.partList.at(i));
            if (sent.errorCode == QLatin1String("NoSuchUpload"))
                forgetUpload(record);
            return fail(record, "part");
        }
        record.partList[i].eTag = sent.value;
        record.partList[i].startPos = record.partList.at(i).endPos;
        record.uploadedSize = sentBytes(record);
        crcs.insert(i, digest.crc64);
        Q_EMIT saveRecord(record);
        i = next;
    }
    if (m_stopped)
        return fail(record, "stopped");

    // Every part holds its ETag: complete, checking the store's CRC-64 of the whole object.
    QList<objectstore::CompletedPart> parts;
    quint64 crc = 0;
    for (const OssUploadPart &part : record.partList) {
        parts.append({part.partIndex + 1, part.eTag});
        quint64 partCrc = crcs.value(part.partIndex);
        if (!crcs.contains(part.partIndex)) {
            const objectstore::PartDigest digest = objectstore::ObjectStoreClient::digest(
                record.fileCopyPath, qint64(firstByte(part)), qint64(partLength(part)), &ToolUtil::calcCRC64);
            if (!digest.ok)
                return fail(record, "snapshot unreadable");
            partCrc = digest.crc64;
        }
        crc = objectstore::ObjectStoreClient::crc64Combine(crc, partCrc, partLength(part));
    }
    const objectstore::Outcome done = client.completeMultipartUpload(record.bucketName, key, record.uploadId, parts, crc);
    if (!done.ok()) {
        qWarning() << "uploadFileDone fail";
        // The parts stay valid only while the upload id does; an unknown id sends everything again next time.
        if (done.errorCode == QLatin1String("NoSuchUpload"))
            forgetUpload(record);
        return fail(record, "complete");
    }
    record.uploadedSize = size;
    record.fileInfo.transportStatus = 2;
    record.fileInfo.progress = 1.0;
    Q_EMIT ended(true, record, !m_stopped);
}
