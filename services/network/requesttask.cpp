/*
 * Joins one queued request to the RequestUtil that carries it. On the request thread process
 * builds and wires the util, adds the common headers for our own services and starts the transfer;
 * the util's signals are passed on, and onFinished adds the caller's opaque value to the answer.
 * An abort may arrive at any stage, so it takes the task's lock first and the queue lock second.
 */
#include "requesttask.h"

#include "app/singleton.h"
#include "requestmanager.h"
#include "requestresource.h"
#include "requestutil.h"

RequestTask::RequestTask(RequestManager *manager) : m_manager(manager) {}

void RequestTask::setRequest(const RequestStruct &request)
{
    m_request = request;
}

// Options and connections must be in place before the transfer starts, because RequestUtil picks
// its way of reading the body while it sends.
void RequestTask::process()
{
    // Request thread, under the queue lock.
    auto *util = new RequestUtil(m_manager->networkManager());
    m_manager->trackUtil(util);
    m_util = util;
    util->setFrameRead(m_request.frameRead);
    util->setMaxBytes(m_request.maxBytes);
    if (!m_request.saveTo.isEmpty())
        util->setSaveTo(m_request.saveTo, m_request.saveOffset);
    connect(util, &RequestUtil::frameData, this, &RequestTask::frameData);
    connect(util, &RequestUtil::finished, this, &RequestTask::onFinished);
    connect(util, &RequestUtil::rawHeaderMap, this, &RequestTask::rawHeaderMap);
    connect(util, &RequestUtil::downloadProgress, this, &RequestTask::downloadProgress);
    connect(util, &RequestUtil::uploadProgress, this, &RequestTask::uploadProgress);
    connect(util, &RequestUtil::saved, this, &RequestTask::saved);

    // The account's token and the device headers go only to our own services.
    QNetworkRequest request = m_request.request;
    std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    if (resource && resource->isOwnService(request.url())) {
        for (auto it = m_request.commonHeaders.cbegin(); it != m_request.commonHeaders.cend(); ++it) {
            const QByteArray name = it.key().toLatin1();
            // A header the caller set on the request itself wins over the common one.
            if (!request.hasRawHeader(name))
                request.setRawHeader(name, it.value().toLatin1());
        }
    }
    switch (m_request.method) {
    case Get:
        util->get(request, m_request.timeout);
        break;
    case Post:
        util->post(request, m_request.body, m_request.timeout);
        break;
    case Head:
        util->head(request, m_request.timeout);
        break;
    case Delete:
        util->deleteResource(request, m_request.timeout);
        break;
    // An empty address fails isAllowedUrl, so the caller still gets an answer, queued like that of
    // any refused address.
    default:
        // Answered -1 without sending.
        util->get(QNetworkRequest(), m_request.timeout);
        break;
    }
}

void RequestTask::onFinished(int state, int code, const QByteArray &data, const QString &urlKey, qint64 costTime)
{
    Q_EMIT innerFinished(state, code, data, m_request.opaque, urlKey, costTime);
    Q_EMIT finished(state, code, data, m_request.opaque);
    {
        QMutexLocker lock(&m_mutex);
        m_answered = true;
        // Deleted later, since the util may still be inside the signal that led here.
        if (m_util)
            m_util->deleteLater();
        m_util = nullptr;
    }
    // Comes last and outside the lock, as the task may be deleted after it.
    Q_EMIT requestFinished();
}

void RequestTask::abort()
{
    QMutexLocker lock(&m_mutex);
    if (m_answered)
        return;
    RequestUtil *util = nullptr;
    {
        // process runs under this same lock, so a request is seen either as still queued or with
        // its util already set, not in between.
        QMutexLocker queueLock(&m_manager->queueMutex());
        if (m_manager->takeQueued(this))
            return;
        util = m_util;
    }
    if (util)
        util->abort();
}
