#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace vyxengine {

// MuPDF opens a file by name with plain stdio, whose descriptor every process this one starts inherits: a worker or
// a file manager started while a document is open would keep its file (a deleted private copy too) on disk and
// readable for as long as it runs. These open the same way on a descriptor of their own marked close-on-exec.
// All throw like the MuPDF calls they stand for.

// A stream over the file at utf8Path, read as MuPDF reads a file it opens by name.
fz_stream *openFileStream(fz_context *ctx, const char *utf8Path);

// pdf_open_document and fz_open_document over such a stream.
pdf_document *openPdfFile(fz_context *ctx, const char *utf8Path);
fz_document *openAnyDocument(fz_context *ctx, const char *utf8Path);

} // namespace vyxengine
