/*
 * Runs each conversion in a separate worker process and puts the finished files in place
 * afterwards. convertJob makes a temporary folder, runWorker sends the job to the worker and turns
 * the way it ended into a result code, and moveOut is called only when that code is success. The
 * methods share the job's settings as members, and runWorker also stores there the package that
 * the worker reports missing.
 */
#include "converter/movein.h"
#include "converter/pdfconverter.h"

#include "converterbase_p.h"
#include "options_p.h"
#include "workerprotocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace converter;

namespace {

class WorkerConverter : public ConverterBase
{
public:
    explicit WorkerConverter(const QString &worker) : m_worker(worker) {}
private:
    int convertJob(int format) override;
    int runWorker(int format, const QString &staging, const QString &temporary);
    // Moves the worker's finished files from the staging folder to their place.
    int moveOut(int format, const QString &staging, QString *cause);

    const QString m_worker;
};

int WorkerConverter::convertJob(int format)
{
    // The worker's own temporary files (and LibreOffice's profile) live in here too, so that a killed worker
    // leaves nothing behind.
    QTemporaryDir folder;
    const QString staging = folder.path() + QStringLiteral("/out");
    const QString temporary = folder.path() + QStringLiteral("/tmp");
    // isValid comes first: without a folder its path is empty, and mkpath would be asked for /out
    // and /tmp at the root.
    if (!folder.isValid() || !QDir().mkpath(staging) || !QDir().mkpath(temporary))
        return ConvertWriteFailed;
    int code = runWorker(format, staging, temporary);
    if (code == ConvertSuccess && !m_cancelled) {
        // The worker logged its own result; the job's is known only once its files are in place.
        QString cause;
        code = moveOut(format, staging, &cause);
        if (code != ConvertSuccess)
            log(QStringLiteral("result %1: the finished files cannot be put in place: %2").arg(code).arg(cause));
    }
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
    // Carries the password in base64; runWorkerProcess overwrites the record with zeros once it is
    // written to the worker or the start has failed.
    QByteArray record = encodeJob(job);
    job.password.fill('\0');

    WorkerRun run;
    run.program = m_worker;
    run.temporaryFolder = temporary;
    // Limits the worker's silence, not the whole run: whatever it writes to standard output starts
    // the count again.
    run.timeoutSeconds = m_timeout;
    // Gets every line but the results; returning false has the worker killed. "progress 0.4"
    // reports 0.4, and unknown lines are passed over.
    run.onLine = [this](const QByteArray &line) {
        if (line.startsWith("progress "))
            return report(line.mid(9).toDouble());
        if (line.startsWith("missing "))
            m_missingPackage = QString::fromUtf8(line.mid(8));
        return true;
    };
    // Asked when no output has come for a while, so that a cancel is noticed without waiting for
    // the next line.
    run.stillWanted = [this] { return report(m_progress); };
    run.log = [this](const QString &line) { log(line); };
    run.jobName = m_input;
    run.crashNote = QStringLiteral("%1 -> %2, format %3 to %4").arg(m_input, m_output).arg(m_inputFormat).arg(format);
    run.source = m_input;
    int result = -1;
    switch (runWorkerProcess(run, &record, &result)) {
    case WorkerOutcome::Result:
        return result;
    case WorkerOutcome::Cancelled:
        return ConvertCancelled;
    case WorkerOutcome::TimedOut:
        return ConvertTimedOut;
    case WorkerOutcome::OutOfMemory:
        return ConvertOutOfMemory;
    case WorkerOutcome::SourceChanged:
        log(QStringLiteral("result %1").arg(ConvertSourceChanged));
        return ConvertSourceChanged;
    case WorkerOutcome::NotStarted:
        return ConvertWorkerNotStarted;
    case WorkerOutcome::Crashed:
    // A worker that exits without a result line counts as crashed, even with exit code 0.
    case WorkerOutcome::NoResult:
        break;
    }
    return ConvertWorkerCrashed;
}

int WorkerConverter::moveOut(int format, const QString &staging, QString *cause)
{
    const QFileInfoList made = QDir(staging).entryInfoList(QDir::Files, QDir::Name);
    if (m_inputFormat == ConvertFormatPdf && format == ConvertFormatImage) {
        const QDir out(m_output);
        QStringList moved;
        for (const QFileInfo &file : made) {
            const QString target = out.filePath(file.fileName());
            if (!converter::moveIn(file.absoluteFilePath(), target, cause)) {
                // The files moved before the failure are removed again, so that a failed job does
                // not leave part of its pages.
                for (const QString &done : moved)
                    QFile::remove(done);
                return ConvertWriteFailed;
            }
            moved.append(target);
        }
        return ConvertSuccess;
    }
    // The staged file must bear the output's own name: for /a/x.docx the worker has to leave
    // x.docx in staging.
    const QString file = staging + QLatin1Char('/') + QFileInfo(m_output).fileName();
    if (!QFileInfo(file).isFile()) {
        *cause = QStringLiteral("the worker made no %1").arg(QFileInfo(m_output).fileName());
        return ConvertWriteFailed;
    }
    if (!converter::moveIn(file, m_output, cause))
        return ConvertWriteFailed;
    return ConvertSuccess;
}

} // namespace

PdfConverter *CreatePdfConverter(int)
{
    // The environment variable wins; otherwise the worker is expected beside the program's own
    // executable.
    QString worker = qEnvironmentVariable("VYX_CONVERT_WORKER");
    if (worker.isEmpty())
        worker = QCoreApplication::applicationDirPath() + QStringLiteral("/corvandell-worker");
    return new WorkerConverter(worker);
}
