// Colour rendering of pages through the engine layer against mutool draw rendering the same pages at the same
// resolution in colour, neither writing a file. Each side is a process of its own, timed from its start to its
// exit: process start, open, the render of every page, exit. Ours renders with the engine's render threads (the
// cores up to 4, or --threads N) and, for reference, with one; mutool draw renders on one thread.
//   bench_engine-render [FILE|-] [DPI] [FIRST-LAST] [--runs N] [--threads N]
// Without FILE (or with "-") it renders the benchmarks' own 1,600-page document. Defaults: 300 dpi, pages 1-10,
// 5 runs after a warm-up. Rounds run ours and mutool back to back; the last line is "ratio <ours/mutool>", the median
// of the rounds' ratios.

#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/irender.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

#include "benchutil.h"

using namespace bench;

namespace {

// The child: opens the file and renders the pages into opaque bitmaps, writing nothing. Exit code 0 on success.
int renderPages(const QByteArray &file, double dpi, int first, int last, int threads)
{
    if (!VYX_Init())
        return 1;
    VYX_SetRenderThreadCount(threads);
    IDocument *doc = VYX_CreateDocument();
    bool ok = doc->open(file.constData(), 0) == VYX_OPEN_OK && last <= doc->getPageCount();
    const double scale = dpi / 72.0;
    for (int index = first; index <= last && ok; ++index) {
        IPage *page = doc->pageAt(index - 1);
        if (!page) {
            ok = false;
            break;
        }
        // mutool's page size: the page's bounds at the resolution, rounded out.
        const int w = int(std::ceil(page->width() * scale - 0.001));
        const int h = int(std::ceil(page->height() * scale - 0.001));
        IRenderContext *context = VYX_CreateRenderContext();
        IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
        IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRX, w, h);
        IFGERDevice *device = VYX_CreateFGERDevice();
        IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
        if (!bitmap) {
            ok = false;
        } else {
            device->attach(bitmap);
            page->getDisplayMatrix(matrix, 0, 0, w, h, 0);
            context->setPage(page, matrix);
            ok = renderer->start(context, device, VYX_RenderOptions(), nullptr, 0) == VYX_RENDER_DONE;
        }
        renderer->release();
        device->release();
        if (bitmap)
            bitmap->release();
        matrix->release();
        context->release();
        page->release();
    }
    doc->close();
    VYX_ReleaseDocument(doc);
    VYX_UnInit();
    return ok ? 0 : 1;
}

// Wall time of a process from its start to its exit, and the processor time it used; -1 when it failed.
double timedProcess(const QString &program, const QStringList &arguments, double *cpuMs)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const double cpu0 = childrenCpuMs();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool finished = process.waitForFinished(-1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *cpuMs = childrenCpuMs() - cpu0;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 7 && QByteArray(argv[1]) == "--child")
        return renderPages(argv[2], atof(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int runs = takeOption(args, QStringLiteral("--runs"), 5);
    const int threads = takeOption(args, QStringLiteral("--threads"), 0);
    QString file = args.value(0, QStringLiteral("-"));
    const double dpi = args.value(1, QStringLiteral("300")).toDouble();
    const QStringList range = args.value(2, QStringLiteral("1-10")).split(QLatin1Char('-'));
    const int first = range.value(0).toInt();
    const int last = range.size() > 1 ? range.value(1).toInt() : first;
    if (dpi <= 0 || first < 1 || last < first || runs < 1) {
        out << "usage: bench_engine-render [FILE|-] [DPI] [FIRST-LAST] [--runs N] [--threads N]\n";
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    file = benchDocument(file, dir, out);
    if (file.isEmpty())
        return 1;

    VYX_Init();
    VYX_SetRenderThreadCount(threads);
    const int used = VYX_GetRenderThreadCount();
    VYX_UnInit();

    const QString self = QCoreApplication::applicationFilePath();
    const QString pages = QStringLiteral("%1-%2").arg(first).arg(last);
    auto ours = [&](int count, double *cpu) {
        return timedProcess(self,
                            {QStringLiteral("--child"), file, QString::number(dpi), QString::number(first),
                             QString::number(last), QString::number(count)},
                            cpu);
    };
    auto peer = [&](double *cpu) {
        return timedProcess(QStringLiteral("mutool"),
                            {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
                             QStringLiteral("-F"), QStringLiteral("ppm"), QStringLiteral("-o"),
                             QStringLiteral("/dev/null"), file, pages},
                            cpu);
    };

    QList<double> oursMs, oneMs, peerMs, oursCpu, oneCpu, peerCpu;
    for (int round = 0; round <= runs; ++round) {
        double cpuA = 0, cpuB = 0, cpuC = 0;
        const double a = ours(used, &cpuA);
        const double b = peer(&cpuB);
        const double c = ours(1, &cpuC);
        if (a < 0 || b < 0 || c < 0) {
            out << "render failed (ours " << a << " ms, mutool " << b << " ms, ours on one thread " << c << " ms)\n";
            return 1;
        }
        if (round == 0) // warm-up: file cache, libraries, fonts
            continue;
        oursMs << a;
        peerMs << b;
        oneMs << c;
        oursCpu << cpuA;
        peerCpu << cpuB;
        oneCpu << cpuC;
    }

    out << "pages " << pages << " at " << dpi << " dpi in colour (RGB), no file written; " << runs
        << " rounds after a warm-up\n";
    out << "machine: " << cores() << " cores; ours renders with " << used << " threads (bands of one display list)\n";
    out << "each side: process start, open, render of every page, exit\n";
    out << "ours, " << used << " threads:  " << minMedian(oursMs) << ", processor "
        << QString::number(median(oursCpu), 'f', 1) << " ms\n";
    out << "ours, 1 thread:   " << minMedian(oneMs) << ", processor " << QString::number(median(oneCpu), 'f', 1)
        << " ms\n";
    out << "mutool draw -F ppm -o /dev/null (1 thread): " << minMedian(peerMs) << ", processor "
        << QString::number(median(peerCpu), 'f', 1) << " ms\n";
    out << "ratio-1-thread " << QString::number(medianRatio(oneMs, peerMs), 'f', 3) << "\n";
    out << "ratio " << QString::number(medianRatio(oursMs, peerMs), 'f', 3) << "\n";
    return 0;
}
