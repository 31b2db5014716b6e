// Splits every page of a PDF into editable paragraphs through the engine layer and compares the time with
// mutool draw -F stext on the same file (structured text of every page, written to /dev/null), in the same run,
// pair by pair after a warm-up.
//   bench_para-analyse FILE [RUNS]
// Prints the figures and, as the last line, "ratio <ours/mutool>" (median of the per-pair ratios).

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include "benchutil.h"

namespace {

double analyseOurs(const QByteArray &file, int *paragraphs, int *pages)
{
    QElapsedTimer timer;
    timer.start();
    IDocument *doc = VYX_CreateDocument();
    if (doc->open(file.constData(), 0) != VYX_OPEN_OK) {
        VYX_ReleaseDocument(doc);
        return -1;
    }
    *paragraphs = 0;
    *pages = doc->getPageCount();
    for (int i = 0; i < *pages; ++i) {
        IPage *page = doc->pageAt(i);
        IParaLayout *layout = page ? VYX_CreateLayout(page) : nullptr;
        if (layout && layout->analyse(page))
            *paragraphs += layout->count();
    }
    doc->close();
    VYX_ReleaseDocument(doc);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Our side in a child process of its own, so that both sides include a process start: the child opens, analyses
// every page and exits; it prints "<pages> <paragraphs>".
double analyseOursInChild(const QString &file, int *paragraphs, int *pages)
{
    QElapsedTimer timer;
    timer.start();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), file});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const QList<QByteArray> counts = child.readAllStandardOutput().trimmed().split(' ');
    if (counts.size() != 2)
        return -1;
    *pages = counts.at(0).toInt();
    *paragraphs = counts.at(1).toInt();
    return ms;
}

double analyseMutool(const QString &file)
{
    return bench::mutoolDrawMs(
        {QStringLiteral("-F"), QStringLiteral("stext"), QStringLiteral("-o"), QStringLiteral("/dev/null"), file});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: bench_para-analyse FILE [RUNS]\n";
        return 2;
    }
    if (args.at(1) == QLatin1String("--child") && args.size() > 2) {
        if (!VYX_Init())
            return 1;
        int paragraphs = 0;
        int pages = 0;
        const bool ok = analyseOurs(args.at(2).toUtf8(), &paragraphs, &pages) >= 0;
        VYX_UnInit();
        out << pages << " " << paragraphs << "\n";
        return ok ? 0 : 1;
    }
    const QString file = args.at(1);
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 7;
    QList<double> ours;
    QList<double> peer;
    int paragraphs = 0;
    int pages = 0;
    for (int run = 0; run < runs + 1; ++run) {
        const double a = analyseOursInChild(file, &paragraphs, &pages);
        const double b = analyseMutool(file);
        if (a < 0 || b < 0) {
            out << "analysis failed (engine " << a << " ms, mutool " << b << " ms)\n";
            return 1;
        }
        if (run == 0) // warm-up: file cache, fonts
            continue;
        ours << a;
        peer << b;
    }
    out << pages << " pages, " << paragraphs << " paragraphs, " << runs << " pairs after a warm-up\n";
    out << "engine (process start, open, every page parsed, its structured text split into paragraphs, close): "
        << bench::minMedian(ours) << "\n";
    out << "mutool draw -F stext -o /dev/null (process start, open, structured text of every page, written out): "
        << bench::minMedian(peer) << "\n";
    out << "ratio " << QString::number(bench::medianRatio(ours, peer), 'f', 3) << "\n";
    return 0;
}
