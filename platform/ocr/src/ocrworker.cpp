// Exports in a worker process: the program's side (WorkerOcrEngine) and the worker's (VYX_RunOcrWorker).
#include "ocr/ocrlibrary.h"

#include "exportparams_p.h"
#include "ocrenginebase_p.h"
#include "ocrworker_p.h"

#include <converter/movein.h>
#include <converter/workerprocess.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace ocr {

// The fields every worker job shares stay in the job's base part, which converter::encodeWorkerJob
// takes from job itself; only what belongs to recognition goes into the JSON. decodeJob reads the
// same keys, so a key changed here has to change there too.
QByteArray encodeJob(const WorkerJob &job)
{
    QJsonObject json;
    json.insert(QStringLiteral("kind"), QStringLiteral("ocr"));
    json.insert(QStringLiteral("dataFolder"), job.dataFolder);
    json.insert(QStringLiteral("languages"), job.languages);
    // The key is left out when the caller chose no pages. decodeJob takes its presence as
    // pagesGiven, so a chosen but empty list still arrives as chosen.
    if (job.pagesGiven) {
        QJsonArray pages;
        for (int page : job.pages)
            pages.append(page);
        json.insert(QStringLiteral("pages"), pages);
    }
    json.insert(QStringLiteral("mode"), job.mode);
    json.insert(QStringLiteral("dpi"), job.dpi);
    return converter::encodeWorkerJob(job, json);
}

// Fails when the frame cannot be decoded or the record is for another kind of worker; job may be
// partly filled by then. A missing mode or dpi falls back to the defaults of WorkerJob.
bool decodeJob(const QByteArray &record, WorkerJob *job)
{
    QJsonObject json;
    if (!converter::decodeWorkerJob(record, job, &json) ||
        json.value(QStringLiteral("kind")).toString() != QLatin1String("ocr"))
        return false;
    job->dataFolder = json.value(QStringLiteral("dataFolder")).toString();
    job->languages = json.value(QStringLiteral("languages")).toString();
    job->pagesGiven = json.value(QStringLiteral("pages")).isArray();
    job->pages.clear();
    const QJsonArray pages = json.value(QStringLiteral("pages")).toArray();
    // An entry that is no integer becomes -1 instead of being dropped, so the list keeps its
    // length: [1, "x", 3] is read as 1, -1, 3.
    for (const QJsonValue &page : pages)
        job->pages.append(page.toInt(-1));
    job->mode = json.value(QStringLiteral("mode")).toInt(1);
    job->dpi = json.value(QStringLiteral("dpi")).toInt(300);
    return true;
}

} // namespace ocr

using namespace ocr;

