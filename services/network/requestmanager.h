#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QVariant>

class IRequest;
class QNetworkAccessManager;
class RequestTask;
class RequestUtil;

// Carries every web request of the process on one request thread with one access manager and a queue.
class RequestManager : public QObject
{
    Q_OBJECT
public:
    RequestManager();
    ~RequestManager() override;

    RequestTask *makeRequestTask();
    void addTask(IRequest *request, bool urgent = false);

    // Shut-down: queued requests are deleted unanswered, running ones aborted (they answer -12), then the request
    // thread stops. False when the thread did not stop in time: the manager must then be left alive.
    bool release();

Q_SIGNALS:
    void responseFilter(int state, int code, const QByteArray &data, QVariant opaque, const QString &urlKey,
                        qint64 costTime);

public Q_SLOTS:
    void requestFinished();
    void runTask();

private:
    friend class RequestTask;
    // Under the queue lock: true when request was queued, and now is not.
    bool takeQueued(IRequest *request);
    QMutex &queueMutex() { return m_mutex; }
    QNetworkAccessManager *networkManager() const { return m_nam; }
    void trackUtil(RequestUtil *util);

    QThread m_thread;
    QNetworkAccessManager *m_nam = nullptr;
    QList<IRequest *> m_queue;
    QSet<RequestUtil *> m_utils; // request thread only
    bool m_released = false;
    QMutex m_mutex;
};
