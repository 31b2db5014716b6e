#include "paragraph_p.h"

#include "pdfengine/fontmapper.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace vyxengine {

namespace {

bool isBreakable(char32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000;
}

// The glyph of c in face; false when it has none.
bool encodes(fz_context *ctx, fz_font *face, char32_t c, int *gid)
{
    int g = 0;
    fz_var(g);
    fz_try(ctx) g = fz_encode_character(ctx, face, int(c));
    fz_catch(ctx)
    {
        logCaught("encode character");
        g = 0;
    }
    *gid = g;
    return g != 0;
}

bool measure(fz_context *ctx, fz_font *face, int gid, float size, float *advance, float *ascent, float *descent)
{
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        *advance = fz_advance_glyph(ctx, face, gid, 0) * size;
        *ascent = fz_font_ascender(ctx, face) * size;
        *descent = -fz_font_descender(ctx, face) * size;
    }
    fz_catch(ctx)
    {
        logCaught("paragraph layout");
        ok = false;
    }
    return ok;
}

PDSDK_FloatBox boxOf(fz_rect r)
{
    PDSDK_FloatBox box;
    box.points[0] = {r.x0, r.y0};
    box.points[1] = {r.x1, r.y0};
    box.points[2] = {r.x1, r.y1};
    box.points[3] = {r.x0, r.y1};
    return box;
}

} // namespace

bool Paragraph::getBox(PDSDK_FloatBox *box)
{
    if (!box)
        return false;
    *box = boxOf(m_box);
    return true;
}

std::u32string Paragraph::getText(int first, int last)
{
    const int n = int(m_chars.size());
    if (first == -1 && last == -1) {
        first = 0;
        last = n;
    }
    if (first < 0 || last > n || first > last)
        return {};
    std::u32string text;
    for (int i = first; i < last; ++i)
        text.push_back(m_chars[size_t(i)].c);
    return text;
}

int Paragraph::lineStart(int line) const
{
    for (int i = 0; i < int(m_chars.size()); ++i) {
        if (m_chars[size_t(i)].line == line)
            return i;
    }
    return int(m_chars.size());
}

// The caret position that ends a line: before its line feed or after its last character.
int Paragraph::lineEnd(int line) const
{
    int end = -1;
    for (int i = 0; i < int(m_chars.size()); ++i) {
        if (m_chars[size_t(i)].line == line)
            end = m_chars[size_t(i)].c == '\n' ? i : i + 1;
    }
    return end < 0 ? int(m_chars.size()) : end;
}

int Paragraph::caretOnLine(int line, float x) const
{
    const int first = lineStart(line);
    const int end = lineEnd(line);
    for (int i = first; i < end; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (x < (ch.x0 + ch.x1) / 2)
            return i;
    }
    // A soft break after a space: the caret stays before the space so it remains on this line.
    const bool wraps = end < int(m_chars.size()) && end > first && isBreakable(m_chars[size_t(end - 1)].c) &&
                       m_chars[size_t(end)].line != line;
    return wraps ? end - 1 : end;
}

int Paragraph::hitTest(const PDSDK_FloatPoint &point)
{
    const float slack = 1.0f;
    if (point.x < m_box.x0 - slack || point.x > m_box.x1 + slack || point.y < m_box.y0 - slack ||
        point.y > m_box.y1 + slack || m_lines.empty())
        return -1;
    int best = 0;
    float bestDistance = INFINITY;
    for (int l = 0; l < int(m_lines.size()); ++l) {
        const ParaLine &line = m_lines[size_t(l)];
        const float d = point.y > line.top ? point.y - line.top : (point.y < line.bottom ? line.bottom - point.y : 0);
        if (d < bestDistance) {
            bestDistance = d;
            best = l;
        }
    }
    return caretOnLine(best, point.x);
}

