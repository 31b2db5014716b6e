#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <vector>

// What MuPDF 1.21's docx writer is handed, and the file it leaves, mended where it goes wrong: it stores an image
// as its PDF stream (raw zlib data for a Flate image, which no reader shows), it keeps the picture files of the
// last page only (every page's text still refers to its own), it gives no picture its size (which readers show as a
// dot), it writes line breaks inside text elements and font sizes in fractions of half-points, it crashes on a
// hyphen or a minus standing alone at the end of a line that it joins to the next line, it loses the text that a page
// draws after a picture, it leaves out invisible text (a scan's recognised text), and it writes a space inside each
// ligature ("fi rstly").
namespace vyxengine {

// A picture file handed to the writer: PNG or JPEG bytes, in the order the writer numbers them.
struct DocxPicture
{
    QByteArray data;
    QByteArray type; // "png" or "jpeg", the file name's extension
    QSizeF size;     // as drawn on the page, points
};
using DocxPictures = std::vector<DocxPicture>;

// A device that passes everything on to target (the writer's page device, not owned) with each image as a PNG or
// JPEG file of its own, recorded in pictures and handed over when the device is closed (at the end of the page),
// invisible text as black text, the letters of each ligature together, and a zero-width space after each hyphen or
// minus that stands alone. Throws.
fz_device *newDocxFeedDevice(fz_context *ctx, fz_device *target, DocxPictures *pictures);

// Mends the written docx at path: puts the pictures its text refers to but it does not hold back into it and gives
// each picture its size (pictures whose numbering is not as expected are left as written), takes line breaks out of
// the text elements they were written into, and makes font sizes whole half-points. False when the file cannot be
// read or written again.
bool mendDocx(fz_context *ctx, const QString &path, const DocxPictures &pictures);

} // namespace vyxengine
