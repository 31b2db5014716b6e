// Opening a document in the real program: from the start of its process to the first paint of page 1 with its
// rendered image, headless (offscreen, or on an X display) and with a fresh home and XDG folders each time, against
// mutool draw rendering page 1 at the same scale in colour without writing a file, from the start of its process to
// its exit. Both sides' pixel counts are printed: the program renders the part of page 1 on screen, mutool all of it.
//   bench_view-open [FILE|-] [--runs N] [--platform offscreen|xcb]
// Without FILE (or with "-") it opens the benchmarks' own 1,600-page document. The program reports the paint through
// its benchmark hook (CORVANDELL_BENCH_EXIT_AFTER_FIRST_PAINT), a monotonic time, and quits. Rounds run the program
// and mutool back to back after a warm-up; the last line is "ratio <program/mutool>", the median of the rounds'
// ratios. Each round also runs a bare Qt widgets program linked against the same Qt libraries that paints one
// window (bench_barewindow), printed as a reference line: the floor any Qt program has against mutool. The program
// also reports its steps on the way (CORVANDELL_BENCH_PHASES), printed as medians from process start, and each side's
// count of pages first touched (minor faults) from its start to its exit is printed beside. With
// --platform xcb both Qt programs show on the X display of DISPLAY (an Xvfb) instead of offscreen.
#include "benchutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <time.h>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Pages the children waited for so far touched for the first time (minor faults). Each side runs alone, so the
// difference over one run is that process's. A first touch is one of the larger costs of a start, more so in a
// virtual machine that maps guest pages on their first use.
long childFaults()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt;
}

struct ProgramRun
{
    double paintMs = -1; // process start to the first paint of page 1
    double exitMs = -1;  // process start to exit
    double faults = 0;   // minor faults, process start to exit
    double scale = 0;
    QString image;
    QList<QPair<QString, double>> phases; // step, ms from process start, in the order reported
};

