// Downloading one file from the object store over loopback: FileDownload in segmented mode (a HEAD, then 5 MiB
// ranges side by side through the request thread, each streamed into its place in the file) against curl fetching
// the same file into a file with one GET. The store is the test fake in a process of its own, the same for both.
// Each round runs ours then curl, after one warm-up of each; every output is compared with the source (not timed).
// Peak resident memory of this process over its idle state is printed for our side. The default mode (one range,
// one GET) is timed in the same rounds and printed for reference.
//   bench_download [MEGABYTES] [--runs N]
// The last line is "ratio <ours/curl>", the median of the rounds' ratios.
#include "app/singleton.h"
#include "services/network/filedownload.h"
#include "services/network/requestmanager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include "benchutil.h"

namespace {

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

bool writeSource(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(11);
    for (qint64 done = 0; done < bytes; done += block.size()) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), qMin<qint64>(block.size(), bytes - done)) < 0)
            return false;
    }
    return true;
}

// Milliseconds, or -1 when it did not succeed.
double ours(const QString &url, const QString &dir, bool segmented)
{
    const QString target = dir + QStringLiteral("/ours.bin");
    QFile::remove(target);
    FileDownload download(false);
    download.setSegmentDownload(segmented);
    QEventLoop loop;
    int status = -1;
    QObject::connect(&download, &FileDownload::progress, &loop, [&](int s, int) {
        if (s != FileDownload::Downloading) {
            status = s;
            loop.quit();
        }
    });
    QElapsedTimer clock;
    clock.start();
    download.start(url, dir + QStringLiteral("/ours.ini"), target);
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return status == FileDownload::DownloadSuccess ? ms : -1;
}

double curl(const QString &url, const QString &dir)
{
    const QString target = dir + QStringLiteral("/curl.bin");
    QFile::remove(target);
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("curl"),
                  {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), target, url});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

// curl's process start and library load alone (`curl --version`): ours runs in this process, so the ratio's
// peer is curl's download less this.
double curlStart()
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("curl"), {QStringLiteral("--version")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    qint64 megabytes = 100;
    int runs = 5;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = args.at(++i).toInt();
        else
            megabytes = args.at(i).toLongLong();
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("object.bin"));
    if (!dir.isValid() || !writeSource(source, megabytes * 1024 * 1024)) {
        out << "cannot write the source file\n";
        return 1;
    }
    const QByteArray digest = sha256Of(source);

    QProcess store;
    store.start(QStringLiteral(FAKE_OBJECTSTORE), {source});
    if (!store.waitForReadyRead(10000)) {
        out << "object store fake did not start\n";
        return 1;
    }
    const QByteArray line = store.readLine().trimmed();
    const QString url = QStringLiteral("http://127.0.0.1:%1/bucket/object.bin").arg(QString::fromLatin1(line.mid(5)));

    out << "download of " << megabytes << " MB from the object-store fake (own process) on 127.0.0.1, http\n"
        << "ours: FileDownload, segmented (HEAD, then 5 MiB ranges in parallel, streamed to their offsets)\n"
        << "peer: curl -s -f -o FILE URL (one GET), less its process start (curl --version, timed each round)\n";

    Singleton<RequestManager>::instance();
    const qint64 idleKb = bench::rssKb();
    bench::resetPeakRss();
    bool same = ours(url, dir.path(), true) > 0 && ours(url, dir.path(), false) > 0 &&
                sha256Of(dir.filePath(QStringLiteral("ours.bin"))) == digest;
    same = same && curl(url, dir.path()) > 0 && sha256Of(dir.filePath(QStringLiteral("curl.bin"))) == digest;
    QList<double> oursMs;
    QList<double> singleMs;
    QList<double> peerMs;
    QList<double> startMs;
    for (int round = 0; round < runs && same; ++round) {
        const double a = ours(url, dir.path(), true);
        same = a > 0 && sha256Of(dir.filePath(QStringLiteral("ours.bin"))) == digest;
        const double single = ours(url, dir.path(), false);
        same = same && single > 0 && sha256Of(dir.filePath(QStringLiteral("ours.bin"))) == digest;
        singleMs.append(single);
        const double b = curl(url, dir.path());
        same = same && b > 0 && sha256Of(dir.filePath(QStringLiteral("curl.bin"))) == digest;
        const double start = curlStart();
        same = same && start > 0;
        oursMs.append(a);
        peerMs.append(qMax(1.0, b - start));
        startMs.append(start);
    }
    const qint64 peakKb = bench::peakRssKb();
    Singleton<RequestManager>::instance()->release();
    store.kill();
    store.waitForFinished();
    if (!same) {
        out << "a download failed or differs from the source\n";
        return 1;
    }
    out << "ours: " << bench::minMedian(oursMs) << "\n";
    out << "curl less its process start: " << bench::minMedian(peerMs) << " (process start alone "
        << bench::minMedian(startMs) << ")\n";
    out << "for reference, ours in the default mode (one range, one GET): " << bench::minMedian(singleMs) << ", ratio "
        << QString::number(bench::medianRatio(singleMs, peerMs), 'f', 3) << "\n";
    out << "peak resident memory over idle (ours): " << (peakKb - idleKb) / 1024 << " MB\n";
    out << "ratio " << QString::number(bench::medianRatio(oursMs, peerMs), 'f', 3) << "\n";
    return 0;
}
