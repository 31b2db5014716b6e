#include "pdfengine/pageorganizer.h"

#include "document_p.h"
#include "page_p.h"
#include "pagecopy_p.h"
#include "pagelabels_p.h"
#include "pageorganizer_p.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vyxengine {

namespace {

// Page contents kept aside in a one-page document of their own, so they outlive changes to (and the close of) the
// document they came from.
struct PageCopy
{
    DocumentHolder doc;
    // The page object itself, for putting the page back into the document it came from: outline entries, links
    // and named destinations name that object, so the copy alone would leave them pointing at no page. Used only
    // while the origin's cross-reference still holds this very dictionary at num (a save that renumbers drops it).
    pdf_document *origin = nullptr;
    int num = 0;
    int gen = 0;
    ObjHolder object;
    // The page's label in that document, given back with the page (a deleted page put back keeps its label).
    bool labelled = false;
    PageLabel label;
};

// The page number of a page object; -1 when the page tree does not hold it (MuPDF throws then).
int pageNumberOf(fz_context *ctx, pdf_document *doc, pdf_obj *obj)
{
    int number = -1;
    fz_var(number);
    fz_try(ctx)
    {
        number = pdf_lookup_page_number(ctx, doc, obj);
    }
    fz_catch(ctx)
    {
        number = -1;
    }
    return number;
}

// Puts the kept page object back in place of the page at dstPage when it still is the origin's object num and
// lies outside the page tree, and the tree can take the swap. True when it did; the page is then to be looked up
// again.
bool reuseOriginal(fz_context *ctx, pdf_document *doc, const PageCopy &copy, pdf_obj *dstPage, int *at)
{
    if (copy.origin != doc || !copy.object || copy.num <= 0 || !parentChainsEnd(ctx, doc))
        return false;
    pdf_obj *ref = nullptr;
    fz_var(ref);
    bool done = false;
    fz_var(done);
    fz_try(ctx)
    {
        ref = pdf_new_indirect(ctx, doc, copy.num, copy.gen);
        if (pdf_resolve_indirect(ctx, ref) == copy.object.get() && pageNumberOf(ctx, doc, ref) < 0) {
            const int index = pageNumberOf(ctx, doc, dstPage);
            if (index >= 0) {
                deletePage(ctx, doc, index);
                insertPage(ctx, doc, index, ref);
                *at = index;
                done = true;
            }
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx)
    {
        logCaught("put page back");
        done = false;
    }
    return done;
}

// Gives the page at index the label the copy was taken with, when it goes back into the document it came from.
void restoreLabel(fz_context *ctx, pdf_document *doc, const PageCopy &copy, int index, int pageCount)
{
    std::vector<PageLabel> labels;
    if (!copy.labelled || copy.origin != doc || index < 0
        || !readPageLabels(ctx, doc, pageCount, &labels) || index >= int(labels.size()))
        return;
    labels[size_t(index)] = copy.label;
    writePageLabels(ctx, doc, labels);
}

} // namespace

} // namespace vyxengine

using namespace vyxengine;

namespace vyxengine {

namespace {

// The copy of page; index is its page number (-1: looked up here) and labels those of the pages up to it at least
// (null: read here).
PageCopy *clonePage(fz_context *ctx, Page *page, int index, const std::vector<PageLabel> *labels)
{
    pdf_document *scratch = nullptr;
    pdf_graft_map *map = nullptr;
    pdf_obj *copy = nullptr;
    pdf_obj *original = nullptr;
    int num = 0;
    int gen = 0;
    fz_var(original);
    fz_var(num);
    fz_var(gen);
    fz_var(scratch);
    fz_var(map);
    fz_var(copy);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        scratch = pdf_create_document(ctx);
        map = pdf_new_graft_map(ctx, scratch);
        copy = newPageCopy(ctx, map, scratch, page->obj());
        pdf_insert_page(ctx, scratch, 0, copy);
        if (pdf_is_indirect(ctx, page->obj())) {
            num = pdf_to_num(ctx, page->obj());
            gen = pdf_to_gen(ctx, page->obj());
            original = pdf_resolve_indirect(ctx, page->obj());
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, copy);
        pdf_drop_graft_map(ctx, map);
    }
    fz_catch(ctx)
    {
        logCaught("keep page contents");
        ok = false;
    }
    DocumentHolder holder(scratch);
    if (!ok)
        return nullptr;
    PageCopy *result = new PageCopy;
    result->doc = std::move(holder);
    if (original && num > 0) {
        result->origin = page->document()->pdf();
        result->num = num;
        result->gen = gen;
        result->object = keepObj(original);
        std::vector<PageLabel> read;
        if (index < 0) {
            index = pageNumberOf(ctx, result->origin, page->obj());
            if (index >= 0 && readPageLabels(ctx, result->origin, index + 1, &read))
                labels = &read;
        }
        if (index >= 0 && labels && index < int(labels->size())) {
            result->labelled = true;
            result->label = (*labels)[size_t(index)];
        }
    }
    return result;
}

} // namespace

} // namespace vyxengine

