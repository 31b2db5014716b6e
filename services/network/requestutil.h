#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

class HttpReplyTimer;
class QNetworkAccessManager;

// Carries one request over the network on the request thread and turns its end into one answer (see IRequest).
// Redirects (301, 302, 303, 307, 308) are followed here, at most five, relative targets resolved, never from https
// to http and never outside the allowed addresses; only "Range" goes along. Anything else answers -1.
class RequestUtil : public QObject
{
    Q_OBJECT
public:
    explicit RequestUtil(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~RequestUtil() override;

    void get(const QNetworkRequest &request, int timeoutMs);
    void post(const QNetworkRequest &request, const QByteArray &body, int timeoutMs);
    void head(const QNetworkRequest &request, int timeoutMs);
    void deleteResource(const QNetworkRequest &request, int timeoutMs);

    // Thread-safe; answers -12 unless the answer is already out.
    void abort();
    void setFrameRead(bool frameRead);
    // Streams the body into path from offset (the file is not truncated). A 206 must carry the Content-Range of
    // the asked "Range"; a 200 to a Range starts writing at 0. downloadProgress then counts bytes written.
    void setSaveTo(const QString &path, qint64 offset);
    // See IRequest::RequestStruct::maxBytes.
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }

    static constexpr int kMaxRedirects = 5;
    static QString urlKeyOf(const QUrl &url);

Q_SIGNALS:
    void rawHeaderMap(const QMap<QByteArray, QByteArray> &headerMap);
    void finished(int state, int code, const QByteArray &data, const QString &urlKey, qint64 costTime);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void frameData(const QByteArray &data);
    // Bytes [offset, offset + written) of the save file now hold this answer's body.
    void saved(qint64 offset, qint64 written);

private Q_SLOTS:
    void onFrameRead();
    void onReplyReadReady();
    void onReplyError(QNetworkReply::NetworkError code);
    void onReplyTimeout();
    void onSaveRead();
    void onMemoryProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    void send(int method, const QNetworkRequest &request, const QByteArray &body, int timeoutMs);
    void connectReply(QNetworkReply *reply);
    void answerUnsent(const QUrl &url);
    bool startSaving(QNetworkReply *reply);
    // Marks the answer too large and ends the reply.
    void refuseTooLarge(QNetworkReply *reply, qint64 bytes, qint64 bound);
    void releaseReply();

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    HttpReplyTimer *m_timer = nullptr;
    bool m_timedOut = false;
    bool m_aborted = false;
    bool m_refused = false;
    bool m_writeFailed = false;
    bool m_tooLarge = false;
    qint64 m_maxBytes = 0;
    qint64 m_saveBound = -1; // bytes this answer may write; -1: no bound known
    bool m_answered = false;
    int m_timeout = 30000;
    int m_method = 0;
    int m_redirects = 0;
    QDateTime m_sendTime;
    bool m_frameRead = false;
    QByteArray m_frameBuffer;
    bool m_destroying = false;
    QMutex m_mutex;

    QString m_savePath;
    qint64 m_saveOffset = 0;
    QFile m_saveFile;
    bool m_saveStarted = false;
    qint64 m_saveStart = 0;
    qint64 m_saveWritten = 0;
};
