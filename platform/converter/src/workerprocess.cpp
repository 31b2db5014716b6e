#include "converter/workerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Far above what a conversion or recognising a few pages side by side needs, low enough that a runaway allocation
// fails in the worker long before the machine starts to swap.
constexpr rlim_t kWorkerAddressSpace = rlim_t(8) << 30;

const char *g_outOfMemoryMessage = "";

[[noreturn]] void outOfMemory()
{
    // Nothing that allocates: write and _exit only.
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, g_outOfMemoryMessage, std::strlen(g_outOfMemoryMessage));
    ::_exit(converter::kWorkerOutOfMemoryExit);
}

// Kills every process of the worker's session. The worker is its session's leader; helper programs it starts (such
// as LibreOffice) get process groups of their own (so that it can stop one), but stay in its session, so this
// reaches them too.
void killSession(pid_t session)
{
    if (session <= 0)
        return;
    ::kill(-session, SIGKILL);
    // A few rounds: a process may fork while the list is read.
    for (int round = 0; round < 5; ++round) {
        bool found = false;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool numeric = false;
            const pid_t pid = pid_t(entry.toInt(&numeric));
            if (!numeric)
                continue;
            QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0)
                continue;
            // After the name: state, parent, group, session.
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (fields.size() < 4 || fields.at(0) == "Z" || fields.at(3).toInt() != session)
                continue;
            ::kill(pid, SIGKILL);
            found = true;
        }
        if (!found)
            break;
    }
}

// A file's identity (device and inode) and what tells that it was written in place: its size and modification time.
// Empty when there is no file.
struct FileStamp
{
    QByteArray identity;
    QByteArray written;
};

FileStamp fileStamp(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino)),
            QByteArray::number(qlonglong(info.st_size)) + ':' + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) +
                '.' + QByteArray::number(qlonglong(info.st_mtim.tv_nsec))};
}

} // namespace

namespace converter {

QByteArray encodeWorkerJob(const WorkerJobBase &job, QJsonObject json)
{
    json.insert(QStringLiteral("format"), job.format);
    json.insert(QStringLiteral("input"), job.input);
    json.insert(QStringLiteral("output"), job.output);
    json.insert(QStringLiteral("staging"), job.staging);
    json.insert(QStringLiteral("password"), QString::fromLatin1(job.password.toBase64()));
    json.insert(QStringLiteral("logFolder"), job.logFolder);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

bool decodeWorkerJob(const QByteArray &record, WorkerJobBase *job, QJsonObject *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *json = document.object();
    if (!json->value(QStringLiteral("format")).isDouble() || !json->value(QStringLiteral("input")).isString())
        return false;
    job->format = json->value(QStringLiteral("format")).toInt();
    job->input = json->value(QStringLiteral("input")).toString();
    job->output = json->value(QStringLiteral("output")).toString();
    job->staging = json->value(QStringLiteral("staging")).toString();
    job->password = QByteArray::fromBase64(json->value(QStringLiteral("password")).toString().toLatin1());
    job->logFolder = json->value(QStringLiteral("logFolder")).toString();
    return true;
}

void setWorkerOutOfMemoryExit(const char *message)
{
    g_outOfMemoryMessage = message;
    std::set_new_handler(outOfMemory);
}

void writeWorkerLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

WorkerOutcome runWorkerProcess(const WorkerRun &run, QByteArray *record, int *result)
{
    auto log = [&run](const QString &line) {
        if (run.log)
            run.log(line);
    };
    QProcess process;
    process.setProgram(run.program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), run.temporaryFolder);
    for (const auto &variable : run.environment)
        environment.insert(variable.first, variable.second);
    process.setProcessEnvironment(environment);
    const FileStamp sourceStamp = fileStamp(run.source);
    // Whatever the worker made of a file written in place under it is not the file's result. A file replaced by
    // another (a save through a new file renamed over it, as this program saves) or removed is not: the worker read
    // one whole file through its open descriptor.
    auto sourceChanged = [&] {
        if (sourceStamp.identity.isEmpty())
            return false;
        const FileStamp now = fileStamp(run.source);
        if (now.identity != sourceStamp.identity || now.written == sourceStamp.written)
            return false;
        log(QStringLiteral("the file %1 changed while the worker read it").arg(run.source));
        return true;
    };
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Killed with the program, which may die without a chance to kill it (a crash, kill -9): an orphan would
        // run its job to the end, for ever on a page that never ends. Gone already: no job.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // A session of its own, so that a kill reaches every process it started; and a bound on its memory.
        ::setsid();
        const rlimit limit{kWorkerAddressSpace, kWorkerAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start();
    if (!process.waitForStarted(10000)) {
        log(QStringLiteral("the worker %1 did not start: %2").arg(run.program, process.errorString()));
        killSession(pid_t(process.processId()));
        record->fill('\0');
        return WorkerOutcome::NotStarted;
    }
    // Kept: QProcess forgets the id once the process has ended.
    const pid_t pid = pid_t(process.processId());
    process.write(*record);
    process.closeWriteChannel();
    record->fill('\0');

    int answer = -1;
    bool cancelled = false;
    auto readLines = [&] {
        while (process.canReadLine() && !cancelled) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("result ")) {
                bool ok = false;
                const int code = line.mid(7).toInt(&ok);
                if (ok)
                    answer = code;
            } else if (run.onLine) {
                cancelled = !run.onLine(line);
            }
        }
    };
    const qint64 limit = qint64(qMax(1, run.timeoutSeconds)) * 1000;
    QElapsedTimer silence;
    silence.start();
    QElapsedTimer lastAsked;
    lastAsked.start();
    for (;;) {
        if (process.waitForReadyRead(100)) {
            silence.restart();
            lastAsked.restart();
            readLines();
        }
        if (process.state() == QProcess::NotRunning) {
            readLines();
            break;
        }
        if (!cancelled && lastAsked.elapsed() >= 250) {
            lastAsked.restart();
            cancelled = run.stillWanted && !run.stillWanted();
        }
        if (cancelled) {
            killSession(pid);
            process.waitForFinished(5000);
            return WorkerOutcome::Cancelled;
        }
        if (silence.elapsed() >= limit) {
            log(QStringLiteral("the worker stopped answering; killed after %1 s").arg(limit / 1000));
            killSession(pid);
            process.waitForFinished(5000);
            return WorkerOutcome::TimedOut;
        }
    }
    // The worker is gone; anything it left running is not wanted either.
    killSession(pid);
    if (sourceChanged())
        return WorkerOutcome::SourceChanged;
    if (process.exitStatus() != QProcess::NormalExit) {
        log(QStringLiteral("the worker stopped unexpectedly (%1)")
                .arg(run.crashNote.isEmpty() ? run.jobName : run.crashNote));
        return WorkerOutcome::Crashed;
    }
    if (process.exitCode() == kWorkerOutOfMemoryExit) {
        log(QStringLiteral("the worker ran out of memory (%1)").arg(run.jobName));
        return WorkerOutcome::OutOfMemory;
    }
    if (answer < 0) {
        log(QStringLiteral("the worker ended without a result, exit code %1").arg(process.exitCode()));
        return WorkerOutcome::NoResult;
    }
    *result = answer;
    return WorkerOutcome::Result;
}

} // namespace converter
