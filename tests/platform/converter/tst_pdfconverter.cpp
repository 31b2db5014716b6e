/*
 * Converts small PDFs and reads every kind of output back: packages through 7zz and an XML reader,
 * PDF/A through qpdf's JSON, page text through JobDocument. A test fills a Job, convert() passes
 * it to m_converter through the setters and returns the result code, and the progress states land
 * in the global g_log. init() renews converter, log and PATH before each test row. installFake()
 * can then put a recording script ahead of the real tools, steered by environment variables, so
 * that a helper hangs, fails or leaves a chosen file.
 */
#include <converter/pdfconverter.h>
#include <pdfengine/jobdocument.h>

#include "fixtures/pdffixtures.h"
#include "progresslog.h"
#include "support/testmain.h"
#include "workerchecks.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>
#include <memory>

// Lets a list of these runs be a column of test data in rightToLeftLinesReadInOrderInWord_data().
// The macro has to stand outside any namespace, and so before the unnamed one below.
Q_DECLARE_METATYPE(PdfFixtures::FontRun)

// The conversion library end to end: every route's output read back, and what cancel, time-outs, missing tools and
// passwords leave behind. Helper programs are the real ones, or scripts first on the PATH that stand in for them.
namespace {

// 7zz extracts the one entry to its standard output. A missing entry, or a 7zz that does not
// start, gives an empty array; tableKeepsEveryRow() uses that to show that there is no second
// worksheet.
QByteArray zipEntry(const QString &archive, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"), archive, entry});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

// The technical listing has a line "Path = name" for each entry and one for the archive itself,
// which is dropped by its ending. The names keep the archive's order, which routes() needs to see
// what an EPUB's first entry is. A file that is no archive gives an empty list, and
// cropBoxCutsTextAway() tells text and RTF files from packages by that.
QStringList zipNames(const QString &archive)
{
    QProcess list;
    list.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    list.waitForFinished(30000);
    QStringList names;
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("Path = ")) && !line.endsWith(archive))
            names.append(line.mid(7).trimmed());
    }
    return names;
}

// Text of a legacy Office file: either 8-bit or UTF-16 in its streams.
bool binaryHolds(const QByteArray &data, const QString &text)
{
    // The wide form is little-endian UTF-16 with a zero high byte: "P2" becomes 50 00 32 00. That
    // is right for characters up to U+00FF, which covers the texts routes() looks for.
    QByteArray wide;
    for (QChar c : text) {
        wide += char(c.unicode() & 0xff);
        wide += char(0);
    }
    return data.contains(text.toLatin1()) || data.contains(wide);
}

// The cells of a worksheet of an xlsx file, row by row; numbers as the file stores them.
QList<QStringList> sheetRows(const QString &xlsx, int sheet)
{
    // A text cell holds only an index into the shared strings, so that table is read first. One
    // entry may be split into runs of different formatting; IncludeChildElements joins them into
    // the one string the cell shows.
    QStringList strings;
    QXmlStreamReader shared(zipEntry(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    while (!shared.atEnd()) {
        if (shared.readNext() == QXmlStreamReader::StartElement && shared.name() == QLatin1String("si"))
            strings.append(shared.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    QList<QStringList> rows;
    QXmlStreamReader xml(zipEntry(xlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    // The type stands on the cell and the value in its child element, so the type is kept from one
    // round of the loop to a later one.
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            rows.append(QStringList());
        } else if (xml.name() == QLatin1String("c") && !rows.isEmpty()) {
            type = xml.attributes().value(QStringLiteral("t")).toString();
            // Turns the letters of a cell reference into a column counted from 1 and passes over
            // the digits of the row: "C7" gives 3, and "AA1" gives 1 and then 1 * 26 + 1 = 27.
            int column = 0;
            for (const QChar c : xml.attributes().value(QStringLiteral("r")).toString()) {
                if (c.isLetter())
                    column = column * 26 + (c.unicode() - 'A' + 1);
            }
            // The file may leave empty cells out. The row is filled up with empty strings until
            // this cell's column is the last one: a row with A and C gets an empty B in between,
            // and the value that follows goes into last().
            while (rows.last().size() < column)
                rows.last().append(QString());
        } else if (xml.name() == QLatin1String("v") && !rows.isEmpty()) {
            // With type "s" the value is an index, so "0" gives the first shared string. Other
            // values are kept as the file writes them, so a price stored as a number comes out as
            // "4.25".
            const QString value = xml.readElementText();
            rows.last().last() = type == QLatin1String("s") ? strings.value(value.toInt()) : value;
        }
    }
    // Empty cells at the end of a row are cut off, so a row with one filled cell compares equal to
    // a list of one string, as tableKeepsEveryRow() expects for "Item6".
    for (QStringList &row : rows) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    return rows;
}

// The widths that a worksheet's first columns have of their own, in characters as the file stores them; 0 for a
// column at the sheet's default width.
QList<double> sheetColumnWidths(const QString &xlsx, int sheet, int count)
{
    QList<double> widths(count, 0.0);
    QXmlStreamReader xml(zipEntry(xlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("col"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // An element marked customWidth="false" only repeats the default width and leaves the 0 in
        // place. One without the attribute counts as a width of its own, since an empty value is
        // not "false".
        if (a.value(QStringLiteral("customWidth")) == QLatin1String("false"))
            continue;
        // One element can stand for many columns, min to max, counted from 1. With min 2, max 1024
        // and count 2 only widths[1] is written; the range check keeps the rest out of the list.
        for (int c = a.value(QStringLiteral("min")).toInt(); c <= a.value(QStringLiteral("max")).toInt(); ++c) {
            if (c >= 1 && c <= count)
                widths[c - 1] = a.value(QStringLiteral("width")).toDouble();
        }
    }
    return widths;
}

// Words are joined by a space and lines by a line feed, so a phrase such as "1 Main St" is found
// only within one line. If the file does not open, the text is empty and *pages keeps the caller's
// value, so callers start it at 0.
QString pdfText(const QString &path, int *pages)
{
    JobDocument doc;
    if (doc.open(path, QByteArray()) != JobResult::Ok)
        return QString();
    *pages = doc.pageCount();
    QString text;
    for (int i = 0; i < doc.pageCount(); ++i) {
        JobPageText pageText;
        doc.pageText(i, &pageText);
        for (const JobTextLine &line : pageText.lines) {
            for (const JobTextWord &word : line.words)
                text += word.text + QLatin1Char(' ');
            text += QLatin1Char('\n');
        }
    }
    return text;
}

// One page of the default size showing content, with /F1 (Helvetica, its dictionary extended by font) and /Im1 (a 2 x 2
// grey picture); more objects follow from 7 0 R on.
QString writeTextPage(const QString &folder, const QString &name, const QByteArray &content,
                      const QByteArray &font = QByteArray(), const QList<QByteArray> &more = {})
{
    // Takes the /Length from the data itself: with a wrong length a reader would look for the end
    // of the stream in the wrong place.
    auto stream = [](const QByteArray &dictionary, const QByteArray &data) {
        return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    // writeRaw() numbers the list from 1 in its order, and the references inside rely on that:
    // page tree 2, page 3, content 4, font 5, picture 6. An object put in between would shift them
    // all. font goes inside the font dictionary, before its closing brackets, so it can name an
    // object of more, as " /ToUnicode 7 0 R" does.
    return PdfFixtures::writeRaw(
        folder, name,
        QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                          "/XObject << /Im1 6 0 R >> >> /Contents 4 0 R >>",
                          stream(QByteArray(), content),
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica" + font + " >>",
                          stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 QByteArray("\x40\xc0\xc0\x40", 4))} +
            more,
        "/Root 1 0 R");
}

// The text of a docx's body as it reads, a space for each break.
QString docxText(const QString &path)
{
    // Collects the text elements in document order, those of text boxes included. The end of a
    // paragraph adds nothing by itself; the words of two lines stay apart through the breaks.
    // Malformed XML ends the loop early, and the text read up to there is returned.
    QString text;
    QXmlStreamReader xml(zipEntry(path, QStringLiteral("word/document.xml")));
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("w:t"))
            text += xml.readElementText();
        else if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("w:br"))
            text += QLatin1Char(' ');
    }
    return text.simplified();
}

// The text of an RTF file: its \\uN escapes read, its control words and groups left out.
QString rtfText(const QByteArray &rtf)
{
    QString text;
    static const QRegularExpression token(QStringLiteral("\\\\u(-?\\d+)\\?|\\\\[a-z]+-?\\d* ?|[{}]|\\n|(.)"));
    for (QRegularExpressionMatchIterator it = token.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // RTF writes codes above 32767 as negative numbers. U+F095 is 61589 and stands as -3947,
        // which toShort() reads and the cast to ushort turns back into 61589.
        if (match.capturedLength(1) > 0)
            text += QChar(ushort(match.captured(1).toShort()));
        else if (match.capturedLength(2) > 0)
            text += match.captured(2);
    }
    return text;
}

// The characters of an XHTML document's body, and the text of each of its elements named tag.
QString xhtmlText(const QByteArray &xhtml, const QString &tag = QString(), QStringList *tagged = nullptr)
{
    // All character data of the document goes into text, while current gathers just what stands
    // inside an element named tag. With the default empty tag no element matches, and only the
    // text is returned.
    QString text;
    QXmlStreamReader xml(xhtml);
    QString current;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == tag) {
            current.clear();
            ++depth;
        } else if (xml.isEndElement() && xml.name() == tag && depth > 0) {
            if (--depth == 0 && tagged)
                tagged->append(current.simplified());
        } else if (xml.isCharacters()) {
            text += xml.text();
            if (depth > 0)
                current += xml.text();
        }
    }
    return text;
}

// Pages given by their page dictionary's entries besides the content (boxes, /Rotate) and their content, with
// /F1 (Helvetica) and /Im1 (a 2 x 2 grey picture) in their resources.
QString writeBoxedPages(const QString &folder, const QString &name, const QList<QByteArray> &entries,
                        const QList<QByteArray> &contents)
{
    // Objects 1 to 4 are shared by all pages; then each page takes two, its content first and its
    // dictionary after it. The page dictionaries are thus 6, 8, 10 and so on, which
    // damagedPageLeftOut_data() counts on. The page tree, object 2, has to list those numbers and
    // so starts out empty.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                              "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length 4 >>\nstream\n" +
                                  QByteArray("\x40\xc0\xc0\x40", 4) + "\nendstream"};
    QByteArray kids;
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray content = contents.value(i);
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        // The content has just been appended and the dictionary has not, so objects.size() is the
        // content's number here, 5 for the first page. After this append the same expression gives
        // the page's own number, 6, which goes into the /Kids array.
        objects.append("<< /Type /Page /Parent 2 0 R " + entries.at(i) +
                       " /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> /Contents " +
                       QByteArray::number(objects.size()) + " 0 R >>");
        kids += QByteArray::number(objects.size()) + " 0 R ";
    }
    // Fills the place kept for object 2, now that the numbers of all pages are known. Appending it
    // instead would change its number, which the catalog and every page refer to.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(entries.size()) + " >>";
    return PdfFixtures::writeRaw(folder, name, objects, "/Root 1 0 R");
}

// One section of a docx's body: its page size (twentieths of a point), whether it lies in landscape, the text of
// its paragraphs and text boxes (a space after each text element and break) and its pictures.
struct DocxSection
{
    QSize size;
    bool landscape = false;
    QString text;
    QString boxed; // the part of text that stands in text boxes
    int pictures = 0;
};

// The sections of document.xml in order. Empty with *error set when the XML is not well-formed, section properties
// stand where a section cannot end, or something follows the last section's properties.
QList<DocxSection> docxSections(const QByteArray &document, QString *error)
{
    // Walks the body, with open as the path of elements below it. A section's properties stand in
    // the last paragraph of that section, at w:p/w:pPr/w:sectPr, and those of the last section
    // directly in the body; in any other place they are reported through *error. Text and pictures
    // go to current until its section ends.
    QList<DocxSection> sections;
    DocxSection current;
    QStringList open; // the elements open inside the body
    bool inBody = false;
    bool ends = false; // the open top-level paragraph ends a section
    bool done = false; // the body's own section properties were read
    QXmlStreamReader xml(document);
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        const QString name = xml.qualifiedName().toString();
        if (!inBody) {
            inBody = xml.isStartElement() && name == QLatin1String("w:body");
            continue;
        }
        if (xml.isEndElement()) {
            if (open.isEmpty())
                break; // the body's end
            open.removeLast();
            // The section is closed together with its top-level element and not at w:sectPr,
            // because a paragraph's properties come before its runs: text that follows them in the
            // same paragraph still belongs to the section that ends there.
            if (open.isEmpty() && ends) {
                sections.append(current);
                current = DocxSection();
                ends = false;
            }
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // The body's own section properties must be its last child. An element that starts after
        // them at the top level would belong to no section.
        if (done && open.isEmpty()) {
            *error = QStringLiteral("%1 after the last section").arg(name);
            return {};
        }
        open.append(name);
        const QStringList sectionAt{QStringLiteral("w:p"), QStringLiteral("w:pPr"), QStringLiteral("w:sectPr")};
        if (name == QLatin1String("w:sectPr")) {
            // A path of length 1 is w:sectPr alone, a direct child of the body, so this is the
            // last section. done stays set from here on, while ends is cleared when the element
            // closes.
            if (open.size() == 1) {
                done = ends = true;
            } else if (open == sectionAt) {
                ends = true;
            } else {
                *error = QStringLiteral("section properties inside %1").arg(open.join(QLatin1Char('/')));
                return {};
            }
        } else if (name == QLatin1String("w:pgSz") && open.contains(QLatin1String("w:sectPr"))) {
            // Width and height are those of the page as it lies, so a landscape page has the
            // larger number in w:w and says so in w:orient too. Both are kept, and the tests check
            // that they agree.
            const QXmlStreamAttributes attributes = xml.attributes();
            current.size =
                QSize(attributes.value(QStringLiteral("w:w")).toInt(), attributes.value(QStringLiteral("w:h")).toInt());
            current.landscape = attributes.value(QStringLiteral("w:orient")) == QLatin1String("landscape");
        } else if (name == QLatin1String("w:t")) {
            // readElementText() reads the end tag as well, so the branch for end elements does not
            // see it and the name is taken off open by hand below. Otherwise the path would stay
            // one too long and the section would not close.
            const QString text = xml.readElementText() + QLatin1Char(' ');
            current.text += text;
            if (open.contains(QLatin1String("w:txbxContent")))
                current.boxed += text;
            open.removeLast();
        } else if (name == QLatin1String("w:br")) {
            current.text += QLatin1Char(' ');
        } else if (name == QLatin1String("a:blip")) {
            ++current.pictures;
        }
    }
    // An XML error ends the loop just as the end of the document does. It is asked for first,
    // since a body broken off has no final section properties either and the parser's message says
    // more.
    if (xml.hasError()) {
        *error = xml.errorString();
        return {};
    }
    if (!done) {
        *error = QStringLiteral("the body does not end in section properties");
        return {};
    }
    return sections;
}

// What one conversion is asked for; fields that do not belong to the target format are not used.
// Pages count from 1 and end is included; with both at -1 the whole document is converted. The
// defaults make a docx, PNG pictures of one pixel per point and PDF/A-2b.
struct Job
{
    int inputFormat = ConvertFormatPdf;
    QString input;
    QString output;
    QByteArray password;
    int format = ConvertFormatWord;
    int start = -1;
    int end = -1;
    int wordFormat = 1;
    int singleSheet = -1; // -1: left at the default
    int imageFormat = 3;
    int dpi = 72;
    QString imageName;
    int pdfA = 3;
    int timeout = 0;
};

// A converter may get a second job, as in passwords(). Formats, files, password, callback and page
// range are set each time, while a timeout of 0 and a singleSheet of -1 leave the converter as it
// is.
int convert(PdfConverter *converter, const Job &job)
{
    const QByteArray input = job.input.toUtf8();
    const QByteArray output = job.output.toUtf8();
    converter->SetInputFormat(job.inputFormat);
    converter->SetInputFile(input.constData(), int(input.size()));
    converter->SetOutputFile(output.constData(), int(output.size()));
    converter->SetPassword(job.password.constData(), int(job.password.size()));
    converter->SetProgressCallback(recordProgress);
    if (job.timeout > 0)
        converter->SetToolTimeout(job.timeout);
    // The options object depends on the target format, and null means there is none to set. The
    // casts find out which kind it is, so setters of other formats are not reached. The pointer is
    // used here and not deleted.
    if (ConvertOptions *options = converter->GetOptions(job.format)) {
        options->SetPageRange(job.start, job.end);
        if (auto *word = dynamic_cast<WordOptions *>(options))
            word->SetWordFormat(job.wordFormat);
        // 1 puts everything on one worksheet, 0 makes a worksheet for each table. With 0 a
        // document without tables ends in ConvertNoTables.
        if (auto *excel = dynamic_cast<ExcelOptions *>(options); excel && job.singleSheet >= 0) {
            excel->SetExcelFormat(1);
            excel->SetSingleSheet(job.singleSheet == 1);
        }
        if (auto *image = dynamic_cast<ImageOptions *>(options)) {
            image->SetDpi(job.dpi);
            image->SetImageFormat(job.imageFormat);
            const QByteArray name = job.imageName.toUtf8();
            image->SetImageName(name.constData());
        }
        if (auto *pdfa = dynamic_cast<PdfAOptions *>(options))
            pdfa->SetPdfAAbility(job.pdfA);
    }
    return converter->Convert(job.format);
}


// A PDF's objects as qpdf's JSON gives them, streams decoded; references are followed.
struct PdfObjects
{
    QJsonObject objects;

    // The inline option puts each stream's bytes into the JSON as base64, and the decode level
    // undoes general filters such as Flate first, so streamData() gives plain bytes. Output that
    // is no JSON leaves objects empty, which counts as a failure here.
    bool load(const QString &path)
    {
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"),
                                            QStringLiteral("--json-stream-data=inline"),
                                            QStringLiteral("--decode-level=generalized"), path});
        if (!qpdf.waitForFinished(30000))
            return false;
        const QJsonArray parts = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object()
                                     .value(QStringLiteral("qpdf")).toArray();
        // The array has two elements, a header first and then the object that holds everything
        // else: the PDF's objects under keys such as "obj:7 0 R", and the trailer.
        objects = parts.at(1).toObject();
        return !objects.isEmpty();
    }
    // A dictionary, a stream's dictionary, or what a reference names.
    QJsonObject dict(const QJsonValue &value) const
    {
        // In this JSON a reference is a plain string such as "7 0 R", so "obj:" before it gives
        // the key of the object. A string that is no reference finds nothing and gives an empty
        // dictionary, so the tests can chain dict() and value() without checks on the way.
        if (value.isObject())
            return value.toObject();
        const QJsonObject object = objects.value(QStringLiteral("obj:") + value.toString()).toObject();
        if (object.contains(QStringLiteral("stream")))
            return object.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject();
        return object.value(QStringLiteral("value")).toObject();
    }
    QJsonArray array(const QJsonValue &value) const
    {
        // An array may stand where it is used or be an object of its own, and a writer is free to
        // choose. A missing one gives an empty array.
        if (value.isArray())
            return value.toArray();
        const QJsonObject object = objects.value(QStringLiteral("obj:") + value.toString()).toObject();
        return object.value(QStringLiteral("value")).toArray();
    }
    QJsonObject root() const
    {
        return dict(objects.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject()
                        .value(QStringLiteral("/Root")));
    }
    QByteArray streamData(const QJsonValue &reference) const
    {
        // A PDF stream is an object of its own, so only a reference can name one. An object that
        // is no stream gives an empty array.
        const QJsonObject stream = objects.value(QStringLiteral("obj:") + reference.toString()).toObject()
                                       .value(QStringLiteral("stream")).toObject();
        return QByteArray::fromBase64(stream.value(QStringLiteral("data")).toString().toLatin1());
    }
    // Whether any stream of the file holds these bytes.
    bool anyStreamHolds(const QByteArray &bytes) const
    {
        // mid(4) takes "obj:" off the key, since streamData() puts it in front itself. Going
        // through all objects also finds a stream that nothing refers to any more, which
        // pdfAAttachments() needs when the attached bytes have to be gone.
        for (auto it = objects.begin(); it != objects.end(); ++it)
            if (it.key().startsWith(QLatin1String("obj:")) && streamData(it.key().mid(4)).contains(bytes))
                return true;
        return false;
    }
};

