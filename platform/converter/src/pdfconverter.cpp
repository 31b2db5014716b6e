/*
 * Turns PDF pages into Word, Excel, PowerPoint, image, EPUB, PDF/A and print files, and office
 * files and images into PDF. Convert resets the job's state and calls convertJob, which makes a
 * private temporary folder and lets run check the paths and choose a route. A route builds its
 * result in that folder, partly through LibreOffice or Ghostscript, and moves it to its place only
 * when it is complete. Progress and cancelling go through report, whose false answer makes the
 * routes stop. The engine's results become Convert codes in codeOf.
 */
#include "converter/pdfconverter.h"
#include "converter/convertworker.h"
#include "converter/movein.h"

#include "formats.h"
#include "inprocess.h"
#include "converterbase_p.h"
#include "options_p.h"
#include "printroute.h"
#include "toolrun.h"

#include <pdfengine/jobdocument.h>
#include <pdfengine/jobtext.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>

#include <cstdio>
#include <memory>

using namespace converter;

namespace {

// Asked before the pages are read, so that a long job does not end with no place for its result.
bool folderWritable(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Office Open XML and OpenDocument files are zip archives. An archive ends in its directory's closing record (within
// the last 64 KB, after its comment); one cut short has none, and the office suite would only fail on it
// without saying why. (What is no archive at all is left to the suite, which reads other formats by their content.)
bool archiveCutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArrayLiteral("PK\x03\x04"))
        return false;
    // The closing record has 22 fixed bytes and a comment of at most 65535, so the last 65557
    // bytes hold its start; a smaller file is searched whole.
    const qint64 tail = qMin<qint64>(file.size(), 22 + 0xFFFF);
    return !file.seek(file.size() - tail) || file.read(tail).lastIndexOf(QByteArrayLiteral("PK\x05\x06")) < 0;
}

// Why a file the office suite made is not of the kind asked for (its extension); empty when it is one. The suite
// can end well and still leave a broken or foreign file, which must not become the user's.
QString unsoundOffice(const QString &path, const QString &kind)
{
    if (kind == QLatin1String("pdf")) {
        JobDocument doc;
        // No password is given, so a PDF that asks for one is refused here too.
        if (doc.open(path, QByteArray()) != JobResult::Ok)
            return QStringLiteral("the PDF cannot be opened");
        return doc.pageCount() < 1 ? QStringLiteral("the PDF has no pages") : QString();
    }
    if (kind == QLatin1String("docx") || kind == QLatin1String("xlsx") || kind == QLatin1String("pptx")) {
        QByteArray types;
        // An Office Open XML package must have this part, and reading it takes a usable zip
        // directory, so one lookup tests both.
        if (VYX_ReadZipEntry(path, QStringLiteral("[Content_Types].xml"), &types) != JobResult::Ok || types.isEmpty())
            return QStringLiteral("no readable zip archive with [Content_Types].xml");
        return QString();
    }
    if (kind == QLatin1String("doc") || kind == QLatin1String("xls") || kind == QLatin1String("ppt")) {
        // The binary formats are compound files, which open with this signature.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArray::fromHex("D0CF11E0A1B11AE1"))
            return QStringLiteral("no compound file");
        return QString();
    }
    // An unknown kind is refused, so a new target format for office() needs its own branch here
    // before it can succeed.
    return QStringLiteral("no check for %1 files").arg(kind);
}

// Damaged and Unsupported leave the switch and share the code for bad input. With no default
// label, a compiler that checks switches can point out a result added later.
int codeOf(JobResult result)
{
    switch (result) {
    case JobResult::Ok:
        return ConvertSuccess;
    case JobResult::Cancelled:
        return ConvertCancelled;
    case JobResult::NeedsPassword:
        return ConvertNeedPassword;
    case JobResult::NoPages:
        return ConvertNoPages;
    case JobResult::WriteFailed:
        return ConvertWriteFailed;
    case JobResult::Damaged:
    case JobResult::Unsupported:
        break;
    }
    return ConvertBadInput;
}

