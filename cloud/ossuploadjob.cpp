/*
 * Carries one multipart upload from a snapshot file to the object store and reports its state
 * through signals. run() checks the part list against the file, starts up to three senders that
 * claim, hash and send parts, and completes the upload once the parts hold their eTags. While the
 * senders run, the record and the shared PartState change only under the state's mutex. stop()
 * raises a flag, which is checked between steps, and disables the registered clients. Failures
 * leave through fail(), which hands back the record with the parts confirmed so far, so that a
 * later run can send just the rest.
 */
#include "cloud/ossuploadjob.h"

#include "app/singleton.h"
#include "app/toolutil.h"
#include "services/analytics/gadealer.h"

#include <objectstore/objectstoreclient.h>

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>

#include <future>

namespace {

quint64 partLength(const OssUploadPart &part)
{
    // Measured from the part's place in the 8 MiB grid, not from startPos, which moves during
    // sending. Index 2 with endPos 20971519 gives 20971519 - 16777216 + 1 = 4194304 bytes.
    return part.endPos - quint64(part.partIndex) * kOssPartSize + 1;
}

quint64 firstByte(const OssUploadPart &part)
{
    return quint64(part.partIndex) * kOssPartSize;
}

quint64 sentBytes(const OssUploadParam &record)
{
    quint64 sent = 0;
    // A part counts in full or not at all: without an eTag the store has not confirmed it, however
    // far its startPos has moved.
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
    // Path and name are joined without a separator, so the cloud path has to end in a slash:
    // "/a/b/" and "c.pdf" give the key "a/b/c.pdf".
    QString key = record.fileInfo.fileCloudPath + record.fileInfo.fileShowName;
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    return key;
}

} // namespace

OssUploadJob::~OssUploadJob() = default;

void OssUploadJob::stop()
{
    // The flag goes up before the lock is taken. A client registering at the same moment is then
    // either in the list already and disabled here, or sees the flag in ClientEntry and is
    // disabled there.
    m_stopped = true;
    QMutexLocker locker(&m_mutex);
    for (objectstore::ObjectStoreClient *client : std::as_const(m_clients))
        client->disableRequest();
}

void OssUploadJob::fail(OssUploadParam &record, const char *why)
{
    qDebug() << "upload failed:" << why;
    record.fileInfo.transportStatus = 3;
    // Recounted from the eTags, so bytes of parts cut off on their way drop out of the saved size.
    record.uploadedSize = sentBytes(record);
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("CloudFile"), QStringLiteral("UploadFile"),
                       QList<QString>{QStringLiteral("Failed"), QStringLiteral("ServerError")}, false);
    Q_EMIT ended(false, record, !m_stopped);
}

OssUploadJob::ClientEntry::ClientEntry(OssUploadJob *job, objectstore::ObjectStoreClient *client)
    : m_job(job), m_client(client)
{
    QMutexLocker locker(&job->m_mutex);
    job->m_clients.append(client);
    if (job->m_stopped)
        client->disableRequest();
}

OssUploadJob::ClientEntry::~ClientEntry()
{
    // Taking the client out under the lock keeps stop() from calling one that is being destroyed.
    // For this an entry must be declared after its client, so that it goes first.
    QMutexLocker locker(&m_job->m_mutex);
    m_job->m_clients.removeOne(m_client);
}

OssUploadJob::Claim OssUploadJob::claimPart(OssUploadParam &record, PartState &state)
{
    Claim claim;
    QMutexLocker locker(&state.mutex);
    if (state.failed || m_stopped)
        return claim;
    // Claims are not given back within a run: a part that fails stays in the set and waits for the
    // next run.
    for (int n = 0; n < record.partList.size(); ++n)
        if (record.partList.at(n).eTag.isEmpty() && !state.claimed.contains(n)) {
            claim.index = n;
            break;
        }
    if (claim.index < 0)
        return claim;
    const int i = claim.index;
    state.claimed.insert(i);
    // The values are copied while the lock is held, so hashing and sending need not read the part
    // list while other senders change it.
    claim.offset = qint64(firstByte(record.partList.at(i)));
    claim.length = qint64(partLength(record.partList.at(i)));
    claim.path = record.fileCopyPath;
    claim.uploadId = record.uploadId;
    // A part is always sent whole: a part cut off earlier starts again from its first byte.
    record.partList[i].startPos = firstByte(record.partList.at(i));
    return claim;
}

