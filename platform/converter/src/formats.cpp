#include "formats.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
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

// A picture as a paragraph of its own, shown at the size the page shows it (twips: twentieths of a point).
QByteArray rtfPicture(const JobPicture &picture)
{
    QByteArray data = picture.data;
    QBuffer buffer(&data);
    const QSize pixels = QImageReader(&buffer).size();
    QByteArray out = "{\\pard{\\pict" + QByteArray(picture.jpeg ? "\\jpegblip" : "\\pngblip");
    if (pixels.isValid())
        out += "\\picw" + QByteArray::number(pixels.width()) + "\\pich" + QByteArray::number(pixels.height());
    out += "\\picwgoal" + QByteArray::number(qRound(picture.box.width() * 20)) + "\\pichgoal" +
           QByteArray::number(qRound(picture.box.height() * 20)) + '\n';
    const QByteArray hex = picture.data.toHex();
    for (qsizetype at = 0; at < hex.size(); at += 128)
        out += hex.mid(at, 128) + '\n';
    out += "}\\par}\n";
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
        const QList<JobPicture> &pictures = pages.at(p).pictures;
        qsizetype picture = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const JobTextLine &line = lines.at(i);
            const bool startsBlock = i == 0 || lines.at(i - 1).block != line.block;
            if (startsBlock) {
                for (; picture < pictures.size() && pictures.at(picture).block < line.block; ++picture)
                    out += rtfPicture(pictures.at(picture));
                out += "{\\pard ";
            } else {
                out += ' ';
            }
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
        for (; picture < pictures.size(); ++picture)
            out += rtfPicture(pictures.at(picture));
    }
    out += "}\n";
    return out;
}

void Formats::countLetterSizes(const JobPageText &page, LetterSizes *sizes)
{
    for (const JobTextLine &line : page.lines)
        for (const JobTextWord &word : line.words)
            (*sizes)[qRound(word.size * 2)] += word.text.size();
}