// One object can run several conversions in turn: options, paths and progress sit in
// ConverterBase, while m_private lives only within one convertJob. The routes take pages counted
// from 0, with last included.
class PdfConverterImpl : public ConverterBase
{
public:
    explicit PdfConverterImpl(const QString &stagingFolder) : m_staging(stagingFolder) {}

private:
    int convertJob(int format) override;
    int run(int format);
    int toPdf();
    int wordRoute(JobDocument &doc, int first, int last);
    int excelRoute(JobDocument &doc, int first, int last);
    int pptRoute(JobDocument &doc, int first, int last);
    int imageRoute(JobDocument &doc, int first, int last);
    int epubRoute(JobDocument &doc, int first, int last);
    int pdfaRoute(JobDocument &doc, int first, int last);
    int textPages(JobDocument &doc, int first, int last, QList<JobPageText> *pages, bool pictures = false);
    // LibreOffice: converts input (inside the private folder) with the filter given and returns the one file it
    // wrote in *output.
    int office(const QString &input, const QString &convertTo, const QString &inputFilter, const QString &package,
               QString *output);
    int tool(const QString &program, const QStringList &arguments, const QString &package);
    int finishTo(const QString &made);
    // Logs the pages (0-based) that could not be read and were left out, as a page given up for time is logged.
    void noteLeftOut(const QList<int> &pages);
    JobProgress pageProgress(double from, double to);
    // Where a finished file goes: its place, or the staging folder under its own name.
    QString targetOf(const QString &output) const;

    // Empty when results go straight to their place.
    const QString m_staging;
    // State of the conversion running.
    std::unique_ptr<QTemporaryDir> m_private;
};

// With the staging folder /tmp/s, an output of /home/docs/a.docx goes to /tmp/s/a.docx; without
// one the output path is returned as it is.
QString PdfConverterImpl::targetOf(const QString &output) const
{
    return m_staging.isEmpty() ? output : m_staging + QLatin1Char('/') + QFileInfo(output).fileName();
}

// Maps a step's own count onto a slice of the whole job: from 0 to 0.95, page 5 of 10 reports
// 0.475. A total of 0 is counted as 1 to avoid dividing by zero. The function holds this object's
// pointer, so it must not outlive the converter; its answer is false once the job is cancelled.
JobProgress PdfConverterImpl::pageProgress(double from, double to)
{
    return [this, from, to](int done, int total) {
        return report(from + (to - from) * double(done) / double(qMax(1, total)));
    };
}

int PdfConverterImpl::convertJob(int format)
{
    log(QStringLiteral("convert %1 -> %2, format %3 to %4")
            .arg(m_input, m_output)
            .arg(m_inputFormat)
            .arg(format));
    // A fresh folder for each job keeps one conversion's files from being taken for another's. If
    // it cannot be made, no route runs.
    m_private = std::make_unique<QTemporaryDir>();
    int code = m_private->isValid() ? run(format) : ConvertWriteFailed;
    // Cancelling wins over whatever code the route came back with, as a step broken off may report
    // some other failure.
    if (m_cancelled)
        code = ConvertCancelled;
    // This deletes the folder with all that is in it, so a route must have moved its result out
    // before it returns.
    m_private.reset();
    log(QStringLiteral("result %1").arg(code));
    return code;
}

int PdfConverterImpl::run(int format)
{
    // Whatever is not a PDF can only become one; there is no direct way from Word to Excel, for
    // example.
    if (m_inputFormat != ConvertFormatPdf)
        return format == ConvertFormatPdf ? toPdf() : ConvertUnsupported;
    // A format without an options record has no page range and no route, so PDF to PDF ends here
    // as well.
    RangeOptions *range = m_options.rangeOf(format);
    if (!range)
        return ConvertUnsupported;
    // For images the output is a folder, made here if need be; for the other formats it is a file,
    // whose folder must already exist.
    if (format == ConvertFormatImage) {
        if (!QDir().mkpath(m_output) || !folderWritable(m_output))
            return ConvertReadOnlyOutput;
    } else if (!folderWritable(QFileInfo(m_output).absolutePath())) {
        return ConvertReadOnlyOutput;
    }
    if (!QFileInfo(m_input).isFile())
        return ConvertBadInput;
    JobDocument doc;
    const JobResult opened = doc.open(m_input, m_password);
    if (opened != JobResult::Ok)
        return codeOf(opened);
    const int count = doc.pageCount();
    // The range counts from 1 and anything below 1 leaves that end open; the routes count from 0.
    // In a PDF of 10 pages, 3 to 20 gives first 2 and last 9, and the default of -1 to -1 gives 0
    // and 9.
    const int first = range->start() < 1 ? 0 : range->start() - 1;
    const int last = range->end() < 1 || range->end() > count ? count - 1 : range->end() - 1;
    // A start past the end also lands here: page 12 of 10 gives first 11 and last 9.
    if (count == 0 || first > last)
        return ConvertNoPages;
    switch (format) {
    case ConvertFormatWord:
        return wordRoute(doc, first, last);
    case ConvertFormatExcel:
        return excelRoute(doc, first, last);
    case ConvertFormatPpt:
        return pptRoute(doc, first, last);
    case ConvertFormatImage:
        return imageRoute(doc, first, last);
    case ConvertFormatEpub:
        return epubRoute(doc, first, last);
    case ConvertFormatPdfA:
        return pdfaRoute(doc, first, last);
    case ConvertFormatPrint: {
        const QString made = m_private->filePath(QStringLiteral("print.pdf"));
        // Progress stops at 0.98, as the move is still to come; Convert reports 1 when the job has
        // succeeded.
        const JobResult result =
            converter::writePrintPdf(doc, *m_options.print, first, last, made, pageProgress(0, 0.98));
        return result == JobResult::Ok ? finishTo(made) : codeOf(result);
    }
    default:
        return ConvertUnsupported;
    }
}

