#pragma once

// Editing side: reading and changing the annotations of a page. Viewing code (open, render, text) never needs it.

#include "pdfengine/pdsdktypes.h"

#include <QByteArray>
#include <QList>

class IDocument;
class IParagraph;

// Annotation subtypes as the engine numbers them.
enum VYX_AnnotSubtype {
    VYX_ANNOT_UNKNOWN = 0,
    VYX_ANNOT_TEXT = 1,
    VYX_ANNOT_LINK = 2,
    VYX_ANNOT_FREETEXT = 3,
    VYX_ANNOT_LINE = 4,
    VYX_ANNOT_SQUARE = 5,
    VYX_ANNOT_CIRCLE = 6,
    VYX_ANNOT_POLYGON = 7,
    VYX_ANNOT_POLYLINE = 8,
    VYX_ANNOT_CARET = 9,
    VYX_ANNOT_HIGHLIGHT = 10,
    VYX_ANNOT_UNDERLINE = 11,
    VYX_ANNOT_SQUIGGLY = 12,
    VYX_ANNOT_STRIKEOUT = 13,
    VYX_ANNOT_INK = 14,
    VYX_ANNOT_STAMP = 15,
    VYX_ANNOT_POPUP = 16,
    VYX_ANNOT_FILEATTACHMENT = 17,
    VYX_ANNOT_SOUND = 18,
    VYX_ANNOT_MOVIE = 19,
    VYX_ANNOT_WIDGET = 20,
    VYX_ANNOT_SCREEN = 21,
    VYX_ANNOT_PRINTERMARK = 22,
    VYX_ANNOT_TRAPNET = 23,
    VYX_ANNOT_WATERMARK = 24,
    VYX_ANNOT_3D = 25,
    VYX_ANNOT_REDACT = 26
};

// Border styles of IAnnotation::getBorderStyle and setBorderStyle.
enum VYX_BorderStyle {
    VYX_BORDER_SOLID = 1,
    VYX_BORDER_BEVELED = 2,
    VYX_BORDER_INSET = 3,
    VYX_BORDER_UNDERLINE = 4,
    VYX_BORDER_DASHED = 5
};

// Which date IAnnotation::getDate and setDate mean.
enum VYX_AnnotDate {
    VYX_DATE_CREATION = 0,
    VYX_DATE_MODIFICATION = 1
};

// The PDF annotation flag "Print".
constexpr int VYX_ANNOT_FLAG_PRINT = 4;

// One annotation of a page, owned by the page's annotation list and valid until the page is released or reloaded.
// Geometry is in page space. Colours are 0x00BBGGRR (red in the low byte). Every setter leaves the annotation with
// a fresh appearance stream, so that other readers show what the engine shows; a setter returns false (and changes
// nothing) when the annotation is not on its page any more or the value cannot be written.
class IAnnotation
{
public:
    virtual int getSubtype() = 0;
    // Names this annotation while the document is open, also across page reloads, removal and insertion; never
    // reused for another annotation of the process while the document is open.
    virtual void *getHandle() = 0;

    // The annotation's rectangle (left-bottom, right-top); all zero when the file gives it none.
    virtual PDSDK_FloatRect getRect() = 0;
    virtual bool setRect(const PDSDK_FloatRect &rect) = 0;
    // The annotation's points: the vertices of a polygon or polyline, the two ends of a line, and for every other
    // kind the two opposite corners of its rectangle (left-bottom, right-top). Setting two points on such a kind
    // sets its rectangle.
    virtual int vertexCount() = 0;
    virtual QList<PDSDK_FloatPoint> getVertices() = 0;
    virtual bool setVertices(const QList<PDSDK_FloatPoint> &points) = 0;
    // Quad points of a text markup, four per quad: left-top, right-top, left-bottom, right-bottom. Setting needs a
    // whole number of quads.
    virtual int quadPointCount() = 0;
    virtual QList<PDSDK_FloatPoint> getQuadPoints() = 0;
    virtual bool setQuadPoints(const QList<PDSDK_FloatPoint> &points) = 0;
    // True when the annotation is drawn at the point: inside one of a markup's quads, otherwise inside its
    // rectangle. A pop-up, and a rectangle without area, is never hit.
    virtual bool hitTest(const PDSDK_FloatPoint &point) = 0;

    // Stroke colour; false when the annotation has none.
    virtual bool getColor(unsigned int *bgr) = 0;
    virtual bool setColor(unsigned int bgr) = 0;
    virtual bool removeColor() = 0;
    // Interior (fill) colour; false when the annotation has none.
    virtual bool getFillColor(unsigned int *bgr) = 0;
    virtual bool setFillColor(unsigned int bgr) = 0;
    virtual bool removeFillColor() = 0;
    // 0 to 1; 1 when unset.
    virtual float getOpacity() = 0;
    virtual bool setOpacity(float opacity) = 0;
    virtual int getBorderWidth() = 0;
    virtual bool setBorderWidth(int width) = 0;
    // A VYX_BorderStyle; solid when unset.
    virtual int getBorderStyle() = 0;
    virtual bool setBorderStyle(int style) = 0;
    virtual int getFlags() = 0;
    virtual bool setFlags(int flags) = 0;

