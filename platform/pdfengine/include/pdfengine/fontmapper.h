#pragma once

// Editing side: the system fonts (fontconfig) for text that the program writes.

#include <QByteArray>
#include <QString>

class IDocument;
class IParaFont;
class IParagraph;

// Process-wide list of the system's fonts, one entry per family and style. Owned by the engine.
class IFontMapper
{
public:
    // Reads the system font list (once; later calls do nothing).
    virtual void prepare() = 0;
    virtual int countFonts() = 0;
    // Family name (UTF-8) of the font at index; empty out of range.
    virtual QByteArray getFontName(int index) = 0;
    virtual QString getFontFile(int index) = 0;
    // Index of the first font whose family is utf8Name (case-insensitive) after index from; -1 when none.
    virtual int findFont(const char *utf8Name, int from) = 0;
    // Index of the first font of the family whose face stands in for a page's font of that name (PostScript, as
    // IParaFont::getName gives it) when text typed into it needs another face; -1 when none.
    virtual int findStandIn(const char *utf8Name) = 0;
    // The font index to write the UTF-16 unit with: fontIndex when its family has a glyph for it; for a negative
    // fontIndex and a paragraph with text, -1: the paragraph's own font at caret index (IParagraph::insertText
    // finds the face); else the first family that has (regular styles first). fontIndex (or -1) when no family has
    // a glyph.
    virtual int fontForChar(char16_t unit, IDocument *document, IParagraph *paragraph, int index, int fontIndex) = 0;
    // The font at index made available to the document; owned by the document. Null for a bad index or document.
    // size, flags and angle are accepted for callers that pass them; a font serves every size.
    virtual IParaFont *getFont(IDocument *document, int index, float size, int flags, float angle) = 0;

protected:
    virtual ~IFontMapper() = default;
};

// Never null after VYX_Init.
IFontMapper *VYX_GetFontMapper();
