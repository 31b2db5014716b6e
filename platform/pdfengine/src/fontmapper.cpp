/*
 * Lists the faces fontconfig knows and hands them out by their position in one sorted list.
 * prepare() fills that list once, and indexes given out afterwards stay valid because nothing
 * changes it later. findFont, findStandIn and fontForChar turn a name or a character into such an
 * index; getFont turns the index into a loaded MuPDF font kept with the document. findFont and the
 * plain getters do not call prepare() themselves, so until it has run they see an empty list.
 */
#include "pdfengine/fontmapper.h"

#include "document_p.h"
#include "paragraph_p.h"

#include <fontconfig/fontconfig.h>

#include <QList>

#include <algorithm>

namespace vyxengine {

namespace {

// Copies of an entry share the chars pointer without counting it: the one reference belongs to the
// entry in m_fonts and is given up in the mapper's destructor.
struct FontEntry
{
    QByteArray family;
    QByteArray style;
    QString file;
    int index = 0;
    FcCharSet *chars = nullptr; // owned; what the face covers
};

class FontMapper final : public IFontMapper
{
public:
    ~FontMapper() override
    {
        for (const FontEntry &entry : m_fonts) {
            if (entry.chars)
                FcCharSetDestroy(entry.chars);
        }
    }
    void prepare() override;
    int countFonts() override { return int(m_fonts.size()); }
    QByteArray getFontName(int index) override
    {
        return index >= 0 && index < m_fonts.size() ? m_fonts.at(index).family : QByteArray();
    }
    QString getFontFile(int index) override
    {
        return index >= 0 && index < m_fonts.size() ? m_fonts.at(index).file : QString();
    }
    int findFont(const char *utf8Name, int from) override;
    int findStandIn(const char *utf8Name) override;
    int fontForChar(char16_t unit, IDocument *document, IParagraph *paragraph, int index, int fontIndex) override;
    IParaFont *getFont(IDocument *document, int index, float size, int flags, float angle) override;

private:
    // False for an index outside the list, -1 included, and for a face without a character set, so
    // callers need not check first.
    bool covers(int index, char32_t c) const
    {
        return index >= 0 && index < m_fonts.size() && m_fonts.at(index).chars &&
               FcCharSetHasChar(m_fonts.at(index).chars, FcChar32(c));
    }

    bool m_prepared = false;
    QList<FontEntry> m_fonts;
};

void FontMapper::prepare()
{
    if (m_prepared)
        return;
    // Set before the work, so a failed FcInit is final: later calls return at once and the list
    // stays empty.
    m_prepared = true;
    if (!FcInit())
        return;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
    FcFontSet *set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *family = nullptr;
            FcChar8 *style = nullptr;
            FcChar8 *file = nullptr;
            // Only the first family name is read; a face without one is skipped, since it could
            // not be found by name.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
                continue;
            FontEntry entry;
            // The strings and the character set belong to the pattern, which goes when the font
            // set is destroyed below. So the strings are copied and the character set gets a
            // reference of its own.
            entry.family = QByteArray(reinterpret_cast<const char *>(family));
            if (FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch && style)
                entry.style = QByteArray(reinterpret_cast<const char *>(style));
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                entry.file = QString::fromUtf8(reinterpret_cast<const char *>(file));
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &entry.index);
            FcCharSet *chars = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars)
                entry.chars = FcCharSetCopy(chars);
            m_fonts.append(entry);
        }
        FcFontSetDestroy(set);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    // A stable order (fontconfig's is the cache's), regular styles first within a family.
    std::sort(m_fonts.begin(), m_fonts.end(), [](const FontEntry &a, const FontEntry &b) {
        // Families compare without regard to case. Styles Bold, Book and Oblique of one family end
        // up as Book, Bold, Oblique, so the first match for a family is its regular face where it
        // has one.
        const int c = qstricmp(a.family.constData(), b.family.constData());
        if (c != 0)
            return c < 0;
        const bool ar = a.style == "Regular" || a.style == "Book";
        const bool br = b.style == "Regular" || b.style == "Book";
        if (ar != br)
            return ar;
        return a.style < b.style;
    });
}