// The document information a conversion should carry over, none of it ASCII only.
const QList<QPair<QByteArray, QString>> &sourceInformation()
{
    // The dash in the title lies outside Latin-1, so a route that goes through Latin-1 loses it.
    // The accented letters show it when UTF-8 is taken for Latin-1 or the other way round.
    static const QList<QPair<QByteArray, QString>> entries{
        {"Title", QStringLiteral("R\u00e9sum\u00e9 \u2014 draft")},
        {"Author", QStringLiteral("Zo\u00eb \u00a9 K\u00f6hler")},
        {"Subject", QStringLiteral("Na\u00efve tests")},
        {"Keywords", QStringLiteral("caf\u00e9, cr\u00e8me")}};
    return entries;
}

// Appends an update to the file that gives it an information dictionary of these entries (UTF-16 strings).
bool appendInformation(const QString &path, const QList<QPair<QByteArray, QString>> &entries)
{
    // Writes an incremental update: the old bytes stay as they are, and a new object,
    // cross-reference section and trailer follow them. A reader starts from the last startxref and
    // reaches the older objects through /Prev.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray data = file.readAll();
    // /Size is one more than the highest object number and so the next free number. With /Size 9
    // the information dictionary becomes object 9, and the new trailer says /Size 10.
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(QString::fromLatin1(data));
    const QRegularExpressionMatch root =
        QRegularExpression(QStringLiteral("/Root (\\d+ \\d+ R)")).match(QString::fromLatin1(data));
    const int at = data.lastIndexOf("startxref");
    if (!size.hasMatch() || !root.hasMatch() || at < 0)
        return false;
    // Skips the nine characters of "startxref" and takes the number on the line after it, the
    // offset of the cross-reference section the file has now.
    const QByteArray previous = data.mid(at + 9).trimmed().split('\n').first().trimmed();
    const int number = size.captured(1).toInt();
    QByteArray info = "<<";
    for (const auto &entry : entries) {
        // A string that starts with the byte order mark FEFF is read as UTF-16. Each code unit
        // takes four hex digits, filled up with zeros in front: an e with an acute accent is 00E9.
        QByteArray utf16 = "FEFF";
        for (QChar c : entry.second)
            utf16 += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
        info += " /" + entry.first + " <" + utf16 + ">";
    }
    info += " >>";
    QByteArray update = "\n";
    // Offsets count from the start of the file to where an object or the word xref begins. Each is
    // therefore taken just before its part is added, after the line feed that parts the update
    // from the old end.
    const qint64 objectAt = data.size() + update.size();
    update += QByteArray::number(number) + " 0 obj\n" + info + "\nendobj\n";
    const qint64 xrefAt = data.size() + update.size();
    // A cross-reference entry is exactly 20 bytes long: ten digits of offset, a space, five digits
    // of generation, a space, the letter n, and a line end of two bytes, here a space and a line
    // feed.
    update += "xref\n" + QByteArray::number(number) + " 1\n" + QByteArray::number(objectAt).rightJustified(10, '0') +
              " 00000 n \ntrailer\n<< /Size " + QByteArray::number(number + 1) + " /Root " +
              root.captured(1).toLatin1() + " /Info " + QByteArray::number(number) + " 0 R /Prev " + previous +
              " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return file.seek(data.size()) && file.write(update) == update.size();
}

} // namespace

// QtTest calls init() before each data row, not just before each test, so a row does not see the
// log, the converter or the PATH of the one before. FAKE_MODE and FAKE_OUTPUT are not put back
// there; the tests that set them also unset them.
class tst_PdfConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void routes_data();
    void routes();
    void pdfAKeepsTurnedPages();
    void pdfAAttachments_data();
    void pdfAAttachments();
    void pdfAKeepsFieldValues_data();
    void pdfAKeepsFieldValues();
    void pdfAKeepsLinks_data();
    void pdfAKeepsLinks();
    void pptxPagesLieOnTheirSlides_data();
    void pptxPagesLieOnTheirSlides();
    void cropBoxCutsTextAway_data();
    void cropBoxCutsTextAway();
    void createPdf_data();
    void createPdf();
    void docxHoldsEveryPicture_data();
    void docxHoldsEveryPicture();
    void docxPicturesKeepTheirPlacement_data();
    void docxPicturesKeepTheirPlacement();
    void docxKeepsLoneDashes_data();
    void docxKeepsLoneDashes();
    void docxTextIsWellFormed();
    void docxCarriesTheDocumentsProperties_data();
    void docxCarriesTheDocumentsProperties();
    void docxHoldsThePageText_data();
    void docxHoldsThePageText();
    void docxKeepsTheDrawings_data();
    void docxKeepsTheDrawings();
    void symbolCodesReadAsTheirCharacters_data();
    void symbolCodesReadAsTheirCharacters();
    void rightToLeftTextReadsInOrder_data();
    void rightToLeftTextReadsInOrder();
    void rightToLeftLinesReadInOrderInWord_data();
    void rightToLeftLinesReadInOrderInWord();
    void epubHeadingsStandOutOfTheBodyText_data();
    void epubHeadingsStandOutOfTheBodyText();
    void picturesKeepTheirPlaceAndSize_data();
    void picturesKeepTheirPlaceAndSize();
    void textKeepsPrintedLines_data();
    void textKeepsPrintedLines();
    void docxPagesAreSections_data();
    void docxPagesAreSections();
    void docxTurnedPagesReadUpright_data();
    void docxTurnedPagesReadUpright();
    void stopsWithoutLeftovers_data();
    void stopsWithoutLeftovers();
    void unsoundOfficeOutputFails_data();
    void unsoundOfficeOutputFails();
    void missingTool_data();
    void missingTool();
    void passwords_data();
    void passwords();
    void badInputAndOutput_data();
    void badInputAndOutput();
    void damagedPageLeftOut_data();
    void damagedPageLeftOut();
    void tableKeepsEveryRow_data();
    void tableKeepsEveryRow();
    void columnsFitTheirCells_data();
    void columnsFitTheirCells();

private:
    // A fake program first on the PATH: records its arguments and the files it was given, then behaves as asked
    // through FAKE_MODE.
    void installFake(const QString &name);
    void restorePath();

    // Holds the shared sources, and also fakebin and record, the two folders of the fake programs.
    // The tests make further temporary folders for their outputs.
    QTemporaryDir m_dir;
    QString m_source;     // three pages of known text
    QString m_tablePage;  // one page holding a table
    // The PATH as it was at the start. installFake() puts its folder before this value and not
    // before the current one, so repeated calls do not pile up.
    QByteArray m_path;
    // Made anew by init(), so no password, option or time-out of one row reaches the next.
    std::unique_ptr<PdfConverter> m_converter;
};

void tst_PdfConverter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = qgetenv("PATH");
    m_source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("source.pdf"), PdfFixtures::knownTextPages(3));
    QVERIFY(!m_source.isEmpty());
    // routes() later looks for these entries in the information dictionary and the metadata of the
    // PDF/A files.
    QVERIFY(appendInformation(m_source, sourceInformation()));
    // Three columns 150 points apart, three rows.
    QList<QByteArray> content;
    QByteArray stream = "BT /F1 12 Tf\n";
    // Each cell is placed by itself with Tm, at x 72, 222 or 372 and y 700, 680 or 660. There are
    // no borders, so the table can be known only by these positions.
    const char *rows[3][3] = {{"Item", "Count", "Price"}, {"Apples", "12", "3.5"}, {"Pears", "7", "4.25"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            stream += "1 0 0 1 " + QByteArray::number(72 + 150 * c) + ' ' + QByteArray::number(700 - 20 * r) +
                      " Tm (" + rows[r][c] + ") Tj\n";
    }
    stream += "ET\n";
    content.append(stream);
    m_tablePage = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("table.pdf"), content);
    QVERIFY(!m_tablePage.isEmpty());
}

void tst_PdfConverter::init()
{
    g_log = CallbackLog();
    m_converter.reset(CreatePdfConverter(1));
    // missingTool() and installFake() leave the PATH changed, and the next row needs the real
    // tools again.
    restorePath();
}

void tst_PdfConverter::restorePath()
{
    qputenv("PATH", m_path);
}

// Writes a shell script called name into fakebin and puts that folder first on the PATH, so the
// converter finds it before the real program. A test sets FAKE_MODE itself, before or after this
// call, since the script reads it only when it runs.
void tst_PdfConverter::installFake(const QString &name)
{
    const QString bin = m_dir.filePath(QStringLiteral("fakebin"));
    QDir().mkpath(bin);
    const QString record = m_dir.filePath(QStringLiteral("record"));
    // Emptied at each call: stopsWithoutLeftovers() looks for the files pid and child here, and
    // those of an earlier row would name processes of that row.
    QDir(record).removeRecursively();
    QDir().mkpath(record);
    QFile script(bin + QLatin1Char('/') + name);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Records the arguments and input files first and then does what FAKE_MODE says. hang also
    // starts a child, so a test can see that not just the script is ended. write imitates the
    // office suite: from "--convert-to xlsx:filter --outdir dir document.pdf" it takes xlsx, dir
    // and the last argument and copies FAKE_OUTPUT to dir/document.xlsx. With no mode set it ends
    // with 0 and writes no output.
    script.write("#!/bin/sh\n"
                 "rec=\"$FAKE_RECORD\"\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$rec/args\"; done\n"
                 "for a in \"$@\"; do case \"$a\" in *.pdf|*.docx|*.fods) [ -f \"$a\" ] && cp \"$a\" \"$rec/\";; esac; done\n"
                 "case \"$FAKE_MODE\" in\n"
                 "hang) sleep 1000 & echo $! > \"$rec/child\"; echo $$ > \"$rec/pid\"; wait;;\n"
                 "crash) kill -SEGV $$;;\n"
                 "fail) exit 3;;\n"
                 // Ends well with FAKE_OUTPUT's bytes as its file, named as the office suite names it.
                 "write) prev=; for a in \"$@\"; do case \"$prev\" in --convert-to) ext=${a%%:*};; "
                 "--outdir) out=$a;; esac; prev=$a; done\n"
                 "  name=${prev##*/}; cp \"$FAKE_OUTPUT\" \"$out/${name%.*}.$ext\";;\n"
                 "esac\n");
    // The script has to be closed before it is run: Linux refuses to execute a file that is still
    // open for writing.
    script.close();
    QFile::setPermissions(script.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    // The script's folder comes before the real ones, and the rest of the PATH stays, as the
    // script itself needs cp and sleep.
    qputenv("PATH", bin.toLocal8Bit() + ':' + m_path);
    qputenv("FAKE_RECORD", record.toLocal8Bit());
}

// option means something else for each format: the Word format, the single sheet switch, the image
// format or the PDF/A level. Where it is the same, the suffix decides, as with docx and doc, both
// 1. check names the branch of routes() that reads the file back; for pictures it is also the
// suffix expected, and for PDF/A its last character is the part.
void tst_PdfConverter::routes_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("check");

    // Pages 2 and 3 of the source: their texts end in P1 and P2, the first page's in P0.
    QTest::newRow("txt") << int(ConvertFormatWord) << "out.txt" << 2 << "text";
    QTest::newRow("rtf") << int(ConvertFormatWord) << "out.rtf" << 3 << "rtf";
    QTest::newRow("docx") << int(ConvertFormatWord) << "out.docx" << 1 << "docx";
    QTest::newRow("doc") << int(ConvertFormatWord) << "out.doc" << 1 << "legacy";
    QTest::newRow("epub") << int(ConvertFormatEpub) << "out.epub" << 0 << "epub";
    QTest::newRow("pptx") << int(ConvertFormatPpt) << "out.pptx" << 0 << "pptx";
    QTest::newRow("ppt") << int(ConvertFormatPpt) << "out.ppt" << 0 << "legacy";
    QTest::newRow("xlsx one sheet") << int(ConvertFormatExcel) << "out.xlsx" << 1 << "xlsx";
    QTest::newRow("xls one sheet") << int(ConvertFormatExcel) << "out.xls" << 1 << "legacy";
    QTest::newRow("bmp") << int(ConvertFormatImage) << "images/" << 0 << "bmp";
    QTest::newRow("jpg") << int(ConvertFormatImage) << "images/" << 1 << "jpg";
    QTest::newRow("jpeg") << int(ConvertFormatImage) << "images/" << 2 << "jpeg";
    QTest::newRow("png") << int(ConvertFormatImage) << "images/" << 3 << "png";
    QTest::newRow("tiff") << int(ConvertFormatImage) << "images/" << 4 << "tiff";
    QTest::newRow("pdf/a-1b") << int(ConvertFormatPdfA) << "out-a1.pdf" << 1 << "pdfa1";
    QTest::newRow("pdf/a-2b") << int(ConvertFormatPdfA) << "out-a2.pdf" << 3 << "pdfa2";
    QTest::newRow("pdf/a-3b") << int(ConvertFormatPdfA) << "out-a3.pdf" << 6 << "pdfa3";
}

// A page turned by its /Rotate keeps the way it is shown: the writer must not turn it by the direction of its text.
void tst_PdfConverter::pdfAKeepsTurnedPages()
{
    // The four pages are turned by 0, 90, 180 and 270 degrees. They measure 612 x 792 points
    // unturned, so a quarter turn shows 792 x 612, and a writer that turned them upright by their
    // text would swap the two numbers.
    QList<PdfFixtures::PageSpec> pages = PdfFixtures::knownTextPages(4);
    for (int i = 1; i < 4; ++i)
        pages[i].rotation = 90 * i;
    const QString source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("turned.pdf"), pages);
    QTemporaryDir out;
    Job job;
    job.input = source;
    job.output = out.filePath(QStringLiteral("turned-a.pdf"));
    job.format = ConvertFormatPdfA;
    job.start = 1;
    job.end = 4;
    job.pdfA = 3;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    JobDocument before;
    JobDocument after;
    QCOMPARE(before.open(source, QByteArray()), JobResult::Ok);
    QCOMPARE(after.open(job.output, QByteArray()), JobResult::Ok);
    QCOMPARE(after.pageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const QSizeF was = before.pageSize(i);
        const QSizeF now = after.pageSize(i);
        // A difference of less than a point is allowed, since the writer may round the page size.
        QVERIFY2(qAbs(was.width() - now.width()) < 1 && qAbs(was.height() - now.height()) < 1,
                 qPrintable(QStringLiteral("page %1: %2 x %3 shown as %4 x %5")
                                .arg(i + 1)
                                .arg(was.width())
                                .arg(was.height())
                                .arg(now.width())
                                .arg(now.height())));
    }
}

void tst_PdfConverter::pdfAAttachments_data()
{
    QTest::addColumn<int>("ability");
    QTest::addColumn<bool>("kept");

    // Parts 1 and 2 take no attached file that is not PDF/A itself; part 3 takes any, made conforming.
    QTest::newRow("pdf/a-1b") << 1 << false;
    QTest::newRow("pdf/a-2b") << 3 << false;
    QTest::newRow("pdf/a-3b") << 6 << true;
}

// A document's own attached file and a file-attachment annotation's file are treated alike.
void tst_PdfConverter::pdfAAttachments()
{
    QFETCH(int, ability);
    QFETCH(bool, kept);
    auto stream = [](const QByteArray &dictionary, const QByteArray &data) {
        return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    const QByteArray documentBytes = "bytes of the document's own attachment";
    const QByteArray annotationBytes = "bytes of the annotation's attachment";
    // The two files are reached in different ways: data.txt (objects 6 and 7) through the
    // catalog's name tree, annot.txt (8 and 10) through annotation 9 on the page. Their bytes
    // differ, so a mix-up of the two would be seen.
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("attached.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(data.txt) 7 0 R] >> >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R /Annots [9 0 R] >>",
         stream(QByteArray(), "BT /F1 12 Tf 72 720 Td (Attachments) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         stream("/Type /EmbeddedFile", documentBytes),
         "<< /Type /Filespec /F (data.txt) /EF << /F 6 0 R >> /Desc (test attachment) >>",
         stream("/Type /EmbeddedFile", annotationBytes),
         "<< /Type /Annot /Subtype /FileAttachment /Rect [400 70 420 90] /F 4 /Name /PushPin "
         "/Contents (annot.txt attached) /FS 10 0 R >>",
         "<< /Type /Filespec /F (annot.txt) /EF << /F 8 0 R >> >>"},
        "/Root 1 0 R");
    QTemporaryDir out;
    Job job;
    job.input = source;
    job.output = out.filePath(QStringLiteral("attached-a.pdf"));
    job.format = ConvertFormatPdfA;
    job.start = 1;
    job.end = 1;
    job.pdfA = ability;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    QCOMPARE(PdfFixtures::qpdfProblems(job.output), QString());
    PdfObjects pdf;
    QVERIFY(pdf.load(job.output));
    const QJsonObject root = pdf.root();
    const QJsonArray kids = pdf.array(pdf.dict(root.value(QStringLiteral("/Pages"))).value(QStringLiteral("/Kids")));
    const QJsonObject page = pdf.dict(kids.at(0));
    // A default QJsonValue is null, so isNull() tells later that no such annotation was found.
    // What is kept is the reference from /Annots, which dict() follows when it is needed.
    QJsonValue annotation;
    for (const QJsonValue &each : pdf.array(page.value(QStringLiteral("/Annots"))))
        if (pdf.dict(each).value(QStringLiteral("/Subtype")).toString() == QLatin1String("/FileAttachment"))
            annotation = each;
    // The /Names array of a name tree alternates names and values. One file therefore gives two
    // elements: its name at 0 and the reference to its file specification at 1.
    const QJsonArray named = pdf.array(
        pdf.dict(pdf.dict(root.value(QStringLiteral("/Names"))).value(QStringLiteral("/EmbeddedFiles")))
            .value(QStringLiteral("/Names")));
    if (!kept) {
        QVERIFY(annotation.isNull());
        QVERIFY(named.isEmpty());
        QVERIFY(!root.contains(QStringLiteral("/AF")));
        // Taking the file out of the name tree or the annotation off the page is not enough: its
        // bytes must not stay behind in an object that nothing refers to.
        QVERIFY(!pdf.anyStreamHolds(documentBytes));
        QVERIFY(!pdf.anyStreamHolds(annotationBytes));
        return;
    }
    QVERIFY(!annotation.isNull());
    QCOMPARE(named.size(), 2);
    // qpdf's JSON writes a text string with u: in front, which tells it from a name, written with
    // its slash, and from a reference.
    QCOMPARE(named.at(0).toString(), QStringLiteral("u:data.txt"));
    // Each file: named both ways, its relationship given, its stream typed and dated, associated through /AF.
    const auto conforms = [&](const QJsonValue &spec, const QJsonObject &owner, const QByteArray &bytes,
                              const QString &name) {
        // spec is the file specification, and owner the catalog or the annotation whose /AF has to
        // list it. The bytes are reached through /EF and then /F, which names the stream. /AF is
        // compared by the reference as written, so it must name the very same object and not a
        // copy.
        const QJsonObject dict = pdf.dict(spec);
        QCOMPARE(dict.value(QStringLiteral("/F")).toString(), QStringLiteral("u:") + name);
        QCOMPARE(dict.value(QStringLiteral("/UF")).toString(), QStringLiteral("u:") + name);
        QVERIFY(dict.value(QStringLiteral("/AFRelationship")).toString().startsWith(QLatin1Char('/')));
        const QJsonValue file = pdf.dict(dict.value(QStringLiteral("/EF"))).value(QStringLiteral("/F"));
        QCOMPARE(pdf.streamData(file), bytes);
        const QJsonObject fileDict = pdf.dict(file);
        QCOMPARE(fileDict.value(QStringLiteral("/Subtype")).toString(), QStringLiteral("/text/plain"));
        QVERIFY(pdf.dict(fileDict.value(QStringLiteral("/Params"))).value(QStringLiteral("/ModDate")).isString());
        QVERIFY2(pdf.array(owner.value(QStringLiteral("/AF"))).contains(spec), qPrintable(name));
    };
    conforms(named.at(1), root, documentBytes, QStringLiteral("data.txt"));
    QCOMPARE(pdf.dict(named.at(1)).value(QStringLiteral("/Desc")).toString(), QStringLiteral("u:test attachment"));
    // For the annotation the owner is the annotation itself, so its file is associated there and
    // not in the catalog.
    const QJsonObject annotationDict = pdf.dict(annotation);
    conforms(annotationDict.value(QStringLiteral("/FS")), annotationDict, annotationBytes, QStringLiteral("annot.txt"));
}

// field becomes object 6 and widget object 7, a parent named address with one child named street.
// The value stands on the parent in the first row and on the widget in the second, and it must be
// drawn in both.
void tst_PdfConverter::pdfAKeepsFieldValues_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("widget");

    // Neither widget has an appearance: the form asks the reader to make them.
    QTest::newRow("value inherited from the parent")
        << QByteArray("<< /T (address) /FT /Tx /V (1 Main St) /DA (/Helv 10 Tf 0 g) /Kids [7 0 R] >>")
        << QByteArray("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /T (street) /Rect [150 690 350 710] /P 3 0 R "
                      "/F 4 >>");
    QTest::newRow("value of its own")
        << QByteArray("<< /T (address) /FT /Tx /DA (/Helv 10 Tf 0 g) /Kids [7 0 R] >>")
        << QByteArray("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /T (street) /V (1 Main St) "
                      "/Rect [150 690 350 710] /P 3 0 R /F 4 >>");
}