namespace {

// In seconds. Atomic, as one thread may set it while another starts an export; each run reads it
// once at its start, so a change reaches later runs only.
QAtomicInt g_timeoutSeconds(300);

class WorkerOcrEngine : public OcrEngineBase
{
public:
    using OcrEngineBase::OcrEngineBase;
    int runExport(int format) override;

private:
    // False once the caller cancelled.
    bool report(int progress)
    {
        // Starts as false, so that without a callback, or with one that leaves the flag alone, the
        // export goes on.
        bool cancel = false;
        if (m_callback)
            m_callback(progress, &cancel);
        return !cancel;
    }
    int runWorker(const WorkerJob &job, const QString &temporary);
};

// Copies the settings into a job, has a worker write the result into a private folder and moves it
// to m_output only after success. A failed or cancelled run therefore never reaches the move.
int WorkerOcrEngine::runExport(int format)
{
    m_lastError.clear();
    ParamsBase *params = m_params.base(format);
    if (!params)
        return fail(OcrResultUnsupported, QStringLiteral("This format cannot be made."));
    // Asked here, where the caller's kind of application is known.
    if (format == 0 && !OcrPdfExportModeSupported(m_params.pdf.mode)) {
        params->reset();
        return fail(OcrResultUnsupported, QStringLiteral("This export mode cannot be made."));
    }
    WorkerJob job;
    job.format = format;
    job.input = m_input;
    job.output = m_output;
    job.password = m_password;
    job.logFolder = m_logFolder;
    job.dataFolder = m_dataFolder;
    job.languages = params->languages;
    job.pages = params->pages;
    job.pagesGiven = params->pagesGiven;
    job.mode = m_params.pdf.mode;
    job.dpi = m_params.pdf.dpi;
    // The job holds its own copy of the settings by now; nothing below may read them from params
    // or m_params again.
    params->reset();

    // Checked before the worker starts, so that a folder that cannot be written fails at once and
    // not after a long recognition.
    const QFileInfo target(m_output);
    if (!QFileInfo(target.absolutePath()).isDir() || !QFileInfo(target.absolutePath()).isWritable())
        return fail(OcrResultWriteFailed, QStringLiteral("The output folder cannot be written."));
    // The worker's temporary files live in here too, so that a killed worker leaves nothing behind.
    QTemporaryDir folder;
    job.staging = folder.path() + QStringLiteral("/out");
    const QString temporary = folder.path() + QStringLiteral("/tmp");
    // isValid comes first: without a temporary folder the two paths above mean nothing, and no
    // folder may be made from them.
    if (!folder.isValid() || !QDir().mkpath(job.staging) || !QDir().mkpath(temporary))
        return fail(OcrResultWriteFailed, QStringLiteral("No private folder."));
    const int code = runWorker(job, temporary);
    job.password.fill('\0');
    if (code != OcrResultOk)
        return code;
    // The worker builds this same path from the staging folder and the output's file name: for
    // /docs/a.pdf both sides use out/a.pdf in the private folder.
    const QString made = job.staging + QLatin1Char('/') + target.fileName();
    if (!QFileInfo(made).isFile() || !converter::moveIn(made, m_output))
        return fail(OcrResultWriteFailed, QStringLiteral("The result cannot be written."));
    // The answer is ignored, as the file is already in its place and there is nothing left to
    // cancel.
    report(100);
    return OcrResultOk;
}

int WorkerOcrEngine::runWorker(const WorkerJob &job, const QString &temporary)
{
    QString worker = qEnvironmentVariable("VYX_OCR_WORKER");
    if (worker.isEmpty())
        worker = QCoreApplication::applicationDirPath() + QStringLiteral("/corvandell-ocr-worker");
    QByteArray record = encodeJob(job);

    converter::WorkerRun run;
    run.program = worker;
    run.temporaryFolder = temporary;
    // Pages are recognised side by side, one Tesseract per thread; Tesseract's own OpenMP teams (whose sizes it fixes
    // in its loops) would only fight them for the cores. OpenMP reads this as the worker starts.
    run.environment.append({QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1")});
    run.timeoutSeconds = g_timeoutSeconds.loadRelaxed();
    QString error;
    int progress = 0;
    // Gives false only when the caller cancelled. An error line does not end the run: its text is
    // kept until the result line tells the outcome.
    run.onLine = [&](const QByteArray &line) {
        // The prefix is 9 characters long, so "progress 42" leaves "42". "progress 100" is
        // reported as 99, and text that is no number as 0.
        if (line.startsWith("progress ")) {
            // 100 is said once the file is in its place.
            progress = qBound(0, int(line.mid(9).toDouble()), 99);
            return report(progress);
        }
        if (line.startsWith("error "))
            error = QString::fromUtf8(line.mid(6));
        return true;
    };
    // Repeats the last progress, which lets the caller cancel while the worker has no new line to
    // send.
    run.stillWanted = [&] { return report(progress); };
    run.log = [this](const QString &line) { log(line); };
    run.jobName = job.input;
    run.source = job.input;
    const QString failed = QStringLiteral("The recognition failed: ");
    int result = -1;
    switch (converter::runWorkerProcess(run, &record, &result)) {
    // The worker ran to its end, but the export may still have failed; its own code and the text
    // of its last error line are then passed on.
    case converter::WorkerOutcome::Result:
        return result == OcrResultOk ? OcrResultOk : fail(result, error);
    case converter::WorkerOutcome::Cancelled:
        return fail(OcrResultCancelled, QStringLiteral("The operation was canceled."));
    case converter::WorkerOutcome::NotStarted:
        return fail(OcrResultWorkerCrashed, failed + QStringLiteral("the OCR worker cannot be started."));
    case converter::WorkerOutcome::TimedOut:
        return fail(OcrResultTimedOut, failed + QStringLiteral("the OCR worker stopped answering."));
    case converter::WorkerOutcome::OutOfMemory:
        return fail(OcrResultOutOfMemory, failed + QStringLiteral("the OCR worker ran out of memory."));
    case converter::WorkerOutcome::SourceChanged:
        return fail(OcrResultSourceChanged,
                    failed + QStringLiteral("the file changed while it was being read. Try again."));
    case converter::WorkerOutcome::Crashed:
    case converter::WorkerOutcome::NoResult:
        break;
    }
    return fail(OcrResultWorkerCrashed, failed + QStringLiteral("the OCR worker stopped unexpectedly."));
}

// The worker's side.

// Cancel never comes this way: the parent kills the worker. A line also when nothing moved for a second, so that the
// parent can tell a long page from a hang.
void progressToParent(int progress, bool *)
{
    // Starts below any real progress, so the first call always writes. After that, 40 at 0 ms is
    // written, 40 at 600 ms dropped, 40 at 1200 ms written again and 41 at 1250 ms written at
    // once. There is no timer: a line is repeated only if the engine keeps calling.
    static int last = -1;
    static QElapsedTimer since;
    if (progress == last && since.isValid() && since.elapsed() < 1000)
        return;
    last = progress;
    since.start();
    converter::writeWorkerLine("progress " + QByteArray::number(progress));
}

} // namespace

IOcrEngine *ocr::newWorkerOcrEngine(const QString &dataFolder)
{
    return new WorkerOcrEngine(dataFolder);
}

void OcrSetWorkerTimeout(int seconds)
{
    // Zero and negative values become one second; they do not switch the limit off.
    g_timeoutSeconds.storeRelaxed(qMax(1, seconds));
}

// Reads one job from standard input, runs it in this process and answers in lines. The exit code
// is 2 when no job could be read and 0 once a result line was written, even for a failed export,
// so the outcome must be taken from that line.
int VYX_RunOcrWorker()
{
    converter::setWorkerOutOfMemoryExit("corvandell-ocr-worker: out of memory\n");
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    WorkerJob job;
    // readAll returns only at the end of the input, so the parent has to close its end before the
    // work begins.
    if (!decodeJob(in.readAll(), &job)) {
        std::fputs("corvandell-ocr-worker: unreadable job record\n", stderr);
        return 2;
    }
    const QByteArray dataFolder = job.dataFolder.toUtf8();
    std::unique_ptr<IOcrEngine> engine(CreateInProcessOcrEngine(dataFolder.constData()));
    if (!engine) {
        converter::writeWorkerLine("error The OCR language data cannot be found.");
        converter::writeWorkerLine("result " + QByteArray::number(OcrResultLanguageMissing));
        return 0;
    }
    // The length is in bytes of UTF-8, not in characters: "é" counts 2. The buffer lives only
    // until the setter returns.
    auto pass = [](const QString &text, auto setter) {
        const QByteArray utf8 = text.toUtf8();
        setter(utf8.constData(), int(utf8.size()));
    };
    const QString output = job.staging + QLatin1Char('/') + QFileInfo(job.output).fileName();
    pass(job.logFolder, [&](const char *text, int length) { engine->setLogPath(text, length); });
    pass(job.input, [&](const char *text, int length) { engine->setInputFile(text, length); });
    pass(output, [&](const char *text, int length) { engine->setOutputFile(text, length); });
    engine->setPassword(job.password.constData(), int(job.password.size()));
    job.password.fill('\0');
    engine->setProgressCallback(progressToParent);
    if (IExportParams *params = engine->getExportParams(job.format)) {
        pass(job.languages, [&](const char *text, int length) { params->setLanguages(text, length); });
        if (job.pagesGiven) {
            const QList<int32_t> pages(job.pages.begin(), job.pages.end());
            params->setPages(pages.constData(), int(pages.size()));
        }
        // Mode and resolution exist for PDF only; for other formats the cast gives null and both
        // are skipped.
        if (auto *pdf = dynamic_cast<IPdfExportParams *>(params)) {
            pdf->setExportMode(job.mode);
            pdf->setDpi(job.dpi);
        }
    }
    const int code = engine->runExport(job.format);
    // The first call only asks for the size, which counts the closing zero: a text of 7 bytes
    // gives 8, and left(size - 1) cuts the zero off again. Line breaks become spaces because the
    // parent reads one message per line.
    const int size = engine->readLastError(nullptr);
    if (code != OcrResultOk && size > 0) {
        QByteArray text(size, '\0');
        engine->readLastError(text.data());
        converter::writeWorkerLine("error " + text.left(size - 1).replace('\n', ' '));
    }
    // Written last, after any error line, so that the parent already holds the text when it learns
    // the code.
    converter::writeWorkerLine("result " + QByteArray::number(code));
    return 0;
}
