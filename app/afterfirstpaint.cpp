/*
 * Keeps jobs in one process-wide list until markDone, which posts them in order to their contexts'
 * event loops; from then on run posts directly.
 */
#include "app/afterfirstpaint.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

namespace {

struct Waiting
{
    // Turns null when the context is destroyed, which is how markDone knows to skip the job.
    QPointer<QObject> context;
    std::function<void()> job;
};

struct State
{
    bool done = false;
    QList<Waiting> waiting;
};

State &state()
{
    static State instance;
    return instance;
}

// Queued: markDone() is called from inside a paint, and a job may open dialogs or paint in turn.
void post(QObject *context, std::function<void()> job)
{
    QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
}

} // namespace

namespace AfterFirstPaint {

void run(QObject *context, std::function<void()> job)
{
    if (!context || !job)
        return;
    if (state().done)
        post(context, std::move(job));
    else
        state().waiting.append({context, std::move(job)});
}

void markDone()
{
    if (state().done)
        return;
    state().done = true;
    // Moved out of the state, so the jobs and what they capture are freed once posted instead of
    // staying for the process's life.
    const QList<Waiting> waiting = std::exchange(state().waiting, {});
    for (const Waiting &entry : waiting)
        if (entry.context)
            post(entry.context, entry.job);
}

bool isDone()
{
    return state().done;
}

void reset()
{
    state() = State();
}

} // namespace AfterFirstPaint
