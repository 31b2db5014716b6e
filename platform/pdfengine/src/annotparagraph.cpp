// A free text annotation's text as an editable paragraph: read from its rich text or its contents, written back as
// both, and drawn into its appearance.

#include "annot_p.h"

#include "document_p.h"
#include "page_p.h"
#include "paragraph_p.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <utility>

namespace vyxengine {

namespace {

// The text format that rich text sets, inherited from element to element.
struct RichStyle
{
    QByteArray family = "Helvetica";
    float size = 12.0f;
    // Opaque black as 0xAARRGGBB, the layout parseColour fills in and writeRichText masks down to
    // its low 24 bits.
    quint32 colour = 0xFF000000u;
    bool bold = false;
    bool italic = false;
    // Bit 1 is underline and bit 2 is line-through, so both can be set at once.
    int decoration = 0;
    // 0 is normal, 1 superscript and 2 subscript.
    int script = 0;
    int align = -1; // -1: none given
};

// The family fontconfig knows for a default appearance's font name.
QByteArray familyOfResource(const QByteArray &name)
{
    // Matching ignores case, but a name that fits none of the groups goes back as it was written.
    // An empty name, which getParagraph passes when the default appearance can't be read, becomes
    // Helvetica.
    const QByteArray n = name.toLower();
    if (n.startsWith("cour") || n.contains("mono"))
        return "Courier";
    if (n.startsWith("tiro") || n.startsWith("times") || n.contains("serif"))
        return "Times";
    if (n.startsWith("helv") || n.isEmpty())
        return "Helvetica";
    return name;
}

// Reads #RRGGBB, #RGB and rgb(r,g,b) into an opaque 0xAARRGGBB value. On false, *colour is
// untouched, so the caller keeps the inherited colour.
bool parseColour(const QString &value, quint32 *colour)
{
    const QString v = value.trimmed();
    if (v.startsWith(QLatin1Char('#')) && (v.size() == 7 || v.size() == 4)) {
        bool ok = false;
        QString hex = v.mid(1);
        // The short form doubles each digit: #F80 becomes FF8800.
        if (hex.size() == 3)
            hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
        const uint rgb = hex.toUInt(&ok, 16);
        if (ok)
            *colour = 0xFF000000u | rgb;
        return ok;
    }
    if (v.startsWith(QLatin1String("rgb(")) && v.endsWith(QLatin1Char(')'))) {
        // Size less 5 drops the four characters of "rgb(" and the closing bracket: "rgb(1,2,3)"
        // has 10 characters, and the 5 from index 4 are "1,2,3".
        const QStringList parts = v.mid(4, v.size() - 5).split(QLatin1Char(','));
        if (parts.size() != 3)
            return false;
        quint32 rgb = 0;
        // Each part is clamped to 0..255 before it is shifted in, so no channel can spill into its
        // neighbour: rgb(300,0,-5) gives 0xFFFF0000.
        for (const QString &part : parts)
            rgb = (rgb << 8) | quint32(qBound(0, part.trimmed().toInt(), 255));
        *colour = 0xFF000000u | rgb;
        return true;
    }
    return false;
}

// Applies a CSS declaration list ("font-size:12pt;color:#FF0000") to style.
void applyCss(const QString &css, RichStyle *style)
{
    // Declarations are applied from left to right over what style already holds, so a later one
    // wins, and properties not handled here leave the inherited format as it is.
    for (const QString &declaration : css.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (key == QLatin1String("font-family")) {
            QString family = value.section(QLatin1Char(','), 0, 0).trimmed();
            family.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
            if (!family.isEmpty())
                style->family = family.toUtf8();
        } else if (key == QLatin1String("font-size")) {
            QString number = value;
            number.remove(QLatin1String("pt")).remove(QLatin1String("px"));
            bool ok = false;
            const float size = number.trimmed().toFloat(&ok);
            // A size that is no plain number once its unit is gone, such as "120%", keeps the
            // inherited size, as does one outside 0 to 1000.
            if (ok && size > 0.0f && size < 1000.0f)
                style->size = size;
        } else if (key == QLatin1String("color")) {
            parseColour(value, &style->colour);
        } else if (key == QLatin1String("font-weight")) {
            // Assigned, not merged, so "normal" or 400 turns off the bold of an enclosing element;
            // toInt gives 0 for a word.
            style->bold = value == QLatin1String("bold") || value.toInt() >= 600;
        } else if (key == QLatin1String("font-style")) {
            style->italic = value == QLatin1String("italic") || value == QLatin1String("oblique");
        } else if (key == QLatin1String("text-decoration")) {
            // Both bits are replaced: "none" on a span clears the underline that an enclosing u
            // element set.
            style->decoration = (value.contains(QLatin1String("underline")) ? 1 : 0) |
                                (value.contains(QLatin1String("line-through")) ? 2 : 0);
        } else if (key == QLatin1String("vertical-align")) {
            style->script = value == QLatin1String("super") ? 1 : (value == QLatin1String("sub") ? 2 : 0);
        } else if (key == QLatin1String("text-align")) {
            style->align = value == QLatin1String("center")
                               ? 1
                               : (value == QLatin1String("right") ? 2 : (value == QLatin1String("justify") ? 3 : 0));
        } else if (key == QLatin1String("font")) {
            // "font: 12pt Helvetica" (a default style string)
            for (const QString &part : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // Each word of the shorthand goes back through applyCss as its longhand
                // declaration. The recursion ends there, as no "font" key is passed on. For "bold
                // 12pt Helvetica" this sets weight, then size, and the remaining word becomes the
                // family.
                if (part.endsWith(QLatin1String("pt")))
                    applyCss(QStringLiteral("font-size:") + part, style);
                else if (part == QLatin1String("bold") || part == QLatin1String("italic"))
                    applyCss((part == QLatin1String("bold") ? QStringLiteral("font-weight:")
                                                            : QStringLiteral("font-style:")) +
                                 part,
                             style);
                else
                    style->family = part.toUtf8();
            }
        }
    }
}

// Appends text to the paragraph, one ParaChar for each code point, all in one format. When no font
// can be found for the family, nothing is added.
void addChars(Paragraph *para, const QString &text, const RichStyle &style, int align)
{
    const int font = para->fontForFamily(style.family);
    if (font < 0)
        return;
    // UCS-4 makes a character outside the basic plane one entry instead of two surrogates, so
    // indices into the list count code points.
    for (const uint c : text.toUcs4()) {
        ParaChar ch;
        // A carriage return also separates lines in PDF text, while the paragraph's lines are
        // split at line feeds.
        ch.c = c == '\r' ? U'\n' : char32_t(c);
        ch.font = font;
        ch.size = style.size;
        ch.colour = style.colour;
        ch.style = (style.bold ? 1 : 0) | (style.italic ? 2 : 0);
        ch.decoration = style.decoration;
        ch.script = style.script;
        ch.align = align;
        para->charList().push_back(ch);
    }
}

// Reads rich text into the paragraph's characters; false when it is not well-formed.
bool readRichText(Paragraph *para, const QString &xml, const RichStyle &base, int defaultAlign)
{
    // Keeps a stack of formats beside the XML's nesting: a start tag pushes a changed copy of the
    // top, an end tag pops it, and text takes the format on top. The bottom entry is base, the
    // format from the annotation's defaults.
    QXmlStreamReader reader(xml);
    std::vector<RichStyle> styles{base};
    int align = defaultAlign;
    bool firstBlock = true;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            RichStyle style = styles.back();
            const QString name = reader.name().toString().toLower();
            if (name == QLatin1String("b") || name == QLatin1String("strong"))
                style.bold = true;
            else if (name == QLatin1String("i") || name == QLatin1String("em"))
                style.italic = true;
            else if (name == QLatin1String("u"))
                style.decoration |= 1;
            else if (name == QLatin1String("s") || name == QLatin1String("strike"))
                style.decoration |= 2;
            else if (name == QLatin1String("sup"))
                style.script = 1;
            else if (name == QLatin1String("sub"))
                style.script = 2;
            // Applied after the tag's own meaning, so a style attribute can override it: a b
            // element with font-weight:normal is not bold.
            applyCss(reader.attributes().value(QLatin1String("style")).toString(), &style);
            if (name == QLatin1String("p") || name == QLatin1String("div")) {
                // The line feed is put before the second and later blocks, not after each, so the
                // text doesn't end in an extra one. It belongs to the line it ends: align still
                // holds the previous block's value, and the new style is not on the stack yet.
                if (!firstBlock)
                    addChars(para, QStringLiteral("\n"), styles.back(), align);
                firstBlock = false;
                // style.align may be inherited from an outer element such as body; the
                // annotation's own alignment counts when none gave one.
                align = style.align >= 0 ? style.align : defaultAlign;
            } else if (name == QLatin1String("br")) {
                addChars(para, QStringLiteral("\n"), style, align);
            }
            styles.push_back(style);
        } else if (reader.isEndElement()) {
            // The base entry stays on the stack, so styles.back() is valid for text after the
            // outermost end tag too.
            if (styles.size() > 1)
                styles.pop_back();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            addChars(para, reader.text().toString(), styles.back(), align);
        } else if (reader.isCharacters() && !styles.empty() && !para->charList().empty()) {
            // Whitespace between words inside an element is text too; between elements it is layout.
            const QString text = reader.text().toString();
            // A line break in the whitespace marks it as indentation of the markup.
            if (!text.contains(QLatin1Char('\n')))
                addChars(para, text, styles.back(), align);
        }
    }
    // After an error, the characters read so far are still in the paragraph; the caller has to
    // clear them before it falls back to other text.
    return !reader.hasError();
}

