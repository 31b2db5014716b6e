// Exports in a worker process: the program's side (WorkerOcrEngine) and the worker's (VYX_RunOcrWorker).
#include "ocr/ocrlibrary.h"

#include "exportparams_p.h"
#include "ocrworker_p.h"

#include <converter/movein.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace ocr {

QByteArray encodeJob(const WorkerJob &job)
{
    QJsonObject json;
    json.insert(QStringLiteral("kind"), QStringLiteral("ocr"));
    json.insert(QStringLiteral("format"), job.format);
    json.insert(QStringLiteral("input"), job.input);
    json.insert(QStringLiteral("output"), job.output);
    json.insert(QStringLiteral("staging"), job.staging);
    json.insert(QStringLiteral("password"), QString::fromLatin1(job.password.toBase64()));
    json.insert(QStringLiteral("logFolder"), job.logFolder);
    json.insert(QStringLiteral("dataFolder"), job.dataFolder);
    json.insert(QStringLiteral("languages"), job.languages);
    if (job.pagesGiven) {
        QJsonArray pages;
        for (int page : job.pages)
            pages.append(page);
        json.insert(QStringLiteral("pages"), pages);
    }
    json.insert(QStringLiteral("mode"), job.mode);
    json.insert(QStringLiteral("dpi"), job.dpi);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

bool decodeJob(const QByteArray &record, WorkerJob *job)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject json = document.object();
    if (json.value(QStringLiteral("kind")).toString() != QLatin1String("ocr") ||
        !json.value(QStringLiteral("format")).isDouble() || !json.value(QStringLiteral("input")).isString())
        return false;
    job->format = json.value(QStringLiteral("format")).toInt();
    job->input = json.value(QStringLiteral("input")).toString();
    job->output = json.value(QStringLiteral("output")).toString();
    job->staging = json.value(QStringLiteral("staging")).toString();
    job->password = QByteArray::fromBase64(json.value(QStringLiteral("password")).toString().toLatin1());
    job->logFolder = json.value(QStringLiteral("logFolder")).toString();
    job->dataFolder = json.value(QStringLiteral("dataFolder")).toString();
    job->languages = json.value(QStringLiteral("languages")).toString();
    job->pagesGiven = json.value(QStringLiteral("pages")).isArray();
    job->pages.clear();
    const QJsonArray pages = json.value(QStringLiteral("pages")).toArray();
    for (const QJsonValue &page : pages)
        job->pages.append(page.toInt(-1));
    job->mode = json.value(QStringLiteral("mode")).toInt(1);
    job->dpi = json.value(QStringLiteral("dpi")).toInt(300);
    return true;
}

} // namespace ocr

using namespace ocr;