// The PDF/A file is flattened: a field's value is only there as drawn, as the screen draws it.
void tst_PdfConverter::pdfAKeepsFieldValues()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, widget);
    auto stream = [](const QByteArray &data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // With /NeedAppearances true and no appearance on the widget, the value is mere data until
    // something draws it in the font /Helv, which /DR leads to object 5. The page's own content
    // says only "Street:".
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("form.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /NeedAppearances true "
         "/DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R /Annots [7 0 R] >>",
         stream("BT /F1 11 Tf 72 700 Td (Street:) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", field, widget},
        "/Root 1 0 R");
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes are kept to be compared after the conversion: whatever is done to the form on the
    // way must not be written to the user's file.
    const QByteArray sourceBytes = file.readAll();
    file.close();
    QTemporaryDir out;
    Job job;
    job.input = source;
    job.output = out.filePath(QStringLiteral("form-a.pdf"));
    job.format = ConvertFormatPdfA;
    job.start = 1;
    job.end = 1;
    job.pdfA = 3;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    QCOMPARE(PdfFixtures::qpdfProblems(job.output), QString());
    int pages = 0;
    const QString text = pdfText(job.output, &pages);
    // "1 Main St" stands in no content stream of the source, so finding it in the page text shows
    // that the value was drawn.
    QVERIFY2(text.contains(QStringLiteral("1 Main St")), qPrintable(text));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sourceBytes);
}

void tst_PdfConverter::pdfAKeepsLinks_data()
{
    QTest::addColumn<int>("ability");

    QTest::newRow("pdf/a-1b") << 1;
    QTest::newRow("pdf/a-2b") << 3;
    QTest::newRow("pdf/a-3b") << 6;
}

// The PDF/A writer leaves out what does not print. Links draw nothing, so they may print and stay, still going where
// they went; a note kept off paper stays off it (and so goes), a printing note stays. The user's file is not touched.
void tst_PdfConverter::pdfAKeepsLinks()
{
    QFETCH(int, ability);
    auto stream = [](const QByteArray &data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // The dictionary is left open at its end, so that the first page can add its /Annots while the
    // other two just close it.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                            ">> /Contents 4 0 R";
    // The first page has six annotations: link 8 without flags, link 9 with flags 0, note 10 with
    // flags 0 and note 12 with flags 4, while 11 and 13 are the popups of the notes. The value 4
    // is the print flag.
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("links.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 3 >>",
         page + " /Annots [8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >>",
         stream("BT /F1 12 Tf 72 705 Td (Links) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         page + " >>",
         page + " >>",
         // No flags at all, and flags without the print one.
         "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /Border [0 0 0] /Dest [7 0 R /XYZ 0 792 0] >>",
         "<< /Type /Annot /Subtype /Link /Rect [72 650 200 670] /F 0 /Border [0 0 0] "
         "/A << /S /URI /URI (http://127.0.0.1/guide) >> >>",
         "<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /F 0 /Contents (not for paper) /Popup 11 0 R >>",
         "<< /Type /Annot /Subtype /Popup /Rect [320 600 500 700] /Parent 10 0 R >>",
         "<< /Type /Annot /Subtype /Text /Rect [300 500 320 520] /F 4 /Contents (for paper) /Popup 13 0 R >>",
         "<< /Type /Annot /Subtype /Popup /Rect [320 400 500 500] /Parent 12 0 R /F 4 >>"},
        "/Root 1 0 R");
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray sourceBytes = file.readAll();
    file.close();
    QTemporaryDir out;
    Job job;
    job.input = source;
    job.output = out.filePath(QStringLiteral("links-a.pdf"));
    job.format = ConvertFormatPdfA;
    job.pdfA = ability;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    QCOMPARE(PdfFixtures::qpdfProblems(job.output), QString());
    PdfObjects pdf;
    QVERIFY(pdf.load(job.output));
    const QJsonArray kids =
        pdf.array(pdf.dict(pdf.root().value(QStringLiteral("/Pages"))).value(QStringLiteral("/Kids")));
    // No range is given, so all three pages come over. kids.at(2) is the page that the first link
    // has to lead to.
    QCOMPARE(kids.size(), 3);
    QJsonObject pageLink;
    QJsonObject webLink;
    QStringList notes;
    for (const QJsonValue &each : pdf.array(pdf.dict(kids.at(0)).value(QStringLiteral("/Annots")))) {
        const QJsonObject annot = pdf.dict(each);
        const QString subtype = annot.value(QStringLiteral("/Subtype")).toString();
        if (subtype == QLatin1String("/Link")) {
            // Neither link has the print flag in the source, so finding it here means that it was
            // added on the way. The link with a /Dest is the one to a page, the other the one to
            // the web.
            QVERIFY2(annot.value(QStringLiteral("/F")).toInt() & 4, "a link kept without the print flag");
            (annot.contains(QStringLiteral("/Dest")) ? pageLink : webLink) = annot;
        } else if (subtype == QLatin1String("/Text")) {
            notes.append(annot.value(QStringLiteral("/Contents")).toString());
            QCOMPARE(annot.value(QStringLiteral("/F")).toInt() & 4, 4);
        }
    }
    QVERIFY2(!pageLink.isEmpty(), "the link to page 3 is gone");
    // Objects get new numbers in the written file. The destination has to name the third page as
    // it is numbered there, so it is compared with the new /Kids and not with the source's 7 0 R.
    QCOMPARE(pageLink.value(QStringLiteral("/Dest")).toArray().at(0), kids.at(2));
    QVERIFY2(!webLink.isEmpty(), "the web link is gone");
    QCOMPARE(pdf.dict(webLink.value(QStringLiteral("/A"))).value(QStringLiteral("/URI")).toString(),
             QStringLiteral("u:http://127.0.0.1/guide"));
    QCOMPARE(notes, QStringList{QStringLiteral("u:for paper")});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sourceBytes);
}

void tst_PdfConverter::pptxPagesLieOnTheirSlides_data()
{
    QTest::addColumn<QList<QByteArray>>("entries");

    const QByteArray portrait = "/MediaBox [0 0 612 792]";
    const QByteArray landscape = "/MediaBox [0 0 792 612]";
    // The slide takes the shape of the first page. In this row a page shown in landscape has to
    // fit a portrait slide; in the next, two portrait pages, one of them upside down, have to fit
    // a landscape slide.
    QTest::newRow("portrait, then turned to landscape") << QList<QByteArray>{portrait, portrait + " /Rotate 90"};
    QTest::newRow("landscape, then portrait") << QList<QByteArray>{landscape, portrait, portrait + " /Rotate 180"};
}

// A presentation has one slide size, the first page's: the other pages must still lie wholly on their slides.
void tst_PdfConverter::pptxPagesLieOnTheirSlides()
{
    QFETCH(QList<QByteArray>, entries);

    // Every page shows a word near two opposite corners of its box and a picture in a third.
    QList<QByteArray> contents;
    // The places are those of the page before its turn: Low at the bottom left, High near the top
    // right, the picture at the bottom right. For a page of 792 x 612 they are 20,20 then 702,582
    // then 742,10. Whichever side of its slide a page runs over, one of the three goes along.
    for (int i = 0; i < entries.size(); ++i) {
        const bool wide = entries.at(i).startsWith("/MediaBox [0 0 792");
        const int w = wide ? 792 : 612;
        const int h = wide ? 612 : 792;
        contents.append(QStringLiteral("BT /F1 12 Tf 20 20 Td (Low%1) Tj ET BT /F1 12 Tf %2 %3 Td (High%1) Tj ET "
                                       "q 40 0 0 40 %4 10 cm /Im1 Do Q")
                            .arg(i + 1)
                            .arg(w - 90)
                            .arg(h - 30)
                            .arg(w - 50)
                            .toLatin1());
    }
    const QString source = writeBoxedPages(m_dir.path(), QStringLiteral("shapes.pdf"), entries, contents);
    QTemporaryDir out;
    Job job;
    job.input = source;
    job.output = out.filePath(QStringLiteral("shapes.pptx"));
    job.format = ConvertFormatPpt;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));

    QXmlStreamReader presentation(zipEntry(job.output, QStringLiteral("ppt/presentation.xml")));
    QSizeF slide;
    while (!presentation.atEnd()) {
        if (presentation.readNext() == QXmlStreamReader::StartElement && presentation.name() == QLatin1String("sldSz"))
            slide = QSizeF(presentation.attributes().value(QStringLiteral("cx")).toDouble(),
                           presentation.attributes().value(QStringLiteral("cy")).toDouble());
    }
    QVERIFY(!slide.isEmpty());
    // Slide and frames are measured in the same unit, so nothing has to be converted. A frame may
    // stick out by one hundredth of the slide's longer side.
    const double slack = 0.01 * qMax(slide.width(), slide.height());
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray xml = zipEntry(job.output, QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1));
        QVERIFY(xml.contains("Low" + QByteArray::number(i + 1)) && xml.contains("High" + QByteArray::number(i + 1)));
        QXmlStreamReader reader(xml);
        QPointF offset;
        int frames = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes attributes = reader.attributes();
            // Within a frame the offset comes just before the extent, so offset belongs to the
            // same frame when the extent is read. Elements called ext that have no cx are
            // extension entries of another kind and are passed over.
            if (reader.name() == QLatin1String("off")) {
                offset = QPointF(attributes.value(QStringLiteral("x")).toDouble(),
                                 attributes.value(QStringLiteral("y")).toDouble());
            } else if (reader.name() == QLatin1String("ext") && attributes.hasAttribute(QStringLiteral("cx"))) {
                const QRectF frame(offset, QSizeF(attributes.value(QStringLiteral("cx")).toDouble(),
                                                  attributes.value(QStringLiteral("cy")).toDouble()));
                ++frames;
                QVERIFY2(frame.left() > -slack && frame.top() > -slack && frame.right() < slide.width() + slack &&
                             frame.bottom() < slide.height() + slack,
                         qPrintable(QStringLiteral("slide %1: frame %2,%3 %4 x %5 on a slide of %6 x %7")
                                        .arg(i + 1)
                                        .arg(frame.x())
                                        .arg(frame.y())
                                        .arg(frame.width())
                                        .arg(frame.height())
                                        .arg(slide.width())
                                        .arg(slide.height())));
            }
        }
        // Two words and a picture make three frames. Without this count a slide with nothing on it
        // would pass the loop above.
        QVERIFY(frames >= 3);
    }
}

void tst_PdfConverter::cropBoxCutsTextAway_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("option");
    // A word the crop edge cuts through is written whole. The text and Word writers keep the engine's own cut by
    // ink, which leaves only the letters whose ink reaches over the edge.
    QTest::addColumn<bool>("edgeKept");

    QTest::newRow("txt") << int(ConvertFormatWord) << "out.txt" << 2 << false;
    QTest::newRow("rtf") << int(ConvertFormatWord) << "out.rtf" << 3 << true;
    QTest::newRow("docx") << int(ConvertFormatWord) << "out.docx" << 1 << false;
    QTest::newRow("epub") << int(ConvertFormatEpub) << "out.epub" << 0 << true;
    QTest::newRow("xlsx") << int(ConvertFormatExcel) << "out.xlsx" << 1 << true;
    QTest::newRow("pptx") << int(ConvertFormatPpt) << "out.pptx" << 0 << true;
}

// The written file holds what the page shows: a line its crop box cuts away is not in it.
void tst_PdfConverter::cropBoxCutsTextAway()
{
    QFETCH(int, format);
    QFETCH(QString, output);
    QFETCH(int, option);

    // The cropped page comes second: of another size than the first, it is fitted onto its slide.
    const QString source =
        writeBoxedPages(m_dir.path(), QStringLiteral("cropped.pdf"),
                        {"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /CropBox [0 0 612 400]"},
                        {"BT /F1 12 Tf 100 700 Td (Firstpage) Tj ET",
                         "BT /F1 12 Tf 100 200 Td (Shownword) Tj ET BT /F1 12 Tf 100 700 Td (Cutword) Tj ET "
                         // On the crop edge: only the tail of its g shows below it, the word is still there.
                         "BT /F1 12 Tf 100 401 Td (Edgeword) Tj ET"});
    QTemporaryDir out;
    Job job;
    job.input = source;
    job.output = out.filePath(output);
    job.format = format;
    // option goes into both fields, and convert() uses the one that belongs to the target format.
    job.wordFormat = option;
    job.singleSheet = option;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));

    // The parts of a package are compressed, so each entry is unpacked and all are joined into one
    // array. A file that has no entries, text or RTF, is read as it is.
    QByteArray written;
    const QStringList entries = zipNames(job.output);
    for (const QString &entry : entries)
        written += zipEntry(job.output, entry);
    if (entries.isEmpty()) {
        QFile file(job.output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        written = file.readAll();
    }
    // The crop box ends at y 400: Shownword at 200 lies inside and Cutword at 700 outside. Since
    // all entries of the file are searched, the cut word cannot hide in some other part either.
    QVERIFY(written.contains("Shownword"));
    QVERIFY(!written.contains("Cutword"));
    QFETCH(bool, edgeKept);
    if (edgeKept)
        QVERIFY2(written.contains("Edgeword"), written.right(2000).constData());
}

// A layout program writes right-to-left words glyph by glyph from the left, their letters so in reverse order;
// the page's text reads them as written, and so does every file made of it, Latin words and numbers around them
// kept in their order.
void tst_PdfConverter::rightToLeftTextReadsInOrder_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("wordFormat");
    QTest::addColumn<QString>("output");
    QTest::newRow("text") << int(ConvertFormatWord) << 2 << "out.txt";
    QTest::newRow("rtf") << int(ConvertFormatWord) << 3 << "out.rtf";
    QTest::newRow("docx") << int(ConvertFormatWord) << 1 << "out.docx";
    QTest::newRow("epub") << int(ConvertFormatEpub) << 1 << "out.epub";
}

void tst_PdfConverter::rightToLeftTextReadsInOrder()
{
    QFETCH(int, format);
    QFETCH(int, wordFormat);
    QFETCH(QString, output);
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The words need a font with Arabic letters, and the test takes this one from the place where
    // Debian installs it.
    if (!QFile::exists(font))
        QSKIP("DejaVu Sans is not installed");
    // Reverses the text code unit by code unit. These words have no combining marks and no
    // surrogate pairs, so that is letter by letter. A phrase of two words also swaps its words:
    // the one read last then stands leftmost, as on the page.
    const auto shownFromLeft = [](QString text) {
        std::reverse(text.begin(), text.end());
        return text;
    };
    // Each line as the page shows it from the left, and as it reads.
    const QList<QPair<QString, QString>> lines{
        {shownFromLeft(QStringLiteral("مرحبا")), QStringLiteral("مرحبا")},
        {QStringLiteral("English ") + shownFromLeft(QStringLiteral("مرحبا")) + QStringLiteral(" and 123"),
         QStringLiteral("English مرحبا and 123")},
        {shownFromLeft(QStringLiteral("مرحبا بالعالم")), QStringLiteral("مرحبا بالعالم")},
    };
    QStringList shown;
    for (const auto &line : lines)
        shown.append(line.first);
    QTemporaryDir work;
    Job job;
    job.input = PdfFixtures::writeWithFont(work.path(), QStringLiteral("rtl.pdf"), font, shown, true);
    QVERIFY(!job.input.isEmpty());
    job.output = work.filePath(output);
    job.format = format;
    job.wordFormat = wordFormat;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));

    // All three readers give the characters in the order the file stores them. For a right-to-left
    // script that has to be the reading order, with no regard to where the letters stand on the
    // page.
    QString text;
    if (output.endsWith(QLatin1String(".docx"))) {
        text = docxText(job.output);
    } else if (output.endsWith(QLatin1String(".epub"))) {
        text = xhtmlText(zipEntry(job.output, QStringLiteral("OEBPS/page-1.xhtml")));
    } else {
        QFile file(job.output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = output.endsWith(QLatin1String(".rtf")) ? rtfText(file.readAll()) : QString::fromUtf8(file.readAll());
    }
    text = text.simplified();
    for (const auto &line : lines)
        QVERIFY2(text.contains(line.second), qPrintable(text));
    // The word could be in the file twice, once as read and once as drawn, so its reversed form is
    // ruled out as well.
    QVERIFY2(!text.contains(shownFromLeft(QStringLiteral("مرحبا"))), qPrintable(text));
}

void tst_PdfConverter::symbolCodesReadAsTheirCharacters_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("wordFormat");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("code"); // what the font's map gives the first glyph, UTF-16 in hex
    QTest::addColumn<QString>("reads");   // the line in the file

    // The codes F095 and F0B7 must both give this line. The last two rows mark the limits: F041 is
    // not a known bullet and stays what it is, and a code already mapped to 2022 is not changed.
    const QString bullet = QStringLiteral("\u2022 First item");
    QTest::newRow("bullet code as text") << int(ConvertFormatWord) << 2 << "out.txt" << QByteArray("F095") << bullet;
    QTest::newRow("bullet code as rtf") << int(ConvertFormatWord) << 3 << "out.rtf" << QByteArray("F095") << bullet;
    QTest::newRow("bullet code in Word") << int(ConvertFormatWord) << 1 << "out.docx" << QByteArray("F095") << bullet;
    QTest::newRow("bullet code in an e-book")
        << int(ConvertFormatEpub) << 1 << "out.epub" << QByteArray("F095") << bullet;
    QTest::newRow("Symbol's bullet code in Word")
        << int(ConvertFormatWord) << 1 << "out.docx" << QByteArray("F0B7") << bullet;
    QTest::newRow("Symbol's bullet code as text")
        << int(ConvertFormatWord) << 2 << "out.txt" << QByteArray("F0B7") << bullet;
    QTest::newRow("a code nothing tells about stays")
        << int(ConvertFormatWord) << 2 << "out.txt" << QByteArray("F041") << QStringLiteral("\uF041 First item");
    QTest::newRow("a bullet mapped as it should be stays")
        << int(ConvertFormatWord) << 1 << "out.docx" << QByteArray("2022") << bullet;
}

// A symbol font's map reads its codes as private-use characters (U+F020..U+F0FF), which other fonts show as a box:
// a list's bullets came out so in every file made of the page's text. The usual bullet codes read as bullets.
void tst_PdfConverter::symbolCodesReadAsTheirCharacters()
{
    QFETCH(int, format);
    QFETCH(int, wordFormat);
    QFETCH(QString, output);
    QFETCH(QByteArray, code);
    QFETCH(QString, reads);

    // The map sends byte 01 to the code under test and the bytes 20 to 7E to themselves, so the
    // words after the bullet read as plain ASCII whatever the first character is mapped to.
    const QByteArray map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Symbols def "
                           "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <01> <" + code +
                           "> endbfchar 1 beginbfrange <20> <7E> <0020> endbfrange "
                           "endcmap CMapName currentdict /CMap defineresource pop end end";
    QTemporaryDir work;
    Job job;
    // \001 is one byte of the string, the code that the map translates. The map is the only entry
    // of the last argument and so becomes object 7, which the font's /ToUnicode names.
    job.input = writeTextPage(work.path(), QStringLiteral("list.pdf"),
                              "BT /F1 12 Tf 100 700 Td (\001 First item) Tj ET", " /ToUnicode 7 0 R",
                              {"<< /Length " + QByteArray::number(map.size()) + " >>\nstream\n" + map + "\nendstream"});
    job.output = work.filePath(output);
    job.format = format;
    job.wordFormat = wordFormat;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));

    QString text;
    if (output.endsWith(QLatin1String(".docx"))) {
        text = docxText(job.output);
    } else if (output.endsWith(QLatin1String(".epub"))) {
        text = xhtmlText(zipEntry(job.output, QStringLiteral("OEBPS/page-1.xhtml")));
    } else {
        QFile file(job.output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = output.endsWith(QLatin1String(".rtf")) ? rtfText(file.readAll()) : QString::fromUtf8(file.readAll());
    }
    QVERIFY2(text.simplified().contains(reads), qPrintable(text));
}

