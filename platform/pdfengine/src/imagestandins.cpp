#include "imagestandins_p.h"

#include "pdfengine/vyxengine.h"

#include <QString>

namespace vyxengine {

namespace {

// Forms within forms deeper than this are left to the interpreter.
constexpr int kDeepestForm = 8;

// A single transparent pixel: drawn wherever the image was placed, it shows nothing.
fz_image *newStandIn(fz_context *ctx)
{
    fz_pixmap *pixel = fz_new_pixmap(ctx, fz_device_rgb(ctx), 1, 1, nullptr, 1);
    fz_image *image = nullptr;
    fz_try(ctx)
    {
        fz_clear_pixmap(ctx, pixel);
        // The image keeps its own reference to the pixmap, so the one made here can go.
        image = fz_new_image_from_pixmap(ctx, pixel, nullptr);
    }
    fz_always(ctx) fz_drop_pixmap(ctx, pixel);
    fz_catch(ctx) fz_rethrow(ctx);
    return image;
}

} // namespace

ImageStandIns::~ImageStandIns()
{
    for (fz_image *image : m_held)
        fz_drop_image(m_ctx, image);
}

bool ImageStandIns::coverAfterFailure(fz_page *page)
{
    pdf_page *pdf = pdf_page_from_fz_page(m_ctx, page);
    return pdf ? coverAfterFailure(pdf) : false;
}

bool ImageStandIns::coverAfterFailure(pdf_page *page)
{
    // The error is looked at before the fz_try below, which would replace it.
    if (!page || !imageMayHaveFailed())
        return false;
    pdf_obj *resources = nullptr;
    fz_try(m_ctx) resources = pdf_page_resources(m_ctx, page);
    fz_catch(m_ctx) return false;
    return coverAll(resources);
}

bool ImageStandIns::coverAfterFailure(pdf_obj *resources)
{
    return imageMayHaveFailed() && coverAll(resources);
}

// Out of memory, a stop or data still to come is no fault of an image's.
bool ImageStandIns::imageMayHaveFailed() const
{
    const int caught = fz_caught(m_ctx);
    return caught == FZ_ERROR_GENERIC || caught == FZ_ERROR_SYNTAX;
}

bool ImageStandIns::coverAll(pdf_obj *resources)
{
    const size_t before = m_held.size();
    fz_try(m_ctx) coverResources(resources, 0);
    fz_catch(m_ctx) {}
    return m_held.size() > before;
}

void ImageStandIns::coverResources(pdf_obj *resources, int depth)
{
    fz_context *ctx = m_ctx;
    pdf_obj *xobjects = nullptr;
    int count = 0;
    fz_var(xobjects);
    fz_var(count);
    fz_try(ctx)
    {
        xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
        count = pdf_dict_len(ctx, xobjects);
    }
    fz_catch(ctx) return;
    for (int i = 0; i < count; ++i) {
        pdf_obj *xobject = nullptr;
        bool image = false;
        bool form = false;
        fz_var(i);
        fz_var(xobject);
        fz_var(image);
        fz_var(form);
        // Each entry has its own try, so one that cannot be read is skipped and the rest are still
        // looked at.
        fz_try(ctx)
        {
            xobject = pdf_dict_get_val(ctx, xobjects, i);
            pdf_obj *subtype = pdf_dict_get(ctx, xobject, PDF_NAME(Subtype));
            image = pdf_name_eq(ctx, subtype, PDF_NAME(Image));
            form = pdf_name_eq(ctx, subtype, PDF_NAME(Form));
        }
        fz_catch(ctx) continue;
        if (form) {
            // A form that holds itself is left to the interpreter, which notices the loop.
            if (depth >= kDeepestForm || pdf_mark_obj(ctx, xobject))
                continue;
            pdf_obj *inner = pdf_dict_get(ctx, xobject, PDF_NAME(Resources));
            // A form that names the same resources as its parent adds nothing new to check.
            if (inner && inner != resources)
                coverResources(inner, depth + 1);
            pdf_unmark_obj(ctx, xobject);
            continue;
        }
        if (!image)
            continue;
        // Loaded once, the image stays in the store, where the interpreter finds it again.
        if (fz_image *stored = static_cast<fz_image *>(pdf_find_item(ctx, fz_drop_image_imp, xobject))) {
            fz_drop_image(ctx, stored);
            continue;
        }
        fz_image *loaded = nullptr;
        bool bad = false;
        fz_var(loaded);
        fz_var(bad);
        fz_try(ctx) loaded = pdf_load_image(ctx, pdf_get_bound_document(ctx, xobject), xobject);
        fz_catch(ctx)
        {
            bad = imageMayHaveFailed();
            if (bad)
                VYX_LogPrint(QStringLiteral("image %1 0 R cannot be drawn, it is left out: %2")
                                 .arg(pdf_to_num(ctx, xobject))
                                 .arg(QString::fromUtf8(fz_caught_message(ctx))));
        }
        fz_drop_image(ctx, loaded);
        if (!bad)
            continue;
        fz_image *standIn = nullptr;
        fz_var(standIn);
        fz_try(ctx)
        {
            standIn = newStandIn(ctx);
            // Stored under the image's own object, the key by which MuPDF looks for an image it
            // has already loaded.
            pdf_store_item(ctx, xobject, standIn, fz_image_size(ctx, standIn));
            // Added last: if storing throws, the catch drops the only reference, and the
            // destructor does not drop it again.
            m_held.push_back(standIn);
        }
        fz_catch(ctx) fz_drop_image(ctx, standIn);
    }
}

} // namespace vyxengine
