/*
 * Checks how the task manager orders, cancels and shuts down its work. Test tasks write their tag
 * into a shared journal, and a semaphore can hold one of them inside its execution while the test
 * queues, cancels or quits behind it. Most tests therefore begin with a gated task and wait for
 * its started signal, which proves that the task thread is busy before anything else is added. The
 * journal then tells what ran and in which order, and signal spies tell what was reported back.
 */
#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "support/testmain.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

namespace {

// Records the order of execution and whether the engine lock was held and exclusive while it ran.
struct Journal
{
    // Guards the order list only; the counter and the two flags are atomic, since tasks set them
    // without this lock.
    QMutex mutex;
    QList<int> order;
    std::atomic_int inside{0};
    std::atomic_bool overlap{false};
    std::atomic_bool lockFree{false};
};

// A task that can be held at a gate. Without one it runs straight through and does not emit
// started.
class RecordingTask : public AbstractTask
{
    Q_OBJECT
public:
    // With honourCancel false the task ignores a cancel request and ends only when the gate is
    // released, which is how a stubborn task is made.
    RecordingTask(int tag, Journal *journal, QSemaphore *gate = nullptr, bool honourCancel = true)
        : AbstractTask(QSharedPointer<vyx::TaskReqParam>::create()), m_tag(tag), m_journal(journal), m_gate(gate),
          m_honourCancel(honourCancel)
    {
    }

    void execute(QSharedPointer<vyx::TaskRspParam> *) override
    {
        // fetch_add returns the count before the addition, so anything but 0 means that another
        // task is still inside.
        if (m_journal->inside.fetch_add(1) != 0)
            m_journal->overlap = true;
        // The engine lock is held by the task thread: another try must fail.
        if (Singleton<Framework>::instance()->engineMutex.tryLock()) {
            m_journal->lockFree = true;
            Singleton<Framework>::instance()->engineMutex.unlock();
        }
        if (m_gate) {
            Q_EMIT started();
            // Waits in steps of 10 ms, so a cancel request is noticed soon. The break leaves only
            // the loop: a task cancelled while running still records its tag.
            while (!m_gate->tryAcquire(1, 10)) {
                if (m_honourCancel && request()->isCancel())
                    break;
            }
        }
        {
            QMutexLocker locker(&m_journal->mutex);
            m_journal->order.append(m_tag);
        }
        m_journal->inside.fetch_sub(1);
    }

    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &) override { Q_EMIT calledBack(taskId); }

Q_SIGNALS:
    void started();
    void calledBack(int taskId);

private:
    int m_tag;
    Journal *m_journal;
    QSemaphore *m_gate;
    bool m_honourCancel;
};

} // namespace