// The common end of the routes that make one file. Cancelling is looked at once more before the
// move, because a file that has been moved in is not taken back.
int PdfConverterImpl::finishTo(const QString &made)
{
    if (m_cancelled)
        return ConvertCancelled;
    if (!converter::moveIn(made, targetOf(m_output)))
        return ConvertWriteFailed;
    return ConvertSuccess;
}

void PdfConverterImpl::noteLeftOut(const QList<int> &pages)
{
    if (pages.isEmpty())
        return;
    QStringList numbers;
    for (int page : pages)
        numbers.append(QString::number(page + 1));
    log(QStringLiteral("pages left out, they cannot be read: %1").arg(numbers.join(QStringLiteral(", "))));
}

// Collects the pages' text in order. The first page that fails ends the job with its code instead
// of being skipped, so entry p of the list is page first + p, which excelRoute needs for its sheet
// names. Reading takes the progress up to 0.8 and leaves the rest to the steps that follow.
int PdfConverterImpl::textPages(JobDocument &doc, int first, int last, QList<JobPageText> *pages, bool pictures)
{
    for (int i = first; i <= last; ++i) {
        JobPageText text;
        // Rows are found across the page: a page of sideways text gives its rows read upright.
        const JobResult result = doc.pageText(i, &text, true, pictures);
        if (result != JobResult::Ok)
            return codeOf(result);
        pages->append(text);
        if (!report(0.8 * double(i - first + 1) / double(last - first + 1)))
            return ConvertCancelled;
    }
    return ConvertSuccess;
}

// Format 2 is plain text and 3 is RTF; any other number gives a Word file, whose kind follows from
// the output's extension. The engine writes only the docx, and a .doc is made from that docx by
// LibreOffice.
int PdfConverterImpl::wordRoute(JobDocument &doc, int first, int last)
{
    const QString folder = m_private->path();
    const int wordFormat = m_options.word->wordFormat;
    if (wordFormat == 2) {
        const QString made = folder + QStringLiteral("/document.txt");
        // The pages' texts are read on several threads, each opening the input again, and written in order.
        const JobResult result = VYX_WriteJobText(m_input, m_password, made, first, last, 0, pageProgress(0, 0.95));
        return result == JobResult::Ok ? finishTo(made) : codeOf(result);
    }
    if (wordFormat == 3) {
        QList<JobPageText> pages;
        // RTF is the one use of textPages that asks for the pictures too.
        const int code = textPages(doc, first, last, &pages, true);
        if (code != ConvertSuccess)
            return code;
        const QString made = folder + QStringLiteral("/document.rtf");
        QFile file(made);
        // The bytes may wait in QFile's buffer after write, so a full disk may show only at flush;
        // both are checked before the file is used.
        if (!file.open(QIODevice::WriteOnly) || file.write(Formats::rtfDocument(pages)) < 0 || !file.flush())
            return ConvertWriteFailed;
        file.close();
        return finishTo(made);
    }
    const bool doc97 = m_output.endsWith(QStringLiteral(".doc"), Qt::CaseInsensitive);
    const QString docx = folder + QStringLiteral("/document.docx");
    QList<int> unreadable;
    // For a .doc the engine's part ends at half, since LibreOffice still has to run.
    const JobResult result =
        doc.writePages(docx, "docx", first, last, pageProgress(0, doc97 ? 0.5 : 0.95), &unreadable);
    if (result != JobResult::Ok)
        return codeOf(result);
    noteLeftOut(unreadable);
    if (!doc97)
        return finishTo(docx);
    QString made;
    const int code = office(docx, QStringLiteral("doc:MS Word 97"), QString(), QStringLiteral("libreoffice-writer"),
                            &made);
    return code == ConvertSuccess ? finishTo(made) : code;
}

