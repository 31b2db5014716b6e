#pragma once

#include "pdfengine/iparagraph.h"
#include "holders.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyxengine {

struct DocCore;
class Page;
class ParaLayout;
struct PageDrawing;

// An embedded font of the page that can write text again: each character it has a code for (one that reads back as
// the character) and a glyph for is written with it, through the page's own font dictionary.
class OwnFont
{
public:
    OwnFont(pdf_font_desc *desc, pdf_obj *obj, int codeBytes);

    // The code of c with a glyph; -1 when the font has none. The code is also the font's CID.
    int codeFor(char32_t c);
    // The code of a glyph that reads back as all of text (a ligature's, "fi"); -1 when the font has none.
    int codeFor(const std::u32string &text);
    // The code that draws glyph gid (the first, if several do); -1 when none does.
    int codeOfGlyph(int gid);
    pdf_font_desc *desc() const { return m_desc.get(); }
    pdf_obj *obj() const { return m_obj.get(); }
    int codeBytes() const { return m_codeBytes; }

private:
    FontDescHolder m_desc;
    ObjHolder m_obj;
    int m_codeBytes;
    bool m_mapped = false;
    std::unordered_map<char32_t, int> m_codes;
    std::map<std::u32string, int> m_ligatures; // codes that read back as several characters
    std::unordered_map<int, int> m_glyphCodes; // filled at the first codeOfGlyph
    bool m_glyphsMapped = false;
    void map();
};

// The system face that stands in for a page's font (PostScript name without a subset tag, its family and style) in
// a style: the same font when the system has it and the style is its own, for a TeX font the Latin Modern face of
// its shape and size, else the family's by weight and slant (byFamily). No file when fontconfig has none.
struct StandInFile
{
    std::string file;
    int index = 0;
    bool byFamily = false;
};
StandInFile standInFile(const QByteArray &psName, const QByteArray &family, bool fontBold, bool fontItalic, bool bold,
                        bool italic);
// The same for a font known by its name alone, family and style read from the name.
StandInFile standInFile(const QByteArray &psName, bool bold, bool italic);

class ParaFont final : public IParaFont
{
public:
    std::u32string getName() override { return name; }

    FontHolder font; // the face the text was read with, or a system face for typed text
    std::u32string name;
    QByteArray family; // for the system face that writes it
    bool bold = false;
    bool italic = false;
    // The page's font the text was read with, when it can write text (embedded, or a simple font the page only
    // names, such as Helvetica); shared by the layout's paragraphs.
    std::shared_ptr<OwnFont> own;
    bool fromPage = false; // read from the page, not a system family picked for typed text
};

// How a character is written: with the run's own font (by code), or with its face embedded as a CID font (by glyph
// id), a subset of the glyphs the document's edits wrote with it; a face that cannot be cut down (a Type 1 font)
// writes the Latin characters as a simple font (by code). Simple fonts embed the face whole, and the glyph names of
// MuPDF's simple encodings other than Latin are not the names an OpenType face's glyphs have, so that readers
// finding glyphs by name (Poppler's) would draw none.
enum WriteKind { WriteCid = 0, WriteLatin = 1, WriteOwn = 2 };

// One character of a paragraph, in page space (y up).
struct ParaChar
{
    char32_t c = 0;
    int font = 0; // index into the paragraph's fonts
    float size = 12.0f;
    float hscale = 1.0f; // horizontal scaling (Tz / 100) as read: the glyph's width to its size
    quint32 colour = 0xFF000000u;
    int style = 0; // bit 1 bold, bit 2 italic
    int decoration = 0;
    int script = 0;
    int align = 0; // of the line (between line feeds) it belongs to
    int line = 0;
    float x0 = 0.0f;
    float x1 = 0.0f;
    fz_font *face = nullptr; // the face that writes it (borrowed from the layout); null until laid out
    int gid = 0;
    int writeKind = WriteCid;
    int code = -1;       // for a simple font or the run's own font
    // The glyph of its font the page drew it with, for a character read with no Unicode (U+FFFD): its code is what
    // writes it again. -1 for any other.
    int readGid = -1;
    bool hidden = false; // read from invisible text (render mode 3, as OCR text is): written so again
    bool substitute = false; // its font is the page's, but another face writes it
    bool unwritable = false; // as laid out: no face has a glyph for it, so a write would leave it out
    // Where the page has it (x0, x1 and dy as read or last written): kept while its line is laid out again.
    bool placed = false;
    int seq = -1; // its place in the text as read or last written; -1 for typed text
    float ox0 = 0.0f;
    float ox1 = 0.0f;
    float dy = 0.0f; // its origin off the line's baseline (the raised A of a logo)
    // Its glyph's advance as written (as last laid out): a glyph kept where it was read (squeezed or stretched
    // text, as OCR sets each word to its box) can take more or less room than that.
    float advance = 0.0f;
    // A hyphen read at the end of a line that only breaks a word there (see ParaLayout::analyse), and the first
    // letter of that word's rest on the next line: the hyphen goes once the two stand side by side on one line.
    bool softHyphen = false;
    bool wordRest = false;
    // Read as one glyph with the letters after it (a ligature's "f" of "fi"), and as one of those letters: the
    // glyph's further letters come with no width of their own. While they follow it as read and in its format,
    // the glyph is written again (as laid out, inLigature: the letter has no glyph of its own); else each letter
    // is written and placed by its own glyph.
    bool ligatureStart = false;
    bool ligatureRest = false;
    bool inLigature = false;
    // Its direction level as laid out: odd for right-to-left text (Arabic, Hebrew), which a line shows from the right.
    int level = 0;
};