double Formats::bodyTextSize(const LetterSizes &sizes)
{
    int best = 0;
    qsizetype most = 0;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return best / 2.0;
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

namespace {

// A cell found by the gaps between words, with where it sits across the row.
struct GapCell
{
    QString text;
    double left = 0;
    double right = 0;
};

// Whether one of the page's upright rules runs between two neighbouring words of a row: a cell border.
bool ruledBetween(const JobTextWord &before, const JobTextWord &word, const QList<QRectF> &rules)
{
    const double middle = (before.box.center().y() + word.box.center().y()) / 2;
    return std::any_of(rules.cbegin(), rules.cend(), [&](const QRectF &rule) {
        const double x = rule.center().x();
        return x >= before.box.right() && x <= word.box.left() && rule.top() <= middle && rule.bottom() >= middle;
    });
}

// A row's words split into cells where the gap between two words is wider than about a character and a half, or
// where a rule drawn between them parts them (a ruled table's columns may sit closer than that).
QList<GapCell> gapCellsOfRow(const JobTextLine &row, const QList<QRectF> &rules)
{
    QList<GapCell> cells;
    for (int i = 0; i < row.words.size(); ++i) {
        const JobTextWord &word = row.words.at(i);
        bool split = i == 0;
        if (i > 0) {
            const JobTextWord &before = row.words.at(i - 1);
            const double gap = word.box.left() - before.box.right();
            const double charWidth = qMax(1.0, before.box.width() / qMax<qsizetype>(1, before.text.size()));
            split = gap > charWidth * 1.5 || ruledBetween(before, word, rules);
        }
        if (split) {
            cells.append({word.text, word.box.left(), word.box.right()});
        } else {
            GapCell &cell = cells.last();
            cell.text += QLatin1Char(' ') + word.text;
            cell.right = qMax(cell.right, word.box.right());
        }
    }
    if (cells.isEmpty())
        cells.append(GapCell());
    return cells;
}

QStringList textsOf(const QList<GapCell> &cells)
{
    QStringList texts;
    for (const GapCell &cell : cells)
        texts.append(cell.text);
    return texts;
}

// The empty bands between a table's columns, taken from its rows that split into the most cells. Empty unless at
// least two such rows agree on where the columns are: a table of two rows under its header still places the header
// in its columns, while one line of justified text has nothing to agree with.
QList<QPair<double, double>> guttersOf(const QList<QList<GapCell>> &cells, int first, int last)
{
    qsizetype columns = 0;
    for (int r = first; r <= last; ++r)
        columns = qMax(columns, cells.at(r).size());
    QList<QPair<double, double>> gutters(columns - 1, {-1e9, 1e9});
    int agreeing = 0;
    for (int r = first; r <= last; ++r) {
        if (cells.at(r).size() != columns)
            continue;
        ++agreeing;
        for (int k = 0; k + 1 < columns; ++k) {
            gutters[k].first = qMax(gutters[k].first, cells.at(r).at(k).right);
            gutters[k].second = qMin(gutters[k].second, cells.at(r).at(k + 1).left);
        }
    }
    if (agreeing < 2)
        return {};
    for (int k = 0; k < gutters.size(); ++k) {
        if (gutters.at(k).first >= gutters.at(k).second ||
            (k > 0 && gutters.at(k).first <= gutters.at(k - 1).second))
            return {};
    }
    return gutters;
}

// The row's words put into the table's columns. False when the row is not laid out on them: a word runs right
// across a gutter, or a cell after the first starts neither in the gutter before it nor where its column starts.
bool splitByGutters(const JobTextLine &row, const QList<QPair<double, double>> &gutters, QStringList *cells,
                    int *filled)
{
    QStringList out(gutters.size() + 1);
    for (const JobTextWord &word : row.words) {
        int column = 0;
        for (const QPair<double, double> &gutter : gutters) {
            if (word.box.left() < gutter.first && word.box.right() > gutter.second)
                return false;
            if (word.box.center().x() > (gutter.first + gutter.second) / 2)
                ++column;
        }
        if (out.at(column).isEmpty() && column > 0) {
            const QPair<double, double> &gutter = gutters.at(column - 1);
            const double charWidth = word.box.width() / qMax<qsizetype>(1, word.text.size());
            if (word.box.left() < gutter.first || word.box.left() > gutter.second + charWidth)
                return false;
        }
        if (!out.at(column).isEmpty())
            out[column] += QLatin1Char(' ');
        out[column] += word.text;
    }
    *filled = int(std::count_if(out.cbegin(), out.cend(), [](const QString &cell) { return !cell.isEmpty(); }));
    *cells = out;
    return true;
}

// A page's rows as cells, and the tables among them as ranges of rows.
struct PageCells
{
    QList<QStringList> rows;
    QList<QPair<int, int>> tables;
};

// Lines that split into two or more cells by their gaps start a table. The column gutters its rows agree on then
// split the rows around it whose columns sit too close for the gaps (a narrow table), and a row with one filled
// cell between rows of the table stays in it, so that no row of the table is left out.
PageCells cellsOfPage(const JobPageText &page)
{
    const QList<JobTextLine> rows = Formats::rowsOfPage(page);
    QList<QList<GapCell>> cells;
    PageCells out;
    for (const JobTextLine &row : rows) {
        cells.append(gapCellsOfRow(row, page.rules));
        out.rows.append(textsOf(cells.last()));
    }
    const int count = int(rows.size());
    int claimed = -1;
    for (int i = 0; i < count;) {
        if (cells.at(i).size() < 2) {
            ++i;
            continue;
        }
        int first = i;
        int last = i;
        while (last + 1 < count && cells.at(last + 1).size() >= 2)
            ++last;
        const QList<QPair<double, double>> gutters = guttersOf(cells, first, last);
        // Rows further apart than the table's own are text around it.
        double pitch = 0;
        for (int r = first; r < last; ++r)
            pitch = qMax(pitch, rows.at(r + 1).box.top() - rows.at(r).box.top());
        auto near = [&](int above) { return rows.at(above + 1).box.top() - rows.at(above).box.top() <= pitch * 1.25; };
        if (!gutters.isEmpty()) {
            QStringList split;
            int filled = 0;
            while (first - 1 > claimed && near(first - 1) &&
                   splitByGutters(rows.at(first - 1), gutters, &split, &filled) && filled >= 2) {
                --first;
                out.rows[first] = split;
            }
            QList<QStringList> pending;
            for (int k = last + 1; k < count; ++k) {
                if (!near(k - 1) || !splitByGutters(rows.at(k), gutters, &split, &filled))
                    break;
                if (cells.at(k).size() < 2)
                    pending.append(split);
                if (filled < 2 && cells.at(k).size() < 2)
                    continue;
                for (int p = 0; p < pending.size(); ++p)
                    out.rows[last + 1 + p] = pending.at(p);
                pending.clear();
                last = k;
            }
            // Rows that split into fewer cells than the table has columns: two columns sat too close somewhere.
            for (int r = first; r <= last; ++r) {
                const qsizetype size = cells.at(r).size();
                if (size >= 2 && size <= gutters.size() && splitByGutters(rows.at(r), gutters, &split, &filled) &&
                    filled >= size)
                    out.rows[r] = split;
            }
        }
        if (last > first)
            out.tables.append({first, last});
        claimed = last;
        i = last + 1;
    }
    return out;
}

} // namespace

QList<Formats::Sheet> Formats::tablesOfPage(const JobPageText &page)
{
    const PageCells cells = cellsOfPage(page);
    QList<Sheet> tables;
    for (const QPair<int, int> &table : cells.tables)
        tables.append(cells.rows.mid(table.first, table.second - table.first + 1));
    return tables;
}

Formats::Sheet Formats::sheetOfPages(const QList<JobPageText> &pages)
{
    Sheet sheet;
    for (const JobPageText &page : pages)
        sheet.append(cellsOfPage(page).rows);
    return sheet;
}

namespace {

// Columns are widened to their longest cell, counted in characters (a wide East Asian one as two), up to this many;
// narrower ones keep the spreadsheet's default width, which holds about this many.
constexpr int kWidestColumn = 60;
constexpr int kDefaultColumn = 9;

int textColumns(const QString &text)
{
    int width = 0;
    for (const uint u : text.toUcs4()) {
        const QChar::Script script = QChar::script(char32_t(u));
        const bool wide = script == QChar::Script_Han || script == QChar::Script_Hiragana ||
                          script == QChar::Script_Katakana || script == QChar::Script_Hangul ||
                          (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

// Each column's width in characters: 0 where the default width does.
QList<int> columnWidths(const Formats::Sheet &sheet)
{
    QList<int> widths;
    for (const QStringList &row : sheet) {
        if (widths.size() < row.size())
            widths.resize(row.size(), 0);
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths.at(c), std::min(kWidestColumn, textColumns(row.at(c))));
    }
    for (int &width : widths) {
        if (width <= kDefaultColumn)
            width = 0;
    }
    return widths;
}

QByteArray columnStyle(int width)
{
    return "co" + QByteArray::number(width);
}

} // namespace

QByteArray Formats::flatOds(const QList<Sheet> &sheets, const QStringList &names)
{
    static const QRegularExpression number(QStringLiteral("^-?(\\d+)(\\.\\d+)?$"));
    QList<QList<int>> widths;
    QList<int> styled;
    for (const Sheet &sheet : sheets) {
        widths.append(columnWidths(sheet));
        for (int width : widths.last()) {
            if (width > 0 && !styled.contains(width))
                styled.append(width);
        }
    }
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                     "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                     "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n";
    if (!styled.isEmpty()) {
        // A character of the default 10 pt face is about 0.23 cm wide; the rest is the cell's padding.
        out += "<office:automatic-styles>\n";
        for (int width : std::as_const(styled))
            out += "<style:style style:name=\"" + columnStyle(width) +
                   "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"" +
                   QByteArray::number(0.3 + 0.23 * width, 'f', 2) + "cm\"/></style:style>\n";
        out += "</office:automatic-styles>\n";
    }
    out += "<office:body><office:spreadsheet>\n";
    for (int s = 0; s < sheets.size(); ++s) {
        out += "<table:table table:name=\"" + xmlEscape(names.value(s)).toUtf8() + "\">\n";
        const QList<int> &sheetWidths = widths.at(s);
        if (std::any_of(sheetWidths.cbegin(), sheetWidths.cend(), [](int width) { return width > 0; })) {
            for (int width : sheetWidths)
                out += width > 0 ? "<table:table-column table:style-name=\"" + columnStyle(width) + "\"/>"
                                 : QByteArray("<table:table-column/>");
            out += '\n';
        }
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
