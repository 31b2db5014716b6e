#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace vyxengine {

// The one MuPDF context of the process; null before VYX_Init and after VYX_UnInit.
fz_context *context();

// Writes "where: <MuPDF's caught message>" into the engine log. Call it inside fz_catch.
void logCaught(const char *where);

} // namespace vyxengine
