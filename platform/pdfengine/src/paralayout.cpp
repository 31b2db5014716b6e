#include "paragraph_p.h"

#include "document_p.h"
#include "fontcollection_p.h"
#include "fontsubset_p.h"
#include "lookdevice_p.h"
#include "page_p.h"
#include "pagetext_p.h"

#include "pdfengine/pageimages.h"

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <algorithm>
#include <set>
#include <unordered_map>

namespace vyxengine {

namespace {

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000;
}

// A line's word gaps as read: the mean distance from a word's end to the next word's start, and the mean width of
// the space characters between them (a space glyph's own advance, or the whole gap where the page has none).
struct WordGaps
{
    float gap = 0.0f;
    float space = 0.0f;
    int count = 0;
};

WordGaps wordGaps(const std::vector<ParaChar> &chars, int line)
{
    WordGaps out;
    int spaces = 0;
    const ParaChar *wordEnd = nullptr;
    bool inGap = false;
    for (const ParaChar &ch : chars) {
        if (ch.line != line)
            continue;
        if (isSpace(int(ch.c))) {
            inGap = wordEnd != nullptr;
            if (inGap && ch.x1 > ch.x0) {
                out.space += ch.x1 - ch.x0;
                ++spaces;
            }
            continue;
        }
        if (inGap) {
            out.gap += ch.x0 - wordEnd->x1;
            ++out.count;
        }
        inGap = false;
        wordEnd = &ch;
    }
    if (out.count > 0)
        out.gap /= float(out.count);
    if (spaces > 0)
        out.space /= float(spaces);
    return out;
}

// Glyph sizes as the paragraph reading weighs them, of one line or of the lines of a paragraph so far: the size
// most glyphs have (a bigger initial, a superscript or a small-caps word leaves it alone), how many have it, and
// every size there is.
struct GlyphSizes
{
    float size = 0.0f;
    int count = 0;
    std::vector<std::pair<float, int>> sizes; // size, glyphs of it

    bool holds(float size) const
    {
        return std::any_of(sizes.begin(), sizes.end(),
                           [size](const std::pair<float, int> &s) { return std::fabs(s.first - size) < 0.05f; });
    }

    void add(float size, int glyphs)
    {
        auto found = std::find_if(sizes.begin(), sizes.end(),
                                  [size](const std::pair<float, int> &s) { return std::fabs(s.first - size) < 0.05f; });
        if (found == sizes.end())
            found = sizes.insert(sizes.end(), {size, 0});
        found->second += glyphs;
        if (found->second > count) {
            this->size = found->first;
            count = found->second;
        }
    }
};

GlyphSizes lineSizes(const fz_stext_line *line, float unit)
{
    GlyphSizes out;
    for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
        if (!isSpace(ch->c))
            out.add(ch->size * unit, 1);
    }
    return out;
}

// One row of a block as the page shows it: MuPDF may start a new line on the same baseline (at a wide space).
struct BlockRow
{
    fz_stext_line *first = nullptr;
    float x0 = 0.0f, x1 = 0.0f, baseline = 0.0f, size = 0.0f; // page space (y up); size most glyphs have
    float text = NAN;                                         // where the text after a list label begins
};

// Where the text after a list label that starts the line begins, page space, or NaN: a word of a few glyphs and a
// gap wider than a space after it, or the line's end when the label is a line of its own (MuPDF ends a line at a
// wide gap).
float textAfterLabel(const fz_stext_line *line, const fz_matrix &toPage, float size)
{
    constexpr int kLabelGlyphs = 5;
    int glyphs = 0;
    float end = NAN; // of the label
    for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
        const fz_rect box = fz_rect_from_quad(fz_transform_quad(ch->quad, toPage));
        if (isSpace(ch->c))
            continue;
        if (!std::isnan(end) && box.x0 - end > 0.4f * size)
            return box.x0;
        if (++glyphs > kLabelGlyphs)
            return NAN;
        end = box.x1;
    }
    return glyphs > 0 ? INFINITY : NAN;
}

// The row, from from on, that starts an indented paragraph of its own, or null. TeX sets paragraphs with a
// first-line indent and no gap between them, and MuPDF reads them as one block. A row starts anew when the row
// before starts at the block's left edge and ends clearly short of its right edge (a last line), the row before
// that is full, and this row is indented by a first-line indent and is full with the next row back at the left edge,
// or is the block's last row. A list item (text indented on every line but the label's, where the label row's text
// starts), centred text, an indented quotation, a listing or verse (short lines) do not show this.
fz_stext_line *nextIndentedParagraph(fz_stext_line *from, const fz_matrix &toPage, float unit)
{
    constexpr int kFewGlyphs = 4;
    std::vector<BlockRow> rows;
    for (fz_stext_line *line = from; line; line = line->next) {
        const GlyphSizes sizes = line->first_char ? lineSizes(line, unit) : GlyphSizes{};
        if (sizes.count < kFewGlyphs) // a lone superscript, the limits of a sum
            continue;
        const fz_rect box = fz_transform_rect(line->bbox, toPage);
        const float baseline = fz_transform_point(line->first_char->origin, toPage).y;
        if (!rows.empty() && std::fabs(rows.back().baseline - baseline) < 0.1f * sizes.size &&
            box.x0 >= rows.back().x1 - 0.5f) {
            rows.back().x1 = std::max(rows.back().x1, box.x1);
            if (std::isinf(rows.back().text))
                rows.back().text = box.x0;
            continue;
        }
        rows.push_back({line, box.x0, box.x1, baseline, sizes.size, textAfterLabel(line, toPage, sizes.size)});
    }
    if (rows.size() < 3)
        return nullptr;
    float left = INFINITY, right = -INFINITY;
    for (const BlockRow &r : rows) {
        left = std::min(left, r.x0);
        right = std::max(right, r.x1);
    }
    const auto atLeft = [left](const BlockRow &r) { return std::fabs(r.x0 - left) < 0.3f * r.size; };
    const auto full = [right](const BlockRow &r) { return right - r.x1 <= r.size; };
    for (size_t i = 2; i < rows.size(); ++i) {
        const BlockRow &before = rows[i - 1];
        const BlockRow &row = rows[i];
        const float indent = row.x0 - left;
        const bool last = i + 1 == rows.size();
        if (before.baseline - row.baseline > 0.5f * row.size && atLeft(before) && !full(before) && full(rows[i - 2]) &&
            indent >= 0.5f * row.size && indent <= 4.0f * row.size &&
            !(std::fabs(before.text - row.x0) < 0.3f * row.size) && (last || (full(row) && atLeft(rows[i + 1]))))
            return row.first;
    }
    return nullptr;
}

// The first line of a block, from from on, that starts a paragraph of its own, or null. MuPDF puts a heading in
// the block of the text just above or below it when the gap between them is small; read as one paragraph, an edit
// of the text would lay the heading out again at the text's line pitch. A line below the one before whose size
// differs clearly from the size of the lines before it, and which shares no size with them, starts anew. Lines of
// a few glyphs (a big initial, the limits of a sum, a superscript read as a line of its own), pieces on one row
// and a line of small capitals (its capitals have the text's size) stay with their paragraph. An indented first
// line after a last line starts anew as well.
fz_stext_line *nextParagraphLine(fz_stext_line *from, const fz_matrix &toPage, float unit)
{
    constexpr int kFewGlyphs = 4;
    constexpr float kClearlyLarger = 1.25f;
    GlyphSizes before;
    float baseline = 0.0f; // of the line before, page space (y up)
    const fz_stext_line *indented = nextIndentedParagraph(from, toPage, unit);
    for (fz_stext_line *line = from; line; line = line->next) {
        if (line == indented)
            return line;
        if (!line->first_char)
            continue;
        const GlyphSizes now = lineSizes(line, unit);
        if (now.count == 0)
            continue;
        const float y = fz_transform_point(line->first_char->origin, toPage).y;
        if (before.count > 0) {
            const float small = std::min(before.size, now.size);
            const float large = std::max(before.size, now.size);
            if (baseline - y > 0.5f * small && large >= kClearlyLarger * small && before.count >= kFewGlyphs &&
                now.count >= kFewGlyphs && !before.holds(now.size) && !now.holds(before.size))
                return line;
        }
        for (const auto &s : now.sizes)
            before.add(s.first, s.second);
        baseline = y;
    }
    return nullptr;
}

// The decoration bars of the page that lie under or through a run of the paragraph's characters of their colour,
// where the paragraph's own writing puts them, become the run's underline or strike-out: written again, the
// paragraph takes them out and draws them with its characters. Each bar goes to one run.
void takeBars(Paragraph *para, const std::vector<DecorationBar> &bars, std::vector<bool> &taken)
{
    std::vector<ParaChar> &chars = para->charList();
    const std::vector<ParaLine> &lines = para->lines();
    const auto sameColour = [](quint32 a, quint32 b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
                return false;
        }
        return true;
    };
    for (size_t b = 0; b < bars.size(); ++b) {
        if (taken[b])
            continue;
        const fz_rect &bar = bars[b].rect;
        // Underline (1) just under the baseline, strike-out (2) through the middle of the letters, of ch's size.
        const auto kind = [&](const ParaChar &ch) {
            const float across = (bar.y0 + bar.y1) / 2 - lines[size_t(ch.line)].baseline;
            if (bar.y1 - bar.y0 > std::max(0.5f, 0.06f * ch.size) + 0.3f)
                return 0;
            if (across < 0.0f && across > -0.3f * ch.size)
                return 1;
            return across > 0.15f * ch.size && across < 0.45f * ch.size ? 2 : 0;
        };
        const float tolerance = 0.3f;
        size_t first = chars.size(), last = 0;
        int bit = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            const ParaChar &ch = chars[i];
            const float centre = (ch.x0 + ch.x1) / 2;
            // A line break's space stands at its line's end, for no glyph.
            const bool inside = centre > bar.x0 - tolerance && centre < bar.x1 + tolerance &&
                                (ch.x1 > ch.x0 || centre < bar.x1 - 0.01f);
            if (!inside || ch.hidden || ch.line < 0 || size_t(ch.line) >= lines.size() ||
                !sameColour(ch.colour, bars[b].colour))
                continue;
            if (first == chars.size()) {
                bit = kind(ch);
                if (!bit)
                    continue;
                first = i;
            }
            if (ch.line == chars[first].line)
                last = i;
        }
        // Reaching from the run's first character to its last.
        if (first == chars.size() || std::fabs(chars[first].x0 - bar.x0) > 0.3f * chars[first].size ||
            std::fabs(chars[last].x1 - bar.x1) > 0.3f * chars[first].size)
            continue;
        for (size_t i = first; i <= last; ++i) {
            if (chars[i].line == chars[first].line && sameColour(chars[i].colour, bars[b].colour))
                chars[i].decoration |= bit;
        }
        para->bars().push_back(bar);
        taken[b] = true;
    }
    // The space a line break reads as goes with the runs it joins: typed there, text takes their decoration.
    for (size_t i = 1; i + 1 < chars.size(); ++i) {
        if (chars[i].c == ' ' && chars[i].line == chars[i - 1].line && chars[i + 1].line != chars[i].line)
            chars[i].decoration |= chars[i - 1].decoration & chars[i + 1].decoration;
    }
}

// The hyphen itself, the Unicode hyphen and the soft hyphen: each may end a line inside a word.
bool isHyphen(char32_t c)
{
    return c == '-' || c == 0x2010 || c == 0xAD;
}

// The letters of the word before chars[i] and of the word after it, on their lines, as "left-right" in lower
// case; empty unless both are letters, at least two of them each, in lower case but for a first capital.
std::u32string brokenWord(const std::vector<ParaChar> &chars, size_t i)
{
    size_t first = i;
    while (first > 0 && chars[first - 1].line == chars[i].line && QChar::isLetter(uint(chars[first - 1].c)))
        --first;
    size_t end = i + 1;
    while (end < chars.size() && chars[end].line == chars[i + 1].line && QChar::isLetter(uint(chars[end].c)))
        ++end;
    if (i - first < 2 || end - (i + 1) < 2)
        return {};
    std::u32string key;
    for (size_t k = first; k < end; ++k) {
        const uint c = uint(chars[k].c);
        // An acronym or a name inside ("PDF-based", "Anglo-Saxon") is no word the break split.
        if (k != first && k != i && (QChar::isUpper(c) || QChar::isTitleCase(c)))
            return {};
        key.push_back(k == i ? U'-' : char32_t(QChar::toLower(c)));
    }
    return key;
}

// "ABCDEF+Name" -> "Name".
QByteArray withoutSubsetPrefix(const char *name)
{
    QByteArray n(name ? name : "");
    const int plus = n.indexOf('+');
    if (plus == 6)
        n = n.mid(7);
    return n;
}

// "Helvetica-BoldOblique", "Arial,Bold" or "NimbusRomanRegular" -> "Helvetica", "Arial", "NimbusRoman": the family
// for fontconfig, which compares family names without their spaces. Writers that glue the style to the family (as
// LibreOffice does) would otherwise name no family fontconfig has, and any style asked would come in its default
// face.
QByteArray familyOf(const QByteArray &name)
{
    int end = int(name.size());
    for (const char separator : {'-', ','}) {
        const int at = name.indexOf(separator);
        if (at > 0)
            end = std::min(end, at);
    }
    QByteArray family = name.left(end);
    if (family.endsWith("MT"))
        family.chop(2);
    static const char *const styles[] = {"Regular", "Italic", "Oblique", "Bold", "Book", "Medium", "Normal"};
    for (bool chopped = true; chopped;) {
        chopped = false;
        for (const char *style : styles) {
            const int length = int(std::strlen(style));
            // Only a style word of its own (capitalised after a lower-case letter) and never the whole name.
            if (family.size() > length + 1 && family.endsWith(style) &&
                std::islower(uchar(family.at(family.size() - length - 1)))) {
                family.chop(length);
                chopped = true;
            }
        }
    }
    return family;
}

struct WriteState
{
    DropSet drop; // of the paragraphs being written
    int dropped = 0; // glyphs and bars taken out so far
    // Only finding out which paragraphs would be placed after their text: nothing is taken out or written.
    bool survey = false;
    // Each paragraph written goes where its old text was, so that what reads the page in content order (conversions,
    // search, other readers) finds it in its place: after the first text object of the page's own content that
    // held its glyphs (those taken out or those of its lines kept) and nothing else, when what the output has in
    // force there cannot change how it looks (no clip but rectangles holding it, no soft mask). The others go at the
    // end of the page.
    struct Piece
    {
        GlyphGrid glyphs;
        // The glyphs of its lines not written again: the written lines follow the text object that keeps them, so
        // that the page's text reads the paragraph's lines in a row, as one paragraph.
        GlyphGrid kept;
        QByteArray content;
        fz_rect area = fz_empty_rect; // page space
        bool placed = false;
        // The optional content (layers) its old glyphs were drawn in, outermost first, as object numbers: the
        // text written keeps it, so that it shows and hides with its layers. A paragraph whose lines lie in
        // different layers (rare: one membership cannot keep each where it was) goes with its first glyph's.
        std::vector<int> layers;
        bool layersKnown = false;
    };
    std::vector<Piece> pieces;
    int objectKept = 0; // glyphs the page's text object being filtered keeps
    std::set<size_t> objectPieces; // and the pieces whose glyphs it drops
    // The page's /Properties before the write, and the names the written layers have in the page's resources.
    pdf_obj *pageProperties = nullptr;
    std::vector<std::pair<QByteArray, int>> layerNames;
    std::unordered_map<int, int> layerGenerations; // of the layer objects met

