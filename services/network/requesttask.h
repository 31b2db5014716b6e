#pragma once

#include "irequest.h"

#include <QMutex>

class QNetworkAccessManager;
class RequestManager;
class RequestUtil;

// The request object of every web client: made by RequestManager::makeRequestTask, answered once with finished,
// deleted after requestFinished.
class RequestTask : public IRequest
{
    Q_OBJECT
public:
    void setRequest(const RequestStruct &request) override;
    void process() override;

    // Queued: leaves the queue, no answer. Started: answers -12. Answered: nothing.
    void abort();

Q_SIGNALS:
    void rawHeaderMap(const QMap<QByteArray, QByteArray> &headerMap);
    void finished(int state, int code, const QByteArray &data, QVariant opaque);
    void innerFinished(int state, int code, const QByteArray &data, QVariant opaque, const QString &urlKey,
                       qint64 costTime);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void frameData(const QByteArray &data);
    // Streamed bodies (saveTo): bytes [offset, offset + written) of the file hold this answer's body.
    void saved(qint64 offset, qint64 written);

public Q_SLOTS:
    void onFinished(int state, int code, const QByteArray &data, const QString &urlKey, qint64 costTime);

private:
    friend class RequestManager;
    explicit RequestTask(RequestManager *manager);

    RequestManager *m_manager = nullptr;
    RequestUtil *m_util = nullptr;
    bool m_answered = false;
    QMutex m_mutex;
};
