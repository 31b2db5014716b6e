#pragma once

#include "pdfengine/ipagetext.h"
#include "enginecontext.h"

#include <vector>

namespace vyxengine {

class Page;

// Puts every line of text that holds right-to-left letters in reading order, as the page's text reads for copy and
// search: the extraction's lines that make one line on the page become one, and their letters go in the order the
// bidirectional reading gives. Other lines stay as they are.
void putInReadingOrder(fz_stext_page *text);

// Symbol fonts map their codes to the private-use characters U+F020..U+F0FF, which no other font shows (a box): c
// there as the character it stands for, by the name the font gives its glyph (gid, or -1 to find it by c), or for the
// usual bullet codes of those fonts, a bullet. Any other c, or one nothing says more about, stays as it is.
char32_t readableSymbol(fz_context *ctx, fz_font *font, int gid, char32_t c);

// Every character of text, as readableSymbol gives it.
void readableSymbols(fz_context *ctx, fz_stext_page *text);

class PageText final : public IPageText
{
public:
    explicit PageText(Page *page);

    int isParsed() override { return m_parsed ? 1 : 0; }
    bool parse() override;
    // The last parse was stopped for somebody who needed the engine: the page is not read (it is parsed again when
    // asked next), unless it was given up since.
    bool gaveWay() const;
    int countChars() override { return int(m_chars.size()); }
    int getCharIndexAtPos(float x, float y, float toleranceX, float toleranceY) override;
    int sideOfChar(int index, float x, float y) override;
    QByteArray getWordAtIndex(int index, int *first, int *last) override;
    bool getLineRange(int index, int *first, int *last) override;
    QByteArray getText(int start, int end) override;
    const char32_t *getTextInRect(const PDSDK_FloatRect &rect) override;
    const char32_t *getTextInRects(const PDSDK_FloatRect *rects, int count) override;
    int countRects(int start, int end) override;
    bool getRect(int index, PDSDK_FloatRect *rect) override;
    int findStart(const char32_t *keyword, int flags, int startIndex) override;
    int findNext() override;
    int getFoundIndex() override { return m_foundIndex; }
    int getFoundCount() override { return m_foundCount; }
    const char32_t *getContextText(int start, int around, int end) override;
    void release() override { delete this; }

    struct Char
    {
        char32_t c;
        int line;
        fz_rect box; // page space; empty for the line-break characters
    };
    // The characters of a structured text page, toPage taking MuPDF's page space to the page's. Reads no more than
    // the metrics of the text's fonts, so any thread may run it, with its own context, on a text it owns.
    static void appendChars(fz_context *ctx, const fz_stext_page *text, fz_matrix toPage, std::vector<Char> *chars);
    // Takes characters read elsewhere (another thread, a kept copy) as the parsed text.
    void adopt(std::vector<Char> chars);
    const std::vector<Char> &chars() const { return m_chars; }

private:

    bool isBreak(int i) const { return m_chars[size_t(i)].line < 0; }
    int matchAt(int pos) const;
    bool joinsPrevious(int at) const;
    bool onOneLine(int before, int after) const;
    bool isWordChar(int i) const;
    bool outsideShown(int pos, int length) const;

    Page *m_page;
    bool m_parsed = false;
    std::vector<Char> m_chars;
    std::vector<fz_rect> m_rects;
    std::u32string m_keyword;
    int m_findFlags = 0;
    int m_findPos = 0;
    fz_rect m_shown = fz_infinite_rect; // the page's shown box when the search started
    int m_foundIndex = -1;
    int m_foundCount = 0;
    std::u32string m_context;
    std::u32string m_rectText;
};

// The letters of one line in reading order: a line with right-to-left letters goes by their places along the line
// (along) and the bidirectional reading; a letter with an empty box goes with the glyph before it. Other lines stay
// as they are.
void toReadingOrder(std::vector<PageText::Char> *line, const std::vector<float> &along);

// Whether c is a letter written from the right (Hebrew, Arabic and the like).
bool isRightToLeftLetter(char32_t c);

// Where each of a line's characters stands after the bidirectional run reversal, given their levels in the order
// they stand: from the highest level down to the lowest odd one, every run at or above it is turned round. The same
// reversal takes a line's display order to its reading order and back.
std::vector<int> reversedRuns(const std::vector<int> &levels);

} // namespace vyxengine
