#pragma once

// Editing side: the text paragraphs of a page, read and edited in place.

#include "pdfengine/pdsdktypes.h"

#include <QByteArray>

#include <string>

class IAnnotation;
class IPage;
class IParaLayout;
class IParaUndoItem;

// A font of a paragraph's text.
class IParaFont
{
public:
    // The font's name without a subset prefix ("ABCDEF+"), UCS-4.
    virtual std::u32string getName() = 0;

protected:
    virtual ~IParaFont() = default;
};

// One paragraph of a page. Indices count characters; the caret positions run 0 .. charCount() - 1, the last one
// after the last character. A range (first, last) covers the characters first .. last - 1. Points and boxes are in
// page space. A call with a bad index changes nothing and returns false (or a negative index, or an empty result).
// Owned by its layout; every call runs under the engine lock.
class IParagraph
{
public:
    virtual bool getBox(PDSDK_FloatBox *box) = 0;
    // UCS-4 text of first .. last - 1; (-1, -1) is the whole text.
    virtual std::u32string getText(int first, int last) = 0;
    virtual int charCount() = 0;

    // Caret index at point; negative when the point lies outside the paragraph.
    virtual int hitTest(const PDSDK_FloatPoint &point) = 0;
    virtual bool getCaretPoints(int index, PDSDK_FloatPoint *top, PDSDK_FloatPoint *bottom) = 0;
    // The caret index reached from index: -1 left, 1 right, -2 up, 2 down, -3 the start and 3 the end of its line.
    // Negative for a bad index or direction.
    virtual int moveCaret(int index, int direction) = 0;
    // The caret after the last edit, and the range that edit covers now.
    virtual int getCaret() = 0;
    virtual void getCaretRange(int *first, int *last) = 0;

    // Boxes covering the range, one per line.
    virtual int selectionBoxCount(int first, int last) = 0;
    virtual bool selectionBox(int i, PDSDK_FloatBox *box) = 0;

    // Text edits. font: an IFontMapper index, or -1 for the font of the character the caret position index shows
    // (the page's own font where it has the glyphs; fails when the paragraph has no text); colour 0xAARRGGBB; style bit 1 bold, bit 2 italic;
    // decoration bit 1 underline, bit 2 strikeout; script 0 normal, 1 super, 2 sub. A line feed breaks the line.
    // Every edit and format call records what it changed into undo when one is given.
    virtual bool insertText(int index, int font, quint32 colour, const char *utf8, int style, float size,
                            int decoration, int script, IParaUndoItem *undo = nullptr) = 0;
    virtual bool insertWideText(int index, int font, quint32 colour, const char32_t *text, int style, float size,
                                int decoration, int script, IParaUndoItem *undo = nullptr) = 0;
    // (i, i) removes the character at i.
    virtual bool deleteText(int first, int last, IParaUndoItem *undo = nullptr) = 0;
    // Removes the character before index.
    virtual bool backspace(int index, IParaUndoItem *undo = nullptr) = 0;
    // Replaces first .. last - 1 by text (formatted as the character at first); *out receives the caret after it.
    virtual bool replaceText(int first, int last, const char32_t *text, int *out, IParaUndoItem *undo = nullptr) = 0;

    // Formats of first .. last - 1 (an empty range fails). The style toggles clear the style where the whole range
    // has it and set it everywhere else.
    virtual bool setFontColor(int first, int last, quint32 colour, IParaUndoItem *undo = nullptr) = 0;
    virtual bool setFont(int first, int last, int font, IParaUndoItem *undo = nullptr) = 0;
    virtual bool setFontSize(int first, int last, float size, IParaUndoItem *undo = nullptr) = 0;
    virtual bool setBold(int first, int last, IParaUndoItem *undo = nullptr) = 0;
    virtual bool setItalic(int first, int last, IParaUndoItem *undo = nullptr) = 0;
    virtual bool setUnderline(int first, int last, IParaUndoItem *undo = nullptr) = 0;
    virtual bool setStrikeout(int first, int last, IParaUndoItem *undo = nullptr) = 0;
    virtual bool setScript(int first, int last, int script, IParaUndoItem *undo = nullptr) = 0;
    // Aligns the lines (runs between line feeds) that first .. last touches; first == last is the line at first.
    virtual bool setAlign(int first, int last, int align, IParaUndoItem *undo = nullptr) = 0;
    // The caret index that ends the aligned line holding index (its line feed, or the end); negative when bad.
    virtual int getAlignRangeEnd(int index) = 0;

