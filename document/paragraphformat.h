#pragma once

#include "annotrecord/textproperty.h"

class IParagraph;

// The character format at a character of an engine paragraph (and the alignment there); the empty record for no
// paragraph. The caller holds the engine lock.
TextProperty paragraphTextProperty(IParagraph *paragraph, int index);

// The script (TextProperty::NoScript, SuperScript or SubScript) that every character of first .. last - 1 has;
// NoScript where they differ. An empty range reads the caret position's character. A script toggle clears the
// script where this answers it and sets it otherwise. The caller holds the engine lock.
int paragraphRangeScript(IParagraph *paragraph, int first, int last);
