/*
 * Queues web requests from its callers and starts them on one worker thread that also owns the
 * network access object. Adding a request posts a runTask call to that thread, and each call takes
 * one request from the front; a finished request triggers another. Releasing reverses this: the
 * queue is closed and dropped, running work is aborted on the worker, then the thread is stopped.
 */
#include "requestmanager.h"

#include "app/singleton.h"
#include "requestresource.h"
#include "requesttask.h"
#include "requestutil.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
constexpr int kQuitWaitMs = 5000;
}

RequestManager::RequestManager()
{
    m_thread.setObjectName(QStringLiteral("Request"));
    qRegisterMetaType<QMap<QByteArray, QByteArray>>("QMap<QByteArray, QByteArray>");
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    m_nam = new QNetworkAccessManager;
    // Redirects are followed by the transport, which keeps them to safe targets and drops the headers.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    moveToThread(&m_thread);
    m_nam->moveToThread(&m_thread);
    m_thread.start();
}

RequestManager::~RequestManager()
{
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
    // Null after release, which makes this a no-op; otherwise the thread has ended by now and no
    // longer uses it.
    delete m_nam;
}

RequestTask *RequestManager::makeRequestTask()
{
    auto *task = new RequestTask(this);
    connect(task, &IRequest::requestFinished, task, &QObject::deleteLater);
    connect(task, &RequestTask::innerFinished, this, &RequestManager::responseFilter);

    std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    IRequest::RequestStruct record;
    RequestResource::setSslConfig(&record.request);
    record.request.setRawHeader("Content-Type", "application/json");
    if (resource)
        record.commonHeaders = resource->commonRawHeaders();
    task->setRequest(record);
    return task;
}

void RequestManager::addTask(IRequest *request, bool urgent)
{
    // Adding the same request twice must not start two further requests when it ends.
    connect(request, &IRequest::requestFinished, this, &RequestManager::requestFinished, Qt::UniqueConnection);
    {
        QMutexLocker lock(&m_mutex);
        if (m_released) {
            request->deleteLater();
            return;
        }
        if (urgent)
            m_queue.prepend(request);
        else
            m_queue.append(request);
    }
    // Queued, so runTask runs on the worker thread and not in the caller's.
    QMetaObject::invokeMethod(this, &RequestManager::runTask, Qt::QueuedConnection);
}

void RequestManager::runTask()
{
    QMutexLocker lock(&m_mutex);
    if (m_released || m_queue.isEmpty())
        return;
    IRequest *request = m_queue.takeFirst();
    // A request queued more than once is processed only once.
    m_queue.removeAll(request);
    request->process();
}

void RequestManager::requestFinished()
{
    runTask();
}

bool RequestManager::takeQueued(IRequest *request)
{
    return m_queue.removeAll(request) > 0;
}

void RequestManager::trackUtil(RequestUtil *util)
{
    m_utils.insert(util);
    // The pointer serves only as a key here, since the object is already being destroyed.
    connect(util, &QObject::destroyed, this, [this, util] { m_utils.remove(util); });
}

bool RequestManager::release()
{
    QList<IRequest *> dropped;
    {
        QMutexLocker lock(&m_mutex);
        m_released = true;
        dropped.swap(m_queue);
    }
    m_thread.requestInterruption();
    // The set removes duplicates from the dropped queue.
    for (IRequest *request : QSet<IRequest *>(dropped.cbegin(), dropped.cend()))
        request->deleteLater();
    if (!m_thread.isRunning())
        return true;
    // Blocks until the worker has run this, so release must not be called from the worker thread
    // itself, which would wait for itself forever.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A copy, because an aborted entry may be destroyed and leave m_utils during the loop.
            const QSet<RequestUtil *> running = m_utils;
            for (RequestUtil *util : running)
                util->abort();
            delete m_nam;
            m_nam = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    if (!m_thread.wait(kQuitWaitMs)) {
        qWarning() << "request thread did not stop";
        return false;
    }
    return true;
}
