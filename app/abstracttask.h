#pragma once

#include "app/taskparam.h"

#include <QObject>

// Base of every document task. execute() runs on the task thread under the engine lock; callback() runs right
// after it on the task thread (without the lock) and turns the response into the subclass's typed signal.
class AbstractTask : public QObject
{
    Q_OBJECT
public:
    explicit AbstractTask(const QSharedPointer<vyx::TaskReqParam> &req);
    ~AbstractTask() override;

    // Fills *rsp (empty on entry). Runs under the engine lock, held through EngineLocker: code that takes the lock
    // through EngineLocker may be called, code that locks the mutex itself must not.
    virtual void execute(QSharedPointer<vyx::TaskRspParam> *rsp) = 0;
    // Sets the request's cancel flag; a running task polls it and may stop early.
    virtual void cancel();

    QSharedPointer<vyx::TaskReqParam> request() const { return m_req; }

public Q_SLOTS:
    virtual void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp);

Q_SIGNALS:
    void finished(int id);

protected:
    QSharedPointer<vyx::TaskReqParam> m_req;
};