class tst_TaskManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keeps the standard paths away from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void runsInIdOrderOneAtATimeUnderTheEngineLock()
    {
        TaskManager manager;
        Journal journal;
        QSemaphore gate;
        auto blocker = QSharedPointer<RecordingTask>::create(0, &journal, &gate);
        QSignalSpy blockerStarted(blocker.data(), &RecordingTask::started);
        const int first = manager.addTask(blocker);
        QTRY_VERIFY_WITH_TIMEOUT(blockerStarted.count() > 0, 10000);

        // While the blocker holds the thread, these three can only queue, so the spies are
        // connected before any of them can finish.
        QList<QSharedPointer<RecordingTask>> tasks;
        QList<int> ids;
        QList<QSignalSpy *> spies;
        for (int tag = 1; tag <= 3; ++tag) {
            auto task = QSharedPointer<RecordingTask>::create(tag, &journal);
            spies.append(new QSignalSpy(task.data(), &AbstractTask::finished));
            ids.append(manager.addTask(task));
            tasks.append(task);
        }
        QCOMPARE(ids, (QList<int>{first + 1, first + 2, first + 3}));
        gate.release();
        // Waiting for the last task is enough: with tasks run in id order, the earlier ones must
        // have finished by then, which the loop checks.
        QTRY_COMPARE(spies.last()->count(), 1);
        for (int i = 0; i < spies.size(); ++i) {
            QCOMPARE(spies.at(i)->count(), 1);
            QCOMPARE(spies.at(i)->first().first().toInt(), ids.at(i));
        }
        QCOMPARE(journal.order, (QList<int>{0, 1, 2, 3}));
        QVERIFY(!journal.overlap);
        QVERIFY(!journal.lockFree);
        qDeleteAll(spies);
    }

    void idsNeverWrapSoLaterTasksRunLater()
    {
        TaskManager manager;
        Journal journal;
        QSemaphore gate;
        auto blocker = QSharedPointer<RecordingTask>::create(-1, &journal, &gate);
        QSignalSpy started(blocker.data(), &RecordingTask::started);
        manager.addTask(blocker);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, 10000);
        int last = 0;
        QSharedPointer<RecordingTask> lastTask;
        // 10005 tasks and the blocker make 10006 entries. The blocker's tag is -1, so entry i must
        // hold i - 1: entry 1 holds 0, entry 10005 holds 10004.
        for (int i = 0; i < 10005; ++i) {
            lastTask = QSharedPointer<RecordingTask>::create(i, &journal);
            const int id = manager.addTask(lastTask);
            QVERIFY(id > last);
            last = id;
        }
        QSignalSpy lastFinished(lastTask.data(), &AbstractTask::finished);
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(lastFinished.count() > 0, 10000);
        QCOMPARE(journal.order.size(), 10006);
        for (int i = 1; i < journal.order.size(); ++i)
            QCOMPARE(journal.order.at(i), i - 1);
    }

    void cancelWaitingRunningAndUnknown()
    {
        TaskManager manager;
        Journal journal;
        QSemaphore gate;
        auto running = QSharedPointer<RecordingTask>::create(1, &journal, &gate);
        QSignalSpy started(running.data(), &RecordingTask::started);
        QSignalSpy runningFinished(running.data(), &AbstractTask::finished);
        const int runningId = manager.addTask(running);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, 10000);

        auto waiting = QSharedPointer<RecordingTask>::create(2, &journal);
        QSignalSpy waitingFinished(waiting.data(), &AbstractTask::finished);
        QSignalSpy waitingCalledBack(waiting.data(), &RecordingTask::calledBack);
        const int waitingId = manager.addTask(waiting);

        // Starts as true, so the first check also proves that the call wrote the answer.
        bool isRunning = true;
        manager.cancelTask(waitingId, &isRunning);
        QVERIFY(!isRunning);
        manager.cancelTask(999999, &isRunning);
        QVERIFY(!isRunning);

        manager.cancelTask(runningId, &isRunning);
        QVERIFY(isRunning);
        QVERIFY(running->request()->isCancel());
        QTRY_VERIFY_WITH_TIMEOUT(runningFinished.count() > 0, 10000);
        QCOMPARE(runningFinished.first().first().toInt(), runningId);

        // Give the queue a chance to run anything left; the cancelled waiting task must not run.
        auto probe = QSharedPointer<RecordingTask>::create(3, &journal);
        QSignalSpy probeFinished(probe.data(), &AbstractTask::finished);
        // The probe has a higher id than the cancelled task, so once it has finished, the
        // cancelled one would have run before it.
        manager.addTask(probe);
        QTRY_VERIFY_WITH_TIMEOUT(probeFinished.count() > 0, 10000);
        QCOMPARE(waitingFinished.count(), 0);
        QCOMPARE(waitingCalledBack.count(), 0);
        QCOMPARE(journal.order, (QList<int>{1, 3}));

        // A task that has finished counts as not running, though its id was once valid.
        manager.cancelTask(runningId, &isRunning);
        QVERIFY(!isRunning);
    }

    void quitDropsTheQueueAndStopsTheRunningTask()
    {
        auto manager = std::make_unique<TaskManager>();
        Journal journal;
        QSemaphore gate;
        auto running = QSharedPointer<RecordingTask>::create(1, &journal, &gate);
        QSignalSpy started(running.data(), &RecordingTask::started);
        manager->addTask(running);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, 10000);
        auto waiting = QSharedPointer<RecordingTask>::create(2, &journal);
        QSignalSpy waitingFinished(waiting.data(), &AbstractTask::finished);
        manager->addTask(waiting);

        // The gate is not released here, so the running task can end within the 5 seconds only by
        // seeing a cancel request.
        QVERIFY(manager->quit(5000));
        QVERIFY(!manager->isThreadRunning());
        QCOMPARE(journal.order, (QList<int>{1}));
        QCOMPARE(waitingFinished.count(), 0);
        manager.reset();
    }

    void quitLeavesAStubbornTaskRunningWithoutDestroyingIt()
    {
        auto *manager = new TaskManager; // left alive while its thread runs, as the shut-down does
        Journal journal;
        QSemaphore gate;
        auto stubborn = QSharedPointer<RecordingTask>::create(1, &journal, &gate, false);
        QSignalSpy started(stubborn.data(), &RecordingTask::started);
        QSignalSpy finished(stubborn.data(), &AbstractTask::finished);
        manager->addTask(stubborn);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, 10000);
        // The task ignores the request, so the wait of 50 ms runs out and quit reports false with
        // the thread still alive.
        QVERIFY(!manager->quit(50));
        QVERIFY(manager->isThreadRunning());
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, 10000);
        // The manager may be deleted only after its thread has ended, and the finished signal
        // alone does not prove that.
        QTRY_VERIFY(!manager->isThreadRunning());
        delete manager;
    }

    void guiThreadEngineCallWaitsForTheRunningTask()
    {
        TaskManager manager;
        Journal journal;
        QSemaphore gate;
        auto running = QSharedPointer<RecordingTask>::create(1, &journal, &gate);
        QSignalSpy started(running.data(), &RecordingTask::started);
        QSignalSpy finished(running.data(), &AbstractTask::finished);
        manager.addTask(running);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, 10000);
        EngineMutex &engine = Singleton<Framework>::instance()->engineMutex;
        QVERIFY(!engine.tryLock());
        gate.release();
        // Blocks this thread until the task gives the engine lock back. The tag found in the
        // journal afterwards shows that the lock came only after the task's work was done.
        QVERIFY(engine.tryLock(5000));
        {
            QMutexLocker locker(&journal.mutex);
            QCOMPARE(journal.order, (QList<int>{1}));
        }
        engine.unlock();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    }
};

VYX_TEST_MAIN(tst_TaskManager)
#include "tst_taskmanager.moc"
