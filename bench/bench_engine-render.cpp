// Renders pages of a PDF through the engine layer into PNM files and compares the time with mutool draw on the same
// pages, in the same run.
//   bench_engine-render FILE DPI FIRST-LAST [RUNS]
// Prints the medians and, as the last line, "ratio <ours/mutool>" for the one-pass render; the line before it gives
// the ratio of the render paused after every band.

#include <pdfengine/idocument.h>
#include <pdfengine/imatrix.h>
#include <pdfengine/ipage.h>
#include <pdfengine/irender.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "benchutil.h"

using bench::childrenCpuMs;
using bench::median;
using bench::ownCpuMs;

namespace {

class BandPause : public IPDF_Pause
{
public:
    explicit BandPause(bool everyBand) : m_everyBand(everyBand) {}
    bool needToPauseNow() override { return m_everyBand; }

private:
    bool m_everyBand;
};

bool writePnm(const QString &path, const uchar *bgra, int w, int h)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray header = "P6\n" + QByteArray::number(w) + " " + QByteArray::number(h) + "\n255\n";
    // One frame buffer for every page, written in one call: a fresh page-sized allocation per page would cost a page
    // fault per 4 KiB, and small writes a system call each.
    static std::vector<uchar> frame;
    frame.resize(size_t(header.size()) + size_t(w) * size_t(h) * 3);
    memcpy(frame.data(), header.constData(), size_t(header.size()));
    uchar *__restrict dst = frame.data() + header.size();
    const size_t pixels = size_t(w) * size_t(h);
    const uchar *__restrict src = bgra;
    size_t i = 0;
    // Four pixels (16 bytes in, 12 out) per step, in whole words.
    for (; i + 4 <= pixels; i += 4) {
        quint32 p[4];
        memcpy(p, src + 4 * i, 16);
        for (quint32 &v : p)
            v = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16); // B G R A -> R G B
        const quint32 out[3] = {p[0] | (p[1] << 24), (p[1] >> 8) | (p[2] << 16), (p[2] >> 16) | (p[3] << 8)};
        memcpy(dst + 3 * i, out, 12);
    }
    for (; i < pixels; ++i) {
        dst[3 * i] = src[4 * i + 2];
        dst[3 * i + 1] = src[4 * i + 1];
        dst[3 * i + 2] = src[4 * i];
    }
    return f.write(reinterpret_cast<const char *>(frame.data()), qint64(frame.size())) == qint64(frame.size());
}

