// Extracts the text of every page of a PDF through the engine layer's page text and compares the time with
// mutool draw -F txt on the same file, in the same run.
//   bench_engine-text FILE [RUNS]
// Prints the medians and, as the last line, "ratio <ours/mutool>".

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include <sys/resource.h>
#include <time.h>

#include "benchutil.h"

using bench::childrenCpuMs;
using bench::median;
using bench::ownCpuMs;

namespace {

// Returns the wall time in milliseconds from creating the document to releasing it, writing the
// text file included, or -1 when the PDF does not open or the output cannot be created. The engine
// must already be initialised. *chars is reset on each call, so it holds one run's total rather
// than a sum over runs.
double extractOurs(const QByteArray &file, const QString &outPath, qint64 *chars)
{
    QElapsedTimer timer;
    timer.start();
    IDocument *doc = VYX_CreateDocument();
    if (doc->open(file.constData(), 0) != VYX_OPEN_OK) {
        VYX_ReleaseDocument(doc);
        return -1;
    }
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly)) {
        VYX_ReleaseDocument(doc);
        return -1;
    }
    *chars = 0;
    for (int i = 0; i < doc->getPageCount(); ++i) {
        IPage *page = doc->pageAt(i);
        IPageText *text = page ? page->getPageText() : nullptr;
        if (!text)
            continue;
        if (!text->isParsed())
            text->parse();
        const int n = text->countChars();
        *chars += n;
        // The range ends at the last index, so 5 characters are asked for as 0 to 4; the guard
        // keeps a page with none from asking for 0 to -1.
        if (n > 0)
            out.write(text->getText(0, n - 1));
        // Written for a page with zero characters too, so its page break stays in the output.
        out.write("\f");
        text->release();
        page->release();
    }
    // Closing flushes what QFile still buffers, which keeps the whole write inside the measured
    // time.
    out.close();
    doc->close();
    VYX_ReleaseDocument(doc);
    return double(timer.nsecsElapsed()) / 1e6;
}

double extractMutool(const QString &file, const QString &outPath)
{
    return bench::mutoolDrawMs({QStringLiteral("-F"), QStringLiteral("txt"), QStringLiteral("-o"), outPath, file});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: bench_engine-text FILE [RUNS]\n";
        return 2;
    }
    const QString file = args.at(1);
    // A RUNS that is not a number converts to 0 and is raised to 1.
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 5;
    QTemporaryDir dir;
    // The engine is initialised once, ahead of the loop, so its start-up counts in none of the
    // engine's timings.
    if (!dir.isValid() || !VYX_Init())
        return 1;
    const QByteArray utf8 = file.toUtf8();
    QList<double> ours;
    QList<double> peer;
    QList<double> oursCpu;
    QList<double> peerCpu;
    qint64 chars = 0;
    // One extra round serves as warm-up: with 5 runs the loop goes round six times and keeps five.
    for (int run = 0; run < runs + 1; ++run) {
        // Each writer starts without an old file to replace.
        QFile::remove(dir.filePath(QStringLiteral("ours.txt")));
        QFile::remove(dir.filePath(QStringLiteral("mutool.txt")));
        // The engine works inside this process and mutool in a child, so each side's processor
        // time comes from a different counter.
        const double cpu0 = ownCpuMs();
        const double a = extractOurs(utf8, dir.filePath(QStringLiteral("ours.txt")), &chars);
        const double cpu1 = ownCpuMs();
        const double child0 = childrenCpuMs();
        const double b = extractMutool(file, dir.filePath(QStringLiteral("mutool.txt")));
        const double child1 = childrenCpuMs();
        if (a < 0 || b < 0) {
            out << "extraction failed (engine " << a << " ms, mutool " << b << " ms)\n";
            VYX_UnInit();
            return 1;
        }
        // Skipped only after the failure check, so a failing warm-up still ends the bench.
        if (run == 0)
            continue;
        ours << a;
        peer << b;
        oursCpu << cpu1 - cpu0;
        peerCpu << child1 - child0;
    }
    VYX_UnInit();
    const double mOurs = median(ours);
    const double mPeer = median(peer);
    out << "characters " << chars << ", median of " << runs << " runs\n";
    out << "engine page text  " << QString::number(mOurs, 'f', 1) << " ms\n";
    out << "mutool draw txt   " << QString::number(mPeer, 'f', 1) << " ms\n";
    out << "cpu-ratio " << QString::number(median(oursCpu) / median(peerCpu), 'f', 3) << " (processor time, engine "
        << QString::number(median(oursCpu), 'f', 1) << " ms, mutool " << QString::number(median(peerCpu), 'f', 1)
        << " ms)\n";
    // A ratio of the two medians, not a median of per-round ratios: 300 ms against 400 ms prints
    // 0.750.
    out << "ratio " << QString::number(mOurs / mPeer, 'f', 3) << "\n";
    return 0;
}
