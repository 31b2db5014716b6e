/*
 * Passes drawing calls on to a target device and, on the way, notes in the caller's list the
 * glyphs that a plain upright rewrite would not reproduce, with their horizontal stretch. Text
 * calls go through noteText before they reach the target unchanged. Clip calls push boxes onto a
 * stack whose top noteText reads, and pops take them off again, so pushes and pops must arrive
 * paired and in drawing order. Clip boxes stay in the space ctm leads to, while noted positions
 * are carried on through toPage.
 */
#include "lookdevice_p.h"

#include "passdevice_p.h"

#include <cmath>

namespace vyxengine {

namespace {

// A clip in force, MuPDF's page space: the box it keeps to, and whether it is that box exactly.
struct Clip
{
    fz_rect box;
    // Once false it stays false for every clip nested inside, until this one is popped.
    bool exact;
};

struct LookDevice
{
    // Must stay the first member: lookOf casts the fz_device pointer straight to LookDevice.
    PassDevice base;
    fz_matrix toPage;
    // The caller's list; it is not freed here and must outlive the drawing.
    std::vector<GlyphLook> *looks;
    std::vector<Clip> *clips; // on the heap: the device is plain memory
};

LookDevice *lookOf(fz_device *dev)
{
    return reinterpret_cast<LookDevice *>(dev);
}

// Gathers the distinct x and y values of a path, at most two of each. Corners (0,0), (100,0),
// (100,50), (0,50) leave xs {0,100}, ys {0,50} and 4 points; a third distinct value on either axis
// sets other.
struct RectWalk
{
    int points = 0;
    int moves = 0;
    bool curved = false;
    float xs[2] = {0, 0};
    float ys[2] = {0, 0};
    int nx = 0;
    int ny = 0;
    bool other = false;
    void add(float x, float y)
    {
        ++points;
        const auto note = [this](float *vs, int &n, float v) {
            for (int i = 0; i < n; ++i) {
                if (std::fabs(vs[i] - v) < 0.01f)
                    return;
            }
            if (n == 2)
                other = true;
            else
                vs[n++] = v;
        };
        note(xs, nx, x);
        note(ys, ny, y);
    }
};

void rectMoveTo(fz_context *, void *arg, float x, float y)
{
    RectWalk *w = static_cast<RectWalk *>(arg);
    ++w->moves;
    w->add(x, y);
}

void rectLineTo(fz_context *, void *arg, float x, float y)
{
    static_cast<RectWalk *>(arg)->add(x, y);
}

// The end point is not added, since a single curve already rules the path out.
void rectCurveTo(fz_context *, void *arg, float, float, float, float, float, float)
{
    static_cast<RectWalk *>(arg)->curved = true;
}

void rectClose(fz_context *, void *) {}

// For the null entries fz_walk_path falls back on the first four, so a rectangle operator arrives
// as a move, three lines and a close.
const fz_path_walker kRectWalker = {rectMoveTo, rectLineTo, rectCurveTo, rectClose, nullptr, nullptr, nullptr, nullptr};

// Whether path drawn through ctm is one upright rectangle there: clipping to it keeps to its box exactly.
bool isUprightRect(fz_context *ctx, const fz_path *path, fz_matrix ctm)
{
    // The tolerance grows with the matrix's scale: at scale 2 it is 2e-6. The walked points are
    // untransformed, so ctm itself has to keep the axes, either straight or by a quarter turn.
    const float e = 1e-6f * fz_matrix_expansion(ctm);
    const bool straight = std::fabs(ctm.b) <= e && std::fabs(ctm.c) <= e;
    const bool quarter = std::fabs(ctm.a) <= e && std::fabs(ctm.d) <= e;
    if (!straight && !quarter)
        return false;
    RectWalk w;
    fz_walk_path(ctx, path, &kRectWalker, &w);
    // Five points leave room for a line drawn back to the starting corner before the close.
    return w.moves == 1 && !w.curved && !w.other && w.points <= 5;
}

void pushClip(LookDevice *d, fz_rect box, bool exact)
{
    // A reference into the vector: the new Clip is complete before push_back can move the storage,
    // so it must not be used after that.
    const Clip &now = d->clips->back();
    d->clips->push_back({fz_intersect_rect(now.box, box), now.exact && exact});
}

// Notes the glyphs of text that cannot be written again as they look.
void noteText(fz_context *ctx, LookDevice *d, const fz_text *text, fz_matrix ctm, bool invisible, bool clipping)
{
    const Clip &clip = d->clips->back();
    const fz_matrix toPage = fz_concat(ctm, d->toPage);
    for (const fz_text_span *span = text->head; span; span = span->next) {
        const fz_matrix m = fz_concat(span->trm, toPage);
        // The sign tests below are written as !(a > 0) so that NaN counts as wrong too. The 1%
        // allowed for b and c is roughly 0.6 degrees of turn.
        const float a = m.a, b = m.b, c = m.c, dd = m.d;
        // Upright, neither mirrored nor flipped nor slanted, as a glyph written again is; scaled across or not.
        const bool wrong = clipping || span->wmode != 0 || !(a > 0.0f) || !(dd > 0.0f) || std::fabs(b) > 0.01f * a ||
                           std::fabs(c) > 0.01f * dd;
        // With a = 12 and d = 10 this is 1.2, and the whole span gets noted. A wrong span takes 1
        // because its d may be zero or negative.
        const float hscale = wrong ? 1.0f : a / dd;
        const bool scaled = std::fabs(hscale - 1.0f) > 0.001f;
        // Invisible text paints nothing a clip could cut, so only its placement and stretch count.
        const bool clipped = !wrong && !invisible && !fz_is_infinite_rect(clip.box);
        if (!wrong && !clipped && !scaled)
            continue;
        // Leaves toPage out, to be in the same units as the clip box.
        const float size = fz_matrix_expansion(span->trm) * fz_matrix_expansion(ctm);
        const float ascender = fz_font_ascender(ctx, span->font);
        const float descender = fz_font_descender(ctx, span->font);
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item &item = span->items[i];
            bool cut = wrong;
            if (!cut && clipped) {
                // Cut by a clip that is no box, or standing out of the box: a glyph's room (its advance, ascender
                // to descender) may by a little, as set text's does without its ink.
                fz_matrix trm = span->trm;
                // The span's matrix holds only the shape shared by its glyphs; each item brings
                // its own origin.
                trm.e = item.x;
                trm.f = item.y;
                // An item without a glyph has a negative gid and gets a room of no width.
                const float advance = item.gid >= 0 ? fz_advance_glyph(ctx, span->font, item.gid, 0) : 0.0f;
                const fz_rect room =
                    fz_transform_rect(fz_make_rect(0, descender, advance, ascender), fz_concat(trm, ctm));
                // At size 12 the slack is 1.8: against a box starting at x = 100, a room starting
                // at 98.5 passes and one at 98 is cut.
                const float slack = 0.15f * size;
                cut = !clip.exact || room.x0 < clip.box.x0 - slack || room.x1 > clip.box.x1 + slack ||
                      room.y0 < clip.box.y0 - slack || room.y1 > clip.box.y1 + slack;
            }
            if (cut || scaled)
                d->looks->push_back({fz_transform_point(fz_make_point(item.x, item.y), toPage), cut, hscale});
        }
    }
}

void lookFillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                  const float *color, float alpha, fz_color_params params)
{
    noteText(ctx, lookOf(dev), text, ctm, false, false);
    fz_fill_text(ctx, passTarget(dev), text, ctm, cs, color, alpha, params);
}

void lookStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    noteText(ctx, lookOf(dev), text, ctm, false, false);
    fz_stroke_text(ctx, passTarget(dev), text, stroke, ctm, cs, color, alpha, params);
}

void lookIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    noteText(ctx, lookOf(dev), text, ctm, true, false);
    fz_ignore_text(ctx, passTarget(dev), text, ctm);
}

void lookClipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    LookDevice *d = lookOf(dev);
    noteText(ctx, d, text, ctm, false, true);
    // Letter shapes are no box, so visible text drawn under this clip is noted as cut wherever it
    // stands.
    pushClip(d, fz_bound_text(ctx, text, nullptr, ctm), false);
    fz_clip_text(ctx, passTarget(dev), text, ctm, scissor);
}

void lookClipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    LookDevice *d = lookOf(dev);
    noteText(ctx, d, text, ctm, false, true);
    pushClip(d, fz_bound_text(ctx, text, stroke, ctm), false);
    fz_clip_stroke_text(ctx, passTarget(dev), text, stroke, ctm, scissor);
}

void lookClipPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    LookDevice *d = lookOf(dev);
    pushClip(d, fz_bound_path(ctx, path, nullptr, ctm), isUprightRect(ctx, path, ctm));
    fz_clip_path(ctx, passTarget(dev), path, evenOdd, ctm, scissor);
}

void lookClipStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    LookDevice *d = lookOf(dev);
    pushClip(d, fz_bound_path(ctx, path, stroke, ctm), false);
    fz_clip_stroke_path(ctx, passTarget(dev), path, stroke, ctm, scissor);
}

void lookClipImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    LookDevice *d = lookOf(dev);
    // An image mask covers the unit square under ctm, but its samples decide what shows within.
    pushClip(d, fz_transform_rect(fz_unit_rect, ctm), false);
    fz_clip_image_mask(ctx, passTarget(dev), image, ctm, scissor);
}

// A soft mask is popped as a clip is; it cuts nothing to a box.
void lookBeginMask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *cs, const float *bc,
                   fz_color_params params)
{
    LookDevice *d = lookOf(dev);
    // The copy keeps the stack in step with the pop that ends the mask.
    d->clips->push_back(d->clips->back());
    fz_begin_mask(ctx, passTarget(dev), area, luminosity, cs, bc, params);
}

void lookPopClip(fz_context *ctx, fz_device *dev)
{
    LookDevice *d = lookOf(dev);
    // The bottom entry has to remain, as noteText and pushClip call back() without checking for an
    // empty stack.
    if (d->clips->size() > 1)
        d->clips->pop_back();
    fz_pop_clip(ctx, passTarget(dev));
}

void lookDrop(fz_context *, fz_device *dev)
{
    LookDevice *d = lookOf(dev);
    // No destructor runs for the device's plain memory, so the stack is deleted by hand.
    delete d->clips;
    d->clips = nullptr;
}

} // namespace

fz_device *newLookDevice(fz_context *ctx, fz_device *target, fz_matrix toPage, std::vector<GlyphLook> *looks)
{
    fz_device *dev = newPassDevice(ctx, sizeof(LookDevice), target);
    LookDevice *d = lookOf(dev);
    d->toPage = toPage;
    d->looks = looks;
    // The infinite box leaves the first real clip unchanged when intersected, and tells noteText
    // that no clip applies yet.
    d->clips = new std::vector<Clip>{Clip{fz_infinite_rect, true}};
    dev->drop_device = lookDrop;
    dev->fill_text = lookFillText;
    dev->stroke_text = lookStrokeText;
    dev->ignore_text = lookIgnoreText;
    dev->clip_text = lookClipText;
    dev->clip_stroke_text = lookClipStrokeText;
    dev->clip_path = lookClipPath;
    dev->clip_stroke_path = lookClipStrokePath;
    dev->clip_image_mask = lookClipImageMask;
    dev->begin_mask = lookBeginMask;
    dev->pop_clip = lookPopClip;
    return dev;
}

} // namespace vyxengine
