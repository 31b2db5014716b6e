#include "pagecopy_p.h"

#include <cstring>

namespace vyxengine {

namespace {

// Attributes a page may inherit from its tree; copied resolved so the copy stands alone.
pdf_obj *inheritableKeys[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)};

bool skippedKey(pdf_obj *key)
{
    return pdf_name_eq(nullptr, key, PDF_NAME(Parent)) || pdf_name_eq(nullptr, key, PDF_NAME(Type))
           || pdf_name_eq(nullptr, key, PDF_NAME(Annots)) || pdf_name_eq(nullptr, key, PDF_NAME(StructParents))
           || pdf_name_eq(nullptr, key, PDF_NAME(B));
}

} // namespace

void copyPageInto(fz_context *ctx, pdf_graft_map *map, pdf_obj *src, pdf_obj *dstPage)
{
    pdf_document *dst = pdf_get_bound_document(ctx, dstPage);
    // Clear the target first (walking backwards, as deleting shifts the keys).
    for (int i = pdf_dict_len(ctx, dstPage) - 1; i >= 0; --i) {
        pdf_obj *key = pdf_dict_get_key(ctx, dstPage, i);
        if (!pdf_name_eq(ctx, key, PDF_NAME(Type)) && !pdf_name_eq(ctx, key, PDF_NAME(Parent)))
            pdf_dict_del(ctx, dstPage, key);
    }
    pdf_dict_put(ctx, dstPage, PDF_NAME(Type), PDF_NAME(Page));
    const int n = pdf_dict_len(ctx, src);
    for (int i = 0; i < n; ++i) {
        pdf_obj *key = pdf_dict_get_key(ctx, src, i);
        if (skippedKey(key))
            continue;
        pdf_dict_put_drop(ctx, dstPage, key, pdf_graft_mapped_object(ctx, map, pdf_dict_get_val(ctx, src, i)));
    }
    for (pdf_obj *key : inheritableKeys) {
        if (pdf_dict_get(ctx, dstPage, key))
            continue;
        pdf_obj *value = pdf_dict_get_inheritable(ctx, src, key);
        if (value)
            pdf_dict_put_drop(ctx, dstPage, key, pdf_graft_mapped_object(ctx, map, value));
    }

    pdf_obj *annots = pdf_dict_get(ctx, src, PDF_NAME(Annots));
    const int count = pdf_array_len(ctx, annots);
    if (count <= 0)
        return;
    // First a new dictionary per annotation, so links between annotations (pop-ups, replies) can point at copies.
    // An entry that is no dictionary (a number, a reference to nothing) is no annotation: it gets a null in its place,
    // taken out at the end, rather than an empty annotation on the copy.
    pdf_obj *copies = pdf_new_array(ctx, dst, count);
    fz_try(ctx)
    {
        for (int i = 0; i < count; ++i) {
            if (pdf_is_dict(ctx, pdf_array_get(ctx, annots, i)))
                pdf_array_push_drop(ctx, copies, pdf_add_new_dict(ctx, dst, 8));
            else
                pdf_array_push(ctx, copies, PDF_NULL);
        }
        for (int i = 0; i < count; ++i) {
            pdf_obj *from = pdf_array_get(ctx, annots, i);
            pdf_obj *to = pdf_array_get(ctx, copies, i);
            if (!pdf_is_dict(ctx, to))
                continue;
            const int keys = pdf_dict_len(ctx, from);
            for (int k = 0; k < keys; ++k) {
                pdf_obj *key = pdf_dict_get_key(ctx, from, k);
                pdf_obj *value = pdf_dict_get_val(ctx, from, k);
                if (pdf_name_eq(ctx, key, PDF_NAME(P))) {
                    pdf_dict_put(ctx, to, key, dstPage);
                } else if (pdf_name_eq(ctx, key, PDF_NAME(Popup)) || pdf_name_eq(ctx, key, PDF_NAME(Parent))
                           || pdf_name_eq(ctx, key, PDF_NAME(IRT))) {
                    for (int j = 0; j < count; ++j) {
                        if (pdf_is_dict(ctx, pdf_array_get(ctx, copies, j)) &&
                            !pdf_objcmp_resolve(ctx, pdf_array_get(ctx, annots, j), value)) {
                            pdf_dict_put(ctx, to, key, pdf_array_get(ctx, copies, j));
                            break;
                        }
                    }
                } else {
                    pdf_dict_put_drop(ctx, to, key, pdf_graft_mapped_object(ctx, map, value));
                }
            }
        }
        for (int i = count - 1; i >= 0; --i) {
            if (!pdf_is_dict(ctx, pdf_array_get(ctx, copies, i)))
                pdf_array_delete(ctx, copies, i);
        }
        if (pdf_array_len(ctx, copies) > 0)
            pdf_dict_put(ctx, dstPage, PDF_NAME(Annots), copies);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, copies);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

pdf_obj *newPageCopy(fz_context *ctx, pdf_graft_map *map, pdf_document *dst, pdf_obj *src)
{
    pdf_obj *page = pdf_add_new_dict(ctx, dst, 8);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
        copyPageInto(ctx, map, src, page);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, page);
        fz_rethrow(ctx);
    }
    return page;
}

} // namespace vyxengine