struct ParaLine
{
    float baseline = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;      // as read: where an edited line starts
    float right = 0.0f;     // as read
    float start = 0.0f;     // as read, kept when the line is aligned again (a first line's indent)
    bool justified = false; // as read: ends at the box's right edge and is followed by another line
};

// A glyph of the page content that the paragraph stands for, in page space: exactly these go when it is written.
struct ParaGlyph
{
    char32_t c = 0;
    float x = 0.0f;
    float y = 0.0f;
    int line = -1; // of its paragraph
};

// Glyph origins on a grid of whole points: which glyphs of the page content a change takes out.
struct GlyphGrid
{
    std::unordered_multimap<quint64, ParaGlyph> cells;
    // The cell of a coordinate. Clamped far beyond any page, so that the conversion is defined for every float (NaN
    // included) and a cell's neighbours are ints too.
    static int cell(float v)
    {
        constexpr float kLimit = float(1 << 30);
        if (!(v > -kLimit))
            return -(1 << 30);
        return v < kLimit ? int(std::floor(v)) : 1 << 30;
    }
    // Packed as unsigned bits: cells left of or below the origin are negative, and shifting those is undefined.
    static quint64 key(int x, int y) { return (quint64(quint32(x)) << 32) | quint32(y); }
    void add(const ParaGlyph &g) { cells.emplace(key(cell(g.x), cell(g.y)), g); }
    bool empty() const { return cells.empty(); }
    // Whether a glyph of c has its origin at x, y (page space); U+FFFD on either side stands for any character, and
    // a ligature's presentation form for its first letter (the glyph is recorded as its letters).
    bool contains(int c, float x, float y) const;
};

// Whether two glyph boxes (page space) overlap as ink would: by more than a hair across and by more than a
// third of the lower one's height. MuPDF's boxes run from the font's ascender to its descender, so the lines of
// set text (TeX's, say) overlap a little without their ink touching.
inline bool glyphsMeet(const fz_rect &a, const fz_rect &b)
{
    const float across = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const float down = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return across > 0.5f && down > std::min(a.y1 - a.y0, b.y1 - b.y0) / 3.0f;
}

// What a change of paragraphs takes out of the page's drawing: their recorded glyphs and bars, page space.
struct DropSet
{
    GlyphGrid grid;
    std::vector<fz_rect> bars;
    // Whether an image drawn over rect (page space) is one of the bars.
    bool isBar(const fz_rect &rect) const;
};

// An underline or strikeout bar in the paragraph's own space.
struct DecorationBar
{
    fz_rect rect;
    quint32 colour = 0xFF000000u;
};

// The resource name of the image mask that draws decoration bars.
constexpr const char *kBarName = "VyxBar";
// The narrowest column (points) a paragraph that grows with its text keeps to before it takes the page's width.
constexpr float kLeastColumn = 72.0f;

// What undo and redo put back: everything of a paragraph but the glyphs its page content holds now.
struct ParaState
{
    std::vector<ParaChar> chars;
    std::vector<ParaLine> lines;
    fz_rect box = fz_empty_rect;
    fz_matrix matrix = fz_identity;
    float lineGap = 0.0f;
    float emptyHeight = 0.0f;
    int align = 0;
    float autoWidth = 0.0f;
    bool deleted = false;
    bool laidOut = false;
    bool free = true;
    bool reflowed = false;
    bool overlaps = false;
    std::vector<char> dirty;
    bool modified = false;
    int written = 0; // the paragraph's write count when the state was taken
    int caret = 0;
    int caretFirst = 0;
    int caretLast = 0;
};

// How far a super- or subscript character sits off the baseline.
float scriptRise(const ParaChar &ch);

class Paragraph final : public IParagraph
{
public:
    explicit Paragraph(ParaLayout *layout) : m_layout(layout), m_life(std::make_shared<int>(0)) {}

