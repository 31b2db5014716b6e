#include "pagetext_p.h"

#include "page_p.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vyxengine {

namespace {

bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x3000;
}

// Scripts written without spaces between words, whose letters a layout may set apart from Latin letters and
// digits by a gap that reads as a space.
bool isIdeographic(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// Arabic letters may come in their joined shapes (initial, medial, final, isolated) where the query has the
// letter itself.
char32_t letterOf(char32_t c)
{
    switch (QChar::decompositionTag(c)) {
    case QChar::Initial:
    case QChar::Medial:
    case QChar::Final:
    case QChar::Isolated: {
        const QString letter = QChar::decomposition(c);
        if (letter.size() == 1)
            c = letter.at(0).unicode();
        break;
    }
    default:
        break;
    }
    return c;
}

char32_t fold(char32_t c)
{
    return char32_t(QChar::toCaseFolded(uint(letterOf(c))));
}

bool sameLetter(char32_t a, char32_t b, bool matchCase)
{
    return a == b || (matchCase ? letterOf(a) == letterOf(b) : fold(a) == fold(b));
}

// A letter with its accents apart (canonical decomposition): a file may store "é" as "e" and U+0301, a query
// has it as one letter, or the other way round.
std::u32string decomposed(char32_t c)
{
    c = letterOf(c);
    if (QChar::decompositionTag(c) != QChar::Canonical)
        return std::u32string(1, c);
    return QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D).toStdU32String();
}

int composedLength(const std::u32string &s)
{
    return int(QString::fromStdU32String(s).normalized(QString::NormalizationForm_C).toStdU32String().size());
}

double distanceToRect(fz_point p, fz_rect r, double *dx, double *dy)
{
    *dx = p.x < r.x0 ? r.x0 - p.x : (p.x > r.x1 ? p.x - r.x1 : 0.0);
    *dy = p.y < r.y0 ? r.y0 - p.y : (p.y > r.y1 ? p.y - r.y1 : 0.0);
    return std::sqrt(*dx * *dx + *dy * *dy);
}

// A line's box and the centres of its first and last letters, which give its direction.
struct LineShape
{
    fz_rect box = fz_empty_rect;
    fz_point first{0, 0};
    fz_point last{0, 0};
    bool directed = false;
};

LineShape lineShape(const std::vector<PageText::Char> &chars, int index)
{
    const int n = int(chars.size());
    const int line = chars[size_t(index)].line;
    int a = index;
    while (a > 0 && chars[size_t(a - 1)].line == line)
        --a;
    LineShape shape;
    bool any = false;
    for (int i = a; i < n && chars[size_t(i)].line == line; ++i) {
        const fz_rect &box = chars[size_t(i)].box;
        if (!fz_is_valid_rect(box))
            continue;
        const fz_point centre{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
        if (!any)
            shape.first = centre;
        shape.last = centre;
        shape.box = any ? fz_union_rect(shape.box, box) : box;
        any = true;
    }
    shape.directed = any && (shape.first.x != shape.last.x || shape.first.y != shape.last.y);
    return shape;
}

// Strong direction of a letter for reading a line back: 'L', 'R' (Hebrew, Arabic), 'N' (a digit), or 0.
char bidiClass(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return 'L';
    case QChar::DirR:
    case QChar::DirAL:
        return 'R';
    case QChar::DirEN:
    case QChar::DirAN:
        return 'N';
    default:
        return 0;
    }
}

// A glyph as read: the letters it stands for (a ligature's later letters have no box of their own) and the
// accents drawn on it go with it, and its place along the line.
struct Glyph
{
    std::vector<PageText::Char> letters;
    float along = 0;
};

bool joinsGlyph(const PageText::Char &ch)
{
    return fz_is_empty_rect(ch.box) || QChar::combiningClass(uint(ch.c)) != 0
           || QChar::category(ch.c) == QChar::Mark_NonSpacing || QChar::category(ch.c) == QChar::Mark_Enclosing;
}

} // namespace

