#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <vector>

namespace vyxengine {

// How a glyph is drawn, where that is not as a paragraph writes text by default: its origin (page space), whether a
// paragraph written again could not show it so (fixed), and else its horizontal scaling (Tz, a squeezing
// transformation), which a paragraph writes again.
struct GlyphLook
{
    fz_point origin;
    bool fixed = false;
    float hscale = 1.0f;
};

// A device over target (not owned) that passes every call on and notes, through toPage, the looks of the glyphs
// that are drawn otherwise: fixed are those drawn with a text matrix that is not upright (turned, mirrored,
// slanted, upside down, a negative font size), written vertically, cut by a clip (visible text only), or clipping
// themselves. Owned by the caller (fz_drop_device). Throws.
fz_device *newLookDevice(fz_context *ctx, fz_device *target, fz_matrix toPage, std::vector<GlyphLook> *looks);

} // namespace vyxengine