namespace {

QAtomicInt g_timeoutSeconds(300);

// Far above what recognising a few pages side by side needs, low enough that a runaway allocation fails in the
// worker long before the machine starts to swap.
constexpr rlim_t kWorkerAddressSpace = rlim_t(8) << 30;

// Kills every process of the worker's session (it is the session's leader): the worker and anything it started, such
// as LibreOffice for a Word export.
void killSession(pid_t session)
{
    if (session <= 0)
        return;
    ::kill(-session, SIGKILL);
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

class WorkerOcrEngine : public IOcrEngine
{
public:
    explicit WorkerOcrEngine(const QString &dataFolder) : m_dataFolder(dataFolder) {}

    void setInputFile(const char *path, int length) override { m_input = QString::fromUtf8(path, length); }
    void setOutputFile(const char *path, int length) override { m_output = QString::fromUtf8(path, length); }
    void setLogPath(const char *path, int length) override { m_logFolder = QString::fromUtf8(path, length); }
    void setPassword(const char *password, int length) override { m_password = QByteArray(password, length); }
    void setProgressCallback(OcrProgressFunction callback) override { m_callback = callback; }
    IExportParams *getExportParams(int format) override { return m_params.get(format); }
    int runExport(int format) override;
    int readLastError(char *buffer) override
    {
        const QByteArray text = m_lastError.toUtf8();
        if (text.isEmpty())
            return 0;
        if (buffer)
            memcpy(buffer, text.constData(), size_t(text.size()) + 1);
        return int(text.size()) + 1;
    }

private:
    int fail(int code, const QString &text)
    {
        m_lastError = text;
        log(QStringLiteral("export failed (%1): %2").arg(code).arg(text));
        return code;
    }
    void log(const QString &line) const
    {
        if (m_logFolder.isEmpty() || !QDir().mkpath(m_logFolder))
            return;
        QFile file(m_logFolder + QStringLiteral("/ocr.log"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            file.write(
                (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line + '\n').toUtf8());
    }
    // False once the caller cancelled.
    bool report(int progress)
    {
        bool cancel = false;
        if (m_callback)
            m_callback(progress, &cancel);
        return !cancel;
    }
    int runWorker(const WorkerJob &job, const QString &temporary);

    const QString m_dataFolder;
    QString m_input;
    QString m_output;
    QString m_logFolder;
    QByteArray m_password;
    OcrProgressFunction m_callback = nullptr;
    QString m_lastError;
    ExportParamSet m_params;
};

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
    params->reset();

    const QFileInfo target(m_output);
    if (!QFileInfo(target.absolutePath()).isDir() || !QFileInfo(target.absolutePath()).isWritable())
        return fail(OcrResultWriteFailed, QStringLiteral("The output folder cannot be written."));
    // The worker's temporary files live in here too, so that a killed worker leaves nothing behind.
    QTemporaryDir folder;
    job.staging = folder.path() + QStringLiteral("/out");
    const QString temporary = folder.path() + QStringLiteral("/tmp");
    if (!folder.isValid() || !QDir().mkpath(job.staging) || !QDir().mkpath(temporary))
        return fail(OcrResultWriteFailed, QStringLiteral("No private folder."));
    const int code = runWorker(job, temporary);
    job.password.fill('\0');
    if (code != OcrResultOk)
        return code;
    const QString made = job.staging + QLatin1Char('/') + target.fileName();
    if (!QFileInfo(made).isFile() || !converter::moveIn(made, m_output))
        return fail(OcrResultWriteFailed, QStringLiteral("The result cannot be written."));
    report(100);
    return OcrResultOk;
}

int WorkerOcrEngine::runWorker(const WorkerJob &job, const QString &temporary)
{
    QString worker = qEnvironmentVariable("VYX_OCR_WORKER");
    if (worker.isEmpty())
        worker = QCoreApplication::applicationDirPath() + QStringLiteral("/corvandell-ocr-worker");
    QByteArray record = encodeJob(job);

    QProcess process;
    process.setProgram(worker);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    // Pages are recognised side by side, one Tesseract per thread; Tesseract's own OpenMP teams (whose sizes it fixes
    // in its loops) would only fight them for the cores. OpenMP reads this as the worker starts.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] {
        // A session of its own, so that a kill reaches every process it started; and a bound on its memory.
        ::setsid();
        const rlimit limit{kWorkerAddressSpace, kWorkerAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    const QString failed = QStringLiteral("The recognition failed: ");
    process.start();
    if (!process.waitForStarted(10000)) {
        log(QStringLiteral("the worker %1 did not start: %2").arg(worker, process.errorString()));
        killSession(pid_t(process.processId()));
        record.fill('\0');
        return fail(OcrResultWorkerCrashed, failed + QStringLiteral("the OCR worker cannot be started."));
    }
    // Kept: QProcess forgets the id once the process has ended.
    const pid_t pid = pid_t(process.processId());
    process.write(record);
    process.closeWriteChannel();
    record.fill('\0');

    int result = -1;
    QString error;
    int progress = 0;
    bool cancelled = false;
    auto readLines = [&] {
        while (process.canReadLine() && !cancelled) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("progress ")) {
                // 100 is said once the file is in its place.
                progress = qBound(0, int(line.mid(9).toDouble()), 99);
                cancelled = !report(progress);
            } else if (line.startsWith("error ")) {
                error = QString::fromUtf8(line.mid(6));
            } else if (line.startsWith("result ")) {
                bool ok = false;
                const int code = line.mid(7).toInt(&ok);
                if (ok)
                    result = code;
            }
        }
    };
    const qint64 limit = qint64(qMax(1, g_timeoutSeconds.loadRelaxed())) * 1000;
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
        if (!cancelled && lastReport.elapsed() >= 250) {
            lastReport.restart();
            cancelled = !report(progress);
        }
        if (cancelled) {
            killSession(pid);
            process.waitForFinished(5000);
            return fail(OcrResultCancelled, QStringLiteral("The operation was canceled."));
        }
        if (silence.elapsed() >= limit) {
            log(QStringLiteral("the worker stopped answering; killed after %1 s").arg(limit / 1000));
            killSession(pid);
            process.waitForFinished(5000);
            return fail(OcrResultTimedOut, failed + QStringLiteral("the OCR worker stopped answering."));
        }
    }
    // The worker is gone; anything it left running is not wanted either.
    killSession(pid);
    if (process.exitStatus() != QProcess::NormalExit) {
        log(QStringLiteral("the worker stopped unexpectedly (%1)").arg(job.input));
        return fail(OcrResultWorkerCrashed, failed + QStringLiteral("the OCR worker stopped unexpectedly."));
    }
    if (process.exitCode() == kWorkerOutOfMemoryExit) {
        log(QStringLiteral("the worker ran out of memory (%1)").arg(job.input));
        return fail(OcrResultOutOfMemory, failed + QStringLiteral("the OCR worker ran out of memory."));
    }
    if (result < 0) {
        log(QStringLiteral("the worker ended without a result, exit code %1").arg(process.exitCode()));
        return fail(OcrResultWorkerCrashed, failed + QStringLiteral("the OCR worker stopped unexpectedly."));
    }
    if (result != OcrResultOk)
        return fail(result, error);
    return OcrResultOk;
}

// The worker's side.

void writeLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Cancel never comes this way: the parent kills the worker. A line also when nothing moved for a second, so that the
// parent can tell a long page from a hang.
void progressToParent(int progress, bool *)
{
    static int last = -1;
    static QElapsedTimer since;
    if (progress == last && since.isValid() && since.elapsed() < 1000)
        return;
    last = progress;
    since.start();
    writeLine("progress " + QByteArray::number(progress));
}

[[noreturn]] void outOfMemory()
{
    static const char message[] = "corvandell-ocr-worker: out of memory\n";
    // Nothing that allocates: write and _exit only.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(kWorkerOutOfMemoryExit);
}

} // namespace

