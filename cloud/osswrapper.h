#pragma once

#include "cloud/osstransferparam.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

class FileDownload;
class OssUploadJob;

// Carries one transfer: a multipart upload of a snapshot file to the object store (on a thread of its own), a
// download through the segmented downloader, or a thumbnail (which moves nothing). Lives on the controller's
// thread; its signals are emitted there. Reports progress, asks for its record to be saved after every sent part,
// and ends with one result and finished().
class OssWrapper : public QObject
{
    Q_OBJECT
public:
    enum TransferType { UploadFile = 0, UploadThumbnail = 1, DownloadFile = 2, DownloadThumbnail = 3 };

    explicit OssWrapper(TransferType type, QObject *parent = nullptr);
    ~OssWrapper() override;

    // Replaces the working upload record (only while no upload runs, or as the controller's stop does).
    void setUploadParam(const OssUploadParam &record, int partIndex);
    OssUploadParam getUploadParam() const;
    OssDownloadParam getDownloadParam() const;
    TransferType getType() const { return m_type; }
    static QString getDownloadTempFile(const OssDownloadParam &record);
    // Stops the upload thread (the request in flight is failed first) and frees the downloader.
    void quit();

public Q_SLOTS:
    void uploadFile(const OssUploadParam &record);
    void uploadThumbnail(const OssUploadParam &record);
    void downloadFile(const OssDownloadParam &record);
    void downloadThumbnail(const OssDownloadParam &record);
    void abort();
    void onDownloadProgress(int type, int value);

Q_SIGNALS:
    void finished();
    void saveUploadParam(const OssUploadParam &record);
    void saveDownloadParam(const OssDownloadParam &record);
    void uploadResult(bool ok, const OssUploadParam &record);
    void downloadResult(bool ok, const OssDownloadParam &record);
    void uploadProgress(const OssUploadParam &record);
    void downloadProgress(const OssDownloadParam &record);
    void downloadThumbnailDone(const OssDownloadParam &record);

private:
    void onJobRecord(const OssUploadParam &record);
    void onJobEnded(bool ok, const OssUploadParam &record, bool reportResult);

    TransferType m_type;
    QThread m_thread;
    OssUploadJob *m_job = nullptr; // lives on m_thread; deleted by quit()
    OssUploadParam m_upload;
    OssDownloadParam m_download;
    std::unique_ptr<FileDownload> m_downloader;
    std::atomic_bool m_stopped{false};
    quint64 m_expectedCrc = 0;
    mutable QMutex m_mutex;
};
