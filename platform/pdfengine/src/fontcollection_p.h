#pragma once

#include "enginecontext.h"

#include <cstddef>

namespace vyxengine {

// Whether data is a font collection ('ttcf', a .ttc or .otc file): faces that share tables, each found through its
// own table directory. MuPDF can neither write with such a face nor embed one face of it.
bool isFontCollection(const unsigned char *data, size_t size);

// The face at index of the collection in data as a font file of its own: its table directory and the tables it
// lists, copied out. A new buffer the caller owns; null when data has no such face or one of its tables lies outside
// data. May throw (out of memory).
fz_buffer *collectionFace(fz_context *ctx, const unsigned char *data, size_t size, int index);

} // namespace vyxengine