QString cssColour(quint32 colour)
{
    // The alpha byte is dropped and leading zeros are kept: 0xFF0000FF gives #0000FF, a form that
    // parseColour reads back.
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// Rich text of the paragraph: one p per line-feed delimited line, one span per run of one format.
QString writeRichText(Paragraph *para)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(QStringLiteral("body"));
    writer.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    writer.writeNamespace(QStringLiteral("http://www.xfa.org/schema/xfa-data/1.0/"), QStringLiteral("xfa"));
    writer.writeAttribute(QStringLiteral("http://www.xfa.org/schema/xfa-data/1.0/"), QStringLiteral("spec"),
                          QStringLiteral("2.0.2"));
    const std::vector<ParaChar> &chars = para->charList();
    static const char *const aligns[] = {"left", "center", "right", "justify"};
    size_t i = 0;
    // The condition comes last so that an empty paragraph still yields one p element, which
    // carries its alignment.
    do {
        writer.writeStartElement(QStringLiteral("p"));
        // For an empty line, chars[i] is its line feed, which has an alignment of its own.
        // getAlign is reached when there are no characters at all.
        const int align = i < chars.size() ? chars[i].align : para->getAlign(0);
        writer.writeAttribute(QStringLiteral("style"),
                              QStringLiteral("text-align:%1").arg(QLatin1String(aligns[qBound(0, align, 3)])));
        while (i < chars.size() && chars[i].c != '\n') {
            const ParaChar &first = chars[i];
            QString text;
            size_t j = i;
            // A run ends at a line feed or where any part of the format changes. Alignment is left
            // out of the comparison because it is written on the p.
            while (j < chars.size() && chars[j].c != '\n' && chars[j].font == first.font &&
                   chars[j].size == first.size && chars[j].colour == first.colour && chars[j].style == first.style &&
                   chars[j].decoration == first.decoration && chars[j].script == first.script)
                text += QString::fromUcs4(&chars[j++].c, 1);
            // Each span names its family, size and colour in full, so reading it back doesn't
            // depend on the annotation's default style.
            QString css = QStringLiteral("font-family:%1;font-size:%2pt;color:%3")
                              .arg(QString::fromUtf8(para->fonts[size_t(first.font)]->family))
                              .arg(double(first.size))
                              .arg(cssColour(first.colour));
            if (first.style & 1)
                css += QStringLiteral(";font-weight:bold");
            if (first.style & 2)
                css += QStringLiteral(";font-style:italic");
            // Joining leaves a stray space when one of the two is absent, " line-through" for
            // instance, which trimmed removes.
            if (first.decoration)
                css += QStringLiteral(";text-decoration:") +
                       QStringList{first.decoration & 1 ? QStringLiteral("underline") : QString(),
                                   first.decoration & 2 ? QStringLiteral("line-through") : QString()}
                           .join(QLatin1Char(' '))
                           .trimmed();
            if (first.script)
                css +=
                    first.script == 1 ? QStringLiteral(";vertical-align:super") : QStringLiteral(";vertical-align:sub");
            writer.writeStartElement(QStringLiteral("span"));
            writer.writeAttribute(QStringLiteral("style"), css);
            writer.writeCharacters(text);
            writer.writeEndElement();
            i = j;
        }
        writer.writeEndElement();
        // The line feed itself is not written; the start of the next p stands for it, and
        // readRichText puts it back there.
        if (i < chars.size())
            ++i; // the line feed
    } while (i < chars.size());
    writer.writeEndElement();
    return xml;
}

