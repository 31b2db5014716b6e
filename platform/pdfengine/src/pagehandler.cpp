#include "pdfengine/pageorganizer.h"

#include "document_p.h"
#include "page_p.h"
#include "pagecopy_p.h"
#include "pagelabels_p.h"
#include "pageorganizer_p.h"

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

void *VYX_ClonePageHandler(void *pageHandle)
{
    Page *page = Page::fromHandle(pageHandle);
    fz_context *ctx = context();
    if (!page || !ctx || !page->document()->pdf())
        return nullptr;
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
        std::vector<PageLabel> labels;
        const int index = pageNumberOf(ctx, result->origin, page->obj());
        if (index >= 0 && readPageLabels(ctx, result->origin, index + 1, &labels)) {
            result->labelled = true;
            result->label = labels.back();
        }
    }
    return result;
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

void VYX_DestroyPageHandler(void *pageCopy)
{
    delete static_cast<PageCopy *>(pageCopy);
}
