/*
 * Watches drawing calls on their way to a target device and collects the thin upright bars and
 * flat one-sample masks among them. Each fill or stroke has its path walked first, with a fresh
 * RuleWalk carrying state from one segment to the next, and is then forwarded unchanged. Stroked
 * segments are judged one at a time, filled subpaths by their bounding box once they end. Results
 * are appended to vectors the caller supplies, which must outlive the drawing.
 */
#include "ruledevice_p.h"

#include "paragraph_p.h"
#include "passdevice_p.h"

#include <algorithm>
#include <cmath>

namespace vyxengine {

namespace {

struct RuleWalk
{
    fz_matrix toPage;
    bool filled;
    float halfWidth;
    // Both in path space, whereas shape is in page space.
    fz_point start, at;
    fz_rect shape; // of the filled subpath so far
    bool curved;   // the subpath so far has a curve: no bar
    std::vector<fz_rect> *rules;
};

void noteRule(RuleWalk *w, fz_rect r)
{
    // The height needed grows with the width: a bar 0.3 wide must be 2 high, one 1.5 wide must be
    // 6 high.
    const float width = r.x1 - r.x0, height = r.y1 - r.y0;
    if (width <= 2.0f && height >= 2.0f && height >= 4.0f * width)
        w->rules->push_back(r);
}

void noteFilledShape(RuleWalk *w)
{
    if (w->filled && !w->curved && fz_is_valid_rect(w->shape))
        noteRule(w, w->shape);
    w->shape = fz_empty_rect;
    w->curved = false;
}

void ruleTo(RuleWalk *w, fz_point to)
{
    const fz_point a = fz_transform_point(w->at, w->toPage);
    const fz_point b = fz_transform_point(to, w->toPage);
    w->at = to;
    if (w->filled) {
        // Adding both ends brings in the subpath's first point, which ruleMoveTo only stores.
        w->shape = fz_include_point_in_rect(fz_include_point_in_rect(w->shape, a), b);
        return;
    }
    // A slight slant still counts: x from 10 to 10.4 with halfWidth 0.5 gives a bar from 9.7 to
    // 10.7.
    if (std::fabs(a.x - b.x) <= 0.5f) {
        const float x = (a.x + b.x) / 2;
        noteRule(w, fz_make_rect(x - w->halfWidth, std::min(a.y, b.y), x + w->halfWidth, std::max(a.y, b.y)));
    }
}

void ruleMoveTo(fz_context *, void *arg, float x, float y)
{
    RuleWalk *w = static_cast<RuleWalk *>(arg);
    // A new subpath ends the one before, so its shape is judged before the state is reused.
    noteFilledShape(w);
    w->start = w->at = fz_make_point(x, y);
}

void ruleLineTo(fz_context *, void *arg, float x, float y)
{
    ruleTo(static_cast<RuleWalk *>(arg), fz_make_point(x, y));
}

void ruleCurveTo(fz_context *, void *arg, float, float, float, float, float x3, float y3)
{
    RuleWalk *w = static_cast<RuleWalk *>(arg);
    w->curved = true;
    // A stroked line after the curve starts here and can still be a rule.
    w->at = fz_make_point(x3, y3);
}

void ruleClose(fz_context *, void *arg)
{
    RuleWalk *w = static_cast<RuleWalk *>(arg);
    // The closing edge is a segment like the others, and may itself be the upright one.
    ruleTo(w, w->start);
}

// For the null entries fz_walk_path falls back on the first four, so a rectangle arrives as a
// move, lines and a close.
const fz_path_walker kRuleWalker = {ruleMoveTo, ruleLineTo, ruleCurveTo, ruleClose, nullptr, nullptr, nullptr, nullptr};

struct RuleDevice
{
    // Must stay first: the callbacks cast the fz_device pointer to RuleDevice.
    PassDevice base;
    fz_matrix toPage;
    std::vector<fz_rect> *rules;
    std::vector<DecorationBar> *bars;
};

void walkRules(fz_context *ctx, fz_device *dev, const fz_path *path, fz_matrix ctm, const fz_stroke_state *stroke)
{
    RuleDevice *d = reinterpret_cast<RuleDevice *>(dev);
    const fz_matrix m = fz_concat(ctm, d->toPage);
    RuleWalk w = {};
    w.toPage = m;
    w.filled = !stroke;
    // Line width scales with the matrix: width 2 under a uniform scale of 1.5 gives 1.5 on each
    // side.
    w.halfWidth = stroke ? stroke->linewidth * fz_matrix_expansion(m) / 2 : 0.0f;
    w.shape = fz_empty_rect;
    w.rules = d->rules;
    fz_walk_path(ctx, path, &kRuleWalker, &w);
    // No move follows the last subpath, so it is judged here.
    noteFilledShape(&w);
}

void ruleFillPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_colorspace *cs,
                  const float *color, float alpha, fz_color_params params)
{
    walkRules(ctx, dev, path, ctm, nullptr);
    fz_fill_path(ctx, passTarget(dev), path, evenOdd, ctm, cs, color, alpha, params);
}

void ruleStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    walkRules(ctx, dev, path, ctm, stroke);
    fz_stroke_path(ctx, passTarget(dev), path, stroke, ctm, cs, color, alpha, params);
}

void ruleFillImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params params)
{
    RuleDevice *d = reinterpret_cast<RuleDevice *>(dev);
    const fz_rect r = fz_transform_rect(fz_transform_rect(fz_unit_rect, ctm), d->toPage);
    // A mask 1.5 high must be at least 3 wide; without a colorspace there is no color to convert.
    if (d->bars && image->w == 1 && image->h == 1 && cs && fz_is_valid_rect(r) && r.y1 - r.y0 <= 3.0f &&
        r.x1 - r.x0 >= 2.0f * (r.y1 - r.y0)) {
        float rgb[3] = {0, 0, 0};
        fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
        const auto byte = [](float v) { return quint32(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        // Packed as alpha, red, green, blue from the top byte: opaque red is 0xFFFF0000.
        d->bars->push_back({r, (byte(alpha) << 24) | (byte(rgb[0]) << 16) | (byte(rgb[1]) << 8) | byte(rgb[2])});
    }
    fz_fill_image_mask(ctx, passTarget(dev), image, ctm, cs, color, alpha, params);
}

} // namespace

fz_device *newRuleDevice(fz_context *ctx, fz_device *target, fz_matrix toPage, std::vector<fz_rect> *rules,
                         std::vector<DecorationBar> *bars)
{
    fz_device *dev = newPassDevice(ctx, sizeof(RuleDevice), target);
    RuleDevice *d = reinterpret_cast<RuleDevice *>(dev);
    d->toPage = toPage;
    d->rules = rules;
    d->bars = bars;
    dev->fill_path = ruleFillPath;
    dev->stroke_path = ruleStrokePath;
    dev->fill_image_mask = ruleFillImageMask;
    return dev;
}

} // namespace vyxengine
