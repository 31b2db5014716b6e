#include "converter/movein.h"
#include "converter/pdfconverter.h"

#include "converterbase_p.h"
#include "options_p.h"
#include "workerprotocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

using namespace converter;

namespace {

// Far above what a conversion needs, low enough that a runaway allocation fails in the worker long before the
// machine starts to swap.
constexpr rlim_t kWorkerAddressSpace = rlim_t(8) << 30;

// Kills every process of the worker's session. The worker is its session's leader; helper programs it starts get
// process groups of their own (so that it can stop one), but stay in its session, so this reaches them too.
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

class WorkerConverter : public ConverterBase
{
public:
    explicit WorkerConverter(const QString &worker) : m_worker(worker) {}
private:
    int convertJob(int format) override;
    int runWorker(int format, const QString &staging, const QString &temporary);
    // Moves the worker's finished files from the staging folder to their place.
    int moveOut(int format, const QString &staging);

    const QString m_worker;
};

int WorkerConverter::convertJob(int format)
{
    // The worker's own temporary files (and LibreOffice's profile) live in here too, so that a killed worker
    // leaves nothing behind.
    QTemporaryDir folder;
    const QString staging = folder.path() + QStringLiteral("/out");
    const QString temporary = folder.path() + QStringLiteral("/tmp");
    if (!folder.isValid() || !QDir().mkpath(staging) || !QDir().mkpath(temporary))
        return ConvertWriteFailed;
    int code = runWorker(format, staging, temporary);
    if (code == ConvertSuccess && !m_cancelled)
        code = moveOut(format, staging);
    return code;
}

int WorkerConverter::runWorker(int format, const QString &staging, const QString &temporary)
{
    WorkerJob job;
    job.inputFormat = m_inputFormat;
    job.format = format;
    job.input = m_input;
    job.output = m_output;
    job.staging = staging;
    job.password = m_password;
    job.logFolder = m_logFolder;
    job.pluginFolder = m_pluginFolder;
    job.toolTimeout = m_timeout;
    job.options = m_options.toJson(format);
    QByteArray record = encodeJob(job);
    job.password.fill('\0');

    QProcess process;
    process.setProgram(m_worker);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] {
        // A session of its own, so that a kill reaches every process it started; and a bound on its memory.
        ::setsid();
        const rlimit limit{kWorkerAddressSpace, kWorkerAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start();
    if (!process.waitForStarted(10000)) {
        log(QStringLiteral("the worker %1 did not start: %2").arg(m_worker, process.errorString()));
        killSession(pid_t(process.processId()));
        record.fill('\0');
        return ConvertWorkerCrashed;
    }
    // Kept: QProcess forgets the id once the process has ended.
    const pid_t pid = pid_t(process.processId());
    process.write(record);
    process.closeWriteChannel();
    record.fill('\0');

    int result = -1;
    auto readLines = [&] {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("progress ")) {
                if (!report(line.mid(9).toDouble()))
                    return;
            } else if (line.startsWith("missing ")) {
                m_missingPackage = QString::fromUtf8(line.mid(8));
            } else if (line.startsWith("result ")) {
                bool ok = false;
                const int code = line.mid(7).toInt(&ok);
                if (ok)
                    result = code;
            }
        }
    };
    const qint64 limit = qint64(qMax(1, m_timeout)) * 1000;
    QElapsedTimer silence;
    silence.start();
    QElapsedTimer lastReport;
    lastReport.start();
    for (;;) {
        if (process.waitForReadyRead(100)) {
            silence.restart();
            lastReport.restart();
            readLines();
        }
        if (process.state() == QProcess::NotRunning) {
            readLines();
            break;
        }
        // Asked now and then while the worker is quiet, so that cancel is never held up by a long page.
        if (!m_cancelled && lastReport.elapsed() >= 250) {
            lastReport.restart();
            report(m_progress);
        }
        if (m_cancelled) {
            killSession(pid);
            process.waitForFinished(5000);
            return ConvertCancelled;
        }
        if (silence.elapsed() >= limit) {
            log(QStringLiteral("the worker stopped answering; killed after %1 s").arg(limit / 1000));
            killSession(pid);
            process.waitForFinished(5000);
            return ConvertTimedOut;
        }
    }
    // The worker is gone; anything it left running is not wanted either.
    killSession(pid);
    if (process.exitStatus() != QProcess::NormalExit) {
        log(QStringLiteral("the worker stopped unexpectedly (%1 -> %2, format %3 to %4)")
                .arg(m_input, m_output)
                .arg(m_inputFormat)
                .arg(format));
        return ConvertWorkerCrashed;
    }
    if (process.exitCode() == kWorkerOutOfMemoryExit) {
        log(QStringLiteral("the worker ran out of memory (%1)").arg(m_input));
        return ConvertOutOfMemory;
    }
    if (result < 0) {
        log(QStringLiteral("the worker ended without a result, exit code %1").arg(process.exitCode()));
        return ConvertWorkerCrashed;
    }
    return result;
}

int WorkerConverter::moveOut(int format, const QString &staging)
{
    const QFileInfoList made = QDir(staging).entryInfoList(QDir::Files, QDir::Name);
    if (m_inputFormat == ConvertFormatPdf && format == ConvertFormatImage) {
        const QDir out(m_output);
        QStringList moved;
        for (const QFileInfo &file : made) {
            const QString target = out.filePath(file.fileName());
            if (!converter::moveIn(file.absoluteFilePath(), target)) {
                for (const QString &done : moved)
                    QFile::remove(done);
                return ConvertWriteFailed;
            }
            moved.append(target);
        }
        return ConvertSuccess;
    }
    const QString file = staging + QLatin1Char('/') + QFileInfo(m_output).fileName();
    if (!QFileInfo(file).isFile() || !converter::moveIn(file, m_output))
        return ConvertWriteFailed;
    return ConvertSuccess;
}

} // namespace

PdfConverter *CreatePdfConverter(int)
{
    QString worker = qEnvironmentVariable("VYX_CONVERT_WORKER");
    if (worker.isEmpty())
        worker = QCoreApplication::applicationDirPath() + QStringLiteral("/corvandell-worker");
    return new WorkerConverter(worker);
}
