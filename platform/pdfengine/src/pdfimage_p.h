#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

// Images from picture files as a PDF image object must show them. A CMYK JPEG with Adobe's marker (as most programs
// write them) holds its inks inverted; MuPDF undoes that when it draws the file, but pdf_add_image writes
// no Decode for it, so every reader shows the page black.
namespace vyxengine {

// image, or where it is such a JPEG a new image over the same data with the inverting Decode (which pdf_add_image
// writes and which draws it as before). A reference the caller owns. Throws.
fz_image *keepImageForPdf(fz_context *ctx, fz_image *image);

// A device over target (not owned) that hands on every image through keepImageForPdf, and throws for JPEG data cut
// short. Owned by the caller (fz_drop_device). Throws.
fz_device *newPdfImageDevice(fz_context *ctx, fz_device *target);

} // namespace vyxengine
