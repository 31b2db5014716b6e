#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

class IDocument;

// What the controller's print commands do with the document's file (UTF-8 path and password) and the file that
// holds what was saved of it (its working copy, or the same path): the print panel of the conversion layer,
// registered when the first main window is made; tests put their own. None set: nothing is printed and a warning
// is logged. GUI thread.
using PrintDocumentHandler = std::function<void(const QByteArray &utf8Path, const QByteArray &utf8Password,
                                                const QByteArray &utf8Content)>;
void setPrintDocumentHandler(PrintDocumentHandler handler);

// The page rendered on white at dpi; a null image when the page cannot be rendered. The caller holds the engine
// lock.
QImage renderPageForPrint(IDocument *document, int pageIndex, int dpi);
