#pragma once

// Editing side: writing a document to a file.

#include <QString>

class IDocument;
class IPDF_Pause;
class IPDF_Progress;

// Flags of IDocumentSave::init; other bits are ignored.
enum VYX_SaveFlags {
    VYX_SAVE_INCREMENTAL = 0x02, // append the changes to the bytes the document was opened from, when it allows it
    VYX_SAVE_COMPRESS = 0x04     // compress streams when the file is written whole
};

// Writes a document to a path: a complete file is written beside the target and renamed over it, so a failed save
// leaves the target as it was. The document's encryption is kept. An incremental update is written when asked for
// and possible (the document came from a file that MuPDF did not have to repair); otherwise the whole file. An
// incremental save fails, changing nothing, when the file the document was opened from no longer holds all the
// bytes it held then.
// The file beside the target is named ".<target name>.vyxsave-XXXXXX" (six random letters and digits; a very long
// target name is shortened) and the save holds an exclusive flock(2) on it until it is renamed or removed. A process
// killed meanwhile leaves it behind; VYX_RemoveStaleSaveFiles recognises it.
class IDocumentSave
{
public:
    virtual bool init(IDocument *document, int flags) = 0;
    // Returns 1 on success and 0 on failure.
    virtual int save(const char *utf8Path, IPDF_Pause *pause, IPDF_Progress *progress) = 0;
    virtual void release() = 0;

protected:
    virtual ~IDocumentSave() = default;
};

IDocumentSave *VYX_CreateDocumentSave();

// Removes the files that killed saves left in folder: names of the form above, regular files of the calling user
// on which no save (of any process) holds the lock. Files of saves still running are left alone. Needs no
// VYX_Init and takes no engine lock; any thread. Returns how many files were removed.
int VYX_RemoveStaleSaveFiles(const QString &folder);