    // Formats by index (the caret position's character: the one before it at the end).
    virtual bool isBold(int index) = 0;
    virtual bool isItalic(int index) = 0;
    virtual bool isUnderline(int index) = 0;
    virtual bool isStrikeout(int index) = 0;
    virtual bool isSuperScript(int index) = 0;
    virtual bool isSubScript(int index) = 0;
    virtual float getFontSize(int index) = 0;
    // 0xAARRGGBB.
    virtual quint32 getFontColor(int index) = 0;
    // Character spacing and word spacing, in points.
    virtual float getFormatValueA(int index) = 0;
    virtual float getFormatValueB(int index) = 0;
    // 0 left, 1 centre, 2 right, 3 justified.
    virtual int getAlign(int index) = 0;
    // Owned by the paragraph; null for a bad index.
    virtual IParaFont *getFont(int index) = 0;
    // While the paragraph is empty: the format its caret shows and text typed into it takes, the family (UTF-8)
    // drawn as a free text's default appearance draws it (the nearest built-in family), size in points, colour
    // 0xAARRGGBB. Once text was typed and all taken out again, the paragraph keeps that text's first format
    // instead. False, changing nothing, for a bad size or a family no face is found for.
    virtual bool setEmptyFormat(const char *utf8Family, float size, quint32 colour) = 0;
    // The face that stands in for the page's font in first .. last - 1 ((-1, -1): the whole text), because that
    // font lacks a glyph or cannot write; empty when every character there is written with the page's own font.
    virtual std::u32string getSubstituteName(int first, int last) = 0;
    // Whether the last change left the text over other text of the page: a paragraph laid out whole (a new one)
    // moved down onto a block below it.
    virtual bool overlapsText() = 0;
    // Whether the last edit, alignment or resize was refused, nothing changed, because its text would have
    // reached into other text of the page (a line feed or a joined line pushing lines onto the text below, or a
    // line grown where there was no free space beside or below it).
    virtual bool refusedForSpace() = 0;
    // With refusedForSpace: it was the edited line that had no room for what the change added (typed text, a
    // larger format), rather than the lines below.
    virtual bool refusedOnLine() = 0;
    // When the last edit was refused, nothing changed, because it would have written characters that no font has a
    // glyph for (neither the page's font nor any installed one), so that they would have been left out: those
    // characters, each once, in the order of the text. Empty when it was not refused for that.
    virtual std::u32string refusedCharacters() = 0;

    // Moves the paragraph by dx, dy in page space.
    virtual bool move(float dx, float dy, IParaUndoItem *undo = nullptr) = 0;
    // Moves one side edge by offset along the text (side 1 the right edge, 0 the left) and lays the text out again;
    // the box keeps a width of at least one point.
    virtual bool resize(int side, float offset, IParaUndoItem *undo = nullptr) = 0;
    // Applies the linear map (a b / c d) to the paragraph about its box centre: flips and turns.
    virtual bool transform(float a, float b, float c, float d, IParaUndoItem *undo = nullptr) = 0;

    // Writes this page's pending paragraph edits into its content (the same as IPage::generateContent).
    virtual bool commit() = 0;
    // Whether the paragraph has edits not yet written.
    virtual bool isModified() = 0;

protected:
    virtual ~IParagraph() = default;
};

// The paragraphs of one page. Belongs to the engine page and lives until the document closes, so paragraphs and
// pending edits survive a reload of the page.
class IParaLayout
{
public:
    // Splits the page's text into paragraphs (once: later calls keep the paragraphs and their edits). False when
    // the page cannot be read, or its content runs too long (the reading gives way to a thread waiting for the
    // engine lock, as a render does); the layout is then empty.
    virtual bool analyse(IPage *page) = 0;
    virtual int count() = 0;
    // Null out of range.
    virtual IParagraph *paragraph(int i) = 0;
    // The paragraph whose box holds point; null when none.
    virtual IParagraph *paragraphAt(const PDSDK_FloatPoint &point) = 0;
    // An empty paragraph whose box has its upper left corner at point and the given width and height; the box
    // grows with its text until it is resized. Null when the page cannot be read. Analyses the page first unless
    // analyse ran already (one that gave way is not run again: the page then has only its new paragraphs).
    virtual IParagraph *newParagraph(const PDSDK_FloatPoint &point, float width, float height) = 0;
    // Takes the paragraph out of the layout; its text leaves the page at the next write. The paragraph object stays
    // with the layout, so that undo puts the same object back. False for null or a paragraph not in the layout.
    virtual bool deleteParagraph(IParagraph *paragraph, IParaUndoItem *undo) = 0;
    // Whether a paragraph was changed, deleted or brought back since the page content was last written.
    virtual bool hasPending() const = 0;

protected:
    virtual ~IParaLayout() = default;
};

// What one edit changed, replayed by undo and redo. Kinds: 0 delete a paragraph, 1 insert, 2 remove, 3 font,
// 4 size, 5 colour, 6 bold, 7 italic, 8 underline, 9 strikeout, 10 superscript, 11 subscript, 12 normal script,
// 16 alignment, 19 replace, 20 resize. An item records one paragraph: the state before its first recorded call and
// after its last. Made by VYX_CreateParaUndoItem, freed by release (or with the engine).
class IParaUndoItem
{
public:
    virtual int kind() = 0;
    // Whether a change was recorded.
    virtual bool isEmpty() = 0;
    // Put the paragraph of layout back to the state before (undo) or after (redo) the change; a deleted
    // paragraph returns to its place in the layout. False, changing nothing, when the item recorded nothing, its
    // paragraph is gone or belongs to another layout, or the layout's page was taken out of its document (a page
    // deleted and put back by an undo is a copy with a layout of its own).
    virtual bool undo(IParaLayout *layout) = 0;
    virtual bool redo(IParaLayout *layout) = 0;
    // The same for the paragraph of a free text annotation; the annotation is updated from it.
    virtual bool undoAnnot(IAnnotation *annotation) = 0;
    virtual bool redoAnnot(IAnnotation *annotation) = 0;
    virtual void release() = 0;

protected:
    virtual ~IParaUndoItem() = default;
};

// Null for a kind not listed above.
IParaUndoItem *VYX_CreateParaUndoItem(int kind);

// The page's one layout, owned by the page; null for a null page.
IParaLayout *VYX_CreateLayout(IPage *page);
