#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class JobDocument;
class QPageRanges;
class QPrinter;
class QWidget;

// Printing of a PDF file as it is on disk: 100 ms after the call, a print preview whose Print button opens the
// print dialog, which also offers a scale. Each page is printed at its real size (times the scale), turned to the paper when its orientation differs, and shrunk
// only when it is larger than the paper. The pages come from utf8Content when given (the document's working copy,
// which holds what was saved of it), else from the document's file; the document's name is the job's. Returns at
// once; reports nothing. The password travels in memory only. GUI thread.
void printDocument(const char *utf8Path, const char *utf8Password, const char *utf8Content = nullptr);

// Draws the chosen pages of an open document (all pages without a range) onto the printer as images at screen
// resolution, as they are printed (the annotations and optional content meant for print): the preview. The images take
// at most a fixed budget of memory; the pages past it show their outline and that they are printed but not previewed.
// False when the printer cannot be started or a page cannot be rendered. With givenUp (the preview's, 1-based pages), a
// page that takes more than a few seconds to draw is shown as not previewed and added to it, and a page in it is not
// drawn again.
bool printPages(const JobDocument &document, QPrinter *printer, QSet<int> *givenUp = nullptr);

// The pages to print of a document of count pages, 1-based, in print order: those of ranges that the document holds
// (all pages without ranges; with count 0, unknown, the ranges as they are), of them only the odd or even page numbers
// when the CUPS options carry a page set, last first when lastFirst. Qt's print dialog writes the page set counted
// from the first page of a chosen range (rangeChosen), as for a file holding only the range: it is turned back to the
// document's page numbers here.
QList<int> printedPages(int count, const QPageRanges &ranges, bool rangeChosen, const QStringList &cupsOptions,
                        bool lastFirst);

enum class PrintOutcome
{
    Printed,
    Cancelled,
    Failed,
};

// Prints the file on the printer as chosen in the print dialog, as vector pages: a PDF of the chosen pages (of its page
// set too, which is then taken off the printer's CUPS options) laid on the paper is made in the worker process and
// written to the printer's output file (print to file) or handed to its CUPS queue with lp, in grey when the printer's
// colour mode is grayscale. A document that allows only degraded printing, opened without its owner password, goes
// as pictures of its pages at a low resolution instead. Blocks, showing progress over parent after a moment; its
// Cancel ends the worker. On failure *message says why. document is the user's file when path is its working copy:
// the printed file may replace neither, nor a file that a tab of any window shows. scale is the pages' size against
// their real size; a page it makes larger than the paper is shrunk to fit. GUI thread.
PrintOutcome printThroughPdf(const QString &path, const QByteArray &password, QPrinter *printer, QWidget *parent,
                             QString *message, const QString &document = QString(), double scale = 1);

// What the print dialog chose for a CUPS queue.
struct PrintQueueJob
{
    QString queue;
    QString title;
    int copies = 1;
    bool collate = true;
    QString sides;        // an IPP "sides" value; empty: the queue's default
    bool grayscale = false;
    QString media;        // a paper name such as "A4"
    QStringList options;  // the dialog's CUPS options: name, value, name, value...
};

PrintQueueJob printQueueJob(const QPrinter &printer);

// The lp arguments that hand file (made by the program) to the queue. Names from the user or the system (queue,
// title) only ever stand as the value of their option, the file comes after "--", and of the dialog's CUPS options
// only pages per sheet and odd or even pages pass, in their known forms.
QStringList printCommandArguments(const PrintQueueJob &job, const QString &file);