// Searches the entries after from, so passing back the last result walks through a family's faces:
// -1 starts at entry 0, 3 goes on at entry 4. The whole name must match, apart from case.
int FontMapper::findFont(const char *utf8Name, int from)
{
    if (!utf8Name)
        return -1;
    for (int i = qMax(0, from + 1); i < m_fonts.size(); ++i) {
        if (qstricmp(m_fonts.at(i).family.constData(), utf8Name) == 0)
            return i;
    }
    return -1;
}

int FontMapper::findStandIn(const char *utf8Name)
{
    prepare();
    if (!utf8Name || !*utf8Name)
        return -1;
    const StandInFile standIn = standInFile(QByteArray(utf8Name), false, false);
    for (const FontEntry &entry : std::as_const(m_fonts)) {
        // File and face index must both match, as one collection file holds several faces. The
        // result is the first entry of the matched face's family, which need not be the matched
        // face itself.
        if (!standIn.file.empty() && entry.index == standIn.index && entry.file == QString::fromStdString(standIn.file))
            return findFont(entry.family.constData(), -1);
    }
    return -1;
}

// Tries the picked face first, then leaves the choice to the paragraph if nothing was picked, and
// only then searches the whole list.
int FontMapper::fontForChar(char16_t unit, IDocument *, IParagraph *paragraph, int index, int fontIndex)
{
    prepare();
    // A lone surrogate stands for a character outside the basic plane: any face with such glyphs is as good.
    const char32_t c = unit;
    if (covers(fontIndex, c))
        return fontIndex;
    // No family picked: the text keeps the paragraph's font, which the paragraph writes with the page's own font
    // or the nearest face it finds.
    if (fontIndex < 0 && paragraph && paragraph->getFont(index))
        return -1;
    for (int i = 0; i < m_fonts.size(); ++i) {
        if (covers(i, c))
            return i;
    }
    // No face covers the character: a picked face is kept all the same, and without one the answer
    // is -1.
    return fontIndex >= 0 ? fontIndex : -1;
}

// Size, flags and angle play no part: each document has one font per index. The document keeps
// ownership of the returned pointer, and null means a closed document, a bad index or a file that
// would not load.
IParaFont *FontMapper::getFont(IDocument *document, int index, float, int, float)
{
    prepare();
    auto *doc = static_cast<Document *>(document);
    if (!doc || !doc->isOpened() || index < 0 || index >= m_fonts.size())
        return nullptr;
    std::unique_ptr<ParaFont> &slot = doc->mapperFonts()[index];
    // After a failed load the slot stays empty, so the next call tries the file again.
    if (!slot) {
        const FontEntry &entry = m_fonts.at(index);
        fz_context *ctx = context();
        fz_font *face = nullptr;
        fz_var(face);
        fz_try(ctx) face = fz_new_font_from_file(ctx, nullptr, entry.file.toUtf8().constData(), entry.index, 0);
        fz_catch(ctx)
        {
            logCaught("load mapped font");
            face = nullptr;
        }
        if (!face)
            return nullptr;
        slot = std::make_unique<ParaFont>();
        slot->font.reset(face);
        slot->family = entry.family;
        slot->name = QString::fromUtf8(entry.family).toStdU32String();
        // Weight and slant are read from the style name, case and all: "Bold Oblique" sets both
        // flags, "Book" neither.
        slot->bold = entry.style.contains("Bold");
        slot->italic = entry.style.contains("Italic") || entry.style.contains("Oblique");
    }
    return slot.get();
}

} // namespace

} // namespace vyxengine

IFontMapper *VYX_GetFontMapper()
{
    // Built at the first call and shared by all callers, who must not delete it.
    static vyxengine::FontMapper mapper;
    return &mapper;
}