// A layout program draws a right-to-left line in runs, each of one direction, in reading order from the right; a
// text box draws its lines in one text, letter by letter in reading order. Word's text reads each line as the page's
// text does, wherever its pieces come, and keeps a Latin line as it is.
void tst_PdfConverter::rightToLeftLinesReadInOrderInWord_data()
{
    QTest::addColumn<QList<PdfFixtures::FontRun>>("runs");
    QTest::addColumn<QStringList>("lines");
    const auto run = [](const QString &text, double x, double y, bool leftwards, bool eachLetter = false,
                        bool sameBlock = false) { return PdfFixtures::FontRun{text, x, y, leftwards, eachLetter, sameBlock}; };
    // Numbers and Latin words inside an Arabic line still read from left to right: 150 must not
    // come out as 051, and PDF Reader must stay between the words around it. The third line shows
    // that plain Latin text is left alone.
    QTest::newRow("runs of a line, each drawn by itself")
        << QList<PdfFixtures::FontRun>{run(QStringLiteral("السعر "), 540, 700, true),
                                       run(QStringLiteral("150"), -1, 700, true),
                                       run(QStringLiteral(" دينار في عام "), -1, 700, true),
                                       run(QStringLiteral("2023"), -1, 700, true),
                                       run(QStringLiteral(" فقط"), -1, 700, true),
                                       run(QStringLiteral("نحن نستخدم "), 540, 670, true),
                                       run(QStringLiteral("PDF Reader"), -1, 670, true),
                                       run(QStringLiteral(" كل يوم"), -1, 670, true),
                                       run(QStringLiteral("Plain Latin text 42."), 72, 640, false)}
        << QStringList{QStringLiteral("السعر 150 دينار في عام 2023 فقط"), QStringLiteral("نحن نستخدم PDF Reader كل يوم"),
                       QStringLiteral("Plain Latin text 42.")};
    // Both lines belong to one text, so only the step from y 700 to y 680 tells where the first
    // one ends.
    QTest::newRow("a box of two lines in one text")
        << QList<PdfFixtures::FontRun>{run(QStringLiteral("مرحبا "), 400, 700, true, true),
                                       run(QStringLiteral("2024"), -1, 700, true, false, true),
                                       run(QStringLiteral(" عالم"), -1, 700, true, true, true),
                                       run(QStringLiteral("نص "), 400, 680, true, true, true),
                                       run(QStringLiteral("PDF"), -1, 680, true, false, true)}
        << QStringList{QStringLiteral("مرحبا 2024 عالم"), QStringLiteral("نص PDF")};
    // Here the line as a whole runs from the left, and the Arabic word inside it must not turn the
    // rest around.
    QTest::newRow("a Latin line with an Arabic word")
        << QList<PdfFixtures::FontRun>{run(QStringLiteral("Mixed: the word "), 72, 700, false),
                                       run(QStringLiteral("كتاب"), -1, 700, false),
                                       run(QStringLiteral(" means book, page 42."), -1, 700, false)}
        << QStringList{QStringLiteral("Mixed: the word كتاب means book, page 42.")};
}

void tst_PdfConverter::rightToLeftLinesReadInOrderInWord()
{
    QFETCH(QList<PdfFixtures::FontRun>, runs);
    QFETCH(QStringList, lines);
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(font))
        QSKIP("DejaVu Sans is not installed");
    QTemporaryDir work;
    Job job;
    job.input = PdfFixtures::writeWithFontRuns(work.path(), QStringLiteral("rtl.pdf"), font, runs);
    QVERIFY(!job.input.isEmpty());
    job.output = work.filePath(QStringLiteral("out.docx"));
    job.format = ConvertFormatWord;
    job.wordFormat = 1;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    const QString text = docxText(job.output).simplified();
    // docxText() gives the whole body as one line of text. The expected lines are looked for one
    // by one, so their order among themselves is not part of this check.
    for (const QString &line : lines)
        QVERIFY2(text.contains(line), qPrintable(text));
}

// The book's headings are the lines set clearly larger than its body text, whatever size the body text has; the
// body text, table rows among it, is in paragraphs.
void tst_PdfConverter::epubHeadingsStandOutOfTheBodyText_data()
{
    // The level follows the ratio of heading to body text: 24 to 12 is 2 and gives h1, 20 to 14 is
    // about 1.4 and gives h2, 12 to 10 is 1.2 and gives h3. Twelve points are body text in the
    // first row and a heading in the second, so no absolute size can decide.
    QTest::addColumn<int>("body");    // points
    QTest::addColumn<int>("heading"); // points
    QTest::addColumn<QString>("tag");
    QTest::newRow("12 pt text under a 24 pt title") << 12 << 24 << "h1";
    QTest::newRow("10 pt text under a 12 pt heading") << 10 << 12 << "h3";
    QTest::newRow("14 pt text under a 20 pt heading") << 14 << 20 << "h2";
}

void tst_PdfConverter::epubHeadingsStandOutOfTheBodyText()
{
    QFETCH(int, body);
    QFETCH(int, heading);
    QFETCH(QString, tag);
    const QByteArray b = QByteArray::number(body);
    QByteArray content = "BT /F1 " + QByteArray::number(heading) + " Tf 72 720 Td (The Heading) Tj ET\n";
    // Two of these lines look like table rows, with two spaces between their cells. Both sides are
    // simplified before they are compared below, so the words count and the width of the gap does
    // not.
    const QList<QByteArray> bodyLines{"A line of body text", "Another line of body text", "Name  Value",
                                      "Alpha  1", "A last line of body text"};
    // The lines are twice their size apart. At 12 points they stand at y 680, 656, 632, 608 and
    // 584, all below the heading at 720.
    for (int i = 0; i < bodyLines.size(); ++i)
        content += "BT /F1 " + b + " Tf 72 " + QByteArray::number(680 - i * 2 * body) + " Td (" + bodyLines.at(i) +
                   ") Tj ET\n";
    QTemporaryDir work;
    Job job;
    job.input = writeTextPage(work.path(), QStringLiteral("book.pdf"), content);
    job.output = work.filePath(QStringLiteral("book.epub"));
    job.format = ConvertFormatEpub;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    const QByteArray page = zipEntry(job.output, QStringLiteral("OEBPS/page-1.xhtml"));
    QStringList headings;
    xhtmlText(page, tag, &headings);
    // There must be just this one heading at the expected level, and the whole line must be in it.
    QCOMPARE(headings, QStringList{QStringLiteral("The Heading")});
    QStringList paragraphs;
    xhtmlText(page, QStringLiteral("p"), &paragraphs);
    const QString inParagraphs = paragraphs.join(QLatin1Char(' ')).simplified();
    for (const QByteArray &line : bodyLines)
        QVERIFY2(inParagraphs.contains(QString::fromLatin1(line).simplified()), page.constData());
    // Rules out the two other levels by their bare start tags, so a body line taken for a heading
    // of another level fails too.
    for (const char *other : {"h1", "h2", "h3"}) {
        if (tag != QLatin1String(other))
            QVERIFY2(!page.contains("<" + QByteArray(other) + ">"), page.constData());
    }
}

void tst_PdfConverter::picturesKeepTheirPlaceAndSize_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("jpeg"); // the picture stored as JPEG data, else as plain samples

    QTest::newRow("rtf, plain picture") << int(ConvertFormatWord) << false;
    QTest::newRow("rtf, JPEG picture") << int(ConvertFormatWord) << true;
    QTest::newRow("epub, plain picture") << int(ConvertFormatEpub) << false;
    QTest::newRow("epub, JPEG picture") << int(ConvertFormatEpub) << true;
}

// RTF came out without any picture, and EPUB gave a picture its size in points as CSS pixels: the picture sits
// between the text above and below it, as a file of its own pixels at the size the page shows it.
void tst_PdfConverter::picturesKeepTheirPlaceAndSize()
{
    QFETCH(int, format);
    QFETCH(bool, jpeg);

    QTemporaryDir work;
    // The picture has 8 x 4 pixels and is drawn at 150 x 75 points. The two sizes share nothing
    // but their 2 to 1 shape, so a writer that takes one for the other is caught.
    QImage pixels(8, 4, QImage::Format_RGB32);
    pixels.fill(QColor(200, 30, 30));
    QByteArray jpegData;
    QBuffer jpegBuffer(&jpegData);
    QVERIFY(jpegBuffer.open(QIODevice::WriteOnly) && pixels.save(&jpegBuffer, "JPG", 95));
    // One grey sample for each of the 8 x 4 pixels, 32 bytes in all, so the colour to expect at
    // the end is 0x80 in each channel.
    const QByteArray samples = QByteArray(8 * 4, '\x80');
    const QByteArray image =
        jpeg ? "<< /Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/Filter /DCTDecode /Length " +
                   QByteArray::number(jpegData.size()) + " >>\nstream\n" + jpegData + "\nendstream"
             : "<< /Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Length " +
                   QByteArray::number(samples.size()) + " >>\nstream\n" + samples + "\nendstream";
    // The matrix puts the picture at y 600 to 675, between the lines at 720 and 560. That is the
    // order the last checks ask for.
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (Text above) Tj ET\n"
                               "q 150 0 0 75 72 600 cm /Im1 Do Q\n"
                               "BT /F1 12 Tf 72 560 Td (Text below) Tj ET\n";
    Job job;
    job.input = PdfFixtures::writeRaw(
        work.path(), QStringLiteral("pictured.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
         "/XObject << /Im1 6 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", image},
        "/Root 1 0 R");
    job.format = format;
    QByteArray picture;
    QSizeF size;
    QString before;
    QString after;
    if (format == ConvertFormatWord) {
        job.output = work.filePath(QStringLiteral("out.rtf"));
        job.wordFormat = 3;
        QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
        QFile file(job.output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray rtf = file.readAll();
        // Captures the kind of picture, the width and height it is shown at, and its hexadecimal
        // data; the size in pixels may be missing. The goal sizes are in twips, twenty to a point,
        // so the 150 points stand as 3000.
        const QRegularExpressionMatch found =
            QRegularExpression(QStringLiteral("\\{\\\\pict\\\\(png|jpeg)blip(?:\\\\picw\\d+\\\\pich\\d+)?"
                                              "\\\\picwgoal(\\d+)\\\\pichgoal(\\d+)\\s([0-9a-f\\s]+)\\}"))
                .match(QString::fromLatin1(rtf));
        QVERIFY2(found.hasMatch(), rtf.constData());
        QCOMPARE(rtf.count("\\pict"), 1);
        QCOMPARE(found.captured(1), jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
        // Twips.
        size = QSizeF(found.captured(2).toDouble() / 20, found.captured(3).toDouble() / 20);
        picture = QByteArray::fromHex(found.captured(4).remove(QRegularExpression(QStringLiteral("\\s"))).toLatin1());
        // The text on either side of the picture is read by itself, which tells where in the text
        // the picture stands.
        before = rtfText(rtf.left(found.capturedStart()));
        after = rtfText(rtf.mid(found.capturedEnd()));
    } else {
        job.output = work.filePath(QStringLiteral("out.epub"));
        QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
        const QByteArray page = zipEntry(job.output, QStringLiteral("OEBPS/page-1.xhtml"));
        // In the book the picture is part of the page, as a data URL. Its width and height are CSS
        // pixels, 96 to the inch against 72 points, so the 150 points stand as 200.
        const QRegularExpressionMatch found =
            QRegularExpression(
                QStringLiteral("<img width=\"(\\d+)\" height=\"(\\d+)\" src=\"data:image/(png|jpeg);base64,([^\"]+)\""))
                .match(QString::fromLatin1(page));
        QVERIFY2(found.hasMatch(), page.constData());
        QCOMPARE(found.captured(3), jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
        // CSS pixels: three quarters of a point each.
        size = QSizeF(found.captured(1).toDouble() * 0.75, found.captured(2).toDouble() * 0.75);
        picture = QByteArray::fromBase64(found.captured(4).toLatin1());
        before = QString::fromLatin1(page.left(found.capturedStart()));
        after = QString::fromLatin1(page.mid(found.capturedEnd()));
    }
    QVERIFY2(qAbs(size.width() - 150) < 1 && qAbs(size.height() - 75) < 1,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    QImage shown;
    QVERIFY(shown.loadFromData(picture));
    // The stored picture must keep its own pixels and not be scaled to the size it is shown at.
    QCOMPARE(shown.size(), QSize(8, 4));
    // JPEG is lossy, so there the three channels together may be off by less than 40, while plain
    // samples have to come out exactly.
    const QColor middle = shown.pixelColor(4, 2);
    if (jpeg)
        QVERIFY2(qAbs(middle.red() - 200) + qAbs(middle.green() - 30) + qAbs(middle.blue() - 30) < 40,
                 qPrintable(middle.name()));
    else
        QCOMPARE(middle, QColor(0x80, 0x80, 0x80));
    QVERIFY2(before.contains(QStringLiteral("Text above")) && !before.contains(QStringLiteral("Text below")),
             qPrintable(before));
    QVERIFY2(after.contains(QStringLiteral("Text below")), qPrintable(after));
}

void tst_PdfConverter::textKeepsPrintedLines_data()
{
    QTest::addColumn<QList<QByteArray>>("pages"); // content streams, /F1 Helvetica
    QTest::addColumn<QString>("text");           // the file, its blank lines and runs of spaces simplified

    // Each piece is a text object of its own at an absolute position, so only the coordinates tell
    // which pieces make up a printed line.
    auto at = [](int x, int y, const char *text) {
        return "BT /F1 11 Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td (" + text + ") Tj ET\n";
    };
    // The cells of a row share one y, 700, 686 or 672, with gaps of more than a hundred points
    // between them, and still have to come out as one line each.
    QTest::newRow("table rows")
        << QList<QByteArray>{at(72, 700, "Name") + at(250, 700, "Qty") + at(400, 700, "Price") +
                             at(72, 686, "Apples") + at(250, 686, "12") + at(400, 686, "3.50") + at(72, 672, "Pears") +
                             at(250, 672, "7") + at(400, 672, "2.25")}
        << "Name Qty Price\nApples 12 3.50\nPears 7 2.25";
    QTest::newRow("contents entries")
        << QList<QByteArray>{at(72, 700, "1") + at(95, 700, "Introduction") + at(520, 700, "2") + at(72, 686, "2") +
                             at(95, 686, "Overview") + at(520, 686, "5")}
        << "1 Introduction 2\n2 Overview 5";
    // These pieces stand at equal heights too, just like the cells in the rows above, but they are
    // two columns of running text and must be read one after the other and not across.
    QTest::newRow("two columns")
        << QList<QByteArray>{at(72, 700, "Left column starts here and") + at(72, 686, "goes on in its second line.") +
                             at(72, 672, "Its third line ends it.") + at(340, 700, "Right column starts here and") +
                             at(340, 686, "goes on in its second line.") + at(340, 672, "Its third line ends it too.")}
        << "Left column starts here and\ngoes on in its second line.\nIts third line ends it.\n"
           "Right column starts here and\ngoes on in its second line.\nIts third line ends it too.";
    QTest::newRow("two pages")
        << QList<QByteArray>{at(72, 700, "First page"), at(72, 700, "Second page")} << "First page\n\fSecond page";
}

// The text file had a line for each of the pieces MuPDF parts a printed line into at its wide gaps (a table's
// cells, a contents entry's number, title and page): a line per printed line, columns one after the other, a form
// feed between pages.
void tst_PdfConverter::textKeepsPrintedLines()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(QString, text);

    QTemporaryDir work;
    Job job;
    job.input = PdfFixtures::writeContents(work.path(), QStringLiteral("lines.pdf"), pages);
    job.output = work.filePath(QStringLiteral("out.txt"));
    job.wordFormat = 2;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    QFile file(job.output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString written = QString::fromUtf8(file.readAll());
    // Runs of spaces and tabs become one space first; then each line feed, with the blanks and
    // empty lines that follow it, becomes one line feed. The form feed is in neither pattern and
    // so stays to be compared.
    written.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    written.replace(QRegularExpression(QStringLiteral(" ?\\n[ \\n]*")), QStringLiteral("\n"));
    QCOMPARE(written.trimmed(), text);
}

void tst_PdfConverter::routes()
{
    // One body for all formats: convert pages 2 and 3 of the source, then read the file back in
    // the branch that check names, and at the end look for part files left in the folder.
    QFETCH(int, format);
    QFETCH(QString, output);
    QFETCH(int, option);
    QFETCH(QString, check);

    QTemporaryDir out;
    Job job;
    job.input = m_source;
    job.output = out.filePath(output);
    job.format = format;
    job.start = 2;
    job.end = 3;
    job.wordFormat = option;
    job.singleSheet = option;
    job.imageFormat = option;
    job.imageName = QStringLiteral("report");
    job.pdfA = option;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    QVERIFY(g_log.states.contains(ConvertInfoConverting));
    QCOMPARE(g_log.states.last(), int(ConvertInfoFinished));

    const QString p1 = QStringLiteral("Alpha beta gamma P1");
    const QString p2 = QStringLiteral("Alpha beta gamma P2");
    // P0 stands on the first page alone, so finding it in an output would mean that the range was
    // not kept.
    const QString p0 = QStringLiteral("P0");
    QFile file(job.output);
    if (check == QLatin1String("text") || check == QLatin1String("rtf")) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(data.contains(p1.toLatin1()) && data.contains(p2.toLatin1()));
        QVERIFY(!data.contains(p0.toLatin1()));
        if (check == QLatin1String("rtf")) {
            QVERIFY(data.startsWith("{\\rtf1"));
            // Two pages have one page break between them; a second one would add an empty page.
            QCOMPARE(data.count("\\page"), 1);
        }
    } else if (check == QLatin1String("docx")) {
        const QString xml = QString::fromUtf8(zipEntry(job.output, QStringLiteral("word/document.xml")));
        // The words are looked for one by one, since a line in a Word file may be split into
        // several runs with tags in between.
        QVERIFY2(xml.contains(QStringLiteral("P1")) && xml.contains(QStringLiteral("Alpha")), qPrintable(xml.left(300)));
        QVERIFY(!xml.contains(p0));
    } else if (check == QLatin1String("legacy")) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
        // In a sheet the whole line has to be the text of one cell. In the other old formats the
        // last word is enough, as the line may be stored in pieces.
        QVERIFY(binaryHolds(data, format == ConvertFormatExcel ? QStringLiteral("Alpha beta gamma P2")
                                                               : QStringLiteral("P2")));
    } else if (check == QLatin1String("epub")) {
        const QStringList names = zipNames(job.output);
        // EPUB wants this entry first, so that the type can be told from the start of the file.
        // Pages are numbered anew in the book: page-2 holds page 3 of the source, and there is no
        // page-3.
        QCOMPARE(names.value(0), QStringLiteral("mimetype"));
        QVERIFY(names.contains(QStringLiteral("OEBPS/page-2.xhtml")));
        QVERIFY(!names.contains(QStringLiteral("OEBPS/page-3.xhtml")));
        QCOMPARE(zipEntry(job.output, QStringLiteral("mimetype")), QByteArray("application/epub+zip"));
        const QByteArray page = zipEntry(job.output, QStringLiteral("OEBPS/page-2.xhtml"));
        QVERIFY(page.contains(p2.toLatin1()));
        QVERIFY(zipEntry(job.output, QStringLiteral("OEBPS/content.opf")).contains("version=\"3.0\""));
    } else if (check == QLatin1String("pptx")) {
        const QStringList names = zipNames(job.output);
        // Slides are numbered from 1 like the pages of the book above: two pages give slide1 and
        // slide2, and the second one holds P2.
        QVERIFY(names.contains(QStringLiteral("ppt/slides/slide2.xml")));
        QVERIFY(!names.contains(QStringLiteral("ppt/slides/slide3.xml")));
        QVERIFY(zipEntry(job.output, QStringLiteral("ppt/slides/slide2.xml")).contains("P2"));
    } else if (check == QLatin1String("xlsx")) {
        const QByteArray strings = zipEntry(job.output, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY2(strings.contains(p1.toLatin1()), strings.left(400).constData());
        QVERIFY(!strings.contains("P0"));
    } else if (check.startsWith(QLatin1String("pdfa"))) {
        int pages = 0;
        const QString text = pdfText(job.output, &pages);
        QCOMPARE(pages, 2);
        QVERIFY(text.contains(QStringLiteral("P1")) && !text.contains(p0));
        // The output intent and the XMP identification, read from the file written out plainly.
        QProcess qpdf;
        // Writes the PDF to standard output with its streams uncompressed and its objects not
        // packed into streams, so that names and metadata can be found by searching the bytes.
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                            job.output, QStringLiteral("-")});
        qpdf.waitForFinished(30000);
        const QByteArray plain = qpdf.readAllStandardOutput();
        QVERIFY(plain.contains("/GTS_PDFA1"));
        // The check "pdfa2" ends in its part number. The metadata may give the value as an element
        // or as an attribute in either kind of quotes, and all three forms are accepted.
        const QByteArray part = check.right(1).toLatin1();
        QVERIFY2(plain.contains("pdfaid:part>" + part + '<') || plain.contains("pdfaid:part='" + part + '\'') ||
                     plain.contains("pdfaid:part=\"" + part + '"'),
                 "no PDF/A part mark");
        QVERIFY(plain.contains("pdfaid:conformance>B<") || plain.contains("pdfaid:conformance='B'") ||
                plain.contains("pdfaid:conformance=\"B\""));
        // The document's information, in the information dictionary and in the XMP metadata alike.
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {job.output});
        QVERIFY(pdfinfo.waitForFinished(30000));
        const QString said = QString::fromUtf8(pdfinfo.readAllStandardOutput());
        // The dictionary is read through pdfinfo and the metadata from the plain bytes. In there
        // the value is part of an XML text in UTF-8, so it is escaped and encoded the same way
        // before the search.
        for (const auto &entry : sourceInformation()) {
            QVERIFY2(said.contains(QString::fromLatin1(entry.first) + QLatin1Char(':')) &&
                         said.contains(entry.second),
                     qPrintable(said));
            QVERIFY2(plain.contains(entry.second.toHtmlEscaped().toUtf8()), entry.first.constData());
        }
        // This validator knows PDF/A-1b alone, so the other parts are judged by the marks above.
        // Its jars are joined into one class path from the system's folder for Java libraries.
        if (part == "1") {
            const QString jars = QStringLiteral("/usr/share/java/");
            QStringList classPath;
            for (const char *jar : {"preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging", "javax.activation",
                                    "jaxb-api"})
                classPath.append(jars + QString::fromLatin1(jar) + QStringLiteral(".jar"));
            QProcess preflight;
            preflight.start(QStringLiteral("java"), {QStringLiteral("-cp"), classPath.join(QLatin1Char(':')),
                                                     QStringLiteral("org.apache.pdfbox.preflight.Validator_A1b"),
                                                     job.output});
            QVERIFY(preflight.waitForFinished(120000));
            const QByteArray said = preflight.readAll();
            QVERIFY2(said.contains("is a valid PDF/A-1b file"), said.constData());
        }
    } else {
        // Images: one per page, named after the folder's name given, at the resolution asked for.
        const QString suffix = check;
        // Pictures keep the page numbers of the source, so the range 2 to 3 gives report_2 and
        // report_3. At 72 dpi a pixel is a point, and the page of 612 x 792 points becomes 612 x
        // 792 pixels.
        QStringList files = QDir(job.output).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, QStringList({QStringLiteral("report_2.") + suffix, QStringLiteral("report_3.") + suffix}));
        const QImage image(QDir(job.output).filePath(files.first()));
        QCOMPARE(image.size(), QSize(612, 792));
        // The page's text is black on white.
        QVERIFY(image.pixelColor(1, 1) == Qt::white);
    }
    // Nothing but the output: no hidden part files.
    const QFileInfo target(job.output);
    const QStringList left = QDir(format == ConvertFormatImage ? job.output : target.absolutePath())
                                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left.filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());
}

