#pragma once

#include <QByteArray>

class JobDocument;
class QPrinter;

// Printing of a PDF file as it is on disk: 100 ms after the call, a print preview whose Print button opens the
// print dialog. Each page is printed at its real size, turned to the paper when its orientation differs, and shrunk
// only when it is larger than the paper. Returns at once; reports nothing. The password travels in memory only.
// GUI thread.
void printDocument(const char *utf8Path, const char *utf8Password);

// Draws the pages of the printer's range (all pages without one) of an open document onto the printer. False when
// the printer cannot be started or a page cannot be rendered.
bool printPages(const JobDocument &document, QPrinter *printer);