    // The page's name for the layer object num: its own when it has one, else a new one.
    QByteArray layerName(fz_context *ctx, int num)
    {
        for (const auto &entry : layerNames) {
            if (entry.second == num)
                return entry.first;
        }
        QByteArray name;
        for (int i = 0, n = pdf_dict_len(ctx, pageProperties); i < n && name.isEmpty(); ++i) {
            pdf_obj *value = pdf_dict_get_val(ctx, pageProperties, i);
            if (pdf_is_indirect(ctx, value) && pdf_to_num(ctx, value) == num)
                name = pdf_to_name(ctx, pdf_dict_get_key(ctx, pageProperties, i));
        }
        auto taken = [&](const QByteArray &n) {
            if (pdf_dict_gets(ctx, pageProperties, n.constData()))
                return true;
            for (const auto &entry : layerNames) {
                if (entry.first == n)
                    return true;
            }
            return false;
        };
        for (int i = 1; name.isEmpty(); ++i) {
            const QByteArray candidate = "VyxOC" + QByteArray::number(i);
            if (!taken(candidate))
                name = candidate;
        }
        layerNames.emplace_back(name, num);
        return name;
    }
    QByteArray openLayers(fz_context *ctx, const std::vector<int> &nums)
    {
        QByteArray out;
        for (int num : nums)
            out += "/OC /" + layerName(ctx, num) + " BDC\n";
        return out;
    }
};

fz_image *dropRecordedBars(fz_context *, void *opaque, fz_matrix ctm, const char *name, fz_image *image)
{
    WriteState *state = static_cast<WriteState *>(opaque);
    if (!name || std::strcmp(name, kBarName) != 0)
        return image;
    if (!state->drop.isBar(fz_transform_rect(fz_unit_rect, ctm)))
        return image;
    ++state->dropped;
    return nullptr;
}

void appendText(fz_context *ctx, fz_buffer *buffer, void *opaque)
{
    WriteState *state = static_cast<WriteState *>(opaque);
    fz_append_data(ctx, buffer, "\n", 1);
    for (const WriteState::Piece &piece : state->pieces) {
        if (piece.placed || piece.content.isEmpty())
            continue;
        const QByteArray content = state->openLayers(ctx, piece.layers) + piece.content +
                                   QByteArray("EMC\n").repeated(qsizetype(piece.layers.size()));
        fz_append_data(ctx, buffer, content.constData(), size_t(content.size()));
    }
}

// A number for a matrix that must undo another exactly: a rounded inverse would move the text written under it.
QByteArray exact(float v)
{
    return QByteArray::number(double(v), 'g', 9);
}

int glyphOf(fz_font *face, char32_t c)
{
    fz_context *ctx = context();
    int gid = 0;
    fz_var(gid);
    fz_try(ctx) gid = fz_encode_character(ctx, face, int(c));
    fz_catch(ctx) gid = 0;
    return gid;
}

QByteArray num(float v)
{
    QByteArray s = QByteArray::number(double(v), 'f', 3);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
        s.chop(1);
    return s == "-0" ? QByteArray("0") : s;
}

// "a b c d e f cm" for m, its numbers written by number.
QByteArray cmOperator(const fz_matrix &m, QByteArray (*number)(float))
{
    return number(m.a) + ' ' + number(m.b) + ' ' + number(m.c) + ' ' + number(m.d) + ' ' + number(m.e) + ' ' +
           number(m.f) + " cm\n";
}

// One content stream being filtered: a page's, or a form's drawn by it. The substitutes below find theirs by the
// processor they are called on (all under the engine lock).
struct FilterLevel
{
    pdf_document *doc = nullptr;
    pdf_filter_options *options = nullptr;
    WriteState *state = nullptr;
    pdf_processor *filter = nullptr;
    pdf_processor *output = nullptr;
    pdf_obj *oldRes = nullptr;
    pdf_obj *newRes = nullptr;
    int depth = 0;
    fz_matrix ctm = fz_identity;
    std::vector<fz_matrix> saved;
    void (*BT)(fz_context *, pdf_processor *) = nullptr;
    void (*q)(fz_context *, pdf_processor *) = nullptr;
    void (*Q)(fz_context *, pdf_processor *) = nullptr;
    void (*cm)(fz_context *, pdf_processor *, float, float, float, float, float, float) = nullptr;
    void (*doForm)(fz_context *, pdf_processor *, const char *, pdf_obj *, pdf_obj *) = nullptr;
    void (*outputDoForm)(fz_context *, pdf_processor *, const char *, pdf_obj *, pdf_obj *) = nullptr;
    QByteArray formName; // the name the output writes for the form being drawn, when it is this page's copy
    fz_buffer *buffer = nullptr; // what the page's own output writes into, as it writes; null for a form
    // What the output stream has in force (it lags the filter's own state, which sends a change only when something
    // is drawn), for each state it saved: the transformation, the clip as far as known, a soft mask.
    struct Out
    {
        fz_matrix ctm = fz_identity;
        fz_rect clip = fz_infinite_rect; // page space
        bool otherClip = false; // a clip that is not a rectangle
        bool masked = false;
    };
    std::vector<Out> out{Out()};
    // The path the output is building: how many rectangles (the last one in page space), and whether anything else.
    int pathRects = 0;
    fz_rect pathRect = fz_empty_rect;
    bool pathOther = false;
    void (*outq)(fz_context *, pdf_processor *) = nullptr;
    void (*outQ)(fz_context *, pdf_processor *) = nullptr;
    void (*outCm)(fz_context *, pdf_processor *, float, float, float, float, float, float) = nullptr;
    void (*outRe)(fz_context *, pdf_processor *, float, float, float, float) = nullptr;
    void (*outM)(fz_context *, pdf_processor *, float, float) = nullptr;
    void (*outW)(fz_context *, pdf_processor *) = nullptr;
    void (*outWstar)(fz_context *, pdf_processor *) = nullptr;
    void (*outBT)(fz_context *, pdf_processor *) = nullptr;
    void (*outTr)(fz_context *, pdf_processor *, int) = nullptr;
    void (*outGs)(fz_context *, pdf_processor *, const char *, pdf_obj *) = nullptr;
    // The marked content open in this stream as the filter reads it, and how much of it the output has opened yet
    // (the filter sends a tag only when something inside it is drawn): a layer's object number, or 0 for other tags.
    std::vector<int> marks;
    size_t outMarks = 0;
    void (*BMC)(fz_context *, pdf_processor *, const char *) = nullptr;
    void (*BDC)(fz_context *, pdf_processor *, const char *, pdf_obj *, pdf_obj *) = nullptr;
    void (*EMC)(fz_context *, pdf_processor *) = nullptr;
    void (*outBMC)(fz_context *, pdf_processor *, const char *) = nullptr;
    void (*outBDC)(fz_context *, pdf_processor *, const char *, pdf_obj *, pdf_obj *) = nullptr;
    void (*outEMC)(fz_context *, pdf_processor *) = nullptr;
    void newPath()
    {
        pathRects = 0;
        pathOther = false;
    }
    void clipToPath()
    {
        Out &now = out.back();
        if (pathRects == 1 && !pathOther)
            now.clip = fz_intersect_rect(now.clip, pathRect);
        else
            now.otherClip = true;
        newPath();
    }
};

std::vector<FilterLevel *> g_filterLevels;

FilterLevel *levelOf(pdf_processor *proc)
{
    for (FilterLevel *level : g_filterLevels) {
        if (level->filter == proc || level->output == proc)
            return level;
    }
    return nullptr;
}

// The layers in force where the filter is, over the page and the forms it is inside, outermost first.
std::vector<int> layersInForce()
{
    std::vector<int> layers;
    for (const FilterLevel *level : g_filterLevels) {
        for (int num : level->marks) {
            if (num > 0)
                layers.push_back(num);
        }
    }
    return layers;
}

void filterBMC(fz_context *ctx, pdf_processor *proc, const char *tag)
{
    FilterLevel *level = levelOf(proc);
    level->BMC(ctx, proc, tag);
    level->marks.push_back(0);
}

void filterBDC(fz_context *ctx, pdf_processor *proc, const char *tag, pdf_obj *raw, pdf_obj *cooked)
{
    FilterLevel *level = levelOf(proc);
    level->BDC(ctx, proc, tag, raw, cooked);
    // A layer is named in the resources' /Properties; the object it names is what readers switch.
    int num = 0;
    if (tag && std::strcmp(tag, "OC") == 0 && pdf_is_name(ctx, raw)) {
        pdf_obj *properties = pdf_dict_get(ctx, level->oldRes, PDF_NAME(Properties));
        pdf_obj *ref = pdf_dict_get(ctx, properties, raw);
        if (pdf_is_indirect(ctx, ref)) {
            num = pdf_to_num(ctx, ref);
            level->state->layerGenerations[num] = pdf_to_gen(ctx, ref);
        }
    }
    level->marks.push_back(num);
}

void filterEMC(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->EMC(ctx, proc);
    if (!level->marks.empty())
        level->marks.pop_back();
}

void outputBMC(fz_context *ctx, pdf_processor *proc, const char *tag)
{
    FilterLevel *level = levelOf(proc);
    level->outBMC(ctx, proc, tag);
    ++level->outMarks;
}

void outputBDC(fz_context *ctx, pdf_processor *proc, const char *tag, pdf_obj *raw, pdf_obj *cooked)
{
    FilterLevel *level = levelOf(proc);
    level->outBDC(ctx, proc, tag, raw, cooked);
    ++level->outMarks;
}

void outputEMC(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->outEMC(ctx, proc);
    if (level->outMarks > 0)
        --level->outMarks;
}

// The letters the text extraction reads a ligature's presentation form as (a simple font with no ToUnicode map,
// its glyph named "fl"); empty for any other character.
std::u32string lettersRead(int c)
{
    switch (c) {
    case 0xFB00:
        return U"ff";
    case 0xFB01:
        return U"fi";
    case 0xFB02:
        return U"fl";
    case 0xFB03:
        return U"ffi";
    case 0xFB04:
        return U"ffl";
    case 0xFB05:
    case 0xFB06:
        return U"st";
    default:
        return {};
    }
}

// Such a glyph is recorded as its first letter.
int firstLetterRead(int c)
{
    const std::u32string letters = lettersRead(c);
    return letters.empty() ? c : int(letters[0]);
}

int dropRecorded(fz_context *, void *opaque, int *ucs, int ucslen, fz_matrix trm, fz_matrix ctm, fz_rect)
{
    WriteState *state = static_cast<WriteState *>(opaque);
    // Glyphs of the page's own content, not of a form it draws.
    const bool page = !g_filterLevels.empty() && g_filterLevels.back()->depth == 0;
    const fz_point origin = fz_transform_point(fz_make_point(0, 0), fz_concat(trm, ctm));
    const int c = ucslen > 0 ? ucs[0] : 0xFFFD;
    if (!state->drop.grid.contains(c, origin.x, origin.y)) {
        // A space kept draws nothing: the object still holds nothing but the paragraph.
        if (!page || isSpace(c) || c == 0xA0)
            return 0;
        // A line of a paragraph written from a later line on: the object still holds nothing but that paragraph.
        for (size_t i = 0; i < state->pieces.size(); ++i) {
            if (state->pieces[i].kept.contains(c, origin.x, origin.y)) {
                state->objectPieces.insert(i);
                return 0;
            }
        }
        ++state->objectKept;
        return 0;
    }
    for (size_t i = 0; i < state->pieces.size(); ++i) {
        WriteState::Piece &piece = state->pieces[i];
        if (piece.glyphs.contains(c, origin.x, origin.y)) {
            if (page)
                state->objectPieces.insert(i);
            const std::vector<int> layers = layersInForce();
            if (!piece.layersKnown) {
                piece.layers = layers;
                piece.layersKnown = true;
            }
            break;
        }
    }
    if (state->survey)
        return 0;
    ++state->dropped;
    return 1;
}

// MuPDF 1.21's filter carries the Td moves of a text object that shows nothing (all its glyphs dropped, or an empty
// string) over into the next text object, which then lands at the sum of both moves. An explicit identity text
// matrix after each BT (what BT sets anyway) makes the filter place the next text by absolute matrices instead.
void filterBT(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    if (level->depth == 0) {
        level->state->objectKept = 0;
        level->state->objectPieces.clear();
    }
    level->BT(ctx, proc);
    if (proc->op_Tm)
        proc->op_Tm(ctx, proc, 1, 0, 0, 1, 0, 0);
}

// The transformation in force, followed for the forms drawn.
void filterQ(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->Q(ctx, proc);
    if (!level->saved.empty()) {
        level->ctm = level->saved.back();
        level->saved.pop_back();
    }
}

void filterq(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->q(ctx, proc);
    level->saved.push_back(level->ctm);
}

void filterCm(fz_context *ctx, pdf_processor *proc, float a, float b, float c, float d, float e, float f)
{
    FilterLevel *level = levelOf(proc);
    level->cm(ctx, proc, a, b, c, d, e, f);
    level->ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), level->ctm);
}

void outputq(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->outq(ctx, proc);
    level->out.push_back(level->out.back());
    level->newPath();
}

void outputQ(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->outQ(ctx, proc);
    if (level->out.size() > 1)
        level->out.pop_back();
    level->newPath();
}

void outputCm(fz_context *ctx, pdf_processor *proc, float a, float b, float c, float d, float e, float f)
{
    FilterLevel *level = levelOf(proc);
    level->outCm(ctx, proc, a, b, c, d, e, f);
    level->out.back().ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), level->out.back().ctm);
    level->newPath();
}

void outputRe(fz_context *ctx, pdf_processor *proc, float x, float y, float w, float h)
{
    FilterLevel *level = levelOf(proc);
    level->outRe(ctx, proc, x, y, w, h);
    const fz_rect r = fz_make_rect(std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h));
    const fz_matrix &ctm = level->out.back().ctm;
    // Only an upright rectangle stays one in page space.
    if (std::fabs(ctm.b) > 1e-6f || std::fabs(ctm.c) > 1e-6f)
        level->pathOther = true;
    level->pathRect = fz_transform_rect(r, ctm);
    ++level->pathRects;
}

void outputM(fz_context *ctx, pdf_processor *proc, float x, float y)
{
    FilterLevel *level = levelOf(proc);
    level->outM(ctx, proc, x, y);
    level->pathOther = true;
}

void outputW(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->outW(ctx, proc);
    level->clipToPath();
}

void outputWstar(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->outWstar(ctx, proc);
    level->clipToPath();
}

void outputBT(fz_context *ctx, pdf_processor *proc)
{
    FilterLevel *level = levelOf(proc);
    level->outBT(ctx, proc);
    level->newPath();
}

void outputTr(fz_context *ctx, pdf_processor *proc, int render)
{
    FilterLevel *level = levelOf(proc);
    level->outTr(ctx, proc, render);
    if (render >= 4) // text that clips
        level->out.back().otherClip = true;
}

void outputGs(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *extgstate)
{
    FilterLevel *level = levelOf(proc);
    level->outGs(ctx, proc, name, extgstate);
    // A state naming no soft mask leaves the one in force.
    pdf_obj *smask = pdf_dict_get(ctx, extgstate, PDF_NAME(SMask));
    if (pdf_is_dict(ctx, smask))
        level->out.back().masked = true;
    else if (pdf_name_eq(ctx, smask, PDF_NAME(None)))
        level->out.back().masked = false;
}

// Puts mine in a processor's slot, keeping what was there in saved.
template <typename Op>
void hook(Op *saved, Op *slot, Op mine)
{
    *saved = *slot;
    *slot = mine;
}

