/*
 * Base task behaviour: keeps the shared request, cancels by flagging it, and ignores responses
 * unless callback is overridden.
 */
#include "app/abstracttask.h"

AbstractTask::AbstractTask(const QSharedPointer<vyx::TaskReqParam> &req) : QObject(nullptr), m_req(req) {}

AbstractTask::~AbstractTask() = default;

void AbstractTask::cancel()
{
    if (m_req)
        m_req->setCancel(true);
}

void AbstractTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &) {}
