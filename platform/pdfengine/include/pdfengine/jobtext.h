#pragma once

#include <pdfengine/jobdocument.h>

#include <QByteArray>
#include <QString>

// Writes the plain text of pages first..last (0-based, inclusive) of the document at input, opened with password,
// to the file at path, UTF-8: a line per printed line (the words of a row MuPDF parts at wide gaps joined again), an
// empty line after each block of lines, a form feed between pages. The
// pages are read on up to threads threads (0: the cores, at most 4), each with a MuPDF context and an open of the
// document of its own, and written in page order as they come. progress is called on the calling thread, in page
// order. Like writePages, the file may hold part of the output on failure or cancel. Needs no VYX_Init and no engine
// lock.
JobResult VYX_WriteJobText(const QString &input, const QByteArray &password, const QString &path, int first,
                           int last, int threads, const JobProgress &progress);
