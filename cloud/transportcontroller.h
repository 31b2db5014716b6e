#pragma once

#include "cloud/osstransferparam.h"

#include <QMap>
#include <QObject>
#include <QPointer>

class OssWrapper;

// Schedules the object-store transfers: prepares an upload's record (the stored one to resume, else 8 MiB parts),
// runs at most five file uploads and five file downloads at once, one worker each, queues the rest first in first
// out, saves the workers' records and passes progress and results on. GUI thread only.
class TransportController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 5;

    explicit TransportController(QObject *parent = nullptr);
    ~TransportController() override;

    void uploadFile(const OssUploadParam &record);
    void downloadFile(const OssDownloadParam &record);
    void uploadThumbnail(const OssUploadParam &record);
    void downloadThumbnail(const OssDownloadParam &record);
    // Stops the file's running upload (one failure result; the next waiting upload takes the slot).
    void abortFileUpload(QString fileId);
    void abortFileDownload(QString fileId);
    // Drops the file's uploads that wait for a slot; true when there was one.
    bool removeWaitingUpload(const QString &fileId);
    // Stops every worker; their records keep status 0 so that they resume at the next start (shut-down,
    // sign-out). The waiting lists are emptied too.
    void pauseAll();
    // Stops every running worker and empties the task map; the waiting lists stay.
    void abort();
    bool checkFileDownloading(QString fileId) const;
    bool haveUploadTask() const;
    int runningTaskNum(const QString &kind) const;
    int waitingUploads() const { return int(m_waitUploads.size()); }

Q_SIGNALS:
    void ossUploadResult(bool ok, const OssUploadParam &record);
    void ossDownloadResult(bool ok, const OssDownloadParam &record);
    void downloadThumbnailDone(const OssDownloadParam &record);
    void uploadProgress(const OssUploadParam &record);
    void downloadProgress(const OssDownloadParam &record);

public Q_SLOTS:
    void onSaveUploadParam(const OssUploadParam &record);
    void onSaveDownloadParam(const OssDownloadParam &record);
    void onUploadResult(bool ok, const OssUploadParam &record);
    void onDownloadResult(bool ok, const OssDownloadParam &record);

private:
    void additionUploadParam(OssUploadParam *record);
    void uploadTask(const OssUploadParam &record);
    void downloadTask(const OssDownloadParam &record);
    void startWaitingUpload();
    void startWaitingDownload();
    void clearUploadParam(const QString &fileId);
    void clearDownloadParam(const QString &fileId);
    void dispose(OssWrapper *worker);

    QMap<QString, QPointer<OssWrapper>> m_tasks;
    QList<OssDownloadParam> m_waitDownloads;
    QList<OssUploadParam> m_waitUploads;
};