bool Paragraph::getCaretPoints(int index, PDSDK_FloatPoint *top, PDSDK_FloatPoint *bottom)
{
    if (!validCaret(index) || !top || !bottom || m_lines.empty())
        return false;
    float x = m_box.x0;
    int line = 0;
    if (index < int(m_chars.size())) {
        x = m_chars[size_t(index)].x0;
        line = m_chars[size_t(index)].line;
    } else if (!m_chars.empty()) {
        const ParaChar &last = m_chars.back();
        line = last.line + (last.c == '\n' ? 1 : 0);
        x = last.c == '\n' ? m_box.x0 : last.x1;
    }
    line = std::min(line, int(m_lines.size()) - 1);
    *top = {x, m_lines[size_t(line)].top};
    *bottom = {x, m_lines[size_t(line)].bottom};
    return true;
}

int Paragraph::moveCaret(int index, int direction)
{
    if (!validCaret(index))
        return -1;
    const int n = int(m_chars.size());
    switch (direction) {
    case -1:
        return std::max(0, index - 1);
    case 1:
        return std::min(n, index + 1);
    case -2:
    case 2: {
        PDSDK_FloatPoint top, bottom;
        if (!getCaretPoints(index, &top, &bottom))
            return index;
        int line = 0;
        for (int l = 0; l < int(m_lines.size()); ++l) {
            if (m_lines[size_t(l)].top == top.y)
                line = l;
        }
        const int target = line + (direction < 0 ? -1 : 1);
        if (target < 0)
            return 0;
        if (target >= int(m_lines.size()))
            return n;
        return caretOnLine(target, top.x);
    }
    default:
        return -1;
    }
}

void Paragraph::getCaretRange(int *first, int *last)
{
    if (first)
        *first = m_caretFirst;
    if (last)
        *last = m_caretLast;
}

int Paragraph::selectionBoxCount(int first, int last)
{
    m_selection.clear();
    if (!validCaret(first) || !validCaret(last) || first >= last)
        return 0;
    for (int i = first; i < last; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (ch.line < 0 || ch.line >= int(m_lines.size()))
            continue;
        const ParaLine &line = m_lines[size_t(ch.line)];
        const fz_rect r = fz_make_rect(ch.x0, line.bottom, std::max(ch.x1, ch.x0), line.top);
        if (!m_selection.empty() && i > first && m_chars[size_t(i - 1)].line == ch.line)
            m_selection.back() = fz_union_rect(m_selection.back(), r);
        else
            m_selection.push_back(r);
    }
    return int(m_selection.size());
}

bool Paragraph::selectionBox(int i, PDSDK_FloatBox *box)
{
    if (i < 0 || i >= int(m_selection.size()) || !box)
        return false;
    *box = boxOf(m_selection[size_t(i)]);
    return true;
}

int Paragraph::formatChar(int index) const
{
    if (!validCaret(index) || m_chars.empty())
        return -1;
    if (index == int(m_chars.size()))
        return index - 1;
    return index;
}

bool Paragraph::isBold(int index)
{
    const int i = formatChar(index);
    return i >= 0 && ((m_chars[size_t(i)].style & 1) || fonts[size_t(m_chars[size_t(i)].font)]->bold);
}

bool Paragraph::isItalic(int index)
{
    const int i = formatChar(index);
    return i >= 0 && ((m_chars[size_t(i)].style & 2) || fonts[size_t(m_chars[size_t(i)].font)]->italic);
}

bool Paragraph::isUnderline(int index)
{
    const int i = formatChar(index);
    return i >= 0 && (m_chars[size_t(i)].decoration & 1);
}

bool Paragraph::isStrikeout(int index)
{
    const int i = formatChar(index);
    return i >= 0 && (m_chars[size_t(i)].decoration & 2);
}

bool Paragraph::isSuperScript(int index)
{
    const int i = formatChar(index);
    return i >= 0 && m_chars[size_t(i)].script == 1;
}

bool Paragraph::isSubScript(int index)
{
    const int i = formatChar(index);
    return i >= 0 && m_chars[size_t(i)].script == 2;
}

float Paragraph::getFontSize(int index)
{
    const int i = formatChar(index);
    return i >= 0 ? m_chars[size_t(i)].size : 0.0f;
}

quint32 Paragraph::getFontColor(int index)
{
    const int i = formatChar(index);
    return i >= 0 ? m_chars[size_t(i)].colour : 0xFF000000u;
}

int Paragraph::getAlign(int)
{
    return 0;
}