// Finds the cells itself and hands LibreOffice a flat spreadsheet to convert. In single sheet mode
// every line of the pages goes into one sheet; otherwise each table found gets a sheet of its own,
// and text outside the tables is dropped.
int PdfConverterImpl::excelRoute(JobDocument &doc, int first, int last)
{
    QList<JobPageText> pages;
    int code = textPages(doc, first, last, &pages);
    if (code != ConvertSuccess)
        return code;
    QList<Formats::Sheet> sheets;
    QStringList names;
    if (m_options.excel->singleSheet) {
        sheets.append(Formats::sheetOfPages(pages));
        names.append(QStringLiteral("Sheet1"));
    } else {
        for (int p = 0; p < pages.size(); ++p) {
            const QList<Formats::Sheet> tables = Formats::tablesOfPage(pages.at(p));
            for (int t = 0; t < tables.size(); ++t) {
                sheets.append(tables.at(t));
                // With pages 3 to 5 asked for, first is 2, so the first table of the second page
                // read (p = 1, t = 0) is named "Page 4 Table 1".
                names.append(QStringLiteral("Page %1 Table %2").arg(first + p + 1).arg(t + 1));
            }
        }
    }
    // Single sheet mode always puts one sheet in the list, even without rows, so that sheet has to
    // be looked into as well.
    if (sheets.isEmpty() || (m_options.excel->singleSheet && sheets.first().isEmpty()))
        return ConvertNoTables;
    const QString fods = m_private->path() + QStringLiteral("/document.fods");
    QFile file(fods);
    if (!file.open(QIODevice::WriteOnly) || file.write(Formats::flatOds(sheets, names)) < 0 || !file.flush())
        return ConvertWriteFailed;
    file.close();
    const bool xls = m_output.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive);
    QString made;
    // The part before the colon is the extension and the rest names LibreOffice's export filter;
    // office() uses the extension again to check the result.
    code = office(fods, xls ? QStringLiteral("xls:MS Excel 97") : QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                  QString(), QStringLiteral("libreoffice-calc"), &made);
    return code == ConvertSuccess ? finishTo(made) : code;
}

int PdfConverterImpl::pptRoute(JobDocument &doc, int first, int last)
{
    // The tool gets a copy of just the pages asked for, without its password. A presentation has one slide size,
    // the first page's: a page of another shape would run off its slide.
    const QString copy = m_private->path() + QStringLiteral("/document.pdf");
    const JobResult result = doc.writeFittedCopy(copy, first, last);
    if (result != JobResult::Ok)
        return codeOf(result);
    // The office run has no progress of its own: tool() repeats this value until the program ends.
    if (!report(0.1))
        return ConvertCancelled;
    const bool ppt = m_output.endsWith(QStringLiteral(".ppt"), Qt::CaseInsensitive);
    QString made;
    // LibreOffice would open a PDF in Draw by default; the import filter opens it in Impress,
    // which can save presentations.
    const int code = office(copy, ppt ? QStringLiteral("ppt:MS PowerPoint 97") : QStringLiteral("pptx"),
                            QStringLiteral("impress_pdf_import"), QStringLiteral("libreoffice-impress"), &made);
    return code == ConvertSuccess ? finishTo(made) : code;
}