QString &platformName()
{
    static QString name = QStringLiteral("offscreen");
    return name;
}

ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    ProgramRun run;
    QTemporaryDir profile;
    if (!profile.isValid())
        return run;
    QProcessEnvironment env = bench::freshProfileEnvironment(profile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platformName());
    env.insert(QStringLiteral("CORVANDELL_BENCH_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("CORVANDELL_BENCH_PHASES"), QStringLiteral("1"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    const long faultsBefore = childFaults();
    const qint64 start = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    const qint64 exited = monotonicNs();
    run.faults = double(childFaults() - faultsBefore);
    static const QRegularExpression line(
        QStringLiteral("^first-paint monotonic-ns (\\d+)(?: scale ([0-9.eE+-]+) image (\\d+x\\d+))?$"),
        QRegularExpression::MultilineOption);
    const QString output = QString::fromLatin1(process.readAllStandardOutput());
    const QRegularExpressionMatch match = line.match(output);
    if (!match.hasMatch())
        return run;
    static const QRegularExpression phase(QStringLiteral("^phase (\\S+) monotonic-ns (\\d+)$"),
                                          QRegularExpression::MultilineOption);
    for (auto it = phase.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch step = it.next();
        run.phases.append({step.captured(1), double(step.captured(2).toLongLong() - start) / 1e6});
    }
    run.paintMs = double(match.captured(1).toLongLong() - start) / 1e6;
    run.exitMs = double(exited - start) / 1e6;
    run.scale = match.captured(2).toDouble();
    run.image = match.captured(3);
    return run;
}

double runMutool(const QString &file, double dpi, double *faults)
{
    const long faultsBefore = childFaults();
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
    const double ms = double(monotonicNs() - start) / 1e6;
    *faults = double(childFaults() - faultsBefore);
    return ms;
}

// "W x H" of mutool's page 1 at dpi (its PPM header), untimed; empty when mutool fails.
QString mutoolPixels(const QString &file, double dpi, const QString &ppm)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("mutool"),
                  {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
                   QStringLiteral("-F"), QStringLiteral("ppm"), QStringLiteral("-o"), ppm, file, QStringLiteral("1")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QString();
    QFile image(ppm);
    if (!image.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> header = image.read(64).simplified().split(' ');
    return header.size() >= 3 ? QString::fromLatin1(header.at(1) + "x" + header.at(2)) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int runs = bench::takeOption(args, QStringLiteral("--runs"), 5);
    const int platformAt = args.indexOf(QStringLiteral("--platform"));
    if (platformAt >= 0 && platformAt + 1 < args.size()) {
        platformName() = args.at(platformAt + 1);
        args.remove(platformAt, 2);
    }
    const QString program = bench::programPath(out);
    if (program.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString file = bench::benchDocument(args.value(0), dir, out);
    if (file.isEmpty() || runs < 1)
        return 1;
    // The offscreen platform's own screen is 800x600, smaller than the window's first size, which then yields to
    // it: both Qt programs get a desktop-sized screen, so the window paints what it paints on a desktop.
    QString platformShown = platformName();
    if (platformName() == QStringLiteral("offscreen")) {
        QFile screen(dir.filePath(QStringLiteral("screen.json")));
        if (!screen.open(QIODevice::WriteOnly)
            || screen.write(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   < 0)
            return 1;
        screen.close();
        platformName() = QStringLiteral("offscreen:configfile=") + screen.fileName();
        platformShown = QStringLiteral("offscreen, one 1920x1080 screen");
    }

    const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_barewindow"));
    if (!QFileInfo(bare).isExecutable()) {
        out << "build the reference first: " << bare << "\n";
        return 1;
    }

    QList<double> ours, exits, peer, floor;
    QList<double> oursFaults, peerFaults, floorFaults;
    QStringList phaseOrder;
    QMap<QString, QList<double>> phaseMs;
    ProgramRun last;
    for (int round = 0; round <= runs; ++round) {
        const ProgramRun run = runProgram(program, QStringList{file});
        if (run.paintMs < 0) {
            out << "the program did not report painting page 1\n";
            return 1;
        }
        // 72 dpi is scale 1.
        double mutoolFaults = 0;
        const double mutool = runMutool(file, 72.0 * run.scale, &mutoolFaults);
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
        for (const auto &step : run.phases) {
            if (!phaseOrder.contains(step.first))
                phaseOrder << step.first;
            phaseMs[step.first] << step.second;
        }
        exits << run.exitMs;
        peer << mutool;
        floor << reference.paintMs;
        oursFaults << run.faults;
        peerFaults << mutoolFaults;
        floorFaults << reference.faults;
    }

    out << "page 1 at render scale " << last.scale << " (" << QString::number(72.0 * last.scale, 'f', 1) << " dpi), "
        << runs << " rounds after a warm-up\n";
    out << "program: process start, fresh profile, window, open, page 1's image (" << last.image
        << " pixels, the part on screen) rendered and painted; " << platformShown << "\n";
    out << "mutool draw -F ppm -o /dev/null: process start, open, whole page 1 rendered in colour ("
        << mutoolPixels(file, 72.0 * last.scale, dir.filePath(QStringLiteral("page1.ppm"))) << " pixels), exit\n";
    out << "program to first paint " << bench::minMedian(ours) << " (to exit " << bench::minMedian(exits) << ")\n";
    out << "mutool                 " << bench::minMedian(peer) << "\n";
    out << "reference, not in the ratio: a bare Qt widgets program linked against the same Qt libraries, process "
           "start to its one 1400 x 800 window painted, same environment: "
        << bench::minMedian(floor) << " (" << QString::number(bench::median(floor) / bench::median(peer), 'f', 2)
        << "x mutool)\n";
    out << "pages first touched (minor faults, median), process start to exit: program "
        << QString::number(bench::median(oursFaults), 'f', 0) << " (it exits after the work left for after the paint), "
        << "bare Qt program " << QString::number(bench::median(floorFaults), 'f', 0) << ", mutool "
        << QString::number(bench::median(peerFaults), 'f', 0) << "\n";
    out << "program steps, median ms from process start:";
    for (const QString &name : std::as_const(phaseOrder))
        out << " " << name << " " << QString::number(bench::median(phaseMs.value(name)), 'f', 1) << ";";
    out << " first paint " << QString::number(bench::median(ours), 'f', 1) << "\n";
    out << "ratio " << QString::number(bench::medianRatio(ours, peer), 'f', 3) << "\n";
    return 0;
}
