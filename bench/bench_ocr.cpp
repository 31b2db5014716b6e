// Recognises a generated 10-page 300-dpi scan into a searchable PDF through the OCR library and compares the time
// with the tesseract program making a searchable PDF of the same pages as PNG (tesseract pages.txt out -l eng pdf),
// in the same run, pair by pair after a warm-up. Both sides include a process start, recognition of every page at
// 300 dpi in English with automatic page segmentation and the written PDF; ours also starts the OCR worker process,
// renders the pages from the scan PDF and lays the text over them, the peer also decodes the PNGs and embeds them.
// Both sides run with the caller's environment: tesseract with its default threads (OpenMP), ours with its pages
// side by side in the worker (one Tesseract per thread, at most 4, OpenMP teams of one). Pin both with taskset.
//   bench_ocr [PAIRS]
// Prints the figures and, as the last line, "ratio <ours/tesseract>" (median of the per-pair ratios).

#include <ocr/ocrlibrary.h>
#include <pdfengine/jobdocument.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "benchutil.h"

namespace {

int childMain(const QString &input, const QString &output)
{
    IOcrEngine *engine = LoadOcrEngine(0, nullptr);
    if (!engine)
        return 2;
    const QByteArray in = input.toUtf8();
    const QByteArray out = output.toUtf8();
    engine->setInputFile(in.constData(), int(in.size()));
    engine->setOutputFile(out.constData(), int(out.size()));
    auto *params = dynamic_cast<IPdfExportParams *>(engine->getExportParams(0));
    params->setLanguages("English", 7);
    params->setExportMode(1);
    params->setDpi(300);
    const int code = engine->runExport(0);
    UnLoadOcrEngine();
    return code;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return childMain(args.value(1), args.value(2));
    QTextStream out(stdout);
    const int runs = qMax(1, args.value(0).toInt() > 0 ? args.value(0).toInt() : 3);
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text.pdf"));
    if (!bench::writeTextDocument(text, 10))
        return 1;
    JobDocument source;
    if (source.open(text, QByteArray()) != JobResult::Ok)
        return 1;
    QStringList images;
    for (int i = 0; i < 10; ++i) {
        QImage image;
        source.renderPage(i, 300, &image);
        const QString png = dir.filePath(QStringLiteral("page-%1.png").arg(i + 1));
        image.save(png);
        images.append(png);
    }
    const QString scan = dir.filePath(QStringLiteral("scan.pdf"));
    if (VYX_ImagesToPdf(images, scan, {}) != JobResult::Ok)
        return 1;
    QFile list(dir.filePath(QStringLiteral("pages.txt")));
    list.open(QIODevice::WriteOnly);
    list.write(images.join(QLatin1Char('\n')).toUtf8() + '\n');
    list.close();
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString peerBase = dir.filePath(QStringLiteral("peer"));
    const QString self = QCoreApplication::applicationFilePath();
    // The scan's pages must come out at the text pages' size, i.e. the PNGs carried 300 dpi into the PDF.
    JobDocument scanned;
    if (scanned.open(scan, QByteArray()) != JobResult::Ok || scanned.pageCount() != 10
        || qAbs(scanned.pageSize(0).width() - source.pageSize(0).width()) > 1.0
        || qAbs(scanned.pageSize(0).height() - source.pageSize(0).height()) > 1.0) {
        out << "the scan's pages are not at 300 dpi\n";
        return 1;
    }
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString limit = env.value(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("unset"));
    const QStringList peerArgs{list.fileName(), peerBase, QStringLiteral("-l"), QStringLiteral("eng"),
                               QStringLiteral("pdf")};
    out << "ours: process start, OCR worker start, 10 scan pages rendered at 300 dpi, recognised (English) side by "
           "side, text laid over each page\n"
        << "peer: tesseract with its default threads on the same 10 pages as 300-dpi PNG, searchable PDF written\n"
        << "both: the caller's environment (OMP_THREAD_LIMIT " << limit << "), " << QThread::idealThreadCount()
        << " cores allowed; load " << loadAverage() << "\n";
    out.flush();
    // The warm-up.
    bench::timedRunMs(self, {QStringLiteral("--child"), scan, ours}, env);
    bench::timedRunMs(QStringLiteral("tesseract"), peerArgs, env);
    // Both sides made a searchable PDF of every page.
    for (const QString &made : {ours, peerBase + QStringLiteral(".pdf")}) {
        JobDocument result;
        JobPageText text;
        if (result.open(made, QByteArray()) != JobResult::Ok || result.pageCount() != 10
            || result.pageText(9, &text) != JobResult::Ok || text.lines.isEmpty()) {
            out << "no searchable 10-page result: " << made << "\n";
            return 1;
        }
    }
    QList<double> oursMs;
    QList<double> peerMs;
    for (int i = 0; i < runs; ++i) {
        oursMs.append(bench::timedRunMs(self, {QStringLiteral("--child"), scan, ours}, env));
        peerMs.append(bench::timedRunMs(QStringLiteral("tesseract"), peerArgs, env));
        // A failed side would put a negative time into the ratio.
        if (oursMs.last() < 0 || peerMs.last() < 0) {
            out << "a side failed in pair " << i + 1 << ": ours " << oursMs.last() << ", tesseract " << peerMs.last()
                << "\n";
            return 1;
        }
        out << "pair " << i + 1 << ": ours " << oursMs.last() << " ms, tesseract " << peerMs.last() << " ms\n";
        out.flush();
    }
    out << "ours " << bench::minMedian(oursMs) << "\ntesseract " << bench::minMedian(peerMs) << "\n";
    out << "load " << loadAverage() << "\n";
    out << "ratio " << bench::medianRatio(oursMs, peerMs) << "\n";
    return 0;
}
