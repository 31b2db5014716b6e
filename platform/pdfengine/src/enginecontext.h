#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace vyxengine {

// The one MuPDF context of the process; null before VYX_Init and after VYX_UnInit.
fz_context *context();

} // namespace vyxengine
