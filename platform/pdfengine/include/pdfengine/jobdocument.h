#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Entry points for conversion and OCR jobs. Each JobDocument has a MuPDF context of its own that shares nothing
// with the engine's (no store, no locks), so its calls need no engine lock and may run on any one thread at a time.
// VYX_Init is not needed. Paths are local file paths; passwords are UTF-8 and never logged.

enum class JobResult
{
    Ok = 0,
    Cancelled,      // the progress function answered false
    NeedsPassword,  // no password, or a wrong one
    Damaged,        // the input cannot be read
    NoPages,        // the input has no pages, or the range holds none
    WriteFailed,    // the output could not be written
    Unsupported,    // the input is not of a kind this call takes
};

// Called after each page with the pages done and the pages in all; answers false to stop the job at once.
using JobProgress = std::function<bool(int done, int total)>;

// Where a text layer goes on its page: over what the page shows, or in its place.
enum class JobLayerPlacement
{
    OverContent,
    InsteadOfContent,
};

struct JobTextWord
{
    QString text;
    QRectF box;       // page space, points, origin top-left, after the page's rotation (turned with upright)
    double size = 0;  // font size, points
    bool bold = false;
    bool italic = false;
};

struct JobTextLine
{
    QRectF box;
    int block = 0;    // lines of one block (a paragraph as MuPDF finds it) share the number
    QList<JobTextWord> words;
};

// A picture the page shows, as a file of its own.
struct JobPicture
{
    QRectF box;       // where the page shows it, in the words' space
    int block = 0;    // its place among the page's blocks: it comes before the text blocks of higher numbers
    QByteArray data;  // the picture's file
    bool jpeg = false; // JPEG data as the document stores it; otherwise PNG
};

struct JobPageText
{
    QSizeF size; // the page's size in points, after its rotation (turned with upright)
    QList<JobTextLine> lines;
    QList<QRectF> rules; // the upright lines drawn on the page (cell borders), in the words' space
    QList<JobPicture> pictures; // only when asked for
};

// How pages go onto paper for printing. Sizes in points.
struct JobPrintLayout
{
    QList<int> pages;        // 0-based, in print order; a page may come more than once (copies)
    QSizeF paper;            // the sheet
    QRectF printable;        // the area of the sheet drawn on, origin top-left
    bool annotations = true; // the annotations' appearances that are meant for print
    bool grayscale = false;  // every sheet in shades of grey, its content still vector
    double rasterDpi = 0;    // above 0: each page goes as one picture at this resolution, without text or vectors
    double scale = 1;        // the pages' size on the sheet against their real size, as VYX_PlaceOnSheet takes it
};

// What a page is drawn for: the annotations and optional content shown on screen, or those meant for print.
enum class JobUsage
{
    View,
    Print,
};

// Where a page goes on the printable area of a sheet.
struct JobSheetPlacement
{
    int turn = 0;      // degrees clockwise: 0, 90 or -90
    double scale = 1;  // never above 1
    QRectF target;     // the page's place on the sheet, after the turn
};

// How a page shown at size shown (its rotation of rotation degrees applied, as a viewer shows it) goes onto the
// printable area: at its real size times scale, turned a quarter when its orientation differs from the area's,
// shrunk (never grown) to fit and centred. A page whose rotation turned it clockwise is turned back, so that its content stands
// upright on the sheet; any other page is turned clockwise. Sizes in any one unit.
JobSheetPlacement VYX_PlaceOnSheet(const QSizeF &shown, int rotation, const QRectF &area, double scale = 1);

struct JobZipEntry
{
    QString name;
    QByteArray data;
    bool compress = true;
};

class JobDocument
{
public:
    JobDocument();
    ~JobDocument();
    JobDocument(const JobDocument &) = delete;
    JobDocument &operator=(const JobDocument &) = delete;

    // Opens any document kind MuPDF reads (PDF, images). A PDF that needs a password is authenticated with it.
    JobResult open(const QString &path, const QByteArray &password);
    int pageCount() const;
    // Whether the document lets its text be copied (false for a copy-restricted PDF opened without its owner
    // password).
    bool canCopyText() const;
    // Whether the document lets itself be printed at full quality (false for a PDF that allows only degraded
    // printing, opened without its owner password).
    bool canPrintHighQuality() const;
    QSizeF pageSize(int index) const;
    // The page's rotation: 0, 90, 180 or 270 degrees clockwise.
    int pageRotation(int index) const;

