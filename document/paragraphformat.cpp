/*
 * Translates the engine's per-character paragraph formatting into TextProperty values and words
 * the notice for characters that no installed font can write. The format readers take an index
 * into the paragraph and fall back to defaults without a paragraph. The notice is built apart from
 * being shown, so its text can be had without a Framework.
 */
#include "document/paragraphformat.h"

#include "app/framework.h"
#include "app/singleton.h"

#include <pdfengine/iparagraph.h>

#include <QCoreApplication>
#include <QStringList>

TextProperty paragraphTextProperty(IParagraph *paragraph, int index)
{
    TextProperty property;
    if (!paragraph)
        return property;
    // Without a font the name stays at its default while the remaining properties are still read.
    if (IParaFont *font = paragraph->getFont(index)) {
        const std::u32string name = font->getName();
        property.fontName = QString::fromUcs4(name.data(), qsizetype(name.size()));
    }
    property.formatValueA = paragraph->getFormatValueA(index);
    property.formatValueB = paragraph->getFormatValueB(index);
    property.fontSize = paragraph->getFontSize(index);
    property.color = paragraph->getFontColor(index);
    // Superscript is asked first and wins should the engine report both.
    property.script = paragraph->isSuperScript(index) ? TextProperty::SuperScript
                      : paragraph->isSubScript(index) ? TextProperty::SubScript
                                                      : TextProperty::NoScript;
    property.style =
        (paragraph->isBold(index) ? TextProperty::Bold : 0) | (paragraph->isItalic(index) ? TextProperty::Italic : 0);
    property.decoration = (paragraph->isUnderline(index) ? TextProperty::Underline : 0) |
                          (paragraph->isStrikeout(index) ? TextProperty::Strikeout : 0);
    property.alignment = paragraph->getAlign(index);
    return property;
}

// Gives the script shared by the characters from first up to but not including last, or NoScript
// when they differ. For 2 and 5 it reads 2, 3 and 4. The character at first is read even when last
// is not beyond it.
int paragraphRangeScript(IParagraph *paragraph, int first, int last)
{
    if (!paragraph || first < 0)
        return TextProperty::NoScript;
    const auto scriptAt = [paragraph](int index) {
        return paragraph->isSuperScript(index) ? TextProperty::SuperScript
               : paragraph->isSubScript(index) ? TextProperty::SubScript
                                               : TextProperty::NoScript;
    };
    const int script = scriptAt(first);
    for (int i = first + 1; i < last && script != TextProperty::NoScript; ++i) {
        if (scriptAt(i) != script)
            return TextProperty::NoScript;
    }
    return script;
}

QString unwritableCharactersText(const std::u32string &characters)
{
    constexpr size_t kNamed = 3;
    QStringList named;
    for (size_t i = 0; i < characters.size() && i < kNamed; ++i) {
        const char32_t c = characters[i];
        // The code is padded to four digits but not cut: "A" gives U+0041, while a five-digit code
        // keeps all its digits.
        named << QStringLiteral("\u201C%1\u201D (U+%2)")
                     .arg(QString::fromUcs4(&c, 1), QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    }
    QString list = named.join(QStringLiteral(", "));
    // Five characters give three named ones "and 2 more"; translate() fills in %n, and arg() then
    // puts the list in place of %1.
    if (characters.size() > kNamed)
        list =
            QCoreApplication::translate("ParagraphFormat", "%1 and %n more", nullptr, int(characters.size() - kNamed))
                .arg(list);
    return QCoreApplication::translate("ParagraphFormat", "Not changed: no installed font has %1.").arg(list);
}

void tellUnwritableCharacters(const std::u32string &characters)
{
    // Stays silent when there is nothing to report or no Framework exists to show it.
    if (!characters.empty() && Singleton<Framework>::exists())
        Singleton<Framework>::instance()->showTips(unwritableCharactersText(characters));
}