IParaFont *Paragraph::getFont(int index)
{
    const int i = formatChar(index);
    return i >= 0 ? fonts[size_t(m_chars[size_t(i)].font)].get() : nullptr;
}

int Paragraph::fontForMapperIndex(int mapperIndex)
{
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    const QByteArray family = mapper->getFontName(mapperIndex);
    if (family.isEmpty())
        return -1;
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i]->family == family && !fonts[i]->bold && !fonts[i]->italic)
            return int(i);
    }
    fz_font *face = m_layout->systemFace(family, false, false);
    if (!face)
        return -1;
    auto font = std::make_unique<ParaFont>();
    font->font.reset(fz_keep_font(context(), face));
    font->family = family;
    font->name = QString::fromUtf8(family).toStdU32String();
    fonts.push_back(std::move(font));
    return int(fonts.size()) - 1;
}

bool Paragraph::insertText(int index, int font, quint32 colour, const char *utf8, int style, float size, int decoration,
                           int script)
{
    if (!utf8)
        return false;
    const std::u32string text = QString::fromUtf8(utf8).toStdU32String();
    return insertWideText(index, font, colour, text.c_str(), style, size, decoration, script);
}

bool Paragraph::insertWideText(int index, int font, quint32 colour, const char32_t *text, int style, float size,
                               int decoration, int script)
{
    if (!validCaret(index) || font < 0 || !text || !(size > 0.0f) || !std::isfinite(size) || script < 0 || script > 2)
        return false;
    const int fontIndex = fontForMapperIndex(font);
    if (fontIndex < 0)
        return false;
    std::vector<ParaChar> added;
    for (const char32_t *p = text; *p; ++p) {
        ParaChar ch;
        ch.c = *p == '\r' ? U'\n' : *p;
        ch.font = fontIndex;
        ch.size = size;
        ch.colour = colour;
        ch.style = style & 3;
        ch.decoration = decoration & 3;
        ch.script = script;
        added.push_back(ch);
    }
    if (added.empty())
        return false;
    m_chars.insert(m_chars.begin() + index, added.begin(), added.end());
    edited(index, index + int(added.size()));
    return true;
}

bool Paragraph::deleteText(int first, int last)
{
    const int n = int(m_chars.size());
    if (first == last)
        last = first + 1;
    if (first < 0 || last > n || first >= last)
        return false;
    m_chars.erase(m_chars.begin() + first, m_chars.begin() + last);
    edited(first, first);
    return true;
}

bool Paragraph::backspace(int index)
{
    if (!validCaret(index) || index == 0)
        return false;
    return deleteText(index - 1, index);
}

bool Paragraph::replaceText(int first, int last, const char32_t *text, int *out)
{
    const int n = int(m_chars.size());
    if (first < 0 || last > n || first > last || !text)
        return false;
    const int model = formatChar(first);
    ParaChar format = model >= 0 ? m_chars[size_t(model)] : ParaChar();
    if (model < 0) {
        const int fontIndex = fontForMapperIndex(std::max(0, VYX_GetFontMapper()->indexOf("DejaVu Sans", -1)));
        if (fontIndex < 0)
            return false;
        format.font = fontIndex;
    }
    std::vector<ParaChar> added;
    for (const char32_t *p = text; *p; ++p) {
        ParaChar ch = format;
        ch.c = *p == '\r' ? U'\n' : *p;
        added.push_back(ch);
    }
    m_chars.erase(m_chars.begin() + first, m_chars.begin() + last);
    m_chars.insert(m_chars.begin() + first, added.begin(), added.end());
    edited(first, first + int(added.size()));
    if (out)
        *out = m_caret;
    return true;
}

void Paragraph::edited(int first, int last)
{
    m_modified = true;
    m_caretFirst = first;
    m_caretLast = last;
    m_caret = last;
    layoutText();
}

