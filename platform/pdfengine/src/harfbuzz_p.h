#pragma once

#include <hb.h>

#include <memory>

namespace vyxengine {

// Owners of the HarfBuzz objects the engine makes for shaping and subsetting.
struct HbDrop
{
    void operator()(hb_blob_t *blob) const { hb_blob_destroy(blob); }
    void operator()(hb_face_t *face) const { hb_face_destroy(face); }
    void operator()(hb_font_t *font) const { hb_font_destroy(font); }
    void operator()(hb_buffer_t *buffer) const { hb_buffer_destroy(buffer); }
};
template <typename T>
using HbPtr = std::unique_ptr<T, HbDrop>;

} // namespace vyxengine