// The extraction gives a line's letters in the order they are drawn, which for right-to-left text is the order
// they stand on the page by runs, or by glyphs, in whatever order the runs come. Puts a line with right-to-left
// letters in the order they stand on the page (along, each letter's place along the line), then in reading order
// (the bidirectional algorithm's levels, resolved on the page's order, then its run reversal, which undoes itself),
// each letter keeping its box. Other lines stay as they are.
void toReadingOrder(std::vector<PageText::Char> *line, const std::vector<float> &along)
{
    if (std::none_of(line->begin(), line->end(), [](const PageText::Char &ch) { return bidiClass(ch.c) == 'R'; }))
        return;
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < line->size(); ++i) {
        if (glyphs.empty() || !joinsGlyph((*line)[i]))
            glyphs.push_back(Glyph{{}, along[i]});
        glyphs.back().letters.push_back((*line)[i]);
    }
    const auto byPlace = [](const Glyph &a, const Glyph &b) { return a.along < b.along; };
    // A line drawn otherwise than from the left is drawn in reading order by runs: its first letter tells the
    // direction it is written in. Of one drawn from the left the most letters tell.
    char firstStrong = 0;
    for (const Glyph &glyph : glyphs)
        if (!firstStrong)
            firstStrong = bidiClass(glyph.letters.front().c) == 'N' ? 0 : bidiClass(glyph.letters.front().c);
    const bool byRuns = !std::is_sorted(glyphs.begin(), glyphs.end(), byPlace);
    std::stable_sort(glyphs.begin(), glyphs.end(), byPlace);
    const int n = int(glyphs.size());
    std::vector<char> cls(size_t(n), 0);
    int strongL = 0;
    int strongR = 0;
    for (int i = 0; i < n; ++i) {
        cls[size_t(i)] = bidiClass(glyphs[size_t(i)].letters.front().c);
        strongL += cls[size_t(i)] == 'L';
        strongR += cls[size_t(i)] == 'R';
    }
    const bool rtlBase = byRuns && firstStrong ? firstStrong == 'R' : strongR > strongL;
    // A digit between right-to-left letters (or anywhere in a right-to-left line) reads left to right inside it.
    auto strongAt = [&](int i, int step) {
        for (; i >= 0 && i < n; i += step)
            if (cls[size_t(i)] == 'L' || cls[size_t(i)] == 'R')
                return cls[size_t(i)];
        return rtlBase ? 'R' : 'L';
    };
    std::vector<int> level(size_t(n), 0);
    std::vector<char> resolved(size_t(n), 0);
    for (int i = 0; i < n;) {
        if (cls[size_t(i)] != 'N') {
            ++i;
            continue;
        }
        int j = i;
        // 1,234 and 3.5 are one number.
        while (j < n && (cls[size_t(j)] == 'N'
                         || (j + 1 < n && cls[size_t(j + 1)] == 'N'
                             && (QChar::direction(glyphs[size_t(j)].letters.front().c) == QChar::DirCS
                                 || QChar::direction(glyphs[size_t(j)].letters.front().c) == QChar::DirES))))
            ++j;
        const char before = strongAt(i - 1, -1);
        const char after = strongAt(j, 1);
        const bool embedded = rtlBase || (before == 'R' && after == 'R');
        // In a right-to-left line a number right of Latin letters goes on with them ("PDF 2.0").
        const char as = rtlBase && before == 'L' ? 'L' : (embedded ? 'R' : 'L');
        for (int k = i; k < j; ++k) {
            level[size_t(k)] = embedded ? 2 : 0;
            resolved[size_t(k)] = as;
        }
        i = j;
    }
    for (int i = 0; i < n; ++i) {
        if (cls[size_t(i)] == 'L' || cls[size_t(i)] == 'R') {
            resolved[size_t(i)] = cls[size_t(i)];
            level[size_t(i)] = cls[size_t(i)] == 'R' ? 1 : (rtlBase ? 2 : 0);
        }
    }
    // Spaces and punctuation take the direction of the letters either side when both agree, else the line's.
    for (int i = 0; i < n;) {
        if (resolved[size_t(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && resolved[size_t(j)] == 0)
            ++j;
        const char base = rtlBase ? 'R' : 'L';
        const char before = i > 0 ? resolved[size_t(i - 1)] : base;
        const char after = j < n ? resolved[size_t(j)] : base;
        const char dir = before == after ? before : base;
        for (int k = i; k < j; ++k)
            level[size_t(k)] = dir == 'R' ? 1 : (rtlBase ? 2 : 0);
        i = j;
    }
    line->clear();
    for (const int k : reversedRuns(level))
        line->insert(line->end(), glyphs[size_t(k)].letters.begin(), glyphs[size_t(k)].letters.end());
}

bool isRightToLeftLetter(char32_t c)
{
    return bidiClass(c) == 'R';
}

std::vector<int> reversedRuns(const std::vector<int> &levels)
{
    std::vector<int> order(levels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    if (levels.empty())
        return order;
    const int highest = *std::max_element(levels.begin(), levels.end());
    int lowestOdd = highest + 1;
    for (int level : levels) {
        if (level % 2)
            lowestOdd = std::min(lowestOdd, level);
    }
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < order.size();) {
            if (levels[size_t(order[i])] < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < order.size() && levels[size_t(order[end])] >= level)
                ++end;
            std::reverse(order.begin() + long(i), order.begin() + long(end));
            i = end;
        }
    }
    return order;
}

