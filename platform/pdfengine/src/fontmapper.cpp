#include "pdfengine/fontmapper.h"

#include <fontconfig/fontconfig.h>

#include <QList>

#include <algorithm>

namespace vyxengine {

namespace {

struct FontEntry
{
    QByteArray family;
    QByteArray style;
    QString file;
};

class FontMapper final : public IFontMapper
{
public:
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

private:
    bool m_prepared = false;
    QList<FontEntry> m_fonts;
};

void FontMapper::prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    if (!FcInit())
        return;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
    FcFontSet *set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *family = nullptr;
            FcChar8 *style = nullptr;
            FcChar8 *file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
                continue;
            FontEntry entry;
            entry.family = QByteArray(reinterpret_cast<const char *>(family));
            if (FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch && style)
                entry.style = QByteArray(reinterpret_cast<const char *>(style));
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                entry.file = QString::fromUtf8(reinterpret_cast<const char *>(file));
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

} // namespace

} // namespace vyxengine

IFontMapper *VYX_GetFontMapper()
{
    static vyxengine::FontMapper mapper;
    return &mapper;
}
