#pragma once

// Editing side: the document outline.

#include <QByteArray>
#include <QtGlobal>

#include "pdfengine/pdsdktypes.h"

class IDocument;

// One outline entry. A handle stays valid after its entry is removed from the outline (with its children), so it
// can be inserted again, and also after its document closes (it then does nothing). Released with release().
class IPDF_Bookmark
{
public:
    virtual void release() = 0;
    virtual QByteArray getTitle() = 0; // UTF-8
    virtual bool setTitle(const char *utf8) = 0;
    // Colours as 0xAARRGGBB (the alpha is always 0xFF when read); black when the entry has none.
    virtual quint32 getColor() = 0;
    virtual bool setColor(quint32 rgb) = 0;
    // Bit 0 italic, bit 1 bold.
    virtual int getStyle() = 0;
    virtual bool setStyle(int flags) = 0;
    // The destination resolved against document: page -1 when it names no page of it.
    virtual bool getDest(PDSDK_Dest *dest, IDocument *document) = 0;
    virtual bool setDest(const PDSDK_Dest &dest, IDocument *document) = 0;

protected:
    virtual ~IPDF_Bookmark() = default;
};

// The outline of one document, owned by it. Every handle returned is a new one, to be released by the caller.
// A null parent is the top level; a null after places first.
class IPDF_BookmarkTree
{
public:
    virtual IPDF_Bookmark *firstChild(IPDF_Bookmark *parent) = 0;
    virtual IPDF_Bookmark *nextSibling(IPDF_Bookmark *bookmark) = 0;
    virtual IPDF_Bookmark *createChild(const char *utf8Title, IPDF_Bookmark *parent, IPDF_Bookmark *after) = 0;
    // Puts a removed entry (with its children) back. 0 on success, 1 on failure.
    virtual int insertChild(IPDF_Bookmark *bookmark, IPDF_Bookmark *parent, IPDF_Bookmark *after) = 0;
    // 0 on success, 1 on failure (unknown entry, or a parent inside the moved entry).
    virtual int moveChild(IPDF_Bookmark *bookmark, IPDF_Bookmark *parent, IPDF_Bookmark *after) = 0;
    // Takes the entry with its children out of the outline. 0 on success, 1 on failure.
    virtual int removeChild(IPDF_Bookmark *bookmark) = 0;

protected:
    virtual ~IPDF_BookmarkTree() = default;
};