void tst_PdfConverter::createPdf_data()
{
    QTest::addColumn<int>("inputFormat");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QSizeF>("size");

    // A picture of 200 x 100 pixels at 144 dpi measures 200 / 144 * 72 = 100 by 50 points, and at
    // 72 dpi 200 by 100. The office rows have an invalid size, and for them createPdf() looks for
    // the text instead.
    QTest::newRow("png at 144 dpi") << int(ConvertFormatImage) << "photo.png" << 1 << QSizeF(100, 50);
    QTest::newRow("jpg at 72 dpi") << int(ConvertFormatImage) << "photo.jpg" << 1 << QSizeF(200, 100);
    QTest::newRow("docx") << int(ConvertFormatWord) << "letter.docx" << 1 << QSizeF();
    QTest::newRow("xlsx") << int(ConvertFormatExcel) << "sheet.xlsx" << 1 << QSizeF();
}

void tst_PdfConverter::createPdf()
{
    QFETCH(int, inputFormat);
    QFETCH(QString, input);
    QFETCH(int, pages);
    QFETCH(QSizeF, size);

    QTemporaryDir work;
    const QString path = work.filePath(input);
    if (inputFormat == ConvertFormatImage) {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        const int dpi = input.endsWith(QLatin1String(".png")) ? 144 : 72;
        // QImage keeps its resolution in dots per metre: 144 dpi become 5669, which reads back as
        // 143.99. The page still has to come out at the 100 x 50 points of the row.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QVERIFY(image.save(path));
    } else {
        // Office inputs are made by LibreOffice from a flat OpenDocument file.
        const bool sheet = inputFormat == ConvertFormatExcel;
        // The two flat files hold the same words, once in a sheet's cell and once in a paragraph,
        // and the suffix of input tells soffice which format to make of them.
        const QString flat = work.filePath(sheet ? QStringLiteral("sheet.fods") : QStringLiteral("letter.fodt"));
        QFile file(flat);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sheet ? "<?xml version=\"1.0\"?><office:document "
                           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                           "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body>"
                           "<office:spreadsheet><table:table table:name=\"S\"><table:table-row><table:table-cell "
                           "office:value-type=\"string\"><text:p>Quarterly figures</text:p></table:table-cell>"
                           "</table:table-row></table:table></office:spreadsheet></office:body></office:document>"
                         : "<?xml version=\"1.0\"?><office:document "
                           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                           "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
                           "<text:p>Quarterly figures</text:p></office:text></office:body></office:document>");
        file.close();
        QProcess office;
        // With a profile folder of its own this run starts even while another LibreOffice is open,
        // as two processes cannot share one profile.
        office.start(QStringLiteral("soffice"),
                     {QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QFileInfo(input).suffix(),
                      QStringLiteral("--outdir"), work.path(), flat});
        QVERIFY(office.waitForFinished(120000));
        QVERIFY(QFile::exists(path));
    }
    Job job;
    job.inputFormat = inputFormat;
    job.input = path;
    job.output = work.filePath(QStringLiteral("made.pdf"));
    job.format = ConvertFormatPdf;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    int count = 0;
    const QString text = pdfText(job.output, &count);
    QCOMPARE(count, pages);
    if (size.isValid()) {
        JobDocument doc;
        QCOMPARE(doc.open(job.output, QByteArray()), JobResult::Ok);
        QCOMPARE(doc.pageSize(0), size);
        // The picture goes in compressed: a PNG's pixels deflated, a JPEG's own DCT data kept; raw it would take
        // 60,000 bytes.
        QFile made(job.output);
        QVERIFY(made.open(QIODevice::ReadOnly));
        const QByteArray bytes = made.readAll();
        // The limit is a quarter of the raw pixels, 15,000 bytes. One colour all over compresses
        // far below that.
        QVERIFY2(bytes.size() < 200 * 100 * 3 / 4, qPrintable(QString::number(bytes.size())));
        QVERIFY(bytes.contains(input.endsWith(QLatin1String(".jpg")) ? "/DCTDecode" : "/FlateDecode"));
    } else {
        QVERIFY2(text.contains(QStringLiteral("Quarterly")), qPrintable(text));
    }
}

void tst_PdfConverter::docxHoldsEveryPicture_data()
{
    // colors also says how many pictures are expected. The last row has four invalid colours for
    // two pages with two drawings each: they are counted, but their colour is not compared.
    QTest::addColumn<QStringList>("files"); // image files made into pages; none: two pages drawing one image twice
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QSize>("size");

    QTest::newRow("pages made from PNG files")
        << QStringList{"a.png", "b.png", "c.png"} << QList<QColor>{Qt::red, Qt::green, Qt::blue} << QSize(60, 40);
    QTest::newRow("pages made from JPEG files")
        << QStringList{"a.jpg", "b.jpg"} << QList<QColor>{Qt::red, Qt::blue} << QSize(80, 50);
    QTest::newRow("one image drawn twice on each of two pages")
        << QStringList() << QList<QColor>(4, QColor()) << QSize(16, 16);
}

// MuPDF's docx writer stored a Flate image as its raw stream, kept the picture files of the last page only and gave
// no picture a size: every picture the text refers to is in the file, in document order, a picture file of the
// image's pixels, as large as it is drawn on the page.
void tst_PdfConverter::docxHoldsEveryPicture()
{
    QFETCH(QStringList, files);
    QFETCH(QList<QColor>, colors);
    QFETCH(QSize, size);

    QTemporaryDir work;
    QString input;
    if (files.isEmpty()) {
        // Draws the same image object twice, at x 100 and at x 300. The stream is used for both
        // pages, which makes four drawings of one image.
        const QByteArray twice = "q 100 0 0 100 100 500 cm /Im1 Do Q q 100 0 0 100 300 500 cm /Im1 Do Q\n";
        input = PdfFixtures::writeContents(work.path(), QStringLiteral("twice.pdf"), {twice, twice});
    } else {
        QStringList images;
        for (int i = 0; i < files.size(); ++i) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(colors.at(i));
            images.append(work.filePath(files.at(i)));
            QVERIFY(image.save(images.last()));
        }
        input = work.filePath(QStringLiteral("images.pdf"));
        QCOMPARE(VYX_ImagesToPdf(images, input, {}), JobResult::Ok);
    }
    // An image made into a page fills it.
    JobDocument source;
    QCOMPARE(source.open(input, QByteArray()), JobResult::Ok);
    // Only the first page is asked for its size, as all pictures of a row are made in the same
    // size.
    const QSizeF drawn = files.isEmpty() ? QSizeF(100, 100) : source.pageSize(0);
    Job job;
    job.input = input;
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));

    const QString document = QString::fromUtf8(zipEntry(job.output, QStringLiteral("word/document.xml")));
    const QString relations = QString::fromUtf8(zipEntry(job.output, QStringLiteral("word/_rels/document.xml.rels")));
    const QString types = QString::fromUtf8(zipEntry(job.output, QStringLiteral("[Content_Types].xml")));
    // Finds each inline picture with its extent and relationship id. The lazy .*? stops at the
    // first match, and the dot may match line feeds, so it does not matter how the XML is broken
    // into lines.
    const QRegularExpression drawing(
        QStringLiteral(
            "<wp:inline[^>]*><wp:extent cx=\"(\\d+)\" cy=\"(\\d+)\"/>.*?r:embed=\"(rId\\d+)\".*?</wp:inline>"),
        QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatchIterator drawings = drawing.globalMatch(document);
    int count = 0;
    while (drawings.hasNext()) {
        const QRegularExpressionMatch found = drawings.next();
        // The extent is given in EMU, 12700 to a point: a drawing 100 points wide stands as
        // 1270000.
        QVERIFY(qAbs(found.captured(1).toDouble() / 12700 - drawn.width()) < 1);
        QVERIFY(qAbs(found.captured(2).toDouble() / 12700 - drawn.height()) < 1);
        // Follows the picture from the text to its file: the id leads to a target in the
        // relationships, the target to an entry under word/. Its suffix must be declared among the
        // content types too, or a reader cannot know what the part is.
        const QRegularExpressionMatch target =
            QRegularExpression(
                QStringLiteral("Id=\"%1\"[^>]*Target=\"(media/[^\"]+\\.(png|jpeg))\"").arg(found.captured(3)))
                .match(relations);
        QVERIFY2(target.hasMatch(), qPrintable(found.captured(3) + QLatin1Char(' ') + relations));
        QVERIFY(types.contains(QStringLiteral("Extension=\"%1\"").arg(target.captured(2))));
        QImage picture;
        QVERIFY2(picture.loadFromData(zipEntry(job.output, QStringLiteral("word/") + target.captured(1))),
                 qPrintable(target.captured(1)));
        QCOMPARE(picture.size(), size);
        // count is the picture's place in the document, so a wrong order shows as a wrong colour.
        // The tolerance below is for JPEG, which does not keep colours exactly.
        const QColor expected = colors.value(count);
        const QColor seen = picture.pixelColor(size.width() / 2, size.height() / 2);
        if (expected.isValid())
            QVERIFY2(qAbs(seen.red() - expected.red()) + qAbs(seen.green() - expected.green()) +
                             qAbs(seen.blue() - expected.blue()) <
                         40,
                     qPrintable(seen.name()));
        ++count;
    }
    QCOMPARE(count, colors.size());
    // Each reference to a picture must belong to one of the inline drawings counted above. A
    // picture placed in some other way would make the two numbers differ.
    QCOMPARE(document.count(QStringLiteral("r:embed=")), count);
}

void tst_PdfConverter::docxPicturesKeepTheirPlacement_data()
{
    QTest::addColumn<QByteArray>("content"); // /Im1 a 2 x 2 grey picture, /Im2 a 2 x 2 stencil mask
    QTest::addColumn<QString>("transform");  // the picture's a:xfrm start tag
    QTest::addColumn<QSizeF>("size");        // before its turn, points

    // size is the length of the matrix's two vectors, whatever their direction. In the quarter
    // turn (0, 100) and (-50, 0) give 100 by 50, and at 45 degrees (70.7107, 70.7107) has the
    // length 100 as well.
    QTest::newRow("upright") << QByteArray("q 100 0 0 50 100 500 cm /Im1 Do Q") << "<a:xfrm>" << QSizeF(100, 50);
    QTest::newRow("flipped left to right")
        << QByteArray("q -100 0 0 50 200 500 cm /Im1 Do Q") << "<a:xfrm flipH=\"1\">" << QSizeF(100, 50);
    QTest::newRow("flipped upside down")
        << QByteArray("q 100 0 0 -50 100 550 cm /Im1 Do Q") << "<a:xfrm flipV=\"1\">" << QSizeF(100, 50);
    // rot counts clockwise in 60000ths of a degree. A quarter turn anticlockwise is 270 degrees
    // clockwise, 16200000, and 45 degrees anticlockwise are 315, 18900000.
    QTest::newRow("turned a quarter anticlockwise")
        << QByteArray("q 0 100 -50 0 150 500 cm /Im1 Do Q") << "<a:xfrm rot=\"16200000\">" << QSizeF(100, 50);
    // This matrix mirrors as well, as 0 * 0 - 100 * 50 is negative. Flipping left to right and
    // then turning a quarter clockwise sends the picture's right side up and its top to the right,
    // just as the matrix does.
    QTest::newRow("turned a quarter clockwise and flipped")
        << QByteArray("q 0 100 50 0 100 500 cm /Im1 Do Q") << "<a:xfrm rot=\"5400000\" flipH=\"1\">"
        << QSizeF(100, 50);
    QTest::newRow("turned 45 degrees anticlockwise")
        << QByteArray("q 70.7107 70.7107 -35.3553 35.3553 150 500 cm /Im1 Do Q") << "<a:xfrm rot=\"18900000\">"
        << QSizeF(100, 50);
    QTest::newRow("stencil mask in its fill colour")
        << QByteArray("q 0 0.5 0 rg 80 0 0 80 100 500 cm /Im2 Do Q") << "<a:xfrm>" << QSizeF(80, 80);
}

// MuPDF's docx writer showed every picture upright and unflipped and left stencil masks out: the picture's shape
// carries the turn and flips the page draws it with, its extent the size before the turn, and a stencil mask is a
// picture of its fill colour, clear where it paints nothing.
void tst_PdfConverter::docxPicturesKeepTheirPlacement()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, transform);
    QFETCH(QSizeF, size);

    QTemporaryDir work;
    auto stream = [](const QByteArray &dictionary, const QByteArray &data) {
        return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    Job job;
    job.input = PdfFixtures::writeRaw(
        work.path(), QStringLiteral("placed.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >> "
         "/Contents 4 0 R >>",
         stream(QByteArray(), content),
         stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                QByteArray("\x40\xc0\xc0\x40", 4)),
         // Paints the top right and the bottom left pixel.
         stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1",
                QByteArray("\x80\x40", 2))},
        "/Root 1 0 R");
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));

    const QString document = QString::fromUtf8(zipEntry(job.output, QStringLiteral("word/document.xml")));
    // Captures the extent, the effectExtent element if there is one, the relationship id and the
    // start tag with the turn and flips. The effectExtent has to be there for turned pictures and
    // missing for the others.
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("<wp:inline[^>]*><wp:extent cx=\"(\\d+)\" cy=\"(\\d+)\"/>(<wp:effectExtent "
                                          "[^>]*/>)?.*?r:embed=\"(rId\\d+)\".*?(<a:xfrm[^>]*>).*?</wp:inline>"),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(document);
    QVERIFY2(found.hasMatch(), qPrintable(document.mid(document.indexOf(QStringLiteral("<w:body>")))));
    QCOMPARE(document.count(QStringLiteral("r:embed=")), 1);
    QCOMPARE(found.captured(5), transform);
    QVERIFY(qAbs(found.captured(1).toDouble() / 12700 - size.width()) < 0.5);
    QVERIFY(qAbs(found.captured(2).toDouble() / 12700 - size.height()) < 0.5);
    // A turned picture's corners get room in the line.
    QCOMPARE(found.captured(3).isEmpty(), !transform.contains(QStringLiteral(" rot=")));

    const QString relations = QString::fromUtf8(zipEntry(job.output, QStringLiteral("word/_rels/document.xml.rels")));
    const QRegularExpressionMatch target =
        QRegularExpression(QStringLiteral("Id=\"%1\"[^>]*Target=\"(media/[^\"]+)\"").arg(found.captured(4)))
            .match(relations);
    QVERIFY2(target.hasMatch(), qPrintable(relations));
    QImage picture;
    QVERIFY(picture.loadFromData(zipEntry(job.output, QStringLiteral("word/") + target.captured(1))));
    QCOMPARE(picture.size(), QSize(2, 2));
    // A 0 bit of a stencil mask paints. The bytes 80 and 40 are the rows 1 0 and 0 1, so the upper
    // right and lower left pixels take the fill colour, 0.5 of green or 128, and the other two
    // stay clear.
    if (content.contains("/Im2")) {
        QVERIFY(picture.hasAlphaChannel());
        QCOMPARE(picture.pixelColor(1, 0), QColor(0, 128, 0));
        QCOMPARE(picture.pixelColor(0, 1), QColor(0, 128, 0));
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(picture.pixelColor(1, 1).alpha(), 0);
    }
}

void tst_PdfConverter::docxKeepsLoneDashes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text"); // as document.xml writes it

    // Code 45 is the hyphen. With this encoding it shows a minus, so the same page content gives
    // U+2212. The expected text is written as a character reference because the raw XML is
    // searched.
    const QByteArray minus = " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [45 /minus] >>";
    QTest::newRow("a hyphen on a line of its own")
        << QByteArray("BT /F1 9 Tf 150 700 Td (-) Tj 0 -11 Td (ab) Tj ET") << QByteArray() << "-";
    QTest::newRow("a minus on a line of its own")
        << QByteArray("BT /F1 9 Tf 150 700 Td (-) Tj 0 -11 Td (ab) Tj ET") << minus << "&#x2212;";
    // In a TJ array the number -3000 moves the next text by 3000 / 1000 * 9 = 27 points to the
    // right, so the dash stands apart from cd though both are on one line.
    QTest::newRow("a hyphen set apart from the rest of its line")
        << QByteArray("BT /F1 9 Tf 150 700 Td [(-) -3000 (cd)] TJ 0 -11 Td (ab) Tj ET") << QByteArray() << "-";
}

