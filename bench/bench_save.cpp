// Saving a document after one small change (its title and modification date) as the program saves in place: the
// original copied into a new file of the working copy, the change appended (an incremental save), flushed and
// renamed. The peer is mutool doing the same: a `mutool run` script opens the file, makes the same change and saves
// incrementally into a new file, which MuPDF also makes by copying the original and appending the change. qpdf's
// full rewrite of the file is printed for reference.
//   bench_save [FILE|-] [--runs N]
// Without FILE (or with "-") it saves the benchmarks' own 1,600-page document. Both sides are timed over open,
// change and save; mutool's process start (an empty script, run just before and just after, the mean of the two) is
// taken off its time. Rounds run ours and mutool back to back after a warm-up; the last line is
// "ratio <ours/mutool>", the median of the rounds' ratios.
#include "app/pdfcommon.h"
#include "document/pdfdocument.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include "benchutil.h"

namespace {

const char kScript[] = R"(var doc = new PDFDocument(scriptArgs[0]);
var info = doc.getTrailer().get("Info");
if (!info || !info.isDictionary()) {
    info = doc.addObject(doc.newDictionary());
    doc.getTrailer().put("Info", info);
}
info.put("Title", doc.newString(scriptArgs[2]));
info.put("ModDate", doc.newString(scriptArgs[3]));
doc.save(scriptArgs[1], "incremental");
)";

// Milliseconds from the start of the process to its exit; -1 when it failed.
double timedProcess(const QString &program, const QStringList &arguments, QString *error = nullptr)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 3) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAllStandardError());
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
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
    const QString empty = dir.filePath(QStringLiteral("empty.js"));
    const QString peerOut = dir.filePath(QStringLiteral("mutool-out.pdf"));
    const QString qpdfOut = dir.filePath(QStringLiteral("qpdf-out.pdf"));
    QFile scriptFile(script);
    QFile emptyFile(empty);
    if (!QFile::copy(file, source) || !scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(kScript) < 0 ||
        !emptyFile.open(QIODevice::WriteOnly)) {
        out << "cannot prepare the files\n";
        return 1;
    }
    scriptFile.close();
    emptyFile.close();
    QDir().mkpath(PdfCommon::TempDir());

    QList<double> ours, oursSave, peer, peerGross, peerStart, qpdf;
    int pages = 0;
    for (int round = 0; round <= runs; ++round) {
        const QByteArray title = QByteArray("bench round ") + QByteArray::number(round);
        QFile::remove(PdfCommon::PrefixFilePath(source, PdfCommon::SavePrefix));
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
        document.handle()->setTitle(title.constData());
        QElapsedTimer saveTimer;
        saveTimer.start();
        QString errorText;
        int errorCode = 0;
        const SaveResult result = document.save(errorText, errorCode, 14);
        const double saveMs = saveTimer.nsecsElapsed() / 1e6;
        const double oursMs = timer.nsecsElapsed() / 1e6;
        document.release();
        if (result != SaveResult::Saved) {
            out << "save failed: " << errorText << "\n";
            return 1;
        }

        QFile::remove(peerOut);
        QString error;
        const double startBefore = timedProcess(QStringLiteral("mutool"), {QStringLiteral("run"), empty});
        const double gross = timedProcess(QStringLiteral("mutool"),
                                          {QStringLiteral("run"), script, source, peerOut, QString::fromLatin1(title),
                                           QStringLiteral("D:20240101000000Z")},
                                          &error);
        // mutool's start-up, taken on both sides of its run: the mean of the two is taken off.
        const double startAfter = timedProcess(QStringLiteral("mutool"), {QStringLiteral("run"), empty});
        const double start = startBefore < 0 || startAfter < 0 ? -1 : (startBefore + startAfter) / 2;
        const double rewrite = timedProcess(QStringLiteral("qpdf"), {source, qpdfOut}, &error);
        if (gross < 0 || start < 0 || rewrite < 0 || QFileInfo(peerOut).size() <= QFileInfo(source).size()) {
            out << "peer failed: " << error << "\n";
            return 1;
        }
        if (round == 0) // warm-up: file cache, libraries
            continue;
        ours << oursMs;
        oursSave << saveMs;
        peerGross << gross;
        peerStart << start;
        peer << qMax(0.1, gross - start);
        qpdf << rewrite;
    }
    QFile::remove(PdfCommon::PrefixFilePath(source, PdfCommon::SavePrefix));

    out << "pages " << pages << ", " << QFileInfo(source).size() << " bytes, " << runs << " rounds after a warm-up\n";
    out << "ours: open, change, save (original copied, change appended, flushed to disk, renamed), in process: "
        << bench::minMedian(ours) << " (the save alone " << bench::minMedian(oursSave) << ")\n";
    out << "mutool run: open, change, incremental save into a new file (original copied, change appended): "
        << bench::minMedian(peer) << " (with its process start " << bench::minMedian(peerGross) << ", start alone "
        << bench::minMedian(peerStart) << ")\n";
    out << "qpdf rewrite of the whole file, process start included: " << bench::minMedian(qpdf) << "\n";
    out << "ratio " << QString::number(bench::medianRatio(ours, peer), 'f', 3) << "\n";
    VYX_UnInit();
    return 0;
}