// After a text object of the page's own content (the filter has saved the output's state around this call): a
// paragraph whose glyphs (old or kept) were all that the object held is written here, in page space.
void placeAfterText(fz_context *ctx, void *opaque, pdf_document *, pdf_processor *chain, fz_matrix)
{
    WriteState *state = static_cast<WriteState *>(opaque);
    FilterLevel *level = levelOf(chain);
    if (!level || !level->buffer || level->output != chain || state->objectKept != 0 || state->objectPieces.size() != 1)
        return;
    WriteState::Piece &piece = state->pieces[*state->objectPieces.begin()];
    const FilterLevel::Out &now = level->out.back();
    if (piece.placed || (piece.content.isEmpty() && !state->survey) || now.otherClip || now.masked)
        return;
    if (!fz_is_infinite_rect(now.clip) && !fz_contains_rect(now.clip, piece.area))
        return;
    const fz_matrix &m = now.ctm;
    if (!(std::fabs(m.a * m.d - m.b * m.c) > 1e-6f))
        return;
    // In the layers the old text was in: those the output has not opened here (the filter left out their tags
    // when nothing inside them was kept) are opened around it.
    if (piece.layers != layersInForce())
        return;
    if (state->survey) {
        piece.placed = true;
        return;
    }
    std::vector<int> closed;
    for (size_t i = level->outMarks; i < level->marks.size(); ++i) {
        if (level->marks[i] > 0)
            closed.push_back(level->marks[i]);
    }
    const QByteArray head =
        state->openLayers(ctx, closed) + cmOperator(fz_invert_matrix(m), exact) + "0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr\n";
    const QByteArray tail = QByteArray("EMC\n").repeated(qsizetype(closed.size()));
    fz_append_data(ctx, level->buffer, head.constData(), size_t(head.size()));
    fz_append_data(ctx, level->buffer, piece.content.constData(), size_t(piece.content.size()));
    fz_append_data(ctx, level->buffer, tail.constData(), size_t(tail.size()));
    piece.placed = true;
}

void filterContents(fz_context *ctx, pdf_document *doc, pdf_obj *contents, pdf_obj *oldRes, fz_matrix transform,
                    int structParents, pdf_filter_options *options, WriteState *state, int depth, fz_buffer *buffer,
                    pdf_obj *newRes);

// A form holding text that goes is drawn as a filtered copy of its own: other pages drawing the form keep its text.
// Forms losing nothing stay as they are.
void filterDoForm(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *pageRes)
{
    FilterLevel *level = levelOf(proc);
    // Forms drawing themselves, or nested deeper than any real file, are passed on as they are.
    const int maxDepth = 12;
    if (level->depth >= maxDepth || pdf_mark_obj(ctx, form)) {
        level->doForm(ctx, proc, name, form, pageRes);
        return;
    }
    pdf_obj *copy = nullptr;
    pdf_obj *copyRes = nullptr;
    fz_buffer *buffer = nullptr;
    fz_var(copy);
    fz_var(copyRes);
    fz_var(buffer);
    fz_try(ctx)
    {
        pdf_obj *formRes = pdf_xobject_resources(ctx, form);
        if (!formRes)
            formRes = pageRes;
        buffer = fz_new_buffer(ctx, 1024);
        copyRes = pdf_new_dict(ctx, level->doc, 1);
        const int dropped = level->state->dropped;
        filterContents(ctx, level->doc, form, formRes, fz_concat(pdf_xobject_matrix(ctx, form), level->ctm), -1,
                       level->options, level->state, level->depth + 1, buffer, copyRes);
        if (level->state->dropped == dropped) {
            level->doForm(ctx, proc, name, form, pageRes);
            break;
        }
        copy = pdf_add_object_drop(ctx, level->doc, pdf_copy_dict(ctx, form));
        pdf_dict_del(ctx, copy, PDF_NAME(Filter));
        pdf_dict_del(ctx, copy, PDF_NAME(DecodeParms));
        pdf_update_stream(ctx, level->doc, copy, buffer, 0);
        pdf_dict_put(ctx, copy, PDF_NAME(Resources), copyRes);
        pdf_obj *xobjects = pdf_dict_get(ctx, level->newRes, PDF_NAME(XObject));
        if (!pdf_is_dict(ctx, xobjects))
            xobjects = pdf_dict_put_dict(ctx, level->newRes, PDF_NAME(XObject), 1);
        const bool drawnBefore = pdf_dict_gets(ctx, xobjects, name) != nullptr;
        // A name of neither resource dictionary: the filter copies old entries over by name.
        pdf_obj *oldXObjects = pdf_dict_get(ctx, level->oldRes, PDF_NAME(XObject));
        QByteArray copyName;
        for (int i = 1; copyName.isEmpty() || pdf_dict_gets(ctx, xobjects, copyName.constData()) ||
                        pdf_dict_gets(ctx, oldXObjects, copyName.constData());
             ++i)
            copyName = "VyxFm" + QByteArray::number(i);
        pdf_dict_puts(ctx, xobjects, copyName.constData(), copy);
        // The filter flushes its pending state and writes the Do; the output substitute writes the copy's name.
        level->formName = copyName;
        level->doForm(ctx, proc, name, copy, pageRes);
        // The filter took the original over into the new resources under its name: kept only when drawn elsewhere.
        if (!drawnBefore)
            pdf_dict_dels(ctx, xobjects, name);
    }
    fz_always(ctx)
    {
        level->formName.clear();
        pdf_unmark_obj(ctx, form);
        pdf_drop_obj(ctx, copy);
        pdf_drop_obj(ctx, copyRes);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

void outputDoForm(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *pageRes)
{
    FilterLevel *level = levelOf(proc);
    level->outputDoForm(ctx, proc, level->formName.isEmpty() ? name : level->formName.constData(), form, pageRes);
}

// Filters one content stream (a page's contents, or a form) into buffer, the resources it uses going into newRes
// (may throw).
void filterContents(fz_context *ctx, pdf_document *doc, pdf_obj *contents, pdf_obj *oldRes, fz_matrix transform,
                    int structParents, pdf_filter_options *options, WriteState *state, int depth, fz_buffer *buffer,
                    pdf_obj *newRes)
{
    // On the heap and deleted in the always block: MuPDF's throw jumps out of this function past any destructor.
    FilterLevel &level = *new FilterLevel;
    level.doc = doc;
    level.options = options;
    level.state = state;
    level.oldRes = oldRes;
    level.newRes = newRes;
    level.depth = depth;
    level.ctm = transform;
    pdf_processor *output = nullptr;
    pdf_processor *filter = nullptr;
    fz_var(output);
    fz_var(filter);
    g_filterLevels.push_back(&level);
    fz_try(ctx)
    {
        output = pdf_new_buffer_processor(ctx, buffer, options->ascii);
        filter = pdf_new_filter_processor(ctx, doc, output, oldRes, newRes, structParents, transform, options);
        level.output = output;
        level.filter = filter;
        level.BT = filter->op_BT;
        level.q = filter->op_q;
        level.Q = filter->op_Q;
        level.cm = filter->op_cm;
        level.doForm = filter->op_Do_form;
        level.outputDoForm = output->op_Do_form;
        if (level.BT)
            filter->op_BT = filterBT;
        // Marked content is followed for the layers text is written in; at the page level only when its output
        // can be followed too.
        bool marks = filter->op_BMC && filter->op_BDC && filter->op_EMC;
        // The page's own output is followed, for the paragraphs written in its content (placeAfterText).
        if (depth == 0 && output->op_q && output->op_Q && output->op_cm && output->op_re && output->op_m &&
            output->op_W && output->op_Wstar && output->op_BT && output->op_Tr && output->op_gs_begin) {
            hook(&level.outq, &output->op_q, outputq);
            hook(&level.outQ, &output->op_Q, outputQ);
            hook(&level.outCm, &output->op_cm, outputCm);
            hook(&level.outRe, &output->op_re, outputRe);
            hook(&level.outM, &output->op_m, outputM);
            hook(&level.outW, &output->op_W, outputW);
            hook(&level.outWstar, &output->op_Wstar, outputWstar);
            hook(&level.outBT, &output->op_BT, outputBT);
            hook(&level.outTr, &output->op_Tr, outputTr);
            hook(&level.outGs, &output->op_gs_begin, outputGs);
            marks = marks && output->op_BMC && output->op_BDC && output->op_EMC;
            if (marks) {
                hook(&level.outBMC, &output->op_BMC, outputBMC);
                hook(&level.outBDC, &output->op_BDC, outputBDC);
                hook(&level.outEMC, &output->op_EMC, outputEMC);
                level.buffer = buffer;
            }
        }
        if (marks) {
            hook(&level.BMC, &filter->op_BMC, filterBMC);
            hook(&level.BDC, &filter->op_BDC, filterBDC);
            hook(&level.EMC, &filter->op_EMC, filterEMC);
        }
        if (level.q && level.Q && level.cm) {
            filter->op_q = filterq;
            filter->op_Q = filterQ;
            filter->op_cm = filterCm;
            if (level.doForm && level.outputDoForm) {
                filter->op_Do_form = filterDoForm;
                output->op_Do_form = outputDoForm;
            }
        }
        pdf_process_contents(ctx, filter, doc, oldRes, contents, nullptr);
        pdf_close_processor(ctx, filter);
        pdf_close_processor(ctx, output);
    }
    fz_always(ctx)
    {
        g_filterLevels.pop_back();
        pdf_drop_processor(ctx, filter);
        pdf_drop_processor(ctx, output);
        delete &level;
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

// Filters the page's content (may throw). The page gets a new content stream of its own, and so does each form it
// draws, so that content shared with other pages stays as it is; a survey changes nothing.
void filterPageContents(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_filter_options *options,
                        WriteState *state)
{
    pdf_obj *contents = pdf_page_contents(ctx, page);
    pdf_obj *oldRes = pdf_page_resources(ctx, page);
    const int structParents = pdf_dict_get(ctx, page->obj, PDF_NAME(StructParents))
                                  ? pdf_dict_get_int(ctx, page->obj, PDF_NAME(StructParents))
                                  : -1;
    fz_buffer *buffer = nullptr;
    pdf_obj *newRes = nullptr;
    fz_var(buffer);
    fz_var(newRes);
    fz_try(ctx)
    {
        buffer = fz_new_buffer(ctx, 4096);
        newRes = pdf_new_dict(ctx, doc, 1);
        filterContents(ctx, doc, contents, oldRes, fz_identity, structParents, options, state, 0, buffer, newRes);
        if (!state->survey) {
            if (options->end_page)
                options->end_page(ctx, buffer, options->opaque);
            pdf_obj *stream = pdf_add_object_drop(ctx, doc, pdf_new_dict(ctx, doc, 1));
            pdf_dict_put_drop(ctx, page->obj, PDF_NAME(Contents), stream);
            pdf_update_stream(ctx, doc, stream, buffer, 0);
            pdf_dict_put(ctx, page->obj, PDF_NAME(Resources), newRes);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, newRes);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

// The paragraph's part of a write: where its text goes, the glyphs it takes out (recorded in drop too, for the whole
// write) and those of its lines kept as they are.
WriteState::Piece pieceOf(Paragraph *para, DropSet *drop)
{
    WriteState::Piece piece;
    if (!para->isDeleted())
        piece.area = fz_transform_rect(para->box(), para->matrix());
    for (const ParaGlyph &g : para->droppedGlyphs()) {
        drop->grid.add(g);
        piece.glyphs.add(g);
    }
    for (const ParaGlyph &g : para->glyphs()) {
        if (!para->isDeleted() && !para->lineDirty(g.line))
            piece.kept.add(g);
    }
    return piece;
}

// A paragraph written in part reads as one again only when its written lines follow the text object that keeps the
// others, below them: a reader of the text in content order takes text met later, or a line back up, for another
// block. Its written lines go there only when that object holds nothing else (see WriteState). A paragraph that
// keeps lines below written ones, or whose written lines would go elsewhere, is written whole. A survey of the
// page's content, which takes nothing out, tells where they would go; when it fails, they are written whole.
void writeSplitParagraphsWhole(fz_context *ctx, pdf_document *doc, pdf_page *page,
                               const std::vector<Paragraph *> &pending)
{
    WriteState survey;
    survey.survey = true;
    std::vector<Paragraph *> parts;
    for (Paragraph *para : pending) {
        bool above = true;
        if (para->isDeleted() || !para->keepsSomeLines(&above))
            continue;
        if (!above) {
            para->writeWhole();
            continue;
        }
        survey.pieces.push_back(pieceOf(para, &survey.drop));
        parts.push_back(para);
    }
    if (parts.empty())
        return;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_filter_options options = {};
        options.opaque = &survey;
        options.text_filter = dropRecorded;
        options.after_text_object = placeAfterText;
        options.sanitize = 1;
        filterPageContents(ctx, doc, page, &options, &survey);
    }
    fz_catch(ctx)
    {
        logCaught("survey paragraphs");
        ok = false;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ok || !survey.pieces[i].placed)
            parts[i]->writeWhole();
    }
}

// The page's font resources (borrowed); null when it has none.
pdf_obj *pageFonts(fz_context *ctx, pdf_page *page)
{
    pdf_obj *fonts = nullptr;
    fz_var(fonts);
    fz_try(ctx) fonts = pdf_dict_get(ctx, pdf_page_resources(ctx, page), PDF_NAME(Font));
    fz_catch(ctx) fonts = nullptr;
    return fonts;
}

} // namespace

void addBar(fz_context *ctx, pdf_document *doc, DocCore *core, pdf_obj *res)
{
    if (!core->decorationBar) {
        // One sample, 0: painted in the fill colour.
        fz_buffer *data = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>("\0"), 1);
        pdf_obj *dict = nullptr;
        fz_var(dict);
        fz_try(ctx)
        {
            dict = pdf_new_dict(ctx, doc, 6);
            pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
            pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
            pdf_dict_put_int(ctx, dict, PDF_NAME(Width), 1);
            pdf_dict_put_int(ctx, dict, PDF_NAME(Height), 1);
            pdf_dict_put_bool(ctx, dict, PDF_NAME(ImageMask), 1);
            pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 1);
            core->decorationBar.reset(pdf_add_stream(ctx, doc, data, dict, 0));
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, dict);
            fz_drop_buffer(ctx, data);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    }
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    if (!pdf_is_dict(ctx, xobjects))
        xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
    pdf_dict_puts(ctx, xobjects, kBarName, core->decorationBar.get());
}

// One ExtGState per alpha in the resources (may throw).
void addAlphaStates(fz_context *ctx, pdf_document *doc, pdf_obj *res, const std::map<int, QByteArray> &alphaStates)
{
    if (alphaStates.empty())
        return;
    pdf_obj *states = pdf_dict_get(ctx, res, PDF_NAME(ExtGState));
    if (!pdf_is_dict(ctx, states))
        states = pdf_dict_put_dict(ctx, res, PDF_NAME(ExtGState), int(alphaStates.size()));
    for (const auto &entry : alphaStates) {
        pdf_obj *gs = pdf_new_dict(ctx, doc, 3);
        fz_try(ctx)
        {
            pdf_dict_put(ctx, gs, PDF_NAME(Type), PDF_NAME(ExtGState));
            pdf_dict_put_real(ctx, gs, PDF_NAME(ca), entry.first / 255.0);
            pdf_dict_put_real(ctx, gs, PDF_NAME(CA), entry.first / 255.0);
            pdf_dict_puts(ctx, states, entry.second.constData(), gs);
        }
        fz_always(ctx) pdf_drop_obj(ctx, gs);
        fz_catch(ctx) fz_rethrow(ctx);
    }
}

bool GlyphGrid::contains(int c, float x, float y) const
{
    const float tolerance = 0.3f;
    c = firstLetterRead(c);
    const int cx = cell(x);
    const int cy = cell(y);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            auto range = cells.equal_range(key(cx + dx, cy + dy));
            for (auto it = range.first; it != range.second; ++it) {
                const ParaGlyph &g = it->second;
                if (std::fabs(g.x - x) < tolerance && std::fabs(g.y - y) < tolerance &&
                    (g.c == char32_t(c) || g.c == 0xFFFD || c == 0xFFFD))
                    return true;
            }
        }
    }
    return false;
}

bool DropSet::isBar(const fz_rect &drawn) const
{
    const float tolerance = 0.3f;
    for (const fz_rect &bar : bars) {
        if (std::fabs(bar.x0 - drawn.x0) < tolerance && std::fabs(bar.x1 - drawn.x1) < tolerance &&
            std::fabs(bar.y0 - drawn.y0) < tolerance && std::fabs(bar.y1 - drawn.y1) < tolerance)
            return true;
    }
    return false;
}

OwnFont::OwnFont(pdf_font_desc *desc, pdf_obj *obj, int codeBytes)
    : m_desc(desc), m_obj(pdf_keep_obj(context(), obj)), m_codeBytes(codeBytes)
{
}