// Sorts the corners, so that the width and height taken from the result are not negative.
fz_rect rectOf(const PDSDK_FloatRect &r)
{
    return fz_make_rect(std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2));
}

} // namespace

fz_rect Annotation::textArea(fz_matrix *matrix)
{
    const fz_rect rect = rectOf(getRect());
    const int degrees = intEntry(PDF_NAME(Rotate));
    // Brings any angle to 0..3 quarter turns, negative ones too: -90 gives -1, then 3; 450 gives
    // 5, then 1. Angles between quarters are cut towards zero.
    const int quarters = ((degrees / 90) % 4 + 4) % 4;
    // A box turned with its page is drawn turned back by /Rotate: its text is laid out in the box as shown, upright,
    // and turned onto the page about the rectangle's centre.
    const float cx = (rect.x0 + rect.x1) / 2.0f;
    const float cy = (rect.y0 + rect.y1) / 2.0f;
    float w = rect.x1 - rect.x0;
    float h = rect.y1 - rect.y0;
    // On a quarter or three-quarter turn the box as shown has the page rectangle's sides
    // exchanged. A rectangle of 0,0 to 100,40 with /Rotate 90 has its centre at 50,20 and becomes
    // 30,-30 to 70,70; the matrix turns that back onto the original.
    if (quarters % 2)
        std::swap(w, h);
    *matrix = quarters == 0 ? fz_identity
                            : fz_concat(fz_concat(fz_translate(-cx, -cy), fz_rotate(90.0f * float(quarters))),
                                        fz_translate(cx, cy));
    const fz_rect upright =
        quarters == 0 ? rect : fz_make_rect(cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f);
    // updateFromParagraph adds the same border width plus 2 to get from the text back to the
    // rectangle; the two must stay equal, or the box would change size with each update.
    const float pad = float(getBorderWidth()) + 2.0f;
    fz_rect area = fz_make_rect(upright.x0 + pad, upright.y0 + pad, upright.x1 - pad, upright.y1 - pad);
    // A box smaller than its padding would give an inverted area. It is held at least one unit
    // wide and high, with the left and top edges fixed, as the text starts there.
    if (area.x1 - area.x0 < 1.0f)
        area.x1 = area.x0 + 1.0f;
    if (area.y1 - area.y0 < 1.0f)
        area.y0 = area.y1 - 1.0f;
    return area;
}

