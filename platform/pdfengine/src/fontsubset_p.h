#pragma once

#include "enginecontext.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <map>
#include <string>

namespace vyxengine {

// A copy of face holding only the glyphs of glyphs (and notdef) under their own glyph ids, its character map only
// for the characters they were typed for (a ligature's glyph for all its letters): a CID font written by glyph id embeds that instead of the whole font
// program, which for a CJK face is megabytes for each character typed. Null when the face's data cannot be cut down
// (no font program of its own, a format the subsetter refuses); the caller then embeds the face whole. Owned by the
// caller (fz_drop_font).
fz_font *subsetFace(fz_context *ctx, fz_font *face, const std::map<int, std::u32string> &glyphs);

// Whether the face is one the subsetter can cut down: a TrueType or OpenType font program of its own.
bool canSubset(fz_font *face);

} // namespace vyxengine
