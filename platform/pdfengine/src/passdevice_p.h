#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace vyxengine {

// The engine's filter devices start from this one: every call goes on to target (not owned) as it came, through
// MuPDF's device calls, and a filter sets its own functions over the calls it changes. A filter's record begins
// with a PassDevice.
struct PassDevice
{
    fz_device super;
    fz_device *target;
};

// A new device of size bytes (at least a PassDevice) over target, with target's hints and every call passed on.
// Owned by the caller (fz_drop_device). Throws.
fz_device *newPassDevice(fz_context *ctx, size_t size, fz_device *target);

// The target of a device made by newPassDevice.
fz_device *passTarget(fz_device *dev);

// Appends glyph item of span to out, as it is. Throws.
void appendGlyph(fz_context *ctx, fz_text *out, const fz_text_span *span, const fz_text_item &item);

} // namespace vyxengine
