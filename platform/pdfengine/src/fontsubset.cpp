/*
 * Cuts a font program down to the glyphs a text uses, with HarfBuzz's subsetter between two MuPDF
 * fonts. subsetFace takes the bytes of the face's buffer, tells the subsetter which glyph ids and
 * characters to keep, and loads the result as a new MuPDF font. Each step that cannot be done ends
 * in null, and the face passed in is left as it was.
 */
#include "fontsubset_p.h"
#include "harfbuzz_p.h"

extern "C" {
#include <mupdf/pdf.h>
}

#include <hb-subset.h>

#include <cstring>
#include <memory>

namespace vyxengine {

namespace {

struct DropInput
{
    void operator()(hb_subset_input_t *input) const { hb_subset_input_destroy(input); }
};

} // namespace

bool canSubset(fz_font *face)
{
    if (!face || !face->buffer || face->buffer->len < 4)
        return false;
    // Four bytes are known to be there. They must be the TrueType version 00 01 00 00, "OTTO" or
    // "true"; a collection starts with "ttcf" and is refused, which is why face index 0 is enough
    // in subsetFace.
    const unsigned char *d = face->buffer->data;
    return (d[0] == 0 && d[1] == 1 && d[2] == 0 && d[3] == 0) || !memcmp(d, "OTTO", 4) || !memcmp(d, "true", 4);
}

fz_font *subsetFace(fz_context *ctx, fz_font *face, const std::map<int, std::u32string> &glyphs)
{
    if (!canSubset(face) || glyphs.empty())
        return nullptr;
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, face->buffer, &data);
    if (!data || size == 0 || size > 0x7FFFFFFFu)
        return nullptr;
    // The blob points into the face's own buffer without copying it, so face must stay alive until
    // the HarfBuzz objects here are gone.
    HbPtr<hb_blob_t> blob(
        hb_blob_create(reinterpret_cast<const char *>(data), unsigned(size), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    HbPtr<hb_face_t> source(hb_face_create(blob.get(), 0));
    std::unique_ptr<hb_subset_input_t, DropInput> input(hb_subset_input_create_or_fail());
    if (!source || !input)
        return nullptr;
    const unsigned count = hb_face_get_glyph_count(source.get());
    // Both sets belong to input and go with it; they are not to be destroyed here.
    hb_set_t *keep = hb_subset_input_glyph_set(input.get());
    hb_set_t *unicodes = hb_subset_input_unicode_set(input.get());
    for (const auto &[gid, text] : glyphs) {
        if (gid < 0 || unsigned(gid) >= count)
            return nullptr; // not this face's glyphs: embedding it whole is the safe answer
        hb_set_add(keep, hb_codepoint_t(gid));
        for (const char32_t c : text)
            hb_set_add(unicodes, hb_codepoint_t(c));
    }
    // The text is written by glyph id, so the ids stay; a PDF reader shapes nothing, so the layout tables go.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_set_t *dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "morx", "kerx", "kern", "DSIG"})
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    HbPtr<hb_face_t> subset(hb_subset_or_fail(source.get(), input.get()));
    if (!subset)
        return nullptr;
    HbPtr<hb_blob_t> out(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char *bytes = hb_blob_get_data(out.get(), &length);
    if (!bytes || length == 0)
        return nullptr;
    fz_buffer *buffer = nullptr;
    fz_font *made = nullptr;
    fz_var(buffer);
    fz_var(made);
    fz_try(ctx)
    {
        // Copied, because the subsetter's bytes go with out when this method returns.
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes), length);
        made = fz_new_font_from_buffer(ctx, nullptr, buffer, 0, 0);
        // The copy must write as the face does, glyph for glyph (with the same ids it ends at the last one kept).
        if (made && (!pdf_font_writing_supported(made) || made->glyph_count <= glyphs.rbegin()->first)) {
            fz_drop_font(ctx, made);
            made = nullptr;
        }
    }
    // The font holds its own reference to the buffer, so this one is dropped on success too.
    fz_always(ctx) fz_drop_buffer(ctx, buffer);
    fz_catch(ctx)
    {
        logCaughtIn(ctx, "subset font");
        made = nullptr;
    }
    return made;
}

} // namespace vyxengine
