// How much one change rebuilds: touches one source of view/ and then the controller's header, rebuilds the default
// targets after each, and prints the time and the executables relinked. The compiles themselves are mostly cache
// hits (ccache), so the figures are dominated by what the layering decides: which libraries and executables must
// be redone. Run it on a build that is up to date (it brings the build up to date first).
//   scripts/bench build
#include "benchutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

struct BuildRun
{
    double ms = 0;
    int relinked = 0;
    int compiled = 0;
    bool ok = false;
};

BuildRun build(const QString &buildDir)
{
    QProcess ninja;
    ninja.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    ninja.start(QStringLiteral("cmake"), {QStringLiteral("--build"), buildDir});
    ninja.waitForFinished(-1);
    BuildRun run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.ok = ninja.exitStatus() == QProcess::NormalExit && ninja.exitCode() == 0;
    const QString out = QString::fromUtf8(ninja.readAll());
    run.relinked = out.count(QRegularExpression(QStringLiteral("Linking CXX executable")));
    run.compiled = out.count(QRegularExpression(QStringLiteral("Building CXX object")));
    return run;
}

bool touch(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString source = QStringLiteral(BENCH_SOURCE_DIR);
    const QString buildDir = QStringLiteral(BENCH_BUILD_DIR);

    const BuildRun first = build(buildDir);
    if (!first.ok) {
        std::printf("the build does not succeed; nothing measured\n");
        return 1;
    }
    std::printf("build brought up to date (%d executables linked)\n", first.relinked);

    const struct
    {
        const char *label;
        const char *file;
    } changes[] = {
        {"one source of view/", "view/vyslider.cpp"},
        {"the controller's header", "document/docbusinesscontroller.h"},
    };
    for (const auto &change : changes) {
        QList<double> times;
        BuildRun last;
        for (int round = 0; round < 3; ++round) {
            if (!touch(source + QLatin1Char('/') + QLatin1String(change.file))) {
                std::printf("cannot touch %s\n", change.file);
                return 1;
            }
            last = build(buildDir);
            if (!last.ok) {
                std::printf("rebuild after touching %s failed\n", change.file);
                return 1;
            }
            times.append(last.ms);
        }
        std::printf("touch %-36s rebuild median %8.0f ms (min %6.0f), %3d compiled, %3d executables relinked\n",
                    change.file, bench::median(times), *std::min_element(times.begin(), times.end()),
                    last.compiled, last.relinked);
        std::printf("  (%s: includes the compiles, mostly cache hits, the library archives and the links)\n",
                    change.label);
    }
    return 0;
}
