/*
 * Keeps secrets either in the desktop's keychain or in a hash in memory, behind one interface. The
 * keychain store makes a new QtKeychain job for each call; read, write and remove pass it to
 * runJob, which waits in a local event loop, while readLater lets the caller's loop deliver the
 * answer. Both ways map the job's error to the same few results and report a time-out as
 * Unavailable.
 */
#include "keychain/secretstore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <memory>

namespace vyxkeychain {

namespace {

// A refused access counts as Unavailable, like a missing backend; errors not listed here become
// Failed.
SecretResult mapError(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretResult::Ok;
    case QKeychain::EntryNotFound:
        return SecretResult::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return SecretResult::Unavailable;
    default:
        return SecretResult::Failed;
    }
}

// Runs a job to its end or to the time-out. A job that times out is left to delete itself when it ends.
SecretResult runJob(QKeychain::Job *job, int timeoutMs)
{
    // A job normally deletes itself after finishing, but its error is still read below.
    job->setAutoDelete(false);
    QEventLoop loop;
    bool done = false;
    // With the loop as receiver the connection ends when this function returns, so a job that
    // finishes late does not touch the locals captured by reference.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() would then come before exec() and have no
    // effect, and the loop would run until the time-out. User input is held back so that no click
    // or key is handled in the middle of the call.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        job->setAutoDelete(true);
        return SecretResult::Unavailable;
    }
    const SecretResult result = mapError(job->error());
    delete job;
    return result;
}

class SystemSecretStore : public SecretStore
{
public:
    SystemSecretStore(const QString &service, int timeoutMs) : m_service(service), m_timeoutMs(timeoutMs) {}

    SecretResult read(const QString &key, QString *value) override
    {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        // Shared, because a job that outlives its time-out still finishes later.
        auto text = std::make_shared<QString>();
        // Connected before runJob adds its own handler, and Qt calls them in that order, so the
        // text is stored before the loop is told to quit and the job is deleted.
        QObject::connect(job, &QKeychain::Job::finished, job, [job, text] {
            if (job->error() == QKeychain::NoError)
                *text = job->textData();
        });
        const SecretResult result = runJob(job, m_timeoutMs);
        // The caller's value changes only on Ok; a null value merely tests whether the secret
        // exists.
        if (result == SecretResult::Ok && value)
            *value = *text;
        return result;
    }

    void readLater(const QString &key, QObject *context, ReadDone done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        job->setAutoDelete(true);
        // Whichever comes first, the job's end or the time-out, answers; the other finds it answered.
        auto answered = std::make_shared<bool>(false);
        // Both connections use context as receiver, so destroying it drops whichever answer is
        // still due. The shared flag outlives this call and makes done run at most once.
        QObject::connect(job, &QKeychain::Job::finished, context, [job, answered, done] {
            if (*answered)
                return;
            *answered = true;
            const SecretResult result = mapError(job->error());
            done(result, result == SecretResult::Ok ? job->textData() : QString());
        });
        QTimer::singleShot(m_timeoutMs, context, [answered, done] {
            if (*answered)
                return;
            *answered = true;
            done(SecretResult::Unavailable, QString());
        });
        job->start();
    }

    SecretResult write(const QString &key, const QString &value) override
    {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        return runJob(job, m_timeoutMs);
    }

    SecretResult remove(const QString &key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        const SecretResult result = runJob(job, m_timeoutMs);
        // A key that is already absent counts as removed, the same answer MemorySecretStore gives.
        return result == SecretResult::NotFound ? SecretResult::Ok : result;
    }

private:
    QString m_service;
    int m_timeoutMs;
};

} // namespace

void SecretStore::readLater(const QString &key, QObject *context, ReadDone done)
{
    QString value;
    // The read itself happens here and may block; only the answer is queued. done thus never runs
    // before this function returns when the caller is on context's thread.
    const SecretResult result = read(key, &value);
    QMetaObject::invokeMethod(
        context, [result, value, done] { done(result, value); }, Qt::QueuedConnection);
}

std::unique_ptr<SecretStore> createSystemSecretStore(const QString &service, int timeoutMs)
{
    return std::make_unique<SystemSecretStore>(service, timeoutMs);
}

SecretResult MemorySecretStore::read(const QString &key, QString *value)
{
    // Checked first in all three calls, so an unavailable store neither reveals nor changes its
    // values; they are there again once it is made available.
    if (!m_available)
        return SecretResult::Unavailable;
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return SecretResult::NotFound;
    if (value)
        *value = it.value();
    return SecretResult::Ok;
}

SecretResult MemorySecretStore::write(const QString &key, const QString &value)
{
    if (!m_available)
        return SecretResult::Unavailable;
    // Replaces an earlier value under the same key.
    m_values.insert(key, value);
    return SecretResult::Ok;
}

SecretResult MemorySecretStore::remove(const QString &key)
{
    if (!m_available)
        return SecretResult::Unavailable;
    m_values.remove(key);
    return SecretResult::Ok;
}

} // namespace vyxkeychain
