#pragma once

#include <QByteArray>

#include "pdfengine/pdsdktypes.h"

// Flags of IPageText::findStart.
enum VYX_FindFlags { VYX_FIND_MATCHCASE = 1, VYX_FIND_WHOLEWORD = 2 };

// The text of one page as a list of characters in reading order. Each text line is followed by the two characters
// "\r\n", which have no box. Rectangles are in page space. Released with release().
class IPageText
{
public:
    virtual int isParsed() = 0;
    // Extracts the page's text; false when the page cannot be parsed (the text is then empty).
    virtual bool parse() = 0;

    virtual int countChars() = 0;
    // Index of the character under (x, y), or of the nearest one within the tolerances; -1 when none.
    virtual int getCharIndexAtPos(float x, float y, float toleranceX, float toleranceY) = 0;
    // Where (x, y) lies from character index along its line's reading direction: -1 before it, 1 past it, 0 on it
    // (or level with it across the line, or on a line of one character). 0 for a break or an index out of range.
    virtual int sideOfChar(int index, float x, float y) = 0;
    // The word around index; first and last (inclusive) receive its range. Empty when index is out of range.
    virtual QByteArray getWordAtIndex(int index, int *first, int *last) = 0;
    // The line around index; the range (inclusive) ends with the line's two break characters.
    virtual bool getLineRange(int index, int *first, int *last) = 0;
    // UTF-8 text of the characters from start to end, both included; start may be above end.
    virtual QByteArray getText(int start, int end) = 0;
    // Zero-terminated UCS-4 text of the characters whose box centre lies inside rect (page space, corners in any
    // order), in reading order; "\r\n" stands between two lines that both have characters inside, and a space
    // between two runs of one line that lie apart with no space of their own between them. Owned by this object and
    // valid until the next call. Parses the text first when needed.
    virtual const char32_t *getTextInRect(const PDSDK_FloatRect &rect) = 0;
    // The same over several rectangles: each character inside any of them once, in reading order.
    virtual const char32_t *getTextInRects(const PDSDK_FloatRect *rects, int count) = 0;
    // Boxes of the characters from start to end (both included), one per run of a line. getRect reads them.
    virtual int countRects(int start, int end) = 0;
    virtual bool getRect(int index, PDSDK_FloatRect *rect) = 0;

    // Search. keyword: zero-terminated UCS-4. Whitespace in the keyword matches any run of spaces and line breaks,
    // and a hyphen at the end of a line is skipped. Returns 0 when there is nothing to look for.
    virtual int findStart(const char32_t *keyword, int flags, int startIndex) = 0;
    // Moves to the next hit; 0 when there is none. A hit that lies wholly outside what the page shows (its media box
    // cut by its crop box, as they are at findStart) is passed over; one the box cuts through is a hit.
    virtual int findNext() = 0;
    virtual int getFoundIndex() = 0;
    // Characters the hit covers, line breaks included.
    virtual int getFoundCount() = 0;
    // Zero-terminated UCS-4 text from `around` characters before start to `around` after end, on one line: a line
    // break reads as a space. Owned by this object and valid until the next call.
    virtual const char32_t *getContextText(int start, int around, int end) = 0;

    virtual void release() = 0;

protected:
    virtual ~IPageText() = default;
};