// Writes one picture per page. All pages are rendered into the private folder before the first is
// moved, so a page that fails or a cancelled job leaves the output folder's files as they were.
int PdfConverterImpl::imageRoute(JobDocument &doc, int first, int last)
{
    static const char *const suffixes[] = {"bmp", "jpg", "jpeg", "png", "tiff"};
    const int kind = m_options.image->imageFormat;
    if (kind < 0 || kind > 4)
        return ConvertUnsupported;
    const QByteArray suffix = suffixes[kind];
    // The file keeps the suffix asked for while Qt gets the short name of the format: kind 2 is
    // named .jpeg but written as jpg, and kind 4 is named .tiff but written as tif.
    const QByteArray writerFormat = kind == 2 ? QByteArray("jpg") : suffix == "tiff" ? QByteArray("tif") : suffix;
    if (!QImageWriter::supportedImageFormats().contains(writerFormat)) {
        m_missingPackage = QStringLiteral("qt6-image-formats-plugins");
        return ConvertToolMissing;
    }
    QString name = m_options.image->name;
    // Without a name the input's is used, less its last suffix: report.v2.pdf gives report.v2.
    // Slashes are taken out so that the name cannot lead into another folder.
    if (name.isEmpty())
        name = QFileInfo(m_input).completeBaseName();
    name.remove(QLatin1Char('/'));
    // A resolution outside 18 to 1200 is moved to the nearer limit: 5 becomes 18 and 5000 becomes
    // 1200.
    const double dpi = qBound(18, m_options.image->dpi, 1200);
    QDir out(m_staging.isEmpty() ? m_output : m_staging);
    QStringList made;
    QStringList targets;
    QList<int> unreadable;
    int code = ConvertSuccess;
    for (int i = first; i <= last && code == ConvertSuccess; ++i) {
        QImage image;
        const JobResult result = doc.renderPage(i, dpi, &image);
        // An unreadable page is left out and the job goes on; any other failure ends it.
        if (result == JobResult::Damaged) {
            unreadable.append(i);
            continue;
        }
        if (result != JobResult::Ok) {
            code = codeOf(result);
            break;
        }
        const QString file = m_private->path() + QStringLiteral("/page-%1.%2").arg(i + 1).arg(QString::fromLatin1(suffix));
        QImageWriter writer(file, writerFormat);
        if (!writer.write(image)) {
            code = ConvertWriteFailed;
            break;
        }
        made.append(file);
        // The number is the page's own in the PDF, not its place in the list: if page 3 of 2 to 4
        // is left out, the files end in _2 and _4.
        targets.append(out.filePath(QStringLiteral("%1_%2.%3").arg(name).arg(i + 1).arg(QString::fromLatin1(suffix))));
        if (!report(0.9 * double(i - first + 1) / double(last - first + 1)))
            code = ConvertCancelled;
    }
    if (code != ConvertSuccess)
        return code;
    // When no page could be read, there is nothing to deliver and the input itself counts as bad.
    if (made.isEmpty())
        return ConvertBadInput;
    noteLeftOut(unreadable);
    for (int i = 0; i < made.size(); ++i) {
        if (!converter::moveIn(made.at(i), targets.at(i))) {
            // If the third move fails, the first two files are deleted again, so the folder does
            // not keep part of a set.
            for (int k = 0; k < i; ++k)
                QFile::remove(targets.at(k));
            return ConvertWriteFailed;
        }
    }
    return ConvertSuccess;
}

// Goes over the pages twice. The letter sizes of all pages must be counted before the first page
// is written, because every page's headings are judged against the same body size. The first pass
// takes progress to 0.3 and the second to 0.9, so page 5 of 10 in the second reports 0.6.
int PdfConverterImpl::epubRoute(JobDocument &doc, int first, int last)
{
    const QString title = QFileInfo(m_input).completeBaseName();
    // Headings are the lines set larger than the book's body text, whatever size that is.
    Formats::LetterSizes sizes;
    for (int i = first; i <= last; ++i) {
        JobPageText text;
        const JobResult result = doc.pageText(i, &text);
        if (result != JobResult::Ok)
            return codeOf(result);
        Formats::countLetterSizes(text, &sizes);
        if (!report(0.3 * double(i - first + 1) / double(last - first + 1)))
            return ConvertCancelled;
    }
    const double body = Formats::bodyTextSize(sizes);
    QList<QByteArray> pages;
    for (int i = first; i <= last; ++i) {
        QByteArray xhtml;
        const JobResult result = doc.pageXhtml(i, &xhtml, body);
        if (result != JobResult::Ok)
            return codeOf(result);
        pages.append(Formats::epubPage(xhtml, title));
        if (!report(0.3 + 0.6 * double(i - first + 1) / double(last - first + 1)))
            return ConvertCancelled;
    }
    const QString made = m_private->path() + QStringLiteral("/document.epub");
    // Each conversion draws a new identifier, so the same PDF converted twice gives two different
    // books to a reader that goes by it.
    const QByteArray uuid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const JobResult result = VYX_WriteZip(made, Formats::epubPackage(title, pages, uuid));
    return result == JobResult::Ok ? finishTo(made) : codeOf(result);
}

