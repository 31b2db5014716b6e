#pragma once

#include "pdfengine/pdsdktypes.h"

class IAnnotList;
class IMatrix;
class IPageText;

// Kinds of page objects, as IPageObject::getKind reports them.
enum VYX_PageObjectKind {
    VYX_PAGEOBJ_UNKNOWN = 0,
    VYX_PAGEOBJ_TEXT = 1,
    VYX_PAGEOBJ_PATH = 2,
    VYX_PAGEOBJ_IMAGE = 3,
    VYX_PAGEOBJ_SHADING = 4,
    VYX_PAGEOBJ_FORM = 5
};

// One drawing object of a page's content, in drawing order.
class IPageObject
{
public:
    virtual int getKind() const = 0;
    virtual void release() = 0;

protected:
    virtual ~IPageObject() = default;
};

// One page of a document, owned by its document. Geometry queries work without parsing; rendering, text, page
// objects and annotations parse the page on demand.
class IPage
{
public:
    // A stable key of the page, unique among the pages of the process while its document lives.
    virtual void *pageHandle() = 0;
    // Whether the page still belongs to its open document (false once the page editor removed it). Never parses.
    // Only for a page of a document that is still open: closing destroys every page.
    virtual bool isValid() = 0;

    virtual bool isParsed() = 0;
    // Interprets the page (fonts, resources, annotations). False when the page is damaged beyond use.
    virtual bool parse() = 0;
    // Parses the page and records what a render draws, so that a render that comes soon after starts drawing at
    // once; a later render uses that record. False when the page cannot be interpreted.
    virtual bool prepareDrawing() = 0;
    virtual int isLoaded() = 0;
    // Drops the parsed state and parses the page again, so that edits of its dictionary show.
    virtual bool reload() = 0;
    // Drops the parsed state (memory); the page itself stays valid.
    virtual void release() = 0;
    // Bytes the engine took while it parsed the page and recorded its drawing (which the parsed state keeps, shared
    // resources included); 0 while not parsed.
    virtual quint64 parsedMemory() = 0;

    // Size in points (1/72 inch) of the visible page (crop box, rotation and the page's user unit applied).
    virtual float width() = 0;
    virtual float height() = 0;
    // Length of one unit of the page's own space in points (its /UserUnit): 1 when the page sets none, or sets one
    // that is not a positive finite number. width() / getUserUnit() is the width in the page's own units.
    virtual float getUserUnit() = 0;

    virtual PDSDK_FloatRect getMediaBox() = 0;
    // The page's own crop box; all zero when the page has none.
    virtual PDSDK_FloatRect getCropBox() = 0;
    virtual bool setMediaBox(const PDSDK_FloatRect &box) = 0;
    // An all-zero box removes the page's own crop box.
    virtual bool setCropBox(const PDSDK_FloatRect &box) = 0;
    // Rotation in quarter turns clockwise, 0 to 3.
    virtual int getRotation() = 0;
    virtual bool setRotation(int quarterTurns) = 0;

    // Fills matrix with the map from page space to the device rectangle (x, y, width, height; y down) turned by
    // rotate more quarter turns.
    virtual void getDisplayMatrix(IMatrix *matrix, int x, int y, int width, int height, int rotate) = 0;

    // A new text object of the page; released by the caller. Null when the page cannot be parsed.
    virtual IPageText *getPageText() = 0;
    // The page's annotations, owned by the page and valid until it is released or reloaded. Null when the page cannot
    // be parsed.
    virtual IAnnotList *getAnnotList() = 0;

    // Drawing objects of the page's own content; -1 when the page cannot be parsed. A page too busy to count in full
    // (tens of thousands of drawing calls) ends with one VYX_PAGEOBJ_UNKNOWN object for the rest.
    virtual int countPageObjects() = 0;
    // A new object record, released by the caller; null out of range.
    virtual IPageObject *getPageObject(int index) = 0;

    // Writes pending content edits into the page and re-reads it. True when the page content is sound afterwards.
    virtual bool generateContent() = 0;

protected:
    virtual ~IPage() = default;
};
