#include "annot_p.h"

namespace vyxengine {

namespace {

int engineSubtype(enum pdf_annot_type type)
{
    switch (type) {
    case PDF_ANNOT_TEXT: return VYX_ANNOT_TEXT;
    case PDF_ANNOT_LINK: return VYX_ANNOT_LINK;
    case PDF_ANNOT_FREE_TEXT: return VYX_ANNOT_FREETEXT;
    case PDF_ANNOT_LINE: return VYX_ANNOT_LINE;
    case PDF_ANNOT_SQUARE: return VYX_ANNOT_SQUARE;
    case PDF_ANNOT_CIRCLE: return VYX_ANNOT_CIRCLE;
    case PDF_ANNOT_POLYGON: return VYX_ANNOT_POLYGON;
    case PDF_ANNOT_POLY_LINE: return VYX_ANNOT_POLYLINE;
    case PDF_ANNOT_CARET: return VYX_ANNOT_CARET;
    case PDF_ANNOT_HIGHLIGHT: return VYX_ANNOT_HIGHLIGHT;
    case PDF_ANNOT_UNDERLINE: return VYX_ANNOT_UNDERLINE;
    case PDF_ANNOT_SQUIGGLY: return VYX_ANNOT_SQUIGGLY;
    case PDF_ANNOT_STRIKE_OUT: return VYX_ANNOT_STRIKEOUT;
    case PDF_ANNOT_INK: return VYX_ANNOT_INK;
    case PDF_ANNOT_STAMP: return VYX_ANNOT_STAMP;
    case PDF_ANNOT_POPUP: return VYX_ANNOT_POPUP;
    case PDF_ANNOT_FILE_ATTACHMENT: return VYX_ANNOT_FILEATTACHMENT;
    case PDF_ANNOT_SOUND: return VYX_ANNOT_SOUND;
    case PDF_ANNOT_MOVIE: return VYX_ANNOT_MOVIE;
    case PDF_ANNOT_WIDGET: return VYX_ANNOT_WIDGET;
    case PDF_ANNOT_SCREEN: return VYX_ANNOT_SCREEN;
    case PDF_ANNOT_PRINTER_MARK: return VYX_ANNOT_PRINTERMARK;
    case PDF_ANNOT_TRAP_NET: return VYX_ANNOT_TRAPNET;
    case PDF_ANNOT_WATERMARK: return VYX_ANNOT_WATERMARK;
    case PDF_ANNOT_3D: return VYX_ANNOT_3D;
    case PDF_ANNOT_REDACT: return VYX_ANNOT_REDACT;
    default: return VYX_ANNOT_UNKNOWN;
    }
}

} // namespace

Annotation::Annotation(pdf_annot *annot, int subtype, pdf_obj *obj)
    : m_annot(annot), m_subtype(subtype), m_obj(obj)
{
}

PDSDK_FloatRect Annotation::getRect()
{
    fz_context *ctx = context();
    fz_rect r = fz_empty_rect;
    fz_try(ctx)
        r = pdf_dict_get_rect(ctx, m_obj, PDF_NAME(Rect));
    fz_catch(ctx)
        logCaught("annotation rectangle");
    PDSDK_FloatRect out;
    out.x1 = r.x0;
    out.y1 = r.y0;
    out.x2 = r.x1;
    out.y2 = r.y1;
    return out;
}

AnnotList::AnnotList(pdf_page *page)
{
    fz_context *ctx = context();
    // Collected first into plain arrays: no C++ object may be built inside fz_try.
    const int kMax = 100000;
    pdf_annot **annots = nullptr;
    int *types = nullptr;
    int n = 0;
    fz_var(annots);
    fz_var(types);
    fz_var(n);
    fz_try(ctx)
    {
        int total = 0;
        for (pdf_annot *a = pdf_first_annot(ctx, page); a && total < kMax; a = pdf_next_annot(ctx, a))
            ++total;
        annots = (pdf_annot **)fz_calloc(ctx, size_t(total) + 1, sizeof(pdf_annot *));
        types = (int *)fz_calloc(ctx, size_t(total) + 1, sizeof(int));
        for (pdf_annot *a = pdf_first_annot(ctx, page); a && n < total; a = pdf_next_annot(ctx, a)) {
            annots[n] = a;
            types[n] = engineSubtype(pdf_annot_type(ctx, a));
            ++n;
        }
    }
    fz_catch(ctx)
    {
        logCaught("annotations");
    }
    for (int i = 0; i < n; ++i)
        m_items.push_back(std::make_unique<Annotation>(annots[i], types[i], pdf_annot_obj(ctx, annots[i])));
    fz_free(ctx, annots);
    fz_free(ctx, types);
}

IAnnotation *AnnotList::getAt(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return m_items[size_t(index)].get();
}

IAnnotation *AnnotList::getByHandle(void *handle)
{
    for (auto &item : m_items) {
        if (item->getHandle() == handle)
            return item.get();
    }
    return nullptr;
}

} // namespace vyxengine
