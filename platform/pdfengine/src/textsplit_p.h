#pragma once

#include "enginecontext.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace vyxengine {

// A device that hands everything on to target, filled and stroked text in pieces of a few words. Recording a page
// into a display list through it gives every piece its own box, so drawing one band of the page touches only the
// glyphs in that band, not every glyph of a text object that runs down the whole page (which producers often write).
// The drawing is the same: glyphs are painted one by one either way. Owned by the caller (fz_drop_device), target
// stays the caller's. Throws as MuPDF calls do.
fz_device *newTextSplitDevice(fz_context *ctx, fz_device *target);

struct DropSet;

// A device that hands everything on to target but the glyphs and bars of drop: a page drawn through it shows the
// page without the paragraphs changed since it was written. toPage maps the device's space to page space (where
// drop is). Owned by the caller (fz_drop_device); target and drop stay the caller's and must outlive it.
fz_device *newGlyphDropDevice(fz_context *ctx, fz_device *target, const DropSet *drop, fz_matrix toPage);

} // namespace vyxengine
