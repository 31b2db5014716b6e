// Saving a document after one small change (its title and modification date) as the program saves in place: the
// change appended to the original (an incremental save) in a locked file beside the working copy, flushed to disk
// and renamed over it. The peer is mutool doing the same change and an incremental save into a new file (a `mutool
// run` script), timed by the script's own clock from open to saved, so neither side counts a process start. mutool
// does not flush its file to disk, so the benchmark fsyncs its output right after and adds that time: both sides
// then write durably, which is the headline pair.
// The engine layer alone (the same change and save without the program's working-copy bookkeeping) and qpdf's full
// rewrite of the file are printed for reference.
//   bench_save [FILE|-] [--runs N]
// Without FILE (or with "-") it saves the benchmarks' own 1,600-page document. Rounds run every side back to back
// after a warm-up; the last line is "ratio <ours/mutool with fsync>", the median of the rounds' ratios.
#include "app/pdfcommon.h"
#include "document/pdfdocument.h"

#include <pdfengine/documentsave.h>
#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include "benchutil.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Prints the milliseconds from before the open to after the save (its clock counts whole milliseconds).
const char kScript[] = R"(var start = Date.now();
var doc = new PDFDocument(scriptArgs[0]);
var info = doc.getTrailer().get("Info");
if (!info || !info.isDictionary()) {
    info = doc.addObject(doc.newDictionary());
    doc.getTrailer().put("Info", info);
}
info.put("Title", doc.newString(scriptArgs[2]));
info.put("ModDate", doc.newString(scriptArgs[3]));
doc.save(scriptArgs[1], "incremental");
print(Date.now() - start);
)";

// Milliseconds from the start of the process to its exit; -1 when it failed. What it printed goes to output.
double timedProcess(const QString &program, const QStringList &arguments, QString *error = nullptr,
                    QByteArray *output = nullptr)
{
    QProcess process;
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 3) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAllStandardError());
        return -1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (output)
        *output = process.readAllStandardOutput();
    return ms;
}

// Milliseconds an fsync of the file takes; -1 when it failed.
double timedFsync(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    QElapsedTimer timer;
    timer.start();
    const bool ok = ::fsync(fd) == 0;
    const double ms = timer.nsecsElapsed() / 1e6;
    ::close(fd);
    return ok ? ms : -1;
}

