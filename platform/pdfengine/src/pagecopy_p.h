#pragma once

#include "holders.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vyxengine {

// Copies pages of one document into another with what they refer to, each object once. Nothing of a page left out
// comes along: a reference to a page of the source becomes its copy when that page is copied too and is dropped
// otherwise (an explicit destination to it, a named one leading to it and a go-to action with such a destination go
// with it; a named one leading to a copied page becomes an explicit one to the copy), as are references
// to the source's page tree and to annotations of pages not copied. Widgets keep their fields: the parent fields are
// copied with only the kids that exist in the copy. Construct outside fz_try; the other calls throw.
class PageGraft
{
public:
    PageGraft(fz_context *ctx, pdf_document *src, pdf_document *dst) : m_ctx(ctx), m_src(src), m_dst(dst) {}
    ~PageGraft();
    PageGraft(const PageGraft &) = delete;
    PageGraft &operator=(const PageGraft &) = delete;

    // New page dictionaries in dst holding copies of the source's pages at indices (in this order; a page may come
    // twice), not yet in dst's page tree; borrowed by the caller, owned by this object.
    const std::vector<pdf_obj *> &copyPages(const std::vector<int> &indices);
    // Gives dst's catalog the form fields of the copied widgets (with the source form's defaults) and the source's
    // optional content. Call after copyPages.
    void copyFormAndLayers();

private:
    pdf_obj *copy(pdf_obj *obj);
    pdf_obj *copyRef(pdf_obj *ref);
    pdf_obj *copyDict(pdf_obj *src);
    pdf_obj *copyArray(pdf_obj *src);
    // The source's destination array that dest names (a name or string); null when it names none. Never throws.
    pdf_obj *namedDestArray(pdf_obj *dest);
    // Fills the copy of an annotation of the page dstPage.
    void fillAnnot(pdf_obj *to, pdf_obj *from, pdf_obj *dstPage);
    void fillDict(pdf_obj *to, pdf_obj *from);
    void finishFields();

    fz_context *m_ctx;
    pdf_document *m_src;
    pdf_document *m_dst;
    std::vector<pdf_obj *> m_sources;                         // the source pages, in order
    std::vector<pdf_obj *> m_tops;                            // the copied top fields
    std::vector<pdf_obj *> m_pages;                           // owned
    std::vector<pdf_obj *> m_annotLists;                      // owned, one per page
    std::unordered_map<int, pdf_obj *> m_pageOf;              // source page number -> its (first) copy
    std::unordered_map<int, pdf_obj *> m_copies;              // owned: source object number -> copy
    std::unordered_map<int, pdf_obj *> m_annotsHere;          // the annotations of the page being copied
    std::unordered_map<int, std::vector<pdf_obj *>> m_annots; // every copy of a source annotation
    std::unordered_set<int> m_left;                           // pages left out and their annotations
    std::vector<std::pair<pdf_obj *, pdf_obj *>> m_fieldKids; // owned: field copy, source /Kids
    std::vector<std::pair<pdf_obj *, pdf_obj *>> m_widgets;   // source widget, its copy
};

// Copies a page's contents (streams, resources, boxes, rotation, annotations) from src, a page of another document,
// into the page dictionary dstPage of the map's document. Keys of dstPage other than /Type and /Parent are replaced.
// Annotations get their /P pointing to dstPage and their pop-up links kept among the copies. Throws (call inside
// fz_try).
void copyPageInto(fz_context *ctx, pdf_graft_map *map, pdf_obj *src, pdf_obj *dstPage);

// A new page dictionary in dst holding a copy of src; the caller drops it. Throws.
pdf_obj *newPageCopy(fz_context *ctx, pdf_graft_map *map, pdf_document *dst, pdf_obj *src);

} // namespace vyxengine