Paragraph *Annotation::madeParagraph() const
{
    // Looked up by handle, not by body(): the handle stays the same when MuPDF moves the
    // dictionary.
    return m_list->page()->paraLayout()->annotParagraph(m_handle);
}

IParagraph *Annotation::getParagraph()
{
    // Only a free text that is on its page has a paragraph to edit; otherwise the caller gets
    // null.
    if (m_subtype != VYX_ANNOT_FREETEXT || !m_onPage)
        return nullptr;
    ParaLayout *layout = m_list->page()->paraLayout();
    fz_matrix matrix = fz_identity;
    const fz_rect area = textArea(&matrix);
    if (Paragraph *made = layout->annotParagraph(m_handle)) {
        // Follow a move or resize of the annotation.
        const fz_rect &box = made->box();
        const fz_matrix &m = made->matrix();
        // The bottom edge is not compared, so a change of height that leaves the top and the
        // matrix alone does not place the paragraph again.
        if (box.x0 != area.x0 || box.x1 != area.x1 || box.y1 != area.y1 || m.a != matrix.a || m.b != matrix.b ||
            m.c != matrix.c || m.d != matrix.d || m.e != matrix.e || m.f != matrix.f)
            made->placeIn(area, matrix);
        return made;
    }
    fz_context *ctx = context();
    const QString rich = QString::fromUtf8(textOf("RC"));
    const QString defaultStyle = QString::fromUtf8(textOf("DS"));
    const QString contents = QString::fromUtf8(textOf("Contents"));
    RichStyle base;
    int quadding = 0;
    const char *fontName = nullptr;
    float size = 12.0f;
    int n = 0;
    float colour[4] = {0, 0, 0, 0};
    // fz_try is built on setjmp, so locals that are changed inside it and read after a throw need
    // fz_var to keep a defined value.
    fz_var(quadding);
    fz_var(fontName);
    fz_try(ctx)
    {
        quadding = pdf_dict_get_int(ctx, body(), PDF_NAME(Q));
        const char *da = pdf_to_str_buf(ctx, pdf_dict_get_inheritable(ctx, body(), PDF_NAME(DA)));
        pdf_parse_default_appearance(ctx, da, &fontName, &size, &n, colour);
    }
    fz_catch(ctx)
    {
        logCaught("read free text format");
        // A failure here does not stop the paragraph: the null name leads to Helvetica below.
        fontName = nullptr;
    }
    base.family = familyOfResource(QByteArray(fontName ? fontName : ""));
    // A size of 0 in a default appearance means automatic; the 12 points of RichStyle stand in for
    // it.
    if (size > 0.0f && std::isfinite(size))
        base.size = size;
    auto channel = [](float v) { return quint32(qBound(0, int(std::lround(v * 255.0f)), 255)); };
    // n is the number of colour components: 1 grey, 3 RGB, 4 CMYK, and with 0 the text stays
    // black. Grey 0.5 rounds to 128 and becomes 0x808080; CMYK 0,1,1,0 becomes 0xFF0000.
    if (n == 1)
        base.colour = 0xFF000000u | channel(colour[0]) * 0x010101u;
    else if (n == 3)
        base.colour = 0xFF000000u | (channel(colour[0]) << 16) | (channel(colour[1]) << 8) | channel(colour[2]);
    else if (n == 4)
        base.colour = 0xFF000000u | (channel((1 - colour[0]) * (1 - colour[3])) << 16) |
                      (channel((1 - colour[1]) * (1 - colour[3])) << 8) | channel((1 - colour[2]) * (1 - colour[3]));
    // Comes after the default appearance, so the default style string wins where both set a value,
    // and its font, size and colour reach the rich text through base.
    applyCss(defaultStyle, &base);
    // /Q knows left, centre and right; justified text can come only from text-align in the rich
    // text or default style.
    const int align = qBound(0, quadding, 2);

    auto para = std::make_unique<Paragraph>(layout);
    bool read = false;
    if (!rich.isEmpty()) {
        read = readRichText(para.get(), rich, base, align);
        // Drops what was read before the error; otherwise the plain contents would be added behind
        // half of the rich text.
        if (!read)
            para->charList().clear();
    }
    if (!read)
        addChars(para.get(), contents, base, align);
    const int baseFont = para->fontForFamily(base.family);
    // Without any font nothing is registered with the layout, so a later call tries again from the
    // start.
    if (baseFont < 0 && para->fonts.empty())
        return nullptr;
    // The layout owns the paragraph from here on; made is a borrowed pointer that later calls find
    // again by handle.
    Paragraph *made = layout->addAnnotParagraph(m_handle, std::move(para));
    made->setEmptyAlign(align);
    made->setEmptyFormat(baseFont, base.size, base.colour);
    made->placeIn(area, matrix);
    return made;
}

