#pragma once

// Editing side: the system fonts (fontconfig) for text that the program writes.

#include <QByteArray>
#include <QString>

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

protected:
    virtual ~IFontMapper() = default;
};

// Never null after VYX_Init.
IFontMapper *VYX_GetFontMapper();