void OwnFont::map()
{
    if (m_mapped)
        return;
    m_mapped = true;
    fz_context *ctx = context();
    pdf_font_desc *desc = m_desc.get();
    // Codes are CIDs (simple fonts and Identity CMaps): every one with a glyph that reads back as a single
    // character, or as several (a ligature); the first code of a text wins. A code the ToUnicode map leaves out
    // reads by its encoding's glyph name, as text extraction reads it (a TeX symbol font's angle brackets).
    int count = m_codeBytes == 1 ? 256 : 0;
    if (m_codeBytes == 2) {
        count = std::max(int(desc->cid_to_gid_len), desc->font ? desc->font->glyph_count : 0);
        if (desc->to_unicode)
            count = std::max(count, 0x10000);
        count = std::min(count, 0x10000);
    }
    // A Type 3 font draws only the codes its encoding's differences name a glyph procedure for.
    std::set<int> drawn;
    if (desc->font->t3procs) {
        fz_try(ctx)
        {
            pdf_obj *procs = pdf_dict_get(ctx, m_obj.get(), PDF_NAME(CharProcs));
            pdf_obj *differences =
                pdf_dict_get(ctx, pdf_dict_get(ctx, m_obj.get(), PDF_NAME(Encoding)), PDF_NAME(Differences));
            int code = 0;
            for (int i = 0, n = pdf_array_len(ctx, differences); i < n; ++i) {
                pdf_obj *item = pdf_array_get(ctx, differences, i);
                if (pdf_is_int(ctx, item)) {
                    code = pdf_to_int(ctx, item);
                } else if (pdf_is_name(ctx, item)) {
                    if (code >= 0 && code < 256 && pdf_is_stream(ctx, pdf_dict_get(ctx, procs, item)))
                        drawn.insert(code);
                    ++code;
                }
            }
        }
        fz_catch(ctx)
        {
            logCaught("read Type 3 encoding");
            drawn.clear();
        }
    }
    // Table look-ups only: nothing here throws.
    for (int cid = 0; cid < count; ++cid) {
        int out[8];
        int length = 0;
        if (desc->to_unicode)
            length = pdf_lookup_cmap_full(desc->to_unicode, unsigned(cid), out);
        if (length < 1 && size_t(cid) < desc->cid_to_ucs_len) {
            out[0] = desc->cid_to_ucs[cid];
            length = 1;
        }
        if (length < 1 || length > 8)
            continue;
        std::u32string text;
        for (int k = 0; k < length; ++k) {
            if (out[k] <= 0 || out[k] == 0xFFFD || out[k] > 0x10FFFF)
                break;
            text.push_back(char32_t(out[k]));
        }
        // A ligature known by its presentation form is read, and so written again, as its letters.
        if (length == 1 && !lettersRead(out[0]).empty()) {
            text = lettersRead(out[0]);
            length = int(text.size());
        }
        if (int(text.size()) != length || (length == 1 ? m_codes.count(text[0]) : m_ligatures.count(text)))
            continue;
        const int gid = pdf_font_cid_to_gid(ctx, desc, cid);
        if (gid <= 0 || (desc->font->glyph_count && gid >= desc->font->glyph_count))
            continue;
        if (desc->font->t3procs && !drawn.count(cid))
            continue;
        if (length == 1)
            m_codes.emplace(text[0], cid);
        else
            m_ligatures.emplace(std::move(text), cid);
    }
}

int OwnFont::codeFor(char32_t c)
{
    map();
    auto found = m_codes.find(c);
    return found != m_codes.end() ? found->second : -1;
}

int OwnFont::codeOfGlyph(int gid)
{
    if (!m_glyphsMapped) {
        m_glyphsMapped = true;
        pdf_font_desc *desc = m_desc.get();
        int count = 256;
        if (m_codeBytes == 2)
            count = std::min(0x10000, std::max({int(desc->cid_to_gid_len), desc->font ? desc->font->glyph_count : 0,
                                                desc->to_unicode ? 0x10000 : 0}));
        // Table look-ups only: nothing here throws.
        for (int cid = 0; cid < count; ++cid)
            m_glyphCodes.emplace(pdf_font_cid_to_gid(context(), desc, cid), cid);
    }
    auto found = m_glyphCodes.find(gid);
    return found != m_glyphCodes.end() ? found->second : -1;
}

int OwnFont::codeFor(const std::u32string &text)
{
    if (text.size() == 1)
        return codeFor(text[0]);
    map();
    auto found = m_ligatures.find(text);
    return found != m_ligatures.end() ? found->second : -1;
}

void ParaLayout::findOwnFonts(const std::set<fz_font *> &used)
{
    fz_context *ctx = context();
    pdf_document *doc = m_page->document()->pdf();
    pdf_page *page = m_page->pdfPage();
    if (!doc || !page || used.empty())
        return;
    // Resource dictionaries of the page (its own or inherited from the page tree) and of the forms it draws, each
    // once, not deeper than any real file.
    pdf_obj *pageRes = nullptr;
    fz_var(pageRes);
    fz_try(ctx) pageRes = pdf_page_resources(ctx, page);
    fz_catch(ctx)
    {
        logCaught("find page fonts");
        pageRes = nullptr;
    }
    std::vector<std::pair<pdf_obj *, int>> pending{{pageRes, 0}};
    std::set<pdf_obj *> seen;
    // Dictionary look-ups do not throw; loading a font may, and a font that cannot be loaded is not used here.
    auto load = [&](pdf_obj *res, pdf_obj *obj) {
        pdf_font_desc *desc = nullptr;
        fz_var(desc);
        fz_try(ctx) desc = pdf_load_font(ctx, doc, res, obj);
        fz_catch(ctx)
        {
            logCaught("find page fonts");
            desc = nullptr;
        }
        return FontDescHolder(desc);
    };
    while (!pending.empty() && m_ownFonts.size() < used.size()) {
        const auto [res, depth] = pending.back();
        pending.pop_back();
        if (!pdf_is_dict(ctx, res) || !seen.insert(pdf_resolve_indirect(ctx, res)).second)
            continue;
        pdf_obj *fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
        for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
            pdf_obj *obj = pdf_dict_get_val(ctx, fonts, i);
            if (!pdf_is_dict(ctx, obj))
                continue;
            // The interpreter loaded it already: this finds the same font in the store.
            FontDescHolder desc = load(res, obj);
            fz_font *face = desc ? desc->font : nullptr;
            if (!face || !used.count(face) || m_ownFonts.count(face) || desc->wmode != 0)
                continue;
            int codeBytes = 0;
            pdf_obj *subtype = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
            if (pdf_name_eq(ctx, subtype, PDF_NAME(Type0))) {
                if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Encoding)), PDF_NAME(Identity_H)))
                    codeBytes = 2;
            } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Type1)) || pdf_name_eq(ctx, subtype, PDF_NAME(TrueType)) ||
                       pdf_name_eq(ctx, subtype, PDF_NAME(MMType1)) || pdf_name_eq(ctx, subtype, PDF_NAME(Type3))) {
                codeBytes = 1;
            }
            // A font the page only names (Helvetica) is referenced as it is: readers draw it with their own face.
            // Only simple fonts: a CID font's codes need its embedded program.
            if (!desc->is_embedded && codeBytes != 1)
                continue;
            if (codeBytes)
                m_ownFonts[face] = std::make_shared<OwnFont>(desc.release(), obj, codeBytes);
        }
        if (depth >= 12)
            continue;
        pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
        for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i) {
            pdf_obj *xobj = pdf_dict_get_val(ctx, xobjects, i);
            if (pdf_name_eq(ctx, pdf_dict_get(ctx, xobj, PDF_NAME(Subtype)), PDF_NAME(Form)))
                pending.emplace_back(pdf_dict_get(ctx, xobj, PDF_NAME(Resources)), depth + 1);
        }
    }
}