    bool getBox(PDSDK_FloatBox *box) override;
    std::u32string getText(int first, int last) override;
    int charCount() override { return int(m_chars.size()) + 1; }
    int hitTest(const PDSDK_FloatPoint &point) override;
    bool getCaretPoints(int index, PDSDK_FloatPoint *top, PDSDK_FloatPoint *bottom) override;
    int moveCaret(int index, int direction) override;
    int getCaret() override { return m_caret; }
    void getCaretRange(int *first, int *last) override;
    int selectionBoxCount(int first, int last) override;
    bool selectionBox(int i, PDSDK_FloatBox *box) override;
    bool insertText(int index, int font, quint32 colour, const char *utf8, int style, float size, int decoration,
                    int script, IParaUndoItem *undo) override;
    bool insertWideText(int index, int font, quint32 colour, const char32_t *text, int style, float size,
                        int decoration, int script, IParaUndoItem *undo) override;
    bool deleteText(int first, int last, IParaUndoItem *undo) override;
    bool backspace(int index, IParaUndoItem *undo) override;
    bool replaceText(int first, int last, const char32_t *text, int *out, IParaUndoItem *undo) override;
    bool setFontColor(int first, int last, quint32 colour, IParaUndoItem *undo) override;
    bool setFont(int first, int last, int font, IParaUndoItem *undo) override;
    bool setFontSize(int first, int last, float size, IParaUndoItem *undo) override;
    bool setBold(int first, int last, IParaUndoItem *undo) override;
    bool setItalic(int first, int last, IParaUndoItem *undo) override;
    bool setUnderline(int first, int last, IParaUndoItem *undo) override;
    bool setStrikeout(int first, int last, IParaUndoItem *undo) override;
    bool setScript(int first, int last, int script, IParaUndoItem *undo) override;
    bool setAlign(int first, int last, int align, IParaUndoItem *undo) override;
    int getAlignRangeEnd(int index) override;
    float getFormatValueA(int index) override;
    float getFormatValueB(int index) override;
    bool move(float dx, float dy, IParaUndoItem *undo) override;
    bool resize(int side, float offset, IParaUndoItem *undo) override;
    bool transform(float a, float b, float c, float d, IParaUndoItem *undo) override;
    bool isBold(int index) override;
    bool isItalic(int index) override;
    bool isUnderline(int index) override;
    bool isStrikeout(int index) override;
    bool isSuperScript(int index) override;
    bool isSubScript(int index) override;
    float getFontSize(int index) override;
    quint32 getFontColor(int index) override;
    int getAlign(int index) override;
    IParaFont *getFont(int index) override;
    std::u32string getSubstituteName(int first, int last) override;
    bool setEmptyFormat(const char *utf8Family, float size, quint32 colour) override;
    bool overlapsText() override { return m_overlaps; }
    bool refusedForSpace() override { return m_refused; }
    bool refusedOnLine() override { return m_refused && m_refusedOnLine; }
    std::u32string refusedCharacters() override { return m_refusedChars; }
    bool commit() override;
    bool isModified() override { return m_modified; }