// Prepares a copy of the pages, has Ghostscript rewrite it as PDF/A and then mends the result with
// what the open document still knows. The doc object is needed to the end, as attachments and
// document information are settled from it after Ghostscript has run.
int PdfConverterImpl::pdfaRoute(JobDocument &doc, int first, int last)
{
    const int ability = m_options.pdfa->ability;
    if (!PdfConverterSupportsPdfA(ability))
        return ConvertUnsupported;
    // The check above lets only 1, 3 and 6 through, which become parts 1, 2 and 3; the last branch
    // therefore stands for 6 alone.
    const int part = ability == 1 ? 1 : ability == 3 ? 2 : 3;
    const QString folder = m_private->path();
    const QString copy = folder + QStringLiteral("/document.pdf");
    // Ghostscript is given no password, so it must get a copy that needs none.
    JobResult result = doc.writeDecryptedCopy(copy, first, last);
    int leftOut = 0;
    if (result == JobResult::Ok)
        result = doc.printLinks(copy, &leftOut);
    if (result != JobResult::Ok)
        return codeOf(result);
    if (leftOut > 0)
        log(QStringLiteral("annotations left out, they do not print: %1").arg(leftOut));
    if (!report(0.1))
        return ConvertCancelled;
    // The output intent's profile: Ghostscript's own sRGB, copied in so that the tool may read just that file.
    QString profile;
    // The first profile that exists is taken. With neither present, the package that brings them
    // is reported as missing.
    for (const char *candidate : {"/usr/share/color/icc/ghostscript/srgb.icc",
                                  "/usr/share/color/icc/ghostscript/default_rgb.icc"}) {
        if (QFile::exists(QString::fromLatin1(candidate))) {
            profile = QString::fromLatin1(candidate);
            break;
        }
    }
    if (profile.isEmpty()) {
        m_missingPackage = QStringLiteral("ghostscript");
        return ConvertToolMissing;
    }
    const QString icc = folder + QStringLiteral("/srgb.icc");
    QFile::copy(profile, icc);
    // Writes text as a PostScript string, in which backslashes and parentheses need a backslash
    // before them: a(b becomes (a\(b). Backslashes go first, or those added for the parentheses
    // would be doubled.
    auto psString = [](QString text) {
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('('), QStringLiteral("\\("));
        text.replace(QLatin1Char(')'), QStringLiteral("\\)"));
        return QLatin1Char('(') + text + QLatin1Char(')');
    };
    // Both dates are given, so that the information dictionary and the XMP metadata say the same.
    const QString date = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
    // A small PostScript program that sets the dates, embeds the profile as a stream and hangs it
    // into the catalog as the output intent. The 3 is the number of colour components of RGB. Date
    // and path are filled in by one arg call, so a percent sign in the path is not taken for a
    // place marker.
    const QString definitions =
        QStringLiteral("%!\n[ /CreationDate (D:%1+00'00') /ModDate (D:%1+00'00') /DOCINFO pdfmark\n"
                       "/ICCProfile %2 def\n"
                       "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                       "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
                       "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                       "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                       "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA} "
                       "/OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                       "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n")
            .arg(date, psString(icc));
    const QString defFile = folder + QStringLiteral("/pdfa_def.ps");
    QFile def(defFile);
    if (!def.open(QIODevice::WriteOnly) || def.write(definitions.toUtf8()) < 0 || !def.flush())
        return ConvertWriteFailed;
    def.close();
    const QString made = folder + QStringLiteral("/output.pdf");
    // Files are run in the order given, so the definitions come before the pages. Colours are
    // converted to RGB to agree with the sRGB profile of the output intent. Compatibility policy 1
    // drops what PDF/A does not allow and keeps the output PDF/A, rather than keeping the feature
    // and losing the conformance.
    const int code = tool(QStringLiteral("gs"),
                          {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                           QStringLiteral("-dSAFER"), QStringLiteral("--permit-file-read=") + icc,
                           // Pages keep their turn: the writer would otherwise turn each by its text's direction.
                           QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-dAutoRotatePages=/None"),
                           QStringLiteral("-dPDFA=%1").arg(part),
                           QStringLiteral("-dPDFACompatibilityPolicy=1"),
                           QStringLiteral("-sColorConversionStrategy=RGB"), QStringLiteral("-sOutputFile=") + made,
                           defFile, copy},
                          QStringLiteral("ghostscript"));
    if (code != ConvertSuccess)
        return code;
    // An exit code of 0 does not prove that pages were written, so a missing or empty output
    // counts as a failure of the tool.
    if (QFileInfo(made).size() <= 0)
        return ConvertToolFailed;
    // Without this, the output would claim a part whose rules its attached files break, or lose files it may keep.
    const JobResult settled = doc.settleAttachments(made, part);
    if (settled != JobResult::Ok)
        return codeOf(settled);
    // What Ghostscript could not keep of the document's information; the file is sound without it.
    if (doc.restoreInformation(made) != JobResult::Ok)
        qWarning("PDF/A: the document information could not be carried over");
    return finishTo(made);
}

