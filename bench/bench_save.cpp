// In-place save of a document after one small change (its title), written into the working copy as the program
// does, against qpdf rewriting the same file in the same run. Prints the medians and, last, "ratio <ours/qpdf>".
//   bench_save FILE [ROUNDS]   without FILE a 1,600-page document is made first.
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

#include <algorithm>

#include "benchutil.h"

using bench::median;

namespace {

// A document of blank pages written whole, for runs without a file of one's own.
bool makeDocument(const QString &path, int pages)
{
    PDFDocument document(nullptr);
    bool ok = document.handle() && document.handle()->initBlank(pages, 1.0f, 1.0f);
    if (ok) {
        for (int i = 0; i < pages; ++i)
            document.reloadPage(i);
        ok = document.saveAs(path, 14) == SaveResult::Saved;
    }
    document.release();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    if (!VYX_Init()) {
        out << "engine not available\n";
        return 1;
    }
    QTemporaryDir dir;
    QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;
    if (file.isEmpty()) {
        file = dir.filePath(QStringLiteral("generated.pdf"));
        if (!makeDocument(file, 1600)) {
            out << "cannot make a test document\n";
            return 1;
        }
        out << "file: generated, 1600 blank pages\n";
    }
    // The user's file is never written: the save goes to the working copy, as an in-place save does.
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    if (!QFile::copy(file, source)) {
        out << "cannot read " << file << "\n";
        return 1;
    }
    QDir().mkpath(PdfCommon::TempDir());

    QList<double> ours;
    int pages = 0;
    for (int round = 0; round < rounds; ++round) {
        PDFDocument document(nullptr);
        if (document.open(source, QString()) != OpenResult::Opened) {
            out << "cannot open " << file << "\n";
            return 1;
        }
        pages = document.pageCount();
        PdfDocInfo info;
        info.filePath = source;
        document.setDocInfo(info);
        document.handle()->setTitle(QByteArray("bench round ").append(QByteArray::number(round)).constData());
        QString errorText;
        int errorCode = 0;
        QElapsedTimer timer;
        timer.start();
        const int result = document.save(errorText, errorCode, 14);
        ours.append(timer.nsecsElapsed() / 1e6);
        document.release();
        if (result != 1) {
            out << "save failed: " << errorText << "\n";
            return 1;
        }
    }
    QFile::remove(PdfCommon::PrefixFilePath(source, PdfCommon::SavePrefix));

    QList<double> peer;
    const QString peerOut = dir.filePath(QStringLiteral("qpdf-out.pdf"));
    for (int round = 0; round < rounds; ++round) {
        QProcess qpdf;
        QElapsedTimer timer;
        timer.start();
        qpdf.start(QStringLiteral("qpdf"), {source, peerOut});
        if (!qpdf.waitForFinished(600000) || qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() > 3) {
            out << "qpdf failed: " << qpdf.readAllStandardError() << "\n";
            return 1;
        }
        peer.append(timer.nsecsElapsed() / 1e6);
    }

    const double oursMs = median(ours);
    const double peerMs = median(peer);
    out << "pages " << pages << ", " << QFileInfo(source).size() << " bytes, " << rounds << " rounds\n";
    out << "ours " << QString::number(oursMs, 'f', 2) << " ms (save after one change, median)\n";
    out << "qpdf " << QString::number(peerMs, 'f', 2) << " ms (rewrite, median)\n";
    out << "ratio " << QString::number(peerMs > 0 ? oursMs / peerMs : 0.0, 'f', 3) << "\n";
    VYX_UnInit();
    return 0;
}