    // Filled by the layout's analysis.
    std::vector<std::unique_ptr<ParaFont>> fonts;
    std::vector<ParaChar> &charList() { return m_chars; }
    std::vector<ParaLine> &lines() { return m_lines; }
    std::vector<ParaGlyph> &glyphs() { return m_glyphs; }
    std::vector<fz_rect> &bars() { return m_bars; }
    // One bar per run of a line with the same decoration, colour and size.
    std::vector<DecorationBar> decorationBars() const;
    // The bars of the page content that the paragraph stands for, page space: exactly these go when it is written.
    const std::vector<fz_rect> &writtenBars() const { return m_bars; }
    // The box in the paragraph's own space (before its matrix).
    fz_rect &box() { return m_box; }
    // The paragraph's own space to page space.
    const fz_matrix &matrix() const { return m_matrix; }
    bool contains(const PDSDK_FloatPoint &point) const;
    bool isDeleted() const { return m_deleted; }
    void setDeleted(bool deleted);
    // matrix: the new paragraph's own space to page space.
    void makeNew(float width, float height, const fz_matrix &matrix);
    ParaState state() const;
    void restoreCaret(int caret, int first, int last);
    void restore(const ParaState &state);
    std::weak_ptr<int> life() const { return m_life; }
    // Lays the text out when it has not been since it was read (only laid-out text can be written).
    bool ensureLaidOut();
    float &lineGap() { return m_lineGap; }
    bool isHidden(const ParaChar &ch) const { return ch.hidden; }
    // After a write: the glyphs just written are the ones the paragraph now stands for.
    void written();
    // Before a write that keeps the lines above the edited ones: a kept line that starts elsewhere than the first
    // line written below it (a first line's indent) is written again too. A text object that starts a line
    // elsewhere than the line before it began is read as a paragraph of its own.
    void writeWithLinesAbove();
    // Whether the next write keeps some lines in the page content as they are and writes others again; above:
    // whether every kept line stands above every written one.
    bool keepsSomeLines(bool *above) const;
    // Before a write: the kept lines are written again too.
    void writeWhole() { markAllDirty(); }
    // Text read from the page keeps its place: an edit lays out and writes again only the lines it touches.
    // Paragraphs typed anew, resized or broken into other lines are laid out whole.
    // running: its lines were broken where the next word did not fit, so they may flow on after an edit.
    void keepReadLayout(bool running)
    {
        m_free = false;
        m_reflowed = running;
    }
    // Whether the line is written again at the next write.
    bool lineDirty(int line) const
    {
        return m_free || m_deleted || (line >= 0 && size_t(line) < m_dirty.size() && m_dirty[size_t(line)]);
    }
    // The boxes of the characters that draw ink (hiddenOnly: of the invisible ones), page space: x as laid out, y
    // the line's.
    std::vector<fz_rect> glyphBoxes(bool hiddenOnly = false) const;
    // The same characters' em boxes at their own sizes about their line's baseline (the line's box keeps the
    // height it was read with, also when its text is made larger), page space; lines: each box's line.
    std::vector<fz_rect> sizedGlyphBoxes(std::vector<int> *lines) const;
    // Each row's ink as one box, from its first glyph to its last (lines side by side are one row), page space.
    std::vector<fz_rect> lineBoxes() const;
    // The recorded glyphs the next write takes out of the page: those of the lines written again.
    std::vector<ParaGlyph> droppedGlyphs() const;
    int fontForMapperIndex(int mapperIndex);
    // font, when it has an embedded font of the page and is of the mapper's family; else -1.
    int sameFamilyOwnFont(int font, int mapperIndex);
    bool seenFormat(ParaChar &format, int mapperIndex);
    // The paragraph's font of a family (regular), added when it has none yet; -1 when no face can be found.
    int fontForFamily(const QByteArray &family);
    // A free text's paragraph: the box becomes area, in the space that matrix maps to page space (the text keeps
    // its formats), and the text is laid out again.
    void placeIn(const fz_rect &area, const fz_matrix &matrix);
    // The alignment of text typed into the paragraph while it is empty.
    void setEmptyAlign(int align) { m_align = align; }
    // The font, size and colour of the paragraph while it is empty (a free text's, from its default appearance):
    // what its caret shows and text typed into it takes. Given once, it follows the first character of the text
    // an edit takes out whole.
    void setEmptyFormat(int font, float size, quint32 colour);
    // Null while the paragraph has text, or when it was given no empty format.
    const ParaChar *emptyFormat() const { return m_chars.empty() && m_hasEmptyFormat ? &m_emptyFormat : nullptr; }
    // The paragraph's text and bars as they will be written, page space (made once per change; borrowed); null
    // when it cannot be drawn.
    fz_display_list *drawing();
    // Its drawing is out of date: every change calls this.
    void changed();

private:
    // Runs change (returning whether it changed anything) and records the change into undo. A change that leaves
    // a line with no room for its text is taken back and refused (see refusedOnLine), as is one that added text
    // with characters no face has a glyph for (the change names them with refuseUnwritable; see
    // refusedCharacters); guarded: so is one whose text newly reaches into other text or an image of the page
    // (see refusedForSpace), with NewLines only when the change gave the paragraph more lines, with Sized when its
    // glyphs at their sizes newly reach into other text or into the paragraph's other lines (a larger size on
    // lines that keep their places).
    enum Guard { Unguarded, Guarded, NewLines, Sized };
    template <typename Change> bool recorded(IParaUndoItem *undo, Guard guard, Change change);
    template <typename Change> bool recorded(IParaUndoItem *undo, bool guarded, Change change)
    {
        return recorded(undo, guarded ? Guarded : Unguarded, change);
    }
    template <typename Change> bool recorded(IParaUndoItem *undo, Change change)
    {
        return recorded(undo, Unguarded, change);
    }
    // Every edit starts by forgetting why the one before was refused, also when it fails on its arguments.
    void clearRefusal();
    // Adds the characters of first .. last - 1 that layout found no face for to the refused ones.
    void refuseUnwritable(int first, int last);
    // Sets or clears a style bit over first .. last - 1 (cleared when all have it); which: 0 style, 1 decoration.
    bool toggle(int first, int last, int which, int bit, IParaUndoItem *undo);
    template <typename Apply>
    bool format(int first, int last, IParaUndoItem *undo, Apply apply, Guard guard = Unguarded);
    fz_point toPage(float x, float y) const { return fz_transform_point_xy(x, y, m_matrix); }
    // The character whose format the caret position index shows; -1 when there is none.
    int formatChar(int index) const;
    // That character's format, or the empty paragraph's; null when there is none.
    const ParaChar *formatAt(int index) const;
    // The format (and line) text typed at index takes.
    ParaChar typedFormat(int index) const;
    bool validCaret(int index) const { return index >= 0 && index <= int(m_chars.size()); }
    // reflow: the edit changes how the text breaks into lines, so the whole paragraph is laid out again; joinAt:
    // where it joined lines (see resetFrom), by default at last; removedFrom: for text taken out, the first line
    // set again (-1: the first line of the characters around the edit).
    static constexpr int kJoinAtLast = -3;
    void edited(int first, int last, bool reflow = false, int joinAt = kJoinAtLast, int removedFrom = -1);
    // Marks are never dropped before the next write: a line an edit took away still has its glyphs in the page
    // content, and only its mark takes them out. All of them: also the lines the recorded glyphs name, which a
    // state put back by undo after a write may no longer have.
    void markAllDirty()
    {
        size_t count = std::max(m_dirty.size(), m_lines.size());
        for (const ParaGlyph &g : m_glyphs)
            count = std::max(count, size_t(std::max(g.line + 1, 0)));
        m_dirty.assign(count, 1);
    }
    void coverLines(size_t count = 0) { m_dirty.resize(std::max({m_dirty.size(), m_lines.size(), count}), 0); }
    bool layoutText();
    // Keeps the ligatures read from the page whose letters still follow each other in one format and that the
    // run's own font has a glyph for: the first letter takes that glyph and its advance, the others none. The
    // letters of one that cannot be kept are placed by their own advances.
    void layoutLigatures(std::vector<float> &advances);
    // Shows the right-to-left runs of lines laid out as they read from the right; with readLines, only the page's
    // lines written again, from where they stood.
    void placeRightToLeft(bool readLines);
    // Places the characters of the lines written again from where the page has them; the rest stay.
    void placeDirtyLines(const std::vector<float> &advances);
    // Sets the lines from line on again (a line feed, lines joined, a narrower box) and keeps the lines above as
    // they are: the lines keep their breaks but at line feeds and at joinAt (the caret where lines were joined;
    // -1 for none; -2: a narrower box, running text flows again), a line past the box wraps at its last space that
    // fits, and every line below moves by whole steps of the paragraph's leading. Characters keep their places and gaps
    // along their lines; a line that starts anew (after a line feed or a wrap) starts at the box's left edge.
    void resetFrom(int line, int joinAt, const std::vector<float> &advances);
    // Aligns again the lines holding first .. last - 1 (their characters' alignment): a line that does not move
    // keeps its places; one that leaves justification takes its spaces' own widths.
    void realign(int first, int last, const std::vector<float> &advances);
    // Spreads the spaces of the line holding first .. end - 1 so that it ends at right.
    void justify(int first, int end, float right);
    // Moves first .. end - 1 along their line, each space in gaps (ascending) widened by each.
    void spreadGaps(int first, int end, const std::vector<int> &gaps, float each);
    // Whether the character at i is a hyphen that breaks a word, with the word's rest right after it.
    bool breaksWord(int i) const
    {
        return i >= 0 && size_t(i) + 1 < m_chars.size() && m_chars[size_t(i)].softHyphen &&
               m_chars[size_t(i) + 1].wordRest;
    }
    // Takes out such hyphens at the indices (ascending), their words now whole on a line; widths, when given, runs
    // along the characters and loses their entries too. The caret and the selection keep their places in the text.
    void dropJoinedHyphens(const std::vector<int> &at, std::vector<float> *widths);
    // A line grown past the box's right edge: lays the lines from it on out again within the box, moving them
    // down only where that leaves the next block below alone. False (nothing changed) when it cannot.
    bool reflowFrom(int line, const std::vector<float> &advances);
    // Whether the character at i is a space that is no word space: it keeps its width and takes no stretch, and no
    // line breaks there. Such are a space narrower than any word space (under a sixth of the larger neighbour's em)
    // between letters that were neighbours on one line, which belongs to the word (a subscript set close after its
    // letter, read with a space), and a list label's gap (see labelGap).
    bool fixedSpace(int i) const;
    // Whether the character at i is the space that sets a list item's label (a bullet, "1.", "(a)") at the start of
    // its line apart from the item's text, as read: wider than a word space.
    bool labelGap(int i) const;
    // Moves the characters first .. end - 1 of one line closer, so that the line ends at limit instead of right:
    // spaces down to a fifth of an em, letters by up to a twentieth of an em each. Where the line ends now; right
    // (nothing moved) when that is not enough.
    float tighten(int first, int end, float right, float limit);
    // Breaks the line holding first .. end - 1 after its last spaces that fit the box, its parts on lines of their
    // own at its start, moving the lines after it down only into free space; the other lines keep their breaks.
    // False (nothing changed) when it cannot.
    bool wrapLine(int line, int first, int end);
    // The x a line may reach short of another line of the paragraph beside it (starting where it ended as read,
    // sharing some of its height, holding text yet); +infinity when there is none.
    float lineBeside(int line) const;
    // Where text wrapped from the line (as it stands) goes on, x in the paragraph's own space: the left of the
    // line below a paragraph's or an item's first line (a hanging indent's text column), for an item's only line
    // where its text starts after the label, else the line's own.
    float wrapLeft(int line) const;
    // Whether lines a and b stand on one baseline: pieces of one line of the page, or a table row's cells.
    bool sameBaseline(int a, int b) const
    {
        return std::fabs(m_lines[size_t(a)].baseline - m_lines[size_t(b)].baseline) < 0.5f;
    }
    // Whether the characters at i and i + 1 stood side by side on one line as read.
    bool readSideBySide(int i) const
    {
        const ParaChar &a = m_chars[size_t(i)];
        const ParaChar &b = m_chars[size_t(i + 1)];
        return a.placed && b.placed && a.seq >= 0 && b.seq == a.seq + 1 && a.line == b.line;
    }
    // Whether the character at i, first on its line, started that line as read or last written: what comes
    // before it in the text was before it in the file. A line's first character keeps its place; the rest of a
    // line whose start went starts at the line's left edge.
    bool startsReadLine(int i) const
    {
        const int seq = m_chars[size_t(i)].seq;
        return i == 0 ? seq == 0 : seq >= 0 && m_chars[size_t(i - 1)].seq == seq - 1;
    }
    int lineStart(int line) const;
    int lineEnd(int line) const;
    // The line text typed at index goes on instead of the line of the character before: the next piece of that
    // line of the page (a heading's title after its number, parted from it by a kern; a row's next cell), when all
    // its text went and index stands right after the break that parts them (as read). -1 when there is none.
    int emptiedPieceAt(int index) const;
    int caretOnLine(int line, float x) const;

