#pragma once

#include "pdfengine/bookmark.h"
#include "document_p.h"

#include <vector>

namespace vyxengine {

class Bookmark final : public IPDF_Bookmark
{
public:
    Bookmark(std::shared_ptr<DocCore> core, pdf_obj *item);

    void release() override { delete this; }
    QByteArray getTitle() override;
    bool setTitle(const char *utf8) override;
    quint32 getColor() override;
    bool setColor(quint32 rgb) override;
    int getStyle() override;
    bool setStyle(int flags) override;
    bool getDest(PDSDK_Dest *dest, IDocument *document) override;
    bool setDest(const PDSDK_Dest &dest, IDocument *document) override;

    pdf_obj *item() const { return m_item.get(); }
    pdf_document *pdf() const { return m_core->pdf.get(); }

    // Where the walk that produced this handle stands, so that cyclic outlines end: the object numbers of the
    // outline and of the entries above it, and its position among its siblings (a chain longer than the file's object
    // count loops).
    std::shared_ptr<const std::vector<int>> ancestors;
    int position = 0;

private:
    // Keeps the document alive for as long as the handle: the program may release handles after closing.
    std::shared_ptr<DocCore> m_core;
    ObjHolder m_item;
};

// A destination's array: the destination itself, a named one looked up, or the /D of a dictionary; null when it is
// none of these. May throw.
pdf_obj *destArray(fz_context *ctx, pdf_document *doc, pdf_obj *dest);
// An outline entry's destination array: its /Dest, or its GoTo action's /D, a named one looked up; null when it has
// none. May throw.
pdf_obj *outlineDestArray(fz_context *ctx, pdf_document *doc, pdf_obj *item);

class BookmarkTree final : public IPDF_BookmarkTree
{
public:
    explicit BookmarkTree(Document *document) : m_document(document) {}

    IPDF_Bookmark *firstChild(IPDF_Bookmark *parent) override;
    IPDF_Bookmark *nextSibling(IPDF_Bookmark *bookmark) override;
    IPDF_Bookmark *createChild(const char *utf8Title, IPDF_Bookmark *parent, IPDF_Bookmark *after) override;
    int insertChild(IPDF_Bookmark *bookmark, IPDF_Bookmark *parent, IPDF_Bookmark *after) override;
    int moveChild(IPDF_Bookmark *bookmark, IPDF_Bookmark *parent, IPDF_Bookmark *after) override;
    int removeChild(IPDF_Bookmark *bookmark) override;

private:
    Bookmark *own(IPDF_Bookmark *bookmark) const;
    Bookmark *wrap(pdf_obj *item);
    // Makes the outline's links say what the reading shows, before an edit relies on them. False when it cannot.
    bool repairLinks();

    Document *m_document;
};

} // namespace vyxengine
