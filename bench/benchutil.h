#pragma once

// Small measuring helpers shared by the benchmarks.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Processor time (user and system) of this process, and of its finished children, in milliseconds. Under load the
// wall-clock medians move with the other work on the machine; processor time much less.
inline double ownCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Peak resident memory of this process in kilobytes.
inline qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Medians of per-pair ratios: each round runs ours and the peer back to back, so both see the same machine state,
// and the ratio of a round is taken before any median.
inline double medianRatio(const QList<double> &ours, const QList<double> &peer)
{
    QList<double> ratios;
    for (int i = 0; i < qMin(ours.size(), peer.size()); ++i)
        if (peer.at(i) > 0)
            ratios.append(ours.at(i) / peer.at(i));
    return median(ratios);
}

inline double minimum(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double maximum(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// "min 12.3 / median 14.5 ms" for a list of milliseconds.
inline QString minMedian(const QList<double> &ms)
{
    return QStringLiteral("min %1 / median %2 ms").arg(minimum(ms), 0, 'f', 1).arg(median(ms), 0, 'f', 1);
}

inline int cores()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Starts the peak (VmHWM) afresh from the resident memory now.
inline void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Resident memory now, in kilobytes.
inline qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// A PDF written by hand, object by object (numbered from 1 in the order given), with its cross-reference table and
// a trailer whose root is object 1.
struct RawPdf
{
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qint64> offsets;

    void object(const QByteArray &body)
    {
        offsets.push_back(out.size());
        out += QByteArray::number(qint64(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    }
    // False when the file cannot be written.
    bool write(const QString &path)
    {
        const qint64 xref = out.size();
        out += "xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) + "\n0000000000 65535 f \n";
        for (qint64 offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(qint64(offsets.size()) + 1) + " /Root 1 0 R >>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n";
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
    }
};

// Writes the benchmarks' own document: `pages` US Letter pages in one flat page tree (as MuPDF and many producers
// write it), each with a heading, 46 lines of body text in two fonts, rules and a small bar chart, all different
// from page to page. Media box and resources are inherited from the page tree's root. Written by hand (no
// library), uncompressed, so that every benchmark and the peers read the same bytes. False when it cannot be
// written.
inline bool writeTextDocument(const QString &path, int pages)
{
    static const char *const words[] = {"engine", "page",   "render", "layout", "viewer", "document", "band",
                                        "thread", "memory", "scroll", "image",  "colour", "display",  "list",
                                        "open",   "tree",   "text",   "glyph",  "vector", "stroke",   "fill",
                                        "quick",  "brown",  "fox",    "jumps",  "over",   "lazy",     "dog"};
    const int wordCount = int(sizeof words / sizeof words[0]);
    RawPdf pdf;
    auto object = [&](const QByteArray &body) { pdf.object(body); };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(5 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids +
           "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < pages; ++i) {
        QByteArray content;
        content += "BT /F2 18 Tf 72 730 Td (Chapter " + QByteArray::number(i / 20 + 1) + ", page " +
                   QByteArray::number(i + 1) + ") Tj ET\n";
        content += "0.2 0.2 0.5 RG 1.5 w 72 718 m 540 718 l S\n";
        content += "BT /F1 10 Tf 12 TL 72 700 Td\n";
        for (int line = 0; line < 46; ++line) {
            QByteArray text;
            while (text.size() < 88)
                text += QByteArray(words[next() % wordCount]) + ' ';
            if (line == 20)
                content += "ET 0.93 0.95 1 rg 330 300 210 120 re f 0 g BT /F1 10 Tf 12 TL 72 460 Td\n";
            content += "(" + text.trimmed() + ") '\n";
        }
        content += "ET\n";
        for (int bar = 0; bar < 6; ++bar) {
            const int h = 20 + int(next() % 80);
            content += QByteArray::number(0.15 * bar) + " 0.4 " + QByteArray::number(0.9 - 0.12 * bar) + " rg " +
                       QByteArray::number(345 + 32 * bar) + " 310 22 " + QByteArray::number(h) + " re f\n";
        }
        content += "0 g 0.5 w 340 310 m 535 310 l S\n";
        content += "BT /F1 9 Tf 300 40 Td (" + QByteArray::number(i + 1) + ") Tj ET\n";
        object("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(6 + 2 * i) + " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return pdf.write(path);
}

// The benchmarks' own document as real files are written: writeTextDocument's pages rewritten by qpdf with object
// streams and compressed content streams (pdfTeX and most producers write so), which is what makes reading every
// page's dictionary cost an open something. False, said on out, when it cannot be written.
inline bool writeRealDocument(const QString &path, int pages, QTextStream &out)
{
    const QString plain = path + QStringLiteral(".plain.pdf");
    if (!writeTextDocument(plain, pages)) {
        out << "cannot write the benchmark document\n";
        return false;
    }
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"),
                                        QStringLiteral("--compress-streams=y"), plain, path});
    const bool ok = qpdf.waitForFinished(120000) && qpdf.exitStatus() == QProcess::NormalExit &&
                    qpdf.exitCode() == 0;
    QFile::remove(plain);
    if (!ok)
        out << "qpdf could not rewrite the benchmark document with object streams (scripts/bootstrap --bench)\n";
    return ok;
}

// Wall time of one run of program in ms, or -1 when it fails.
inline double timedRunMs(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The system environment with HOME and the XDG folders moved into dir (made there; the runtime folder private): a
// program started with it runs as on its first start.
inline QProcessEnvironment freshProfileEnvironment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QList<QPair<QString, QString>> folders = {{QStringLiteral("HOME"), QStringLiteral("home")},
                                                    {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("config")},
                                                    {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data")},
                                                    {QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("cache")},
                                                    {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime")}};
    for (const auto &folder : folders) {
        QDir().mkpath(dir.filePath(folder.second));
        env.insert(folder.first, dir.filePath(folder.second));
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

// Wall time in ms of one `mutool draw -q` with arguments, waited for to the end; -1 when it fails.
inline double mutoolDrawMs(const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), QStringList{QStringLiteral("draw"), QStringLiteral("-q")} + arguments);
    if (!mutool.waitForFinished(-1) || mutool.exitStatus() != QProcess::NormalExit || mutool.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The program built beside the benchmarks; empty (and said on out) when it is not built.
inline QString programPath(QTextStream &out)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/corvandell-pdf"));
    if (QFileInfo(program).isExecutable())
        return program;
    out << "build the program first: " << program << "\n";
    return QString();
}

// The value of "--name N" in args, removed from them; fallback when absent.
inline int takeOption(QStringList &args, const QString &name, int fallback)
{
    const int at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    const int value = args.at(at + 1).toInt();
    args.remove(at, 2);
    return value;
}

// Runs the event loop until done holds or ms run out; true when done holds. It sleeps until an event comes, and looks
// again every 5 ms for conditions that other threads change without posting one.
inline bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// The document a benchmark works on: the file given, or with "-" (or nothing) the benchmarks' own 1,600-page
// document (writeRealDocument) written into dir. Says which on out; empty when there is none.
inline QString benchDocument(const QString &given, const QTemporaryDir &dir, QTextStream &out)
{
    if (!given.isEmpty() && given != QStringLiteral("-")) {
        if (!QFileInfo(given).isReadable()) {
            out << "cannot read " << given << "\n";
            return QString();
        }
        out << "file: " << given << "\n";
        return QFileInfo(given).absoluteFilePath();
    }
    // BENCH_DOCUMENT_DIR keeps the generated document between runs (for profiling it outside the benchmark).
    const QString keepDir = qEnvironmentVariable("BENCH_DOCUMENT_DIR");
    const QString path = (keepDir.isEmpty() ? dir.path() : keepDir) + QStringLiteral("/generated-1600-objstm.pdf");
    if (!(keepDir.isEmpty() ? false : QFileInfo(path).isFile()) && !writeRealDocument(path, 1600, out))
        return QString();
    out << "file: generated, 1600 pages of text, rules and a chart each, one flat page tree, written with object "
           "streams and compressed streams (qpdf)\n";
    return path;
}

} // namespace bench