    ParaLayout *m_layout;
    std::shared_ptr<int> m_life; // undo items hold it weakly
    std::vector<ParaChar> m_chars;
    std::vector<ParaLine> m_lines;
    std::vector<ParaGlyph> m_glyphs;
    std::vector<fz_rect> m_bars;
    std::vector<fz_rect> m_selection;
    ListHolder m_drawing;
    fz_rect m_box = fz_empty_rect;
    fz_matrix m_matrix = fz_identity;
    float m_lineGap = 0.0f;
    float m_emptyHeight = 0.0f; // a new paragraph's height while it has no text
    int m_align = 0;            // for text typed into an empty paragraph
    ParaChar m_emptyFormat;     // see setEmptyFormat
    bool m_hasEmptyFormat = false;
    float m_autoWidth = 0.0f;   // > 0: the box grows with its text from this width until it is resized
    bool m_deleted = false;
    bool m_modified = false;
    int m_written = 0;
    bool m_laidOut = false;
    bool m_free = true;        // laid out whole (see keepReadLayout)
    bool m_reflowed = false;   // running text (see keepReadLayout), or run on past an edit once: it flows on
    bool m_overlaps = false;   // the last layout put text over another paragraph (see overlapsText)
    std::vector<char> m_dirty; // per line, while not free: written again at the next write
    // Pending for the next layout while not free: set again from this line on (resetFrom), or align again.
    int m_resetFrom = -1;
    int m_joinAt = -1;
    bool m_flowPending = false; // and running text flows again from that line (see reflowFrom)
    int m_realignFirst = -1;
    int m_realignLast = -1;
    bool m_refused = false; // see refusedForSpace
    bool m_refusedOnLine = false;
    std::u32string m_refusedChars; // see refusedCharacters
    bool m_lineFull = false; // the last layout found no room for a dirty line (see placeDirtyLines)
    int m_caret = 0;
    int m_caretFirst = 0;
    int m_caretLast = 0;
};