// The engine layer alone: open, the same change, an incremental save to target. Milliseconds; -1 when it failed.
double engineSave(const QString &source, const QString &target, const QByteArray &title, const QByteArray &modDate)
{
    QElapsedTimer timer;
    timer.start();
    IDocument *doc = VYX_CreateDocument();
    IDocumentSave *saver = VYX_CreateDocumentSave();
    const bool ok = doc && saver && doc->open(QFile::encodeName(source).constData(), 0) == VYX_OPEN_OK &&
                    doc->setTitle(title.constData()) && doc->setModDate(modDate.constData()) &&
                    saver->init(doc, VYX_SAVE_INCREMENTAL | VYX_SAVE_COMPRESS) &&
                    saver->save(target.toUtf8().constData(), nullptr, nullptr) == 1;
    const double ms = timer.nsecsElapsed() / 1e6;
    if (saver)
        saver->release();
    VYX_ReleaseDocument(doc);
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int runs = bench::takeOption(args, QStringLiteral("--runs"), 5);
    if (!VYX_Init()) {
        out << "engine not available\n";
        return 1;
    }
    QTemporaryDir dir;
    const QString file = bench::benchDocument(args.value(0), dir, out);
    if (file.isEmpty() || runs < 1)
        return 1;
    // The user's file is never written: the save goes to the working copy, as an in-place save does.
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    const QString script = dir.filePath(QStringLiteral("save.js"));
    const QString peerOut = dir.filePath(QStringLiteral("mutool-out.pdf"));
    const QString engineOut = dir.filePath(QStringLiteral("engine-out.pdf"));
    const QString qpdfOut = dir.filePath(QStringLiteral("qpdf-out.pdf"));
    QFile scriptFile(script);
    if (!QFile::copy(file, source) || !scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(kScript) < 0) {
        out << "cannot prepare the files\n";
        return 1;
    }
    scriptFile.close();
    QDir().mkpath(PdfCommon::TempDir());
    const QString workingCopy = PdfCommon::PrefixFilePath(source, PdfCommon::SavePrefix);
    const qint64 sourceSize = QFileInfo(source).size();

    QList<double> ours, oursSave, engine, peer, peerFlushed, peerGross, qpdf;
    qint64 oursSize = 0, engineSize = 0, peerSize = 0;
    int pages = 0;
    for (int round = 0; round <= runs; ++round) {
        const QByteArray title = QByteArray("bench round ") + QByteArray::number(round);
        QFile::remove(workingCopy);
        QElapsedTimer timer;
        timer.start();
        PDFDocument document(nullptr);
        if (document.open(source, QString()) != OpenResult::Opened) {
            out << "cannot open " << file << "\n";
            return 1;
        }
        pages = document.pageCount();
        PdfDocInfo info;
        info.filePath = source;
        document.setDocInfo(info);
        // The save sets the modification date.
        document.handle()->setTitle(title.constData());
        QElapsedTimer saveTimer;
        saveTimer.start();
        QString errorText;
        int errorCode = 0;
        const SaveResult result = document.save(errorText, errorCode, VYX_SAVE_INCREMENTAL | VYX_SAVE_COMPRESS);
        const double saveMs = saveTimer.nsecsElapsed() / 1e6;
        const double oursMs = timer.nsecsElapsed() / 1e6;
        document.release();
        if (result != SaveResult::Saved) {
            out << "save failed: " << errorText << "\n";
            return 1;
        }
        oursSize = QFileInfo(workingCopy).size();

        QFile::remove(engineOut);
        // The date the program's save wrote, in its form, so that every side appends as many bytes.
        const QByteArray modDate = PdfCommon::DateTimeAppToPdf(QDateTime::currentDateTime());
        const double engineMs = engineSave(source, engineOut, title, modDate);
        engineSize = QFileInfo(engineOut).size();

        QFile::remove(peerOut);
        QString error;
        QByteArray printed;
        const double gross = timedProcess(
            QStringLiteral("mutool"),
            {QStringLiteral("run"), script, source, peerOut, QString::fromLatin1(title), QString::fromLatin1(modDate)},
            &error, &printed);
        bool clocked = false;
        const double peerMs = printed.trimmed().toDouble(&clocked);
        const double flushMs = timedFsync(peerOut);
        peerSize = QFileInfo(peerOut).size();
        const double rewrite = timedProcess(QStringLiteral("qpdf"), {source, qpdfOut}, &error);
        if (engineMs < 0 || gross < 0 || !clocked || flushMs < 0 || rewrite < 0 || peerSize <= sourceSize) {
            out << "a side failed: " << error << "\n";
            return 1;
        }
        if (round == 0) // warm-up: file cache, libraries
            continue;
        ours << oursMs;
        oursSave << saveMs;
        engine << engineMs;
        // The script's clock counts whole milliseconds.
        peer << qMax(0.5, peerMs);
        peerFlushed << qMax(0.5, peerMs) + flushMs;
        peerGross << gross;
        qpdf << rewrite;
    }
    QFile::remove(workingCopy);

    out << "pages " << pages << ", " << sourceSize << " bytes, " << runs << " rounds after a warm-up\n";
    out << "update appended (bytes): ours " << oursSize - sourceSize << ", engine layer " << engineSize - sourceSize
        << ", mutool " << peerSize - sourceSize << "\n";
    out << "ours: in process, no process start; open, change, save (the change appended to a copy of the original "
           "in a locked file, fsync, rename; the working-copy map updated): "
        << bench::minMedian(ours) << " (the save alone " << bench::minMedian(oursSave) << ")\n";
    out << "ours, engine layer alone: open, change, the same save without the working-copy map: "
        << bench::minMedian(engine) << "\n";
    out << "mutool run: its own clock, no process start; open, change, incremental save into a new file, no fsync: "
        << bench::minMedian(peer) << " (whole process " << bench::minMedian(peerGross) << ")\n";
    out << "mutool with an fsync of its output (ours flushes, mutool does not): " << bench::minMedian(peerFlushed)
        << "\n";
    out << "qpdf rewrite of the whole file, process start included: " << bench::minMedian(qpdf) << "\n";
    out << "ratio against mutool without its fsync (not like for like: ours flushes): "
        << QString::number(bench::medianRatio(ours, peer), 'f', 3)
        << "; engine layer alone against mutool with fsync: "
        << QString::number(bench::medianRatio(engine, peerFlushed), 'f', 3) << "\n";
    out << "ratio " << QString::number(bench::medianRatio(ours, peerFlushed), 'f', 3)
        << "  (ours against mutool with its output fsynced: both open, change, append and flush)\n";
    VYX_UnInit();
    return 0;
}
