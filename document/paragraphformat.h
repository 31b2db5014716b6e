#pragma once

#include "annotrecord/textproperty.h"

#include <QString>

#include <string>

class IParagraph;

// The character format at a character of an engine paragraph (and the alignment there); the empty record for no
// paragraph. The caller holds the engine lock.
TextProperty paragraphTextProperty(IParagraph *paragraph, int index);

// The script (TextProperty::NoScript, SuperScript or SubScript) that every character of first .. last - 1 has;
// NoScript where they differ. An empty range reads the caret position's character. A script toggle clears the
// script where this answers it and sets it otherwise. The caller holds the engine lock.
int paragraphRangeScript(IParagraph *paragraph, int first, int last);

// The tip for an edit the engine refused because no font has a glyph for some of its characters
// (IParagraph::refusedCharacters): it names the first of them, each with its code point, as the tip may not be able
// to draw them either.
QString unwritableCharactersText(const std::u32string &characters);
// Shows that tip over the window, when there is one; nothing for no characters. Not under the engine lock.
void tellUnwritableCharacters(const std::u32string &characters);
