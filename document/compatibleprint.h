#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

class IDocument;

// Printing of a PDF file as it is on disk: 100 ms after the call, the print dialog; on acceptance the chosen
// pages rendered by the engine are sent to the printer, with a progress dialog that can cancel. Returns at once;
// reports nothing. The password travels in memory only. GUI thread.
void printDocument(const char *utf8Path, const char *utf8Password);

// Replaces what printDocument does (tests); an empty function restores the print dialog.
using PrintDocumentHandler = std::function<void(const QByteArray &utf8Path, const QByteArray &utf8Password)>;
void setPrintDocumentHandler(PrintDocumentHandler handler);

// The page rendered on white at dpi; a null image when the page cannot be rendered. The caller holds the engine
// lock.
QImage renderPageForPrint(IDocument *document, int pageIndex, int dpi);