// A hyphen or a minus standing alone (on a line of its own, or set apart from the rest of its line) crashed MuPDF's
// docx writer, and so the worker, where the writer joined its line to the next: the page converts, the dash kept.
void tst_PdfConverter::docxKeepsLoneDashes()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);

    QTemporaryDir work;
    const QByteArray stream =
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    Job job;
    job.input = PdfFixtures::writeRaw(
        work.path(), QStringLiteral("dash.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R >>",
         stream, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica" + encoding + " >>"},
        "/Root 1 0 R");
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    const QString document = QString::fromUtf8(zipEntry(job.output, QStringLiteral("word/document.xml")));
    // "ab" is the line after the dash, so looking for it shows that joining the two lines lost
    // neither of them.
    QVERIFY2(document.contains(text) && document.contains(QStringLiteral("ab")),
             qPrintable(document.mid(document.indexOf(QStringLiteral("<w:body>")))));
}

// MuPDF's docx writer put its line breaks inside the text elements, where readers drop them and the lines run
// together, and wrote font sizes as fractions of half-points, which some readers refuse: each break stands between
// the texts of its run, and every size is a whole number of half-points.
void tst_PdfConverter::docxTextIsWellFormed()
{
    QTemporaryDir work;
    // 17.2 points are 34.4 half-points and have to be rounded to 34, while 9.5 points are 19 and
    // whole as they are. Both sizes are looked for at the end.
    const QByteArray content =
        "BT /F1 17.2 Tf 100 700 Td (A title line) Tj ET "
        "BT /F1 9.5 Tf 100 670 Td (First line of the text that follows) Tj 0 -11 Td (and its second line) Tj ET";
    Job job;
    job.input = PdfFixtures::writeContents(work.path(), QStringLiteral("lines.pdf"), {content});
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    const QByteArray document = zipEntry(job.output, QStringLiteral("word/document.xml"));

    // The body as it reads: text, and "|" for each break.
    QString flow;
    QStringList sizes;
    QXmlStreamReader xml(document);
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.qualifiedName() == QLatin1String("w:t"))
            flow += xml.readElementText(); // fails on an element inside the text
        else if (xml.qualifiedName() == QLatin1String("w:br"))
            flow += QLatin1Char('|');
        else if (xml.qualifiedName() == QLatin1String("w:sz") || xml.qualifiedName() == QLatin1String("w:szCs"))
            sizes += xml.attributes().value(QStringLiteral("w:val")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString() + QLatin1Char(' ') +
                                         QString::fromUtf8(document.mid(document.indexOf("<w:body>")))));
    // Each line ends in a break, the last one too. Spaces are taken out, so only the letters and
    // the places of the breaks are compared.
    QCOMPARE(flow.simplified().remove(QLatin1Char(' ')),
             QStringLiteral("Atitleline|Firstlineofthetextthatfollows|anditssecondline|"));
    QVERIFY(!sizes.isEmpty());
    for (const QString &size : std::as_const(sizes))
        QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]*$")).match(size).hasMatch(), qPrintable(size));
    QVERIFY2(sizes.contains(QStringLiteral("34")) && sizes.contains(QStringLiteral("19")), qPrintable(sizes.join(' ')));
}

void tst_PdfConverter::docxCarriesTheDocumentsProperties_data()
{
    QTest::addColumn<QByteArray>("info"); // the information dictionary, or none
    QTest::addColumn<QStringList>("expected"); // title, subject, creator, keywords
    // These values go wrong in a plain copy: & and < need escaping in XML, <FEFF00DC006C0066> is
    // UTF-16 text, and the byte 01 in the subject may not stand in XML at all and is left out. The
    // creation date of 2001 must not come over, as the test asks for the time of the conversion.
    QTest::newRow("every entry")
        << QByteArray("<< /Title (Fish & Chips <draft>) /Author <FEFF00DC006C0066> /Subject (Line\001break) "
                      "/Keywords (one, two) /CreationDate (D:20010101000000Z) >>")
        << QStringList{"Fish & Chips <draft>", "Linebreak", QStringLiteral("\u00dclf"), "one, two"};
    QTest::newRow("no information") << QByteArray() << QStringList{"", "", "", ""};
}

// The writer's template left its own properties in every Word file: dates of 2020, an empty title, three minutes of
// editing and the counts of a page of two words. The file now says what the PDF says and when it was made.
void tst_PdfConverter::docxCarriesTheDocumentsProperties()
{
    QFETCH(QByteArray, info);
    QFETCH(QStringList, expected);
    QTemporaryDir work;
    const QByteArray content = "BT /F1 12 Tf 100 700 Td (Some words on the page) Tj ET";
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
                              ">> >> /Contents 4 0 R >>",
                              "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                                  "\nendstream",
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    if (!info.isEmpty())
        objects.append(info);
    Job job;
    // Where there is an information dictionary it was appended last and so is object 6, which the
    // trailer names. Without one the trailer has no /Info at all.
    job.input = PdfFixtures::writeRaw(work.path(), QStringLiteral("info.pdf"), objects,
                                      info.isEmpty() ? "/Root 1 0 R" : "/Root 1 0 R /Info 6 0 R");
    job.output = work.filePath(QStringLiteral("out.docx"));
    // A time written in whole seconds can lie up to a second before the moment it stands for, so
    // the span is widened by one second at either end.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    // Holds the children of the root by their qualified names. value() gives an empty string for a
    // missing element, so in the row without information a property left out passes just like an
    // empty one.
    QMap<QString, QString> core;
    QXmlStreamReader xml(zipEntry(job.output, QStringLiteral("docProps/core.xml")));
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (xml.isStartElement() && xml.qualifiedName() != QLatin1String("cp:coreProperties")) {
            const QString name = xml.qualifiedName().toString();
            core.insert(name, xml.readElementText());
        }
    }
    QVERIFY2(!xml.hasError() && !core.isEmpty(), qPrintable(xml.errorString()));
    QCOMPARE(QStringList({core.value("dc:title"), core.value("dc:subject"), core.value("dc:creator"),
                          core.value("cp:keywords")}),
             expected);
    for (const char *date : {"dcterms:created", "dcterms:modified"}) {
        const QDateTime when = QDateTime::fromString(core.value(QString::fromLatin1(date)), Qt::ISODate);
        QVERIFY2(when >= before && when <= after, qPrintable(core.value(QString::fromLatin1(date))));
    }
    const QByteArray app = zipEntry(job.output, QStringLiteral("docProps/app.xml"));
    // Asks for a root element first: if the part were missing, the loop below would find none of
    // the counts and pass.
    QVERIFY(QXmlStreamReader(app).readNextStartElement());
    for (const char *count : {"<TotalTime>", "<Pages>", "<Words>", "<Characters>", "<Lines>", "<Paragraphs>"})
        QVERIFY2(!app.contains(count), app.constData());
}

void tst_PdfConverter::docxHoldsThePageText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("font"); // entries added to /F1
    QTest::addColumn<QList<QByteArray>>("more"); // objects from 7 0 R on
    QTest::addColumn<QStringList>("texts"); // each once in the document's text

    // Codes 1 and 2 show the ligature glyphs "fi" and "ffi", which the font's map reads as their letters, as TeX's
    // fonts have them.
    const QByteArray ligatures = " /Encoding << /Type /Encoding /Differences [1 /fi /ffi] >> /ToUnicode 7 0 R";
    // The map gives the ligatures their letters: 01 is 0066 0069, "fi", and 02 is 0066 0066 0069,
    // "ffi". It becomes object 7, which the font's /ToUnicode names.
    const QByteArray map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Ligatures def "
                           "1 begincodespacerange <00> <FF> endcodespacerange "
                           "2 beginbfchar <01> <00660069> <02> <006600660069> endbfchar "
                           "endcmap CMapName currentdict /CMap defineresource pop end end";
    const QList<QByteArray> mapObject{"<< /Length " + QByteArray::number(map.size()) + " >>\nstream\n" + map +
                                      "\nendstream"};
    // Each of the bytes 1 and 2 stands for a whole ligature: "o", then "ffi", then "cially" has to
    // read as "officially", with no space inside.
    QTest::newRow("ligatures")
        << QByteArray("BT /F1 12 Tf 100 700 Td (\001rstly a classi\001cation, o\002cially) Tj ET") << ligatures
        << mapObject << QStringList{"firstly a classification, officially"};
    // "3 Tr" sets the rendering mode that paints nothing. The text is on the page for searching
    // and copying but cannot be seen.
    QTest::newRow("ligatures in invisible text")
        << QByteArray("BT 3 Tr /F1 12 Tf 100 700 Td (\001rstly) Tj ET") << ligatures << mapObject
        << QStringList{"firstly"};
    // Text follows the first picture and the second one, so the line that is missing tells after
    // which of them the text was lost.
    QTest::newRow("text after a picture")
        << QByteArray("BT /F1 12 Tf 100 700 Td (Above the picture) Tj ET q 100 0 0 50 100 600 cm /Im1 Do Q "
                      "BT /F1 12 Tf 100 500 Td (Below the picture) Tj ET q 100 0 0 50 100 400 cm /Im1 Do Q "
                      "BT /F1 12 Tf 100 300 Td (Below the second) Tj ET")
        << QByteArray() << QList<QByteArray>()
        << QStringList{"Above the picture", "Below the picture", "Below the second"};
    QTest::newRow("invisible text beside printed text")
        << QByteArray("BT /F1 12 Tf 100 700 Td (Printed line) Tj ET BT 3 Tr /F1 12 Tf 100 680 Td (Hidden line) Tj ET")
        << QByteArray() << QList<QByteArray>() << QStringList{"Printed line", "Hidden line"};
    QTest::newRow("invisible text over a picture, as a scan's recognised text")
        << QByteArray("q 400 0 0 500 100 150 cm /Im1 Do Q BT 3 Tr /F1 12 Tf 110 600 Td (Recognised words) Tj ET")
        << QByteArray() << QList<QByteArray>() << QStringList{"Recognised words"};
}

// MuPDF's docx writer lost the text a page draws after a picture, left out invisible text (which the recognised
// text of a scan is), so that a scan's Word file held its page pictures alone, and wrote a space inside each
// ligature ("fi rstly"). The text reads as the page's does, once.
void tst_PdfConverter::docxHoldsThePageText()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, font);
    QFETCH(QList<QByteArray>, more);
    QFETCH(QStringList, texts);

    QTemporaryDir work;
    Job job;
    job.input = writeTextPage(work.path(), QStringLiteral("page.pdf"), content, font, more);
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    const QString text = docxText(job.output);
    // Exactly once: no match means that the text was lost, two that it was written twice.
    for (const QString &expected : std::as_const(texts))
        QVERIFY2(text.count(expected) == 1, qPrintable(text));
}

void tst_PdfConverter::docxKeepsTheDrawings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QRectF>("area");           // what the drawings ink, points from the page's top left; null: none
    QTest::addColumn<QList<QPointF>>("points"); // on the page, as area
    QTest::addColumn<QList<QColor>>("colors");  // the picture there
    QTest::addColumn<QRectF>("plainArea");      // on the page, as area: the picture there is all plainColor
    QTest::addColumn<QColor>("plainColor");     // clear when its alpha is 0
    QTest::addColumn<QString>("text");          // once in the document's text

    // area counts from the top of the page, PDF from the bottom. The shapes reach from y 500 to
    // 580 on a page 792 high, which is 212 to 292 from the top. The plain area lies between the
    // square, which ends at x 180, and the triangle, which starts at 300, and it has to be clear.
    QTest::newRow("shapes alone")
        << QByteArray("1 0 0 rg 100 500 80 80 re f 0 0 1 rg 300 500 m 380 500 l 340 580 l h f")
        << QRectF(100, 212, 280, 80) << QList<QPointF>{{140, 252}, {340, 282}} << QList<QColor>{Qt::red, Qt::blue}
        << QRectF(182, 214, 116, 76) << QColor(0, 0, 0, 0) << QString();
    QTest::newRow("a rule under a heading")
        << QByteArray("BT /F1 12 Tf 100 700 Td (Heading) Tj ET 0 0 0 RG 2 w 100 690 m 400 690 l S")
        << QRectF(100, 101, 300, 2) << QList<QPointF>{{250, 102}} << QList<QColor>{Qt::black} << QRectF()
        << QColor() << "Heading";
    // 0.8 of 255 is 204. The plain area covers the place where the words stand, so words painted
    // into the picture as well would show up as other colours there.
    QTest::newRow("a shaded box behind text")
        << QByteArray("0.8 0.8 1 rg 90 640 200 40 re f BT /F1 12 Tf 100 655 Td (Shaded words) Tj ET")
        << QRectF(90, 112, 200, 40) << QList<QPointF>{{95, 115}} << QList<QColor>{QColor(204, 204, 255)}
        << QRectF(92, 114, 196, 36) << QColor(204, 204, 255) << "Shaded words";
    // The fill covers the whole page, but the clip lets only 50 by 50 points of it through. The
    // picture has to be as large as what can be seen.
    QTest::newRow("a fill cut by its clip")
        << QByteArray("q 100 100 50 50 re W n 0 1 0 rg 0 0 612 792 re f Q") << QRectF(100, 642, 50, 50)
        << QList<QPointF>{{125, 667}} << QList<QColor>{Qt::green} << QRectF() << QColor() << QString();
    // A white fill shows nothing on a white page, so no picture is expected, though the page does
    // draw something.
    QTest::newRow("text on a white background")
        << QByteArray("1 g 0 0 612 792 re f BT /F1 12 Tf 100 700 Td (Plain page) Tj ET") << QRectF()
        << QList<QPointF>() << QList<QColor>() << QRectF() << QColor() << "Plain page";
}

// MuPDF's docx writer left out every drawing, so that a page of shapes alone became an empty document: the drawings
// come as one picture of what they ink, without the text, lying behind the text where they are on the page.
void tst_PdfConverter::docxKeepsTheDrawings()
{
    QFETCH(QByteArray, content);
    QFETCH(QRectF, area);
    QFETCH(QList<QPointF>, points);
    QFETCH(QList<QColor>, colors);
    QFETCH(QRectF, plainArea);
    QFETCH(QColor, plainColor);
    QFETCH(QString, text);

    QTemporaryDir work;
    Job job;
    job.input = writeTextPage(work.path(), QStringLiteral("page.pdf"), content);
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));

    const QByteArray document = zipEntry(job.output, QStringLiteral("word/document.xml"));
    QString error;
    const QList<DocxSection> sections = docxSections(document, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(sections.size(), 1);
    // All shapes of a page share one picture, so the count is 1 however many there are, or 0 when
    // there is nothing to show.
    QCOMPARE(sections.first().pictures, area.isNull() ? 0 : 1);
    if (!text.isEmpty())
        QVERIFY2(docxText(job.output).count(text) == 1, qPrintable(docxText(job.output)));
    if (area.isNull())
        return;
    // The offsets are relative to the page, so they can be compared with area wherever the
    // anchoring paragraph stands. They are in EMU like the extent, 12700 to a point.
    const QRegularExpressionMatch found =
        QRegularExpression(
            QStringLiteral("<wp:anchor [^>]*behindDoc=\"1\"[^>]*>.*?<wp:positionH relativeFrom=\"page\"><wp:posOffset>"
                           "(-?\\d+)</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>"
                           "(-?\\d+)</wp:posOffset></wp:positionV><wp:extent cx=\"(\\d+)\" cy=\"(\\d+)\"/>.*?"
                           "r:embed=\"(rId\\d+)\".*?</wp:anchor>"),
            QRegularExpression::DotMatchesEverythingOption)
            .match(QString::fromUtf8(document));
    QVERIFY2(found.hasMatch(), document.mid(document.indexOf("<w:body>")).constData());
    const QRectF placed(found.captured(1).toDouble() / 12700, found.captured(2).toDouble() / 12700,
                        found.captured(3).toDouble() / 12700, found.captured(4).toDouble() / 12700);
    // Each corner may be off by a point and a half, since the picture is made of whole pixels and
    // may be a little larger than the drawing.
    const auto near = [](QPointF a, QPointF b) { return qAbs(a.x() - b.x()) < 1.5 && qAbs(a.y() - b.y()) < 1.5; };
    QVERIFY2(near(placed.topLeft(), area.topLeft()) && near(placed.bottomRight(), area.bottomRight()),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(placed.x()).arg(placed.y()).arg(placed.width())
                            .arg(placed.height())));

    const QString relations = QString::fromUtf8(zipEntry(job.output, QStringLiteral("word/_rels/document.xml.rels")));
    const QRegularExpressionMatch target =
        QRegularExpression(QStringLiteral("Id=\"%1\"[^>]*Target=\"(media/[^\"]+)\"").arg(found.captured(5)))
            .match(relations);
    QVERIFY2(target.hasMatch(), qPrintable(relations));
    QImage picture;
    QVERIFY(picture.loadFromData(zipEntry(job.output, QStringLiteral("word/") + target.captured(1))));
    // Turns a point on the page into a pixel: its distance from the picture's corner, times pixels
    // per point. The resolution comes from the picture itself, so the test does not depend on the
    // one the writer uses.
    const auto pixel = [&](QPointF onPage) {
        const QPointF at = onPage - placed.topLeft();
        return QPoint(int(at.x() * picture.width() / placed.width()), int(at.y() * picture.height() / placed.height()));
    };
    // A clear pixel must have no alpha at all. Any other must be nearly opaque, with its three
    // channels together less than 60 away from the expected colour.
    const auto looksLike = [](const QColor &seen, const QColor &expected) {
        if (expected.alpha() == 0)
            return seen.alpha() == 0;
        return seen.alpha() > 200 && qAbs(seen.red() - expected.red()) + qAbs(seen.green() - expected.green()) +
                                             qAbs(seen.blue() - expected.blue()) <
                                         60;
    };
    for (int i = 0; i < points.size(); ++i) {
        const QColor seen = picture.pixelColor(pixel(points.at(i)));
        QVERIFY2(looksLike(seen, colors.at(i)), qPrintable(seen.name(QColor::HexArgb)));
    }
    // The page's text is not in the picture too.
    if (!plainArea.isNull()) {
        // Looks at each pixel of the area and not at a few of them, because letters are thin and
        // could fall between the samples.
        const QRect plainPixels(pixel(plainArea.topLeft()), pixel(plainArea.bottomRight()));
        for (int y = plainPixels.top(); y <= plainPixels.bottom(); ++y)
            for (int x = plainPixels.left(); x <= plainPixels.right(); ++x)
                QVERIFY2(looksLike(picture.pixelColor(x, y), plainColor),
                         qPrintable(QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(picture.pixelColor(x, y).name())));
    }
}

