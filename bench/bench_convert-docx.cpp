// How the time of a conversion to Word grows with the page count: the first N pages and then the first 4 N pages of
// a generated document converted to .docx through the worker process, as the program does, round by round after a
// warm-up. A conversion whose cost grows linearly takes about as long per page at 4 N as at N. The document is set
// as TeX sets a program listing: TeX's 10 pt (9.96264 pt, whose Word size is a fraction of half-points to be
// rounded) and a change of font every word or two, so that each page holds some hundred runs of text.
//   bench_convert-docx [--pages N] [RUNS]     (N default 200, RUNS default 3)
// Prints the figures and, as the last line, "ratio <ms per page at 4 N / ms per page at N>" (median of the
// per-round ratios).

#include <converter/pdfconverter.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <vector>

#include "benchutil.h"

namespace {

void noProgress(ConvertInfo, double, bool *) {}

// `pages` US Letter pages of 50 lines each, every line words in two fonts by turns. False when it cannot be written.
bool writeListing(const QString &path, int pages)
{
    static const char *const words[] = {
        "\\\\cs_new:Npn", "\\\\tl_if_empty:nTF",  "#1",        "{",     "}",   "\\\\exp_args:No",
        "\\\\l_tmpa_tl",  "\\\\prg_return_true:", "\\\\use:n", "token", "list"};
    const int wordCount = int(sizeof words / sizeof words[0]);
    bench::RawPdf pdf;
    auto object = [&](const QByteArray &body) { pdf.object(body); };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(5 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids +
           "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        QByteArray content = "BT 11.955 TL 72 730 Td\n";
        for (int line = 0; line < 50; ++line) {
            for (int word = 0; word < 6; ++word) {
                content += (word % 2 ? "/F2" : "/F1") + QByteArray(" 9.96264 Tf (") +
                           words[(i * 7 + line * 3 + word) % wordCount] + " ) Tj ";
            }
            content += "T*\n";
        }
        content += "ET\n";
        object("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(6 + 2 * i) + " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return pdf.write(path);
}

// Wall time of converting pages 1 to last to Word in ms, or -1 when it fails (its code in *code).
double convertMs(const QString &input, const QString &output, int last, int *code)
{
    std::unique_ptr<PdfConverter> converter(CreatePdfConverter(1));
    const QByteArray in = input.toUtf8();
    const QByteArray out = output.toUtf8();
    QFile::remove(output);
    QElapsedTimer timer;
    timer.start();
    converter->SetInputFile(in.constData(), int(in.size()));
    converter->SetOutputFile(out.constData(), int(out.size()));
    converter->SetProgressCallback(noProgress);
    ConvertOptions *options = converter->GetOptions(ConvertFormatWord);
    if (auto *word = dynamic_cast<WordOptions *>(options))
        word->SetWordFormat(1);
    if (options)
        options->SetPageRange(1, last);
    *code = converter->Convert(ConvertFormatWord);
    if (*code != ConvertSuccess)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    const int pages = qMax(1, bench::takeOption(args, QStringLiteral("--pages"), 200));
    const int runs = qMax(1, args.value(0).toInt() > 0 ? args.value(0).toInt() : 3);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("document.pdf"));
    if (!writeListing(file, 4 * pages)) {
        out << "cannot write the document\n";
        return 1;
    }
    const QString docx = dir.filePath(QStringLiteral("out.docx"));
    out << "pages 1-" << pages << " and 1-" << 4 * pages
        << " of a generated listing (300 runs of text a page) to .docx "
        << "through the worker: process start, open, the pages, the writer and the mend of its file, moved in\n";
    int code = ConvertSuccess;
    convertMs(file, docx, pages, &code);
    QList<double> fewMs;
    QList<double> manyMs;
    QList<double> perPageRatios;
    for (int i = 0; i < runs; ++i) {
        fewMs.append(convertMs(file, docx, pages, &code));
        if (fewMs.last() >= 0)
            manyMs.append(convertMs(file, docx, 4 * pages, &code));
        if (fewMs.last() < 0 || manyMs.value(i, -1) < 0) {
            out << "a conversion failed in round " << i + 1 << " (code " << code << ")\n";
            return 1;
        }
        perPageRatios.append((manyMs.last() / (4 * pages)) / (fewMs.last() / pages));
        out << "round " << i + 1 << ": " << pages << " pages " << fewMs.last() << " ms, " << 4 * pages << " pages "
            << manyMs.last() << " ms\n";
        out.flush();
    }
    out << pages << " pages " << bench::minMedian(fewMs) << "\n"
        << 4 * pages << " pages " << bench::minMedian(manyMs) << "\n";
    out << "ratio " << bench::median(perPageRatios) << "  (ms per page at " << 4 * pages << " pages / at " << pages
        << " pages)\n";
    return 0;
}
