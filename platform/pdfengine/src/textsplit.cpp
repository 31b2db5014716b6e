#include "textsplit_p.h"

#include "paragraph_p.h"

#include <cmath>

namespace vyxengine {

namespace {

// Glyphs per piece: a piece is a word or a few, so its box is small even where a whole page is one text object.
constexpr int kPieceGlyphs = 32;

struct SplitDevice
{
    fz_device super;
    fz_device *target;
};

fz_device *targetOf(fz_device *dev)
{
    return reinterpret_cast<SplitDevice *>(dev)->target;
}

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
                if (piece && (count == kPieceGlyphs || jump)) {
                    out(piece);
                    fz_drop_text(ctx, piece);
                    piece = nullptr;
                    count = 0;
                }
                if (!piece)
                    piece = fz_new_text(ctx);
                fz_matrix trm = span->trm;
                trm.e = item.x;
                trm.f = item.y;
                fz_show_glyph(ctx, piece, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                              fz_bidi_direction(span->markup_dir), fz_text_language(span->language));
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
    fz_device *target = targetOf(dev);
    if (!splitText(ctx, text, [&](fz_text *piece) { fz_fill_text(ctx, target, piece, ctm, cs, color, alpha, params); }))
        fz_fill_text(ctx, target, text, ctm, cs, color, alpha, params);
}

void splitStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    fz_device *target = targetOf(dev);
    if (!splitText(ctx, text, [&](fz_text *piece) {
            fz_stroke_text(ctx, target, piece, stroke, ctm, cs, color, alpha, params);
        }))
        fz_stroke_text(ctx, target, text, stroke, ctm, cs, color, alpha, params);
}

// Everything else goes on unchanged. Clipping text stays whole: one clip, not the union of several.
void passClipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_text(ctx, targetOf(dev), text, ctm, scissor);
}

void passClipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_text(ctx, targetOf(dev), text, stroke, ctm, scissor);
}

void passIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    fz_ignore_text(ctx, targetOf(dev), text, ctm);
}

void passFillPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm,
                  fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    fz_fill_path(ctx, targetOf(dev), path, evenOdd, ctm, cs, color, alpha, params);
}

void passStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                    fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    fz_stroke_path(ctx, targetOf(dev), path, stroke, ctm, cs, color, alpha, params);
}

void passClipPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_path(ctx, targetOf(dev), path, evenOdd, ctm, scissor);
}

void passClipStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_path(ctx, targetOf(dev), path, stroke, ctm, scissor);
}

void passFillShade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha,
                   fz_color_params params)
{
    fz_fill_shade(ctx, targetOf(dev), shade, ctm, alpha, params);
}

void passFillImage(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha,
                   fz_color_params params)
{
    fz_fill_image(ctx, targetOf(dev), image, ctm, alpha, params);
}

void passFillImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params params)
{
    fz_fill_image_mask(ctx, targetOf(dev), image, ctm, cs, color, alpha, params);
}

void passClipImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_image_mask(ctx, targetOf(dev), image, ctm, scissor);
}

void passPopClip(fz_context *ctx, fz_device *dev)
{
    fz_pop_clip(ctx, targetOf(dev));
}

void passBeginMask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *cs, const float *bc,
                   fz_color_params params)
{
    fz_begin_mask(ctx, targetOf(dev), area, luminosity, cs, bc, params);
}

void passEndMask(fz_context *ctx, fz_device *dev)
{
    fz_end_mask(ctx, targetOf(dev));
}

void passBeginGroup(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs, int isolated, int knockout,
                    int blendmode, float alpha)
{
    fz_begin_group(ctx, targetOf(dev), area, cs, isolated, knockout, blendmode, alpha);
}

void passEndGroup(fz_context *ctx, fz_device *dev)
{
    fz_end_group(ctx, targetOf(dev));
}

int passBeginTile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                  int id)
{
    return fz_begin_tile_id(ctx, targetOf(dev), area, view, xstep, ystep, ctm, id);
}

void passEndTile(fz_context *ctx, fz_device *dev)
{
    fz_end_tile(ctx, targetOf(dev));
}

void passRenderFlags(fz_context *ctx, fz_device *dev, int set, int clear)
{
    fz_render_flags(ctx, targetOf(dev), set, clear);
}

void passDefaultColorspaces(fz_context *ctx, fz_device *dev, fz_default_colorspaces *colorspaces)
{
    fz_set_default_colorspaces(ctx, targetOf(dev), colorspaces);
}

