/*
 * Forwards the drawing calls made on one MuPDF device to another, so that a filter need only
 * replace the calls it wants to change. Each forwarder looks up the target stored in the device
 * record and calls MuPDF's public fz_ function on it rather than the target's function pointer,
 * which lets MuPDF handle functions the target leaves unset and keep the target's own nesting of
 * clips, masks and groups. The forwarders hold no state of their own; the target pointer must
 * therefore stay valid while calls arrive. A separate helper copies single glyphs into a new text
 * object for filters that rebuild text.
 */
#include "passdevice_p.h"

namespace vyxengine {

namespace {

void passFillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                  const float *color, float alpha, fz_color_params params)
{
    fz_fill_text(ctx, passTarget(dev), text, ctm, cs, color, alpha, params);
}

void passStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    fz_stroke_text(ctx, passTarget(dev), text, stroke, ctm, cs, color, alpha, params);
}

// Opens a clip that stays on the target until the matching passPopClip. A filter that swallows a
// clip call must swallow its pop as well, or the target's nesting goes wrong.
void passClipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_text(ctx, passTarget(dev), text, ctm, scissor);
}

void passClipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_text(ctx, passTarget(dev), text, stroke, ctm, scissor);
}

// Invisible text paints nothing, but a target that extracts or writes text still needs it, so it
// is forwarded like the rest.
void passIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    fz_ignore_text(ctx, passTarget(dev), text, ctm);
}

void passFillPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_colorspace *cs,
                  const float *color, float alpha, fz_color_params params)
{
    fz_fill_path(ctx, passTarget(dev), path, evenOdd, ctm, cs, color, alpha, params);
}

void passStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    fz_stroke_path(ctx, passTarget(dev), path, stroke, ctm, cs, color, alpha, params);
}

void passClipPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_path(ctx, passTarget(dev), path, evenOdd, ctm, scissor);
}

void passClipStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_path(ctx, passTarget(dev), path, stroke, ctm, scissor);
}

void passFillShade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha, fz_color_params params)
{
    fz_fill_shade(ctx, passTarget(dev), shade, ctm, alpha, params);
}

void passFillImage(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params params)
{
    fz_fill_image(ctx, passTarget(dev), image, ctm, alpha, params);
}

void passFillImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params params)
{
    fz_fill_image_mask(ctx, passTarget(dev), image, ctm, cs, color, alpha, params);
}

void passClipImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_image_mask(ctx, passTarget(dev), image, ctm, scissor);
}

void passPopClip(fz_context *ctx, fz_device *dev)
{
    fz_pop_clip(ctx, passTarget(dev));
}

// What is drawn from here to passEndMask defines the mask; after that the mask acts as a clip,
// which passPopClip ends.
void passBeginMask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *cs, const float *bc,
                   fz_color_params params)
{
    fz_begin_mask(ctx, passTarget(dev), area, luminosity, cs, bc, params);
}

void passEndMask(fz_context *ctx, fz_device *dev)
{
    fz_end_mask(ctx, passTarget(dev));
}

void passBeginGroup(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs, int isolated, int knockout,
                    int blendmode, float alpha)
{
    fz_begin_group(ctx, passTarget(dev), area, cs, isolated, knockout, blendmode, alpha);
}

void passEndGroup(fz_context *ctx, fz_device *dev)
{
    fz_end_group(ctx, passTarget(dev));
}

int passBeginTile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                  int id)
{
    // The result must go back to the caller: nonzero means the target already has this tile cached
    // and its contents need not be drawn. fz_begin_tile would lose both that answer and the id.
    return fz_begin_tile_id(ctx, passTarget(dev), area, view, xstep, ystep, ctm, id);
}

void passEndTile(fz_context *ctx, fz_device *dev)
{
    fz_end_tile(ctx, passTarget(dev));
}

void passRenderFlags(fz_context *ctx, fz_device *dev, int set, int clear)
{
    fz_render_flags(ctx, passTarget(dev), set, clear);
}

void passDefaultColorspaces(fz_context *ctx, fz_device *dev, fz_default_colorspaces *colorspaces)
{
    fz_set_default_colorspaces(ctx, passTarget(dev), colorspaces);
}

void passBeginLayer(fz_context *ctx, fz_device *dev, const char *name)
{
    fz_begin_layer(ctx, passTarget(dev), name);
}

void passEndLayer(fz_context *ctx, fz_device *dev)
{
    fz_end_layer(ctx, passTarget(dev));
}

} // namespace

fz_device *newPassDevice(fz_context *ctx, size_t size, fz_device *target)
{
    // The record comes zeroed. If this throws, nothing has been made yet that needs freeing, and
    // the assignments below cannot throw.
    fz_device *dev = fz_new_device_of_size(ctx, int(size));
    // The cast relies on super being the first member, and the write on size covering a whole
    // PassDevice.
    reinterpret_cast<PassDevice *>(dev)->target = target;
    // Copied once: code drawing to this device reads its hints, not the target's, and hints
    // changed on the target later do not show here.
    dev->hints = target->hints;
    // A function left null makes MuPDF skip that call silently. Close and drop stay null here, so
    // closing or dropping this device does not reach the target, which its owner must close
    // itself. Filters overwrite entries after this function returns, as newPdfImageDevice does
    // with fill_image.
    dev->fill_path = passFillPath;
    dev->stroke_path = passStrokePath;
    dev->clip_path = passClipPath;
    dev->clip_stroke_path = passClipStrokePath;
    dev->fill_text = passFillText;
    dev->stroke_text = passStrokeText;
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
    return dev;
}

// Valid just for records that begin with a PassDevice; the cast checks nothing.
fz_device *passTarget(fz_device *dev)
{
    return reinterpret_cast<PassDevice *>(dev)->target;
}

void appendGlyph(fz_context *ctx, fz_text *out, const fz_text_span *span, const fz_text_item &item)
{
    fz_matrix trm = span->trm;
    // A span shares one matrix for scale and slant, while positions are kept per item. With a span
    // matrix of 12 0 0 12 and an item at x 100, y 700, the glyph gets 12 0 0 12 100 700.
    trm.e = item.x;
    trm.f = item.y;
    // Glyph and character codes go over unchanged, including a -1 in either, which MuPDF uses
    // where glyphs and characters do not match one to one.
    fz_show_glyph(ctx, out, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                  fz_bidi_direction(span->markup_dir), fz_text_language(span->language));
}

} // namespace vyxengine
