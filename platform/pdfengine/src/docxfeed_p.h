#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

// What MuPDF 1.21's docx writer is handed, and the file it leaves, mended where it goes wrong: it stores an image
// as its PDF stream (raw zlib data for a Flate image, which no reader shows), it keeps the picture files of the
// last page only (every page's text still refers to its own), it gives no picture its size (which readers show as a
// dot), its turn or its flips, it leaves out stencil masks, it writes line breaks inside text elements and font sizes
// in fractions of half-points, it crashes on a hyphen or a minus standing alone at the end of a line that it joins to
// the next line, it loses the text that a page draws after a picture, it leaves out invisible text (a scan's recognised
// text), it writes a space inside each ligature ("fi rstly"), it leaves out every drawing (shapes, rules, boxes), and
// it runs all pages together into one flow of the default page size.
namespace vyxengine {

// A picture file handed to the writer: PNG or JPEG bytes, in the order the writer numbers them.
struct DocxPicture
{
    QByteArray data;
    QByteArray type;  // "png" or "jpeg", the file name's extension
    QSizeF size;      // as drawn on the page before its turn, points
    int rotation = 0; // clockwise, 60000ths of a degree, after the flips
    bool flipH = false;
    bool flipV = false;
    bool behindText = false; // placed on the page at at, behind the text, rather than in the line
    QPointF at;              // its top left from the page's, points
};
using DocxPictures = std::vector<DocxPicture>;

// What a conversion hands the mend besides the file: the pictures, each page's size as drawn (after its turn and
// crop box, points), the marker that stands for the boundary before a page, and the source's descriptive texts.
struct DocxRecord
{
    DocxPictures pictures;
    std::vector<QSizeF> pageSizes;
    QByteArray marker; // letters and digits, ending in a letter
    QString title;
    QString author;
    QString subject;
    QString keywords;
};

// A record with a marker that no document's text holds by chance and the title, author, subject and keywords of
// doc (empty where it has none or they cannot be read). Does not throw.
DocxRecord newDocxRecord(fz_context *ctx, fz_document *doc);

// Begins the writer's next page, which is to show a page of bounds, and records shown as the size of its section (the
// page as it is shown, which its text may have been turned from to read upright). Before every page but
// the first, the writer is handed a page of its own that holds the marker and the number of the page that follows,
// alone: the writer lays out each page by itself, text boxes first, then its text by position, then its pictures,
// so only a page between them lands in the file at the boundary. Returns the page's device. Throws.
fz_device *beginDocxPage(fz_context *ctx, fz_document_writer *writer, fz_rect bounds, QSizeF shown, DocxRecord *record);

// A device that passes everything on to target (the writer's page device, not owned) with each image as a PNG or
// JPEG file of its own (a stencil mask as a PNG of its colour, clear where it paints nothing), recorded in pictures and
// handed over when the device is closed (at the end of the page), invisible text as black text, the letters of each
// ligature together, each line that holds right-to-left letters in reading order from the left (the page's text,
// but for clipping text, held until the page ends, so that a line drawn in pieces reads whole), and a zero-width
// space after each hyphen or minus that stands alone. What the page draws besides its text and pictures (within
// page, its bounds) goes over when the page ends as one more picture, of the area it inks, to lie behind the text
// where it is on the page. Throws.
fz_device *newDocxFeedDevice(fz_context *ctx, fz_device *target, DocxPictures *pictures, fz_rect page);

// Mends the written docx at path: makes each page a section of its own, of its page's size and orientation, in
// place of the markers, puts the pictures its text refers to but it does not hold back into it and gives each
// picture its size, turn and flips, and a picture behind the text its place on the page, but on a page where the
// writer made a table of the ruled cells, which leaves it out (pictures whose numbering is not as expected are left
// as written), takes line breaks out of the text elements they were written into, and makes
// font sizes whole half-points. The writer's template
// leaves its own document properties in the file (fixed dates, editing time, counts of one small page, the name of
// another program); they give way to the record's texts, the time of the conversion and no counts. False when the
// file cannot be read or written again.
bool mendDocx(fz_context *ctx, const QString &path, const DocxRecord &record);

} // namespace vyxengine
