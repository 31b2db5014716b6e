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

// Why IDocumentSave::save failed.
enum VYX_SaveError {
    VYX_SAVE_ERROR_NONE = 0,
    VYX_SAVE_ERROR_PERMISSION = 1, // the folder or the file may not be written
    VYX_SAVE_ERROR_NO_SPACE = 2,   // the disk (or the user's quota) is full
    VYX_SAVE_ERROR_GONE = 3,       // the folder no longer exists
    VYX_SAVE_ERROR_CHANGED = 4,    // the bytes the document was opened from are no longer all there
    VYX_SAVE_ERROR_OTHER = 5,
    VYX_SAVE_ERROR_NAME_TOO_LONG = 6, // the name or the path is longer than the file system allows
    // The document itself cannot be written out (an object of it cannot be read), whatever the disk. 7 and 8 are
    // taken by the program's own reasons.
    VYX_SAVE_ERROR_DAMAGED = 9
};

// Writes a document to a path: a complete file is written beside the target and renamed over it, so a failed save
// leaves the target as it was. The document's encryption is kept. An incremental update is written when asked for
// and possible (the document came from a file that MuPDF did not have to repair); otherwise the whole file. An
// incremental save fails, changing nothing, when the file the document was opened from no longer holds all the
// bytes it held then. A path that is a symbolic link is written through: the file it leads to is replaced (keeping
// its mode, owner and group: VYX_KeepFileAttributes) and the link stays.
// The file beside the target is named ".<target name>.vyxsave-XXXXXX" (six random letters and digits; a very long
// target name is shortened) and the save holds an exclusive flock(2) on it until it is renamed or removed. A process
// killed meanwhile leaves it behind; VYX_RemoveStaleSaveFiles recognises it.
class IDocumentSave
{
public:
    virtual bool init(IDocument *document, int flags) = 0;
    // Returns 1 on success and 0 on failure.
    virtual int save(const char *utf8Path, IPDF_Pause *pause, IPDF_Progress *progress) = 0;
    // Why the last save failed (VYX_SaveError); VYX_SAVE_ERROR_NONE after a success.
    virtual int lastError() const = 0;
    virtual void release() = 0;

protected:
    virtual ~IDocumentSave() = default;
};

IDocumentSave *VYX_CreateDocumentSave();

// The VYX_SaveError that an errno value of a failed file operation stands for.
int VYX_SaveErrorOf(int errnoValue);

// The file that writing path replaces: path itself, or, for a symbolic link (or a chain of them), the file it leads
// to, absolute. Any thread.
QString VYX_WriteTarget(const QString &path);

// Writes a complete copy of the file at source as target, through a file beside target named and locked as a
// save's: target never holds part of the copy, and a failed copy leaves no file of its own behind. With replace an
// existing target is replaced, keeping its mode, owner and group (VYX_KeepFileAttributes); without it the copy
// fails with errno EEXIST when target exists (also when it appears meanwhile). Returns a VYX_SaveError, with errno
// set on failure. Needs no VYX_Init and takes no engine lock; any thread.
int VYX_CopyFileTo(const QString &source, const QString &target, bool replace);

// Gives the complete new file open as fd, which is about to take target's name, the mode, owner and group of the
// file at target (followed through links), so that the replaced file stays the same to its owner and group. An
// owner the caller may not give (only the superuser gives files away) leaves at least the group when the caller
// belongs to it; what could not be kept is logged, and the replacement goes ahead all the same. Nothing is changed
// when no file is at target. Needs no VYX_Init and takes no engine lock; any thread.
void VYX_KeepFileAttributes(int fd, const QString &target);

// Removes the files that killed saves left in folder: names of the form above, regular files of the calling user
// on which no save (of any process) holds the lock. Files of saves still running are left alone. Needs no
// VYX_Init and takes no engine lock; any thread. Returns how many files were removed.
int VYX_RemoveStaleSaveFiles(const QString &folder);
