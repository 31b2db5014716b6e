#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QSemaphore>

// A task that runs after every task queued before it, and says so: a test queues it to know that those have run
// and sent their answers, which then wait in the GUI thread's queue.
class QueueDrainedTask : public AbstractTask
{
public:
    explicit QueueDrainedTask(QSemaphore *reached)
        : AbstractTask(QSharedPointer<vyx::TaskReqParam>(new vyx::TaskReqParam)), m_reached(reached)
    {
    }
    void execute(QSharedPointer<vyx::TaskRspParam> *) override { m_reached->release(); }

private:
    QSemaphore *m_reached;
};