bool ParaLayout::analyse(IPage *ipage)
{
    if (m_analysed)
        return true;
    if (static_cast<IPage *>(m_page) != ipage || !m_page->parse())
        return false;
    fz_context *ctx = context();
    const fz_matrix toPage = fz_invert_matrix(m_page->pageCtm());
    // MuPDF measures the text as shown: a page's /UserUnit scales its font sizes as well as its places.
    const float unit = fz_matrix_expansion(toPage);
    // The page's own content: annotation appearances are not paragraphs of the page. Bounded like a render, giving
    // way to whoever waits for the engine: a page that never ends then offers no paragraphs.
    std::vector<fz_point> invisibleOrigins;
    m_rules.clear();
    m_analyseTried = true;
    std::vector<DecorationBar> bars;
    std::vector<UnreadGlyph> unread;
    std::vector<GlyphLook> looks;
    fz_stext_page *text =
        m_page->newContentText("analyse paragraphs", &invisibleOrigins, &m_rules, true, &bars, &unread, &looks);
    if (!text)
        return false;
    // The glyphs read with no Unicode by font and origin, as the structured text has them.
    std::unordered_multimap<quint64, const UnreadGlyph *> unreadAt;
    for (const UnreadGlyph &g : unread)
        unreadAt.emplace(GlyphGrid::key(GlyphGrid::cell(g.origin.x), GlyphGrid::cell(g.origin.y)), &g);
    const auto unreadGid = [&unreadAt](const fz_stext_char *ch) {
        auto range = unreadAt.equal_range(GlyphGrid::key(GlyphGrid::cell(ch->origin.x), GlyphGrid::cell(ch->origin.y)));
        for (auto it = range.first; it != range.second; ++it) {
            const UnreadGlyph &g = *it->second;
            if (g.font == ch->font && std::fabs(g.origin.x - ch->origin.x) < 0.01f &&
                std::fabs(g.origin.y - ch->origin.y) < 0.01f)
                return g.gid;
        }
        return -1;
    };
    // A line with a glyph that cannot be written again as it looks (turned, mirrored, vertical, clipped text) is no
    // paragraph's: it stays on the page as it is, rather than be rewritten upright and whole. Glyphs scaled across
    // (their index in looks as the grid's line) are written so again.
    GlyphGrid fixed;
    GlyphGrid scaled;
    for (size_t i = 0; i < looks.size(); ++i)
        (looks[i].fixed ? fixed : scaled).add({char32_t(0xFFFD), looks[i].origin.x, looks[i].origin.y, int(i)});
    const auto hscaleAt = [&](fz_point origin) {
        if (scaled.empty())
            return 1.0f;
        const int cx = GlyphGrid::cell(origin.x);
        const int cy = GlyphGrid::cell(origin.y);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const auto range = scaled.cells.equal_range(GlyphGrid::key(cx + dx, cy + dy));
                for (auto it = range.first; it != range.second; ++it) {
                    const ParaGlyph &g = it->second;
                    if (std::fabs(g.x - origin.x) < 0.01f && std::fabs(g.y - origin.y) < 0.01f)
                        return looks[size_t(g.line)].hscale;
                }
            }
        }
        return 1.0f;
    };
    const auto keepsLook = [&](const fz_stext_line *line) {
        if (line->wmode != 0)
            return false;
        if (fixed.empty())
            return true;
        for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
            const fz_point origin = fz_transform_point(ch->origin, toPage);
            if (fixed.contains(0xFFFD, origin.x, origin.y))
                return false;
        }
        return true;
    };
    // Right-to-left text is held as it reads, as typed text is: an edit then goes where the reader put the caret,
    // and the line is shaped and shown from the right again as a typed one is.
    putInReadingOrder(text);
    // Invisible glyphs (OCR text over a scan), page space: a paragraph read from these only is written invisibly.
    std::vector<ParaGlyph> invisibleGlyphs;
    invisibleGlyphs.reserve(invisibleOrigins.size());
    for (const fz_point &p : invisibleOrigins) {
        const fz_point origin = fz_transform_point(p, toPage);
        invisibleGlyphs.push_back({char32_t(0xFFFD), origin.x, origin.y});
    }
    GlyphGrid invisible;
    for (const ParaGlyph &g : invisibleGlyphs)
        invisible.add(g);
    std::vector<bool> barTaken(bars.size(), false);
    std::vector<std::pair<Paragraph *, size_t>> lineEndHyphens;
    // Paragraphs read as running text for want of a line short of the edge: each line but the last, page space, and
    // how far its next line's first word would have taken it.
    std::vector<std::pair<Paragraph *, std::vector<std::pair<fz_rect, float>>>> unsureRunning;
    // Walking the finished structure makes no MuPDF call that can throw.
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *from = block->u.t.first_line, *until = nullptr; from; from = until) {
            until = nextParagraphLine(from, toPage, unit);
            auto para = std::make_unique<Paragraph>(this);
            std::unordered_map<fz_font *, int> fontIndex;
            std::vector<ParaChar> &chars = para->charList();
            fz_rect box = fz_empty_rect;
            int lineNo = 0;
            std::vector<size_t> hyphens; // that end a line
            for (fz_stext_line *line = from; line != until; line = line->next) {
                if (!line->first_char || !keepsLook(line))
                    continue;
                // A line MuPDF starts on the same baseline just after the one before (at a wide space, such as TeX
                // sets after a full stop) goes on that line: the text is one line of the page. A listing's line
                // number stands farther from its code.
                const fz_point start = fz_transform_point(line->first_char->origin, toPage);
                const fz_rect startBox = fz_rect_from_quad(fz_transform_quad(line->first_char->quad, toPage));
                const float em = chars.empty() ? 0.0f : std::max(chars.back().size, line->first_char->size * unit);
                const bool goesOn = !chars.empty() && !para->lines().empty() && chars.back().line == lineNo - 1 &&
                                    std::fabs(start.y - para->lines().back().baseline) < 0.1f * em &&
                                    startBox.x0 >= para->lines().back().right - 0.5f &&
                                    startBox.x0 < para->lines().back().right + em;
                // The previous line ends in a hyphen, maybe before spaces.
                size_t last = chars.size();
                while (last > 0 && chars[last - 1].line == lineNo - 1 && isSpace(int(chars[last - 1].c)))
                    --last;
                if (!goesOn && last > 0 && chars[last - 1].line == lineNo - 1 && isHyphen(chars[last - 1].c))
                    hyphens.push_back(last - 1);
                if (!chars.empty() && !isSpace(int(chars.back().c)) && (goesOn || !isHyphen(chars.back().c))) {
                    // The line break reads as a space; it stands for no glyph (going on, for the gap).
                    ParaChar space = chars.back();
                    space.c = ' ';
                    space.ligatureStart = space.ligatureRest = false;
                    space.x0 = space.x1;
                    space.seq = int(chars.size());
                    space.ox0 = space.x0;
                    space.ox1 = goesOn ? std::max(space.x0, startBox.x0) : space.x1;
                    space.x1 = space.ox1;
                    chars.push_back(space);
                }
                ParaLine pl;
                pl.top = -INFINITY;
                pl.bottom = INFINITY;
                bool first = true;
                if (goesOn) {
                    pl = para->lines().back();
                    para->lines().pop_back();
                    --lineNo;
                    first = false;
                }
                bool readFromRight = false;
                for (const fz_stext_char *ch = line->first_char; ch && !readFromRight; ch = ch->next)
                    readFromRight = isRightToLeftLetter(char32_t(ch->c));
                const fz_stext_char *prev = nullptr;
                for (fz_stext_char *ch = line->first_char; ch; prev = ch, ch = ch->next) {
                    const fz_point origin = fz_transform_point(ch->origin, toPage);
                    const fz_rect r = fz_rect_from_quad(fz_transform_quad(ch->quad, toPage));
                    // A space glyph the next glyph follows at once (kerned back to next to nothing, as groff sets
                    // some inside a word) breaks no word: the page shows no gap, and laid out again it would open
                    // a full one. Only its glyph is kept, so that a write takes it out. A space its font has no
                    // glyph for (no width of its own to take back) still parts words.
                    if (prev && ch->next && ch->c == ' ' && !isSpace(prev->c) && !isSpace(ch->next->c) &&
                        fz_encode_character(ctx, ch->font, ' ') > 0) {
                        const float step = (ch->next->origin.x - ch->origin.x) * line->dir.x +
                                           (ch->next->origin.y - ch->origin.y) * line->dir.y;
                        if (std::fabs(step) < 0.1f * ch->size) {
                            para->glyphs().push_back({char32_t(ch->c), origin.x, origin.y, lineNo});
                            continue;
                        }
                    }
                    auto found = fontIndex.find(ch->font);
                    if (found == fontIndex.end()) {
                        auto font = std::make_unique<ParaFont>();
                        font->font.reset(fz_keep_font(ctx, ch->font));
                        const QByteArray name = withoutSubsetPrefix(fz_font_name(ctx, ch->font));
                        font->name = QString::fromLatin1(name).toStdU32String();
                        font->family = familyOf(name);
                        font->fromPage = true;
                        font->bold = fz_font_is_bold(ctx, ch->font) || name.contains("Bold");
                        font->italic =
                            fz_font_is_italic(ctx, ch->font) || name.contains("Italic") || name.contains("Oblique");
                        para->fonts.push_back(std::move(font));
                        found = fontIndex.emplace(ch->font, int(para->fonts.size()) - 1).first;
                    }
                    ParaChar pc;
                    pc.c = char32_t(ch->c);
                    if (pc.c == 0xFFFD)
                        pc.readGid = unreadGid(ch);
                    pc.hidden = !invisibleGlyphs.empty() && invisible.contains(0xFFFD, origin.x, origin.y);
                    pc.font = found->second;
                    pc.style = (para->fonts[size_t(found->second)]->bold ? 1 : 0) |
                               (para->fonts[size_t(found->second)]->italic ? 2 : 0);
                    // MuPDF's size is the glyph's mean scale: scaled across, its height is the font size.
                    pc.hscale = hscaleAt(origin);
                    pc.size = ch->size * unit / std::sqrt(pc.hscale);
                    pc.colour = 0xFF000000u | (quint32(ch->color) & 0xFFFFFFu);
                    pc.line = lineNo;
                    pc.x0 = r.x0;
                    pc.x1 = r.x1;
                    if (first) {
                        pl.baseline = origin.y;
                        pl.left = r.x0;
                        pl.start = r.x0;
                    }
                    // A line read from the right starts at its leftmost glyph all the same.
                    if (!first && readFromRight && r.x0 < pl.left) {
                        pl.left = r.x0;
                        pl.start = std::min(pl.start, r.x0);
                    }
                    pl.right = std::max(first ? r.x1 : pl.right, r.x1);
                    first = false;
                    pc.placed = true;
                    pc.seq = int(chars.size());
                    pc.ox0 = pc.x0;
                    pc.ox1 = pc.x1;
                    pc.dy = origin.y - pl.baseline;
                    // A further letter of the glyph before: no advance, starting where that glyph ends.
                    const auto near = [](fz_point a, fz_point b) {
                        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) < 0.01f;
                    };
                    if (prev && prev->font == ch->font && prev->size == ch->size && near(ch->quad.ul, ch->quad.ur) &&
                        near(ch->quad.ul, prev->quad.ur) && QChar::isLetter(uint(ch->c)) && !isSpace(prev->c)) {
                        pc.ligatureRest = true;
                        size_t start = chars.size() - 1;
                        while (start > 0 && chars[start].ligatureRest)
                            --start;
                        chars[start].ligatureStart = true;
                    }
                    chars.push_back(pc);
                    para->glyphs().push_back({char32_t(ch->c), origin.x, origin.y, lineNo});
                    pl.top = std::max(pl.top, r.y1);
                    pl.bottom = std::min(pl.bottom, r.y0);
                    box = fz_union_rect(box, r);
                }
                para->lines().push_back(pl);
                ++lineNo;
            }
            if (chars.empty())
                continue;
            takeBars(para.get(), bars, barTaken);
            para->box() = box;
            m_textLeft = std::min(m_textLeft, box.x0);
            auto &lines = para->lines();
            if (lines.size() >= 2)
                para->lineGap() = lines[0].baseline - lines[1].baseline;
            // Running text: each line ends because the next line's first word did not fit (lines broken by hand, as
            // in code, end early). Its lines that reach the right edge were set justified.
            std::vector<float> firstWord(lines.size(), 0.0f);
            std::vector<float> spaceWidth(lines.size(), 0.0f);
            for (size_t i = 0, l = size_t(-1); i < chars.size(); ++i) {
                const ParaChar &ch = chars[i];
                if (size_t(ch.line) == l || ch.line < 0 || size_t(ch.line) >= lines.size())
                    continue;
                l = size_t(ch.line);
                float end = ch.x1;
                for (size_t j = i; j < chars.size() && chars[j].line == ch.line && !isSpace(int(chars[j].c)); ++j)
                    end = chars[j].x1;
                firstWord[l] = end - ch.x0;
                spaceWidth[l] = 0.2f * ch.size;
            }
            // Where each line's ink ends: a space that ends a line draws nothing (files written before may end a
            // justified line in one past its edge), so it does not tell where the line was set to end.
            std::vector<float> inkRight(lines.size(), -INFINITY);
            for (const ParaChar &ch : chars) {
                if (ch.line >= 0 && size_t(ch.line) < lines.size() && !isSpace(int(ch.c)))
                    inkRight[size_t(ch.line)] = std::max(inkRight[size_t(ch.line)], ch.x1);
            }
            float inkEdge = -INFINITY;
            for (size_t l = 0; l < lines.size(); ++l) {
                if (!std::isfinite(inkRight[l]))
                    inkRight[l] = lines[l].right;
                inkEdge = std::max(inkEdge, inkRight[l]);
            }
            bool running = true;
            bool shown = false; // a line but the last ends short of the box's edge: the test tells something by it
            for (size_t l = 0; l + 1 < lines.size(); ++l) {
                running = running && inkRight[l] + spaceWidth[l + 1] + firstWord[l + 1] > inkEdge + 0.5f;
                shown = shown || inkRight[l] < inkEdge - 0.5f;
            }
            // Justified: every line but the last reaches the right edge (the widest line of ragged text reaches it
            // too), and the last starts where the others do (not centred or set right).
            bool justified = running && lines.size() >= 2;
            for (size_t l = 0; l + 1 < lines.size(); ++l)
                justified = justified && inkEdge - inkRight[l] < 1.5f;
            if (justified) {
                float left = lines[0].left;
                for (size_t l = 1; l + 2 < lines.size(); ++l)
                    left = l == 1 ? lines[l].left : std::min(left, lines[l].left);
                justified = lines.back().left <= left + 1.5f;
            }
            // Of two lines the wider gives the box its width, so the first reaching the edge tells nothing: its word
            // gaps wider than the natural ones (the last line's, else its spaces' own) do.
            if (justified && lines.size() == 2) {
                const WordGaps first = wordGaps(chars, 0);
                const WordGaps last = wordGaps(chars, 1);
                const float natural = last.count > 0 ? last.gap : first.space;
                justified = first.count > 0 && first.gap > natural + 0.05f * chars.front().size;
            }
            for (size_t l = 0; l + 1 < lines.size(); ++l) {
                lines[l].justified = justified;
                // Set again, a justified line is spread to where the ink of the lines ends.
                if (justified)
                    lines[l].right = inkRight[l];
            }
            if (justified)
                para->box().x1 = inkEdge;
            // Lines that all end at the right edge but do not all start at one left edge were set right-aligned.
            bool right = !justified && lines.size() >= 2;
            bool sameLeft = true;
            for (const ParaLine &line : lines) {
                right = right && box.x1 - line.right < 1.0f;
                sameLeft = sameLeft && std::fabs(line.left - lines[0].left) < 1.0f;
            }
            right = right && !sameLeft;
            // The paragraph's alignment is what its lines show: the panel offers it, and typed text takes it.
            for (ParaChar &ch : chars)
                ch.align = justified ? 3 : (right ? 2 : ch.align);
            para->keepReadLayout(running || lines.size() == 1);
            // Lines that all reach the box's edge (the first of two, the wider) tell nothing by it: the page's text
            // edge, once known, does.
            if (running && !shown && !justified && hyphens.empty() && lines.size() >= 2) {
                std::vector<std::pair<fz_rect, float>> reach;
                for (size_t l = 0; l + 1 < lines.size(); ++l)
                    reach.emplace_back(fz_make_rect(lines[l].left, lines[l].bottom, lines[l].right, lines[l].top),
                                       lines[l].right + spaceWidth[l + 1] + firstWord[l + 1]);
                unsureRunning.emplace_back(para.get(), std::move(reach));
            }
            // Only running text breaks words: there the spaces after a hyphen that ends a line stand for the break, as
            // the space added for a line break does, and go. The lines of code keep what they have.
            for (size_t k = 0, gone = 0; running && k < hyphens.size(); ++k) {
                const size_t h = hyphens[k] - gone;
                size_t end = h + 1;
                while (end < chars.size() && chars[end].line == chars[h].line)
                    ++end;
                chars.erase(chars.begin() + long(h) + 1, chars.begin() + long(end));
                gone += end - h - 1;
                lineEndHyphens.emplace_back(para.get(), h);
            }
            m_order.push_back(para.get());
            m_paragraphs.push_back(std::move(para));
        }
    }
    fz_drop_stext_page(ctx, text);
    findColumnRight();
    // A line wider than half the page's text that had room for the next word before the text's edge was broken by
    // hand (a text file's line as an office program sets it), and so were the others: they stay where they are.
    // A narrower one may stand in a column of its own.
    for (const auto &[para, reach] : unsureRunning) {
        if (std::any_of(reach.begin(), reach.end(), [this](const auto &line) {
                const float edge = textRight(line.first);
                return line.first.x1 - m_textLeft > 0.5f * (edge - m_textLeft) && line.second <= edge + 0.5f;
            }))
            para->keepReadLayout(false);
    }
    markBrokenWords(lineEndHyphens);
    // The page's embedded fonts write the characters they have again.
    std::set<fz_font *> used;
    for (const auto &para : m_paragraphs) {
        for (const auto &font : para->fonts)
            used.insert(font->font.get());
    }
    findOwnFonts(used);
    for (const auto &para : m_paragraphs) {
        for (const auto &font : para->fonts) {
            auto found = m_ownFonts.find(font->font.get());
            if (found != m_ownFonts.end())
                font->own = found->second;
        }
    }
    m_analysed = true;
    return true;
}

void ParaLayout::markBrokenWords(const std::vector<std::pair<Paragraph *, size_t>> &lineEndHyphens)
{
    // Words the page joins by a hyphen within a line ("well-known") keep it where a line breaks after it.
    std::set<std::u32string> compounds;
    for (const auto &para : m_paragraphs) {
        const std::vector<ParaChar> &chars = para->charList();
        for (size_t i = 1; i + 1 < chars.size(); ++i) {
            if (isHyphen(chars[i].c) && chars[i - 1].line == chars[i].line && chars[i + 1].line == chars[i].line) {
                const std::u32string word = brokenWord(chars, i);
                if (!word.empty())
                    compounds.insert(word);
            }
        }
    }
    // A soft hyphen only ever breaks a word; another one does when it stands between the parts of a plain word.
    // In doubt (a capital after it, digits, a compound of the page) the hyphen stays whatever happens.
    for (const auto &[para, i] : lineEndHyphens) {
        std::vector<ParaChar> &chars = para->charList();
        if (i + 1 >= chars.size())
            continue;
        const std::u32string word = chars[i].c == 0xAD ? std::u32string() : brokenWord(chars, i);
        if (chars[i].c != 0xAD && (word.empty() || compounds.count(word)))
            continue;
        chars[i].softHyphen = true;
        chars[i + 1].wordRest = true;
    }
}

IParagraph *ParaLayout::paragraph(int i)
{
    return i >= 0 && i < int(m_order.size()) ? m_order[size_t(i)] : nullptr;
}

IParagraph *ParaLayout::paragraphAt(const PDSDK_FloatPoint &point)
{
    for (Paragraph *para : m_order) {
        if (para->contains(point))
            return para;
    }
    return nullptr;
}

IParagraph *ParaLayout::newParagraph(const PDSDK_FloatPoint &point, float width, float height)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(width) || !std::isfinite(height) ||
        !m_page->parse())
        return nullptr;
    // The page's own paragraphs come first, so that the new one is not mistaken for one of them later. A reading that
    // gave way just now is not run again: the window would wait for it twice.
    if (!m_analysed && !m_analyseTried)
        analyse(m_page);
    auto para = std::make_unique<Paragraph>(this);
    para->box() = fz_make_rect(point.x, point.y - height, point.x + std::max(1.0f, width), point.y);
    // On a turned page the text is typed upright as the page is shown: its own space turns back about the point.
    const int quarters = m_page->getRotation();
    const fz_matrix upright =
        quarters == 0 ? fz_identity
                      : fz_concat(fz_concat(fz_translate(-point.x, -point.y), fz_rotate(90.0f * float(quarters))),
                                  fz_translate(point.x, point.y));
    para->makeNew(width, height, upright);
    m_order.push_back(para.get());
    m_paragraphs.push_back(std::move(para));
    return m_order.back();
}

bool ParaLayout::deleteParagraph(IParagraph *paragraph, IParaUndoItem *undo)
{
    auto *para = static_cast<Paragraph *>(paragraph);
    if (!para || placeOf(para) < 0)
        return false;
    auto *item = static_cast<ParaUndoItem *>(undo);
    ParaState before;
    const int place = placeOf(para);
    if (item)
        before = para->state();
    para->setDeleted(true);
    show(para, false, place);
    if (item)
        item->record(para, std::move(before), place, para->state(), -1);
    return true;
}

// The free-space checks look at glyphs, not paragraph boxes: on a TeX page the boxes of neighbouring paragraphs
// overlap, which hides the line just below and makes text beside look nearer than it is.
std::vector<fz_rect> ParaLayout::otherGlyphBoxes(const Paragraph *paragraph) const
{
    std::vector<fz_rect> out;
    for (Paragraph *other : m_order) {
        if (other == paragraph || other->isDeleted())
            continue;
        const std::vector<fz_rect> boxes = other->glyphBoxes();
        out.insert(out.end(), boxes.begin(), boxes.end());
    }
    return out;
}

std::vector<fz_rect> ParaLayout::imageBoxes() const
{
    QList<VYX_PageImage> images;
    if (!VYX_GetPageImages(m_page, &images))
        return {};
    std::vector<fz_rect> out;
    for (const VYX_PageImage &image : images) {
        const QRectF &b = image.bounds;
        out.push_back(fz_make_rect(float(b.left()), float(b.top()), float(b.right()), float(b.bottom())));
    }
    return out;
}

float ParaLayout::floorBelow(const Paragraph *paragraph) const
{
    auto *self = const_cast<Paragraph *>(paragraph);
    const fz_rect mine = fz_transform_rect(self->box(), self->matrix());
    std::vector<fz_rect> below;
    for (Paragraph *other : m_order) {
        if (other == paragraph || other->isDeleted())
            continue;
        const std::vector<fz_rect> lines = other->lineBoxes();
        below.insert(below.end(), lines.begin(), lines.end());
    }
    // An image the text already lies on (a background) is no floor.
    if (placeOf(paragraph) >= 0) {
        for (const fz_rect &r : imageBoxes()) {
            if (fz_is_empty_rect(fz_intersect_rect(r, mine)))
                below.push_back(r);
        }
    }
    float floor = -INFINITY;
    for (const fz_rect &r : below) {
        // Below: its middle lies under the paragraph's bottom (set lines' boxes overlap a little).
        if (r.x1 <= mine.x0 || r.x0 >= mine.x1 || (r.y0 + r.y1) / 2 > mine.y0)
            continue;
        // A small clearance: the lines must not touch.
        floor = std::max(floor, r.y1 + 1.0f);
    }
    return floor;
}

bool ParaLayout::meetsOther(const Paragraph *paragraph, const fz_rect &area) const
{
    for (const fz_rect &r : otherGlyphBoxes(paragraph)) {
        if (glyphsMeet(r, area))
            return true;
    }
    return false;
}

