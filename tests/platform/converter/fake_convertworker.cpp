// A stand-in for corvandell-worker that misbehaves as FAKE_WORKER_MODE asks: crash, hang, busy (progress without
// end), silent (exits without a result), oom (allocates until the address-space bound stops it) or record (writes
// what it was handed to FAKE_WORKER_RECORD, then finishes the job as the worker would), rewrite (writes other bytes
// into the job's input in place, as another program saving over it does, then finishes the job) or replace (renames
// another file over the input, as a safe save does, then finishes the job). The modes that stand for a
// running conversion first start a child in a process group of its own, as the worker's helper programs are, and
// write both ids to FAKE_WORKER_PIDS. Mode parent stands for the program instead: it runs itself as a worker that
// hangs, and waits for it.
#include <converter/convertworker.h>
#include <converter/workerprocess.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Ends a job as the worker does: its output written into the staging folder, progress and a success result told.
int finishJob(const QJsonObject &job)
{
    QFile made(job.value(QStringLiteral("staging")).toString() + QLatin1Char('/') +
               QFileInfo(job.value(QStringLiteral("output")).toString()).fileName());
    if (made.open(QIODevice::WriteOnly))
        made.write("converted\n");
    made.close();
    std::puts("progress 0.5\nresult 0");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = qgetenv("FAKE_WORKER_MODE");
    if (mode == "parent") {
        converter::WorkerRun run;
        run.program = QCoreApplication::applicationFilePath();
        run.temporaryFolder = QDir::tempPath();
        run.environment = {{QStringLiteral("FAKE_WORKER_MODE"), QStringLiteral("hang")}};
        QByteArray job("{}");
        int result = 0;
        converter::runWorkerProcess(run, &job, &result);
        return 0;
    }
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    const QByteArray record = in.readAll();

    if (mode == "crash" || mode == "hang" || mode == "busy") {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            for (;;)
                ::pause();
        }
        QFile pids(qEnvironmentVariable("FAKE_WORKER_PIDS"));
        if (pids.open(QIODevice::WriteOnly))
            pids.write(QByteArray::number(::getpid()) + '\n' + QByteArray::number(child) + '\n');
        pids.close();
    }
    if (mode == "crash")
        ::raise(SIGSEGV);
    if (mode == "hang") {
        for (;;)
            ::pause();
    }
    if (mode == "busy") {
        for (;;) {
            std::puts("progress 0.5");
            std::fflush(stdout);
            ::usleep(50000);
        }
    }
    if (mode == "oom") {
        VYX_ConvertWorkerSetUp();
        // Address space only, never touched: without a bound this ends normally, having used no memory.
        static std::vector<char *> kept;
        for (int i = 0; i < 256; ++i)
            kept.push_back(new char[size_t(256) << 20]);
        return 0;
    }
    if (mode == "replace" || mode == "rewrite") {
        const QJsonObject job = QJsonDocument::fromJson(record).object();
        const QString input = job.value(QStringLiteral("input")).toString();
        if (mode == "replace") {
            // Another file renamed over the input, as a safe save does: the worker's open file keeps the old bytes.
            QFile other(input + QStringLiteral(".new"));
            if (other.open(QIODevice::WriteOnly))
                other.write("%PDF-1.7\nsaved anew by another program\n");
            other.close();
            ::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(input).constData());
        } else {
            // The same file, truncated and written again: the worker's open file sees the new bytes.
            QFile same(input);
            if (same.open(QIODevice::WriteOnly | QIODevice::Truncate))
                same.write("%PDF-1.7\nwritten over by another program\n");
            same.close();
        }
        return finishJob(job);
    }
    if (mode == "record") {
        QByteArray seen = record + "\n--\n";
        for (int i = 0; i < argc; ++i)
            seen += QByteArray(argv[i]) + '\n';
        seen += "--\n";
        for (char **e = environ; *e; ++e)
            seen += QByteArray(*e) + '\n';
        QFile out(qEnvironmentVariable("FAKE_WORKER_RECORD"));
        if (out.open(QIODevice::WriteOnly))
            out.write(seen);
        out.close();
        const QJsonObject job = QJsonDocument::fromJson(record).object();
        return finishJob(job);
    }
    return 0;
}