// Opens the file, renders the pages and writes them; returns milliseconds, or -1 on failure.
double renderOurs(const QByteArray &file, double dpi, int first, int last, const QString &outDir, bool paused)
{
    QElapsedTimer timer;
    timer.start();
    IDocument *doc = VYX_CreateDocument();
    if (doc->open(file.constData(), 0) != VYX_OPEN_OK) {
        VYX_ReleaseDocument(doc);
        return -1;
    }
    const double scale = dpi / 72.0;
    BandPause pause(paused);
    bool ok = true;
    for (int index = first; index <= last && ok; ++index) {
        IPage *page = doc->pageAt(index - 1);
        if (!page) {
            ok = false;
            break;
        }
        const int w = int(std::ceil(page->width() * scale - 0.001));
        const int h = int(std::ceil(page->height() * scale - 0.001));
        IRenderContext *context = VYX_CreateRenderContext();
        IMatrix *matrix = VYX_CreateMatrix(1, 0, 0, 1, 0, 0);
        IDIBitmap *bitmap = VYX_CreateDIBitmap(VYX_BITMAP_BGRA, w, h);
        IFGERDevice *device = VYX_CreateFGERDevice();
        IProgressiveRenderer *renderer = VYX_CreateProgressiveRenderer();
        if (!bitmap) {
            ok = false;
        } else {
            bitmap->fill(0xFFFFFFFF);
            device->attach(bitmap);
            page->getDisplayMatrix(matrix, 0, 0, w, h, 0);
            context->setPage(page, matrix);
            int status = renderer->start(context, device, VYX_RenderOptions(), &pause, 0);
            while (status == VYX_RENDER_PAUSED)
                status = renderer->continueRender(&pause);
            ok = status == VYX_RENDER_DONE
                 && writePnm(QStringLiteral("%1/%2.pnm").arg(outDir).arg(index), bitmap->buffer(), w, h);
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
    return ok ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

double renderMutool(const QString &file, double dpi, const QString &range, const QString &outDir)
{
    QElapsedTimer timer;
    timer.start();
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                            QStringLiteral("pnm"), QStringLiteral("-r"), QString::number(dpi),
                                            QStringLiteral("-o"), outDir + QStringLiteral("/%d.pnm"), file, range});
    if (!mutool.waitForFinished(-1) || mutool.exitStatus() != QProcess::NormalExit || mutool.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

QString freshFolder(const QTemporaryDir &dir, const char *name)
{
    QDir folder(dir.filePath(QString::fromLatin1(name)));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        out << "usage: bench_engine-render FILE DPI FIRST-LAST [RUNS]\n";
        return 2;
    }
    const QString file = args.at(1);
    const double dpi = args.at(2).toDouble();
    const QStringList range = args.at(3).split(QLatin1Char('-'));
    const int first = range.value(0).toInt();
    const int last = range.size() > 1 ? range.value(1).toInt() : first;
    const int runs = args.size() > 4 ? qMax(1, args.at(4).toInt()) : 5;
    if (dpi <= 0 || first < 1 || last < first) {
        out << "bad DPI or page range\n";
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !VYX_Init())
        return 1;
    const QByteArray utf8 = file.toUtf8();
    QList<double> ours;
    QList<double> banded;
    QList<double> peer;
    QList<double> oursCpu;
    QList<double> bandedCpu;
    QList<double> peerCpu;
    // Interleaved, so that both see the same machine state; the first round also warms the file cache.
    for (int run = 0; run < runs + 1; ++run) {
        // Each writer starts from an empty folder: overwriting files makes the writer pay for dropping the old ones.
        const QString oursDir = freshFolder(dir, "ours");
        const QString bandedDir = freshFolder(dir, "banded");
        const QString mutoolDir = freshFolder(dir, "mutool");
        const double cpu0 = ownCpuMs();
        const double a = renderOurs(utf8, dpi, first, last, oursDir, false);
        const double cpu1 = ownCpuMs();
        const double b = renderOurs(utf8, dpi, first, last, bandedDir, true);
        const double cpu2 = ownCpuMs();
        const double child0 = childrenCpuMs();
        const double c = renderMutool(file, dpi, args.at(3), mutoolDir);
        const double child1 = childrenCpuMs();
        if (a < 0 || b < 0 || c < 0) {
            out << "render failed (engine " << a << " ms, banded " << b << " ms, mutool " << c << " ms)\n";
            VYX_UnInit();
            return 1;
        }
        if (run == 0)
            continue;
        ours << a;
        banded << b;
        peer << c;
        oursCpu << cpu1 - cpu0;
        bandedCpu << cpu2 - cpu1;
        peerCpu << child1 - child0;
    }
    VYX_UnInit();
    const double mOurs = median(ours);
    const double mBanded = median(banded);
    const double mPeer = median(peer);
    out << "pages " << first << "-" << last << " at " << dpi << " dpi, median of " << runs << " runs\n";
    out << "engine one-pass   " << QString::number(mOurs, 'f', 1) << " ms\n";
    out << "engine banded     " << QString::number(mBanded, 'f', 1) << " ms (paused after every band)\n";
    out << "mutool draw       " << QString::number(mPeer, 'f', 1) << " ms\n";
    out << "processor time: engine one-pass " << QString::number(median(oursCpu), 'f', 1) << " ms, banded "
        << QString::number(median(bandedCpu), 'f', 1) << " ms, mutool " << QString::number(median(peerCpu), 'f', 1)
        << " ms\n";
    out << "cpu-ratio " << QString::number(median(oursCpu) / median(peerCpu), 'f', 3) << " banded "
        << QString::number(median(bandedCpu) / median(peerCpu), 'f', 3) << "\n";
    out << "ratio-banded " << QString::number(mBanded / mPeer, 'f', 3) << "\n";
    out << "ratio " << QString::number(mOurs / mPeer, 'f', 3) << "\n";
    return 0;
}