bool Paragraph::setEmptyFormat(const char *utf8Family, float size, quint32 colour)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!utf8Family || !(size > 0.0f) || !std::isfinite(size))
        return false;
    // The family the default appearance names, as a box read from a file gets it: typed text and /DA agree.
    const int font = fontForFamily(familyOfResource(builtinFamily(QByteArray(utf8Family))));
    // The former empty format stays in force when the family has no font.
    if (font < 0)
        return false;
    setEmptyFormat(font, size, colour);
    return true;
}

bool Annotation::updateFromParagraph()
{
    // Does not make a paragraph: unless getParagraph was called before, there is nothing to write
    // back and the result is false.
    Paragraph *para = m_subtype == VYX_ANNOT_FREETEXT && m_onPage ? madeParagraph() : nullptr;
    if (!para)
        return false;
    const QByteArray plain = QString::fromStdU32String(para->getText(-1, -1)).toUtf8();
    const QByteArray rich = writeRichText(para).toUtf8();
    const std::vector<ParaChar> &chars = para->charList();
    // Emptied text leaves the box its format, not a made-up one.
    const ParaChar *empty = para->emptyFormat();
    // The default appearance holds one format for the whole box, and the first character's is
    // used. The formats of the others are kept in the rich text.
    const ParaChar format = !chars.empty() ? chars.front() : (empty ? *empty : ParaChar());
    // A default ParaChar has no font chosen from this paragraph, so its index must not be used to
    // look one up.
    const QByteArray family =
        chars.empty() && !empty ? QByteArray("Helvetica") : para->fonts[size_t(format.font)]->family;
    const char *font = builtinFamily(family);
    const float colour[3] = {((format.colour >> 16) & 0xFF) / 255.0f, ((format.colour >> 8) & 0xFF) / 255.0f,
                             (format.colour & 0xFF) / 255.0f};
    // The rectangle grows downwards, as the box is shown, to hold the text.
    fz_matrix matrix = fz_identity;
    // Adding the padding back to the text area gives the outer box, upright and in the paragraph's
    // own space, where down is the direction the reader sees.
    fz_rect own = textArea(&matrix);
    const float pad = float(getBorderWidth()) + 2.0f;
    own = fz_make_rect(own.x0 - pad, own.y0 - pad, own.x1 + pad, own.y1 + pad);
    const float bottom = para->box().y0 - pad;
    fz_rect rect = rectOf(getRect());
    // The box grows but does not shrink. With a border of 1 the padding is 3: text that ends at 40
    // needs a bottom edge of 37, and a box whose edge is at 50 is extended to it.
    if (bottom < own.y0) {
        own.y0 = bottom;
        // Turned onto the page, growth downwards may lie to the side. The union keeps the whole of
        // the old rectangle covered.
        rect = fz_union_rect(rect, fz_transform_rect(own, matrix));
    }
    // A border without a colour of its own is drawn in the default appearance's: it keeps the colour it is drawn in
    // when another text colour goes there.
    const unsigned int typed = ((format.colour >> 16) & 0xFF) | (format.colour & 0xFF00) | ((format.colour & 0xFF) << 16);
    unsigned int drawn = 0;
    // Must be found out before writeTextEntries replaces the default appearance, as getTextColor
    // reads the colour the border has now. Both values are in BGR order, so they can be compared
    // directly.
    const bool keepBorder = !getColor(&drawn) && getTextColor(&drawn) && drawn != typed;
    const bool ok = writeTextEntries(plain.constData(), rich.constData(), font, format.size, colour, rect,
                                     keepBorder ? &drawn : nullptr);
    // The entries go first because the appearance is fitted to the rectangle they set.
    return ok && writeRichAppearance(para);
}

