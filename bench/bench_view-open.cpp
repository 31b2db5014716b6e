// Opening a document in the real program: from the start of its process to the first paint of page 1 with its
// rendered image, headless (offscreen) and with a fresh home and XDG folders each time, against mutool draw rendering
// page 1 at the same scale in colour without writing a file, from the start of its process to its exit.
//   bench_view-open [FILE|-] [--runs N]
// Without FILE (or with "-") it opens the benchmarks' own 1,600-page document. The program reports the paint through
// its benchmark hook (CORVANDELL_BENCH_EXIT_AFTER_FIRST_PAINT), a monotonic time, and quits. Rounds run the program
// and mutool back to back after a warm-up; the last line is "ratio <program/mutool>", the median of the rounds'
// ratios. Each round also runs a bare Qt widgets program linked against the same Qt libraries that paints one
// window (bench_barewindow), printed as a reference line: the floor any Qt program has against mutool.
#include "benchutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <time.h>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct ProgramRun
{
    double paintMs = -1; // process start to the first paint of page 1
    double exitMs = -1;  // process start to exit
    double scale = 0;
    QString image;
};

ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    ProgramRun run;
    QTemporaryDir profile;
    if (!profile.isValid())
        return run;
    QProcessEnvironment env = bench::freshProfileEnvironment(profile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVANDELL_BENCH_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 start = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    const qint64 exited = monotonicNs();
    static const QRegularExpression line(
        QStringLiteral("^first-paint monotonic-ns (\\d+)(?: scale ([0-9.eE+-]+) image (\\d+x\\d+))?$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(process.readAllStandardOutput()));
    if (!match.hasMatch())
        return run;
    run.paintMs = double(match.captured(1).toLongLong() - start) / 1e6;
    run.exitMs = double(exited - start) / 1e6;
    run.scale = match.captured(2).toDouble();
    run.image = match.captured(3);
    return run;
}

double runMutool(const QString &file, double dpi)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 start = monotonicNs();
    process.start(QStringLiteral("mutool"),
                  {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
                   QStringLiteral("-F"), QStringLiteral("ppm"), QStringLiteral("-o"), QStringLiteral("/dev/null"), file,
                   QStringLiteral("1")});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(monotonicNs() - start) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int runs = bench::takeOption(args, QStringLiteral("--runs"), 5);
    const QString program = bench::programPath(out);
    if (program.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString file = bench::benchDocument(args.value(0), dir, out);
    if (file.isEmpty() || runs < 1)
        return 1;

    const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_barewindow"));
    if (!QFileInfo(bare).isExecutable()) {
        out << "build the reference first: " << bare << "\n";
        return 1;
    }

    QList<double> ours, exits, peer, floor;
    ProgramRun last;
    for (int round = 0; round <= runs; ++round) {
        const ProgramRun run = runProgram(program, QStringList{file});
        if (run.paintMs < 0) {
            out << "the program did not report painting page 1\n";
            return 1;
        }
        // 72 dpi is scale 1.
        const double mutool = runMutool(file, 72.0 * run.scale);
        if (mutool < 0) {
            out << "mutool failed\n";
            return 1;
        }
        const ProgramRun reference = runProgram(bare, QStringList());
        if (reference.paintMs < 0) {
            out << "the bare Qt program did not report its paint\n";
            return 1;
        }
        last = run;
        if (round == 0) // warm-up: file cache, libraries, fonts
            continue;
        ours << run.paintMs;
        exits << run.exitMs;
        peer << mutool;
        floor << reference.paintMs;
    }

    out << "page 1 at render scale " << last.scale << " (" << QString::number(72.0 * last.scale, 'f', 1) << " dpi), "
        << runs << " rounds after a warm-up\n";
    out << "program: process start, fresh profile, window, open, page 1's image (" << last.image
        << " pixels, the part on screen) rendered and painted; offscreen\n";
    out << "mutool draw -F ppm -o /dev/null: process start, open, whole page 1 rendered in colour, exit\n";
    out << "program to first paint " << bench::minMedian(ours) << " (to exit " << bench::minMedian(exits) << ")\n";
    out << "mutool                 " << bench::minMedian(peer) << "\n";
    out << "reference, not in the ratio: a bare Qt widgets program linked against the same Qt libraries, process "
           "start to its one 1400 x 800 window painted, same environment: "
        << bench::minMedian(floor) << " (" << QString::number(bench::median(floor) / bench::median(peer), 'f', 2)
        << "x mutool)\n";
    out << "ratio " << QString::number(bench::medianRatio(ours, peer), 'f', 3) << "\n";
    return 0;
}
