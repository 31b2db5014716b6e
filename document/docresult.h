#pragma once

#include <QMetaType>

// Outcome of opening a document (PDFDocument::open, DocOpenRspParam). The numbers are the engine's open codes and
// are kept: they are compared by the callers and reported in analytics.
enum class OpenResult : int {
    Opened = 0,
    Damaged = 1,        // damaged, not a PDF file, or guarded by a security handler the engine cannot decrypt
    Unreadable = 2,     // missing, a folder, or not readable
    NeedPassword = 3,   // a password is needed, or the one given is wrong
    Certificate = 4,    // public-key (certificate) security
    CertificateAlt = 5, // certificate security as some engines report it; handled like Certificate
};

// Outcome of writing a document (PDFDocument::save and saveAs, DocSaveRspParam). Any value but Saved is a failure.
enum class SaveResult : int {
    Failed = 0,
    Saved = 1,
};

Q_DECLARE_METATYPE(OpenResult)
Q_DECLARE_METATYPE(SaveResult)