std::vector<fz_rect> ParaLayout::obstaclesFor(const Paragraph *paragraph) const
{
    std::vector<fz_rect> out = otherGlyphBoxes(paragraph);
    if (placeOf(paragraph) >= 0) {
        const std::vector<fz_rect> images = imageBoxes();
        out.insert(out.end(), images.begin(), images.end());
    }
    return out;
}

bool ParaLayout::lineOnPage(const Paragraph *paragraph, int line, fz_rect *rect, fz_matrix *matrix) const
{
    auto *self = const_cast<Paragraph *>(paragraph);
    const fz_matrix &m = self->matrix();
    // Turned text has no "right" on the page to compare with: it keeps growing along its line.
    if (std::fabs(m.b) > 1e-4f || std::fabs(m.c) > 1e-4f || m.a <= 0.0f || m.d <= 0.0f || line < 0 ||
        size_t(line) >= self->lines().size())
        return false;
    const ParaLine &pl = self->lines()[size_t(line)];
    *rect = fz_transform_rect(fz_make_rect(pl.left, pl.bottom, pl.right, pl.top), m);
    *matrix = m;
    return true;
}

float ParaLayout::roomRight(const Paragraph *paragraph, int line) const
{
    fz_rect mine;
    fz_matrix m;
    if (!lineOnPage(paragraph, line, &mine, &m))
        return INFINITY;
    const std::vector<fz_rect> beside = obstaclesFor(paragraph);
    float limit = INFINITY;
    for (const fz_rect &r : beside) {
        // Beside the line: starts at or after where the line ended and shares its height (more than the little
        // by which the boxes of set lines overlap).
        const float shared = std::min(r.y1, mine.y1) - std::max(r.y0, mine.y0);
        if (r.x0 < mine.x1 - 0.5f || shared <= std::min(r.y1 - r.y0, mine.y1 - mine.y0) / 3.0f)
            continue;
        // A small clearance: the words must not touch.
        limit = std::min(limit, r.x0 - 1.0f);
    }
    limit = std::min(limit, textRight(mine));
    limit = std::min(limit, ruleBeside(paragraph, mine));
    return std::isfinite(limit) ? (limit - m.e) / m.a : INFINITY;
}

float ParaLayout::ruleBeside(const Paragraph *paragraph, const fz_rect &line) const
{
    float limit = INFINITY;
    if (placeOf(paragraph) < 0)
        return limit;
    for (const fz_rect &r : m_rules) {
        // Right of where the line ends, and standing beside most of its height.
        const float shared = std::min(r.y1, line.y1) - std::max(r.y0, line.y0);
        if (r.x0 >= line.x1 - 0.5f && shared > (line.y1 - line.y0) / 2.0f)
            limit = std::min(limit, r.x0 - 1.0f);
    }
    return limit;
}

float ParaLayout::ruleRight(const Paragraph *paragraph, int line) const
{
    fz_rect mine;
    fz_matrix m;
    if (!lineOnPage(paragraph, line, &mine, &m))
        return INFINITY;
    const float limit = ruleBeside(paragraph, mine);
    return std::isfinite(limit) ? (limit - m.e) / m.a : INFINITY;
}

void ParaLayout::findColumnRight()
{
    // Each line read: where its ink starts and ends, its height, and whether it was set justified. Of a line
    // with words that its paragraph goes on below: how far the next line's first word and a space would take it.
    struct ReadLine
    {
        fz_rect ink;
        bool justified;
        size_t paragraph;
        float nextWord = -1.0f;
    };
    std::vector<ReadLine> lines;
    for (size_t p = 0; p < m_paragraphs.size(); ++p) {
        Paragraph &para = *m_paragraphs[p];
        const size_t count = para.lines().size();
        std::vector<fz_rect> ink(count, fz_empty_rect);
        std::vector<float> firstWord(count, -1.0f);
        std::vector<bool> words(count, false);
        const std::vector<ParaChar> &chars = para.charList();
        for (size_t i = 0; i < chars.size(); ++i) {
            const ParaChar &ch = chars[i];
            if (ch.line < 0 || size_t(ch.line) >= count || ch.c == '\n')
                continue;
            const size_t l = size_t(ch.line);
            if (isSpace(int(ch.c))) {
                words[l] =
                    words[l] || (i + 1 < chars.size() && chars[i + 1].line == ch.line && !fz_is_empty_rect(ink[l]));
                continue;
            }
            if (firstWord[l] < 0.0f) {
                float end = ch.x1;
                for (size_t j = i; j < chars.size() && chars[j].line == ch.line && !isSpace(int(chars[j].c)); ++j)
                    end = chars[j].x1;
                firstWord[l] = end - ch.x0 + 0.2f * ch.size;
            }
            const ParaLine &pl = para.lines()[l];
            ink[l] = fz_union_rect(ink[l], fz_make_rect(ch.x0, pl.bottom, ch.x1, pl.top));
        }
        for (size_t l = 0; l < count; ++l) {
            if (fz_is_empty_rect(ink[l]))
                continue;
            ReadLine r{ink[l], para.lines()[l].justified, p};
            // Followed below, not beside (a table row's cells read as lines of one paragraph).
            if (words[l] && l + 1 < count && firstWord[l + 1] >= 0.0f &&
                para.lines()[l + 1].baseline < para.lines()[l].baseline - 0.5f * (ink[l].y1 - ink[l].y0))
                r.nextWord = ink[l].x1 + firstWord[l + 1];
            lines.push_back(r);
        }
    }
    m_columnRight = INFINITY;
    m_columnEdges.clear();
    if (lines.empty())
        return;
    std::sort(lines.begin(), lines.end(), [](const ReadLine &a, const ReadLine &b) { return a.ink.x1 < b.ink.x1; });
    // The rightmost end shared by three lines or more, within a point (the lines of a justified column, whatever
    // paragraphs they were read in), that no line passes by more than two points: a page with text in its right
    // margin has no edge of its own.
    float edge = -INFINITY;
    for (size_t i = 0, j = 0, last = 0; i < lines.size(); ++i) {
        j = std::max(j, i);
        while (j + 1 < lines.size() && lines[j + 1].ink.x1 <= lines[i].ink.x1 + 1.0f)
            ++j;
        if (j - i + 1 < 3 || (i > 0 && j == last))
            continue;
        last = j;
        const float x = lines[j].ink.x1;
        edge = std::max(edge, x);
        // The same end inside the page: a column's right edge (the left column of two), where three justified
        // lines or more one above the other end, over the height they fill with no line crossing it between them
        // (a heading over both columns ends such a run). Lines that merely end alike (a table's cells) show none.
        std::vector<fz_rect> across;
        for (const ReadLine &r : lines) {
            if (r.ink.x0 < x - 1.0f && r.ink.x1 > x + 2.0f)
                across.push_back(r.ink);
        }
        std::vector<ReadLine> ending(lines.begin() + long(i), lines.begin() + long(j) + 1);
        std::sort(ending.begin(), ending.end(),
                  [](const ReadLine &a, const ReadLine &b) { return a.ink.y1 > b.ink.y1; });
        for (size_t a = 0; a < ending.size();) {
            size_t b = a + 1;
            fz_rect run = ending[a].ink;
            int justified = ending[a].justified ? 1 : 0;
            for (; b < ending.size(); ++b) {
                const float y = (ending[b].ink.y0 + ending[b].ink.y1) / 2;
                const bool crossed = std::any_of(across.begin(), across.end(), [&](const fz_rect &r) {
                    return r.y1 > y && r.y0 < run.y0;
                });
                if (crossed)
                    break;
                run = fz_union_rect(run, ending[b].ink);
                justified += ending[b].justified ? 1 : 0;
            }
            if (justified >= 3)
                m_columnEdges.push_back(fz_make_rect(run.x0, run.y0, x, run.y1));
            a = b;
        }
    }
    m_columnRight = std::isfinite(edge) && lines.back().ink.x1 <= edge + 2.0f ? edge : INFINITY;
    // A column beside, justified or ragged: where three lines or more start within a point of one x, the lines
    // left of it in the height they fill (with no line crossing that x between them) are a column of running text
    // when three of them or more with words in them broke because the next word would not fit. Its edge is where
    // its widest line ends: the gutter stays as read. The column goes down its paragraphs' height.
    std::sort(lines.begin(), lines.end(), [](const ReadLine &a, const ReadLine &b) { return a.ink.x0 < b.ink.x0; });
    for (size_t i = 0, j = 0, last = 0; i < lines.size(); ++i) {
        j = std::max(j, i);
        while (j + 1 < lines.size() && lines[j + 1].ink.x0 <= lines[i].ink.x0 + 1.0f)
            ++j;
        if (j - i + 1 < 3 || (i > 0 && j == last))
            continue;
        last = j;
        const float start = lines[i].ink.x0;
        std::vector<fz_rect> across;
        for (const ReadLine &r : lines) {
            if (r.ink.x0 < start - 1.0f && r.ink.x1 > start + 1.0f)
                across.push_back(r.ink);
        }
        std::vector<ReadLine> starting(lines.begin() + long(i), lines.begin() + long(j) + 1);
        std::sort(starting.begin(), starting.end(),
                  [](const ReadLine &a, const ReadLine &b) { return a.ink.y1 > b.ink.y1; });
        for (size_t a = 0; a < starting.size();) {
            size_t b = a + 1;
            fz_rect run = starting[a].ink;
            for (; b < starting.size(); ++b) {
                const float y = (starting[b].ink.y0 + starting[b].ink.y1) / 2;
                if (std::any_of(across.begin(), across.end(),
                                [&](const fz_rect &r) { return r.y1 > y && r.y0 < run.y0; }))
                    break;
                run = fz_union_rect(run, starting[b].ink);
            }
            const size_t starts = b - a;
            a = b;
            if (starts < 3)
                continue;
            std::vector<const ReadLine *> left;
            float columnRight = -INFINITY;
            for (const ReadLine &r : lines) {
                const float middle = (r.ink.y0 + r.ink.y1) / 2;
                if (r.ink.x1 < start - 1.0f && middle > run.y0 && middle < run.y1) {
                    left.push_back(&r);
                    columnRight = std::max(columnRight, r.ink.x1);
                }
            }
            const auto broke = std::count_if(left.begin(), left.end(),
                                             [&](const ReadLine *r) { return r->nextWord > columnRight + 0.5f; });
            if (broke < 3)
                continue;
            fz_rect column = fz_empty_rect;
            for (const ReadLine *r : left) {
                for (const ReadLine &o : lines) {
                    if (o.paragraph == r->paragraph && o.ink.x1 <= columnRight + 1.0f)
                        column = fz_union_rect(column, o.ink);
                }
            }
            m_columnEdges.push_back(fz_make_rect(column.x0, column.y0, columnRight, column.y1));
        }
    }
}

float ParaLayout::textRight(const fz_rect &line) const
{
    const fz_rect crop = fz_transform_rect(m_page->pageBounds(), fz_invert_matrix(m_page->pageCtm()));
    if (fz_is_empty_rect(crop) || !std::isfinite(crop.x1))
        return INFINITY;
    // A line inside a column whose edge the page shows stops there, short of the column beside it.
    float limit = crop.x1;
    const float middle = (line.y0 + line.y1) / 2;
    for (const fz_rect &column : m_columnEdges) {
        if (middle > column.y0 && middle < column.y1 && line.x0 < column.x1 && line.x1 <= column.x1 + 2.0f)
            limit = std::min(limit, column.x1);
    }
    if (std::isfinite(m_columnRight))
        return std::min(m_columnRight, limit);
    // Text left of the crop box gives no margin; the right edge never passes the crop box.
    const float margin = std::isfinite(m_textLeft) ? std::max(0.0f, m_textLeft - crop.x0) : 0.0f;
    return std::min(limit, crop.x1 - margin);
}

fz_rect ParaLayout::pageArea(const Paragraph *paragraph) const
{
    const fz_rect crop = fz_transform_rect(m_page->pageBounds(), fz_invert_matrix(m_page->pageCtm()));
    if (fz_is_empty_rect(crop) || !std::isfinite(crop.x1) || !std::isfinite(crop.y1))
        return fz_empty_rect;
    return fz_transform_rect(crop, fz_invert_matrix(const_cast<Paragraph *>(paragraph)->matrix()));
}

float ParaLayout::growRight(const Paragraph *paragraph, float lineHeight) const
{
    const fz_rect area = pageArea(paragraph);
    if (fz_is_empty_rect(area))
        return INFINITY;
    auto *self = const_cast<Paragraph *>(paragraph);
    const fz_matrix &m = self->matrix();
    const fz_rect box = self->box();
    float limit = area.x1;
    // The page's columns run along unturned text only.
    if (std::fabs(m.b) > 1e-4f || std::fabs(m.c) > 1e-4f || m.a <= 0.0f || m.d <= 0.0f)
        return limit;
    const fz_rect start = fz_transform_rect(fz_make_rect(box.x0, box.y1 - lineHeight, box.x0, box.y1), m);
    const float text = (textRight(start) - m.e) / m.a;
    // A box placed in the margin, or just short of the column's edge, may use the page up to its edge.
    if (text > box.x0 + kLeastColumn)
        limit = std::min(limit, text);
    return limit;
}

bool ParaLayout::owns(const Paragraph *paragraph) const
{
    for (const auto &para : m_paragraphs) {
        if (para.get() == paragraph)
            return true;
    }
    return false;
}

bool ParaLayout::inDocument() const
{
    return m_page && m_page->document() && m_page->document()->indexOfPage(m_page) >= 0;
}

Paragraph *ParaLayout::annotParagraph(pdf_obj *obj) const
{
    auto found = m_annotParagraphs.find(obj);
    return found != m_annotParagraphs.end() ? found->second.get() : nullptr;
}

Paragraph *ParaLayout::addAnnotParagraph(pdf_obj *obj, std::unique_ptr<Paragraph> paragraph)
{
    std::unique_ptr<Paragraph> &slot = m_annotParagraphs[obj];
    slot = std::move(paragraph);
    return slot.get();
}

int ParaLayout::placeOf(const Paragraph *paragraph) const
{
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_order[i] == paragraph)
            return int(i);
    }
    return -1;
}

void ParaLayout::show(Paragraph *paragraph, bool visible, int place)
{
    const int now = placeOf(paragraph);
    if (visible && now < 0)
        m_order.insert(m_order.begin() + std::clamp(place, 0, int(m_order.size())), paragraph);
    else if (!visible && now >= 0)
        m_order.erase(m_order.begin() + now);
}

bool ParaLayout::hasPending() const
{
    for (const auto &para : m_paragraphs) {
        if (para->isModified())
            return true;
    }
    return false;
}

void ParaLayout::paragraphChanged()
{
    m_page->paragraphsChanged();
}

void ParaLayout::addChanges(PageDrawing *drawing)
{
    fz_context *ctx = context();
    for (const auto &para : m_paragraphs) {
        if (!para->isModified())
            continue;
        for (const ParaGlyph &g : para->droppedGlyphs())
            drawing->drop.grid.add(g);
        drawing->drop.bars.insert(drawing->drop.bars.end(), para->writtenBars().begin(), para->writtenBars().end());
        if (para->isDeleted())
            continue;
        if (fz_display_list *list = para->drawing())
            drawing->paragraphs.emplace_back(fz_keep_display_list(ctx, list));
    }
}