void *VYX_ClonePageHandler(void *pageHandle)
{
    Page *page = Page::fromHandle(pageHandle);
    fz_context *ctx = context();
    if (!page || !ctx || !page->document()->pdf())
        return nullptr;
    return clonePage(ctx, page, -1, nullptr);
}

void VYX_ClonePageHandlers(IDocument *document, const int *indices, int count, void **copies)
{
    Document *doc = document ? asDocument(document) : nullptr;
    fz_context *ctx = context();
    if (!copies || count <= 0)
        return;
    std::fill(copies, copies + count, nullptr);
    if (!doc || !ctx || !doc->pdf() || !indices)
        return;
    // The page objects and the labels of the whole range at once: each on its own walks the pages before it.
    const int first = indices[0];
    const int last = indices[count - 1];
    if (first >= 0 && last >= first)
        doc->findPageObjs(first, last - first + 1);
    std::vector<PageLabel> labels;
    const bool labelled = last >= 0 && readPageLabels(ctx, doc->pdf(), last + 1, &labels);
    for (int j = 0; j < count; ++j) {
        Page *page = static_cast<Page *>(doc->pageAt(indices[j]));
        if (page)
            copies[j] = clonePage(ctx, page, indices[j], labelled ? &labels : nullptr);
    }
}



bool VYX_CopyPageHandler(void *pageHandle, void *pageCopy)
{
    Page *page = Page::fromHandle(pageHandle);
    PageCopy *copy = static_cast<PageCopy *>(pageCopy);
    fz_context *ctx = context();
    pdf_document *dst = page ? page->document()->pdf() : nullptr;
    if (!dst || !copy || !copy->doc || !ctx)
        return false;
    page->release();
    int at = -1;
    if (reuseOriginal(ctx, dst, *copy, page->obj(), &at)) {
        Document *document = page->document();
        document->forgetPageTree();
        document->dropParsedPages();
        pdf_obj *obj = nullptr;
        fz_var(obj);
        fz_try(ctx)
        {
            obj = lookUpPage(ctx, dst, at);
        }
        fz_catch(ctx)
        {
            logCaught("look the page up");
            obj = nullptr;
        }
        if (obj) {
            page->setObj(obj);
            restoreLabel(ctx, dst, *copy, at, document->getPageCount());
            return true;
        }
        return false;
    }
    pdf_graft_map *map = nullptr;
    fz_var(map);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        map = pdf_new_graft_map(ctx, dst);
        copyPageInto(ctx, map, lookUpPage(ctx, copy->doc.get(), 0), page->obj());
    }
    fz_always(ctx)
        pdf_drop_graft_map(ctx, map);
    fz_catch(ctx)
    {
        logCaught("restore page contents");
        ok = false;
    }
    if (ok)
        restoreLabel(ctx, dst, *copy, pageNumberOf(ctx, dst, page->obj()), page->document()->getPageCount());
    return ok;
}

