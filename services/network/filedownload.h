#pragma once

#include "downloadconfig.h"
#include "requesttask.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>

// Fetches one file over HTTP in byte-range segments through the request layer, streaming each segment to its place
// in the file, and keeps a resume record so that a stopped or failed download continues where it stopped.
// Size and identity come from the caller (setFileInfo) or from a HEAD request ("Content-Length" and the object
// store's "x-oss-hash-crc64ecma"); they only identify the file for resuming, the content is not checked here.
class FileDownload : public QObject
{
    Q_OBJECT
public:
    enum DownloadStatus { Downloading = 0, DownloadFailed = 1, DownloadSuccess = 2 };

    static constexpr quint64 kSegmentSize = 5242880;
    static constexpr int kSegmentTimeout = 43200000;
    static constexpr int kMaxRetries = 3;

    explicit FileDownload(bool hasFileInfo, QObject *parent = nullptr);
    ~FileDownload() override;

    void setFileInfo(quint64 totalSize, const QString &md5);
    void setSegmentDownload(bool segmented);
    void start(const QString &url, const QString &configFile, const QString &filePath);
    void stop();
    bool isInDownloading() const { return m_running || m_infoTask; }

    // Wait before a retry; 2000 ms unless a test shortens it.
    void setRetryDelay(int ms) { m_retryDelay = ms; }

Q_SIGNALS:
    void progress(int status, int value);

public Q_SLOTS:
    void onGetRawHeaderMap(const QMap<QByteArray, QByteArray> &headerMap);
    void onRequestFileInfoFinished(int state, int code, const QByteArray &data, QVariant opaque);
    void onSegmentDownloadFinished(int state, int code, const QByteArray &data, QVariant opaque);

private:
    void requestFileInfo(const QString &url);
    void fileDownload();
    bool prepareForDownload();
    void startSegmentDownload();
    void segmentDownload(const QString &url, int index);
    void onSegmentSaved(int index, qint64 offset, qint64 written);
    void segmentFinish(int index, bool success, int state);
    void abortSegmentDownload();
    void fail();
    void succeed();
    void writeRecord();
    quint64 bytesWritten() const;
    bool allComplete() const;

    bool m_hasFileInfo = false;
    bool m_segmented = false;
    DownloadConfig m_config;
    ConfigParam m_current;
    quint64 m_newTotalSize = 0;
    quint64 m_newCrc = 0;
    QString m_newMd5;
    QString m_newUrl;
    QString m_infoUrl;
    QPointer<RequestTask> m_infoTask;
    QMap<int, QPointer<RequestTask>> m_segmentTasks;
    QMap<int, quint64> m_segmentBase;
    int m_retryCount = 0;
    int m_percentage = 0;
    QString m_filePath;
    bool m_running = false;
    bool m_failureHandled = false;
    int m_retryDelay = 2000;
    int m_generation = 0;
    QElapsedTimer m_recordClock;
};
