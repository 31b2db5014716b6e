#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// One job in a worker process, for the libraries that hand their work to one (conversions, OCR exports). The parent
// writes one job record (JSON) to the worker's standard input and closes it; the password travels only there, never
// on the command line or in the environment. The worker answers on standard output with lines, the last
// "result <code>".
namespace converter {

// The fields every job record carries.
struct WorkerJobBase
{
    int format = 0;
    QString input;
    QString output;
    // Finished files go here; the parent moves them to their place.
    QString staging;
    QByteArray password;
    QString logFolder;
};

// The record: json, which holds the caller's own fields, with the common ones added.
QByteArray encodeWorkerJob(const WorkerJobBase &job, QJsonObject json);
// Reads the common fields into *job and the whole record into *json; false when the record is no job.
bool decodeWorkerJob(const QByteArray &record, WorkerJobBase *job, QJsonObject *json);

// The worker's exit code when it ran out of the memory it may use.
constexpr int kWorkerOutOfMemoryExit = 86;

// The worker's side: makes an allocation that cannot be met write message (kept, not copied) to standard error and
// end the process with kWorkerOutOfMemoryExit.
void setWorkerOutOfMemoryExit(const char *message);
// The worker's side: one answer line, flushed at once.
void writeWorkerLine(const QByteArray &line);

struct WorkerRun
{
    QString program;
    // The worker's TMPDIR.
    QString temporaryFolder;
    // Set for the worker besides TMPDIR.
    QList<QPair<QString, QString>> environment;
    // The longest silence before the worker counts as hung and is killed.
    int timeoutSeconds = 300;
    // Each answer line but the result; false cancels.
    std::function<bool(const QByteArray &line)> onLine;
    // Asked while the worker is quiet, so that a cancel is never held up by a long page; false cancels.
    std::function<bool()> stillWanted;
    // A line for the caller's log.
    std::function<void(const QString &line)> log;
    // How the log names the job (its input), and what it says of a job whose worker died (empty: the name).
    QString jobName;
    QString crashNote;
    // The user's file the worker reads. Another program may write it in place while the job runs, and the worker
    // then reads old and new bytes mixed; the same file (device and inode) with another size or modification time at
    // the end ends the job as WorkerOutcome::SourceChanged, whatever the worker answered. Replaced by another file or
    // gone at the end: the worker read one whole file through its open descriptor.
    QString source;
};

enum class WorkerOutcome {
    Result, // the worker answered with a result code
    Cancelled,
    NotStarted,
    TimedOut,
    Crashed,       // it ended by a signal
    OutOfMemory,   // it ended with kWorkerOutOfMemoryExit
    NoResult,      // it ended without a result
    SourceChanged, // WorkerRun::source changed during the job
};

// Runs the worker in a session of its own under an address-space bound, with *record on its standard input; wipes
// *record. On WorkerOutcome::Result, *result holds the worker's code. Every process of the worker's session is killed
// when it ends, is cancelled or goes quiet for too long; every outcome but Result and Cancelled is logged. Blocks
// until then, on the calling thread.
WorkerOutcome runWorkerProcess(const WorkerRun &run, QByteArray *record, int *result);

} // namespace converter