fz_font *ParaLayout::loadFace(const std::string &path, int index)
{
    const std::string key = path + '#' + std::to_string(index);
    auto found = m_faces.find(key);
    if (found != m_faces.end())
        return found->second.get();
    // The pages of a document share each face: one out of a collection is a copy of its tables, megabytes for a
    // CJK face.
    std::map<std::string, FontHolder> &shared = m_page->document()->systemFaces();
    auto loaded = shared.find(key);
    fz_context *ctx = context();
    fz_font *face = loaded != shared.end() ? fz_keep_font(ctx, loaded->second.get()) : nullptr;
    fz_buffer *file = nullptr;
    fz_buffer *own = nullptr;
    bool failed = false;
    fz_var(face);
    fz_var(failed);
    fz_var(file);
    fz_var(own);
    fz_try(ctx)
    {
        if (loaded == shared.end()) {
            file = fz_read_file(ctx, path.c_str());
            unsigned char *data = nullptr;
            const size_t size = fz_buffer_storage(ctx, file, &data);
            // MuPDF writes with no face of a collection (most CJK fonts come only as one): the face is taken out
            // into a font file of its own.
            if (isFontCollection(data, size)) {
                own = collectionFace(ctx, data, size, index);
                if (own)
                    face = fz_new_font_from_buffer(ctx, nullptr, own, 0, 0);
            } else {
                face = fz_new_font_from_buffer(ctx, nullptr, file, index, 0);
            }
            // Only faces MuPDF can embed are of use for writing.
            if (face && !pdf_font_writing_supported(face)) {
                fz_drop_font(ctx, face);
                face = nullptr;
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, own);
        fz_drop_buffer(ctx, file);
    }
    fz_catch(ctx)
    {
        logCaught("load system font");
        fz_drop_font(ctx, face);
        face = nullptr;
        failed = true;
    }
    if (loaded == shared.end() && !failed)
        shared[key].reset(face ? fz_keep_font(ctx, face) : nullptr);
    m_faces[key].reset(face);
    return face;
}

std::string ParaLayout::faceKey(fz_font *face) const
{
    for (const auto &entry : m_faces) {
        if (entry.second.get() == face)
            return entry.first;
    }
    return {};
}

fz_font *ParaLayout::systemFace(const QByteArray &family, bool bold, bool italic)
{
    const std::string key = family.toStdString() + (bold ? "|b" : "|") + (italic ? "i" : "");
    auto found = m_styleFaces.find(key);
    if (found != m_styleFaces.end())
        return found->second;
    fz_font *face = nullptr;
    if (FcInit()) {
        for (const QByteArray &name : {family, QByteArray("DejaVu Sans")}) {
            FcPattern *pattern = FcPatternCreate();
            if (!pattern)
                break;
            if (!name.isEmpty())
                FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
            FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern *match = FcFontMatch(nullptr, pattern, &result);
            FcChar8 *file = nullptr;
            int index = 0;
            if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                face = loadFace(reinterpret_cast<const char *>(file), index);
            }
            if (match)
                FcPatternDestroy(match);
            FcPatternDestroy(pattern);
            if (face)
                break;
        }
    }
    m_styleFaces[key] = face;
    return face;
}

namespace {

// A face fontconfig matches for pattern (consumed), when one of its names is wanted (case and spaces aside); with
// wanted empty any match is taken. Null when fontconfig has none.
struct FcMatchFile
{
    std::string file;
    int index = 0;
};

QByteArray nameKey(QByteArray name)
{
    return name.toLower().replace(' ', "").replace('-', "").replace('_', "");
}

bool matchFile(FcPattern *pattern, const char *object, const QByteArray &wanted, FcMatchFile *out)
{
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool found = false;
    FcChar8 *file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        found = wanted.isEmpty();
        FcChar8 *value = nullptr;
        for (int i = 0; !found && FcPatternGetString(match, object, i, &value) == FcResultMatch && value; ++i)
            found = nameKey(reinterpret_cast<const char *>(value)) == nameKey(wanted);
        if (found) {
            out->file = reinterpret_cast<const char *>(file);
            out->index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
        }
    }
    FcPatternDestroy(match);
    return found;
}

// The Latin Modern family (its design size nearest the font's) that stands in for a TeX font: Computer Modern
// ("CMR10", "CMBX12"), the EC fonts ("SFRM1000", "ECTT1200") and Latin Modern itself ("LMRoman10-Regular") share its
// metrics. Empty for other names.
QByteArray texFamily(const QByteArray &name, bool *bold, bool *italic)
{
    static const QRegularExpression tex(QStringLiteral("^(?:CM|SF|EC)([A-Z]+?)(\\d+)$"));
    static const QRegularExpression lm(QStringLiteral("^LM(Roman|Sans|Mono)[A-Za-z]*?(\\d+)"));
    QString kind;
    int size = 10;
    const QString n = QString::fromLatin1(name);
    if (const QRegularExpressionMatch m = tex.match(n); m.hasMatch()) {
        const QString shape = m.captured(1);
        size = m.captured(2).toInt();
        if (size >= 100)
            size /= 100;
        kind = shape.startsWith(QLatin1String("TT"))   ? QStringLiteral("Mono")
               : shape.startsWith(QLatin1String("SS")) ? QStringLiteral("Sans")
                                                       : QStringLiteral("Roman");
        *bold = *bold || shape.contains(QLatin1String("BX")) || shape.startsWith(QLatin1String("B"));
        *italic = *italic || shape.contains(QLatin1String("TI")) || shape.contains(QLatin1String("SL")) ||
                  shape.contains(QLatin1String("SI")) || shape == QLatin1String("MI");
    } else if (const QRegularExpressionMatch m = lm.match(n); m.hasMatch()) {
        kind = m.captured(1);
        size = m.captured(2).toInt();
    } else {
        return {};
    }
    const std::vector<int> sizes = kind == QLatin1String("Mono")   ? std::vector<int>{8, 9, 10, 12}
                                   : kind == QLatin1String("Sans") ? std::vector<int>{8, 9, 10, 12, 17}
                                                                   : std::vector<int>{5, 6, 7, 8, 9, 10, 12, 17};
    int best = sizes.front();
    for (int s : sizes) {
        if (std::abs(s - size) < std::abs(best - size))
            best = s;
    }
    return "LM " + kind.toLatin1() + ' ' + QByteArray::number(best);
}

} // namespace

StandInFile standInFile(const QByteArray &psName, const QByteArray &family, bool fontBold, bool fontItalic, bool bold,
                        bool italic)
{
    StandInFile out;
    if (!FcInit())
        return out;
    FcMatchFile match;
    // The same font, when the system has it and the style asked is its own.
    if (bold == fontBold && italic == fontItalic && !psName.isEmpty()) {
        if (FcPattern *pattern = FcPatternCreate()) {
            FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8 *>(psName.constData()));
            if (matchFile(pattern, FC_POSTSCRIPT_NAME, psName, &match))
                return {match.file, match.index, false};
        }
    }
    // A TeX font: the Latin Modern face of its shape and size.
    bool texBold = bold;
    bool texItalic = italic;
    const QByteArray tex = texFamily(psName, &texBold, &texItalic);
    if (!tex.isEmpty()) {
        if (FcPattern *pattern = FcPatternCreate()) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(tex.constData()));
            FcPatternAddInteger(pattern, FC_WEIGHT, texBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pattern, FC_SLANT, texItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            if (matchFile(pattern, FC_FAMILY, tex, &match))
                return {match.file, match.index, false};
        }
    }
    // Else the family by weight and slant: fontconfig's metric aliases (Helvetica to Nimbus Sans) come first.
    if (FcPattern *pattern = FcPatternCreate()) {
        if (!family.isEmpty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.constData()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (matchFile(pattern, FC_FAMILY, QByteArray(), &match))
            out = {match.file, match.index, true};
    }
    return out;
}

StandInFile standInFile(const QByteArray &psName, bool bold, bool italic)
{
    return standInFile(psName, familyOf(psName), psName.contains("Bold"),
                       psName.contains("Italic") || psName.contains("Oblique"), bold, italic);
}

fz_font *ParaLayout::substituteFace(const ParaFont &font, bool bold, bool italic)
{
    const QByteArray psName = QString::fromStdU32String(font.name).toLatin1();
    const std::string key = "=" + psName.toStdString() + '|' + font.family.toStdString() + (bold ? "|b" : "|") +
                            (italic ? "i" : "");
    auto found = m_styleFaces.find(key);
    if (found != m_styleFaces.end())
        return found->second;
    fz_font *face = nullptr;
    const StandInFile file = standInFile(psName, font.family, font.bold, font.italic, bold, italic);
    if (!file.file.empty() && !file.byFamily)
        face = loadFace(file.file, file.index);
    // The family's face comes as systemFace loads it, once for all fonts of the family.
    if (!face)
        face = systemFace(font.family, bold, italic);
    m_styleFaces[key] = face;
    return face;
}

fz_font *ParaLayout::faceForChar(char32_t c)
{
    auto found = m_charFaces.find(c);
    if (found != m_charFaces.end())
        return found->second;
    fz_font *face = nullptr;
    FcPattern *pattern = FcInit() ? FcPatternCreate() : nullptr;
    FcCharSet *wanted = FcCharSetCreate();
    if (pattern && wanted) {
        FcCharSetAddChar(wanted, FcChar32(c));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet *set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        for (int i = 0; set && i < set->nfont && !face; ++i) {
            FcCharSet *has = nullptr;
            FcChar8 *file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !has ||
                !FcCharSetHasChar(has, FcChar32(c)))
                continue;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            fz_font *candidate = loadFace(reinterpret_cast<const char *>(file), index);
            const int gid = candidate ? glyphOf(candidate, c) : 0;
            if (gid)
                face = candidate;
        }
        if (set)
            FcFontSetDestroy(set);
    }
    if (wanted)
        FcCharSetDestroy(wanted);
    if (pattern)
        FcPatternDestroy(pattern);
    m_charFaces[c] = face;
    return face;
}

namespace {

// A subset's font names get the tag that marks a subset ("ABCDEF+Name"), six capitals made from its glyphs.
void nameSubset(fz_context *ctx, pdf_obj *type0, const std::map<int, std::u32string> &glyphs)
{
    pdf_obj *cid = pdf_array_get(ctx, pdf_dict_get(ctx, type0, PDF_NAME(DescendantFonts)), 0);
    const char *base = pdf_to_name(ctx, pdf_dict_get(ctx, cid, PDF_NAME(BaseFont)));
    if (!base || !*base)
        return;
    quint32 hash = 2166136261u;
    for (const auto &glyph : glyphs)
        hash = (hash ^ quint32(glyph.first)) * 16777619u;
    std::string name(6, 'A');
    for (char &letter : name) {
        letter = char('A' + hash % 26);
        hash /= 26;
    }
    name += '+';
    name += base;
    pdf_dict_put_name(ctx, type0, PDF_NAME(BaseFont), name.c_str());
    pdf_dict_put_name(ctx, cid, PDF_NAME(BaseFont), name.c_str());
    if (pdf_obj *descriptor = pdf_dict_get(ctx, cid, PDF_NAME(FontDescriptor)))
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), name.c_str());
}

// The font's character map for reading its text back: each glyph written as the character it was typed for. The
// face's own map may give a glyph several characters (one glyph for the space and the no-break space), and the one
// MuPDF writes then is not always the one typed (may throw).
void writeToUnicode(fz_context *ctx, pdf_document *doc, pdf_obj *type0,
                    const std::map<int, std::u32string> &glyphs)
{
    QByteArray cmap("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    auto hex = [](uint v) { return QByteArray::number(v, 16).rightJustified(4, '0').toUpper(); };
    std::vector<std::pair<int, std::u32string>> entries(glyphs.begin(), glyphs.end());
    for (size_t first = 0; first < entries.size(); first += 100) {
        const size_t last = std::min(entries.size(), first + 100);
        cmap += QByteArray::number(qulonglong(last - first)) + " beginbfchar\n";
        for (size_t i = first; i < last; ++i) {
            const QString text = QString::fromStdU32String(entries[i].second);
            QByteArray utf16;
            for (const QChar unit : text)
                utf16 += hex(unit.unicode());
            cmap += '<' + hex(uint(entries[i].first)) + "> <" + utf16 + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    fz_buffer *buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(cmap.constData()),
                                                       size_t(cmap.size()));
    fz_try(ctx)
    {
        const int old = pdf_to_num(ctx, pdf_dict_get(ctx, type0, PDF_NAME(ToUnicode)));
        pdf_obj *stream = pdf_add_stream(ctx, doc, buffer, nullptr, 0);
        pdf_dict_put_drop(ctx, type0, PDF_NAME(ToUnicode), stream);
        if (old > 0)
            pdf_delete_object(ctx, doc, old);
    }
    fz_always(ctx) fz_drop_buffer(ctx, buffer);
    fz_catch(ctx) fz_rethrow(ctx);
}

// The objects a font made here is built of (its descendant, descriptor, font program, character map), each once.
void collectParts(fz_context *ctx, pdf_obj *obj, std::set<int> *parts, int depth = 0)
{
    if (depth > 8)
        return;
    if (pdf_is_indirect(ctx, obj)) {
        if (!parts->insert(pdf_to_num(ctx, obj)).second)
            return;
        obj = pdf_resolve_indirect(ctx, obj);
    }
    if (pdf_is_dict(ctx, obj)) {
        for (int i = 0, n = pdf_dict_len(ctx, obj); i < n; ++i)
            collectParts(ctx, pdf_dict_get_val(ctx, obj, i), parts, depth + 1);
    } else if (pdf_is_array(ctx, obj)) {
        for (int i = 0, n = pdf_array_len(ctx, obj); i < n; ++i)
            collectParts(ctx, pdf_array_get(ctx, obj, i), parts, depth + 1);
    }
}

// The earlier subset old, which this document's edits made, becomes the one just made (made, dropped here): the new
// one holds all of the old one's glyphs under the same glyph ids, so whatever draws with old (other lines, other
// pages, text boxes) draws the same with it. The old font's parts and made's number go: nothing refers to them, and
// each save would carry them (may throw).
void takeOverSubset(fz_context *ctx, pdf_document *doc, pdf_obj *old, pdf_obj *made)
{
    std::set<int> oldParts, madeParts;
    collectParts(ctx, pdf_resolve_indirect(ctx, old), &oldParts);
    collectParts(ctx, pdf_resolve_indirect(ctx, made), &madeParts);
    const int num = pdf_to_num(ctx, old);
    const int madeNum = pdf_to_num(ctx, made);
    pdf_obj *copy = pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, made));
    fz_try(ctx) pdf_update_object(ctx, doc, num, copy);
    fz_always(ctx) pdf_drop_obj(ctx, copy);
    fz_catch(ctx) fz_rethrow(ctx);
    pdf_drop_obj(ctx, made);
    pdf_delete_object(ctx, doc, madeNum);
    for (int part : oldParts) {
        if (part != num && part != madeNum && !madeParts.count(part))
            pdf_delete_object(ctx, doc, part);
    }
    // MuPDF keeps a loaded font by its object number: the old glyphs would still be drawn for it.
    pdf_font_desc *desc = pdf_load_font(ctx, doc, nullptr, old);
    fz_store_drop_fn *drop = desc->storable.drop;
    pdf_drop_font(ctx, desc);
    pdf_remove_item(ctx, drop, old);
}

// Font names of ours ("VyxF" and a number): no other producer's, so dropped once nothing draws with them.
bool isOwnFontName(const char *name)
{
    return name && std::strncmp(name, "VyxF", 4) == 0 && std::isdigit(static_cast<unsigned char>(name[4]));
}

// The name the font resources give ref already, of ours; empty when none does.
QByteArray ownNameOf(fz_context *ctx, pdf_obj *fonts, pdf_obj *ref)
{
    const int num = pdf_to_num(ctx, ref);
    for (int i = 0, n = pdf_dict_len(ctx, fonts); num > 0 && i < n; ++i) {
        const char *name = pdf_to_name(ctx, pdf_dict_get_key(ctx, fonts, i));
        if (isOwnFontName(name) && pdf_to_num(ctx, pdf_dict_get_val(ctx, fonts, i)) == num)
            return QByteArray(name);
    }
    return {};
}

struct FontNameCollector
{
    pdf_processor super;
    std::set<std::string> *names;
};

void collectFontName(fz_context *, pdf_processor *proc, const char *name, pdf_font_desc *, float)
{
    if (name)
        reinterpret_cast<FontNameCollector *>(proc)->names->insert(name);
}