void tst_PdfConverter::docxPagesAreSections_data()
{
    QTest::addColumn<QList<QByteArray>>("pages"); // page dictionary entries besides the content
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<QList<QSize>>("sizes");       // twentieths of a point
    QTest::addColumn<QList<QStringList>>("texts"); // each page's text in parts, in any order
    QTest::addColumn<QList<int>>("pictures");

    auto line = [](int x, int y, const char *text) {
        return "BT /F1 12 Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td (" + text + ") Tj ET ";
    };
    // Text turned a quarter, which the writer puts into a text box.
    auto turned = [](int x, int y, const char *text) {
        return "BT /F1 12 Tf 0 1 -1 0 " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Tm (" + text +
               ") Tj ET ";
    };
    const QByteArray letter = "/MediaBox [0 0 612 792]";
    // A page size in twentieths of a point: 612 * 20 is 12240 and 792 * 20 is 15840.
    const QSize letterSize(12240, 15840);

    QTest::newRow("three pages of a line each")
        << QList<QByteArray>(3, letter)
        << QList<QByteArray>{line(72, 700, "Page one"), line(72, 700, "Page two"), line(72, 700, "Page three")}
        << QList<QSize>(3, letterSize) << QList<QStringList>{{"Page one"}, {"Page two"}, {"Page three"}}
        << QList<int>{0, 0, 0};
    // Sizes are those the pages are shown in: a quarter turn swaps 12240 and 15840, and the crop
    // box of 300 by 400 points gives 6000 by 8000. Neighbouring pages differ, so a size carried
    // over from the page before would show, save between the three landscape ones.
    QTest::newRow("pages of other sizes, turned and cropped")
        << QList<QByteArray>{letter,
                             "/MediaBox [0 0 792 612]",
                             letter + " /Rotate 90",
                             letter + " /Rotate 270",
                             letter + " /CropBox [100 100 400 500]",
                             "/MediaBox [0 0 420 595]"}
        << QList<QByteArray>{line(72, 700, "Portrait page"), line(72, 500, "Landscape page"),
                             line(72, 700, "Turned page"),   line(72, 700, "Page turned back"),
                             line(150, 300, "Cropped page"), line(72, 500, "Small page")}
        << QList<QSize>{letterSize, {15840, 12240}, {15840, 12240}, {15840, 12240}, {6000, 8000}, {8400, 11900}}
        << QList<QStringList>{{"Portrait page"},    {"Landscape page"}, {"Turned page"},
                              {"Page turned back"}, {"Cropped page"},   {"Small page"}}
        << QList<int>{0, 0, 0, 0, 0, 0};
    // A page without text, or with nothing on it, still needs a section, or the pages after it
    // would move up by one. The last page is empty as well, because the last section is written in
    // another place, directly in the body.
    QTest::newRow("pages without text")
        << QList<QByteArray>(5, letter)
        << QList<QByteArray>{line(72, 700, "Before the picture"), "q 200 0 0 150 100 400 cm /Im1 Do Q", QByteArray(),
                             line(72, 700, "After the empty page"), QByteArray()}
        << QList<QSize>(5, letterSize)
        << QList<QStringList>{{"Before the picture"}, {}, {}, {"After the empty page"}, {}}
        << QList<int>{0, 1, 0, 0, 0};
    // Ruled cells, which the writer makes a table.
    QByteArray table;
    QStringList cells;
    // Four horizontal lines at y 100 to 190, 30 apart, and four vertical ones at x 100 to 400
    // enclose nine cells.
    for (int i = 0; i < 4; ++i) {
        table += "100 " + QByteArray::number(100 + 30 * i) + " m 400 " + QByteArray::number(100 + 30 * i) + " l S " +
                 QByteArray::number(100 + 100 * i) + " 100 m " + QByteArray::number(100 + 100 * i) + " 190 l S ";
    }
    for (int i = 0; i < 9; ++i) {
        const QByteArray cell = "Cell" + QByteArray::number(i);
        table += line(110 + 100 * (i % 3), 110 + 30 * (i / 3), cell.constData());
        cells.append(QString::fromLatin1(cell));
    }
    // Section properties stand in a paragraph, so a page that ends in a table needs a paragraph
    // after the table to carry them. Inside the table docxSections() would report them as an
    // error.
    QTest::newRow("a table last on its page")
        << QList<QByteArray>(2, letter)
        << QList<QByteArray>{line(72, 700, "Above the table") + table, line(72, 700, "After the table")}
        << QList<QSize>(2, letterSize)
        << QList<QStringList>{QStringList{"Above the table"} + cells, {"After the table"}} << QList<int>{0, 0};
    // The writer puts a page's text boxes before its other text.
    QTest::newRow("turned text stays on its page")
        << QList<QByteArray>(4, letter)
        << QList<QByteArray>{line(72, 700, "Upright first page") + "q 100 0 0 50 100 400 cm /Im1 Do Q",
                             line(72, 700, "Upright words") + turned(300, 300, "Turned words"),
                             turned(300, 300, "Only turned words"), line(72, 700, "Upright last page")}
        << QList<QSize>(4, letterSize)
        << QList<QStringList>{{"Upright first page"},
                              {"Upright words", "Turned words"},
                              {"Only turned words"},
                              {"Upright last page"}}
        << QList<int>{1, 0, 0, 0};
}

// MuPDF's docx writer ran all pages into one flow of the default page size, where the text boxes of different
// pages lay over each other: each page is a section of its own, in order, with its page's text and pictures and
// the size and orientation the page is shown in, and nothing else.
void tst_PdfConverter::docxPagesAreSections()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QList<QSize>, sizes);
    QFETCH(QList<QStringList>, texts);
    QFETCH(QList<int>, pictures);

    QTemporaryDir work;
    Job job;
    job.input = writeBoxedPages(work.path(), QStringLiteral("pages.pdf"), pages, contents);
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    const QByteArray document = zipEntry(job.output, QStringLiteral("word/document.xml"));
    QString error;
    const QList<DocxSection> sections = docxSections(document, &error);
    QVERIFY2(error.isEmpty(),
             qPrintable(error + QLatin1Char(' ') + QString::fromUtf8(document.mid(document.indexOf("<w:body>")))));
    QCOMPARE(sections.size(), pages.size());
    for (int i = 0; i < sections.size(); ++i) {
        const DocxSection &section = sections.at(i);
        const QString where = QStringLiteral("page %1: \"%2\"").arg(i + 1).arg(section.text);
        // The size may be off by one twentieth of a point, which leaves room for rounding.
        QVERIFY2(qAbs(section.size.width() - sizes.at(i).width()) <= 1 &&
                     qAbs(section.size.height() - sizes.at(i).height()) <= 1,
                 qPrintable(where + QStringLiteral(" %1 x %2").arg(section.size.width()).arg(section.size.height())));
        QCOMPARE(section.landscape, sizes.at(i).width() > sizes.at(i).height());
        // Takes each expected part out of the section's text once. What remains has to be blank,
        // so words of another page and words written twice fail as well as missing ones.
        QString left = section.text;
        for (const QString &part : texts.at(i)) {
            QVERIFY2(left.contains(part), qPrintable(where));
            left.remove(left.indexOf(part), part.size());
        }
        QVERIFY2(left.simplified().isEmpty(), qPrintable(where));
        QVERIFY2(section.pictures == pictures.at(i), qPrintable(where));
    }
}

void tst_PdfConverter::docxTurnedPagesReadUpright_data()
{
    QTest::addColumn<QByteArray>("page");    // page dictionary entries besides the content
    QTest::addColumn<QByteArray>("content"); // drawn before the lines
    QTest::addColumn<QSize>("size");         // twentieths of a point

    const QByteArray letter = "/MediaBox [0 0 612 792]";
    QTest::newRow("turned a quarter") << letter + " /Rotate 90" << QByteArray() << QSize(15840, 12240);
    QTest::newRow("turned back a quarter") << letter + " /Rotate 270" << QByteArray() << QSize(15840, 12240);
    QTest::newRow("upside down") << letter + " /Rotate 180" << QByteArray() << QSize(12240, 15840);
    // The page is upright and keeps its size, but its content is turned: the matrix sends x, y to
    // 792 - y, x. The line at 72, 700 then starts at 92, 72 and runs up the page.
    QTest::newRow("printed sideways") << letter << QByteArray("q 0 1 -1 0 792 0 cm ") << QSize(12240, 15840);
}

// A page whose text runs sideways as it is shown went into one turned text box that readers placed off the page,
// so that its text could not be seen: its lines read upright in the page's section, in order, in the body.
void tst_PdfConverter::docxTurnedPagesReadUpright()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);

    const QStringList lines{QStringLiteral("First line of the page"), QStringLiteral("Second line follows it"),
                            QStringLiteral("Third line ends it")};
    // The lines are added after the row's own content, so the matrix of the last row holds for all
    // three of them. They start at y 700, 680 and 660.
    for (int i = 0; i < lines.size(); ++i)
        content +=
            "BT /F1 12 Tf 72 " + QByteArray::number(700 - 20 * i) + " Td (" + lines.at(i).toLatin1() + ") Tj ET ";
    QTemporaryDir work;
    Job job;
    job.input = writeBoxedPages(work.path(), QStringLiteral("turned.pdf"), {page}, {content});
    job.output = work.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    QString error;
    const QList<DocxSection> sections = docxSections(zipEntry(job.output, QStringLiteral("word/document.xml")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(sections.size(), 1);
    const DocxSection &section = sections.first();
    QCOMPARE(section.size, size);
    QCOMPARE(section.landscape, size.width() > size.height());
    const QString text = section.text.simplified();
    // Text that went into a text box would be in the section's text too, so the boxed part has to
    // be checked by itself.
    QVERIFY2(section.boxed.simplified().isEmpty(), qPrintable(section.boxed));
    // The search for a line starts where the one before it was found, so lines in the wrong order
    // give -1.
    qsizetype at = 0;
    for (const QString &line : lines) {
        at = text.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(text));
    }
}

void tst_PdfConverter::stopsWithoutLeftovers_data()
{
    // An empty tool stands for the formats that the library writes itself, without a helper. There
    // the cancel has to stop the work between pages.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");

    QTest::newRow("office cancelled") << "soffice" << int(ConvertFormatPpt) << "out.pptx" << "cancel"
                                      << int(ConvertCancelled);
    QTest::newRow("office timed out") << "soffice" << int(ConvertFormatPpt) << "out.pptx" << "timeout"
                                      << int(ConvertTimedOut);
    QTest::newRow("office crashed") << "soffice" << int(ConvertFormatExcel) << "out.xlsx" << "crash"
                                    << int(ConvertToolFailed);
    QTest::newRow("office failed") << "soffice" << int(ConvertFormatWord) << "out.doc" << "fail"
                                   << int(ConvertToolFailed);
    QTest::newRow("ghostscript cancelled") << "gs" << int(ConvertFormatPdfA) << "out.pdf" << "cancel"
                                           << int(ConvertCancelled);
    QTest::newRow("ghostscript timed out") << "gs" << int(ConvertFormatPdfA) << "out.pdf" << "timeout"
                                           << int(ConvertTimedOut);
    QTest::newRow("pages cancelled") << "" << int(ConvertFormatImage) << "images/" << "cancel"
                                     << int(ConvertCancelled);
    QTest::newRow("text cancelled") << "" << int(ConvertFormatWord) << "out.txt" << "cancel"
                                    << int(ConvertCancelled);
}

void tst_PdfConverter::stopsWithoutLeftovers()
{
    QFETCH(QString, tool);
    QFETCH(int, format);
    QFETCH(QString, output);
    QFETCH(QString, how);
    QFETCH(int, expected);

    if (!tool.isEmpty())
        installFake(tool);
    const QString record = m_dir.filePath(QStringLiteral("record"));
    // For a cancel and for a time-out the script hangs, and it is the converter that has to end
    // it. "crash" and "fail" are modes of the script by the same names.
    qputenv("FAKE_MODE", how == QLatin1String("cancel") || how == QLatin1String("timeout") ? "hang" : how.toLatin1());
    QTemporaryDir out;
    Job job;
    job.input = m_source;
    job.output = out.filePath(output);
    job.format = format;
    job.wordFormat = output.endsWith(QLatin1String(".txt")) ? 2 : 1;
    job.singleSheet = 1;
    if (how == QLatin1String("timeout"))
        job.timeout = 1;
    // recordProgress() counts its calls from 0, so 2 cancels at the third call and 8 at the ninth.
    if (how == QLatin1String("cancel"))
        g_log.cancelAfter = tool.isEmpty() ? 2 : 8; // a page in, or a while into the helper's run
    QCOMPARE(convert(m_converter.get(), job), expected);
    QCOMPARE(g_log.states.last(), int(ConvertInfoFailed));
    // No output, no hidden part file, in the folder or in the image folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The picture folder lies inside the output folder, and the check above lists files only, so
    // it has to be looked into by itself.
    if (format == ConvertFormatImage)
        QCOMPARE(QDir(job.output).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The helper and the child it started are gone.
    for (const char *name : {"pid", "child"}) {
        QFile file(record + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = file.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        // A killed process can stay visible for a moment until it has been waited for, so the
        // check is repeated for a while.
        QTRY_VERIFY2(!processAlive(pid), name);
    }
    qunsetenv("FAKE_MODE");
}

void tst_PdfConverter::unsoundOfficeOutputFails_data()
{
    // The office suite is the fake one in each row, and it leaves the file that made names,
    // whatever it was asked to make.
    QTest::addColumn<int>("inputFormat");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("made"); // what the office suite leaves
    QTest::addColumn<int>("expected");

    const int pdf = ConvertFormatPdf;
    const int word = ConvertFormatWord;
    const int failed = ConvertToolFailed;
    QTest::newRow("to xlsx, random bytes") << pdf << int(ConvertFormatExcel) << "out.xlsx" << "random" << failed;
    QTest::newRow("to xlsx, zip without its types") << pdf << int(ConvertFormatExcel) << "out.xlsx" << "untyped zip"
                                                    << failed;
    QTest::newRow("to xls, random bytes") << pdf << int(ConvertFormatExcel) << "out.xls" << "random" << failed;
    QTest::newRow("to pptx, zip cut short") << pdf << int(ConvertFormatPpt) << "out.pptx" << "cut zip" << failed;
    QTest::newRow("to pptx, sound zip") << pdf << int(ConvertFormatPpt) << "out.pptx" << "zip" << int(ConvertSuccess);
    // The zip that passed as a pptx one row above fails as a ppt, which has to be a compound file.
    // What counts is the format asked for, not that the file is sound in some way.
    QTest::newRow("to ppt, a zip") << pdf << int(ConvertFormatPpt) << "out.ppt" << "zip" << failed;
    QTest::newRow("to doc, random bytes") << pdf << word << "out.doc" << "random" << failed;
    QTest::newRow("to doc, compound file") << pdf << word << "out.doc" << "compound" << int(ConvertSuccess);
    QTest::newRow("docx to pdf, random bytes") << word << pdf << "made.pdf" << "random" << failed;
    // This file opens as a PDF and still is no result, as there is not a single page in it.
    QTest::newRow("docx to pdf, no pages") << word << pdf << "made.pdf" << "pageless pdf" << failed;
    QTest::newRow("docx to pdf, sound pdf") << word << pdf << "made.pdf" << "pdf" << int(ConvertSuccess);
    QTest::newRow("xlsx to pdf, random bytes") << int(ConvertFormatExcel) << pdf << "made.pdf" << "random" << failed;
}

// The office suite can end well and leave a broken file: that must not be handed over as the result.
void tst_PdfConverter::unsoundOfficeOutputFails()
{
    QFETCH(int, inputFormat);
    QFETCH(int, format);
    QFETCH(QString, output);
    QFETCH(QString, made);
    QFETCH(int, expected);

    QTemporaryDir work;
    const QString types = QStringLiteral("[Content_Types].xml");
    const QByteArray typesXml = "<?xml version=\"1.0\"?><Types/>";
    const QString leaves = work.filePath(QStringLiteral("leaves"));
    if (made == QLatin1String("random")) {
        // The seed is a constant, so each run gets the same 5000 bytes, filled in as 1250 numbers
        // of four bytes.
        QRandomGenerator random(56);
        QByteArray bytes(5000, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile file(leaves);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    } else if (made == QLatin1String("untyped zip")) {
        // The archive can be read, but it lacks the content types part, which each Office package
        // must have.
        QCOMPARE(VYX_WriteZip(leaves, {{QStringLiteral("xl/workbook.xml"), "<workbook/>"}}), JobResult::Ok);
    } else if (made == QLatin1String("zip") || made == QLatin1String("cut zip")) {
        QCOMPARE(VYX_WriteZip(leaves, {{types, typesXml}, {QStringLiteral("ppt/presentation.xml"), "<p/>"}}),
                 JobResult::Ok);
        // A zip has its directory at the end, and the closing record takes 22 bytes. With 30 bytes
        // gone no entry can be looked up there, though the start of the file is whole.
        if (made == QLatin1String("cut zip"))
            QVERIFY(QFile::resize(leaves, QFileInfo(leaves).size() - 30));
    } else if (made == QLatin1String("compound")) {
        QFile file(leaves);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The signature of 8 bytes and 504 zeros make 512, the length of a compound file's header.
        // The row "to doc, compound file" expects this much to be accepted.
        file.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    } else if (made == QLatin1String("pageless pdf")) {
        QVERIFY(QFile::copy(PdfFixtures::writeRaw(work.path(), QStringLiteral("pageless.pdf"),
                                                  {"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [] /Count 0 >>"},
                                                  "/Root 1 0 R"),
                            leaves));
    } else {
        QVERIFY(QFile::copy(m_source, leaves));
    }
    Job job;
    job.inputFormat = inputFormat;
    job.input = m_source;
    // The library looks at an office file itself before it starts the office suite, and an archive
    // cut short ends there. A zip that holds the types part alone gets past that look.
    if (inputFormat != ConvertFormatPdf) {
        job.input = work.filePath(inputFormat == ConvertFormatWord ? QStringLiteral("letter.docx")
                                                                   : QStringLiteral("sheet.xlsx"));
        QCOMPARE(VYX_WriteZip(job.input, {{types, typesXml}}), JobResult::Ok);
    }
    QTemporaryDir out;
    job.output = out.filePath(output);
    job.format = format;
    job.singleSheet = 1;
    installFake(QStringLiteral("soffice"));
    qputenv("FAKE_MODE", "write");
    qputenv("FAKE_OUTPUT", QFile::encodeName(leaves));
    // The code is kept and the variables are unset before it is compared, because a failing
    // QCOMPARE returns at once and would leave them set for the next row.
    const int code = convert(m_converter.get(), job);
    qunsetenv("FAKE_MODE");
    qunsetenv("FAKE_OUTPUT");
    QCOMPARE(code, expected);
    const QStringList left = QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (expected != ConvertSuccess) {
        QCOMPARE(g_log.states.last(), int(ConvertInfoFailed));
        // Neither the broken file nor a part of it stays.
        QCOMPARE(left, QStringList());
        return;
    }
    // A sound file has to arrive under the name asked for, alone in its folder and with the very
    // bytes the fake left.
    QCOMPARE(left, QStringList(output));
    QFile result(job.output);
    QFile expectedFile(leaves);
    QVERIFY(result.open(QIODevice::ReadOnly) && expectedFile.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), expectedFile.readAll());
}

void tst_PdfConverter::missingTool_data()
{
    // package is the name that MissingPackage() has to give after the failure. The office suite is
    // split into packages, so each of its formats names another one.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("package");

    QTest::newRow("doc") << int(ConvertFormatWord) << "out.doc" << "libreoffice-writer";
    QTest::newRow("xlsx") << int(ConvertFormatExcel) << "out.xlsx" << "libreoffice-calc";
    QTest::newRow("pptx") << int(ConvertFormatPpt) << "out.pptx" << "libreoffice-impress";
    QTest::newRow("pdf/a") << int(ConvertFormatPdfA) << "out.pdf" << "ghostscript";
}

void tst_PdfConverter::missingTool()
{
    QFETCH(int, format);
    QFETCH(QString, output);
    QFETCH(QString, package);

    // This folder is not made anywhere, so no program can be found. The converter already exists
    // at this point, so the tools have to be looked up when the job runs. init() puts the PATH
    // back for the next row.
    qputenv("PATH", m_dir.filePath(QStringLiteral("empty")).toLocal8Bit());
    QTemporaryDir out;
    Job job;
    job.input = m_source;
    job.output = out.filePath(output);
    job.format = format;
    job.singleSheet = 1;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertToolMissing));
    QCOMPARE(m_converter->MissingPackage(), package);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void tst_PdfConverter::passwords_data()
{
    QTest::addColumn<QString>("userPassword");
    QTest::addColumn<QString>("ownerPassword");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<int>("expected");

    QTest::newRow("no password given") << "open sesame" << "owner" << QByteArray() << int(ConvertNeedPassword);
    QTest::newRow("wrong password") << "open sesame" << "owner" << QByteArray("guess") << int(ConvertNeedPassword);
    QTest::newRow("user password") << "open sesame" << "owner" << QByteArray("open sesame") << int(ConvertSuccess);
    // With an empty user password the file opens without being given one. The owner's ban on
    // copying text does not stop the conversion.
    QTest::newRow("copy-restricted, no password") << "" << "owner" << QByteArray() << int(ConvertSuccess);
}

void tst_PdfConverter::passwords()
{
    QFETCH(QString, userPassword);
    QFETCH(QString, ownerPassword);
    QFETCH(QByteArray, given);
    QFETCH(int, expected);

    PdfFixtures::Security security;
    security.userPassword = userPassword;
    security.ownerPassword = ownerPassword;
    // -4 has all permission bits set but the two lowest. Taking out the bit of value 16 forbids
    // copying text and gives -20.
    security.permissions = -4 & ~(1 << 4); // no copying
    QTemporaryDir work;
    const QString locked = PdfFixtures::writeEncrypted(work.path(), QStringLiteral("locked.pdf"),
                                                       PdfFixtures::knownTextPages(2), security);
    QVERIFY(!locked.isEmpty());

    // The MuPDF route opens it itself.
    Job job;
    job.input = locked;
    job.output = work.filePath(QStringLiteral("out.txt"));
    job.wordFormat = 2;
    job.password = given;
    QCOMPARE(convert(m_converter.get(), job), expected);
    // Where the password is missing or wrong there is nothing more to see: the second half needs a
    // document that can be opened.
    if (expected != ConvertSuccess)
        return;

    // A helper program gets an unencrypted copy and never the password.
    installFake(QStringLiteral("soffice"));
    // In this mode the script records its arguments, keeps a copy of the PDF it was given and ends
    // with 3. ConvertToolFailed is therefore the right end here, and the record can be read
    // afterwards.
    qputenv("FAKE_MODE", "fail");
    job.format = ConvertFormatPpt;
    job.output = work.filePath(QStringLiteral("out.pptx"));
    QCOMPARE(convert(m_converter.get(), job), int(ConvertToolFailed));
    const QString record = m_dir.filePath(QStringLiteral("record"));
    QFile args(record + QStringLiteral("/args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QByteArray arguments = args.readAll();
    // contains() is true for an empty array, so the row without a password has to leave this check
    // out.
    if (!given.isEmpty())
        QVERIFY(!arguments.contains(given));
    // The locked file's own path must not be handed over either. What the script kept as
    // document.pdf is the copy, and it has to open without a password, allow copying and have both
    // pages.
    QVERIFY(!arguments.contains(QFile::encodeName(locked)));
    JobDocument copy;
    QCOMPARE(copy.open(record + QStringLiteral("/document.pdf"), QByteArray()), JobResult::Ok);
    QVERIFY(copy.canCopyText());
    QCOMPARE(copy.pageCount(), 2);
    qunsetenv("FAKE_MODE");
}

void tst_PdfConverter::badInputAndOutput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("expected");

    QTest::newRow("input cut in the header") << "truncated" << "out.txt" << int(ConvertFormatWord) << 2
                                     << int(ConvertBadInput);
    QTest::newRow("missing input") << "missing" << "out.txt" << int(ConvertFormatWord) << 2 << int(ConvertBadInput);
    // Office files to make a PDF from whose archive was cut short: said to be damaged, not left to the office suite.
    QTest::newRow("word file cut short") << "cut.docx" << "out.pdf" << int(ConvertFormatPdf) << 0
                                         << int(ConvertBadInput);
    QTest::newRow("sheet cut short") << "cut.xlsx" << "out.pdf" << int(ConvertFormatPdf) << 0
                                     << int(ConvertBadInput);
    QTest::newRow("output folder missing") << "source" << "no/such/folder/out.txt" << int(ConvertFormatWord) << 2
                                           << int(ConvertReadOnlyOutput);
    // -9 is not an option but a sign to badInputAndOutput() to ask for pages 7 to 9 of a document
    // that has three.
    QTest::newRow("range beyond the end") << "source" << "out.txt" << int(ConvertFormatWord) << -9
                                          << int(ConvertNoPages);
    // With a worksheet for each table, a document without tables has nothing to write, and that
    // has a code of its own. The next row converts m_tablePage in the same way and succeeds.
    QTest::newRow("no tables") << "source" << "out.xlsx" << int(ConvertFormatExcel) << 0 << int(ConvertNoTables);
    QTest::newRow("one table") << "table" << "out.xlsx" << int(ConvertFormatExcel) << 0 << int(ConvertSuccess);
    // The levels 4 and 8 have to be turned down openly. Writing some other level in their place
    // would give the user a file that is not what was asked for.
    QTest::newRow("pdf/a-2u unsupported") << "source" << "out.pdf" << int(ConvertFormatPdfA) << 4
                                          << int(ConvertUnsupported);
    QTest::newRow("pdf/a-4 unsupported") << "source" << "out.pdf" << int(ConvertFormatPdfA) << 8
                                         << int(ConvertUnsupported);
    // The longest name a folder takes: the file made beside it on the way in must still fit.
    QTest::newRow("output name of 255 bytes") << "source" << QString(251, QLatin1Char('L')) + QStringLiteral(".txt")
                                              << int(ConvertFormatWord) << 2 << int(ConvertSuccess);
}

void tst_PdfConverter::badInputAndOutput()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(int, format);
    QFETCH(int, option);
    QFETCH(int, expected);

    QTemporaryDir work;
    Job job;
    if (input == QLatin1String("truncated"))
        job.input = PdfFixtures::writeTruncated(m_source, work.path(), QStringLiteral("cut.pdf"), 0.02);
    else if (input == QLatin1String("missing"))
        job.input = work.filePath(QStringLiteral("nothing.pdf"));
    else if (input.startsWith(QLatin1String("cut."))) {
        job.input = work.filePath(input);
        QFile file(job.input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Starts like the first entry of a zip and goes on with filler, without the directory that
        // a zip has at its end.
        file.write(QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + QByteArray(3000, 'x'));
        file.close();
        job.inputFormat = input.endsWith(QLatin1String(".docx")) ? ConvertFormatWord : ConvertFormatExcel;
    } else
        job.input = input == QLatin1String("table") ? m_tablePage : m_source;
    job.output = work.filePath(output);
    job.format = format;
    // option is the Word format or the PDF/A level, whichever the target uses. The Excel rows get
    // a worksheet for each table below.
    job.wordFormat = option;
    job.pdfA = option;
    if (option == -9) {
        job.start = 7;
        job.end = 9;
    }
    if (format == ConvertFormatExcel)
        job.singleSheet = 0;
    QCOMPARE(convert(m_converter.get(), job), expected);
    if (expected == ConvertSuccess && format != ConvertFormatExcel) {
        QVERIFY(QFileInfo(job.output).size() > 0);
        // The source lies in another folder here, so one file in this one is the output alone,
        // with no part file beside it.
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        return;
    }
    if (expected == ConvertSuccess) {
        // One sheet per table, its numbers as numbers.
        QVERIFY(zipEntry(job.output, QStringLiteral("xl/sharedStrings.xml")).contains("Apples"));
        // A cell that holds 4.25 itself, and not an index into the shared strings, shows that the
        // price was stored as a number.
        const QByteArray sheet = zipEntry(job.output, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.contains("<v>4.25</v>"), sheet.constData());
        return;
    }
    // After a failure nothing may stand in the output's place, not even an empty file.
    QVERIFY(!QFile::exists(job.output));
}

void tst_PdfConverter::damagedPageLeftOut_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("damaged"); // 0-based
    QTest::addColumn<QByteArray>("entry");   // added to the damaged page's dictionary
    QTest::addColumn<QByteArray>("picture"); // drawn first on the damaged page

    // Page objects are 6, 8 and 10 0 R; pages without a /MediaBox of their own look for one up the tree.
    const struct {
        // entry strikes the page's dictionary and picture its content, so a case fills in one of
        // the two and leaves the other empty. damaged is the index of the page that gets it.
        const char *name;
        int damaged;
        QByteArray entry;
        QByteArray picture;
    } cases[] = {
        {"parent loop", 0, "/Parent 6 0 R", QByteArray()},
        {"user unit 0", 0, "/UserUnit 0", QByteArray()},
        {"picture of width 0", 1, QByteArray(), "q 100 0 0 50 100 600 cm BI /W 0 /H 2 /CS /G /BPC 8 ID \x40\xc0 EI Q "},
        {"picture too wide", 1, QByteArray(),
         "q 100 0 0 50 100 600 cm BI /W 1000000000 /H 1000000000 /CS /G /BPC 8 ID \x40\xc0 EI Q "},
    };
    // Each case runs once for Word and once for pictures, which makes eight rows. The bad
    // dictionaries are on the first page and the bad pictures on the second, so good pages come
    // after the damage in both.
    for (const auto &c : cases) {
        QTest::addRow("word, %s", c.name) << int(ConvertFormatWord) << c.damaged << c.entry << c.picture;
        QTest::addRow("images, %s", c.name) << int(ConvertFormatImage) << c.damaged << c.entry << c.picture;
    }
}

// One damaged page of three (its page dictionary or one picture) failed the whole conversion, nothing written,
// while a document tab shows the file. The other pages are written.
void tst_PdfConverter::damagedPageLeftOut()
{
    QFETCH(int, format);
    QFETCH(int, damaged);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, picture);

    QTemporaryDir work;
    QList<QByteArray> entries;
    QList<QByteArray> contents;
    // Only the damaged page gets the entry and the picture, and the picture is drawn before the
    // words. No page names a /MediaBox; the good ones are still expected at 612 x 792, the size
    // taken when there is none.
    for (int i = 0; i < 3; ++i) {
        entries.append(i == damaged ? entry : QByteArray());
        contents.append((i == damaged ? picture : QByteArray()) + "BT /F1 12 Tf 100 700 Td (Words of page " +
                        QByteArray::number(i + 1) + ") Tj ET");
    }
    Job job;
    job.input = writeBoxedPages(work.path(), QStringLiteral("three.pdf"), entries, contents);
    job.format = format;
    job.output = work.filePath(format == ConvertFormatImage ? QStringLiteral("images/") : QStringLiteral("out.docx"));
    job.imageName = QStringLiteral("page");
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    if (format == ConvertFormatWord) {
        const QString text = docxText(job.output);
        for (int i = 0; i < 3; ++i) {
            // Nothing is asked of the damaged page itself: whether some of its words come through
            // is left open.
            if (i != damaged)
                QVERIFY2(text.contains(QStringLiteral("Words of page %1").arg(i + 1)), qPrintable(text));
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // The pictures keep the number of their page, so a page left out makes a gap in the names
        // and does not rename the pages after it.
        const QImage image(QDir(job.output).filePath(QStringLiteral("page_%1.png").arg(i + 1)));
        if (i != damaged)
            QCOMPARE(image.size(), QSize(612, 792));
    }
}

namespace {

// Rows 16 points apart in Helvetica 12, each cell starting at its x (points).
QByteArray tableStream(const QList<QStringList> &rows, const QList<QList<double>> &x)
{
    // x gives a start for the empty cells too, so a column has the same index in both lists, and
    // nothing is drawn where the text is empty. Row r stands at y 700 - 16 * r, so the first three
    // are at 700, 684 and 668.
    QByteArray stream = "BT /F1 12 Tf\n";
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            if (!rows.at(r).at(c).isEmpty())
                stream += "1 0 0 1 " + QByteArray::number(x.at(r).at(c)) + ' ' + QByteArray::number(700 - 16 * r) +
                          " Tm (" + rows.at(r).at(c).toLatin1() + ") Tj\n";
        }
    }
    return stream + "ET\n";
}

} // namespace

