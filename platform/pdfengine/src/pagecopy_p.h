#pragma once

#include "holders.h"

namespace vyxengine {

// Copies a page's contents (streams, resources, boxes, rotation, annotations) from src, a page of another document,
// into the page dictionary dstPage of the map's document. Keys of dstPage other than /Type and /Parent are replaced.
// Annotations get their /P pointing to dstPage and their pop-up links kept among the copies. Throws (call inside
// fz_try).
void copyPageInto(fz_context *ctx, pdf_graft_map *map, pdf_obj *src, pdf_obj *dstPage);

// A new page dictionary in dst holding a copy of src; the caller drops it. Throws.
pdf_obj *newPageCopy(fz_context *ctx, pdf_graft_map *map, pdf_document *dst, pdf_obj *src);

} // namespace vyxengine