void passBeginLayer(fz_context *ctx, fz_device *dev, const char *name)
{
    fz_begin_layer(ctx, targetOf(dev), name);
}

void passEndLayer(fz_context *ctx, fz_device *dev)
{
    fz_end_layer(ctx, targetOf(dev));
}

// The drop device: a split device whose target also gets only the glyphs that stay.
struct DropDevice
{
    SplitDevice base;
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
    auto dropped = [&](const fz_text_item &item) {
        const fz_point p = fz_transform_point_xy(item.x, item.y, toPage);
        return d->drop->grid.contains(item.ucs >= 0 ? item.ucs : 0xFFFD, p.x, p.y);
    };
    bool any = false;
    for (const fz_text_span *span = text->head; span && !any; span = span->next) {
        for (int i = 0; i < span->len && !any; ++i)
            any = dropped(span->items[i]);
    }
    if (!any)
        return nullptr;
    fz_text *kept = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span *span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item &item = span->items[i];
                if (dropped(item))
                    continue;
                fz_matrix trm = span->trm;
                trm.e = item.x;
                trm.f = item.y;
                fz_show_glyph(ctx, kept, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                              fz_bidi_direction(span->markup_dir), fz_text_language(span->language));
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
                 [&](const fz_text *t) { fz_fill_text(ctx, targetOf(dev), t, ctm, cs, color, alpha, params); });
}

void dropStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    withKeptText(ctx, dev, text, ctm, false, [&](const fz_text *t) {
        fz_stroke_text(ctx, targetOf(dev), t, stroke, ctm, cs, color, alpha, params);
    });
}

void dropClipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    withKeptText(ctx, dev, text, ctm, true,
                 [&](const fz_text *t) { fz_clip_text(ctx, targetOf(dev), t, ctm, scissor); });
}

void dropClipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    withKeptText(ctx, dev, text, ctm, true,
                 [&](const fz_text *t) { fz_clip_stroke_text(ctx, targetOf(dev), t, stroke, ctm, scissor); });
}

void dropIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    withKeptText(ctx, dev, text, ctm, false, [&](const fz_text *t) { fz_ignore_text(ctx, targetOf(dev), t, ctm); });
}

// Bars are one-pixel image masks stretched over their rectangle.
void dropFillImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params params)
{
    const DropDevice *d = dropOf(dev);
    if (image->w == 1 && image->h == 1 &&
        d->drop->isBar(fz_transform_rect(fz_transform_rect(fz_unit_rect, ctm), d->toPage)))
        return;
    fz_fill_image_mask(ctx, targetOf(dev), image, ctm, cs, color, alpha, params);
}

void setPassFunctions(fz_device *dev)
{
    dev->fill_path = passFillPath;
    dev->stroke_path = passStrokePath;
    dev->clip_path = passClipPath;
    dev->clip_stroke_path = passClipStrokePath;
    dev->fill_text = splitFillText;
    dev->stroke_text = splitStrokeText;
    dev->clip_text = passClipText;
    dev->clip_stroke_text = passClipStrokeText;
    dev->ignore_text = passIgnoreText;
    dev->fill_shade = passFillShade;
    dev->fill_image = passFillImage;
    dev->fill_image_mask = passFillImageMask;
    dev->clip_image_mask = passClipImageMask;
    dev->pop_clip = passPopClip;
    dev->begin_mask = passBeginMask;
    dev->end_mask = passEndMask;
    dev->begin_group = passBeginGroup;
    dev->end_group = passEndGroup;
    dev->begin_tile = passBeginTile;
    dev->end_tile = passEndTile;
    dev->render_flags = passRenderFlags;
    dev->set_default_colorspaces = passDefaultColorspaces;
    dev->begin_layer = passBeginLayer;
    dev->end_layer = passEndLayer;
}

} // namespace

fz_device *newTextSplitDevice(fz_context *ctx, fz_device *target)
{
    SplitDevice *dev = fz_new_derived_device(ctx, SplitDevice);
    dev->target = target;
    dev->super.hints = target->hints;
    setPassFunctions(&dev->super);
    return &dev->super;
}

fz_device *newGlyphDropDevice(fz_context *ctx, fz_device *target, const DropSet *drop, fz_matrix toPage)
{
    DropDevice *dev = fz_new_derived_device(ctx, DropDevice);
    dev->base.target = target;
    dev->drop = drop;
    dev->toPage = toPage;
    fz_device *super = &dev->base.super;
    super->hints = target->hints;
    setPassFunctions(super);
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
