// Converts a PDF to plain text through the conversion library and compares the time with `mutool convert -F text`
// and `pdftotext` on the same file, in the same run, round by round after a warm-up. Every side includes a process
// start, the open, the text of every page and the written file.
//   bench_convert-text [FILE|-] [RUNS]     (without FILE, or with "-": the benchmarks' own 1,600-page document,
//   written with object streams and compressed streams as real files are)
// Prints the figures and, as the last line, "ratio <ours/faster peer>" (median of the per-round ratios against the
// peer whose median is lower).

#include <converter/pdfconverter.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

#include "benchutil.h"

namespace {

int childMain(const QString &input, const QString &output)
{
    std::unique_ptr<PdfConverter> converter(CreatePdfConverter(1));
    const QByteArray in = input.toUtf8();
    const QByteArray out = output.toUtf8();
    converter->SetInputFile(in.constData(), int(in.size()));
    converter->SetOutputFile(out.constData(), int(out.size()));
    if (auto *word = dynamic_cast<WordOptions *>(converter->GetOptions(ConvertFormatWord)))
        word->SetWordFormat(2);
    return converter->Convert(ConvertFormatWord);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return childMain(args.value(1), args.value(2));
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString given = args.value(0).toInt() > 0 ? QString() : args.value(0);
    if (!args.isEmpty() && args.value(0).toInt() <= 0)
        args.removeFirst();
    const QString file = bench::benchDocument(given, dir, out);
    if (file.isEmpty())
        return 1;
    const int runs = qMax(1, args.value(0).toInt() > 0 ? args.value(0).toInt() : 5);
    const QString ours = dir.filePath(QStringLiteral("ours.txt"));
    const QString peer = dir.filePath(QStringLiteral("peer.txt"));
    const QString poppler = dir.filePath(QStringLiteral("poppler.txt"));
    const QString self = QCoreApplication::applicationFilePath();
    out << "ours: process start, open, text of every page through the conversion library, written (" << ours << ")\n"
        << "peers: mutool convert -F text, and pdftotext, each: process start, open, text of every page, written\n"
        << "ours reads the pages on up to 4 threads; the peers on one\n";
    // Warm-up: both read the file once.
    bench::timedRunMs(self, {QStringLiteral("--child"), file, ours});
    bench::timedRunMs(QStringLiteral("mutool"), {QStringLiteral("convert"), QStringLiteral("-F"),
                                                 QStringLiteral("text"), QStringLiteral("-o"), peer, file});
    bench::timedRunMs(QStringLiteral("pdftotext"), {QStringLiteral("-q"), file, poppler});
    QList<double> oursMs;
    QList<double> peerMs;
    QList<double> popplerMs;
    for (int i = 0; i < runs; ++i) {
        oursMs.append(bench::timedRunMs(self, {QStringLiteral("--child"), file, ours}));
        peerMs.append(
            bench::timedRunMs(QStringLiteral("mutool"), {QStringLiteral("convert"), QStringLiteral("-F"),
                                                         QStringLiteral("text"), QStringLiteral("-o"), peer, file}));
        popplerMs.append(bench::timedRunMs(QStringLiteral("pdftotext"), {QStringLiteral("-q"), file, poppler}));
        // A failed side would put a negative time into the ratios.
        if (oursMs.last() < 0 || peerMs.last() < 0 || popplerMs.last() < 0) {
            out << "a side failed in round " << i + 1 << ": ours " << oursMs.last() << ", mutool " << peerMs.last()
                << ", pdftotext " << popplerMs.last() << "\n";
            return 1;
        }
        out << "round " << i + 1 << ": ours " << oursMs.last() << " ms, mutool " << peerMs.last() << " ms, pdftotext "
            << popplerMs.last() << " ms\n";
        out.flush();
    }
    out << "output bytes: ours " << QFileInfo(ours).size() << ", mutool " << QFileInfo(peer).size() << ", pdftotext "
        << QFileInfo(poppler).size() << "\n";
    out << "ours " << bench::minMedian(oursMs) << "\nmutool " << bench::minMedian(peerMs) << "\npdftotext "
        << bench::minMedian(popplerMs) << "\n";
    const bool mutoolFaster = bench::median(peerMs) <= bench::median(popplerMs);
    out << "ratio-mutool " << bench::medianRatio(oursMs, peerMs) << "\nratio-pdftotext "
        << bench::medianRatio(oursMs, popplerMs) << "\n";
    out << "ratio " << bench::medianRatio(oursMs, mutoolFaster ? peerMs : popplerMs) << "  (against "
        << (mutoolFaster ? "mutool" : "pdftotext") << ", the faster peer)\n";
    return 0;
}