bool Annotation::writeRichAppearance(Paragraph *para)
{
    if (!m_annot || !m_onPage)
        return false;
    fz_context *ctx = context();
    pdf_annot *annot = m_annot;
    pdf_obj *obj = body();
    ParaLayout *layout = m_list->page()->paraLayout();
    fz_matrix matrix = fz_identity;
    const fz_rect area = textArea(&matrix);
    // Placed again because the rectangle may have just grown, which moves the text area and, for a
    // turned box, its centre.
    para->placeIn(area, matrix);
    // MuPDF draws border and fill; the text is the paragraph's, drawn over them in the same form.
    ObjHolder contents = keepObj(pdf_dict_get(ctx, obj, PDF_NAME(Contents)));
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        // With /Contents gone MuPDF finds no text to draw, and the text doesn't appear twice. The
        // holder keeps the string alive meanwhile.
        pdf_dict_del(ctx, obj, PDF_NAME(Contents));
        renewFreeTextAppearance(ctx, annot);
    }
    fz_always(ctx)
    {
        // In fz_always, so that the annotation gets its text back even when drawing fails.
        if (contents)
            pdf_dict_put(ctx, obj, PDF_NAME(Contents), contents.get());
    }
    fz_catch(ctx)
    {
        logCaught("free text appearance");
        ok = false;
    }
    if (!ok)
        return false;
    pdf_obj *form = nullptr;
    fz_matrix toForm = fz_identity;
    pdf_obj *fonts = nullptr;
    fz_var(form);
    fz_var(fonts);
    fz_var(toForm);
    fz_try(ctx)
    {
        form = pdf_dict_getp(ctx, obj, "AP/N");
        if (!pdf_is_stream(ctx, form))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no appearance stream");
        // Page space into the form's space: the form's matrix maps its box, which is then fitted to the rectangle.
        const fz_matrix matrix = pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix));
        const fz_rect bbox = fz_transform_rect(pdf_dict_get_rect(ctx, form, PDF_NAME(BBox)), matrix);
        const fz_rect rect = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
        // A box without width or height is not scaled, which avoids a division by zero.
        const float sx = bbox.x1 > bbox.x0 ? (rect.x1 - rect.x0) / (bbox.x1 - bbox.x0) : 1.0f;
        const float sy = bbox.y1 > bbox.y0 ? (rect.y1 - rect.y0) / (bbox.y1 - bbox.y0) : 1.0f;
        const fz_matrix fit = fz_make_matrix(sx, 0, 0, sy, rect.x0 - bbox.x0 * sx, rect.y0 - bbox.y0 * sy);
        // fit goes from form to page, and the text needs the inverse. With a box of 0,0 to 100,50,
        // no matrix and a rectangle of 10,20 to 210,120, the scale is 2 and the page point 110,70
        // becomes 50,25 in the form.
        toForm = fz_invert_matrix(fz_concat(matrix, fit));
        pdf_obj *res = pdf_dict_get(ctx, form, PDF_NAME(Resources));
        if (!pdf_is_dict(ctx, res))
            res = pdf_dict_put_dict(ctx, form, PDF_NAME(Resources), 1);
        fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
        if (!pdf_is_dict(ctx, fonts))
            fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 1);
    }
    fz_catch(ctx)
    {
        logCaught("free text appearance");
        ok = false;
    }
    WriteNames names;
    // Fills names with the font resources, alpha states and bar use that paragraphContent and the
    // steps below rely on, so it has to run before the content is built.
    if (!ok || !layout->embedFaces({para}, fonts, &names))
        return false;
    // The q and Q pair confines the matrix to the paragraph's text. The bytes are put together
    // outside fz_try, where a MuPDF error, which jumps past C++ destructors, can't leak them.
    QByteArray content = "q " + QByteArray::number(toForm.a) + ' ' + QByteArray::number(toForm.b) + ' ' +
                         QByteArray::number(toForm.c) + ' ' + QByteArray::number(toForm.d) + ' ' +
                         QByteArray::number(toForm.e) + ' ' + QByteArray::number(toForm.f) + " cm\n" +
                         layout->paragraphContent(para, &names) + "Q\n";
    fz_buffer *buffer = nullptr;
    fz_var(buffer);
    fz_try(ctx)
    {
        buffer = pdf_load_stream(ctx, form);
        // Keeps the last operator of MuPDF's border and fill apart from the q that follows.
        fz_append_string(ctx, buffer, "\n");
        fz_append_data(ctx, buffer, content.constData(), size_t(content.size()));
        // The content refers to fonts by these names, so they must be in the form's own resources
        // for a reader to find them.
        for (const auto &entry : names.resources)
            pdf_dict_puts(ctx, fonts, entry.first.constData(), entry.second);
        addAlphaStates(ctx, m_list->page()->document()->pdf(), pdf_dict_get(ctx, form, PDF_NAME(Resources)),
                       names.alphaStates);
        if (names.usesBar)
            addBar(ctx, m_list->page()->document()->pdf(), m_list->page()->document()->core().get(),
                   pdf_dict_get(ctx, form, PDF_NAME(Resources)));
        // The final 0 says that the buffer holds plain, uncompressed data.
        pdf_update_stream(ctx, m_list->page()->document()->pdf(), form, buffer, 0);
    }
    fz_always(ctx) fz_drop_buffer(ctx, buffer);
    fz_catch(ctx)
    {
        logCaught("free text appearance");
        ok = false;
    }
    // Called after a failure too, since the border and fill have already been drawn anew by then.
    m_list->appearanceChanged();
    return ok;
}

bool ParaUndoItem::undoAnnot(IAnnotation *annotation)
{
    auto *annot = static_cast<Annotation *>(annotation);
    // apply stands last because it changes the paragraph: an item that belongs to another
    // annotation's paragraph, or whose paragraph is gone, is turned down before anything happens.
    if (!annot || !paragraph() || annot->madeParagraph() != paragraph() || !apply(true))
        return false;
    // apply changes the paragraph alone; this carries the result into the annotation's entries and
    // its appearance.
    return annot->updateFromParagraph();
}

bool ParaUndoItem::redoAnnot(IAnnotation *annotation)
{
    auto *annot = static_cast<Annotation *>(annotation);
    // The same checks as for undo, in the same order; false makes apply go forward.
    if (!annot || !paragraph() || annot->madeParagraph() != paragraph() || !apply(false))
        return false;
    return annot->updateFromParagraph();
}

} // namespace vyxengine
