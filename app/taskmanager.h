#pragma once

#include "app/abstracttask.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QThread>

// Runs document tasks one at a time on its own thread, smallest id first, each execute() under the engine lock.
// Ids grow monotonically from 1, so a task added later always runs after every task added before it.
class TaskManager : public QObject
{
    Q_OBJECT
public:
    explicit TaskManager(QObject *parent = nullptr);
    ~TaskManager() override;

    // Queues a task and returns its id. Any thread.
    int addTask(QSharedPointer<AbstractTask> task);
    // Cancels the task with this id. *running becomes true when it was the running task (it has been asked to stop
    // and will still emit finished), false when a waiting task was dropped or there was none.
    void cancelTask(int id, bool *running);
    // Drops the waiting tasks, asks the running one to stop and ends the thread, waiting at most waitMs.
    // Returns false when the thread is still running after the wait: the manager must then not be destroyed.
    bool quit(int waitMs = 500);

    bool isThreadRunning() const { return m_thread.isRunning(); }

public Q_SLOTS:
    void executeTask();

private:
    // Returns freed memory to the system once no task has run for a while (on the task thread).
    void trimWhenSettled(int delayMs);
    // Tells the engine whether tasks wait behind the running one, so that a render that runs long gives way to
    // them. Under the queue lock.
    void updateWant();

    QThread m_thread;
    bool m_started = false;
    bool m_busy = false;
    bool m_wanting = false;
    QMap<int, QSharedPointer<AbstractTask>> m_queue;
    QMutex m_queueMutex;
    int m_idCounter = 0;
    int m_runningId = 0;
    QSharedPointer<AbstractTask> m_runningTask;
};
