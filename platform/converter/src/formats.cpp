#include "formats.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace {

QByteArray rtfEscape(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x80) {
            // \uN takes a signed 16-bit number; "?" is what readers without Unicode show.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QString xmlEscape(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

QByteArray Formats::rtfDocument(const QList<JobPageText> &pages)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\n";
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            out += "\\page\n";
        const QList<JobTextLine> &lines = pages.at(p).lines;
        for (int i = 0; i < lines.size(); ++i) {
            const JobTextLine &line = lines.at(i);
            const bool startsBlock = i == 0 || lines.at(i - 1).block != line.block;
            if (startsBlock)
                out += "{\\pard ";
            else
                out += ' ';
            // Runs of words of one look share a group, so the text reads on in the file as it does on the page.
            for (int w = 0; w < line.words.size();) {
                const JobTextWord &head = line.words.at(w);
                out += "{\\fs" + QByteArray::number(qMax(2, qRound(head.size * 2)));
                if (head.bold)
                    out += "\\b";
                if (head.italic)
                    out += "\\i";
                out += ' ';
                int k = w;
                for (; k < line.words.size(); ++k) {
                    const JobTextWord &word = line.words.at(k);
                    if (qRound(word.size * 2) != qRound(head.size * 2) || word.bold != head.bold ||
                        word.italic != head.italic)
                        break;
                    if (k > w)
                        out += ' ';
                    out += rtfEscape(word.text);
                }
                out += '}';
                if (k < line.words.size())
                    out += ' ';
                w = k;
            }
            const bool endsBlock = i + 1 == lines.size() || lines.at(i + 1).block != line.block;
            if (endsBlock)
                out += "\\par}\n";
        }
    }
    out += "}\n";
    return out;
}

QByteArray Formats::epubPage(const QByteArray &xhtml, const QString &title)
{
    qsizetype start = xhtml.indexOf("<body>");
    qsizetype end = xhtml.lastIndexOf("</body>");
    QByteArray body = start >= 0 && end > start ? xhtml.mid(start + 6, end - start - 6) : QByteArray();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n<head>\n"
           "<meta charset=\"UTF-8\"/>\n<title>" +
           xmlEscape(title).toUtf8() + "</title>\n<style>p{white-space:pre-wrap}</style>\n</head>\n<body>" + body +
           "</body>\n</html>\n";
}