namespace {

// A glyph's box reaches from its baseline by its font's ascent and descent. A math or symbol font's may reach far
// past its glyphs (its bounding box, made for the tallest of them): such a glyph in a line of text would make the
// line's selection and markup box reach into the lines around. Its box takes the ascent and descent of the line's
// other glyphs instead, or, on a line of its own, the font's cut to about a line's height. In ems.
constexpr float kMostExtent = 1.5f;
constexpr float kMostAscent = 1.1f;
constexpr float kMostDescent = 0.4f;

struct Reach
{
    float ascent = 0;
    float descent = 0; // below the baseline: positive
    bool valid = false;
};

Reach reachOf(fz_context *ctx, fz_font *font)
{
    Reach reach;
    if (!font)
        return reach;
    reach.ascent = fz_font_ascender(ctx, font);
    reach.descent = -fz_font_descender(ctx, font);
    reach.valid = reach.ascent + reach.descent > 0;
    return reach;
}

bool outsized(const Reach &reach)
{
    return reach.valid && reach.ascent + reach.descent > kMostExtent;
}

// The glyph's box in the extraction's space with the ascent and descent given, its quad drawn with the font's
// (reach). Its sides run from the bottom to the top, by the font's extent, however the text is scaled or turned.
fz_rect boxWithReach(const fz_stext_char *ch, const Reach &reach, float ascent, float descent)
{
    const float extent = reach.ascent + reach.descent;
    const fz_point em{(ch->quad.ul.x - ch->quad.ll.x) / extent, (ch->quad.ul.y - ch->quad.ll.y) / extent};
    const float top = ascent - reach.ascent;
    const float bottom = reach.descent - descent;
    fz_quad q = ch->quad;
    q.ul = fz_make_point(q.ul.x + em.x * top, q.ul.y + em.y * top);
    q.ur = fz_make_point(q.ur.x + em.x * top, q.ur.y + em.y * top);
    q.ll = fz_make_point(q.ll.x + em.x * bottom, q.ll.y + em.y * bottom);
    q.lr = fz_make_point(q.lr.x + em.x * bottom, q.lr.y + em.y * bottom);
    return fz_rect_from_quad(q);
}

// Whether a line of the extraction stands beside the ones before it on their baseline: the extraction starts a
// new line where the pen goes back, as it does where a right-to-left run is drawn after what stands left of it.
bool besideOnBaseline(fz_rect before, fz_point dir, const fz_stext_line *line)
{
    if (std::fabs(dir.x - line->dir.x) > 0.01f || std::fabs(dir.y - line->dir.y) > 0.01f
        || std::fabs(dir.x) < std::fabs(dir.y))
        return false;
    const fz_rect &box = line->bbox;
    const float thickness = qMin(before.y1 - before.y0, box.y1 - box.y0);
    const float across = qMin(before.y1, box.y1) - qMax(before.y0, box.y0);
    const float along = qMin(before.x1, box.x1) - qMax(before.x0, box.x0);
    return thickness > 0 && across >= thickness / 2 && along < thickness / 2;
}

bool holdsRightToLeft(const fz_stext_line *line)
{
    for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next)
        if (bidiClass(char32_t(ch->c)) == 'R')
            return true;
    return false;
}

// The letters of lines first..last (the last one included) in reading order, as one line: first.
void mergeInReadingOrder(fz_stext_block *block, fz_stext_line *first, fz_stext_line *last)
{
    std::vector<fz_stext_char *> chars;
    std::vector<PageText::Char> letters;
    std::vector<float> along;
    const fz_point dir = first->dir;
    for (fz_stext_line *line = first;; line = line->next) {
        for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
            const fz_rect r = fz_rect_from_quad(ch->quad);
            // The letter's place in chars travels in its line field.
            letters.push_back(PageText::Char{char32_t(ch->c), int(chars.size()), r});
            along.push_back((r.x0 + r.x1) / 2 * dir.x + (r.y0 + r.y1) / 2 * dir.y);
            chars.push_back(ch);
        }
        if (line != first)
            first->bbox = fz_union_rect(first->bbox, line->bbox);
        if (line == last)
            break;
    }
    first->next = last->next;
    if (last->next)
        last->next->prev = first;
    else
        block->u.t.last_line = first;
    toReadingOrder(&letters, along);
    fz_stext_char **link = &first->first_char;
    for (const PageText::Char &letter : letters) {
        fz_stext_char *ch = chars[size_t(letter.line)];
        *link = ch;
        link = &ch->next;
    }
    *link = nullptr;
    first->last_char = letters.empty() ? nullptr : chars[size_t(letters.back().line)];
}

} // namespace

void putInReadingOrder(fz_stext_page *text)
{
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            // The lines after it that stand beside it on its baseline, as the page's text joins them.
            bool rightToLeft = holdsRightToLeft(line);
            fz_rect box = line->bbox;
            fz_stext_line *last = line;
            while (last->next && (rightToLeft || holdsRightToLeft(last->next))
                   && besideOnBaseline(box, line->dir, last->next)) {
                last = last->next;
                box = fz_union_rect(box, last->bbox);
                rightToLeft = true;
            }
            if (rightToLeft)
                mergeInReadingOrder(block, line, last);
        }
    }
}

