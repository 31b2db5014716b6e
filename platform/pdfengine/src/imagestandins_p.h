#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <vector>

namespace vyxengine {

// MuPDF gives a whole page up at the first image XObject it cannot load (a width of zero, one past its limits):
// nothing after it is drawn, and the caller gets an error instead of what came before. After such a failure, this
// puts a stand-in that draws nothing into the engine's store for each image of the page's resources (and of the forms
// they hold) that cannot be loaded; the interpreter then takes it for the image, so that a second run leaves out only
// that image. The stand-ins are held for this object's life. A page that runs without a fault pays nothing. Made
// outside an fz_try (a jump out of it would skip the destructor).
class ImageStandIns
{
public:
    explicit ImageStandIns(fz_context *ctx) : m_ctx(ctx) {}
    ~ImageStandIns();
    ImageStandIns(const ImageStandIns &) = delete;
    ImageStandIns &operator=(const ImageStandIns &) = delete;

    // Called first thing in the fz_catch of a failed run of the page (or of content with these resources), before
    // any other engine call: true when the failure may have come from an image (not a stop, a lack of memory or data
    // still to come) and an image that cannot be loaded was given a stand-in, so that the run is worth doing again.
    bool coverAfterFailure(pdf_page *page);
    // False for a page of another kind than PDF.
    bool coverAfterFailure(fz_page *page);
    bool coverAfterFailure(pdf_obj *resources);

private:
    bool imageMayHaveFailed() const;
    // True when an image of the resources got a stand-in.
    bool coverAll(pdf_obj *resources);
    void coverResources(pdf_obj *resources, int depth);

    fz_context *m_ctx;
    std::vector<fz_image *> m_held;
};

} // namespace vyxengine
