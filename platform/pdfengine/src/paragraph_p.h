#pragma once

#include "pdfengine/iparagraph.h"
#include "holders.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyxengine {

class Page;
class ParaLayout;

class ParaFont final : public IParaFont
{
public:
    std::u32string getName() override { return name; }

    FontHolder font; // the face the text was read with, or a system face for typed text
    std::u32string name;
    QByteArray family; // for the system face that writes it
    bool bold = false;
    bool italic = false;
};

// One character of a paragraph, in page space (y up).
struct ParaChar
{
    char32_t c = 0;
    int font = 0; // index into the paragraph's fonts
    float size = 12.0f;
    quint32 colour = 0xFF000000u;
    int style = 0; // bit 1 bold, bit 2 italic (beyond the face's own)
    int decoration = 0;
    int script = 0;
    int line = 0;
    float x0 = 0.0f;
    float x1 = 0.0f;
    fz_font *face = nullptr; // the face that writes it (borrowed from the layout); null until laid out
    int gid = 0;
};

struct ParaLine
{
    float baseline = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

// A glyph of the page content that the paragraph stands for, in page space: exactly these go when it is written.
struct ParaGlyph
{
    char32_t c = 0;
    float x = 0.0f;
    float y = 0.0f;
};

class Paragraph final : public IParagraph
{
public:
    explicit Paragraph(ParaLayout *layout) : m_layout(layout) {}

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
                    int script) override;
    bool insertWideText(int index, int font, quint32 colour, const char32_t *text, int style, float size,
                        int decoration, int script) override;
    bool deleteText(int first, int last) override;
    bool backspace(int index) override;
    bool replaceText(int first, int last, const char32_t *text, int *out) override;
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
    bool commit() override;
    bool isModified() override { return m_modified; }

    // Filled by the layout's analysis.
    std::vector<std::unique_ptr<ParaFont>> fonts;
    std::vector<ParaChar> &charList() { return m_chars; }
    std::vector<ParaLine> &lines() { return m_lines; }
    std::vector<ParaGlyph> &glyphs() { return m_glyphs; }
    fz_rect &box() { return m_box; }
    float &lineGap() { return m_lineGap; }
    bool &invisible() { return m_invisible; }
    // After a write: the glyphs just written are the ones the paragraph now stands for.
    void written();
    int fontForMapperIndex(int mapperIndex);

private:
    // The character whose format the caret position index shows; -1 when there is none.
    int formatChar(int index) const;
    bool validCaret(int index) const { return index >= 0 && index <= int(m_chars.size()); }
    void edited(int first, int last);
    bool layoutText();
    int lineStart(int line) const;
    int lineEnd(int line) const;
    int caretOnLine(int line, float x) const;

    ParaLayout *m_layout;
    std::vector<ParaChar> m_chars;
    std::vector<ParaLine> m_lines;
    std::vector<ParaGlyph> m_glyphs;
    std::vector<fz_rect> m_selection;
    fz_rect m_box = fz_empty_rect;
    float m_lineGap = 0.0f;
    bool m_invisible = false;
    bool m_modified = false;
    int m_caret = 0;
    int m_caretFirst = 0;
    int m_caretLast = 0;
};

class ParaLayout final : public IParaLayout
{
public:
    explicit ParaLayout(Page *page) : m_page(page) {}

    bool analyse(IPage *page) override;
    int count() override { return int(m_paragraphs.size()); }
    IParagraph *paragraph(int i) override;
    IParagraph *paragraphAt(const PDSDK_FloatPoint &point) override;

    Page *page() const { return m_page; }
    // Writes every changed paragraph into the page content: one filter of the content drops their recorded
    // glyphs, then their text is appended. True when nothing was pending or all was written.
    bool commit();
    bool hasPending() const;
    // A system face for family and style, loaded once; null when fontconfig has none.
    fz_font *systemFace(const QByteArray &family, bool bold, bool italic);
    // A system face that has a glyph for c; null when none.
    fz_font *faceForChar(char32_t c);

private:
    fz_font *loadFace(const std::string &file, int index);
    std::string faceKey(fz_font *face) const;

    Page *m_page;
    bool m_analysed = false;
    std::vector<std::unique_ptr<Paragraph>> m_paragraphs;
    std::map<std::string, FontHolder> m_faces;     // by file and index
    std::map<std::string, fz_font *> m_styleFaces; // by family and style
    std::map<char32_t, fz_font *> m_charFaces;
};

} // namespace vyxengine
