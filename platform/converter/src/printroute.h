#pragma once

#include "options_p.h"

#include <pdfengine/jobdocument.h>

#include <QList>
#include <QString>

// PDF to a PDF for the printer: the pages asked for, laid on the paper, as vector content, or as pictures at a low
// resolution when the document allows only degraded printing.
namespace converter {

// The 0-based pages to print, in order, copies included: the page list ("1-3,5,9-7") or else first..last
// (0-based). Empty when the list is malformed or names a page outside 1..count.
QList<int> printSequence(const PrintOptionsImpl &options, int count, int first, int last);

JobResult writePrintPdf(const JobDocument &doc, const PrintOptionsImpl &options, int first, int last,
                        const QString &path, const JobProgress &progress);

} // namespace converter
