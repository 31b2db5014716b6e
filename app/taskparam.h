#pragma once

#include <QMetaType>
#include <QSharedPointer>

#include <atomic>

namespace vyx {

// Root of every task request record; always passed as QSharedPointer<TaskReqParam>.
// The cancel flag is written by the GUI thread and polled by the task thread; it only goes from false to true.
class TaskReqParam
{
public:
    TaskReqParam() = default;
    TaskReqParam(const TaskReqParam &other) : m_cancel(other.isCancel()) {}
    TaskReqParam &operator=(const TaskReqParam &other)
    {
        m_cancel.store(other.isCancel());
        return *this;
    }
    virtual ~TaskReqParam() = default;

    bool isCancel() const { return m_cancel.load(std::memory_order_acquire); }
    void setCancel(bool cancel) { m_cancel.store(cancel, std::memory_order_release); }

private:
    std::atomic_bool m_cancel{false};
};

// Root of every task response record; always passed as QSharedPointer<TaskRspParam>.
class TaskRspParam
{
public:
    virtual ~TaskRspParam() = default;
};

} // namespace vyx

Q_DECLARE_METATYPE(QSharedPointer<vyx::TaskReqParam>)
Q_DECLARE_METATYPE(QSharedPointer<vyx::TaskRspParam>)
