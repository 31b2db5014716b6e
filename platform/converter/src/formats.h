#pragma once

#include <pdfengine/jobdocument.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The formats this library writes itself from a page's text.
namespace Formats {

// One RTF document of the pages: a paragraph per text block, the words' size, bold and italic kept, each picture
// a paragraph of its own at its place and size, a page break between pages.
QByteArray rtfDocument(const QList<JobPageText> &pages);

// How many letters are set in each size, by half points.
using LetterSizes = QMap<int, qsizetype>;
void countLetterSizes(const JobPageText &page, LetterSizes *sizes);
// What most of the letters counted are set in, in points: the body text. 0 without text.
double bodyTextSize(const LetterSizes &sizes);
// The body of an XHTML page as MuPDF writes it, wrapped as an EPUB 3 content document.
QByteArray epubPage(const QByteArray &xhtml, const QString &title);
// The package around pages named page-1.xhtml .. page-N.xhtml.
QList<JobZipEntry> epubPackage(const QString &title, const QList<QByteArray> &pages, const QByteArray &uuid);

// A sheet: rows of cells.
using Sheet = QList<QStringList>;
// The page's words in rows by their position (MuPDF may put far-apart cells of one row in lines of their own),
// each row's words from left to right.
QList<JobTextLine> rowsOfPage(const JobPageText &page);
// Tables on a page: runs of at least two lines that each split into at least two cells, with the rows around and
// between them that fit the table's columns (split at the columns' gutters).
QList<Sheet> tablesOfPage(const JobPageText &page);
// Every line of the pages, as rows of cells, in one sheet; the rows of a table split as in tablesOfPage.
Sheet sheetOfPages(const QList<JobPageText> &pages);
// A flat OpenDocument spreadsheet; numbers become numeric cells.
QByteArray flatOds(const QList<Sheet> &sheets, const QStringList &names);

} // namespace Formats