IOcrEngine *ocr::newWorkerOcrEngine(const QString &dataFolder)
{
    return new WorkerOcrEngine(dataFolder);
}

void OcrSetWorkerTimeout(int seconds)
{
    g_timeoutSeconds.storeRelaxed(qMax(1, seconds));
}

int VYX_RunOcrWorker()
{
    std::set_new_handler(outOfMemory);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    WorkerJob job;
    if (!decodeJob(in.readAll(), &job)) {
        std::fputs("corvandell-ocr-worker: unreadable job record\n", stderr);
        return 2;
    }
    const QByteArray dataFolder = job.dataFolder.toUtf8();
    std::unique_ptr<IOcrEngine> engine(CreateInProcessOcrEngine(dataFolder.constData()));
    if (!engine) {
        writeLine("error The OCR language data cannot be found.");
        writeLine("result " + QByteArray::number(OcrResultLanguageMissing));
        return 0;
    }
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
        if (auto *pdf = dynamic_cast<IPdfExportParams *>(params)) {
            pdf->setExportMode(job.mode);
            pdf->setDpi(job.dpi);
        }
    }
    const int code = engine->runExport(job.format);
    const int size = engine->readLastError(nullptr);
    if (code != OcrResultOk && size > 0) {
        QByteArray text(size, '\0');
        engine->readLastError(text.data());
        writeLine("error " + text.left(size - 1).replace('\n', ' '));
    }
    writeLine("result " + QByteArray::number(code));
    return 0;
}
