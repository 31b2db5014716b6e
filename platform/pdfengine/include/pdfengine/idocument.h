#pragma once

#include "pdfengine/pdsdktypes.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class IPage;
class IPageOrganizer;
class IPDF_BookmarkTree;

// Results of IDocument::open.
enum VYX_OpenResult {
    VYX_OPEN_OK = 0,
    VYX_OPEN_DAMAGED = 1,     // not a PDF file, damaged beyond repair, or guarded by a security handler that is
                              // neither the standard one nor public-key security (unsupported)
    VYX_OPEN_UNREADABLE = 2,  // the file cannot be read: missing, a folder, or no permission
    VYX_OPEN_PASSWORD = 3,    // a password is needed, or the one given is wrong
    VYX_OPEN_CERTIFICATE = 4, // public-key (certificate) security
};

// Flags of IDocument::open; other bits are ignored.
enum VYX_OpenFlags {
    // Reads from a private copy of the file made at open, so that another program rewriting the file in place
    // cannot change what the document reads or what an incremental save copies. Falls back to the file itself
    // (logged) when no copy can be made.
    VYX_OPEN_SNAPSHOT = 0x01
};

// One PDF document. Made unopened by VYX_CreateDocument, opened or set up with new content, and released with
// VYX_ReleaseDocument after close. Not thread-safe: callers serialise every engine call.
class IDocument
{
public:
    // Opens a file (UTF-8 path) with VYX_OpenFlags. A file that can be repaired opens normally.
    virtual VYX_OpenResult open(const char *utf8Path, int flags) = 0;
    virtual VYX_OpenResult open(const char *utf8Path, const char *utf8Password, int flags) = 0;
    // Drops the content; pages and page texts handed out before become invalid. Safe to call twice.
    virtual void close() = 0;
    virtual bool isOpened() const = 0;

    virtual int getPageCount() = 0;
    // The page at index, owned by the document and valid until close (also after it is removed from the document,
    // so that a caller may still release it); null when the index is out of range. Cheap: the page is interpreted
    // only when it is rendered or its text or objects are asked for.
    virtual IPage *pageAt(int index) = 0;
    // The geometry of every page, in page order (getPageCount entries), from one pass over the page tree: no page
    // is interpreted and no page object is made. Empty when nothing is open.
    virtual QList<PDSDK_PageInfo> getPageInfos() = 0;
    // The geometry of pages [first, first + count) (clipped to the page count; empty when nothing is in range), the
    // same as those entries of getPageInfos(). The walk skips the subtrees before first by their counts, so it
    // reads the page dictionaries of the range and of little else: a long document's first page is known without
    // loading the object streams that hold every other page.
    virtual QList<PDSDK_PageInfo> getPageInfos(int first, int count) = 0;

    // The PDF permission word ("P"); every permission bit set (0xFFFFFFFC) for an unencrypted file.
    virtual quint32 getPermissions() = 0;
    // True when opened with the owner password, or not encrypted, or unlocked by checkPermissionPassword.
    virtual bool hasFullAccess() = 0;
    // Tries a permissions (owner) password; mode 1 asks for the owner password. Returns 1 when it is accepted
    // (the document then has full access) and 0 otherwise.
    virtual int checkPermissionPassword(const char *utf8Password, int length, int mode) = 0;

    // Document information as UTF-8; empty when absent. Dates are PDF date strings ("D:YYYYMMDDHHmmSS+HH'mm'").
    virtual QByteArray getTitle() = 0;
    virtual QByteArray getAuthor() = 0;
    virtual QByteArray getCreator() = 0;
    virtual QByteArray getKeywords() = 0;
    virtual QByteArray getSubject() = 0;
    virtual QByteArray getProducer() = 0;
    virtual QByteArray getCreationDate() = 0;
    virtual QByteArray getModDate() = 0;
    // PDF version times ten: 17 for 1.7.
    virtual int getVersion() = 0;

    // Editing of the document information (UTF-8; a date as a PDF date string). False when nothing is open.
    virtual bool setTitle(const char *utf8) = 0;
    virtual bool setSubject(const char *utf8) = 0;
    virtual bool setKeywords(const char *utf8) = 0;
    virtual bool setAuthor(const char *utf8) = 0;
    virtual bool setModDate(const char *pdfDate) = 0;

    // Sets up new content in an unopened document: pageCount blank pages of US Letter size scaled by the two factors
    // (0 gives an empty document). False when the document is already open or cannot be made.
    virtual bool initBlank(int pageCount, float widthScale, float heightScale) = 0;

    // The page editor (declared in pageorganizer.h); released by the caller. Null when nothing is open.
    virtual IPageOrganizer *pageOrganizer() = 0;
    // The outline (declared in bookmark.h); owned by the document. Null when nothing is open.
    virtual IPDF_BookmarkTree *getBookmarkTree() = 0;

protected:
    virtual ~IDocument() = default;
};

// A new, unopened document; null when the engine is not initialised.
IDocument *VYX_CreateDocument();
// Releases a document (closing it first when the caller did not). Accepts null.
void VYX_ReleaseDocument(IDocument *document);
