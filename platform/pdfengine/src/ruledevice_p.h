#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <vector>

namespace vyxengine {

struct DecorationBar;

// A device over target (not owned) that passes every call on and notes, in page space through toPage, the
// vertical rules each path draws (a table's cell borders): each straight stroked segment that runs up or down,
// widened by half the line width, and each filled shape that is a thin upright bar. With bars given it notes too
// the decoration bars that the paragraphs write (one-sample image masks stretched over a flat rectangle).
// Owned by the caller (fz_drop_device). Throws.
fz_device *newRuleDevice(fz_context *ctx, fz_device *target, fz_matrix toPage, std::vector<fz_rect> *rules,
                         std::vector<DecorationBar> *bars = nullptr);

} // namespace vyxengine
