#include "pdfengine/pageorganizer.h"

#include "document_p.h"
#include "page_p.h"
#include "pagecopy_p.h"

namespace vyxengine {

namespace {

// Page contents kept aside in a one-page document of their own, so they outlive changes to (and the close of) the
// document they came from.
struct PageCopy
{
    DocumentHolder doc;
};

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
    pdf_graft_map *map = nullptr;
    fz_var(map);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        map = pdf_new_graft_map(ctx, dst);
        copyPageInto(ctx, map, pdf_lookup_page_obj(ctx, copy->doc.get(), 0), page->obj());
    }
    fz_always(ctx)
        pdf_drop_graft_map(ctx, map);
    fz_catch(ctx)
    {
        logCaught("restore page contents");
        ok = false;
    }
    return ok;
}

void VYX_DestroyPageHandler(void *pageCopy)
{
    delete static_cast<PageCopy *>(pageCopy);
}
