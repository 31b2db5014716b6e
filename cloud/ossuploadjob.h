#pragma once

#include "cloud/osstransferparam.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <atomic>
#include <future>
#include <memory>

#include <objectstore/objectstoreclient.h>

// The multipart upload itself, on the worker's thread: initiate (unless resuming), every part without an ETag sent
// whole from the snapshot file with its MD5 and CRC-64, then completion once every part has its ETag.
class OssUploadJob : public QObject
{
    Q_OBJECT
public:
    OssUploadJob() = default;
    ~OssUploadJob() override;

    // Any thread: fails the request in flight and every later one.
    void stop();

public Q_SLOTS:
    void run(const OssUploadParam &record);

Q_SIGNALS:
    // The record after a sent part (to be saved) or during a part (progress only).
    void saveRecord(const OssUploadParam &record);
    void progress(const OssUploadParam &record);
    // reportResult false: the upload was stopped and reports nothing of its own.
    void ended(bool ok, const OssUploadParam &record, bool reportResult);

private:
    // Parts sent at once, each on its own connection.
    static constexpr int kSenders = 3;
    // What the senders of one run share, under its mutex.
    struct PartState
    {
        QMutex mutex;
        QSet<int> claimed;            // part indexes taken by a sender
        QHash<int, quint64> inFlight; // bytes sent so far of parts on their way
        QHash<int, quint64> crcs;     // of the parts sent in this run
        quint64 reported = 0;
        bool failed = false;
        bool forget = false; // the store no longer knows the upload
    };
    // Registers a client with stop() for its lifetime.
    class ClientEntry
    {
    public:
        ClientEntry(OssUploadJob *job, objectstore::ObjectStoreClient *client);
        ~ClientEntry();

    private:
        OssUploadJob *m_job;
        objectstore::ObjectStoreClient *m_client;
    };

    // A part taken by one sender: what it needs to send it without the lock.
    struct Claim
    {
        int index = -1; // none left, or the run failed or stopped
        qint64 offset = 0;
        qint64 length = 0;
        QString path;
        QString uploadId;
    };

    void fail(OssUploadParam &record, const char *why);
    Claim claimPart(OssUploadParam &record, PartState &state);
    static objectstore::PartDigest digestOf(const Claim &claim);
    // Sends the claimed part once its digest is there, then takes the next part nobody has taken, until none is
    // left or one fails.
    void sendParts(objectstore::ObjectStoreClient &client, OssUploadParam &record, PartState &state, const QString &key,
                   quint64 size, Claim claim, std::future<objectstore::PartDigest> first);

    std::atomic_bool m_stopped{false};
    QMutex m_mutex; // guards m_clients for stop()
    QList<objectstore::ObjectStoreClient *> m_clients;
};
