#include "textsplit_p.h"

#include "paragraph_p.h"
#include "passdevice_p.h"

#include <cmath>

namespace vyxengine {

namespace {

// Glyphs per piece: a piece is a word or a few, so its box is small even where a whole page is one text object.
constexpr int kPieceGlyphs = 32;

// Calls out(piece) for each piece of text: runs of at most kPieceGlyphs glyphs that stay on one line (a glyph far
// from the one before it starts a new piece). Returns false, emitting nothing, when the text is small enough to go
// on whole. The pieces are new text objects, dropped here; out may throw.
template <typename Emit> bool splitText(fz_context *ctx, const fz_text *text, Emit out)
{
    int glyphs = 0;
    for (const fz_text_span *span = text->head; span; span = span->next)
        glyphs += span->len;
    if (glyphs <= kPieceGlyphs)
        return false;
    fz_text *piece = nullptr;
    fz_var(piece);
    fz_try(ctx)
    {
        int count = 0;
        float lastX = 0;
        float lastY = 0;
        for (const fz_text_span *span = text->head; span; span = span->next) {
            const float size = fz_matrix_expansion(span->trm);
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item &item = span->items[i];
                const bool jump = count > 0 && std::fabs(item.x - lastX) + std::fabs(item.y - lastY) > 4 * size;
                // A glyph's further characters (no glyph of their own: a ligature's letters) stay with it.
                if (piece && (count >= kPieceGlyphs || jump) && item.gid >= 0) {
                    out(piece);
                    fz_drop_text(ctx, piece);
                    piece = nullptr;
                    count = 0;
                }
                if (!piece)
                    piece = fz_new_text(ctx);
                appendGlyph(ctx, piece, span, item);
                lastX = item.x;
                lastY = item.y;
                ++count;
            }
        }
        if (piece)
            out(piece);
    }
    fz_always(ctx)
        fz_drop_text(ctx, piece);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return true;
}

void splitFillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                   const float *color, float alpha, fz_color_params params)
{
    fz_device *target = passTarget(dev);
    if (!splitText(ctx, text, [&](fz_text *piece) { fz_fill_text(ctx, target, piece, ctm, cs, color, alpha, params); }))
        fz_fill_text(ctx, target, text, ctm, cs, color, alpha, params);
}

void splitStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    fz_device *target = passTarget(dev);
    if (!splitText(ctx, text, [&](fz_text *piece) {
            fz_stroke_text(ctx, target, piece, stroke, ctm, cs, color, alpha, params);
        }))
        fz_stroke_text(ctx, target, text, stroke, ctm, cs, color, alpha, params);
}

// The drop device: a split device whose target also gets only the glyphs that stay.
struct DropDevice
{
    PassDevice base;
    const DropSet *drop;
    fz_matrix toPage;
};

const DropDevice *dropOf(fz_device *dev)
{
    return reinterpret_cast<const DropDevice *>(dev);
}

// The glyphs of text that stay, as a new text object (the caller drops it); null when all stay. May throw.
fz_text *keptText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    const DropDevice *d = dropOf(dev);
    const fz_matrix toPage = fz_concat(ctm, d->toPage);
    // A glyph's further characters (items of no glyph, a ligature's letters after its first) go with it.
    bool glyphDropped = false;
    auto dropped = [&](const fz_text_item &item) {
        if (item.gid < 0)
            return glyphDropped;
        const fz_point p = fz_transform_point_xy(item.x, item.y, toPage);
        glyphDropped = d->drop->grid.contains(item.ucs >= 0 ? item.ucs : 0xFFFD, p.x, p.y);
        return glyphDropped;
    };
    bool any = false;
    for (const fz_text_span *span = text->head; span && !any; span = span->next) {
        for (int i = 0; i < span->len && !any; ++i)
            any = dropped(span->items[i]);
    }
    if (!any)
        return nullptr;
    fz_text *kept = fz_new_text(ctx);
    glyphDropped = false;
    fz_try(ctx)
    {
        for (const fz_text_span *span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item &item = span->items[i];
                if (dropped(item))
                    continue;
                appendGlyph(ctx, kept, span, item);
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, kept);
        fz_rethrow(ctx);
    }
    return kept;
}

// Calls draw with the text that stays; text of which nothing stays is not drawn, but a clip still clips (to
// nothing), so that the clip stack stays balanced.
template <typename Draw>
void withKeptText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, bool clip, Draw draw)
{
    fz_text *kept = keptText(ctx, dev, text, ctm);
    if (!kept) {
        draw(text);
        return;
    }
    fz_try(ctx)
    {
        if (kept->head || clip)
            draw(kept);
    }
    fz_always(ctx) fz_drop_text(ctx, kept);
    fz_catch(ctx) fz_rethrow(ctx);
}

void dropFillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                  const float *color, float alpha, fz_color_params params)
{
    withKeptText(ctx, dev, text, ctm, false,
                 [&](const fz_text *t) { fz_fill_text(ctx, passTarget(dev), t, ctm, cs, color, alpha, params); });
}

void dropStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    withKeptText(ctx, dev, text, ctm, false, [&](const fz_text *t) {
        fz_stroke_text(ctx, passTarget(dev), t, stroke, ctm, cs, color, alpha, params);
    });
}

void dropClipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    withKeptText(ctx, dev, text, ctm, true,
                 [&](const fz_text *t) { fz_clip_text(ctx, passTarget(dev), t, ctm, scissor); });
}

void dropClipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    withKeptText(ctx, dev, text, ctm, true,
                 [&](const fz_text *t) { fz_clip_stroke_text(ctx, passTarget(dev), t, stroke, ctm, scissor); });
}

void dropIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    withKeptText(ctx, dev, text, ctm, false, [&](const fz_text *t) { fz_ignore_text(ctx, passTarget(dev), t, ctm); });
}

// Bars are one-pixel image masks stretched over their rectangle.
void dropFillImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params params)
{
    const DropDevice *d = dropOf(dev);
    if (image->w == 1 && image->h == 1 &&
        d->drop->isBar(fz_transform_rect(fz_transform_rect(fz_unit_rect, ctm), d->toPage)))
        return;
    fz_fill_image_mask(ctx, passTarget(dev), image, ctm, cs, color, alpha, params);
}

} // namespace

fz_device *newTextSplitDevice(fz_context *ctx, fz_device *target)
{
    // Clipping text stays whole: one clip, not the union of several.
    fz_device *dev = newPassDevice(ctx, sizeof(PassDevice), target);
    dev->fill_text = splitFillText;
    dev->stroke_text = splitStrokeText;
    return dev;
}

fz_device *newGlyphDropDevice(fz_context *ctx, fz_device *target, const DropSet *drop, fz_matrix toPage)
{
    fz_device *super = newPassDevice(ctx, sizeof(DropDevice), target);
    auto *dev = reinterpret_cast<DropDevice *>(super);
    dev->drop = drop;
    dev->toPage = toPage;
    // The list it replays is split already.
    super->fill_text = dropFillText;
    super->stroke_text = dropStrokeText;
    super->clip_text = dropClipText;
    super->clip_stroke_text = dropClipStrokeText;
    super->ignore_text = dropIgnoreText;
    super->fill_image_mask = dropFillImageMask;
    return super;
}

} // namespace vyxengine