bool VYX_RestorePageHandlers(IDocument *document, const int *at, void *const *copies, int count)
{
    Document *doc = document ? asDocument(document) : nullptr;
    fz_context *ctx = context();
    pdf_document *dst = doc ? doc->pdf() : nullptr;
    if (!dst || !ctx || !at || !copies || count <= 0)
        return false;
    const int pageCount = doc->getPageCount();
    for (int j = 0; j < count; ++j) {
        const auto *copy = static_cast<const PageCopy *>(copies[j]);
        if (!copy || !copy->doc || at[j] < 0 || at[j] >= pageCount + count || (j > 0 && at[j] <= at[j - 1]))
            return false;
    }
    std::vector<PageSpot> spots;
    if (pageCount == 0 || !pageSpots(ctx, doc, &spots))
        return false;
    std::unordered_set<pdf_obj *> inTree;
    for (const PageSpot &spot : spots)
        inTree.insert(pdf_resolve_indirect(ctx, spot.page));
    // The pages to put in, all made before the tree changes: the kept page object itself where it still is the
    // origin's object and lies outside the tree (outline entries, links and named destinations name it), else a new
    // page holding the kept contents.
    std::vector<pdf_obj *> pages(size_t(count), nullptr); // owned
    pdf_obj *ref = nullptr;
    pdf_graft_map *map = nullptr;
    fz_var(ref);
    fz_var(map);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        for (int j = 0; j < count; ++j) {
            const auto *copy = static_cast<const PageCopy *>(copies[j]);
            if (copy->origin == dst && copy->object && copy->num > 0) {
                ref = pdf_new_indirect(ctx, dst, copy->num, copy->gen);
                if (pdf_resolve_indirect(ctx, ref) == copy->object.get() && !inTree.count(copy->object.get())) {
                    // The same page twice would be one object at two places of the tree.
                    inTree.insert(copy->object.get());
                    pages[size_t(j)] = ref;
                    ref = nullptr;
                    continue;
                }
                pdf_drop_obj(ctx, ref);
                ref = nullptr;
            }
            map = pdf_new_graft_map(ctx, dst);
            pages[size_t(j)] = newPageCopy(ctx, map, dst, lookUpPage(ctx, copy->doc.get(), 0));
            pdf_drop_graft_map(ctx, map);
            map = nullptr;
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
        pdf_drop_graft_map(ctx, map);
    }
    fz_catch(ctx)
    {
        logCaught("restore page contents");
        ok = false;
    }
    auto dropPages = [&] {
        for (pdf_obj *page : pages)
            pdf_drop_obj(ctx, page);
    };
    if (!ok) {
        dropPages();
        return false;
    }
    doc->dropParsedPages();
    doc->forgetPageTree();
    std::vector<PageLabel> labels;
    const bool labelled = readPageLabels(ctx, dst, pageCount, &labels);
    std::unordered_map<pdf_obj *, int> added; // pages put into each node
    fz_try(ctx)
    {
        // Page j goes before the page now at at[j] - j (after the last page for the end), as an insert at at[j]
        // after the ones before it would put it. Last first, so that the places noted stay right.
        for (int j = count - 1; j >= 0; --j) {
            const int before = at[j] - j;
            const PageSpot spot = before < pageCount ? spots[size_t(before)]
                                                     : PageSpot{nullptr, spots.back().node, spots.back().kid + 1};
            pdf_array_insert(ctx, pdf_dict_get(ctx, spot.node, PDF_NAME(Kids)), pages[size_t(j)], spot.kid);
            pdf_dict_put(ctx, pages[size_t(j)], PDF_NAME(Parent), spot.node);
            ++added[spot.node];
        }
        for (const auto &[node, n] : added)
            addToCounts(ctx, node, n);
    }
    fz_catch(ctx)
    {
        logCaught("put pages back");
        ok = false;
    }
    dropPages();
    if (!ok) {
        doc->relistPages(pageCount + count);
        return false;
    }
    if (labelled) {
        // A page put back where it came from gets its label again; any other goes on from the page before it.
        for (int j = 0; j < count; ++j) {
            const auto *copy = static_cast<const PageCopy *>(copies[j]);
            const PageLabel label = copy->labelled && copy->origin == dst
                                        ? copy->label
                                        : (at[j] > 0 ? labels[size_t(at[j] - 1)].next() : PageLabel());
            labels.insert(labels.begin() + at[j], label);
        }
        writePageLabels(ctx, dst, labels);
    }
    for (int j = 0; j < count; ++j)
        doc->insertPageSlots(at[j], 1);
    // One walk for all the page objects, before the pages are made.
    doc->findPageObjs(0, doc->getPageCount());
    return true;
}

void VYX_DestroyPageHandler(void *pageCopy)
{
    delete static_cast<PageCopy *>(pageCopy);
}
