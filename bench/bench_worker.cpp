// What running a conversion in the worker process costs per job: a small PDF converted to text N times in-process
// and N times through the worker, round by round in the same run after a warm-up.
//   bench_worker [FILE] [RUNS]     (without FILE: a generated 1-page document; RUNS default 30)
// in-process: open, the text of every page, the file written to a private folder and moved in.
// worker: the same, plus the worker's start (exec, dynamic linking, Qt's start-up), the job record over its
// standard input, the progress lines back, its exit, and the move of the staged file from the parent's side.
// Also shown: a bare start of the worker (exec to exit on an empty job). Last line: "ratio <worker/in-process>"
// (median of the per-round ratios).

#include <converter/convertworker.h>
#include <converter/pdfconverter.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

#include "benchutil.h"

namespace {

void noProgress(ConvertInfo, double, bool *) {}

// Wall time of one conversion to text in ms, or -1 when it fails.
double convertMs(PdfConverter *converter, const QString &input, const QString &output)
{
    const QByteArray in = input.toUtf8();
    const QByteArray out = output.toUtf8();
    QElapsedTimer timer;
    timer.start();
    converter->SetInputFile(in.constData(), int(in.size()));
    converter->SetOutputFile(out.constData(), int(out.size()));
    converter->SetProgressCallback(noProgress);
    if (auto *word = dynamic_cast<WordOptions *>(converter->GetOptions(ConvertFormatWord)))
        word->SetWordFormat(2);
    if (converter->Convert(ConvertFormatWord) != ConvertSuccess)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Start to exit of the worker on an empty job record (it ends at once, with exit code 2).
double bareStartMs(const QString &worker)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(worker, {});
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    const QString worker = qEnvironmentVariable("VYX_CONVERT_WORKER");
    if (!QFileInfo(worker).isExecutable()) {
        out << "set VYX_CONVERT_WORKER to corvandell-worker (scripts/bench does)\n";
        return 1;
    }
    QTemporaryDir dir;
    QString file = args.value(0);
    if (file.isEmpty() || file.toInt() > 0) {
        file = dir.filePath(QStringLiteral("doc.pdf"));
        if (!bench::writeTextDocument(file, 1))
            return 1;
        out << "generated 1-page document\n";
    } else {
        args.removeFirst();
    }
    const int runs = qMax(1, args.value(0).toInt() > 0 ? args.value(0).toInt() : 30);
    // Both sides write the same file, replacing what the other wrote.
    const QString output = dir.filePath(QStringLiteral("doc.txt"));
    std::unique_ptr<PdfConverter> local(CreateInProcessPdfConverter());
    std::unique_ptr<PdfConverter> viaWorker(CreatePdfConverter(1));
    out << "both sides: the same document, every page to plain text, into the same file " << output << "\n"
        << "in-process: open, text of every page, written to a private folder and moved in\n"
        << "worker: the same in " << worker
        << ", plus its start, the job record over the pipe, progress lines back, its exit and the move-in\n"
        << "bare start: the worker started on an empty job, to its exit\n";
    // Warm-up: the file and the worker's libraries in the page cache; both must write the same text.
    if (convertMs(local.get(), file, output) < 0) {
        out << "in-process conversion failed\n";
        return 1;
    }
    const QByteArray localText = contentsOf(output);
    if (convertMs(viaWorker.get(), file, output) < 0 || contentsOf(output) != localText) {
        out << "the worker's conversion failed or wrote other text\n";
        return 1;
    }
    bareStartMs(worker);
    QList<double> localMs;
    QList<double> workerMs;
    QList<double> startMs;
    // Pair by pair, so that a change in the machine's load touches both sides of a round alike.
    for (int i = 0; i < runs; ++i) {
        const double l = convertMs(local.get(), file, output);
        const double w = convertMs(viaWorker.get(), file, output);
        if (l < 0 || w < 0) {
            out << "a conversion failed in round " << i + 1 << "\n";
            return 1;
        }
        localMs.append(l);
        workerMs.append(w);
        startMs.append(bareStartMs(worker));
    }
    out << "output bytes " << localText.size() << "\n";
    out << "in-process " << bench::minMedian(localMs) << "\n"
        << "worker " << bench::minMedian(workerMs) << "\n"
        << "bare start " << bench::minMedian(startMs) << "\n"
        << "worker cost per job (median difference) " << bench::median(workerMs) - bench::median(localMs) << " ms\n";
    out << "ratio " << bench::medianRatio(workerMs, localMs) << "\n";
    return 0;
}