class ParaUndoItem final : public IParaUndoItem
{
public:
    explicit ParaUndoItem(int kind) : m_kind(kind) {}
    int kind() override { return m_kind; }
    bool isEmpty() override { return !m_paragraph; }
    bool undo(IParaLayout *layout) override { return replay(layout, true); }
    bool redo(IParaLayout *layout) override { return replay(layout, false); }
    bool undoAnnot(IAnnotation *annotation) override;
    bool redoAnnot(IAnnotation *annotation) override;
    void release() override;

    // The first record of an item keeps its state before; every record replaces the state after. Records of
    // another paragraph than the first are ignored.
    void record(Paragraph *paragraph, ParaState before, int placeBefore, ParaState after, int placeAfter);

    // Puts the recorded paragraph back to its state before (back) or after the change; false when it is gone.
    bool apply(bool back);
    Paragraph *paragraph() const { return m_life.expired() ? nullptr : m_paragraph; }

private:
    bool replay(IParaLayout *layout, bool back);

    int m_kind;
    Paragraph *m_paragraph = nullptr;
    std::weak_ptr<int> m_life;
    ParaState m_before;
    ParaState m_after;
    int m_placeBefore = -1;
    int m_placeAfter = -1;
};

// Adds one ExtGState per alpha to the resources (may throw).
void addAlphaStates(fz_context *ctx, pdf_document *doc, pdf_obj *res, const std::map<int, QByteArray> &alphaStates);

