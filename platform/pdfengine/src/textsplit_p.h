#pragma once

#include "enginecontext.h"

namespace vyxengine {

// A device that hands everything on to target, filled and stroked text in pieces of a few words. Recording a page
// into a display list through it gives every piece its own box, so drawing one band of the page touches only the
// glyphs in that band, not every glyph of a text object that runs down the whole page (which producers often write).
// The drawing is the same: glyphs are painted one by one either way. Owned by the caller (fz_drop_device), target
// stays the caller's. Throws as MuPDF calls do.
fz_device *newTextSplitDevice(fz_context *ctx, fz_device *target);

} // namespace vyxengine
