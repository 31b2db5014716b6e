// Uploading one file to the object store over loopback: TransportController::uploadFile (record prepared and
// saved, 8 MiB parts each read once for its MD5 and CRC-64 and streamed from the file, signed, checked against the
// store's ETag and CRC-64, then the completion) against curl sending the same file with one signed plain PUT
// (`curl -sS -T FILE -H 'Expect:'`). The store is the test fake in a process of its own, the same for both; it
// checks signatures and computes MD5 and CRC-64 of what arrives on either side, and keeps a completed multipart
// upload's parts as the object without copying them. Each round runs ours then curl,
// after one warm-up of each; the stored object is compared with the source after every run (not timed).
// Peak resident memory of this process over its idle state is printed for our side.
//   bench_cloud-upload [MEGABYTES] [--runs N]
// The last line is "ratio <ours/curl>", the median of the rounds' ratios.
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "cloud/cloudpredefine.h"
#include "cloud/transportcontroller.h"

#include <keychain/secretstore.h>
#include <objectstore/objectstoreclient.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

#include "benchutil.h"

namespace {

const QString kBucket = QStringLiteral("bench-bucket");
const QString kKeyId = QStringLiteral("bench-key");
const QString kSecret = QStringLiteral("bench-secret");

QByteArray sha256Of(const QStringList &paths)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return QByteArray();
    }
    return hash.result();
}

QByteArray sha256Of(const QString &path)
{
    return sha256Of(QStringList{path});
}

// The part files of a multipart object, in order, from the store's list of them.
QStringList partsOf(const QString &listPath)
{
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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

// The newest file of the store's folder whose name starts with prefix: the object just stored.
QString newestStored(const QString &storeDir, const QString &prefix)
{
    const QFileInfoList files = QDir(storeDir).entryInfoList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().filePath();
}

double ours(const QString &endpoint, const QString &source, const QByteArray &digest, const QString &storeDir)
{
    OssUploadParam record;
    record.fileInfo.fileId = QStringLiteral("bench1");
    record.fileInfo.fileCloudPath = QStringLiteral("/bench/");
    record.fileInfo.fileShowName = QStringLiteral("ours.bin");
    record.fileInfo.localProp.filePath = source;
    record.fileCopyPath = source;
    record.accessKeyId = kKeyId;
    record.accessKeySecret = kSecret;
    record.endpoint = endpoint;
    record.bucketName = kBucket;
    TransportController controller;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&controller, &TransportController::ossUploadResult, &loop, [&](bool done, const OssUploadParam &) {
        ok = done;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    controller.uploadFile(record);
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!ok || sha256Of(partsOf(newestStored(storeDir, QStringLiteral("parts-")))) != digest)
        return -1;
    return ms;
}

double curl(const QString &endpoint, const QString &source, const QByteArray &digest, const QString &storeDir)
{
    const QString key = QStringLiteral("bench/curl.bin");
    const QByteArray date =
        QLocale::c()
            .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
            .toLatin1();
    const QByteArray type = "application/octet-stream";
    const QByteArray authorization = objectstore::ObjectStoreClient::authorization(
        kKeyId, kSecret,
        objectstore::ObjectStoreClient::stringToSign("PUT", QByteArray(), type, date, kBucket, key, {}));
    const QString url = objectstore::ObjectStoreClient::requestUrl(endpoint, kBucket, key, {}).toString();
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("curl"),
                  {QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                   QStringLiteral("-T"), source, QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-H"),
                   QStringLiteral("Date: ") + QString::fromLatin1(date), QStringLiteral("-H"),
                   QStringLiteral("Content-Type: ") + QString::fromLatin1(type), QStringLiteral("-H"),
                   QStringLiteral("Authorization: ") + QString::fromLatin1(authorization), url});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (sha256Of(newestStored(storeDir, QStringLiteral("body-"))) != digest)
        return -1;
    return ms;
}

// CPU time (user and system) the process has used so far, from /proc.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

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
    // Credentials of the benchmark's records stay in memory.
    PdfCommon::setSecretStoreFactory(
        [](const QString &) { return std::make_unique<vyxkeychain::MemorySecretStore>(); });
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    qint64 megabytes = 200;
    int runs = 5;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = args.at(++i).toInt();
        else
            megabytes = args.at(i).toLongLong();
    }
    QTemporaryDir dir;
    QTemporaryDir storeDir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    if (!dir.isValid() || !storeDir.isValid() || !writeSource(source, megabytes * 1024 * 1024)) {
        out << "cannot write the source file\n";
        return 1;
    }
    const QByteArray digest = sha256Of(source);
    QDir(CloudPredefine::workSpaceDir()).removeRecursively();

    QProcess store;
    store.start(QStringLiteral(FAKE_OBJECTSTORE), {QStringLiteral("--uploads"), storeDir.path()});
    if (!store.waitForReadyRead(10000)) {
        out << "object store fake did not start\n";
        return 1;
    }
    const QString endpoint =
        QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(store.readLine().trimmed().mid(5)));

    out << "upload of " << megabytes << " MB to the object-store fake (own process) on 127.0.0.1, http\n"
        << "ours: TransportController::uploadFile: record prepared and saved, 8 MiB parts each hashed (MD5, CRC-64)\n"
        << "      and streamed from the file, three at a time, ETag and CRC-64 checked, record saved per part, "
           "completion checked\n"
        << "peer: curl -sS -f -T FILE -H 'Expect:' with a signed plain PUT, less its process start\n"
        << "the store hashes what arrives on both sides and stores it; it keeps a completed upload's parts as the "
           "object\n"
        << "(completing copies nothing, as in an object store)\n";

    const qint64 idleKb = bench::rssKb();
    bench::resetPeakRss();
    bool same =
        ours(endpoint, source, digest, storeDir.path()) > 0 && curl(endpoint, source, digest, storeDir.path()) > 0;
    QList<double> oursMs;
    QList<double> peerMs;
    QList<double> startMs;
    QList<double> storeOursMs;
    QList<double> storePeerMs;
    for (int round = 0; round < runs && same; ++round) {
        const double cpu0 = processCpuMs(store.processId());
        const double a = ours(endpoint, source, digest, storeDir.path());
        const double cpu1 = processCpuMs(store.processId());
        const double b = curl(endpoint, source, digest, storeDir.path());
        storeOursMs.append(cpu1 - cpu0);
        storePeerMs.append(processCpuMs(store.processId()) - cpu1);
        const double start = curlStart();
        same = a > 0 && b > 0 && start > 0;
        oursMs.append(a);
        peerMs.append(qMax(1.0, b - start));
        startMs.append(start);
    }
    const qint64 peakKb = bench::peakRssKb();
    store.kill();
    store.waitForFinished();
    if (!same) {
        out << "an upload failed or differs from the source\n";
        return 1;
    }
    out << "ours: " << bench::minMedian(oursMs) << "\n";
    out << "curl less its process start: " << bench::minMedian(peerMs) << " (process start alone "
        << bench::minMedian(startMs) << ")\n";
    out << "store's CPU time during ours: " << bench::minMedian(storeOursMs)
        << ", during curl: " << bench::minMedian(storePeerMs) << "\n";
    out << "peak resident memory over idle (ours): " << (peakKb - idleKb) / 1024 << " MB\n";
    out << "ratio " << QString::number(bench::medianRatio(oursMs, peerMs), 'f', 3) << "\n";
    return 0;
}