QList<JobZipEntry> Formats::epubPackage(const QString &title, const QList<QByteArray> &pages, const QByteArray &uuid)
{
    QList<JobZipEntry> entries;
    entries.append({QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip"), false});
    entries.append({QStringLiteral("META-INF/container.xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
                    "media-type=\"application/oebps-package+xml\"/></rootfiles>\n</container>\n",
                    true});
    const QByteArray escapedTitle = xmlEscape(title).toUtf8();
    QByteArray manifest = "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                          "properties=\"nav\"/>\n";
    QByteArray spine;
    QByteArray navList;
    for (int i = 0; i < pages.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        manifest += "<item id=\"page" + n + "\" href=\"page-" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>\n";
        spine += "<itemref idref=\"page" + n + "\"/>\n";
        navList += "<li><a href=\"page-" + n + ".xhtml\">" + n + "</a></li>\n";
    }
    const QByteArray modified = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
    entries.append({QStringLiteral("OEBPS/content.opf"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"uid\">\n"
                    "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                    "<dc:identifier id=\"uid\">urn:uuid:" + uuid + "</dc:identifier>\n"
                    "<dc:title>" + escapedTitle + "</dc:title>\n<dc:language>en</dc:language>\n"
                    "<meta property=\"dcterms:modified\">" + modified + "</meta>\n</metadata>\n"
                    "<manifest>\n" + manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n",
                    true});
    entries.append({QStringLiteral("OEBPS/nav.xhtml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n"
                    "<head><title>" + escapedTitle + "</title></head>\n<body>\n<nav epub:type=\"toc\"><ol>\n" +
                        navList + "</ol></nav>\n</body>\n</html>\n",
                    true});
    for (int i = 0; i < pages.size(); ++i)
        entries.append({QStringLiteral("OEBPS/page-%1.xhtml").arg(i + 1), pages.at(i), true});
    return entries;
}

QList<JobTextLine> Formats::rowsOfPage(const JobPageText &page)
{
    QList<JobTextWord> words;
    for (const JobTextLine &line : page.lines)
        words.append(line.words);
    std::stable_sort(words.begin(), words.end(),
                     [](const JobTextWord &a, const JobTextWord &b) { return a.box.top() < b.box.top(); });
    QList<JobTextLine> rows;
    for (const JobTextWord &word : words) {
        const double middle = word.box.center().y();
        if (rows.isEmpty() || middle > rows.last().box.bottom()) {
            JobTextLine row;
            row.box = word.box;
            rows.append(row);
        }
        rows.last().words.append(word);
    }
    for (JobTextLine &row : rows) {
        std::stable_sort(row.words.begin(), row.words.end(),
                         [](const JobTextWord &a, const JobTextWord &b) { return a.box.left() < b.box.left(); });
    }
    return rows;
}

QStringList Formats::cellsOfRow(const JobTextLine &row)
{
    QStringList cells;
    QString cell;
    for (int i = 0; i < row.words.size(); ++i) {
        const JobTextWord &word = row.words.at(i);
        if (i > 0) {
            const JobTextWord &before = row.words.at(i - 1);
            const double gap = word.box.left() - before.box.right();
            const double charWidth = qMax(1.0, before.box.width() / qMax<qsizetype>(1, before.text.size()));
            if (gap > charWidth * 1.5) {
                cells.append(cell);
                cell.clear();
            } else {
                cell += QLatin1Char(' ');
            }
        }
        cell += word.text;
    }
    cells.append(cell);
    return cells;
}

QList<Formats::Sheet> Formats::tablesOfPage(const JobPageText &page)
{
    QList<Sheet> tables;
    Sheet run;
    auto close = [&] {
        if (run.size() >= 2)
            tables.append(run);
        run.clear();
    };
    for (const JobTextLine &row : rowsOfPage(page)) {
        const QStringList cells = cellsOfRow(row);
        if (cells.size() >= 2)
            run.append(cells);
        else
            close();
    }
    close();
    return tables;
}

Formats::Sheet Formats::sheetOfPages(const QList<JobPageText> &pages)
{
    Sheet sheet;
    for (const JobPageText &page : pages) {
        for (const JobTextLine &row : rowsOfPage(page))
            sheet.append(cellsOfRow(row));
    }
    return sheet;
}

QByteArray Formats::flatOds(const QList<Sheet> &sheets, const QStringList &names)
{
    static const QRegularExpression number(QStringLiteral("^-?(\\d+)(\\.\\d+)?$"));
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                     "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
                     "<office:body><office:spreadsheet>\n";
    for (int s = 0; s < sheets.size(); ++s) {
        out += "<table:table table:name=\"" + xmlEscape(names.value(s)).toUtf8() + "\">\n";
        for (const QStringList &row : sheets.at(s)) {
            out += "<table:table-row>";
            for (const QString &cell : row) {
                const QByteArray text = xmlEscape(cell).toUtf8();
                if (number.match(cell).hasMatch())
                    out += "<table:table-cell office:value-type=\"float\" office:value=\"" + text + "\"><text:p>" +
                           text + "</text:p></table:table-cell>";
                else
                    out += "<table:table-cell office:value-type=\"string\"><text:p>" + text +
                           "</text:p></table:table-cell>";
            }
            out += "</table:table-row>\n";
        }
        out += "</table:table>\n";
    }
    out += "</office:spreadsheet></office:body>\n</office:document>\n";
    return out;
}
