#pragma once

#include <QMetaType>
#include <QString>

// The character format at one character (and the paragraph alignment there), or the format to give new text.
// Travels between edit cells, text boxes, their commands and the two format panels. Colour is 0xAARRGGBB
// (QColor::rgba), passed to and from the engine unchanged.
struct TextProperty
{
    enum Style { Bold = 0x01, Italic = 0x02 };
    enum Decoration { Underline = 0x01, Strikeout = 0x02 };
    enum Script { NoScript = 0, SuperScript = 1, SubScript = 2 };

    QString fontName;
    float fontSize = 0.0f;
    unsigned int color = 0;
    int style = 0;
    int decoration = 0;
    int script = NoScript;
    // Carried unchanged from the engine's character format; nothing reads them.
    float formatValueA = 0.0f;
    float formatValueB = 0.0f;
    // 0 left, 1 centre, 2 right, 3 justified; -1 when the edit panel has no alignment checked yet.
    int alignment = 0;
    // The system face that writes the text at the caret in place of the document's font (which lacks its glyphs);
    // empty when the document's font writes it. Shown by the edit panel, not a format: == leaves it out.
    QString substituteFont;
    // The paragraph's last change put its text over other text of the page, there being no free space for it
    // beside or below. Shown by the edit panel, not a format: == leaves it out.
    bool overlapsText = false;

    // A record without a font or a size is never shown on a panel.
    bool isShowable() const { return !fontName.isEmpty() && fontSize > 0.0f; }

    bool operator==(const TextProperty &o) const
    {
        return fontName == o.fontName && fontSize == o.fontSize && color == o.color && style == o.style
            && decoration == o.decoration && script == o.script && formatValueA == o.formatValueA
            && formatValueB == o.formatValueB && alignment == o.alignment;
    }
    bool operator!=(const TextProperty &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(TextProperty)