    // The date as the PDF date text stored ("D:YYYYMMDDHHmmSS..."), exactly as written; empty when absent.
    virtual QByteArray getDate(int which) = 0;
    virtual bool setDate(int which, const char *pdfDate) = 0;
    // Author and subject as code points (no terminator); written as UTF-8.
    virtual QList<uint> getAuthor() = 0;
    virtual bool setAuthor(const char *utf8) = 0;
    virtual QList<uint> getSubject() = 0;
    virtual bool setSubject(const char *utf8) = 0;
    // The note text, UTF-8. reserved is 0.
    virtual QByteArray getContents() = 0;
    virtual bool setContents(const char *utf8, int reserved) = 0;
    // The annotation's unique name, UTF-8.
    virtual QByteArray getName() = 0;
    virtual bool setName(const char *utf8) = 0;
    // A text of the annotation that callers carry unchanged (its intent), UTF-8.
    virtual QByteArray getExtraText() = 0;
    virtual bool setExtraText(const char *utf8) = 0;

    // The pop-up annotation attached to this one, owned by the same list; null when there is none.
    virtual IAnnotation *getPopup() = 0;
    // Attaches a pop-up annotation of the same page (subtype VYX_ANNOT_POPUP).
    virtual bool setPopup(IAnnotation *popup) = 0;
    // On a pop-up: its rectangle (the note window) and whether it shows open.
    virtual bool setPopupRect(const PDSDK_FloatRect &rect) = 0;
    virtual bool isOpen() = 0;
    virtual bool setOpen(bool open) = 0;
    // The annotation of the same page that this one answers (its in-reply-to entry); null when it answers none or
    // that one is not on the page.
    virtual IAnnotation *getInReplyTo() = 0;

    // Free text: begin sets the text up (plainText non-zero drops rich text, which other readers would prefer to the
    // contents) with an alignment (0 left, 1 centre, 2 right); end writes the appearance from the settings made in
    // between.
    virtual bool beginFreeText(int plainText, int alignment) = 0;
    virtual bool endFreeText() = 0;
    // Free text: font family (UTF-8; the engine draws the nearest of its built-in families), size in points and
    // text colour.
    virtual bool setDefaultAppearance(const char *utf8Family, float size, unsigned int bgr) = 0;
    // Free text: the default appearance's text colour, which the border takes while the box has no colour of its
    // own (getColor false). False for other kinds or when the default appearance gives none.
    virtual bool getTextColor(unsigned int *bgr) = 0;
    // Stamp: the picture of the file at the UTF-8 path (length bytes). A PNG or JPEG becomes an image, an SVG a
    // vector drawing. False when the file cannot be read.
    virtual bool setStampImage(const char *utf8Path, int length) = 0;

    // Writes the appearance again from the annotation's current settings; a free text whose paragraph was taken
    // draws that paragraph's rich text.
    virtual bool generateAppearance() = 0;

    // Free text: its text as an editable paragraph laid out in the rectangle, read from the rich text (/RC) or else
    // from the contents in the default appearance's format. Made on first use and kept with the engine page (a
    // reload keeps it and its edits); null for other kinds. Owned by the engine.
    virtual IParagraph *getParagraph() = 0;
    // Free text: writes the paragraph back as contents (plain text), rich text and default appearance (the first
    // character's format), grows the rectangle downwards to hold the text and draws the appearance. A border without
    // a colour of its own, drawn in the default appearance's, is first given that colour when the text's differs.
    // False when no paragraph was taken or it cannot be written.
    virtual bool updateFromParagraph() = 0;

protected:
    virtual ~IAnnotation() = default;
};

// The annotations of a page in drawing order, owned by the page. Structural changes (create, insert, remove) keep
// every IAnnotation handed out before valid.
class IAnnotList
{
public:
    virtual int count() = 0;
    virtual IAnnotation *getAt(int index) = 0;
    // The annotation with that handle on this page, or null.
    virtual IAnnotation *find(void *handle) = 0;
    // The first annotation in drawing order that IAnnotation::hitTest hits at the point; null when none.
    virtual IAnnotation *hitTest(const PDSDK_FloatPoint &point) = 0;
    // A new annotation at the end of the page: highlight, underline, squiggly, strike-out, free text, stamp or
    // pop-up. Null for any other subtype or on failure.
    virtual IAnnotation *create(int subtype) = 0;
    // Puts the annotation body of handle (removed from this page, or made by VYX_CopyAnnotBody) on the page at index
    // (clamped to 0..count()), with its pop-up after it. Null when the handle names no body of this document or the
    // body is already on a page.
    virtual IAnnotation *insert(int index, void *handle) = 0;
    // Takes the annotation and its pop-up off the page. The handle stays usable for a later insert. False when the
    // handle is not on this page.
    virtual bool remove(void *handle) = 0;

protected:
    virtual ~IAnnotList() = default;
};

// A copy of the annotation's body (appearance included, pop-up and page link left out) in document, on no page yet;
// put it on a page with IAnnotList::insert. Returns the copy's handle; null on failure. The source may belong to
// another open document.
void *VYX_CopyAnnotBody(IDocument *document, IAnnotation *annotation);
