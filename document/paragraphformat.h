#pragma once

#include "annotrecord/textproperty.h"

class IParagraph;

// The character format at a character of an engine paragraph (and the alignment there); the empty record for no
// paragraph. The caller holds the engine lock.
TextProperty paragraphTextProperty(IParagraph *paragraph, int index);