objectstore::PartDigest OssUploadJob::digestOf(const Claim &claim)
{
    return objectstore::ObjectStoreClient::digest(claim.path, claim.offset, claim.length, &ToolUtil::calcCRC64);
}

void OssUploadJob::sendParts(objectstore::ObjectStoreClient &client, OssUploadParam &record, PartState &state,
                             const QString &key, quint64 size, Claim claim, std::future<objectstore::PartDigest> first)
{
    if (claim.index < 0)
        return;
    // Blocks until the hashing started by run() is done.
    objectstore::PartDigest digest = first.get();
    for (;;) {
        const int i = claim.index;
        const qint64 length = claim.length;
        // The part has no eTag yet, so giving up here leaves it to be sent in a later run. The
        // failed flag also stops the other senders from claiming more.
        if (!digest.ok || m_stopped) {
            QMutexLocker locker(&state.mutex);
            state.failed = true;
            return;
        }
        // The next part is read for its sums while this one travels: the store would otherwise wait for every
        // sender's hashing at each turn, as the senders' parts tend to end together.
        const Claim next = claimPart(record, state);
        std::future<objectstore::PartDigest> nextDigest;
        // The claim is copied into the task. If this turn returns early, the future's destructor
        // still waits for the hashing to end.
        if (next.index >= 0)
            nextDigest = std::async(std::launch::async, &OssUploadJob::digestOf, next);
        quint64 inPart = 0;
        // The store numbers parts from 1, the list from 0, hence i + 1.
        const objectstore::Outcome sent =
            client.uploadPart(record.bucketName, key, claim.uploadId, i + 1, claim.path, claim.offset, length, digest,
                              [&](quint64 increment) {
                                  QMutexLocker locker(&state.mutex);
                                  // Capped at the part's length, so that one part can never add
                                  // more than its own size to the total.
                                  inPart = qMin<quint64>(inPart + increment, quint64(length));
                                  state.inFlight.insert(i, inPart);
                                  OssUploadPart &part = record.partList[i];
                                  // Held at endPos because ossPartsCover() rejects a startPos
                                  // beyond it. A full part 0 would otherwise reach 8388608, one
                                  // past its end at 8388607.
                                  part.startPos = qMin(part.endPos, firstByte(part) + inPart);
                                  // Confirmed parts plus the bytes on their way. A part leaves
                                  // inFlight and gets its eTag under one lock, so it is not
                                  // counted twice.
                                  quint64 now = sentBytes(record);
                                  for (const quint64 bytes : std::as_const(state.inFlight))
                                      now += bytes;
                                  // The reported size never falls within a run, even when a failed
                                  // part takes its bytes out of the sum.
                                  state.reported = qMax(state.reported, now);
                                  if (m_stopped)
                                      return;
                                  // Status and progress go into a copy, which leaves the senders'
                                  // shared record without them.
                                  OssUploadParam copy = record;
                                  copy.uploadedSize = state.reported;
                                  copy.fileInfo.transportStatus = 1;
                                  copy.fileInfo.progress =
                                      size ? qBound(0.0, double(state.reported) / double(size), 1.0) : 0.0;
                                  Q_EMIT progress(copy);
                              });
        qDebug() << "UploadPart" << i + 1;
        QMutexLocker locker(&state.mutex);
        state.inFlight.remove(i);
        if (!sent.ok()) {
            record.partList[i].startPos = firstByte(record.partList.at(i));
            // Only noted here: other senders may still be working on the record, so run() clears
            // the upload after they have ended.
            if (sent.errorCode == QLatin1String("NoSuchUpload"))
                state.forget = true;
            state.failed = true;
            return;
        }
        record.partList[i].eTag = sent.value;
        record.partList[i].startPos = record.partList.at(i).endPos;
        record.uploadedSize = sentBytes(record);
        state.crcs.insert(i, digest.crc64);
        // Emitted under the lock, so the saved records go out in the order in which the parts were
        // confirmed.
        Q_EMIT saveRecord(record);
        // Released before waiting for the next digest, which would otherwise hold up the other
        // senders.
        locker.unlock();
        if (next.index < 0)
            return;
        claim = next;
        digest = nextDigest.get();
    }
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
    // Declared after the client, so it is unregistered before the client is destroyed.
    ClientEntry entry(this, &client);
    if (m_stopped)
        return fail(record, "stopped");

    const QString key = objectKey(record);
    // Each sender's first part is read for its sums while the upload is initiated.
    PartState state;
    std::vector<std::pair<Claim, std::future<objectstore::PartDigest>>> firsts;
    // A 20 MiB file with nothing sent gives three claims, one per sender. With one part left there
    // is a single claim, and with none the loop ends at once.
    for (int n = 0; n < kSenders; ++n) {
        Claim claim = claimPart(record, state);
        if (claim.index < 0)
            break;
        auto digest = std::async(std::launch::async, &OssUploadJob::digestOf, claim);
        firsts.emplace_back(std::move(claim), std::move(digest));
    }
    // A resumed record brings its upload id, under which the store holds the parts already sent.
    if (record.uploadId.isEmpty()) {
        const objectstore::Outcome started = client.initiateMultipartUpload(record.bucketName, key);
        if (!started.ok())
            return fail(record, "initiate");
        record.uploadId = started.value;
    }
    record.uploadedSize = sentBytes(record);
    // The claims were taken before a new upload had its id, so it is filled in now, before a
    // sender starts.
    for (auto &first : firsts)
        first.first.uploadId = record.uploadId;

    // Parts travel on several connections at once, each sender reading its next part for its sums while one
    // travels: the store is kept busy while a sender waits for an answer or hashes.
    state.reported = record.uploadedSize;
    QThreadPool senders;
    // One sender runs on this thread, so the pool needs only the other two.
    senders.setMaxThreadCount(kSenders - 1);
    QList<QFuture<void>> running;
    for (size_t n = 1; n < firsts.size(); ++n) {
        auto &first = firsts[n];
        // The lambda holds references to locals of run(), so nothing may return between here and
        // the wait for these futures.
        running.append(QtConcurrent::run(&senders, [this, &record, &state, &key, size, &first] {
            objectstore::ObjectStoreClient own(record.endpoint, record.accessKeyId, record.accessKeySecret,
                                               &ToolUtil::calcCRC64);
            ClientEntry ownEntry(this, &own);
            sendParts(own, record, state, key, size, first.first, std::move(first.second));
        }));
    }
    if (!firsts.empty())
        sendParts(client, record, state, key, size, firsts[0].first, std::move(firsts[0].second));
    // From here on the record and the state belong to this thread alone and are read without the
    // lock.
    for (QFuture<void> &future : running)
        future.waitForFinished();
    if (state.forget)
        forgetUpload(record);
    if (state.failed)
        return fail(record, "part");
    if (m_stopped)
        return fail(record, "stopped");
    QHash<int, quint64> crcs = state.crcs;

    // Every part holds its ETag: complete, checking the store's CRC-64 of the whole object.
    QList<objectstore::CompletedPart> parts;
    quint64 crc = 0;
    for (const OssUploadPart &part : record.partList) {
        parts.append({part.partIndex + 1, part.eTag});
        quint64 partCrc = crcs.value(part.partIndex);
        // A part sent in an earlier run has an eTag but no sum from this one, so it is hashed
        // again from the snapshot.
        if (!crcs.contains(part.partIndex)) {
            const objectstore::PartDigest digest = objectstore::ObjectStoreClient::digest(
                record.fileCopyPath, qint64(firstByte(part)), qint64(partLength(part)), &ToolUtil::calcCRC64);
            if (!digest.ok)
                return fail(record, "snapshot unreadable");
            partCrc = digest.crc64;
        }
        // The sums are joined in file order, each with its part's length. Another order would give
        // a different CRC for the whole object.
        crc = objectstore::ObjectStoreClient::crc64Combine(crc, partCrc, partLength(part));
    }
    const objectstore::Outcome done =
        client.completeMultipartUpload(record.bucketName, key, record.uploadId, parts, crc);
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