void tst_PdfConverter::tableKeepsEveryRow_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<QList<double>>>("x");
    QTest::addColumn<int>("singleSheet");
    QTest::addColumn<QByteArray>("borders");
    QTest::addColumn<QByteArray>("page"); // the page dictionary's entries besides the content; empty: a plain page

    // Columns so close that "Item10 100" and "Qty Price" sit less than two characters apart, while the shorter
    // cells of the other rows leave wide gaps. A row with one filled cell must not end the table, nor an empty cell
    // shift the next one to its column.
    QList<QStringList> narrow = {{QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Price")}};
    for (int n = 1; n <= 12; ++n)
        narrow.append({QStringLiteral("Item%1").arg(n), QString::number(10 * n), QString::number(n + 0.25)});
    // Row 6 keeps its first cell alone and row 8 lacks the middle one. sheetRows() cuts empty
    // cells at the end of a row and keeps those in between, so both can be compared as they are
    // written here.
    narrow[6] = {QStringLiteral("Item6")};
    narrow[8] = {QStringLiteral("Item8"), QString(), QStringLiteral("8.25")};
    const QList<QList<double>> narrowX(narrow.size(), {72, 114, 141});
    // Two rows under a header whose words stand a space apart, as a spreadsheet prints narrow columns: the header
    // at the columns' left edges, the numbers at their right edges (128 and 166).
    const QList<QStringList> twoRows = {{QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Price")},
                                        {QStringLiteral("Apple"), QStringLiteral("3"), QStringLiteral("1.5")},
                                        {QStringLiteral("Pear"), QStringLiteral("7"), QStringLiteral("2.25")}};
    // The header words start at the left edges and the numbers end at the right ones: "Qty" starts
    // at 107.4 and the "3" below it at 121.3. Equal starting points therefore cannot be what makes
    // a column.
    const QList<QList<double>> twoRowsX = {{72, 107.4, 129.4}, {72, 121.3, 149.3}, {72, 121.3, 143.3}};
    // Both ways to lay out the workbook have to give the same rows on the first worksheet, as the
    // page holds one table.
    for (int single = 0; single <= 1; ++single) {
        const char *mode = single ? "single worksheet" : "worksheet for each table";
        QTest::addRow("narrow, %s", mode) << narrow << narrowX << single << QByteArray() << QByteArray();
        QTest::addRow("narrow, two rows, %s", mode)
            << narrow.mid(0, 3) << narrowX.mid(0, 3) << single << QByteArray() << QByteArray();
        QTest::addRow("header a space apart, %s", mode)
            << twoRows << twoRowsX << single << QByteArray() << QByteArray();
    }
    // The page shown turned, its text then running down, up or upside down, or a table printed sideways on an
    // upright page: the rows are the rows the text reads in.
    const QByteArray letter = "/MediaBox [0 0 612 792]";
    // The content is the same as in the upright rows and only /Rotate differs, so the rows
    // expected are the same too.
    for (const int degrees : {90, 180, 270}) {
        QTest::addRow("narrow, page turned by %d", degrees)
            << narrow << narrowX << 1 << QByteArray() << letter + " /Rotate " + QByteArray::number(degrees);
    }
    // borders holds a matrix here and no lines. It is drawn before the table and so turns all of
    // it by a quarter, while the page itself stays upright.
    QTest::newRow("narrow, printed sideways")
        << narrow << narrowX << 0 << QByteArray("q 0 1 -1 0 792 0 cm\n") << letter;
    // A small bordered table as an office suite prints it: cells closer than two characters, parted by the border
    // between them, drawn as a stroked line or as a thin filled bar; the horizontal borders and the frame around.
    const QList<QStringList> ruled = {{QStringLiteral("Name"), QStringLiteral("Value")},
                                      {QStringLiteral("Alpha"), QStringLiteral("1")},
                                      {QStringLiteral("Beta"), QStringLiteral("2")}};
    const QList<QList<double>> ruledX(ruled.size(), {72, 110});
    // The horizontal lines at y 714, 696, 680 and 664 have the baselines 700, 684 and 668 between
    // them, and the sides are at x 69 and 150. The border between the columns, at x 107, is added
    // by the rows below, just left of the second column at 110.
    const QByteArray frame = "0.25 w 69 714 m 150 714 l S 69 696 m 150 696 l S 69 680 m 150 680 l S "
                             "69 664 m 150 664 l S 69 664 m 69 714 l S 150 664 m 150 714 l S\n";
    QTest::newRow("ruled, stroked border") << ruled << ruledX << 0 << frame + "107 664 m 107 714 l S\n" << QByteArray();
    // The bar is 0.4 points wide, from x 106.8 to 107.2. It is a filled area by its operator and a
    // line by its look, and has to part the cells as the stroked one does.
    QTest::newRow("ruled, filled border") << ruled << ruledX << 0 << frame + "106.8 664 0.4 50 re f\n" << QByteArray();
    QTest::newRow("ruled, page turned") << ruled << ruledX << 0 << frame + "107 664 m 107 714 l S\n"
                                        << letter + " /Rotate 90";
    // A change bar in the margin beside plain text parts no words.
    const QList<QStringList> prose = {{QStringLiteral("Plain text beside a bar")},
                                      {QStringLiteral("and more of the same")}};
    // The bar stands at x 66, left of the text at 72 and over the height of both lines. Each line
    // is one cell, so tableKeepsEveryRow() expects ConvertNoTables.
    QTest::newRow("bar beside plain text")
        << prose << QList<QList<double>>(2, {72}) << 0 << QByteArray("1 w 66 680 m 66 714 l S\n") << QByteArray();
}

// Every row of a table comes out, the header included, each cell in its column; text that is no table makes none.
void tst_PdfConverter::tableKeepsEveryRow()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<QList<double>>, x);
    QFETCH(int, singleSheet);
    QFETCH(QByteArray, borders);
    QFETCH(QByteArray, page);

    QTemporaryDir work;
    Job job;
    // The borders come first in the content, because in one row they are a matrix that has to hold
    // for the text as well.
    const QByteArray content = borders + tableStream(rows, x);
    job.input = page.isEmpty() ? PdfFixtures::writeContents(work.path(), QStringLiteral("table.pdf"), {content})
                               : writeBoxedPages(work.path(), QStringLiteral("table.pdf"), {page}, {content});
    job.output = work.filePath(QStringLiteral("out.xlsx"));
    job.format = ConvertFormatExcel;
    job.singleSheet = singleSheet;
    // Lines of one cell each are no table.
    if (std::all_of(rows.cbegin(), rows.cend(), [](const QStringList &row) { return row.size() < 2; })) {
        QCOMPARE(convert(m_converter.get(), job), int(ConvertNoTables));
        QVERIFY(!QFileInfo::exists(job.output));
        return;
    }
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    // Compares the whole sheet at once, so a lost row, a cell in the wrong column and a number
    // stored in another form each make a difference.
    QCOMPARE(sheetRows(job.output, 1), rows);
    // One table makes one worksheet. If a wide gap or a row with a single cell had split the
    // table, a second sheet would be here.
    QVERIFY(zipEntry(job.output, QStringLiteral("xl/worksheets/sheet2.xml")).isEmpty());
}

void tst_PdfConverter::columnsFitTheirCells_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("singleSheet");
    // Per column: the characters it must hold at least, 0 for the sheet's default width.
    QTest::addColumn<QList<int>>("least");
    QTest::addColumn<int>("most");

    // The longest cell, "Zebra Project Overview", has 22 characters and sets the least width of
    // its column. The second column has one or two digits and keeps the default width, written as
    // 0.
    const QList<QStringList> words = {{QStringLiteral("Left column starts"), QStringLiteral("7")},
                                      {QStringLiteral("Zebra Project Overview"), QStringLiteral("12")},
                                      {QStringLiteral("Second bullet"), QStringLiteral("3")}};
    QTest::newRow("long cells, single worksheet") << words << 1 << QList<int>{22, 0} << 40;
    QTest::newRow("long cells, worksheet for each table") << words << 0 << QList<int>{22, 0} << 40;
    // A whole sentence in a cell widens its column only so far.
    const QString sentence = QStringLiteral("This cell holds a long sentence that runs on past any column width");
    const QList<QStringList> prose = {{sentence, QStringLiteral("1")}, {QStringLiteral("Short"), QStringLiteral("2")}};
    // The sentence has 66 characters. Its column must hold 50 of them at least and may not be
    // wider than 70.
    QTest::newRow("a sentence in a cell") << prose << 1 << QList<int>{50, 0} << 70;
}

// Each column is as wide as its longest cell, up to a limit; columns of short cells keep the default width.
void tst_PdfConverter::columnsFitTheirCells()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, singleSheet);
    QFETCH(QList<int>, least);
    QFETCH(int, most);

    QTemporaryDir work;
    Job job;
    // The second column starts at x 560, so far to the right that even the long sentence in the
    // first one does not reach it.
    const QList<QList<double>> x(rows.size(), {72, 560});
    job.input = PdfFixtures::writeContents(work.path(), QStringLiteral("table.pdf"), {tableStream(rows, x)});
    job.output = work.filePath(QStringLiteral("out.xlsx"));
    job.format = ConvertFormatExcel;
    job.singleSheet = singleSheet;
    QCOMPARE(convert(m_converter.get(), job), int(ConvertSuccess));
    QCOMPARE(sheetRows(job.output, 1), rows);
    const QList<double> widths = sheetColumnWidths(job.output, 1, least.size());
    for (int c = 0; c < least.size(); ++c) {
        const QByteArray seen = "column " + QByteArray::number(c + 1) + ": " + QByteArray::number(widths.at(c));
        // sheetColumnWidths() gives 0 for a column without a width of its own, so a column of
        // short cells must have exactly that. The others have to lie between least and most.
        if (least.at(c) == 0)
            QVERIFY2(widths.at(c) == 0.0, seen.constData());
        else
            QVERIFY2(widths.at(c) >= least.at(c) && widths.at(c) <= most, seen.constData());
    }
}

VYX_TEST_GUILESS_MAIN(tst_PdfConverter)
#include "tst_pdfconverter.moc"