// Lays the characters out again from the box's top left, breaking lines at the box width after a space where one
// is, by the advances of the faces that will write them.
bool Paragraph::layoutText()
{
    fz_context *ctx = context();
    const float width = std::max(1.0f, m_box.x1 - m_box.x0);
    bool ok = true;
    // Faces and advances first.
    std::vector<float> advances(m_chars.size(), 0.0f);
    std::vector<float> ascents(m_chars.size(), 0.0f);
    std::vector<float> descents(m_chars.size(), 0.0f);
    for (size_t i = 0; i < m_chars.size(); ++i) {
        ParaChar &ch = m_chars[i];
        const ParaFont &font = *fonts[size_t(ch.font)];
        fz_font *face = m_layout->systemFace(font.family, font.bold || (ch.style & 1), font.italic || (ch.style & 2));
        int gid = 0;
        if (ch.c == '\n') {
            ch.face = face;
            ch.gid = 0;
            continue;
        }
        if (!gid && !(face && encodes(ctx, face, ch.c, &gid))) {
            fz_font *other = m_layout->faceForChar(ch.c);
            if (other) {
                face = other;
                encodes(ctx, face, ch.c, &gid);
            }
        }
        if (face && !measure(ctx, face, gid, ch.size, &advances[i], &ascents[i], &descents[i]))
            ok = false;
        ch.face = face;
        ch.gid = gid;
    }
    // Lines.
    m_lines.clear();
    int line = 0;
    float x = 0.0f;
    int lineFirst = 0;
    for (size_t i = 0; i < m_chars.size(); ++i) {
        ParaChar &ch = m_chars[i];
        if (ch.c != '\n' && !isBreakable(ch.c) && x + advances[i] > width && int(i) > lineFirst) {
            // Back to just after the last space of the line, when there is one.
            int breakAt = int(i);
            for (int j = int(i) - 1; j > lineFirst; --j) {
                if (isBreakable(m_chars[size_t(j)].c)) {
                    breakAt = j + 1;
                    break;
                }
            }
            ++line;
            lineFirst = breakAt;
            x = 0.0f;
            for (int j = breakAt; j < int(i); ++j) {
                m_chars[size_t(j)].line = line;
                m_chars[size_t(j)].x0 = x;
                x += advances[size_t(j)];
                m_chars[size_t(j)].x1 = x;
            }
        }
        ch.line = line;
        ch.x0 = x;
        x += advances[i];
        ch.x1 = x;
        if (ch.c == '\n') {
            ++line;
            lineFirst = int(i) + 1;
            x = 0.0f;
        }
    }
    const int lineCount = line + 1;
    const float defaultSize = m_chars.empty() ? 12.0f : m_chars.back().size;
    std::vector<float> lineAscent(size_t(lineCount), 0.0f);
    std::vector<float> lineDescent(size_t(lineCount), 0.0f);
    for (size_t i = 0; i < m_chars.size(); ++i) {
        const int l = m_chars[i].line;
        lineAscent[size_t(l)] = std::max(lineAscent[size_t(l)], ascents[i]);
        lineDescent[size_t(l)] = std::max(lineDescent[size_t(l)], descents[i]);
    }
    float baseline = m_box.y1;
    for (int l = 0; l < lineCount; ++l) {
        float ascent = lineAscent[size_t(l)];
        float descent = lineDescent[size_t(l)];
        if (ascent <= 0.0f) {
            ascent = 0.8f * defaultSize;
            descent = 0.2f * defaultSize;
        }
        if (l == 0)
            baseline = m_box.y1 - ascent;
        else
            baseline -= m_lineGap > 0.0f ? m_lineGap : 1.2f * (ascent + descent);
        ParaLine pl;
        pl.baseline = baseline;
        pl.top = baseline + ascent;
        pl.bottom = baseline - descent;
        m_lines.push_back(pl);
    }
    for (ParaChar &ch : m_chars) {
        ch.x0 += m_box.x0;
        ch.x1 += m_box.x0;
    }
    m_box.y0 = std::min(m_box.y1 - 1.0f, m_lines.back().bottom);
    return ok;
}

void Paragraph::written()
{
    m_glyphs.clear();
    for (const ParaChar &ch : m_chars) {
        if (ch.c == '\n' || !ch.face || ch.line >= int(m_lines.size()))
            continue;
        m_glyphs.push_back({ch.c, ch.x0, m_lines[size_t(ch.line)].baseline});
    }
    m_modified = false;
}

bool Paragraph::commit()
{
    return m_layout->commit();
}

} // namespace vyxengine