// Makes a PDF from a picture with the engine and from an office file with LibreOffice. It checks
// the paths itself, since run sends other inputs here before its own checks, and the whole input
// is converted: no page range is applied.
int PdfConverterImpl::toPdf()
{
    if (!folderWritable(QFileInfo(m_output).absolutePath()))
        return ConvertReadOnlyOutput;
    if (!QFileInfo(m_input).isFile())
        return ConvertBadInput;
    const QString folder = m_private->path();
    if (m_inputFormat == ConvertFormatImage) {
        const QString made = folder + QStringLiteral("/document.pdf");
        const JobResult result = VYX_ImagesToPdf({m_input}, made, pageProgress(0, 0.95));
        return result == JobResult::Ok ? finishTo(made) : codeOf(result);
    }
    QString package;
    QString fallback;
    switch (m_inputFormat) {
    case ConvertFormatWord:
        package = QStringLiteral("libreoffice-writer");
        fallback = QStringLiteral("docx");
        break;
    case ConvertFormatExcel:
        package = QStringLiteral("libreoffice-calc");
        fallback = QStringLiteral("xlsx");
        break;
    case ConvertFormatPpt:
        package = QStringLiteral("libreoffice-impress");
        fallback = QStringLiteral("pptx");
        break;
    default:
        return ConvertUnsupported;
    }
    // The tool sees a copy under a fixed name: a file name of the user's never becomes one of its arguments.
    static const QRegularExpression plainSuffix(QStringLiteral("^[a-z0-9]{1,5}$"));
    // Report.DOCX is copied as document.docx. A name without a suffix, or with one that has other
    // characters or more than five, takes the usual suffix of its format.
    QString suffix = QFileInfo(m_input).suffix().toLower();
    if (!plainSuffix.match(suffix).hasMatch())
        suffix = fallback;
    // Looked at before the copy and the slow start of LibreOffice, so a broken download is
    // reported as bad input and not as a failed tool.
    if (archiveCutShort(m_input))
        return ConvertBadInput;
    const QString copy = folder + QStringLiteral("/document.") + suffix;
    if (!QFile::copy(m_input, copy))
        return ConvertBadInput;
    QString made;
    // The empty filter name leaves it to LibreOffice to tell what kind of file it is.
    const int code = office(copy, QStringLiteral("pdf"), QString(), package, &made);
    return code == ConvertSuccess ? finishTo(made) : code;
}

// Runs a program in the private folder and turns its end into a Convert code. The callback repeats
// the progress reached so far: the bar stands still, but the user is still asked whether to
// cancel.
int PdfConverterImpl::tool(const QString &program, const QStringList &arguments, const QString &package)
{
    int exitCode = 0;
    const double at = m_progress;
    const ToolRun::Outcome outcome =
        ToolRun::run(program, arguments, m_private->path(), m_timeout, [this, at] { return report(at); }, &exitCode);
    switch (outcome) {
    case ToolRun::Outcome::Missing:
        // Kept so that the caller can be told which package to install.
        m_missingPackage = package;
        return ConvertToolMissing;
    case ToolRun::Outcome::FailedToStart:
        return ConvertToolFailed;
    case ToolRun::Outcome::Cancelled:
        return ConvertCancelled;
    case ToolRun::Outcome::TimedOut:
        log(program + QStringLiteral(" timed out"));
        return ConvertTimedOut;
    case ToolRun::Outcome::Finished:
        break;
    }
    // A nonzero exit code fails the job even if the program left a file behind.
    if (exitCode != 0) {
        log(program + QStringLiteral(" exit code %1").arg(exitCode));
        return ConvertToolFailed;
    }
    return ConvertSuccess;
}

