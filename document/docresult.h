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

// Why a save or a write-back failed; the values are the engine's save error codes.
enum class SaveError : int {
    None = 0,
    Permission = 1, // the file or its folder may not be written
    NoSpace = 2,    // the disk or the user's quota is full
    Gone = 3,       // the folder no longer exists
    Changed = 4,    // another program changed the bytes the document was opened from
    Other = 5,
    NameTooLong = 6, // the name or the path is longer than the file system allows
    // Not an engine error: the program's temporary folder, where an in-place save writes first, is full.
    WorkFolderFull = 7,
    // Not an engine error: the program's temporary folder may not be written (a read-only home folder).
    WorkFolderUnwritable = 8,
    Damaged = 9, // the document itself cannot be written out (VYX_SAVE_ERROR_DAMAGED), whatever the disk
};

Q_DECLARE_METATYPE(OpenResult)
Q_DECLARE_METATYPE(SaveResult)
