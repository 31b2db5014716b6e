#pragma once

#include "pdfengine/pdsdktypes.h"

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

// One annotation of a page, owned by the page's annotation list.
class IAnnotation
{
public:
    virtual int getSubtype() = 0;
    // Stable while the document lives, also across page reloads.
    virtual void *getHandle() = 0;
    // The annotation's rectangle in page space.
    virtual PDSDK_FloatRect getRect() = 0;

protected:
    virtual ~IAnnotation() = default;
};

// The annotations of a page in drawing order, owned by the page.
class IAnnotList
{
public:
    virtual int count() = 0;
    virtual IAnnotation *getAt(int index) = 0;
    // The annotation with that handle, or null.
    virtual IAnnotation *getByHandle(void *handle) = 0;

protected:
    virtual ~IAnnotList() = default;
};