// The result is recognised by being the only file in the out folder, so office() can serve one run
// per job: a second would find the first one's file as well if the names differ. The profile lies
// beside that folder, not in it, for the same reason. *output is set only on success.
int PdfConverterImpl::office(const QString &input, const QString &convertTo, const QString &inputFilter,
                             const QString &package, QString *output)
{
    const QString folder = m_private->path();
    const QString outFolder = folder + QStringLiteral("/out");
    QDir().mkpath(outFolder);
    // A profile of its own per job: another LibreOffice of the user's, or one left hanging, cannot take the job.
    QStringList arguments{QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                          QStringLiteral("--norestore"), QStringLiteral("--nodefault"),
                          QStringLiteral("--nolockcheck")};
    if (!inputFilter.isEmpty())
        arguments << QStringLiteral("--infilter=") + inputFilter;
    arguments << QStringLiteral("--convert-to") << convertTo << QStringLiteral("--outdir") << outFolder << input;
    const int code = tool(QStringLiteral("soffice"), arguments, package);
    if (code != ConvertSuccess)
        return code;
    const QFileInfoList made = QDir(outFolder).entryInfoList(QDir::Files);
    // LibreOffice can end with code 0 without having written anything, so the file itself is
    // looked for.
    if (made.size() != 1 || made.first().size() <= 0)
        return ConvertToolFailed;
    // The kind is the text before the colon: "xls:MS Excel 97" gives xls, and plain "pdf" stays
    // pdf.
    const QString why = unsoundOffice(made.first().absoluteFilePath(), convertTo.section(QLatin1Char(':'), 0, 0));
    if (!why.isEmpty()) {
        log(QStringLiteral("soffice ended well but its %1 file is unsound: %2").arg(made.first().suffix(), why));
        return ConvertToolFailed;
    }
    *output = made.first().absoluteFilePath();
    return ConvertSuccess;
}

} // namespace

// The object is made with new and handed over as a plain pointer, so the caller has to delete it.
PdfConverter *converter::newInProcessConverter(const QString &stagingFolder)
{
    return new PdfConverterImpl(stagingFolder);
}

PdfConverter *CreateInProcessPdfConverter()
{
    // An empty staging folder makes targetOf return the real output path.
    return converter::newInProcessConverter(QString());
}

// The same three values that pdfaRoute turns into parts; one added here needs its own case there,
// or it would be written as part 3.
bool PdfConverterSupportsPdfA(int ability)
{
    return ability == 1 || ability == 3 || ability == 6;
}

// The frame around every conversion, with the work itself left to convertJob. State left from the
// last job is cleared first, so a cancelled converter can be used again. The options go back to
// their defaults whatever the result, so they must be set anew before each call.
int ConverterBase::Convert(int format)
{
    m_cancelled = false;
    m_progress = 0;
    m_missingPackage.clear();
    // Reporting 0 first gives the callback a chance to cancel before anything is touched.
    int code = report(0) ? convertJob(format) : ConvertCancelled;
    if (m_cancelled)
        code = ConvertCancelled;
    bool ignored = false;
    // The last call tells the outcome: 1 on success, otherwise the progress reached. Its cancel
    // flag is not read, as there is nothing left to stop.
    if (m_callback)
        m_callback(code == ConvertSuccess ? ConvertInfoFinished : ConvertInfoFailed,
                   code == ConvertSuccess ? 1.0 : m_progress, &ignored);
    // The options serve one conversion.
    m_options.reset();
    return code;
}

// Tells the callback how far the job is and returns false when it should stop. Once cancelled, it
// answers false without calling back, so the cancel holds until the next Convert.
bool ConverterBase::report(double fraction)
{
    if (m_cancelled)
        return false;
    // Fractions are kept within 0 to 1: a step that reports 1.02 is shown as 1.
    m_progress = qBound(0.0, fraction, 1.0);
    bool cancel = false;
    if (m_callback)
        m_callback(ConvertInfoConverting, m_progress, &cancel);
    m_cancelled = cancel;
    return !cancel;
}

// Logging never changes a job's result: without a folder nothing is written, and a file that
// cannot be opened is passed over. The file is opened for each line and closed again, so earlier
// lines are on file even if the process dies later.
void ConverterBase::log(const QString &line) const
{
    if (m_logFolder.isEmpty())
        return;
    QDir().mkpath(m_logFolder);
    QFile file(m_logFolder + QStringLiteral("/convert.log"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line + '\n').toUtf8());
}