namespace {

// The bullets of symbol fonts, by code: in the Windows code page (where OpenSymbol has its bullet), in the Symbol
// font's own encoding (Word's usual bullet), and the round and square bullets and the arrowhead of the Wingdings
// fonts, whose codes mean other symbols elsewhere.
char32_t bulletOf(const char *fontName, unsigned code)
{
    if (std::strstr(fontName, "Wingdings")) {
        switch (code) {
        case 0x6C: return U'\u25CF';
        case 0x6E: return U'\u25A0';
        case 0xA7: return U'\u25AA';
        case 0xD8: return U'\u27A2';
        default: return 0;
        }
    }
    if (std::strstr(fontName, "Dingbats") || std::strstr(fontName, "Webdings"))
        return 0;
    return code == 0x95 || code == 0xB7 ? U'\u2022' : 0;
}

bool isSymbolCode(char32_t c)
{
    return c >= 0xF020 && c <= 0xF0FF;
}

} // namespace

char32_t readableSymbol(fz_context *ctx, fz_font *font, int gid, char32_t c)
{
    if (!isSymbolCode(c) || !font)
        return c;
    if (gid < 0)
        gid = fz_encode_character(ctx, font, int(c));
    if (gid > 0) {
        char name[64] = {0};
        fz_get_glyph_name(ctx, font, gid, name, int(sizeof name));
        const int named = fz_unicode_from_glyph_name_strict(name);
        if (named >= 0x20 && named != 0xFFFD && !(named >= 0xE000 && named <= 0xF8FF))
            return char32_t(named);
    }
    const char32_t bullet = bulletOf(fz_font_name(ctx, font), unsigned(c - 0xF000));
    return bullet ? bullet : c;
}

void readableSymbols(fz_context *ctx, fz_stext_page *text)
{
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
                if (isSymbolCode(char32_t(ch->c)))
                    ch->c = int(readableSymbol(ctx, ch->font, -1, char32_t(ch->c)));
            }
        }
    }
}

PageText::PageText(Page *page) : m_page(page) {}

bool PageText::gaveWay() const
{
    return m_page->interpretationStopped() && !m_page->drawingGivenUp();
}

bool PageText::parse()
{
    m_chars.clear();
    m_parsed = true;
    if (!m_page->parse())
        return false;
    fz_context *ctx = context();
    const fz_matrix toPage = fz_invert_matrix(m_page->pageCtm());
    // The page's own content only: annotation appearances are not page text. Changed paragraphs read as they
    // are now, before the page is written.
    fz_stext_page *text = m_page->newShownText("page text");
    const bool ok = text != nullptr;
    if (ok)
        appendChars(ctx, text, toPage, &m_chars);
    fz_drop_stext_page(ctx, text);
    // Stopped for somebody who needed the engine: read again when asked next.
    if (!ok && gaveWay())
        m_parsed = false;
    return ok;
}

void PageText::appendChars(fz_context *ctx, const fz_stext_page *text, fz_matrix toPage, std::vector<Char> *chars)
{
    int lineNo = 0;
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        // The extraction's lines that make one line on the page where right-to-left text is in them.
        std::vector<Char> letters;
        std::vector<float> along;
        bool rightToLeft = false;
        fz_rect box = fz_empty_rect;
        fz_point dir{1, 0};
        const auto endLine = [&]() {
            toReadingOrder(&letters, along);
            chars->insert(chars->end(), letters.begin(), letters.end());
            if (!letters.empty()) {
                chars->push_back(Char{U'\r', -1, fz_empty_rect});
                chars->push_back(Char{U'\n', -1, fz_empty_rect});
                ++lineNo;
            }
            letters.clear();
            along.clear();
            rightToLeft = false;
        };
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            bool lineRightToLeft = false;
            for (fz_stext_char *ch = line->first_char; ch && !lineRightToLeft; ch = ch->next)
                lineRightToLeft = bidiClass(char32_t(ch->c)) == 'R';
            if (!letters.empty() && !((rightToLeft || lineRightToLeft) && besideOnBaseline(box, dir, line)))
                endLine();
            if (letters.empty()) {
                box = line->bbox;
                dir = line->dir;
            } else {
                box = fz_union_rect(box, line->bbox);
            }
            rightToLeft = rightToLeft || lineRightToLeft;
            // The most the line's glyphs of proportionate metrics reach above and below their baselines.
            float lineAscent = 0;
            float lineDescent = 0;
            bool anyProportionate = false;
            for (const fz_stext_char *ch = line->first_char; ch && line->wmode == 0; ch = ch->next) {
                const Reach reach = reachOf(ctx, ch->font);
                if (!reach.valid || outsized(reach))
                    continue;
                lineAscent = anyProportionate ? qMax(lineAscent, reach.ascent) : reach.ascent;
                lineDescent = anyProportionate ? qMax(lineDescent, reach.descent) : reach.descent;
                anyProportionate = true;
            }
            const fz_stext_char *prev = nullptr;
            for (fz_stext_char *ch = line->first_char; ch; prev = ch, ch = ch->next) {
                // The extraction goes on with a line where a far larger glyph follows, however far off its
                // baseline (a huge word under small lines): a jump across the line by more than the smaller size
                // starts a line of its own.
                if (prev && !letters.empty()) {
                    const float dx = ch->origin.x - prev->origin.x;
                    const float dy = ch->origin.y - prev->origin.y;
                    if (std::fabs(dx * line->dir.y - dy * line->dir.x) > qMin(ch->size, prev->size)) {
                        endLine();
                        box = line->bbox;
                        dir = line->dir;
                    }
                }
                fz_rect r = fz_rect_from_quad(ch->quad);
                const Reach reach = line->wmode == 0 ? reachOf(ctx, ch->font) : Reach{};
                if (outsized(reach)) {
                    r = anyProportionate ? boxWithReach(ch, reach, lineAscent, lineDescent)
                                         : boxWithReach(ch, reach, qMin(reach.ascent, kMostAscent),
                                                        qMin(reach.descent, kMostDescent));
                }
                letters.push_back(Char{char32_t(ch->c), lineNo, fz_transform_rect(r, toPage)});
                along.push_back((r.x0 + r.x1) / 2 * dir.x + (r.y0 + r.y1) / 2 * dir.y);
            }
        }
        endLine();
    }
}