// Takes out of the page's fonts the names of ours that its content no longer sets (a line written again with
// another font, text deleted); the fonts the file came with stay, used or not. Only a font dictionary of the page's
// own: one shared with other pages may be drawn from there. Nothing goes when the content cannot be read through.
void dropUnusedOwnFonts(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_obj *res, pdf_obj *fonts)
{
    if (pdf_is_indirect(ctx, res) || pdf_is_indirect(ctx, pdf_dict_get(ctx, res, PDF_NAME(Font))))
        return;
    std::set<std::string> used;
    pdf_processor *proc = nullptr;
    bool read = true;
    fz_var(proc);
    fz_var(read);
    fz_try(ctx)
    {
        proc = static_cast<pdf_processor *>(pdf_new_processor(ctx, sizeof(FontNameCollector)));
        reinterpret_cast<FontNameCollector *>(proc)->names = &used;
        proc->op_Tf = collectFontName;
        pdf_process_contents(ctx, proc, doc, res, pdf_page_contents(ctx, page), nullptr);
        pdf_close_processor(ctx, proc);
    }
    fz_always(ctx) pdf_drop_processor(ctx, proc);
    fz_catch(ctx)
    {
        logCaught("read written fonts");
        read = false;
    }
    if (!read)
        return;
    std::vector<std::string> unused;
    for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
        const char *name = pdf_to_name(ctx, pdf_dict_get_key(ctx, fonts, i));
        if (isOwnFontName(name) && !used.count(name))
            unused.emplace_back(name);
    }
    for (const std::string &name : unused)
        pdf_dict_dels(ctx, fonts, name.c_str());
}

} // namespace

bool ParaLayout::embedFaces(const std::vector<Paragraph *> &paragraphs, pdf_obj *existing, WriteNames *out)
{
    fz_context *ctx = context();
    pdf_document *doc = m_page->document()->pdf();
    DocCore *core = m_page->document()->core().get();
    if (!doc || !core)
        return false;
    auto &names = out->fonts;
    std::map<QByteArray, pdf_obj *> &resources = out->resources;
    // The glyphs each face writes by glyph id here, and the characters they were typed for: a ligature's glyph
    // (Arabic lam and alef) reads back as all its letters.
    std::map<fz_font *, std::map<int, std::u32string>> cidGlyphs;
    for (Paragraph *para : paragraphs) {
        if (para->isDeleted())
            continue;
        const std::vector<ParaChar> &chars = para->charList();
        for (size_t i = 0; i < chars.size(); ++i) {
            const ParaChar &ch = chars[i];
            if (!ch.face || ch.c == '\n' || ch.writeKind != WriteCid)
                continue;
            std::u32string text(1, ch.c);
            for (size_t k = i + 1; k < chars.size() && chars[k].inLigature; ++k)
                text.push_back(chars[k].c);
            cidGlyphs[ch.face].emplace(ch.gid, text);
        }
    }
    bool ok = true;
    int next = 1;
    for (Paragraph *para : paragraphs) {
        for (const ParaChar &ch : para->charList()) {
            const std::pair<fz_font *, int> writer(ch.face, ch.writeKind);
            if (para->isDeleted() || !ch.face || ch.c == '\n' || names.count(writer))
                continue;
            pdf_obj *ref = nullptr;
            DocCore::ParaFont *slot = nullptr;
            if (ch.writeKind == WriteOwn) {
                // The page's own font dictionary, under a name of our own.
                const std::shared_ptr<OwnFont> &own = para->fonts[size_t(ch.font)]->own;
                if (!own)
                    return false;
                ref = own->obj();
            } else {
                slot = &core->paraFonts[faceKey(ch.face) + '/' + std::to_string(ch.writeKind)];
                const std::map<int, std::u32string> &needed = cidGlyphs[ch.face];
                const bool covered =
                    slot->whole || std::all_of(needed.begin(), needed.end(), [slot](const auto &glyph) {
                        return slot->glyphs.count(glyph.first) != 0;
                    });
                if (slot->obj && covered)
                    ref = slot->obj.get();
            }
            fz_var(ref);
            fz_var(slot);
            fz_var(ok);
            fz_var(next);
            char buffer[32];
            fz_font *subset = nullptr;
            fz_var(subset);
            fz_try(ctx)
            {
                if (!ref && ch.writeKind == WriteLatin) {
                    ref = pdf_add_simple_font(ctx, doc, ch.face, PDF_SIMPLE_ENCODING_LATIN);
                    slot->obj.reset(ref);
                    slot->whole = true;
                } else if (!ref) {
                    // What the font held before stays in it: text already written with it may use the new copy.
                    std::map<int, std::u32string> glyphs = slot->glyphs;
                    glyphs.insert(cidGlyphs[ch.face].begin(), cidGlyphs[ch.face].end());
                    subset = subsetFace(ctx, ch.face, glyphs);
                    pdf_obj *made = pdf_add_cid_font(ctx, doc, subset ? subset : ch.face);
                    if (subset) {
                        nameSubset(ctx, made, glyphs);
                        writeToUnicode(ctx, doc, made, glyphs);
                    }
                    // The earlier subset takes the new one in, rather than staying beside it for each save.
                    if (slot->obj && pdf_to_num(ctx, made) != pdf_to_num(ctx, slot->obj.get())) {
                        takeOverSubset(ctx, doc, slot->obj.get(), made);
                        ref = slot->obj.get();
                    } else {
                        slot->obj.reset(made);
                        ref = made;
                    }
                    slot->whole = subset == nullptr;
                    slot->glyphs = std::move(glyphs);
                }
                // A font written before keeps its name: the lines written with it and those written now share it.
                const QByteArray known = ownNameOf(ctx, existing, ref);
                if (!known.isEmpty() && size_t(known.size()) < sizeof buffer)
                    fz_strlcpy(buffer, known.constData(), sizeof buffer);
                else
                    do
                        fz_snprintf(buffer, sizeof buffer, "VyxF%d", next++);
                    while (pdf_dict_gets(ctx, existing, buffer));
            }
            fz_always(ctx) fz_drop_font(ctx, subset);
            fz_catch(ctx)
            {
                logCaught("embed font");
                ok = false;
            }
            if (!ok)
                return false;
            const QByteArray name(buffer);
            names[writer] = name;
            resources[name] = ref;
        }
    }
    return true;
}

QByteArray ParaLayout::paragraphContent(Paragraph *para, WriteNames *out)
{
    auto &names = out->fonts;
    std::map<int, QByteArray> &alphaStates = out->alphaStates;
    QByteArray content;
    {
        const std::vector<ParaChar> &chars = para->charList();
        const std::vector<ParaLine> &lines = para->lines();
        content += "q\n";
        const fz_matrix &m = para->matrix();
        if (!fz_is_identity(m))
            content += cmOperator(m, num);
        content += "BT\n";
        bool hidden = false; // render mode 3
        fz_font *face = nullptr;
        int kind = -1;
        float size = -1.0f;
        float scale = 1.0f; // horizontal scaling (Tz) written
        float rise = 0.0f;
        quint32 colour = 0;
        bool open = false;
        float pen = 0.0f; // where the written run's last glyph ends by its advance
        auto setColour = [&](quint32 c, bool force) {
            if (!force && c == colour)
                return;
            content += num(((c >> 16) & 0xFF) / 255.0f) + ' ' + num(((c >> 8) & 0xFF) / 255.0f) + ' ' +
                       num((c & 0xFF) / 255.0f) + " rg\n";
            const int alpha = int(c >> 24);
            if (force || alpha != int(colour >> 24)) {
                QByteArray &name = alphaStates[alpha];
                if (name.isEmpty())
                    name = "VyxA" + QByteArray::number(alpha);
                content += '/' + name + " gs\n";
            }
            colour = c;
        };
        for (size_t i = 0; i < chars.size(); ++i) {
            const ParaChar &ch = chars[i];
            // The ligature's glyph before it writes it.
            if (ch.inLigature)
                continue;
            // Lines the edit did not touch stay in the page content as they are. The space a justified line ends in
            // draws nothing and is not spread with the words: written, it would stand inside the line or past its
            // edge and be read as a line of its own or as a ragged end. Reading takes the line break as a space.
            const bool endsJustified = isSpace(int(ch.c)) && ch.line >= 0 && ch.line < int(lines.size()) &&
                                       lines[size_t(ch.line)].justified &&
                                       (i + 1 == chars.size() || chars[i + 1].line != ch.line);
            const bool writable = ch.face && ch.c != '\n' && ch.line < int(lines.size()) &&
                                  para->lineDirty(ch.line) && !endsJustified;
            const float chSize = ch.script ? ch.size * 0.58f : ch.size;
            // A glyph not where the previous one's advance ends (kerning, a raised letter, a letter kept where a
            // squeezed or stretched word had it) starts a run of its own, so that each lands where it is shown.
            const bool newRun = !open || i == 0 || ch.line != chars[i - 1].line || ch.face != face ||
                                ch.writeKind != kind || para->isHidden(ch) != hidden || chSize != size ||
                                ch.hscale != scale || ch.colour != colour || scriptRise(ch) != rise ||
                                isSpace(int(chars[i - 1].c)) || ch.dy != chars[i - 1].dy ||
                                std::fabs(ch.x0 - pen) > 0.01f;
            if (open && (!writable || newRun)) {
                content += "> Tj\n";
                open = false;
            }
            if (!writable)
                continue;
            if (!open) {
                setColour(ch.colour, size < 0);
                if (para->isHidden(ch) != hidden) {
                    hidden = para->isHidden(ch);
                    content += hidden ? "3 Tr\n" : "0 Tr\n";
                }
                if (ch.face != face || ch.writeKind != kind || chSize != size)
                    content += '/' + names[{ch.face, ch.writeKind}] + ' ' + num(chSize) + " Tf\n";
                if (scriptRise(ch) != rise)
                    content += num(scriptRise(ch)) + " Ts\n";
                if (ch.hscale != scale)
                    content += num(ch.hscale * 100.0f) + " Tz\n";
                scale = ch.hscale;
                face = ch.face;
                kind = ch.writeKind;
                size = chSize;
                rise = scriptRise(ch);
                content += "1 0 0 1 " + num(ch.x0) + ' ' + num(lines[size_t(ch.line)].baseline + ch.dy) + " Tm <";
                open = true;
            }
            // Glyph ids in a CID font; codes in a simple font or the run's own font, as wide as its codes are.
            const int digits =
                ch.writeKind == WriteCid
                    ? 4
                    : (ch.writeKind == WriteOwn ? 2 * para->fonts[size_t(ch.font)]->own->codeBytes() : 2);
            const int value = ch.writeKind == WriteCid ? ch.gid : ch.code;
            pen = ch.x0 + ch.advance;
            content += QByteArray::number(value & (digits == 2 ? 0xFF : 0xFFFF), 16).rightJustified(digits, '0');
        }
        if (open)
            content += "> Tj\n";
        content += "ET\n";
        // Underlines and strikeouts: a unit image mask stretched over each bar, so that a later write can take
        // exactly these out again (the content filter passes paths through, but not images it is told to drop).
        // Invisible text has no bars: they would be ink.
        for (const DecorationBar &bar : para->decorationBars()) {
            setColour(bar.colour, false);
            content += "q " + num(bar.rect.x1 - bar.rect.x0) + " 0 0 " + num(bar.rect.y1 - bar.rect.y0) + ' ' +
                       num(bar.rect.x0) + ' ' + num(bar.rect.y0) + " cm /" + kBarName + " Do Q\n";
            out->usesBar = true;
        }
        content += "Q\n";
    }
    return content;
}

bool ParaLayout::commit()
{
    std::vector<Paragraph *> pending;
    for (const auto &para : m_paragraphs) {
        if (para->isModified())
            pending.push_back(para.get());
    }
    if (pending.empty())
        return true;
    if (!m_page->parse())
        return false;
    for (Paragraph *para : pending) {
        if (!para->isDeleted()) {
            para->ensureLaidOut();
            para->writeWithLinesAbove();
        }
    }
    fz_context *ctx = context();
    pdf_document *doc = m_page->document()->pdf();
    pdf_page *page = m_page->pdfPage();
    fz_var(doc);
    if (!doc)
        return false;
    // Before the faces are embedded: lines written again need theirs.
    writeSplitParagraphsWhole(ctx, doc, page, pending);

    // The faces to write with, each embedded once per document, and a resource name for each on this page.
    WriteNames names;
    if (!embedFaces(pending, pageFonts(ctx, page), &names))
        return false;
    bool ok = true;
    WriteState state;
    for (Paragraph *para : pending) {
        WriteState::Piece piece = pieceOf(para, &state.drop);
        if (!para->isDeleted())
            piece.content = paragraphContent(para, &names);
        state.drop.bars.insert(state.drop.bars.end(), para->writtenBars().begin(), para->writtenBars().end());
        state.pieces.push_back(std::move(piece));
    }
    // What the page had, put back when the write fails half-way: the page then keeps its old content.
    ObjHolder oldContents = keepObj(pdf_dict_get(ctx, page->obj, PDF_NAME(Contents)));
    ObjHolder oldResources = keepObj(pdf_dict_get(ctx, page->obj, PDF_NAME(Resources)));
    ObjHolder oldFonts = keepObj(pageFonts(ctx, page));
    fz_try(ctx)
    {
        pdf_filter_options options = {};
        options.opaque = &state;
        options.text_filter = dropRecorded;
        options.image_filter = dropRecordedBars;
        options.end_page = appendText;
        options.after_text_object = placeAfterText;
        options.sanitize = 1;
        state.pageProperties = pdf_dict_get(ctx, pdf_page_resources(ctx, page), PDF_NAME(Properties));
        filterPageContents(ctx, doc, page, &options, &state);
        pdf_obj *res = pdf_dict_get(ctx, page->obj, PDF_NAME(Resources));
        if (!pdf_is_dict(ctx, res))
            res = pdf_dict_put_dict(ctx, page->obj, PDF_NAME(Resources), 1);
        // Before anything reads the new content (the font check below runs it): a graphic state it names and
        // cannot find breaks that reading off.
        addAlphaStates(ctx, doc, res, names.alphaStates);
        if (names.usesBar)
            addBar(ctx, doc, m_page->document()->core().get(), res);
        if (!state.layerNames.empty()) {
            pdf_obj *properties = pdf_dict_get(ctx, res, PDF_NAME(Properties));
            if (!pdf_is_dict(ctx, properties))
                properties = pdf_dict_put_dict(ctx, res, PDF_NAME(Properties), int(state.layerNames.size()));
            for (const auto &entry : state.layerNames)
                pdf_dict_puts_drop(ctx, properties, entry.first.constData(),
                                   pdf_new_indirect(ctx, doc, entry.second, state.layerGenerations[entry.second]));
        }
        pdf_obj *fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
        if (!pdf_is_dict(ctx, fonts))
            fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), int(names.resources.size()));
        for (const auto &entry : names.resources)
            pdf_dict_puts(ctx, fonts, entry.first.constData(), entry.second);
        dropUnusedOwnFonts(ctx, doc, page, res, fonts);
        // The filter keeps the fonts the content draws with; the others the page had stay, as other producers
        // may rely on them.
        for (int i = 0, n = pdf_dict_len(ctx, oldFonts.get()); i < n; ++i) {
            pdf_obj *key = pdf_dict_get_key(ctx, oldFonts.get(), i);
            if (!isOwnFontName(pdf_to_name(ctx, key)) && !pdf_dict_get(ctx, fonts, key))
                pdf_dict_put(ctx, fonts, key, pdf_dict_get_val(ctx, oldFonts.get(), i));
        }
    }
    fz_catch(ctx)
    {
        logCaught("write paragraphs");
        ok = false;
    }
    if (!ok) {
        fz_try(ctx)
        {
            for (auto [key, value] : {std::pair(PDF_NAME(Contents), oldContents.get()),
                                      std::pair(PDF_NAME(Resources), oldResources.get())}) {
                if (value)
                    pdf_dict_put(ctx, page->obj, key, value);
                else
                    pdf_dict_del(ctx, page->obj, key);
            }
        }
        fz_catch(ctx) logCaught("restore page content");
        return false;
    }
    for (Paragraph *para : pending)
        para->written();
    return true;
}

} // namespace vyxengine

IParaLayout *VYX_CreateLayout(IPage *page)
{
    auto *p = static_cast<vyxengine::Page *>(page);
    return p ? p->paraLayout() : nullptr;
}
