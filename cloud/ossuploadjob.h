#pragma once

#include "cloud/osstransferparam.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

namespace objectstore {
class ObjectStoreClient;
}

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
    void fail(OssUploadParam &record, const char *why);

    std::atomic_bool m_stopped{false};
    QMutex m_mutex; // guards m_client for stop()
    objectstore::ObjectStoreClient *m_client = nullptr;
};