// Frees the undo items nobody released; when the engine shuts down.
void releaseParaUndoItems();

// Resource names of what paragraphs are written with: fonts by face, ExtGStates by alpha.
struct WriteNames
{
    std::map<std::pair<fz_font *, int>, QByteArray> fonts; // by face and WriteKind
    std::map<QByteArray, pdf_obj *> resources; // font resource name to the embedded font (borrowed)
    std::map<int, QByteArray> alphaStates;
    bool usesBar = false; // the decoration bar image is drawn
};

// Adds the document's decoration bar image to the resources (may throw).
void addBar(fz_context *ctx, pdf_document *doc, DocCore *core, pdf_obj *res);

class ParaLayout final : public IParaLayout
{
public:
    explicit ParaLayout(Page *page) : m_page(page) {}

    bool analyse(IPage *page) override;
    int count() override { return int(m_order.size()); }
    IParagraph *paragraph(int i) override;
    IParagraph *paragraphAt(const PDSDK_FloatPoint &point) override;
    IParagraph *newParagraph(const PDSDK_FloatPoint &point, float width, float height) override;
    bool deleteParagraph(IParagraph *paragraph, IParaUndoItem *undo) override;

    Page *page() const { return m_page; }
    bool owns(const Paragraph *paragraph) const;
    // Whether the layout's page is still one of its document's pages: a page taken out (deleted, even when an
    // undo puts a copy of it back) keeps its layout, but nothing done there shows any more.
    bool inDocument() const;
    // The paragraph of the free text annotation obj; null when none was made.
    Paragraph *annotParagraph(pdf_obj *obj) const;
    Paragraph *addAnnotParagraph(pdf_obj *obj, std::unique_ptr<Paragraph> paragraph);
    // A deleted paragraph comes back at place (clamped), or goes; where it stands in the layout's order now.
    void show(Paragraph *paragraph, bool visible, int place);
    int placeOf(const Paragraph *paragraph) const;
    // Writes every changed paragraph into the page content: one filter of the content drops their recorded
    // glyphs, then their text is appended. True when nothing was pending or all was written.
    bool commit();
    bool hasPending() const override;
    // Called by a paragraph on every change.
    void paragraphChanged();
    // Adds the changed paragraphs to drawing: their recorded glyphs and bars to drop, their own lists to draw.
    void addChanges(PageDrawing *drawing);
    // Embeds the faces of the paragraphs' text (once per document) and names each; names taken in existing (a
    // font dictionary) are skipped. False when a face cannot be embedded.
    bool embedFaces(const std::vector<Paragraph *> &paragraphs, pdf_obj *existing, WriteNames *names);
    // The content that draws the paragraph, "q ... Q", with the names of embedFaces (alpha states are added).
    QByteArray paragraphContent(Paragraph *paragraph, WriteNames *names);
    // A system face for family and style, loaded once; null when fontconfig has none.
    fz_font *systemFace(const QByteArray &family, bool bold, bool italic);
    // The face that writes font's characters in a style when the page's font cannot: the same font by PostScript
    // name when the system has it, for a TeX font the Latin Modern face of its shape and size, else the family's
    // by weight and slant. Loaded once; null when fontconfig has none.
    fz_font *substituteFace(const ParaFont &font, bool bold, bool italic);
    // The lowest y (page space, y up) the paragraph's text may reach without touching a line of text or an image
    // below it that shares some of its width (a line from its first glyph to its last: the gap in a row of a
    // table of contents is not free); -infinity when there is none.
    float floorBelow(const Paragraph *paragraph) const;
    // A system face that has a glyph for c; null when none.
    fz_font *faceForChar(char32_t c);
    // The rightmost x (the paragraph's own space) the paragraph's line may reach without touching a glyph beside
    // it (one starting right of where the line ended as read, sharing some of its height), an image beside it, or
    // leaving the page's text area (see textRight); +infinity for turned text.
    float roomRight(const Paragraph *paragraph, int line) const;
    // The rightmost x (the paragraph's own space) the paragraph's line may reach short of a vertical rule the page
    // draws right of it (a table's cell border), even inside the paragraph's own box (a row of cells is one
    // paragraph); +infinity when none stands there, and for turned text.
    float ruleRight(const Paragraph *paragraph, int line) const;
    // The right edge (page space) of the page's text area for a line (page space): where its text column ends
    // when the lines show one (see findColumnRight), else the crop box's right edge less the page's left text
    // margin, so that text grown right keeps the page's margins; the crop box's edge on a page without text. A
    // line within a column of several stops at that column's edge.
    float textRight(const fz_rect &line) const;
    // The rightmost x (the paragraph's own space) the lines of a paragraph that grows with its text may reach
    // before they wrap: the page's text area (see textRight) when the paragraph starts well inside it, else the
    // crop box's edge, along the text's own direction on a turned page; +infinity when the page has no box.
    // lineHeight: the height of the paragraph's first line.
    float growRight(const Paragraph *paragraph, float lineHeight) const;
    // The crop box in the paragraph's own space; empty when the page has no box.
    fz_rect pageArea(const Paragraph *paragraph) const;
    // Whether area (page space) reaches into a glyph of another paragraph.
    bool meetsOther(const Paragraph *paragraph, const fz_rect &area) const;
    // The glyph boxes of every other paragraph of the layout, page space (see Paragraph::glyphBoxes).
    std::vector<fz_rect> otherGlyphBoxes(const Paragraph *paragraph) const;
    // The bounds of the images the page's own content draws, page space; the decoration bars of written
    // paragraphs are no images of the page.
    std::vector<fz_rect> imageBoxes() const;
    // What an edit of paragraph must not newly reach, and what stops its lines growing right: the other
    // paragraphs' glyphs, and for a paragraph of the page its images.
    std::vector<fz_rect> obstaclesFor(const Paragraph *paragraph) const;

private:
    // The face at index of the font file at path, when MuPDF can write with it; null otherwise. Loaded once per
    // layout, and once per document (shared by its layouts).
    fz_font *loadFace(const std::string &path, int index);
    // Marks the hyphens among those read at line ends that break a word there (see ParaChar::softHyphen).
    void markBrokenWords(const std::vector<std::pair<Paragraph *, size_t>> &lineEndHyphens);
    // Finds the embedded fonts of the page's resources (and its forms') that drew the faces used, and can write.
    void findOwnFonts(const std::set<fz_font *> &used);
    std::string faceKey(fz_font *face) const;
    // The right edge of the page's text column as read: where three lines or more end within a point of each
    // other, with no line passing it by more than two; none when the page shows no such edge. The margins of a
    // page may differ: its left one tells nothing of its right one. Also the column edges inside the page: where
    // three justified lines or more one above the other end so, with no line crossing that x between them, and
    // where running text, justified or ragged, has a column of three lines or more beside it.
    void findColumnRight();
    // Page space: the left edge, less a small clearance, of the nearest rule right of line (page space) that stands
    // beside most of its height; +infinity when none (and for paragraphs not of the page).
    float ruleBeside(const Paragraph *paragraph, const fz_rect &line) const;
    // A line of paragraph as it stands, page space, and the paragraph's matrix; false for turned text and lines
    // not in the paragraph.
    bool lineOnPage(const Paragraph *paragraph, int line, fz_rect *rect, fz_matrix *matrix) const;

    Page *m_page;
    bool m_analysed = false;
    // An analysis ran, whether or not it read the page.
    bool m_analyseTried = false;
    float m_textLeft = INFINITY; // the leftmost glyph's left edge as read, page space
    float m_columnRight = INFINITY; // see findColumnRight, page space
    // The columns inside the page (see findColumnRight), page space: the height their lines fill, x1 their edge.
    std::vector<fz_rect> m_columnEdges;
    std::vector<fz_rect> m_rules; // the vertical rules the page's content draws, page space
    std::vector<std::unique_ptr<Paragraph>> m_paragraphs;              // every paragraph ever made, deleted ones too
    std::vector<Paragraph *> m_order;                                  // the paragraphs in the layout
    std::map<pdf_obj *, std::unique_ptr<Paragraph>> m_annotParagraphs; // free texts\' paragraphs, by annotation
    std::map<std::string, FontHolder> m_faces;                         // by file and index
    std::map<std::string, fz_font *> m_styleFaces;                     // by family and style
    std::map<char32_t, fz_font *> m_charFaces;
    std::map<fz_font *, std::shared_ptr<OwnFont>> m_ownFonts; // by the face text of the page was read with
};

} // namespace vyxengine