    // Renders page index (0-based) at dpi as an opaque RGB image. A page whose drawing runs longer than longestMs (0:
    // the longest the engine lets any page's work run) is drawn as far as it got, and *cut (if given) says so. Every
    // page of the other calls is bounded the same way, done as far as it got. usage picks the annotations and
    // optional content drawn. A page without size is Damaged.
    JobResult renderPage(int index, double dpi, QImage *image, bool *cut = nullptr, int longestMs = 0,
                         JobUsage usage = JobUsage::View) const;
    // The resolution (pixels per inch, along the picture's width) at which the page shows its largest picture, as a
    // scanned page holds its scan; 0 when the page shows no picture or cannot be read.
    double pageImageResolution(int index) const;
    // The share of the page's area (0 to 1) its pictures cover, as a scan covers its page; 0 when the page shows no
    // picture or cannot be read.
    double pageImageCover(int index) const;
    // The words the page shows (none wholly outside its crop box) in reading order, grouped in lines. With upright,
    // the page is turned further by the quarter turns after which most of its letters run from left to right, so
    // that a page of sideways text (turned by its rotation or printed so) gives its lines as rows. With pictures,
    // the pictures it shows come too, in reading order among the lines' blocks.
    JobResult pageText(int index, JobPageText *text, bool upright = false, bool pictures = false) const;
    // The page as an XHTML document of its own (what it shows: text, with images inline). Lines set clearly larger
    // than bodySize (points; 0: what most of the page's text is set in) are headings, the others paragraphs.
    JobResult pageXhtml(int index, QByteArray *xhtml, double bodySize = 0) const;

    // Write pages first..last (0-based, inclusive) through one of MuPDF's document writers: "text", "docx",
    // "pdf". The file at path is replaced; on failure or cancel it may hold part of the output, so write into a
    // private place and move it in. With unreadable given, a page that cannot be read is left out and its index
    // added there, the others written; Damaged only when no page could be.
    JobResult writePages(const QString &path, const char *format, int first, int last,
                         const JobProgress &progress, QList<int> *unreadable = nullptr) const;
    // An unencrypted copy of pages first..last of an open PDF, for tools that must not see the password. A form
    // field without an appearance of its own gets the one the screen draws, stored in the copy.
    JobResult writeDecryptedCopy(const QString &path, int first, int last) const;
    // The same for a tool that gives every page the size of the first: a page of another size (as shown, its
    // rotation applied) is scaled to fit that size, up or down, centred and not turned, its print annotations drawn
    // with it. With all pages of one size, the copy is writeDecryptedCopy's. Text and pictures wholly outside a
    // page's crop box are taken out.
    JobResult writeFittedCopy(const QString &path, int first, int last) const;
    // Readies the copy at path (of this document) for a PDF/A writer, which leaves out every annotation that does not
    // print: its links get the print flag, as an update appended to it (a link draws nothing, so paper is unchanged).
    // Every other annotation keeps its flags, so one kept off paper does not start to print. *leftOut (if given)
    // counts the annotations, pop-ups aside, that still do not print and so will not be in the PDF/A file.
    JobResult printLinks(const QString &path, int *leftOut = nullptr) const;
    // Gives the PDF at path (a PDF/A made from this document) the title, author, subject and keywords of this
    // document that it lacks, in its information dictionary and its XMP metadata alike, as an update appended to
    // it. Ghostscript leaves out any such text it cannot write in ASCII.
    JobResult restoreInformation(const QString &path) const;
    // Settles the attached files of the PDF at path (a PDF/A of the given part made from this document). Parts 1
    // and 2 take no attachment that is not itself PDF/A: the document's files and every file-attachment annotation
    // go. Part 3 takes any file: the document's files, which Ghostscript leaves out, come back from this document,
    // and each attached file gets what that part asks of it (/F and /UF, /AFRelationship, a MIME /Subtype, /Params
    // with /ModDate, a reference from /AF of the catalog or of its annotation).
    JobResult settleAttachments(const QString &path, int part) const;
    // Lays page i of the PDF textLayerPath over page pages[i] of this PDF (each stretched to the page as shown, its
    // rotation included) and writes the result to path, unencrypted. Over the content, the layer pages are drawn
    // last, so invisible text from an OCR renderer becomes searchable without touching a pixel; instead of it, those
    // pages show the layer alone (their annotations stay). With no pages, the layer is not read.
    JobResult writeWithTextLayer(const QString &path, const QString &textLayerPath, const QList<int> &pages,
                                 const JobProgress &progress,
                                 JobLayerPlacement placement = JobLayerPlacement::OverContent) const;

    // A new PDF for printing: one sheet of layout.paper per page of layout.pages, each placed on the printable
    // area as VYX_PlaceOnSheet says. Pages go over as vector content (text stays text), or with layout.rasterDpi
    // as pictures of the pages drawn for print; unencrypted.
    JobResult writeForPrint(const QString &path, const JobPrintLayout &layout, const JobProgress &progress) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Writes every page of each image file (TIFF may hold several) as a page of one new PDF at path, each page the
// size of its image at the image's resolution, but no side under 3 points (the smallest a PDF page may be): there the
// page is widened and the image scaled up, centred, keeping its proportions.
JobResult VYX_ImagesToPdf(const QStringList &images, const QString &path, const JobProgress &progress);

// Writes a zip archive (entries in order; EPUB needs its "mimetype" first and stored), each entry dated with the
// local time of writing.
JobResult VYX_WriteZip(const QString &path, const QList<JobZipEntry> &entries);

// Reads the entry of that name from the zip archive at path into *data. Damaged when the file is no zip archive,
// or holds no such entry, or the entry cannot be read.
JobResult VYX_ReadZipEntry(const QString &path, const QString &name, QByteArray *data);