void PageText::adopt(std::vector<Char> chars)
{
    m_chars = std::move(chars);
    m_parsed = true;
}

int PageText::getCharIndexAtPos(float x, float y, float toleranceX, float toleranceY)
{
    // Lines that share a baseline (two columns) but whose boxes differ by a rounding count as one height.
    constexpr double kSameHeight = 1.0;
    const fz_point p = fz_make_point(x, y);
    const int n = int(m_chars.size());
    // The line comes first, by how far the point lies above or below it (beside it for upright text); the nearest
    // glyph alone would let a long line above win over the short line the point is level with.
    struct Band
    {
        int first;
        int end;
        double across;
    };
    std::vector<Band> bands;
    double nearestBand = std::numeric_limits<double>::max();
    for (int a = 0; a < n;) {
        if (isBreak(a)) {
            ++a;
            continue;
        }
        const int line = m_chars[size_t(a)].line;
        int b = a;
        bool reachable = false;
        while (b < n && m_chars[size_t(b)].line == line) {
            double dx = 0.0;
            double dy = 0.0;
            if (distanceToRect(p, m_chars[size_t(b)].box, &dx, &dy) == 0.0)
                return b;
            reachable = reachable || (dx <= toleranceX && dy <= toleranceY);
            ++b;
        }
        if (reachable) {
            const LineShape shape = lineShape(m_chars, a);
            double dx = 0.0;
            double dy = 0.0;
            distanceToRect(p, shape.box, &dx, &dy);
            const bool upright = shape.directed
                                 && std::fabs(shape.last.y - shape.first.y) > std::fabs(shape.last.x - shape.first.x);
            bands.push_back(Band{a, b, upright ? dx : dy});
            nearestBand = std::min(nearestBand, bands.back().across);
        }
        a = b;
    }
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (const Band &band : bands) {
        if (band.across > nearestBand + kSameHeight)
            continue;
        for (int i = band.first; i < band.end; ++i) {
            double dx = 0.0;
            double dy = 0.0;
            const double d = distanceToRect(p, m_chars[size_t(i)].box, &dx, &dy);
            if (dx <= toleranceX && dy <= toleranceY && d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
    }
    return best;
}

bool PageText::isWordChar(int i) const
{
    if (i < 0 || i >= int(m_chars.size()) || isBreak(i))
        return false;
    const char32_t c = m_chars[size_t(i)].c;
    if (c == '_' || c == '\'')
        return true;
    const QString s = QString::fromUcs4(&c, 1);
    return !s.isEmpty() && s.at(0).isLetterOrNumber();
}

int PageText::sideOfChar(int index, float x, float y)
{
    if (index < 0 || index >= int(m_chars.size()) || isBreak(index))
        return 0;
    const fz_rect &box = m_chars[size_t(index)].box;
    const LineShape shape = lineShape(m_chars, index);
    if (!fz_is_valid_rect(box) || !shape.directed)
        return 0;
    const double dx = shape.last.x - shape.first.x;
    const double dy = shape.last.y - shape.first.y;
    const double length = std::hypot(dx, dy);
    const double ux = dx / length;
    const double uy = dy / length;
    // The point's distance from the glyph's centre along the line, against the glyph's half extent along it.
    const double along = (x - (box.x0 + box.x1) / 2) * ux + (y - (box.y0 + box.y1) / 2) * uy;
    const double half = ((box.x1 - box.x0) * std::fabs(ux) + (box.y1 - box.y0) * std::fabs(uy)) / 2;
    if (along < -half)
        return -1;
    return along > half ? 1 : 0;
}

QByteArray PageText::getWordAtIndex(int index, int *first, int *last)
{
    if (index < 0 || index >= int(m_chars.size()))
        return {};
    int a = index;
    int b = index;
    if (isWordChar(index)) {
        while (a > 0 && isWordChar(a - 1) && m_chars[size_t(a - 1)].line == m_chars[size_t(index)].line)
            --a;
        while (b + 1 < int(m_chars.size()) && isWordChar(b + 1)
               && m_chars[size_t(b + 1)].line == m_chars[size_t(index)].line)
            ++b;
    }
    if (first)
        *first = a;
    if (last)
        *last = b;
    return getText(a, b);
}

bool PageText::getLineRange(int index, int *first, int *last)
{
    const int n = int(m_chars.size());
    if (index < 0 || index >= n)
        return false;
    int i = index;
    // A break character belongs to the line it ends.
    while (i > 0 && isBreak(i))
        --i;
    const int line = m_chars[size_t(i)].line;
    int a = i;
    while (a > 0 && m_chars[size_t(a - 1)].line == line)
        --a;
    int b = i;
    while (b + 1 < n && m_chars[size_t(b + 1)].line == line)
        ++b;
    while (b + 1 < n && isBreak(b + 1) && b - i < std::numeric_limits<int>::max())
        ++b;
    if (first)
        *first = a;
    if (last)
        *last = b;
    return true;
}

QByteArray PageText::getText(int start, int end)
{
    const int n = int(m_chars.size());
    if (n == 0)
        return {};
    if (start > end)
        std::swap(start, end);
    start = qMax(0, start);
    end = qMin(n - 1, end);
    std::u32string s;
    for (int i = start; i <= end; ++i)
        s.push_back(m_chars[size_t(i)].c);
    return QString::fromStdU32String(s).toUtf8();
}

// Whether the text line of `after` goes on the visual line of `before`: the text extraction starts a new line at a
// wide gap (a table of contents' page number, a column of figures), which still reads as one line.
bool PageText::onOneLine(int before, int after) const
{
    const LineShape a = lineShape(m_chars, before);
    const LineShape b = lineShape(m_chars, after);
    const fz_point da{a.last.x - a.first.x, a.last.y - a.first.y};
    const fz_point db{b.last.x - b.first.x, b.last.y - b.first.y};
    const fz_point dir = a.directed ? da : (b.directed ? db : fz_point{1, 0});
    const bool horizontal = std::fabs(dir.x) >= std::fabs(dir.y);
    if (a.directed && b.directed && da.x * db.x + da.y * db.y <= 0)
        return false;
    if (a.directed && b.directed && (std::fabs(db.x) >= std::fabs(db.y)) != horizontal)
        return false;
    const float aLo = horizontal ? a.box.y0 : a.box.x0;
    const float aHi = horizontal ? a.box.y1 : a.box.x1;
    const float bLo = horizontal ? b.box.y0 : b.box.x0;
    const float bHi = horizontal ? b.box.y1 : b.box.x1;
    const float thickness = qMin(aHi - aLo, bHi - bLo);
    if (thickness <= 0 || qMin(aHi, bHi) - qMax(aLo, bLo) < thickness / 2)
        return false;
    const float aStart = horizontal ? a.box.x0 : a.box.y0;
    const float aEnd = horizontal ? a.box.x1 : a.box.y1;
    const float bStart = horizontal ? b.box.x0 : b.box.y0;
    const float bEnd = horizontal ? b.box.x1 : b.box.y1;
    if ((horizontal ? dir.x : dir.y) >= 0)
        return bStart >= aEnd - thickness / 2;
    return bEnd <= aStart + thickness / 2;
}

const char32_t *PageText::getTextInRect(const PDSDK_FloatRect &rect)
{
    return getTextInRects(&rect, 1);
}

const char32_t *PageText::getTextInRects(const PDSDK_FloatRect *rects, int count)
{
    m_rectText.clear();
    if (!m_parsed)
        parse();
    std::vector<fz_rect> areas;
    for (int i = 0; rects && i < count; ++i) {
        const PDSDK_FloatRect &r = rects[i];
        areas.push_back(fz_rect{qMin(r.x1, r.x2), qMin(r.y1, r.y2), qMax(r.x1, r.x2), qMax(r.y1, r.y2)});
    }
    const int n = int(m_chars.size());
    const auto height = [this](int i) { return m_chars[size_t(i)].box.y1 - m_chars[size_t(i)].box.y0; };
    // Per area the letters whose centre it holds. A huge glyph's box reaches far over its ink, up over small text
    // set above it: a letter wholly inside the box of a glyph of another line at least twice its height is that
    // text, which an area around the glyph's line does not mark.
    std::vector<char> taken(size_t(n), 0);
    for (const fz_rect &area : areas) {
        std::vector<int> in;
        for (int i = 0; i < n; ++i) {
            const Char &c = m_chars[size_t(i)];
            // A letter of no width is still text: the second of the two a ligature's glyph stands for has a box of
            // none.
            if (c.line < 0 || !fz_is_valid_rect(c.box))
                continue;
            const float cx = (c.box.x0 + c.box.x1) / 2;
            const float cy = (c.box.y0 + c.box.y1) / 2;
            if (cx >= area.x0 && cx <= area.x1 && cy >= area.y0 && cy <= area.y1)
                in.push_back(i);
        }
        std::vector<int> tallest = in;
        std::sort(tallest.begin(), tallest.end(), [&](int a, int b) { return height(a) > height(b); });
        for (int i : in) {
            const fz_rect &box = m_chars[size_t(i)].box;
            bool covered = false;
            for (size_t k = 0; k < tallest.size() && !covered && height(tallest[k]) >= 2 * height(i); ++k) {
                const Char &big = m_chars[size_t(tallest[k])];
                covered = big.line != m_chars[size_t(i)].line && fz_contains_rect(big.box, box);
            }
            if (!covered)
                taken[size_t(i)] = 1;
        }
    }
    int last = -1;
    // The last letter read that is not a space: a line of a lone space (a space drawn again over its own) has no
    // place of its own to judge the next run's by.
    int lastInk = -1;
    for (int i = 0; i < n; ++i) {
        const Char &c = m_chars[size_t(i)];
        if (!taken[size_t(i)])
            continue;
        if (last >= 0 && c.line != m_chars[size_t(last)].line) {
            const int before = lastInk >= 0 && isSpace(m_chars[size_t(last)].c) ? lastInk : last;
            if (!onOneLine(before, i)) {
                m_rectText += U"\r\n";
            } else if (isSpace(c.c) && isSpace(m_chars[size_t(last)].c)) {
                last = i;
                continue; // one space where runs join, however many the runs bring
            } else if (!isSpace(m_chars[size_t(last)].c) && !isSpace(c.c)) {
                m_rectText.push_back(U' ');
            }
        }
        last = i;
        if (!isSpace(c.c))
            lastInk = i;
        m_rectText.push_back(c.c);
    }
    return m_rectText.c_str();
}

int PageText::countRects(int start, int end)
{
    m_rects.clear();
    const int n = int(m_chars.size());
    if (n == 0)
        return 0;
    if (start > end)
        std::swap(start, end);
    start = qMax(0, start);
    end = qMin(n - 1, end);
    int currentLine = -1;
    fz_rect current = fz_empty_rect;
    for (int i = start; i <= end; ++i) {
        const Char &c = m_chars[size_t(i)];
        if (c.line < 0 || fz_is_empty_rect(c.box))
            continue;
        // Letters next in reading order may stand apart on the line, where a right-to-left run meets the rest.
        const float reach = c.box.y1 - c.box.y0;
        const bool apart = currentLine == c.line
                           && (c.box.x0 > current.x1 + reach || c.box.x1 < current.x0 - reach);
        if (c.line != currentLine || apart) {
            if (currentLine >= 0)
                m_rects.push_back(current);
            currentLine = c.line;
            current = c.box;
        } else {
            current = fz_union_rect(current, c.box);
        }
    }
    if (currentLine >= 0)
        m_rects.push_back(current);
    return int(m_rects.size());
}

bool PageText::getRect(int index, PDSDK_FloatRect *rect)
{
    if (!rect || index < 0 || index >= int(m_rects.size()))
        return false;
    const fz_rect &r = m_rects[size_t(index)];
    rect->x1 = r.x0;
    rect->y1 = r.y0;
    rect->x2 = r.x1;
    rect->y2 = r.y1;
    return true;
}

int PageText::findStart(const char32_t *keyword, int flags, int startIndex)
{
    m_keyword.clear();
    m_foundIndex = -1;
    m_foundCount = 0;
    if (!keyword)
        return 0;
    for (const char32_t *k = keyword; *k; ++k)
        m_keyword.push_back(*k);
    // Surrounding whitespace cannot be matched against the page's runs in a useful way.
    while (!m_keyword.empty() && isSpace(m_keyword.back()))
        m_keyword.pop_back();
    while (!m_keyword.empty() && isSpace(m_keyword.front()))
        m_keyword.erase(m_keyword.begin());
    // Compared letter by letter with the page's letters taken apart the same way.
    std::u32string apart;
    for (const char32_t c : m_keyword)
        apart += decomposed(c);
    m_keyword = QString::fromStdU32String(apart).normalized(QString::NormalizationForm_D).toStdU32String();
    m_findFlags = flags;
    m_findPos = qMax(0, startIndex);
    // Read now rather than with the text: a crop since the text was read counts too.
    m_shown = m_page->shownBox();
    if (!m_parsed)
        parse();
    return m_keyword.empty() || m_chars.empty() ? 0 : 1;
}

// Length of the match at pos in characters, or 0.
int PageText::matchAt(int pos) const
{
    const int n = int(m_chars.size());
    const bool matchCase = m_findFlags & VYX_FIND_MATCHCASE;
    int i = pos;
    size_t k = 0;
    while (k < m_keyword.size()) {
        if (i >= n)
            return 0;
        const char32_t kc = m_keyword[k];
        const char32_t tc = m_chars[size_t(i)].c;
        if (isSpace(kc)) {
            if (!isSpace(tc))
                return 0;
            while (i < n && isSpace(m_chars[size_t(i)].c))
                ++i;
            while (k < m_keyword.size() && isSpace(m_keyword[k]))
                ++k;
            continue;
        }
        // "第3章" typed where the page has a gap read as a space between the ideographs and the digit.
        if (isSpace(tc) && i > pos && i + 1 < n && !isBreak(i - 1) && !isBreak(i + 1)
            && !isSpace(m_chars[size_t(i + 1)].c)
            && (isIdeographic(m_chars[size_t(i - 1)].c) || isIdeographic(m_chars[size_t(i + 1)].c))) {
            ++i;
            continue;
        }
        // A word hyphenated at the end of a line runs on after the break.
        if (tc == '-' && kc != '-' && i + 2 < n && isBreak(i + 1) && isBreak(i + 2) && i > pos) {
            i += 3;
            continue;
        }
        if (kc == tc || (tc < 0xC0 && sameLetter(kc, tc, matchCase))) {
            ++i;
            ++k;
            continue;
        }
        // Below U+00C0 no letter has accents to take apart.
        if (tc < 0xC0)
            return 0;
        const std::u32string units = decomposed(tc);
        if (k + units.size() > m_keyword.size())
            return 0;
        for (size_t u = 0; u < units.size(); ++u) {
            if (!sameLetter(m_keyword[k + u], units[u], matchCase))
                return 0;
        }
        ++i;
        k += units.size();
    }
    // Neither end may split a letter from the accent that makes one letter of it with it.
    if (joinsPrevious(pos) || joinsPrevious(i))
        return 0;
    if (m_findFlags & VYX_FIND_WHOLEWORD) {
        if (isWordChar(pos) && isWordChar(pos - 1))
            return 0;
        if (isWordChar(i - 1) && isWordChar(i))
            return 0;
    }
    return i - pos;
}

// Whether the letter at `at` is an accent (or the like) that forms one letter with those before it, as "e" and
// U+0301 form "é".
bool PageText::joinsPrevious(int at) const
{
    const int n = int(m_chars.size());
    if (at <= 0 || at >= n || isBreak(at) || isBreak(at - 1) || m_chars[size_t(at)].c < 0x300)
        return false;
    int start = at - 1;
    while (start > 0 && !isBreak(start - 1) && QChar::combiningClass(uint(m_chars[size_t(start)].c)) != 0)
        --start;
    std::u32string before;
    for (int i = start; i < at; ++i)
        before.push_back(m_chars[size_t(i)].c);
    const std::u32string with = before + m_chars[size_t(at)].c;
    return composedLength(with) < composedLength(before) + composedLength(std::u32string(1, m_chars[size_t(at)].c));
}

// Whether the characters from pos on (length of them) with a box all lie wholly outside the shown box; false when
// none has a box.
bool PageText::outsideShown(int pos, int length) const
{
    bool any = false;
    for (int i = pos; i < pos + length; ++i) {
        const fz_rect &box = m_chars[size_t(i)].box;
        if (isBreak(i) || !fz_is_valid_rect(box))
            continue;
        if (box.x1 >= m_shown.x0 && box.x0 <= m_shown.x1 && box.y1 >= m_shown.y0 && box.y0 <= m_shown.y1)
            return false;
        any = true;
    }
    return any;
}

int PageText::findNext()
{
    const int n = int(m_chars.size());
    if (m_keyword.empty())
        return 0;
    for (int pos = m_findPos; pos < n; ++pos) {
        if (isBreak(pos) || isSpace(m_chars[size_t(pos)].c))
            continue;
        const int length = matchAt(pos);
        // A hit the crop box cuts away wholly cannot be shown; one it cuts through can.
        if (length > 0 && outsideShown(pos, length)) {
            pos += length - 1;
            continue;
        }
        if (length > 0) {
            m_foundIndex = pos;
            m_foundCount = length;
            m_findPos = pos + length;
            return 1;
        }
    }
    m_findPos = n;
    return 0;
}

const char32_t *PageText::getContextText(int start, int around, int end)
{
    m_context.clear();
    const int n = int(m_chars.size());
    if (n > 0 && around >= 0) {
        if (start > end)
            std::swap(start, end);
        const int a = qMax(0, start - around);
        const int b = qMin(n, end + around);
        // The context is shown as one line: words either side of a line break stay apart.
        for (int i = a; i < b; ++i) {
            const char32_t c = m_chars[size_t(i)].c;
            if (!isBreak(i))
                m_context.push_back(c);
            else if (!m_context.empty() && !isSpace(m_context.back()) && i + 1 < b && !isBreak(i + 1)
                     && !isSpace(m_chars[size_t(i + 1)].c))
                m_context.push_back(U' ');
        }
    }
    return m_context.c_str();
}

} // namespace vyxengine
