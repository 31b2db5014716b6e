#include "paragraph_p.h"

#include "fontsubset_p.h"
#include "harfbuzz_p.h"
#include "pagetext_p.h"

#include "pdfengine/fontmapper.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace vyxengine {

namespace {

bool isBreakable(char32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000;
}

// Whether c draws anything: blanks are written as no glyph anyway, and controls, format marks and variation
// selectors draw nothing of their own.
bool needsGlyph(char32_t c)
{
    const QChar::Category category = QChar::category(uint(c));
    return !isBreakable(c) && category != QChar::Other_Control && category != QChar::Other_Format &&
           !(c >= 0xFE00 && c <= 0xFE0F) && !(c >= 0xE0100 && c <= 0xE01EF) && !(c >= 0x180B && c <= 0x180D);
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

PDSDK_FloatBox boxOf(fz_rect r, const fz_matrix &m)
{
    PDSDK_FloatBox box;
    const fz_point corners[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
    for (int i = 0; i < 4; ++i) {
        const fz_point p = fz_transform_point(corners[i], m);
        box.points[i] = {p.x, p.y};
    }
    return box;
}

bool finite(float v)
{
    return std::isfinite(v);
}

// Scripts are written smaller and off the baseline.
float scriptSize(const ParaChar &ch)
{
    return ch.script ? ch.size * 0.58f : ch.size;
}

std::set<ParaUndoItem *> &liveItems()
{
    static std::set<ParaUndoItem *> items;
    return items;
}

} // namespace

float scriptRise(const ParaChar &ch)
{
    return ch.script == 1 ? ch.size * 0.33f : (ch.script == 2 ? -ch.size * 0.14f : 0.0f);
}

namespace {

struct LevelsOut
{
    int *levels;
    const uint32_t *text;
};

void takeLevels(const uint32_t *fragment, size_t length, int level, int, void *arg)
{
    auto *out = static_cast<LevelsOut *>(arg);
    std::fill_n(out->levels + (fragment - out->text), length, level);
}

// The direction levels of the text by the Unicode bidirectional algorithm, each stretch between line feeds taking
// the direction of its first strong letter. Text without right-to-left letters is all level 0, untouched.
std::vector<int> directionLevels(fz_context *ctx, const std::vector<ParaChar> &chars)
{
    std::vector<int> levels(chars.size(), 0);
    if (std::none_of(chars.begin(), chars.end(), [](const ParaChar &ch) { return isRightToLeftLetter(ch.c); }))
        return levels;
    std::vector<uint32_t> text;
    for (size_t from = 0; from < chars.size();) {
        size_t end = from;
        while (end < chars.size() && chars[end].c != '\n')
            ++end;
        if (end > from) {
            text.clear();
            for (size_t i = from; i < end; ++i)
                text.push_back(uint32_t(chars[i].c));
            LevelsOut out{levels.data() + from, text.data()};
            fz_bidi_direction base = FZ_BIDI_NEUTRAL;
            fz_try(ctx) fz_bidi_fragment_text(ctx, text.data(), text.size(), &base, takeLevels, &out, 0);
            fz_catch(ctx) std::fill(levels.begin() + long(from), levels.begin() + long(end), 0);
        }
        from = end + 1;
    }
    return levels;
}

bool joins(char32_t c)
{
    const QChar::Script script = QChar::script(uint(c));
    return script == QChar::Script_Arabic || script == QChar::Script_Syriac || script == QChar::Script_Nko ||
           script == QChar::Script_Mongolian;
}

// A right-to-left run written in one face, shaped by the face's own tables: Arabic letters take the forms that
// join them to their neighbours and their compulsory ligatures (lam with alef), which a PDF reader does not make.
// Only joining letters take the shaped glyph; a ligature's further letters have no glyph or width of their own.
void shapeRun(fz_context *ctx, std::vector<ParaChar> &chars, size_t first, size_t end, std::vector<float> &advances)
{
    fz_font *face = chars[first].face;
    if (!face || !face->buffer)
        return;
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, face->buffer, &data);
    if (!data || size == 0 || size > 0x7FFFFFFFu)
        return;
    HbPtr<hb_blob_t> blob(
        hb_blob_create(reinterpret_cast<const char *>(data), unsigned(size), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    HbPtr<hb_face_t> hbFace(hb_face_create(blob.get(), 0));
    HbPtr<hb_font_t> font(hb_font_create(hbFace.get()));
    HbPtr<hb_buffer_t> buffer(hb_buffer_create());
    const unsigned upem = hb_face_get_upem(hbFace.get());
    if (!hb_buffer_allocation_successful(buffer.get()) || upem == 0)
        return;
    std::vector<uint32_t> text;
    for (size_t i = first; i < end; ++i)
        text.push_back(uint32_t(chars[i].c));
    hb_buffer_add_codepoints(buffer.get(), text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_RTL);
    hb_buffer_set_cluster_level(buffer.get(), HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font.get(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    // Glyphs of each cluster (a cluster starts at the first character it holds).
    std::vector<std::vector<unsigned>> glyphs(text.size());
    for (unsigned g = 0; g < count; ++g) {
        if (info[g].cluster < text.size())
            glyphs[info[g].cluster].push_back(g);
    }
    for (size_t c = 0; c < text.size();) {
        size_t next = c + 1;
        while (next < text.size() && glyphs[next].empty())
            ++next;
        ParaChar &head = chars[first + c];
        bool take = glyphs[c].size() == 1 && info[glyphs[c][0]].codepoint != 0;
        for (size_t k = c; k < next && take; ++k)
            take = joins(chars[first + k].c);
        if (take) {
            const unsigned g = glyphs[c][0];
            head.gid = int(info[g].codepoint);
            advances[first + c] = float(pos[g].x_advance) / float(upem) * scriptSize(head);
            for (size_t k = c + 1; k < next; ++k) {
                ParaChar &rest = chars[first + k];
                rest.inLigature = true;
                rest.face = nullptr;
                rest.gid = 0;
                rest.code = -1;
                rest.substitute = rest.unwritable = false;
                advances[first + k] = 0.0f;
            }
        }
        c = next;
    }
}

} // namespace

bool Paragraph::getBox(PDSDK_FloatBox *box)
{
    if (!box)
        return false;
    *box = boxOf(m_box, m_matrix);
    return true;
}

bool Paragraph::contains(const PDSDK_FloatPoint &point) const
{
    const fz_point p = fz_transform_point_xy(point.x, point.y, fz_invert_matrix(m_matrix));
    return p.x >= m_box.x0 && p.x <= m_box.x1 && p.y >= m_box.y0 && p.y <= m_box.y1;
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

int Paragraph::emptiedPieceAt(int index) const
{
    if (m_free || index <= 0 || index > int(m_chars.size()))
        return -1;
    const ParaChar &before = m_chars[size_t(index - 1)];
    const int l = before.line;
    // The break as read or last written, not a space typed since.
    if (!isBreakable(before.c) || !before.placed || before.seq < 0 || l < 0 || size_t(l) + 1 >= m_lines.size() ||
        !sameBaseline(l, l + 1) || m_lines[size_t(l) + 1].left < m_lines[size_t(l)].right - 0.5f)
        return -1;
    if (index < int(m_chars.size()) && m_chars[size_t(index)].line == l)
        return -1;
    const bool held = std::any_of(m_chars.begin(), m_chars.end(), [l](const ParaChar &ch) { return ch.line == l + 1; });
    return held ? -1 : l + 1;
}

int Paragraph::caretOnLine(int line, float x) const
{
    const int first = lineStart(line);
    const int end = lineEnd(line);
    // A soft break after a space: the caret stays before the space so it remains on this line.
    const bool wraps = end < int(m_chars.size()) && end > first && isBreakable(m_chars[size_t(end - 1)].c) &&
                       m_chars[size_t(end)].line != line;
    const int lineEndCaret = wraps ? end - 1 : end;
    bool mixed = false;
    for (int i = first; i < end && !mixed; ++i)
        mixed = m_chars[size_t(i)].level % 2;
    if (!mixed) {
        for (int i = first; i < end; ++i) {
            const ParaChar &ch = m_chars[size_t(i)];
            if (x < (ch.x0 + ch.x1) / 2)
                return i;
        }
        return lineEndCaret;
    }
    // Shown in another order than it reads: the caret goes before the character under x when x is on the side it
    // is read from (the right of a right-to-left letter), else after it.
    int nearest = -1;
    float distance = INFINITY;
    for (int i = first; i < end; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (ch.c == '\n' || ch.inLigature)
            continue;
        const float d = x < ch.x0 ? ch.x0 - x : (x > ch.x1 ? x - ch.x1 : 0.0f);
        if (d < distance) {
            distance = d;
            nearest = i;
        }
    }
    if (nearest < 0)
        return lineEndCaret;
    const ParaChar &ch = m_chars[size_t(nearest)];
    const bool before = ch.level % 2 ? x > (ch.x0 + ch.x1) / 2 : x < (ch.x0 + ch.x1) / 2;
    int after = nearest + 1;
    while (after < end && m_chars[size_t(after)].inLigature)
        ++after;
    return before ? nearest : std::min(after, lineEndCaret);
}

int Paragraph::hitTest(const PDSDK_FloatPoint &pagePoint)
{
    const fz_point own = fz_transform_point_xy(pagePoint.x, pagePoint.y, fz_invert_matrix(m_matrix));
    const PDSDK_FloatPoint point = {own.x, own.y};
    const float slack = 1.0f;
    if (point.x < m_box.x0 - slack || point.x > m_box.x1 + slack || point.y < m_box.y0 - slack ||
        point.y > m_box.y1 + slack || m_lines.empty())
        return -1;
    // Each line's reach across, from its characters.
    std::vector<float> left(m_lines.size(), INFINITY), right(m_lines.size(), -INFINITY);
    for (const ParaChar &ch : m_chars) {
        if (ch.line < 0 || ch.line >= int(m_lines.size()))
            continue;
        left[size_t(ch.line)] = std::min(left[size_t(ch.line)], ch.x0);
        right[size_t(ch.line)] = std::max(right[size_t(ch.line)], ch.x1);
    }
    // Each line's height band. A line's box reaches as far as its tallest font's ascent and descent, which for a
    // TeX symbol font or a Type 3 font's box goes well into the next line: of two lines one above the other, each
    // takes its half of where their boxes overlap, or the upper one took clicks on the letters of the lower.
    std::vector<float> top(m_lines.size()), bottom(m_lines.size());
    for (size_t l = 0; l < m_lines.size(); ++l) {
        top[l] = m_lines[l].top;
        bottom[l] = m_lines[l].bottom;
    }
    for (int l = 0; l < int(m_lines.size()); ++l) {
        const ParaLine &upper = m_lines[size_t(l)];
        for (int k = 0; k < int(m_lines.size()); ++k) {
            const ParaLine &lower = m_lines[size_t(k)];
            if (k == l || sameBaseline(k, l) || lower.baseline > upper.baseline || lower.top <= upper.bottom)
                continue;
            const float middle = std::clamp((lower.top + upper.bottom) / 2, lower.baseline, upper.baseline);
            bottom[size_t(l)] = std::max(bottom[size_t(l)], middle);
            top[size_t(k)] = std::min(top[size_t(k)], middle);
        }
    }
    // The nearest line up or down; of lines side by side at that height (a listing's line number beside its code)
    // the one nearest across.
    int best = 0;
    float bestDown = INFINITY;
    float bestAcross = INFINITY;
    for (int l = 0; l < int(m_lines.size()); ++l) {
        const float lineTop = top[size_t(l)];
        const float lineBottom = bottom[size_t(l)];
        const float down =
            point.y > lineTop ? point.y - lineTop : (point.y < lineBottom ? lineBottom - point.y : 0);
        const float across = left[size_t(l)] > right[size_t(l)]
                                 ? 0.0f
                                 : std::max({0.0f, left[size_t(l)] - point.x, point.x - right[size_t(l)]});
        if (down < bestDown || (down == bestDown && across < bestAcross)) {
            bestDown = down;
            bestAcross = across;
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
    const int piece = emptiedPieceAt(index);
    // Before a right-to-left letter is its right edge; after one, at the end, its left.
    if (piece >= 0) {
        x = m_lines[size_t(piece)].left;
        line = piece;
    } else if (index < int(m_chars.size())) {
        const ParaChar &ch = m_chars[size_t(index)];
        x = ch.level % 2 ? ch.x1 : ch.x0;
        line = ch.line;
    } else if (!m_chars.empty()) {
        const ParaChar &last = m_chars.back();
        line = last.line + (last.c == '\n' ? 1 : 0);
        x = last.c == '\n' ? m_box.x0 : (last.level % 2 ? last.x0 : last.x1);
    }
    line = std::min(line, int(m_lines.size()) - 1);
    const fz_point t = toPage(x, m_lines[size_t(line)].top);
    const fz_point b = toPage(x, m_lines[size_t(line)].bottom);
    *top = {t.x, t.y};
    *bottom = {b.x, b.y};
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
    case 2:
    case -3:
    case 3: {
        PDSDK_FloatPoint pageTop, pageBottom;
        if (!getCaretPoints(index, &pageTop, &pageBottom) || m_lines.empty())
            return index;
        const fz_point top = fz_transform_point_xy(pageTop.x, pageTop.y, fz_invert_matrix(m_matrix));
        // The caret's line: the one whose top is nearest the caret's, which also places a caret at a line's end.
        int line = 0;
        float nearest = INFINITY;
        for (int l = 0; l < int(m_lines.size()); ++l) {
            if (std::fabs(m_lines[size_t(l)].top - top.y) < nearest) {
                nearest = std::fabs(m_lines[size_t(l)].top - top.y);
                line = l;
            }
        }
        // Lines side by side on one baseline (a table row's cells) are one line to the eye: Home and End go to
        // its ends, Up and Down past it.
        int rowFirst = line, rowLast = line;
        while (rowFirst > 0 && sameBaseline(rowFirst - 1, line))
            --rowFirst;
        while (rowLast + 1 < int(m_lines.size()) && sameBaseline(rowLast + 1, line))
            ++rowLast;
        if (direction == -3)
            return lineStart(rowFirst);
        if (direction == 3)
            return caretOnLine(rowLast, INFINITY);
        const int target = direction < 0 ? rowFirst - 1 : rowLast + 1;
        if (target < 0)
            return 0;
        if (target >= int(m_lines.size()))
            return n;
        // In a row of cells, the cell the caret's x is in.
        int cell = target;
        while (cell > 0 && sameBaseline(cell - 1, target))
            --cell;
        for (int l = cell + 1; l < int(m_lines.size()) && sameBaseline(l, target); ++l) {
            const int at = lineStart(l);
            if (at < n && m_chars[size_t(at)].x0 <= top.x)
                cell = l;
        }
        return caretOnLine(cell, top.x);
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
    *box = boxOf(m_selection[size_t(i)], m_matrix);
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

const ParaChar *Paragraph::formatAt(int index) const
{
    const int i = formatChar(index);
    return i >= 0 ? &m_chars[size_t(i)] : (validCaret(index) ? emptyFormat() : nullptr);
}

void Paragraph::setEmptyFormat(int font, float size, quint32 colour)
{
    if (font < 0 || font >= int(fonts.size()) || !(size > 0.0f) || !std::isfinite(size))
        return;
    m_emptyFormat = ParaChar();
    m_emptyFormat.font = font;
    m_emptyFormat.size = size;
    m_emptyFormat.colour = colour;
    m_hasEmptyFormat = true;
}

ParaChar Paragraph::typedFormat(int index) const
{
    const int model = formatChar(index);
    const ParaChar *empty = emptyFormat();
    ParaChar format = model >= 0 ? m_chars[size_t(model)] : (empty ? *empty : ParaChar());
    // After a line feed that ends the text, typing goes on the empty line the feed opened, not on the feed's own.
    if (model >= 0 && model == index - 1 && format.c == '\n' && size_t(format.line + 1) < m_lines.size())
        ++format.line;
    // Where the text of a line's later piece all went, typing takes its place, the gap before it kept.
    if (const int piece = emptiedPieceAt(index); piece >= 0)
        format.line = piece;
    return format;
}

bool Paragraph::isBold(int index)
{
    const int i = formatChar(index);
    return i >= 0 && (m_chars[size_t(i)].style & 1);
}

bool Paragraph::isItalic(int index)
{
    const int i = formatChar(index);
    return i >= 0 && (m_chars[size_t(i)].style & 2);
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
    const ParaChar *ch = formatAt(index);
    return ch ? ch->size : 0.0f;
}

quint32 Paragraph::getFontColor(int index)
{
    const ParaChar *ch = formatAt(index);
    return ch ? ch->colour : 0xFF000000u;
}

int Paragraph::getAlign(int index)
{
    const int i = formatChar(index);
    return i >= 0 ? m_chars[size_t(i)].align : (validCaret(index) ? m_align : 0);
}

// Text read from a page keeps its spacing in its glyph positions, and the program sets none of its own.
float Paragraph::getFormatValueA(int)
{
    return 0.0f;
}

float Paragraph::getFormatValueB(int)
{
    return 0.0f;
}

int Paragraph::getAlignRangeEnd(int index)
{
    if (!validCaret(index))
        return -1;
    for (int i = index; i < int(m_chars.size()); ++i) {
        if (m_chars[size_t(i)].c == '\n')
            return i;
    }
    return int(m_chars.size());
}

IParaFont *Paragraph::getFont(int index)
{
    const ParaChar *ch = formatAt(index);
    return ch ? fonts[size_t(ch->font)].get() : nullptr;
}

std::u32string Paragraph::getSubstituteName(int first, int last)
{
    const int n = int(m_chars.size());
    if (first == -1 && last == -1) {
        first = 0;
        last = n;
    }
    if (first < 0 || last > n || first > last)
        return {};
    ensureLaidOut();
    for (int i = first; i < last; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (ch.substitute && ch.face)
            return QString::fromUtf8(fz_font_name(context(), ch.face)).toStdU32String();
    }
    return {};
}

int Paragraph::fontForMapperIndex(int mapperIndex)
{
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    const QByteArray family = mapper->getFontName(mapperIndex);
    return family.isEmpty() ? -1 : fontForFamily(family);
}

// Text typed into invisible text (a scan's recognised words) is to be seen: written filled, and not in the
// invisible run's own font, which may carry no ink at all (a glyphless font), but in the face picked or else the
// default one.
bool Paragraph::seenFormat(ParaChar &format, int mapperIndex)
{
    format.hidden = false;
    if (format.font >= 0 && format.font < int(fonts.size()) && !fonts[size_t(format.font)]->own)
        return true;
    if (mapperIndex < 0)
        mapperIndex = std::max(0, VYX_GetFontMapper()->findFont("DejaVu Sans", -1));
    format.font = fontForMapperIndex(mapperIndex);
    return format.font >= 0;
}

int Paragraph::sameFamilyOwnFont(int font, int mapperIndex)
{
    if (font < 0 || font >= int(fonts.size()) || !fonts[size_t(font)]->own)
        return -1;
    // "DejaVu Serif" and "DejaVuSerif" name one family.
    auto key = [](const QByteArray &name) {
        QByteArray k = name.toLower();
        k.replace(' ', "").replace('-', "").replace('_', "");
        return k;
    };
    IFontMapper *mapper = VYX_GetFontMapper();
    mapper->prepare();
    const QByteArray family = mapper->getFontName(mapperIndex);
    return !family.isEmpty() && key(family) == key(fonts[size_t(font)]->family) ? font : -1;
}

int Paragraph::fontForFamily(const QByteArray &family)
{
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

void Paragraph::placeIn(const fz_rect &area, const fz_matrix &matrix)
{
    changed();
    m_box = area;
    m_matrix = matrix;
    m_autoWidth = 0.0f;
    m_laidOut = true;
    m_free = true;
    layoutText();
}

namespace {
// Which of others the boxes of mine reach into, by more than a hair.
std::vector<char> reached(const std::vector<fz_rect> &mine, const std::vector<fz_rect> &others)
{
    std::vector<char> hit(others.size(), 0);
    fz_rect all = fz_empty_rect;
    for (const fz_rect &r : mine)
        all = fz_union_rect(all, r);
    for (size_t k = 0; k < others.size(); ++k) {
        const fz_rect &o = others[k];
        if (fz_is_empty_rect(all) || o.x0 >= all.x1 || o.x1 <= all.x0 || o.y0 >= all.y1 || o.y1 <= all.y0)
            continue;
        for (const fz_rect &r : mine) {
            if (glyphsMeet(o, r)) {
                hit[k] = 1;
                break;
            }
        }
    }
    return hit;
}

// Text from other systems ends its lines in CR LF or CR: each such end is one line feed.
std::u32string withLineFeeds(const char32_t *text)
{
    std::u32string out;
    for (const char32_t *p = text; *p; ++p) {
        if (*p != U'\r')
            out += *p;
        else if (p[1] != U'\n')
            out += U'\n';
    }
    return out;
}
} // namespace

void Paragraph::clearRefusal()
{
    m_refused = m_refusedOnLine = false;
    m_refusedChars.clear();
}

void Paragraph::refuseUnwritable(int first, int last)
{
    for (int i = std::max(0, first); i < last && i < int(m_chars.size()); ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (ch.unwritable && m_refusedChars.find(ch.c) == std::u32string::npos)
            m_refusedChars += ch.c;
    }
}

template <typename Change> bool Paragraph::recorded(IParaUndoItem *undo, Guard guard, Change change)
{
    clearRefusal();
    m_lineFull = false;
    // Every item comes from VYX_CreateParaUndoItem.
    auto *item = static_cast<ParaUndoItem *>(undo);
    ParaState before = state();
    const int placeBefore = m_layout->placeOf(this);
    const size_t linesBefore = m_lines.size();
    // Typing mostly stays on its lines: what it must not reach is looked up only when it added one, put text on a
    // line that had none, or widened a line the page had no text of this paragraph on (the line Enter opened lies
    // wherever the line pitch put it, over text or not: a space and a narrow letter may slip in between the words
    // of the text below, and the next letters would not).
    const std::vector<fz_rect> rowsBefore = guard == NewLines ? lineBoxes() : std::vector<fz_rect>();
    const auto widenedNewRow = [&](const std::vector<fz_rect> &rowsAfter) {
        for (const fz_rect &row : rowsAfter) {
            const bool within = std::any_of(rowsBefore.begin(), rowsBefore.end(), [&](const fz_rect &r) {
                return row.x0 >= r.x0 - 0.01f && row.x1 <= r.x1 + 0.01f && row.y0 >= r.y0 - 0.01f &&
                       row.y1 <= r.y1 + 0.01f;
            });
            const bool read = std::any_of(m_glyphs.begin(), m_glyphs.end(), [&](const ParaGlyph &g) {
                return g.y > row.y0 && g.y < row.y1 && g.x >= row.x0 - 0.5f && g.x <= row.x1 + 0.5f;
            });
            if (!within && !read)
                return true;
        }
        return false;
    };
    std::vector<int> sizedLines;
    const std::vector<fz_rect> boxesBefore =
        guard == Unguarded ? std::vector<fz_rect>() : (guard == Sized ? sizedGlyphBoxes(&sizedLines) : glyphBoxes());
    std::vector<fz_rect> others;
    std::vector<char> reachedBefore;
    // What the paragraph's invisible text lay over (the scan under its OCR words) text typed there may cover.
    std::vector<fz_rect> hiddenBefore;
    if (guard != Unguarded)
        hiddenBefore = glyphBoxes(true);
    const auto reachedFrom = [&](std::vector<fz_rect> boxes) {
        boxes.insert(boxes.end(), hiddenBefore.begin(), hiddenBefore.end());
        return reached(boxes, others);
    };
    if (guard == Guarded || guard == Sized) {
        others = m_layout->obstaclesFor(this);
        reachedBefore = reachedFrom(boxesBefore);
    }
    if (!change())
        return false;
    const auto grew = [&] {
        const std::vector<fz_rect> rowsAfter = lineBoxes();
        return m_lines.size() > linesBefore || rowsAfter.size() > rowsBefore.size() || widenedNewRow(rowsAfter);
    };
    if (guard == NewLines && grew()) {
        guard = Guarded;
        others = m_layout->obstaclesFor(this);
        reachedBefore = reachedFrom(boxesBefore);
    }
    const bool guarded = guard == Guarded;
    if (!m_refusedChars.empty()) {
        // Text the change added has characters no face has: written, they would be left out of the page.
        restore(before);
        m_resetFrom = m_joinAt = m_realignFirst = m_realignLast = -1;
        m_lineFull = false;
        return false;
    }
    if (m_lineFull) {
        // A line with no free space beside or below for what it gained would overprint other text.
        restore(before);
        m_resetFrom = m_joinAt = m_realignFirst = m_realignLast = -1;
        m_lineFull = false;
        m_refused = m_refusedOnLine = true;
        return false;
    }
    if (guard == Sized) {
        // Larger glyphs on lines that keep their pitch overprint the lines above and below them and the text
        // around: refused as text running into other text is. Glyphs of two lines that met before (a TeX symbol's
        // tall box) may go on meeting.
        std::vector<int> linesAfter;
        const std::vector<fz_rect> boxesAfter = sizedGlyphBoxes(&linesAfter);
        bool meets = false;
        const std::vector<char> reachedAfter = reached(boxesAfter, others);
        for (size_t k = 0; k < others.size() && !meets; ++k)
            meets = reachedAfter[k] && !reachedBefore[k];
        const bool sameGlyphs = boxesAfter.size() == boxesBefore.size();
        for (size_t i = 0; i < boxesAfter.size() && !meets; ++i) {
            for (size_t j = i + 1; j < boxesAfter.size() && !meets; ++j) {
                meets = linesAfter[i] != linesAfter[j] && !sameBaseline(linesAfter[i], linesAfter[j]) &&
                        glyphsMeet(boxesAfter[i], boxesAfter[j]) &&
                        !(sameGlyphs && glyphsMeet(boxesBefore[i], boxesBefore[j]));
            }
        }
        if (meets) {
            restore(before);
            m_resetFrom = m_joinAt = m_realignFirst = m_realignLast = -1;
            m_refused = true;
            return false;
        }
    }
    if (guarded) {
        // Text that touched a glyph before (a tight page) may keep touching it; reaching a new one is refused.
        const std::vector<char> reachedAfter = reached(glyphBoxes(), others);
        for (size_t k = 0; k < others.size(); ++k) {
            if (reachedAfter[k] && !reachedBefore[k]) {
                restore(before);
                m_resetFrom = m_joinAt = m_realignFirst = m_realignLast = -1;
                m_refused = true;
                return false;
            }
        }
    }
    // Emptied: what the text began with stays the paragraph's format, as its default appearance has it.
    if (m_hasEmptyFormat && m_chars.empty() && !before.chars.empty()) {
        const ParaChar &first = before.chars.front();
        setEmptyFormat(first.font, first.size, first.colour);
    }
    if (item)
        item->record(this, std::move(before), placeBefore, state(), m_layout->placeOf(this));
    return true;
}

bool Paragraph::insertText(int index, int font, quint32 colour, const char *utf8, int style, float size, int decoration,
                           int script, IParaUndoItem *undo)
{
    clearRefusal();
    if (!utf8)
        return false;
    const std::u32string text = QString::fromUtf8(utf8).toStdU32String();
    return insertWideText(index, font, colour, text.c_str(), style, size, decoration, script, undo);
}

bool Paragraph::insertWideText(int index, int font, quint32 colour, const char32_t *given, int style, float size,
                               int decoration, int script, IParaUndoItem *undo)
{
    clearRefusal();
    if (!validCaret(index) || !given || !*given || script < 0 || script > 2)
        return false;
    const std::u32string lines = withLineFeeds(given);
    const char32_t *text = lines.c_str();
    // A line feed alone may come without a format (font, size): it takes the one of its neighbour.
    const bool lineFeedOnly = text[0] == '\n' && !text[1];
    const int model = formatChar(index);
    ParaChar format = typedFormat(index);
    // An empty paragraph with a format of its own takes it as a character's.
    const bool modelled = model >= 0 || emptyFormat();
    if (lineFeedOnly && (modelled || font < 0 || !(size > 0.0f))) {
        if (!modelled) {
            format.font = fontForMapperIndex(std::max(0, VYX_GetFontMapper()->findFont("DejaVu Sans", -1)));
            if (format.font < 0)
                return false;
        }
    } else {
        if (font < -1 || (font == -1 && !modelled) || !(size > 0.0f) || !finite(size))
            return false;
        // Text typed in the family of the run it goes into keeps the run's own embedded font (for the characters
        // that font has).
        const int own = !modelled ? -1 : (font == -1 ? format.font : sameFamilyOwnFont(format.font, font));
        format.font = own >= 0 ? own : fontForMapperIndex(font);
        if (format.font < 0)
            return false;
        format.size = size;
        format.colour = colour;
        format.style = style & 3;
        format.decoration = decoration & 3;
        format.script = script;
    }
    if (format.hidden && !lineFeedOnly && !seenFormat(format, font))
        return false;
    format.align = model >= 0 ? m_chars[size_t(model)].align : m_align;
    bool feeds = false;
    for (const char32_t *p = text; *p; ++p)
        feeds = feeds || *p == '\n';
    // Text read from the page that wraps onto new lines grows it down as a line feed does (one laid out whole
    // says so in the panel instead, see layoutText).
    return recorded(undo, feeds ? Guarded : (m_free ? Unguarded : NewLines), [&] {
        std::vector<ParaChar> added;
        bool lineFeed = false;
        for (const char32_t *p = text; *p; ++p) {
            ParaChar ch = format;
            ch.c = *p;
            ch.placed = false;
            ch.seq = -1;
            ch.readGid = -1;
            ch.dy = 0.0f;
            ch.softHyphen = ch.wordRest = false;
            ch.ligatureStart = ch.ligatureRest = ch.inLigature = false;
            lineFeed = lineFeed || ch.c == '\n';
            added.push_back(ch);
        }
        m_chars.insert(m_chars.begin() + index, added.begin(), added.end());
        edited(index, index + int(added.size()), lineFeed);
        // The added text where the layout left it (a hyphen it took out before it moves it).
        refuseUnwritable(m_caretFirst, m_caretLast);
        return true;
    });
}

bool Paragraph::deleteText(int first, int last, IParaUndoItem *undo)
{
    clearRefusal();
    const int n = int(m_chars.size());
    if (first == last)
        last = first + 1;
    if (first < 0 || last > n || first >= last)
        return false;
    // Taking a line's last character (the space or the hyphen its break reads as) takes the break: the next line
    // joins it.
    const bool joinsLines =
        m_chars[size_t(first)].line != m_chars[size_t(last - 1)].line ||
        (last < n && m_chars[size_t(last - 1)].line != m_chars[size_t(last)].line) ||
        std::any_of(m_chars.begin() + first, m_chars.begin() + last, [](const ParaChar &ch) { return ch.c == '\n'; });
    // Only a deletion that starts inside a line takes that line's break: from a line's start, the line before
    // keeps its end and the rest of the last line starts a line.
    const bool fromInside = first > 0 && m_chars[size_t(first - 1)].line == m_chars[size_t(first)].line;
    // A deletion that leaves its line without ink (the whole line selected) takes the line away.
    const int line = m_chars[size_t(first)].line;
    bool emptiesLine = !joinsLines;
    for (int i = 0; i < n && emptiesLine; ++i) {
        if (m_chars[size_t(i)].line == line && (i < first || i >= last) && !isBreakable(m_chars[size_t(i)].c))
            emptiesLine = false;
    }
    // Running text flows on over what went: the lines after it are filled again from the next ones.
    const bool flows = !m_free && m_reflowed && (joinsLines || emptiesLine);
    return recorded(undo, joinsLines || flows, [&] {
        m_chars.erase(m_chars.begin() + first, m_chars.begin() + last);
        m_flowPending = flows;
        edited(first, first, joinsLines || flows, fromInside ? first : -1, line);
        return true;
    });
}

bool Paragraph::backspace(int index, IParaUndoItem *undo)
{
    clearRefusal();
    if (!validCaret(index) || index == 0)
        return false;
    return deleteText(index - 1, index, undo);
}

bool Paragraph::replaceText(int first, int last, const char32_t *given, int *out, IParaUndoItem *undo)
{
    clearRefusal();
    const int n = int(m_chars.size());
    if (first < 0 || last > n || first > last || !given)
        return false;
    const std::u32string lines = withLineFeeds(given);
    const char32_t *text = lines.c_str();
    const int model = formatChar(first);
    ParaChar format = typedFormat(first);
    if (model < 0 && !emptyFormat()) {
        const int fontIndex = fontForMapperIndex(std::max(0, VYX_GetFontMapper()->findFont("DejaVu Sans", -1)));
        if (fontIndex < 0)
            return false;
        format.font = fontIndex;
        format.align = m_align;
    }
    if (format.hidden && !seenFormat(format, -1))
        return false;
    bool reflows = last > first && (m_chars[size_t(first)].line != m_chars[size_t(last - 1)].line ||
                                    std::any_of(m_chars.begin() + first, m_chars.begin() + last,
                                                [](const ParaChar &ch) { return ch.c == '\n'; }));
    for (const char32_t *p = text; *p; ++p)
        reflows = reflows || *p == '\n';
    const bool done = recorded(undo, reflows, [&] {
        std::vector<ParaChar> added;
        bool reflow = reflows;
        for (const char32_t *p = text; *p; ++p) {
            ParaChar ch = format;
            ch.c = *p;
            ch.placed = false;
            ch.seq = -1;
            ch.readGid = -1;
            ch.dy = 0.0f;
            ch.softHyphen = ch.wordRest = false;
            ch.ligatureStart = ch.ligatureRest = ch.inLigature = false;
            reflow = reflow || ch.c == '\n';
            added.push_back(ch);
        }
        // From the line before: typed text over a line's start may join it.
        const int line = last > first ? m_chars[size_t(std::max(0, first - 1))].line : -1;
        m_chars.erase(m_chars.begin() + first, m_chars.begin() + last);
        m_chars.insert(m_chars.begin() + first, added.begin(), added.end());
        edited(first, first + int(added.size()), reflow, kJoinAtLast, line);
        refuseUnwritable(m_caretFirst, m_caretLast);
        return true;
    });
    if (done && out)
        *out = m_caret;
    return done;
}

template <typename Apply> bool Paragraph::format(int first, int last, IParaUndoItem *undo, Apply apply, Guard guard)
{
    clearRefusal();
    if (first < 0 || last > int(m_chars.size()) || first >= last)
        return false;
    return recorded(undo, guard, [&] {
        for (int i = first; i < last; ++i) {
            ParaChar &ch = m_chars[size_t(i)];
            const ParaChar before = ch;
            apply(ch);
            // A character of another width is placed by its new advance.
            if (ch.font != before.font || ch.size != before.size || ch.style != before.style ||
                ch.script != before.script)
                ch.placed = false;
        }
        edited(first, last);
        return true;
    });
}

bool Paragraph::toggle(int first, int last, int which, int bit, IParaUndoItem *undo)
{
    clearRefusal();
    if (first < 0 || last > int(m_chars.size()) || first >= last)
        return false;
    bool all = true;
    for (int i = first; i < last && all; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        all = ((which == 0 ? ch.style : ch.decoration) & bit) != 0;
    }
    return format(first, last, undo, [&](ParaChar &ch) {
        int &bits = which == 0 ? ch.style : ch.decoration;
        bits = all ? (bits & ~bit) : (bits | bit);
    });
}

bool Paragraph::setFontColor(int first, int last, quint32 colour, IParaUndoItem *undo)
{
    return format(first, last, undo, [&](ParaChar &ch) { ch.colour = colour; });
}

bool Paragraph::setFont(int first, int last, int font, IParaUndoItem *undo)
{
    clearRefusal();
    if (font < 0 || first < 0 || last > int(m_chars.size()) || first >= last)
        return false;
    const int fontIndex = fontForMapperIndex(font);
    if (fontIndex < 0)
        return false;
    return format(first, last, undo, [&](ParaChar &ch) { ch.font = fontIndex; });
}

bool Paragraph::setFontSize(int first, int last, float size, IParaUndoItem *undo)
{
    clearRefusal();
    if (!(size > 0.0f) || !finite(size))
        return false;
    return format(first, last, undo, [&](ParaChar &ch) { ch.size = size; }, m_free ? Unguarded : Sized);
}

bool Paragraph::setBold(int first, int last, IParaUndoItem *undo)
{
    return toggle(first, last, 0, 1, undo);
}

bool Paragraph::setItalic(int first, int last, IParaUndoItem *undo)
{
    return toggle(first, last, 0, 2, undo);
}

bool Paragraph::setUnderline(int first, int last, IParaUndoItem *undo)
{
    return toggle(first, last, 1, 1, undo);
}

bool Paragraph::setStrikeout(int first, int last, IParaUndoItem *undo)
{
    return toggle(first, last, 1, 2, undo);
}

bool Paragraph::setScript(int first, int last, int script, IParaUndoItem *undo)
{
    clearRefusal();
    if (script < 0 || script > 2)
        return false;
    return format(first, last, undo, [&](ParaChar &ch) { ch.script = script; });
}

bool Paragraph::setAlign(int first, int last, int align, IParaUndoItem *undo)
{
    clearRefusal();
    const int n = int(m_chars.size());
    if (align < 0 || align > 3 || !validCaret(first) || !validCaret(last) || first > last)
        return false;
    // From the start of the line holding first to the end of the line holding last.
    int start = first;
    while (start > 0 && m_chars[size_t(start - 1)].c != '\n')
        --start;
    int end = last > first ? last - 1 : last;
    while (end < n && m_chars[size_t(end)].c != '\n')
        ++end;
    return recorded(undo, true, [&] {
        for (int i = start; i <= end && i < n; ++i)
            m_chars[size_t(i)].align = align;
        if (end >= n)
            m_align = align;
        if (m_free) {
            edited(first, last, true);
            return true;
        }
        // Text read from the page: only the lines that move are set again.
        m_realignFirst = start;
        m_realignLast = std::min(end + 1, n);
        m_modified = true;
        m_laidOut = true;
        m_caretFirst = first;
        m_caretLast = last;
        m_caret = last;
        layoutText();
        return true;
    });
}

bool Paragraph::move(float dx, float dy, IParaUndoItem *undo)
{
    clearRefusal();
    if (!finite(dx) || !finite(dy))
        return false;
    return recorded(undo, [&] {
        m_matrix = fz_concat(m_matrix, fz_translate(dx, dy));
        m_modified = true;
        markAllDirty();
        changed();
        ensureLaidOut();
        return true;
    });
}

bool Paragraph::resize(int side, float offset, IParaUndoItem *undo)
{
    clearRefusal();
    if ((side != 0 && side != 1) || !finite(offset))
        return false;
    return recorded(undo, true, [&] {
        if (side == 1)
            m_box.x1 = std::max(m_box.x0 + 1.0f, m_box.x1 + offset);
        else
            m_box.x0 = std::min(m_box.x1 - 1.0f, m_box.x0 + offset);
        m_autoWidth = 0.0f;
        m_modified = true;
        m_laidOut = true;
        if (m_free) {
            layoutText();
            return true;
        }
        // Text read from the page: the lines that still fit stay; from the first that does not on, they are set
        // again within the new box.
        int from = -1;
        for (const ParaChar &ch : m_chars) {
            if (ch.c == '\n' || isBreakable(ch.c) || ch.line < 0 || size_t(ch.line) >= m_lines.size())
                continue;
            if ((ch.x1 > m_box.x1 + 0.5f || ch.x0 < m_box.x0 - 0.5f) && (from < 0 || ch.line < from))
                from = ch.line;
        }
        if (from >= 0) {
            m_resetFrom = from;
            m_joinAt = -2; // running text flows again within the narrower box
        }
        layoutText();
        return true;
    });
}

bool Paragraph::transform(float a, float b, float c, float d, IParaUndoItem *undo)
{
    clearRefusal();
    if (!finite(a) || !finite(b) || !finite(c) || !finite(d) || std::fabs(a * d - b * c) < 1e-6f)
        return false;
    return recorded(undo, [&] {
        const fz_point centre = toPage((m_box.x0 + m_box.x1) / 2, (m_box.y0 + m_box.y1) / 2);
        const fz_matrix about =
            fz_concat(fz_concat(fz_translate(-centre.x, -centre.y), fz_make_matrix(a, b, c, d, 0, 0)),
                      fz_translate(centre.x, centre.y));
        m_matrix = fz_concat(m_matrix, about);
        m_modified = true;
        markAllDirty();
        changed();
        ensureLaidOut();
        return true;
    });
}

void Paragraph::edited(int first, int last, bool reflow, int joinAt, int removedFrom)
{
    m_modified = true;
    m_caretFirst = first;
    m_caretLast = last;
    m_caret = last;
    m_laidOut = true;
    if (reflow && !m_free) {
        // Text read from the page keeps the lines above the edit: it is set again from the edited line on.
        const int n = int(m_chars.size());
        int from = -1;
        for (int i = std::max(0, first - 1); i <= std::min(last, n - 1); ++i) {
            const int line = m_chars[size_t(i)].line;
            if (from < 0 || line < from)
                from = line;
        }
        // Text taken out from a line's start may leave no character naming its line (the paragraph's first
        // line): that line is set again from there, else it stays empty and its glyphs stay on the page. The line
        // before it keeps its end and is not set again.
        if (removedFrom >= 0)
            from = removedFrom;
        m_resetFrom = std::max(0, from);
        m_joinAt = joinAt == kJoinAtLast ? last : joinAt;
    }
    if (!m_free) {
        // The lines of the characters around and in the edit (typed text takes its neighbour's line).
        coverLines();
        const int n = int(m_chars.size());
        for (int i = std::max(0, first - 1); i <= std::min(last, n - 1); ++i) {
            const int line = m_chars[size_t(i)].line;
            if (line >= 0 && size_t(line) < m_dirty.size())
                m_dirty[size_t(line)] = 1;
        }
        // No character is left to name its line (the whole text of a one-line paragraph went): every line is
        // written again, else the glyphs of the text stay on the page.
        if (n == 0)
            markAllDirty();
    }
    layoutText();
}

bool Paragraph::ensureLaidOut()
{
    if (m_laidOut)
        return true;
    m_laidOut = true;
    return layoutText();
}

void Paragraph::setDeleted(bool deleted)
{
    m_deleted = deleted;
    m_modified = true;
    changed();
}

void Paragraph::makeNew(float width, float height, const fz_matrix &matrix)
{
    m_matrix = matrix;
    m_autoWidth = std::max(1.0f, width);
    m_emptyHeight = std::max(1.0f, height);
    m_laidOut = true;
    m_free = true;
    layoutText();
}

ParaState Paragraph::state() const
{
    ParaState s;
    s.chars = m_chars;
    s.lines = m_lines;
    s.box = m_box;
    s.matrix = m_matrix;
    s.lineGap = m_lineGap;
    s.emptyHeight = m_emptyHeight;
    s.align = m_align;
    s.autoWidth = m_autoWidth;
    s.deleted = m_deleted;
    s.laidOut = m_laidOut;
    s.free = m_free;
    s.reflowed = m_reflowed;
    s.overlaps = m_overlaps;
    s.dirty = m_dirty;
    s.modified = m_modified;
    s.written = m_written;
    s.caret = m_caret;
    s.caretFirst = m_caretFirst;
    s.caretLast = m_caretLast;
    return s;
}

void Paragraph::restore(const ParaState &s)
{
    changed();
    m_chars = s.chars;
    m_lines = s.lines;
    m_box = s.box;
    m_matrix = s.matrix;
    m_lineGap = s.lineGap;
    m_emptyHeight = s.emptyHeight;
    m_align = s.align;
    m_autoWidth = s.autoWidth;
    m_deleted = s.deleted;
    m_laidOut = s.laidOut;
    m_free = s.free;
    m_reflowed = s.reflowed;
    m_overlaps = s.overlaps;
    m_dirty = s.dirty;
    // The page content holds what the state had only when nothing was written since it was taken.
    m_modified = s.modified || s.written != m_written;
    if (s.written != m_written)
        markAllDirty();
    m_caret = std::min(s.caret, int(m_chars.size()));
    m_caretFirst = std::min(s.caretFirst, int(m_chars.size()));
    m_caretLast = std::min(s.caretLast, int(m_chars.size()));
    m_selection.clear();
}

void ParaUndoItem::record(Paragraph *paragraph, ParaState before, int placeBefore, ParaState after, int placeAfter)
{
    if (m_paragraph && m_paragraph != paragraph)
        return;
    if (!m_paragraph) {
        m_paragraph = paragraph;
        m_life = paragraph->life();
        m_before = std::move(before);
        m_placeBefore = placeBefore;
    }
    m_after = std::move(after);
    m_placeAfter = placeAfter;
}

bool ParaUndoItem::apply(bool back)
{
    if (!m_paragraph || m_life.expired())
        return false;
    const ParaState &target = back ? m_before : m_after;
    m_paragraph->restore(target);
    // The caret shows the range the change covered.
    const ParaState &changed = m_after;
    m_paragraph->restoreCaret(changed.caret, changed.caretFirst, changed.caretLast);
    return true;
}

bool ParaUndoItem::replay(IParaLayout *layout, bool back)
{
    if (!m_paragraph || m_life.expired() || !layout)
        return false;
    auto *own = static_cast<ParaLayout *>(layout);
    if (!own->owns(m_paragraph) || !own->inDocument())
        return false;
    if (!apply(back))
        return false;
    const ParaState &target = back ? m_before : m_after;
    own->show(m_paragraph, !target.deleted, back ? m_placeBefore : m_placeAfter);
    return true;
}

void ParaUndoItem::release()
{
    liveItems().erase(this);
    delete this;
}

void releaseParaUndoItems()
{
    std::set<ParaUndoItem *> items;
    items.swap(liveItems());
    for (ParaUndoItem *item : items)
        delete item;
}

// Lays the characters out again from the box's top left, breaking lines at the box width after a space where one
// is, by the advances of the faces that will write them.
bool Paragraph::layoutText()
{
    changed();
    fz_context *ctx = context();
    float width = m_autoWidth > 0.0f ? INFINITY : std::max(1.0f, m_box.x1 - m_box.x0);
    bool ok = true;
    // Faces and advances first.
    std::vector<float> advances(m_chars.size(), 0.0f);
    std::vector<float> ascents(m_chars.size(), 0.0f);
    std::vector<float> descents(m_chars.size(), 0.0f);
    // Right-to-left text, typed or read from the page, is held as it reads and shown from the right (see
    // placeRightToLeft).
    {
        const std::vector<int> levels = directionLevels(ctx, m_chars);
        for (size_t i = 0; i < m_chars.size(); ++i)
            m_chars[i].level = levels[i];
    }
    for (size_t i = 0; i < m_chars.size(); ++i) {
        ParaChar &ch = m_chars[i];
        const ParaFont &font = *fonts[size_t(ch.font)];
        // Joining letters are shaped again with their neighbours: a page's font has lost the tables that give their
        // forms, and its glyph for a letter is only one of them, so they are written by a face that has them.
        const bool shaped = ch.level % 2 && joins(ch.c);
        if (shaped)
            ch.ligatureStart = ch.ligatureRest = false;
        fz_font *face = font.fromPage ? m_layout->substituteFace(font, ch.style & 1, ch.style & 2)
                                      : m_layout->systemFace(font.family, ch.style & 1, ch.style & 2);
        int gid = 0;
        ch.substitute = false;
        ch.unwritable = false;
        ch.inLigature = false;
        if (ch.c == '\n') {
            ch.face = face;
            ch.gid = 0;
            continue;
        }
        // The run's own embedded font keeps the characters it has a code and a glyph for, in its own style.
        // A glyph read with no Unicode has no letter another face could draw it by: it keeps its own code, in any
        // style.
        int ownCode =
            !shaped && font.own && (ch.style & 3) == ((font.bold ? 1 : 0) | (font.italic ? 2 : 0)) ? font.own->codeFor(ch.c) : -1;
        if (ownCode < 0 && font.own && ch.readGid > 0 && ch.c == 0xFFFD)
            ownCode = font.own->codeOfGlyph(ch.readGid);
        if (ownCode >= 0) {
            pdf_font_desc *desc = font.own->desc();
            face = desc->font;
            gid = pdf_font_cid_to_gid(ctx, desc, ownCode);
            // Advances as the font's widths give them: where the text lands once written.
            if (!measure(ctx, face, gid, scriptSize(ch), &advances[i], &ascents[i], &descents[i]))
                ok = false;
            advances[i] = pdf_lookup_hmtx(ctx, desc, ownCode).w / 1000.0f * scriptSize(ch);
            ch.writeKind = WriteOwn;
            ch.code = ownCode;
        } else {
            if (!(face && encodes(ctx, face, ch.c, &gid))) {
                fz_font *other = m_layout->faceForChar(ch.c);
                if (other) {
                    face = other;
                    encodes(ctx, face, ch.c, &gid);
                }
            }
            ch.unwritable = gid == 0 && needsGlyph(ch.c);
            if (face && !measure(ctx, face, gid, scriptSize(ch), &advances[i], &ascents[i], &descents[i]))
                ok = false;
            // A face that cannot be cut down (a Type 1 font) writes the Latin characters as a simple font, as a
            // CID font cannot hold it; the rest go as a CID font either way.
            const int latin = face && !canSubset(face) ? fz_windows_1252_from_unicode(int(ch.c)) : -1;
            ch.writeKind = latin >= 32 ? WriteLatin : WriteCid;
            ch.code = latin >= 32 ? latin : -1;
        }
        ch.substitute = font.fromPage && ch.writeKind != WriteOwn;
        const float rise = scriptRise(ch);
        ascents[i] += std::max(0.0f, rise);
        descents[i] += std::max(0.0f, -rise);
        ch.face = face;
        ch.gid = gid;
        // A space the page's font has no glyph for (a TeX subset) is written as no glyph at all: the text after it
        // starts a run at its own place anyway, and another face would be embedded just for it.
        if (ch.substitute && isBreakable(ch.c)) {
            ch.face = nullptr;
            ch.substitute = false;
        }
    }
    layoutLigatures(advances);
    // Joining letters are shaped before they are placed, as their forms have widths of their own.
    {
        for (size_t i = 0; i < m_chars.size();) {
            const ParaChar &ch = m_chars[i];
            const auto inRun = [&](const ParaChar &other) {
                return other.level % 2 && other.face == ch.face && other.writeKind == WriteCid && other.c != '\n' &&
                       !other.inLigature && !other.ligatureStart && !other.ligatureRest;
            };
            size_t end = i;
            while (end < m_chars.size() && inRun(m_chars[end]))
                ++end;
            if (end > i && std::any_of(m_chars.begin() + long(i), m_chars.begin() + long(end),
                                       [](const ParaChar &c) { return joins(c.c); }))
                shapeRun(ctx, m_chars, i, end, advances);
            i = std::max(end, i + 1);
        }
    }
    // Text scaled across (Tz) takes that much more or less room.
    for (size_t i = 0; i < m_chars.size(); ++i) {
        advances[i] *= m_chars[i].hscale;
        m_chars[i].advance = advances[i];
    }
    const bool overlapped = m_overlaps;
    m_overlaps = false;
    if (!m_free) {
        if (m_resetFrom >= 0) {
            const int from = m_resetFrom;
            const int joinAt = m_joinAt;
            const bool flow = joinAt == -2 || m_flowPending;
            m_resetFrom = m_joinAt = -1;
            m_flowPending = false;
            if (!(flow && m_reflowed && reflowFrom(from, advances)))
                resetFrom(from, std::max(-1, joinAt), advances);
        } else if (m_realignFirst >= 0) {
            const int first = m_realignFirst;
            const int last = m_realignLast;
            m_realignFirst = m_realignLast = -1;
            realign(first, last, advances);
        } else {
            placeDirtyLines(advances);
        }
        placeRightToLeft(true);
        return ok;
    }
    const fz_rect before = fz_transform_rect(m_box, m_matrix);
    // A box that grows with its text wraps where the page (or its text column) ends, so no word runs off it.
    if (m_autoWidth > 0.0f) {
        const float firstHeight = m_chars.empty() ? m_emptyHeight : m_chars.front().size;
        const float right = m_layout->growRight(this, firstHeight);
        if (std::isfinite(right)) {
            width = std::max(1.0f, right - m_box.x0);
            // A box started just short of the edge moves left for a column of text, not a letter a line.
            float widest = 0.0f;
            for (size_t i = 0, from = 0; i <= m_chars.size(); ++i) {
                if (i == m_chars.size() || m_chars[i].c == '\n') {
                    float w = 0.0f;
                    for (size_t j = from; j < i; ++j)
                        w += advances[j];
                    widest = std::max(widest, w);
                    from = i + 1;
                }
            }
            const float wanted = std::min(widest, kLeastColumn);
            if (width < wanted) {
                const float left = std::max(m_layout->pageArea(this).x0, right - wanted);
                if (left < m_box.x0) {
                    m_box.x1 -= m_box.x0 - left;
                    m_box.x0 = left;
                    width = std::max(1.0f, right - m_box.x0);
                }
            }
        }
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
    if (m_chars.empty() && m_emptyHeight > 0.0f) {
        m_lines.back().top = m_box.y1;
        m_lines.back().bottom = m_box.y1 - m_emptyHeight;
        m_lines.back().baseline = m_box.y1 - 0.8f * m_emptyHeight;
    }
    // A box that grows with its text moves up rather than write lines below the page; with no room left above, the
    // change is refused.
    if (m_autoWidth > 0.0f) {
        const fz_rect area = m_layout->pageArea(this);
        const float over = fz_is_empty_rect(area) ? 0.0f : area.y0 - m_lines.back().bottom;
        if (over > 0.0f) {
            const float lift = std::min(over, std::max(0.0f, area.y1 - m_box.y1));
            m_box.y1 += lift;
            for (ParaLine &pl : m_lines) {
                pl.baseline += lift;
                pl.top += lift;
                pl.bottom += lift;
            }
            m_lineFull = m_lineFull || over > lift + 0.01f;
        }
    }
    // The line widths without trailing spaces and line feeds.
    std::vector<float> used(size_t(lineCount), 0.0f);
    for (const ParaChar &ch : m_chars) {
        if (ch.c != '\n' && !isBreakable(ch.c))
            used[size_t(ch.line)] = std::max(used[size_t(ch.line)], ch.x1);
    }
    if (m_autoWidth > 0.0f) {
        float widest = m_autoWidth;
        for (float w : used)
            widest = std::max(widest, w);
        m_box.x1 = m_box.x0 + widest;
    }
    const float room = m_box.x1 - m_box.x0;
    for (int l = 0, first = 0; l < lineCount; ++l) {
        int end = first;
        while (end < int(m_chars.size()) && m_chars[size_t(end)].line == l)
            ++end;
        if (end > first) {
            const int align = m_chars[size_t(first)].align;
            const float spare = std::max(0.0f, room - used[size_t(l)]);
            // Justified lines stretch at their spaces, except the last line before a line feed or the end.
            const bool wrapped = end < int(m_chars.size()) && m_chars[size_t(end - 1)].c != '\n';
            int gaps = 0;
            for (int i = first; i < end; ++i) {
                if (isBreakable(m_chars[size_t(i)].c) && m_chars[size_t(i)].x1 < used[size_t(l)])
                    ++gaps;
            }
            float shift = align == 1 ? spare / 2 : (align == 2 ? spare : 0.0f);
            const float stretch = align == 3 && wrapped && gaps > 0 ? spare / float(gaps) : 0.0f;
            for (int i = first; i < end; ++i) {
                ParaChar &ch = m_chars[size_t(i)];
                ch.x0 += shift;
                ch.x1 += shift;
                if (stretch > 0.0f && isBreakable(ch.c) && ch.x1 - shift < used[size_t(l)]) {
                    shift += stretch;
                    ch.x1 += stretch;
                }
            }
        }
        first = end;
    }
    placeRightToLeft(false);
    for (ParaChar &ch : m_chars) {
        ch.x0 += m_box.x0;
        ch.x1 += m_box.x0;
    }
    m_box.y0 = std::min(m_box.y1 - 1.0f, m_lines.back().bottom);
    // Laid out whole, the text moves down over whatever is below (Enter, a narrower box): the panel says so while
    // it stays there.
    const fz_rect after = fz_transform_rect(m_box, m_matrix);
    m_overlaps = m_layout->meetsOther(this, after) && (overlapped || !m_layout->meetsOther(this, before));
    return ok;
}

void Paragraph::placeRightToLeft(bool readLines)
{
    // Each line's characters, laid out in the order they read, stand in the order the line shows them: a
    // right-to-left run from the right, the numbers and Latin words in it left to right. The spaces a line ends in
    // stay past its end, where they take no room.
    const int n = int(m_chars.size());
    for (int first = 0; first < n;) {
        const int l = m_chars[size_t(first)].line;
        int end = first;
        while (end < n && m_chars[size_t(end)].line == l)
            ++end;
        int body = end;
        while (body > first && (isBreakable(m_chars[size_t(body - 1)].c) || m_chars[size_t(body - 1)].c == '\n'))
            --body;
        std::vector<int> levels;
        for (int i = first; i < body; ++i)
            levels.push_back(m_chars[size_t(i)].level);
        // Of the page's lines only those written again move; they stand where the line did, from its right end
        // when it reads from the right, each letter by its own advance (a shaped form has its own width).
        const bool moves = !readLines || (l >= 0 && size_t(l) < m_lines.size() && lineDirty(l));
        if (moves && std::any_of(levels.begin(), levels.end(), [](int level) { return level % 2; })) {
            float x = m_chars[size_t(first)].x0;
            if (readLines) {
                float left = INFINITY, right = -INFINITY, wide = 0.0f;
                for (int i = first; i < body; ++i) {
                    const ParaChar &ch = m_chars[size_t(i)];
                    left = std::min(left, ch.x0);
                    if (ch.placed)
                        right = std::max(right, ch.ox1);
                    wide += ch.advance;
                    m_chars[size_t(i)].x1 = ch.x0 + ch.advance;
                }
                x = levels.front() % 2 && std::isfinite(right) ? right - wide : left;
                m_box.x0 = std::min(m_box.x0, x);
            }
            for (const int k : reversedRuns(levels)) {
                ParaChar &ch = m_chars[size_t(first + k)];
                const float width = ch.x1 - ch.x0;
                ch.x0 = x;
                ch.x1 = x + width;
                x = ch.x1;
            }
            if (readLines) {
                m_box.x1 = std::max(m_box.x1, x);
                for (int i = body; i < end; ++i) {
                    m_chars[size_t(i)].x1 = x + m_chars[size_t(i)].x1 - m_chars[size_t(i)].x0;
                    m_chars[size_t(i)].x0 = x;
                }
            }
        }
        first = end;
    }
}

void Paragraph::layoutLigatures(std::vector<float> &advances)
{
    fz_context *ctx = context();
    const size_t n = m_chars.size();
    std::vector<char> follows(n, 0); // a further letter still right after its ligature's letters as read
    for (size_t first = 0; first < n; ++first) {
        ParaChar &head = m_chars[first];
        if (!head.ligatureStart)
            continue;
        size_t end = first + 1;
        while (end < n && m_chars[end].ligatureRest && m_chars[end - 1].seq >= 0 &&
               m_chars[end].seq == m_chars[end - 1].seq + 1)
            follows[end++] = 1;
        // Its further letters went, or text was typed between: a letter of its own from now on, placed by its own
        // advance (the ligature's width is not its own).
        if (end == first + 1) {
            head.ligatureStart = false;
            head.placed = false;
            continue;
        }
        const ParaFont &font = *fonts[size_t(head.font)];
        bool keep = font.own && (head.style & 3) == ((font.bold ? 1 : 0) | (font.italic ? 2 : 0));
        std::u32string text;
        for (size_t i = first; i < end; ++i) {
            const ParaChar &ch = m_chars[i];
            text.push_back(ch.c);
            keep = keep && ch.font == head.font && ch.size == head.size && ch.style == head.style &&
                   ch.decoration == head.decoration && ch.script == head.script && ch.colour == head.colour &&
                   ch.hidden == head.hidden && ch.line == head.line;
        }
        // Formatted apart, or no glyph of the run's own font reads as these letters: each is written and placed
        // by a glyph of its own.
        const int code = keep ? font.own->codeFor(text) : -1;
        if (code < 0) {
            for (size_t i = first; i < end; ++i)
                m_chars[i].placed = false;
            first = end - 1;
            continue;
        }
        pdf_font_desc *desc = font.own->desc();
        head.face = desc->font;
        head.gid = pdf_font_cid_to_gid(ctx, desc, code);
        head.code = code;
        head.writeKind = WriteOwn;
        head.substitute = head.unwritable = false;
        advances[first] = pdf_lookup_hmtx(ctx, desc, code).w / 1000.0f * scriptSize(head);
        for (size_t i = first + 1; i < end; ++i) {
            ParaChar &ch = m_chars[i];
            ch.inLigature = true;
            ch.face = nullptr;
            ch.gid = 0;
            ch.code = -1;
            ch.substitute = ch.unwritable = false;
            advances[i] = 0.0f;
        }
        first = end - 1;
    }
    // A further letter whose ligature's first letter went, or with text typed before it: a letter of its own.
    for (size_t i = 0; i < n; ++i) {
        if (m_chars[i].ligatureRest && !follows[i]) {
            m_chars[i].ligatureRest = false;
            m_chars[i].placed = false;
        }
    }
}

void Paragraph::placeDirtyLines(const std::vector<float> &advances)
{
    const int n = int(m_chars.size());
    for (int first = 0; first < n;) {
        const int l = m_chars[size_t(first)].line;
        int end = first;
        while (end < n && m_chars[size_t(end)].line == l)
            ++end;
        if (l < 0 || size_t(l) >= m_lines.size() || !lineDirty(l)) {
            first = end;
            continue;
        }
        const ParaLine &line = m_lines[size_t(l)];
        // Read neighbours keep the gap the page has between them (kerning, justified spaces); typed text and the
        // text after it follow on by the advances.
        float pen = line.left;
        for (int i = first; i < end; ++i) {
            ParaChar &ch = m_chars[size_t(i)];
            const ParaChar *prev = i > first ? &m_chars[size_t(i - 1)] : nullptr;
            float x0 = pen;
            if (ch.placed && !prev && startsReadLine(i))
                x0 = ch.ox0;
            else if (ch.placed && prev && prev->placed && ch.seq == prev->seq + 1)
                x0 = pen + (ch.ox0 - prev->ox1);
            ch.x0 = x0;
            ch.x1 = x0 + (ch.placed ? ch.ox1 - ch.ox0 : advances[size_t(i)]);
            pen = ch.x1;
        }
        // A justified line ends where it did: its spaces give or take the difference, down to a fifth of an em
        // (about what TeX shrinks a space to); a line that cannot is laid out again with the lines after it.
        float right = -INFINITY;
        int last = -1;
        for (int i = first; i < end; ++i) {
            if (!isBreakable(m_chars[size_t(i)].c) && m_chars[size_t(i)].c != '\n') {
                right = std::max(right, m_chars[size_t(i)].x1);
                last = i;
            }
        }
        // Invisible text lies on the words of a scan, each where it was read: the line just grows or shrinks after
        // the edit, as no other line may move off its scanned words.
        bool overScan = false;
        for (int i = first; i < end && !overScan; ++i)
            overScan = isHidden(m_chars[size_t(i)]);
        if (overScan) {
            m_box.x1 = std::max(m_box.x1, right);
            first = end;
            continue;
        }
        // Running text whose line got shorter (a deletion) takes up the next line's first word once it fits: the
        // text after the edit flows up, and a justified line is not spread over the hole.
        if (m_reflowed && last >= 0 && end < n && m_chars[size_t(end)].line == l + 1 &&
            isBreakable(m_chars[size_t(end - 1)].c) && std::isinf(lineBeside(l))) {
            float word = 0.0f;
            for (int i = end; i < n && m_chars[size_t(i)].line == l + 1; ++i) {
                const ParaChar &ch = m_chars[size_t(i)];
                if (isBreakable(ch.c) || ch.c == '\n')
                    break;
                word += ch.placed ? ch.ox1 - ch.ox0 : advances[size_t(i)];
            }
            if (word > 0.0f && pen + word <= m_box.x1 + 0.5f && reflowFrom(l, advances))
                return;
        }
        if (line.justified && last >= 0) {
            std::vector<int> gaps;
            float narrowest = INFINITY;
            for (int i = first; i < last; ++i) {
                const ParaChar &ch = m_chars[size_t(i)];
                if (isBreakable(ch.c) && !fixedSpace(i)) {
                    gaps.push_back(i);
                    narrowest = std::min(narrowest, m_chars[size_t(i + 1)].x0 - ch.x0);
                }
            }
            const float each = gaps.empty() ? 0.0f : (line.right - right) / float(gaps.size());
            const float floor = 0.2f * m_chars[size_t(last)].size;
            if (!gaps.empty() && narrowest + each >= floor) {
                spreadGaps(first, end, gaps, each);
                right = line.right;
            }
        }
        // A line of its own beside this one (a listing's line number and its code) is its right edge too, and so is
        // a rule drawn right of it (the border between two cells of a row).
        const float beside = lineBeside(l);
        const float rule = m_layout->ruleRight(this, l);
        // A paragraph of one line has no width of its own yet: it grows right into free room first, as a line
        // typed in any editor does, and only past that wraps, at that width.
        if (m_reflowed && m_lines.size() == 1 && right > m_box.x1 + 0.5f) {
            const float room = m_layout->roomRight(this, l);
            if (std::isfinite(room) && room > m_box.x1)
                m_box.x1 = std::min(room, right);
        }
        const float edge = std::min({m_box.x1, beside, rule});
        // Only running text flows on (see keepReadLayout): lines broken by hand (code) would be run together, so
        // they stay and the box grows to the right instead, but only into free space: short of it the words close
        // up, then the line wraps within its box; a line that still does not fit would run into the text beside
        // it, and the edit is refused (see recorded).
        if (right > edge + 0.5f && m_reflowed && reflowFrom(l, advances))
            return;
        if (right > edge + 0.5f) {
            const float allowed = std::min({beside, rule, std::max(m_box.x1, m_layout->roomRight(this, l))});
            if (right > allowed)
                right = tighten(first, end, right, allowed);
            if (right > allowed + 0.5f && std::isinf(beside) && wrapLine(l, first, end))
                return;
            if (right > allowed + 0.5f)
                m_lineFull = m_overlaps = true;
        }
        if (right > m_box.x1)
            m_box.x1 = right;
        first = end;
    }
}

bool Paragraph::fixedSpace(int i) const
{
    if (i <= 0 || size_t(i) + 1 >= m_chars.size() || !isBreakable(m_chars[size_t(i)].c))
        return false;
    const ParaChar &prev = m_chars[size_t(i - 1)];
    const ParaChar &next = m_chars[size_t(i + 1)];
    if (!readSideBySide(i - 1) || !readSideBySide(i) || isBreakable(prev.c) || isBreakable(next.c) ||
        prev.c == '\n' || next.c == '\n')
        return false;
    return next.ox0 - prev.ox1 < std::max(prev.size, next.size) / 6.0f || labelGap(i);
}

bool Paragraph::labelGap(int i) const
{
    if (i <= 0 || size_t(i) + 1 >= m_chars.size() || !isBreakable(m_chars[size_t(i)].c) || !readSideBySide(i - 1) ||
        !readSideBySide(i))
        return false;
    const ParaChar &next = m_chars[size_t(i + 1)];
    if (isBreakable(next.c) || next.c == '\n')
        return false;
    // The label: the characters from the line's start up to the gap, read side by side.
    int first = i;
    while (first > 0 && m_chars[size_t(first - 1)].line == next.line && !isBreakable(m_chars[size_t(first - 1)].c) &&
           m_chars[size_t(first - 1)].c != '\n')
        --first;
    const int length = i - first;
    if (length < 1 || length > 5 || (first > 0 && m_chars[size_t(first - 1)].line == next.line))
        return false;
    for (int k = first; k + 1 < i; ++k) {
        if (!readSideBySide(k))
            return false;
    }
    // A bullet or dash is one sign; a number is up to three digits, one letter or a roman numeral, closed by "."
    // or ")" or set in parentheses.
    auto at = [&](int k) { return uint(m_chars[size_t(k)].c); };
    bool label = false;
    if (length == 1) {
        label = !QChar::isLetterOrNumber(at(first));
    } else {
        const bool open = at(first) == '(';
        const uint close = at(i - 1);
        const int core = length - (open ? 2 : 1);
        if ((close == '.' || close == ')') && !(open && close != ')') && core >= 1 && core <= 4) {
            bool digits = core <= 3, roman = true;
            for (int k = first + (open ? 1 : 0); k < i - 1; ++k) {
                digits = digits && QChar::isDigit(at(k));
                roman = roman && at(k) != 0 && at(k) < 128 && std::strchr("ivxlcIVXLC", int(at(k)));
            }
            label = digits || roman || (core == 1 && QChar::isLetter(at(i - 2)));
        }
    }
    // Wider than a word space (a third of an em) by a good part: a tab or an indent, not a space typed after it.
    const ParaChar &prev = m_chars[size_t(i - 1)];
    return label && next.ox0 - prev.ox1 >= 0.45f * next.size;
}

float Paragraph::tighten(int first, int end, float right, float limit)
{
    int last = -1;
    for (int i = first; i < end; ++i) {
        if (!isBreakable(m_chars[size_t(i)].c) && m_chars[size_t(i)].c != '\n')
            last = i;
    }
    if (last < 0)
        return right;
    // What each character may give up after it, down to a sane minimum.
    std::vector<float> room(size_t(last - first), 0.0f);
    float total = 0.0f;
    for (int i = first; i < last; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        const ParaChar &next = m_chars[size_t(i + 1)];
        float r = 0.0f;
        if (isBreakable(ch.c))
            r = fixedSpace(i) ? 0.0f : std::max(0.0f, next.x0 - ch.x0 - 0.2f * ch.size);
        else if (!isBreakable(next.c) && next.c != '\n')
            r = 0.05f * ch.size;
        room[size_t(i - first)] = r;
        total += r;
    }
    const float need = right - limit;
    if (!(need > 0.0f) || total < need)
        return right;
    const float part = need / total;
    float shift = 0.0f;
    for (int i = first; i < end; ++i) {
        ParaChar &ch = m_chars[size_t(i)];
        ch.x0 -= shift;
        ch.x1 -= shift;
        if (i < last) {
            const float give = room[size_t(i - first)] * part;
            shift += give;
            if (isBreakable(ch.c))
                ch.x1 -= give;
        }
    }
    return right - need;
}

float Paragraph::wrapLeft(int l) const
{
    const int count = int(m_lines.size());
    if (l < 0 || l >= count)
        return m_box.x0;
    const ParaLine &own = m_lines[size_t(l)];
    auto other = [&](int step) {
        for (int k = l + step; k >= 0 && k < count; k += step) {
            if (!sameBaseline(k, l))
                return k;
        }
        return -1;
    };
    const int above = other(-1);
    const int below = other(1);
    // A line going on from the one above keeps its left; the first line of a paragraph or of an item (indented,
    // or a label hanging left of its text) goes on at the left of the line below it, a last line (a centred
    // title's) at the box's edge.
    if (above >= 0 && std::fabs(m_lines[size_t(above)].left - own.left) < 0.5f)
        return own.left;
    if (below >= 0)
        return m_lines[size_t(below)].left;
    // An item's only line: its text column starts after the label.
    const int first = lineStart(l);
    for (int i = first; i < int(m_chars.size()) && m_chars[size_t(i)].line == l; ++i) {
        if (isBreakable(m_chars[size_t(i)].c)) {
            if (labelGap(i))
                return m_chars[size_t(i) + 1].x0;
            break;
        }
    }
    return m_box.x0;
}

float Paragraph::lineBeside(int l) const
{
    const ParaLine &line = m_lines[size_t(l)];
    float limit = INFINITY;
    for (size_t k = 0; k < m_lines.size(); ++k) {
        const ParaLine &other = m_lines[k];
        if (int(k) == l || other.left < line.right - 0.5f || other.bottom >= line.top - 0.5f ||
            other.top <= line.bottom + 0.5f)
            continue;
        // A line whose text all went stands in the way of nothing.
        if (std::none_of(m_chars.begin(), m_chars.end(), [k](const ParaChar &ch) { return ch.line == int(k); }))
            continue;
        limit = std::min(limit, other.left - 1.0f);
    }
    return limit;
}

bool Paragraph::wrapLine(int l, int first, int end)
{
    const ParaLine line = m_lines[size_t(l)];
    std::vector<int> breaks; // the first character of each part after the first
    float offset = 0.0f;     // how far the current part moves left
    int part = first;
    for (int i = first; i < end; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (isBreakable(ch.c) || ch.c == '\n' || ch.x1 - offset <= m_box.x1 + 0.5f || i == part)
            continue;
        int at = -1;
        for (int j = i - 1; j > part; --j) {
            if (isBreakable(m_chars[size_t(j)].c) && !fixedSpace(j)) {
                at = j + 1;
                break;
            }
        }
        if (at < 0)
            return false; // one word wider than the box
        breaks.push_back(at);
        part = at;
        offset = m_chars[size_t(at)].x0 - line.left;
        i = at - 1;
    }
    if (breaks.empty())
        return false;
    const int extra = int(breaks.size());
    // Lines side by side (a number beside its code) give no gap.
    const float height = line.top - line.bottom;
    const float gap = m_lineGap > 0.5f * height ? m_lineGap : 1.2f * height;
    const float lowest = m_lines.back().bottom - gap * float(extra);
    if (lowest < m_box.y0 - 0.5f &&
        fz_transform_point_xy(m_box.x0, lowest, m_matrix).y < m_layout->floorBelow(this))
        return false;
    int at = 0;
    float shift = 0.0f;
    for (int i = first; i < end; ++i) {
        ParaChar &ch = m_chars[size_t(i)];
        if (at < extra && i == breaks[size_t(at)]) {
            ++at;
            shift = ch.x0 - line.left;
        }
        ch.line = l + at;
        ch.x0 -= shift;
        ch.x1 -= shift;
    }
    for (int i = end; i < int(m_chars.size()); ++i)
        m_chars[size_t(i)].line += extra;
    for (size_t k = size_t(l) + 1; k < m_lines.size(); ++k) {
        m_lines[k].baseline -= gap * float(extra);
        m_lines[k].top -= gap * float(extra);
        m_lines[k].bottom -= gap * float(extra);
    }
    std::vector<ParaLine> parts;
    for (int k = 1; k <= extra; ++k) {
        ParaLine pl = line;
        pl.baseline -= gap * float(k);
        pl.top -= gap * float(k);
        pl.bottom -= gap * float(k);
        pl.right = m_box.x1;
        pl.justified = false;
        parts.push_back(pl);
    }
    const size_t oldCount = m_lines.size();
    m_lines.insert(m_lines.begin() + l + 1, parts.begin(), parts.end());
    // Every line from the edited one on is written again, and so are the glyphs of lines that moved.
    coverLines(oldCount);
    for (size_t k = size_t(l); k < m_dirty.size(); ++k)
        m_dirty[k] = 1;
    for (int i = first; i < int(m_chars.size()); ++i) {
        ParaChar &ch = m_chars[size_t(i)];
        ch.ox0 = ch.x0;
        ch.ox1 = ch.x1;
        ch.placed = true;
        ch.seq = i;
    }
    m_box.y0 = std::min(m_box.y0, m_lines.back().bottom);
    return true;
}

bool Paragraph::reflowFrom(int from, const std::vector<float> &advances)
{
    const int n = int(m_chars.size());
    int start = 0;
    while (start < n && m_chars[size_t(start)].line < from)
        ++start;
    if (start >= n || size_t(from) >= m_lines.size())
        return false;
    const ParaLine first = m_lines[size_t(from)];
    const float width = m_box.x1 - m_box.x0;
    // Spaces that are no word spaces (see fixedSpace), as the text stands before it is set again.
    std::vector<char> tight(size_t(n - start), 0);
    std::vector<char> label(size_t(n - start), 0);
    for (int i = start; i < n; ++i) {
        tight[size_t(i - start)] = fixedSpace(i);
        label[size_t(i - start)] = labelGap(i);
    }
    auto wordSpace = [&](int i) { return isBreakable(m_chars[size_t(i)].c) && !tight[size_t(i - start)]; };
    // Breaks after the last space that fits, as the page's lines are broken.
    std::vector<int> lineOf(size_t(n - start), from);
    std::vector<float> xs(size_t(n - start), 0.0f);
    int line = from;
    float x = std::max(0.0f, first.left - m_box.x0);
    // Where the lines after the first start: a hanging indent keeps its text column.
    const float goOn = std::clamp(wrapLeft(from) - m_box.x0, 0.0f, std::max(0.0f, 0.5f * (m_box.x1 - m_box.x0)));
    int lineFirst = start;
    // Read glyphs keep their widths; word spaces take their natural one, not the stretch of a justified line.
    // A label's gap keeps all of it, up to the item's text.
    auto widthOf = [&](int i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (label[size_t(i - start)])
            return m_chars[size_t(i) + 1].ox0 - ch.ox0;
        return ch.placed && !wordSpace(i) ? ch.ox1 - ch.ox0 : advances[size_t(i)];
    };
    // Letters that were neighbours on one line keep the gap between them, whatever it is: a word moves as a whole
    // (kerned letters, a logo's raised letter tucked under the one before, copies of a letter over each other).
    auto kernBefore = [&](int i, int lineStart) {
        if (i <= lineStart)
            return 0.0f;
        const ParaChar &ch = m_chars[size_t(i)];
        const ParaChar &prev = m_chars[size_t(i - 1)];
        if (!readSideBySide(i - 1) || isBreakable(ch.c) || isBreakable(prev.c) || prev.c == '\n' ||
            breaksWord(i - 1))
            return 0.0f;
        return ch.ox0 - prev.ox1;
    };
    // A hyphen that breaks a word is placed where it would end the line, but takes room only if the line breaks
    // after it: joined with the rest of its word it goes (see dropJoinedHyphens).
    auto place = [&](int i, int lineStart) {
        const float at = x + kernBefore(i, lineStart);
        lineOf[size_t(i - start)] = line;
        xs[size_t(i - start)] = at;
        if (!(i > start && breaksWord(i)))
            x = at + widthOf(i);
    };
    // Spaces left at the start after the line before's own break (what stays of a line whose words went) take no
    // room.
    bool leading = start > 0 && isBreakable(m_chars[size_t(start - 1)].c);
    for (int i = start; i < n; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        const float advance = widthOf(i);
        leading = leading && isBreakable(ch.c);
        if (leading) {
            lineOf[size_t(i - start)] = line;
            xs[size_t(i - start)] = x;
            lineFirst = i + 1;
            continue;
        }
        // Past the edge only by more than half a point, as the other edge checks have it: a line feed typed inside
        // a word and taken out again loses the kerning of its two letters, and the line that filled its box must
        // still fit.
        if (!isBreakable(ch.c) && !(i > start && breaksWord(i)) &&
            x + kernBefore(i, lineFirst) + advance > width + 0.5f && i > lineFirst) {
            // After the last space, or the last hyphen breaking a word that still fits with it.
            int breakAt = -1;
            for (int j = i - 1; j > lineFirst; --j) {
                if (wordSpace(j) || (breaksWord(j) && xs[size_t(j - start)] + widthOf(j) <= width + 0.5f)) {
                    breakAt = j + 1;
                    break;
                }
            }
            if (breakAt < 0)
                return false; // one word wider than the box: the line stays longer
            ++line;
            lineFirst = breakAt;
            x = goOn;
            for (int j = breakAt; j < i; ++j)
                place(j, breakAt);
        }
        place(i, lineFirst);
        if (ch.c == '\n') {
            ++line;
            lineFirst = i + 1;
            x = goOn;
        }
    }
    const int lineCount = line + 1;
    const float gap = m_lineGap > 0.0f ? m_lineGap : 1.2f * (first.top - first.bottom);
    const float descent = first.baseline - first.bottom;
    const float lowest = first.baseline - gap * float(lineCount - 1 - from) - descent;
    // The lines after the edited one move down only into free space: never onto the next block.
    if (lowest < m_box.y0 - 0.5f && lowest < m_layout->floorBelow(this))
        return false;
    const bool justified = first.justified || (from > 0 && m_lines[size_t(from - 1)].justified);
    const size_t oldCount = m_lines.size();
    m_lines.resize(size_t(std::max(lineCount, from + 1)));
    for (int l = from; l < lineCount; ++l) {
        ParaLine &pl = m_lines[size_t(l)];
        pl.baseline = first.baseline - gap * float(l - from);
        pl.top = pl.baseline + (first.top - first.baseline);
        pl.bottom = pl.baseline - descent;
        pl.left = l == from ? first.left : m_box.x0 + goOn;
        pl.right = m_box.x1;
        pl.justified = justified && l + 1 < lineCount;
    }
    // A line ending at a line feed is not spread.
    for (int i = start; i < n; ++i) {
        if (m_chars[size_t(i)].c == '\n')
            m_lines[size_t(lineOf[size_t(i - start)])].justified = false;
    }
    for (int i = start; i < n; ++i) {
        ParaChar &ch = m_chars[size_t(i)];
        const float advance = widthOf(i);
        ch.line = lineOf[size_t(i - start)];
        ch.x0 = m_box.x0 + xs[size_t(i - start)];
        ch.x1 = ch.x0 + advance;
        ch.ox0 = ch.x0;
        ch.ox1 = ch.x1;
        ch.seq = i;
    }
    // Every line from the edited one on is written again, and so are the glyphs of lines that are gone.
    coverLines(oldCount);
    for (size_t l = size_t(from); l < m_dirty.size(); ++l)
        m_dirty[l] = 1;
    // Justified lines spread their spaces to the right edge again.
    for (int l = from; l < lineCount; ++l) {
        if (!m_lines[size_t(l)].justified)
            continue;
        int a = start;
        while (a < n && m_chars[size_t(a)].line != l)
            ++a;
        int last = -1;
        std::vector<int> gaps;
        for (int i = a; i < n && m_chars[size_t(i)].line == l; ++i) {
            if (wordSpace(i))
                gaps.push_back(i);
            else if (!isBreakable(m_chars[size_t(i)].c))
                last = i;
        }
        while (!gaps.empty() && gaps.back() > last)
            gaps.pop_back();
        if (last < 0 || gaps.empty())
            continue;
        spreadGaps(a, last + 1, gaps, (m_box.x1 - m_chars[size_t(last)].x1) / float(gaps.size()));
    }
    for (int i = start; i < n; ++i) {
        m_chars[size_t(i)].ox0 = m_chars[size_t(i)].x0;
        m_chars[size_t(i)].ox1 = m_chars[size_t(i)].x1;
        m_chars[size_t(i)].placed = true;
    }
    std::vector<int> joined;
    for (int i = start + 1; i < n; ++i) {
        if (breaksWord(i) && m_chars[size_t(i - 1)].line == m_chars[size_t(i)].line &&
            m_chars[size_t(i + 1)].line == m_chars[size_t(i)].line)
            joined.push_back(i);
    }
    dropJoinedHyphens(joined, nullptr);
    for (int i = start; i < int(m_chars.size()); ++i)
        m_chars[size_t(i)].seq = i;
    m_box.y0 = std::min(m_box.y0, m_lines.back().bottom);
    m_reflowed = true;
    return true;
}

void Paragraph::dropJoinedHyphens(const std::vector<int> &at, std::vector<float> *widths)
{
    if (at.empty())
        return;
    auto shifted = [&](int index) { return index - int(std::lower_bound(at.begin(), at.end(), index) - at.begin()); };
    m_caret = shifted(m_caret);
    m_caretFirst = shifted(m_caretFirst);
    m_caretLast = shifted(m_caretLast);
    for (auto i = at.rbegin(); i != at.rend(); ++i) {
        m_chars[size_t(*i + 1)].wordRest = false;
        m_chars.erase(m_chars.begin() + *i);
        if (widths)
            widths->erase(widths->begin() + *i);
    }
}

void Paragraph::justify(int first, int end, float right)
{
    int last = -1;
    std::vector<int> gaps;
    for (int i = first; i < end; ++i) {
        if (isBreakable(m_chars[size_t(i)].c)) {
            if (!fixedSpace(i))
                gaps.push_back(i);
        } else if (m_chars[size_t(i)].c != '\n') {
            last = i;
        }
    }
    while (!gaps.empty() && gaps.back() > last)
        gaps.pop_back();
    if (last < 0 || gaps.empty())
        return;
    spreadGaps(first, end, gaps, (right - m_chars[size_t(last)].x1) / float(gaps.size()));
}

void Paragraph::spreadGaps(int first, int end, const std::vector<int> &gaps, float each)
{
    float shift = 0.0f;
    size_t g = 0;
    for (int i = first; i < end; ++i) {
        ParaChar &ch = m_chars[size_t(i)];
        ch.x0 += shift;
        ch.x1 += shift;
        if (g < gaps.size() && gaps[g] == i) {
            shift += each;
            ch.x1 += each;
            ++g;
        }
    }
}

void Paragraph::resetFrom(int from, int joinAt, const std::vector<float> &readAdvances)
{
    int n = int(m_chars.size());
    const size_t oldCount = m_lines.size();
    from = std::clamp(from, 0, std::max(0, int(oldCount) - 1));
    int start = 0;
    while (start < n && m_chars[size_t(start)].line < from)
        ++start;
    // The paragraph's own leading; lines side by side (a number beside its code) give none.
    const ParaLine model = oldCount ? m_lines[size_t(from)] : ParaLine();
    const float height = std::max(1.0f, model.top - model.bottom);
    const float gap = m_lineGap > 0.5f * height ? m_lineGap : 1.2f * height;

    // The new lines: where each starts, the read line it comes from (-1 for one that starts anew).
    struct Row
    {
        int first;
        int src;
        float left = NAN; // for a line that starts anew, where: the box's left edge unless it goes on wrapped
    };
    std::vector<Row> rows;
    bool ink = false;  // the row so far has more than spaces
    int nextRead = -1; // where a read line starts a row of its own after an empty line opened above it
    for (int i = start; i < n; ++i) {
        const ParaChar &ch = m_chars[size_t(i)];
        if (i == start) {
            rows.push_back({i, ch.line});
        } else if (m_chars[size_t(i - 1)].c == '\n') {
            int word = i;
            while (word < n && isBreakable(m_chars[size_t(word)].c))
                ++word;
            const int feedLine = m_chars[size_t(i - 1)].line;
            const int line = word < n ? m_chars[size_t(word)].line : ch.line;
            if (!m_reflowed && word > i && word < n && ch.line == feedLine && line != feedLine) {
                // A line feed at the end of a line broken by hand, before the spaces that stood for its break:
                // the feed opens an empty line (the spaces go on it) and the next line follows below. In running
                // text the feed takes the place of the wrap instead.
                rows.push_back({i, -1});
                nextRead = word;
            } else {
                // The space that stood for a line break goes with the line it comes before.
                rows.push_back({i, line == feedLine ? -1 : line});
            }
            ink = false;
        } else if (i == nextRead) {
            rows.push_back({i, ch.line});
            ink = false;
        } else if (ch.line != m_chars[size_t(i - 1)].line && i != joinAt && ink && !isBreakable(ch.c)) {
            rows.push_back({i, ch.line});
            ink = false;
        }
        ink = ink || !isBreakable(ch.c);
    }
    // A line feed at the end opens an empty line.
    if (n > 0 && m_chars[size_t(n - 1)].c == '\n' && start < n)
        rows.push_back({n, -1});
    // A hyphen that broke a word goes where the word is whole on a line again.
    std::vector<int> joined;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int end = r + 1 < rows.size() ? rows[r + 1].first : n;
        for (int i = rows[r].first + 1; i + 1 < end; ++i) {
            if (breaksWord(i))
                joined.push_back(i);
        }
    }
    std::vector<float> kept;
    if (!joined.empty()) {
        kept = readAdvances;
        for (Row &row : rows)
            row.first -= int(std::lower_bound(joined.begin(), joined.end(), row.first) - joined.begin());
        dropJoinedHyphens(joined, &kept);
        n = int(m_chars.size());
    }
    const std::vector<float> &advances = joined.empty() ? readAdvances : kept;

    // Places along each line: a read line's characters where they were, gaps kept; a new line from the left edge.
    for (size_t r = 0; r < rows.size(); ++r) {
        const int first = rows[r].first;
        const int end = r + 1 < rows.size() ? rows[r + 1].first : n;
        float pen = rows[r].src >= 0 && size_t(rows[r].src) < oldCount ? m_lines[size_t(rows[r].src)].left
                    : std::isnan(rows[r].left)                         ? m_box.x0
                                                                       : rows[r].left;
        // Spaces a line starts with take no room (a line split after a word).
        int lead = first;
        while (lead < end && isBreakable(m_chars[size_t(lead)].c))
            ++lead;
        for (int i = lead; i < end; ++i) {
            ParaChar &ch = m_chars[size_t(i)];
            const ParaChar *prev = i > lead ? &m_chars[size_t(i - 1)] : nullptr;
            float x0 = pen;
            if (ch.placed && !prev && rows[r].src >= 0 && startsReadLine(i))
                x0 = ch.ox0;
            else if (ch.placed && prev && prev->placed && ch.seq == prev->seq + 1)
                x0 = pen + (ch.ox0 - prev->ox1);
            const float width = ch.placed ? ch.ox1 - ch.ox0 : advances[size_t(i)];
            ch.x0 = x0;
            ch.x1 = x0 + std::max(0.0f, width);
            pen = ch.x1;
        }
        for (int i = first; i < lead; ++i)
            m_chars[size_t(i)].x0 = m_chars[size_t(i)].x1 = lead < end ? m_chars[size_t(lead)].x0 : pen;
        // A box whose left edge moved right takes the line with it.
        float left = INFINITY;
        for (int i = first; i < end; ++i)
            left = std::min(left, m_chars[size_t(i)].x0);
        if (left < m_box.x0 - 0.01f) {
            for (int i = first; i < end; ++i) {
                m_chars[size_t(i)].x0 += m_box.x0 - left;
                m_chars[size_t(i)].x1 += m_box.x0 - left;
            }
        }
        // A line past the right edge wraps after its last space that fits; the rest starts a line of its own.
        int wrapAt = -1;
        for (int i = first; i < end && wrapAt < 0; ++i) {
            const ParaChar &ch = m_chars[size_t(i)];
            if (isBreakable(ch.c) || ch.c == '\n' || ch.x1 <= m_box.x1 + 0.5f)
                continue;
            for (int j = i - 1; j > first; --j) {
                if (isBreakable(m_chars[size_t(j)].c) && !fixedSpace(j) && !isBreakable(m_chars[size_t(j - 1)].c)) {
                    wrapAt = j + 1;
                    break;
                }
            }
            if (wrapAt < 0)
                break; // one word wider than the box: the line stays longer
        }
        if (wrapAt > first && wrapAt < end) {
            // The part that moves on starts at the left edge, or under the text of a hanging indent.
            const int src = rows[r].src;
            float left = m_box.x0;
            if (src >= 0 && size_t(src) < oldCount)
                left = std::clamp(wrapLeft(src), m_box.x0, std::max(m_box.x0, 0.5f * (m_box.x0 + m_box.x1)));
            else if (!std::isnan(rows[r].left))
                left = rows[r].left;
            rows.insert(rows.begin() + long(r) + 1, Row{wrapAt, -1, left});
            const float shift = m_chars[size_t(wrapAt)].x0 - left;
            for (int i = wrapAt; i < end; ++i) {
                m_chars[size_t(i)].x0 -= shift;
                m_chars[size_t(i)].x1 -= shift;
            }
        }
    }

    // Baselines: a read line moves by whole steps of the leading (as many as lines were added or taken above it);
    // a new line goes one step below the line before it. Steps count the page's lines, not the read ones: pieces
    // read one after the other on one baseline (a word set far after a full stop) are one line of the page.
    std::vector<int> level(oldCount, 0);
    for (size_t l = 1; l < oldCount; ++l)
        level[l] = level[l - 1] + (sameBaseline(int(l), int(l - 1)) ? 0 : 1);
    auto firstAtLevel = [&](int want) {
        for (size_t l = 0; l < oldCount; ++l) {
            if (level[l] == want)
                return int(l);
        }
        return -1;
    };
    std::vector<ParaLine> lines(m_lines.begin(), m_lines.begin() + std::min<size_t>(size_t(from), oldCount));
    int rowLevel = oldCount ? level[size_t(from)] : 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int index = from + int(r);
        const int src = rows[r].src;
        // A row goes on the page line below the row before, or beside it when both were read side by side.
        const int before = r > 0 ? rows[r - 1].src : -1;
        if (r > 0 && !(src >= 0 && before >= 0 && size_t(src) < oldCount && size_t(before) < oldCount &&
                       level[size_t(src)] == level[size_t(before)]))
            ++rowLevel;
        ParaLine pl;
        if (src >= 0 && size_t(src) < oldCount) {
            pl = m_lines[size_t(src)];
            float step = gap * float(level[size_t(src)] - rowLevel);
            // Moving up onto a line that was read above it, it takes that line's baseline: a heading's leading
            // above the text is not the text's own.
            const int onto = firstAtLevel(rowLevel);
            if (level[size_t(src)] > rowLevel && onto >= 0 && m_lines[size_t(onto)].baseline > pl.baseline + 0.5f)
                step = m_lines[size_t(onto)].baseline - pl.baseline;
            pl.baseline += step;
            pl.top += step;
            pl.bottom += step;
        } else {
            const ParaLine &above = lines.empty() ? model : lines.back();
            pl = above;
            pl.baseline -= gap;
            pl.top -= gap;
            pl.bottom -= gap;
            pl.left = m_box.x0;
        }
        const int first = rows[r].first;
        const int end = r + 1 < rows.size() ? rows[r + 1].first : n;
        // Justified lines stay so, but one that now ends at a line feed or ends the paragraph, and the rest of a
        // wrapped line.
        const bool endsByHand = end > first && (m_chars[size_t(end - 1)].c == '\n' || end == n);
        pl.justified = src >= 0 && size_t(src) < oldCount && m_lines[size_t(src)].justified && !endsByHand;
        if (pl.justified) {
            pl.right = std::min(pl.right, m_box.x1);
            justify(first, end, pl.right);
        }
        for (int i = first; i < end; ++i)
            m_chars[size_t(i)].line = index;
        float right = -INFINITY;
        for (int i = first; i < end; ++i) {
            if (!isBreakable(m_chars[size_t(i)].c) && m_chars[size_t(i)].c != '\n')
                right = std::max(right, m_chars[size_t(i)].x1);
        }
        if (end > first) {
            int lead = first;
            while (lead + 1 < end && isBreakable(m_chars[size_t(lead)].c))
                ++lead;
            pl.left = m_chars[size_t(lead)].x0;
            if (!pl.justified && std::isfinite(right))
                pl.right = right;
        }
        if (std::isfinite(right) && right > m_box.x1)
            m_box.x1 = right;
        lines.push_back(pl);
    }
    if (lines.empty())
        lines.push_back(model);
    m_lines.swap(lines);
    for (int i = start; i < n; ++i) {
        ParaChar &ch = m_chars[size_t(i)];
        ch.ox0 = ch.x0;
        ch.ox1 = ch.x1;
        ch.placed = true;
        ch.seq = i;
    }
    // Every line from the first set again on is written again, and so are the glyphs of lines that are gone.
    coverLines(oldCount);
    for (size_t l = size_t(from); l < m_dirty.size(); ++l)
        m_dirty[l] = 1;
    float bottom = m_box.y1;
    for (const ParaLine &pl : m_lines)
        bottom = std::min(bottom, pl.bottom);
    m_box.y0 = std::min(m_box.y1 - 1.0f, bottom);
}

void Paragraph::realign(int firstChar, int lastChar, const std::vector<float> &advances)
{
    const int n = int(m_chars.size());
    for (int first = std::max(0, firstChar); first < std::min(lastChar, n);) {
        const int l = m_chars[size_t(first)].line;
        int a = first;
        while (a > 0 && m_chars[size_t(a - 1)].line == l)
            --a;
        int end = first;
        while (end < n && m_chars[size_t(end)].line == l)
            ++end;
        first = end;
        if (l < 0 || size_t(l) >= m_lines.size())
            continue;
        ParaLine &line = m_lines[size_t(l)];
        const int align = m_chars[size_t(a)].align;
        std::vector<float> x0(size_t(end - a)), x1(size_t(end - a));
        for (int i = a; i < end; ++i) {
            x0[size_t(i - a)] = m_chars[size_t(i)].x0;
            x1[size_t(i - a)] = m_chars[size_t(i)].x1;
        }
        int last = -1;
        for (int i = a; i < end; ++i) {
            if (!isBreakable(m_chars[size_t(i)].c) && m_chars[size_t(i)].c != '\n')
                last = i;
        }
        if (last < 0)
            continue;
        // A justified line that leaves justification gives its spaces their own widths back.
        const bool wrapped = end < n && m_chars[size_t(end - 1)].c != '\n';
        const bool justify = align == 3 && wrapped;
        if (line.justified && !justify) {
            float shift = 0.0f;
            for (int i = a; i < end; ++i) {
                ParaChar &ch = m_chars[size_t(i)];
                ch.x0 -= shift;
                ch.x1 -= shift;
                if (isBreakable(ch.c) && i < last && !fixedSpace(i)) {
                    const float spread = m_chars[size_t(i + 1)].x0 - shift - ch.x0;
                    const float own = advances[size_t(i)];
                    if (spread > own) {
                        shift += spread - own;
                        ch.x1 = ch.x0 + own;
                    }
                }
            }
        }
        const float left = m_chars[size_t(a)].x0;
        const float right = m_chars[size_t(last)].x1;
        float shift = 0.0f;
        // The first line of running text keeps its indent on the left.
        if (align == 0 || align == 3)
            shift = m_box.x0 + (l == 0 && m_reflowed ? std::max(0.0f, line.start - m_box.x0) : 0.0f) - left;
        else if (align == 1)
            shift = (m_box.x0 + m_box.x1) / 2 - (left + right) / 2;
        else
            shift = m_box.x1 - right;
        for (int i = a; i < end; ++i) {
            m_chars[size_t(i)].x0 += shift;
            m_chars[size_t(i)].x1 += shift;
        }
        if (justify && !line.justified)
            this->justify(a, end, m_box.x1);
        bool moved = false;
        for (int i = a; i < end; ++i) {
            moved = moved || std::fabs(m_chars[size_t(i)].x0 - x0[size_t(i - a)]) > 0.01f ||
                    std::fabs(m_chars[size_t(i)].x1 - x1[size_t(i - a)]) > 0.01f;
        }
        if (!moved)
            continue;
        // Only a line that moves is written again.
        line.justified = justify;
        line.left = m_chars[size_t(a)].x0;
        line.right = justify ? m_box.x1 : m_chars[size_t(last)].x1;
        coverLines();
        m_dirty[size_t(l)] = 1;
        for (int i = a; i < end; ++i) {
            ParaChar &ch = m_chars[size_t(i)];
            ch.ox0 = ch.x0;
            ch.ox1 = ch.x1;
            ch.placed = true;
            ch.seq = i;
        }
    }
}

std::vector<fz_rect> Paragraph::glyphBoxes(bool hiddenOnly) const
{
    std::vector<fz_rect> out;
    if (m_deleted)
        return out;
    for (const ParaChar &ch : m_chars) {
        if (ch.c == '\n' || isBreakable(ch.c) || ch.line < 0 || size_t(ch.line) >= m_lines.size() ||
            isHidden(ch) != hiddenOnly)
            continue;
        const ParaLine &pl = m_lines[size_t(ch.line)];
        out.push_back(fz_transform_rect(fz_make_rect(ch.x0, pl.bottom, ch.x1, pl.top), m_matrix));
    }
    return out;
}

std::vector<fz_rect> Paragraph::sizedGlyphBoxes(std::vector<int> *lines) const
{
    std::vector<fz_rect> out;
    lines->clear();
    if (m_deleted)
        return out;
    for (const ParaChar &ch : m_chars) {
        if (ch.c == '\n' || isBreakable(ch.c) || ch.line < 0 || size_t(ch.line) >= m_lines.size() || isHidden(ch))
            continue;
        const float baseline = m_lines[size_t(ch.line)].baseline + ch.dy;
        const float size = scriptSize(ch);
        out.push_back(fz_transform_rect(fz_make_rect(ch.x0, baseline - 0.2f * size, ch.x1, baseline + 0.8f * size),
                                        m_matrix));
        lines->push_back(ch.line);
    }
    return out;
}

std::vector<fz_rect> Paragraph::lineBoxes() const
{
    std::vector<fz_rect> out(m_lines.size(), fz_empty_rect);
    if (m_deleted)
        return {};
    for (const ParaChar &ch : m_chars) {
        if (ch.c == '\n' || isBreakable(ch.c) || ch.line < 0 || size_t(ch.line) >= m_lines.size() || isHidden(ch))
            continue;
        const ParaLine &pl = m_lines[size_t(ch.line)];
        fz_rect &line = out[size_t(ch.line)];
        line = fz_union_rect(line, fz_transform_rect(fz_make_rect(ch.x0, pl.bottom, ch.x1, pl.top), m_matrix));
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const fz_rect &r) { return fz_is_empty_rect(r); }),
              out.end());
    // Lines side by side (a heading and its page number) are one row.
    for (size_t i = 0; i < out.size(); ++i) {
        for (size_t j = i + 1; j < out.size();) {
            const float shared = std::min(out[i].y1, out[j].y1) - std::max(out[i].y0, out[j].y0);
            if (shared > std::min(out[i].y1 - out[i].y0, out[j].y1 - out[j].y0) / 2.0f) {
                out[i] = fz_union_rect(out[i], out[j]);
                out.erase(out.begin() + std::ptrdiff_t(j));
            } else {
                ++j;
            }
        }
    }
    return out;
}

void Paragraph::writeWithLinesAbove()
{
    const size_t n = m_lines.size();
    if (m_free || m_deleted || m_dirty.size() < n)
        return;
    size_t first = 0;
    while (first < n && !lineDirty(int(first)))
        ++first;
    if (first == 0 || first >= n)
        return;
    // Only a kept beginning: kept lines below the written ones stay as they are.
    for (size_t l = first; l < n; ++l) {
        if (!lineDirty(int(l)))
            return;
    }
    std::vector<float> start(n, NAN);
    for (const ParaChar &ch : m_chars) {
        if (ch.line >= 0 && size_t(ch.line) < n && std::isnan(start[size_t(ch.line)]) && !isBreakable(ch.c) &&
            ch.c != '\n')
            start[size_t(ch.line)] = ch.x0;
    }
    for (size_t l = first; l > 0 && std::fabs(start[l - 1] - start[l]) > 0.5f; --l)
        m_dirty[l - 1] = 1;
}

bool Paragraph::keepsSomeLines(bool *above) const
{
    *above = true;
    if (m_free || m_deleted)
        return false;
    int firstWritten = -1;
    for (const ParaChar &ch : m_chars) {
        if (ch.c != '\n' && ch.line >= 0 && size_t(ch.line) < m_lines.size() && lineDirty(ch.line) &&
            (firstWritten < 0 || ch.line < firstWritten))
            firstWritten = ch.line;
    }
    if (firstWritten < 0)
        return false;
    bool keeps = false;
    for (const ParaGlyph &g : m_glyphs) {
        if (lineDirty(g.line))
            continue;
        keeps = true;
        *above = *above && g.line < firstWritten;
    }
    return keeps;
}

std::vector<ParaGlyph> Paragraph::droppedGlyphs() const
{
    std::vector<ParaGlyph> out;
    for (const ParaGlyph &g : m_glyphs) {
        if (lineDirty(g.line))
            out.push_back(g);
    }
    return out;
}

void Paragraph::restoreCaret(int caret, int first, int last)
{
    const int n = int(m_chars.size());
    m_caret = std::clamp(caret, 0, n);
    m_caretFirst = std::clamp(first, 0, n);
    m_caretLast = std::clamp(last, 0, n);
}

std::vector<DecorationBar> Paragraph::decorationBars() const
{
    std::vector<DecorationBar> bars;
    for (int bit : {1, 2}) {
        size_t i = 0;
        while (i < m_chars.size()) {
            const ParaChar &ch = m_chars[i];
            // Invisible text has none: a bar would be ink.
            if (!(ch.decoration & bit) || ch.c == '\n' || ch.line >= int(m_lines.size()) || isHidden(ch)) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < m_chars.size() && (m_chars[j].decoration & bit) && m_chars[j].c != '\n' && !isHidden(m_chars[j]) &&
                   m_chars[j].line == ch.line && m_chars[j].colour == ch.colour && m_chars[j].size == ch.size)
                ++j;
            const float thickness = std::max(0.5f, ch.size * 0.06f);
            const float y = m_lines[size_t(ch.line)].baseline + (bit == 1 ? -0.12f : 0.28f) * ch.size;
            bars.push_back(
                {fz_make_rect(ch.x0, y, std::max(ch.x0 + 0.1f, m_chars[j - 1].x1), y + thickness), ch.colour});
            i = j;
        }
    }
    return bars;
}

void Paragraph::written()
{
    changed();
    m_bars.clear();
    if (!m_deleted) {
        for (const DecorationBar &bar : decorationBars())
            m_bars.push_back(fz_transform_rect(bar.rect, m_matrix));
    }
    // The lines not written again keep the glyphs they stand for.
    std::vector<ParaGlyph> kept;
    for (const ParaGlyph &g : m_glyphs) {
        if (!lineDirty(g.line))
            kept.push_back(g);
    }
    m_glyphs.swap(kept);
    for (const ParaChar &ch : m_chars) {
        if (m_deleted || ch.c == '\n' || !ch.face || ch.line >= int(m_lines.size()) || !lineDirty(ch.line))
            continue;
        const fz_point origin = toPage(ch.x0, m_lines[size_t(ch.line)].baseline + ch.dy + scriptRise(ch));
        m_glyphs.push_back({ch.c, origin.x, origin.y, ch.line});
    }
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(),
                     [](const ParaGlyph &a, const ParaGlyph &b) { return a.line < b.line; });
    // What is on the page now is where the characters stay; a ligature written as its letters is one no more.
    for (size_t i = 0; i < m_chars.size(); ++i) {
        ParaChar &ch = m_chars[i];
        if (!m_deleted && ch.line < int(m_lines.size()) && lineDirty(ch.line)) {
            ch.ligatureRest = ch.inLigature;
            ch.ligatureStart = !ch.inLigature && i + 1 < m_chars.size() && m_chars[i + 1].inLigature;
        }
        ch.placed = true;
        ch.seq = int(i);
        ch.ox0 = ch.x0;
        ch.ox1 = ch.x1;
    }
    m_dirty.assign(m_lines.size(), 0);
    m_modified = false;
    ++m_written;
}

bool Paragraph::commit()
{
    return m_layout->commit();
}

void Paragraph::changed()
{
    m_drawing.reset();
    m_layout->paragraphChanged();
}

fz_display_list *Paragraph::drawing()
{
    if (m_drawing)
        return m_drawing.get();
    ensureLaidOut();
    fz_context *ctx = context();
    fz_display_list *list = nullptr;
    fz_device *dev = nullptr;
    fz_text *text = nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_image *mask = nullptr;
    fz_var(list);
    fz_var(dev);
    fz_var(text);
    fz_var(pixmap);
    fz_var(mask);
    fz_try(ctx)
    {
        list = fz_new_display_list(ctx, fz_transform_rect(m_box, m_matrix));
        dev = fz_new_list_device(ctx, list);
        auto rgb = [](quint32 c, float *out) {
            out[0] = ((c >> 16) & 0xFF) / 255.0f;
            out[1] = ((c >> 8) & 0xFF) / 255.0f;
            out[2] = (c & 0xFF) / 255.0f;
        };
        float colour[3];
        // One text object per run of one colour and visibility, its glyphs placed as they will be written.
        size_t i = 0;
        while (i < m_chars.size()) {
            const quint32 runColour = m_chars[i].colour;
            const bool runHidden = isHidden(m_chars[i]);
            text = fz_new_text(ctx);
            fz_font *shownFace = nullptr;
            fz_matrix shownTrm = fz_identity;
            for (; i < m_chars.size() && m_chars[i].colour == runColour && isHidden(m_chars[i]) == runHidden; ++i) {
                const ParaChar &ch = m_chars[i];
                if (ch.line >= int(m_lines.size()) || !lineDirty(ch.line))
                    continue;
                // A ligature's further letter is text of its glyph, drawn as the page's content shows it.
                if (ch.inLigature && shownFace) {
                    fz_show_glyph(ctx, text, shownFace, shownTrm, -1, int(ch.c), 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
                    continue;
                }
                if (!ch.face || ch.c == '\n')
                    continue;
                const float size = ch.script ? ch.size * 0.58f : ch.size;
                const fz_matrix trm = fz_make_matrix(size * ch.hscale, 0, 0, size, ch.x0,
                                                     m_lines[size_t(ch.line)].baseline + ch.dy + scriptRise(ch));
                fz_show_glyph(ctx, text, ch.face, trm, ch.gid, int(ch.c), 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
                shownFace = ch.face;
                shownTrm = trm;
            }
            if (text->head) {
                rgb(runColour, colour);
                if (runHidden)
                    fz_ignore_text(ctx, dev, text, m_matrix);
                else
                    fz_fill_text(ctx, dev, text, m_matrix, fz_device_rgb(ctx), colour, (runColour >> 24) / 255.0f,
                                 fz_default_color_params);
            }
            fz_drop_text(ctx, text);
            text = nullptr;
        }
        // Invisible text stays without ink. Bars are drawn as they are written, a one-sample mask stretched over
        // each, so that they look the same before and after the write.
        const std::vector<DecorationBar> bars = decorationBars();
        if (!bars.empty()) {
            pixmap = fz_new_pixmap(ctx, nullptr, 1, 1, nullptr, 1);
            fz_clear_pixmap_with_value(ctx, pixmap, 255);
            mask = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
        }
        for (const DecorationBar &bar : bars) {
            const fz_matrix place =
                fz_make_matrix(bar.rect.x1 - bar.rect.x0, 0, 0, bar.rect.y1 - bar.rect.y0, bar.rect.x0, bar.rect.y0);
            // Image space runs downwards.
            const fz_matrix ctm = fz_concat(fz_make_matrix(1, 0, 0, -1, 0, 1), fz_concat(place, m_matrix));
            rgb(bar.colour, colour);
            fz_fill_image_mask(ctx, dev, mask, ctm, fz_device_rgb(ctx), colour, (bar.colour >> 24) / 255.0f,
                               fz_default_color_params);
        }
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, mask);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_text(ctx, text);
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        logCaught("draw paragraph");
        fz_drop_display_list(ctx, list);
        return nullptr;
    }
    m_drawing.reset(list);
    return list;
}

} // namespace vyxengine

IParaUndoItem *VYX_CreateParaUndoItem(int kind)
{
    if (!((kind >= 0 && kind <= 12) || kind == 16 || kind == 19 || kind == 20))
        return nullptr;
    auto *item = new vyxengine::ParaUndoItem(kind);
    vyxengine::liveItems().insert(item);
    return item;
}
