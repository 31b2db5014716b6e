#include "docxfeed_p.h"

#include "pagetext_p.h"
#include "passdevice_p.h"

#include "pdfengine/jobdocument.h"
#include "pdfengine/vyxengine.h"

#include <QChar>
#include <QDateTime>
#include <QFile>
#include <QtMath>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vyxengine {

namespace {

// A picture waiting for the end of its page.
struct HeldPicture
{
    fz_image *image;
    fz_matrix ctm;
    float alpha;
    fz_color_params params;
};

// A text the page draws, held until the page ends, so that its lines can be read whole.
struct HeldText
{
    fz_text *text;
    fz_stroke_state *stroke; // null: filled
    fz_matrix ctm;
    fz_colorspace *colorspace;
    float color[FZ_MAX_COLORS];
    float alpha;
    fz_color_params params;
};

struct FeedDevice
{
    PassDevice base;
    DocxPictures *pictures;
    HeldPicture *held; // owned, with each picture in it
    int heldCount;
    int heldCapacity;
    HeldText *texts; // owned, with what each holds
    int textCount;
    int textCapacity;
    fz_display_list *art; // owned: what the page draws but its text and pictures
    fz_device *artDev;    // owned: records into art until the page ends
    fz_rect page;
};

void passHeldTexts(fz_context *ctx, fz_device *dev);
void dropHeldTexts(fz_context *ctx, FeedDevice *feed);

// ---- Pictures

// A JPEG goes over as it is only where its file alone shows what the page shows.
bool jpegAsItIs(fz_context *ctx, fz_image *image, fz_compressed_buffer *compressed)
{
    return compressed && compressed->params.type == FZ_IMAGE_JPEG && compressed->params.u.jpeg.color_transform == -1 &&
           !image->mask && !image->use_decode && !image->use_colorkey && !image->invert_cmyk_jpeg &&
           image->colorspace &&
           (fz_colorspace_is_rgb(ctx, image->colorspace) || fz_colorspace_is_gray(ctx, image->colorspace));
}

// The picture file for image: its own JPEG bytes, or a PNG of its pixels with its soft mask as the alpha. Throws.
fz_buffer *pictureOf(fz_context *ctx, fz_image *image, fz_color_params params, const char **type)
{
    fz_compressed_buffer *compressed = fz_compressed_image_buffer(ctx, image);
    if (jpegAsItIs(ctx, image, compressed)) {
        *type = "jpeg";
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, compressed->buffer, &data);
        return fz_new_buffer_from_copied_data(ctx, data, size);
    }
    *type = "png";
    fz_pixmap *color = nullptr;
    fz_pixmap *mask = nullptr;
    fz_pixmap *masked = nullptr;
    fz_buffer *png = nullptr;
    fz_var(color);
    fz_var(mask);
    fz_var(masked);
    fz_try(ctx)
    {
        color = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        if (image->mask && !color->alpha) {
            mask = fz_get_pixmap_from_image(ctx, image->mask, nullptr, nullptr, nullptr, nullptr);
            if (mask->w == color->w && mask->h == color->h && mask->n == 1)
                masked = fz_new_pixmap_from_color_and_mask(ctx, color, mask);
        }
        png = fz_new_buffer_from_pixmap_as_png(ctx, masked ? masked : color, params);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, masked);
        fz_drop_pixmap(ctx, mask);
        fz_drop_pixmap(ctx, color);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return png;
}

// A stencil mask paints its fill colour where it is set and nothing elsewhere: a PNG of that colour, clear where
// the mask paints nothing. Throws.
fz_buffer *stencilPictureOf(fz_context *ctx, fz_image *image, fz_colorspace *colorspace, const float *color,
                            fz_color_params params)
{
    float rgb[3] = {0, 0, 0};
    if (colorspace)
        fz_convert_color(ctx, colorspace, color, fz_device_rgb(ctx), rgb, nullptr, params);
    unsigned char bytes[3];
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<unsigned char>(qBound(0, qRound(rgb[i] * 255), 255));
    fz_pixmap *mask = nullptr;
    fz_pixmap *fill = nullptr;
    fz_pixmap *painted = nullptr;
    fz_buffer *png = nullptr;
    fz_var(mask);
    fz_var(fill);
    fz_var(painted);
    fz_try(ctx)
    {
        mask = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        if (mask->n != 1)
            fz_throw(ctx, FZ_ERROR_GENERIC, "stencil mask of %d components", mask->n);
        fill = fz_new_pixmap(ctx, fz_device_rgb(ctx), mask->w, mask->h, nullptr, 0);
        for (int y = 0; y < fill->h; ++y) {
            unsigned char *row = fill->samples + size_t(y) * fill->stride;
            for (int x = 0; x < fill->w; ++x)
                std::memcpy(row + 3 * x, bytes, 3);
        }
        painted = fz_new_pixmap_from_color_and_mask(ctx, fill, mask);
        png = fz_new_buffer_from_pixmap_as_png(ctx, painted, params);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, painted);
        fz_drop_pixmap(ctx, fill);
        fz_drop_pixmap(ctx, mask);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return png;
}

// The picture as the unit square through ctm shows it, in the writer's terms: its size before the turn, then
// flipped (across its middle), then turned clockwise about its middle. Device space runs downwards, so an angle
// from its x axis towards its y axis is clockwise; a skew is left out.
void placePicture(DocxPicture *picture, fz_matrix ctm)
{
    const double width = std::hypot(ctm.a, ctm.b);
    const double height = std::hypot(ctm.c, ctm.d);
    picture->size = QSizeF(width, height);
    if (width <= 0 || height <= 0)
        return;
    // The image's x axis runs along (a, b), its y axis along (c, d); mirrored when they are the other way round.
    double degrees = qRadiansToDegrees(std::atan2(double(ctm.b), double(ctm.a)));
    if (double(ctm.a) * ctm.d - double(ctm.b) * ctm.c < 0) {
        // Mirrored: a flip of either axis, with the turn that goes with it; the smaller turn reads as meant.
        const double flippedAcross = qRadiansToDegrees(std::atan2(-double(ctm.b), -double(ctm.a)));
        if (std::fabs(flippedAcross) <= 90.005) {
            picture->flipH = true;
            degrees = flippedAcross;
        } else {
            picture->flipV = true;
        }
    }
    qint64 rotation = qRound64(degrees * 100) * 600 % 21600000;
    if (rotation < 0)
        rotation += 21600000;
    picture->rotation = int(rotation);
}

void recordPicture(DocxPictures *pictures, fz_context *ctx, fz_buffer *bytes, const char *type, fz_matrix ctm)
{
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, bytes, &data);
    // The image is the unit square through ctm.
    DocxPicture picture;
    picture.data = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    picture.type = QByteArray(type);
    placePicture(&picture, ctm);
    pictures->push_back(picture);
}

// Takes picture over. Throws (picture then still the caller's).
void holdPicture(fz_context *ctx, FeedDevice *feed, fz_image *picture, fz_matrix ctm, float alpha,
                 fz_color_params params)
{
    if (feed->heldCount == feed->heldCapacity) {
        const int capacity = std::max(8, feed->heldCapacity * 2);
        feed->held = fz_realloc_array(ctx, feed->held, capacity, HeldPicture);
        feed->heldCapacity = capacity;
    }
    feed->held[feed->heldCount++] = {picture, ctm, alpha, params};
}

// The writer takes the data out of the image it is given (fz_buffer_extract), so each image handed over is a new
// one over a buffer of its own: an image that a page draws twice, or that the next page draws again, keeps its
// data. An image that cannot be made a picture is left out, as the writer leaves out kinds it does not know. make
// gives the picture file and its type; it only refers to the caller's values, so that a longjmp through it leaves
// nothing to destroy.
template <typename Make>
void feedPicture(fz_context *ctx, fz_device *dev, const Make &make, fz_matrix ctm, float alpha, fz_color_params params)
{
    auto *feed = reinterpret_cast<FeedDevice *>(dev);
    fz_buffer *bytes = nullptr;
    fz_image *picture = nullptr;
    const char *type = nullptr;
    fz_var(bytes);
    fz_var(picture);
    fz_var(type);
    fz_try(ctx)
    {
        bytes = make(&type);
        picture = fz_new_image_from_buffer(ctx, bytes);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, bytes);
        if (fz_caught(ctx) == FZ_ERROR_ABORT)
            fz_rethrow(ctx);
        VYX_LogPrint(QStringLiteral("job docx image left out: ") + QString::fromUtf8(fz_caught_message(ctx)));
        return;
    }
    recordPicture(feed->pictures, ctx, bytes, type, ctm);
    fz_drop_buffer(ctx, bytes);
    fz_try(ctx)
        holdPicture(ctx, feed, picture, ctm, alpha, params);
    fz_catch(ctx)
    {
        fz_drop_image(ctx, picture);
        fz_rethrow(ctx);
    }
}

void feedFillImage(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params params)
{
    feedPicture(
        ctx, dev, [&](const char **type) { return pictureOf(ctx, image, params, type); }, ctm, alpha, params);
}

void feedFillImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *colorspace,
                       const float *color, float alpha, fz_color_params params)
{
    feedPicture(
        ctx, dev,
        [&](const char **type) {
            *type = "png";
            return stencilPictureOf(ctx, image, colorspace, color, params);
        },
        ctm, alpha, params);
}

// ---- Drawings

// Whether a fill or stroke in colour paints white, which on the page shows nothing by itself (a page's background).
bool paintsWhite(fz_context *ctx, fz_colorspace *colorspace, const float *color, fz_color_params params)
{
    if (!colorspace)
        return false;
    float rgb[3] = {0, 0, 0};
    fz_convert_color(ctx, colorspace, color, fz_device_rgb(ctx), rgb, nullptr, params);
    return rgb[0] > 0.99f && rgb[1] > 0.99f && rgb[2] > 0.99f;
}

void inkFillPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm,
                 fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
    if (alpha > 0 && !paintsWhite(ctx, colorspace, color, params))
        fz_fill_path(ctx, passTarget(dev), path, evenOdd, ctm, colorspace, color, alpha, params);
}

void inkStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke, fz_matrix ctm,
                   fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
    if (alpha > 0 && !paintsWhite(ctx, colorspace, color, params))
        fz_stroke_path(ctx, passTarget(dev), path, stroke, ctm, colorspace, color, alpha, params);
}

// Where the page's drawings put ink, within their clips; white shapes alone (a background) put none. Throws.
fz_rect inkedArea(fz_context *ctx, fz_display_list *art)
{
    fz_rect inked = fz_empty_rect;
    fz_device *bbox = nullptr;
    fz_device *ink = nullptr;
    fz_var(bbox);
    fz_var(ink);
    fz_try(ctx)
    {
        bbox = fz_new_bbox_device(ctx, &inked);
        ink = newPassDevice(ctx, sizeof(PassDevice), bbox);
        ink->fill_path = inkFillPath;
        ink->stroke_path = inkStrokePath;
        fz_run_display_list(ctx, art, ink, fz_identity, fz_infinite_rect, nullptr);
        fz_close_device(ctx, ink);
        fz_close_device(ctx, bbox);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, ink);
        fz_drop_device(ctx, bbox);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return inked;
}

// Twice the page's resolution, and no side longer than this.
constexpr float kArtScale = 2;
constexpr float kArtMostPixels = 4096;

// The writer's library leaves out everything a page draws but text and pictures, so a page's drawings (shapes,
// rules, boxes, charts) go over as one picture of the area they ink, without the page's text, placed on the page
// where they are, behind the text. Throws.
// The part of pixmap that holds anything but clear pixels; empty when all are clear.
fz_irect paintedPart(fz_context *ctx, fz_pixmap *pixmap)
{
    const int n = fz_pixmap_components(ctx, pixmap); // the alpha last
    const int w = fz_pixmap_width(ctx, pixmap);
    const int h = fz_pixmap_height(ctx, pixmap);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
    const unsigned char *samples = fz_pixmap_samples(ctx, pixmap);
    int x0 = w;
    int y0 = h;
    int x1 = 0;
    int y1 = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char *row = samples + y * stride;
        for (int x = 0; x < w; ++x) {
            if (row[x * n + n - 1] == 0)
                continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y + 1);
        }
    }
    const int left = fz_pixmap_x(ctx, pixmap);
    const int top = fz_pixmap_y(ctx, pixmap);
    if (x0 >= x1 || y0 >= y1)
        return fz_empty_irect;
    return fz_irect{left + x0, top + y0, left + x1, top + y1};
}

// A PNG of art over area (device space through scale), clear where it paints nothing, cut to what it paints, and
// where that lies on the page (*shown); null when it paints nothing there. Throws.
fz_buffer *artPicture(fz_context *ctx, fz_display_list *art, fz_rect area, float scale, fz_rect *shown)
{
    const fz_irect pixels = fz_round_rect(fz_transform_rect(area, fz_scale(scale, scale)));
    if (pixels.x1 <= pixels.x0 || pixels.y1 <= pixels.y0)
        return nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_pixmap *part = nullptr;
    fz_device *draw = nullptr;
    fz_buffer *png = nullptr;
    fz_var(pixmap);
    fz_var(part);
    fz_var(draw);
    fz_var(png);
    fz_try(ctx)
    {
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), pixels, nullptr, 1);
        fz_clear_pixmap(ctx, pixmap);
        draw = fz_new_draw_device(ctx, fz_scale(scale, scale), pixmap);
        fz_run_display_list(ctx, art, draw, fz_identity, area, nullptr);
        fz_close_device(ctx, draw);
        // The bounds of a stroke reach as far as its sharpest corner might: the picture is what it paints.
        const fz_irect painted = paintedPart(ctx, pixmap);
        if (!fz_is_empty_irect(painted)) {
            part = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), painted, nullptr, 1);
            const int n = fz_pixmap_components(ctx, pixmap);
            const size_t rowBytes = size_t(painted.x1 - painted.x0) * size_t(n);
            for (int y = painted.y0; y < painted.y1; ++y)
                std::memcpy(part->samples + ptrdiff_t(y - painted.y0) * part->stride,
                            pixmap->samples + ptrdiff_t(y - pixels.y0) * pixmap->stride +
                                ptrdiff_t(painted.x0 - pixels.x0) * n,
                            rowBytes);
            png = fz_new_buffer_from_pixmap_as_png(ctx, part, fz_default_color_params);
            *shown = fz_make_rect(painted.x0 / scale, painted.y0 / scale, painted.x1 / scale, painted.y1 / scale);
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, draw);
        fz_drop_pixmap(ctx, part);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return png;
}

void feedArt(fz_context *ctx, fz_device *dev)
{
    auto *feed = reinterpret_cast<FeedDevice *>(dev);
    if (!feed->artDev)
        return;
    fz_close_device(ctx, feed->artDev);
    fz_drop_device(ctx, feed->artDev);
    feed->artDev = nullptr;
    const fz_rect inked = fz_intersect_rect(inkedArea(ctx, feed->art), feed->page);
    if (fz_is_empty_rect(inked))
        return;
    const float longest = std::max(inked.x1 - inked.x0, inked.y1 - inked.y0);
    const float scale = std::min(kArtScale, kArtMostPixels / longest);
    fz_rect shown = fz_empty_rect;
    fz_buffer *png = nullptr;
    fz_var(png);
    fz_try(ctx)
        png = artPicture(ctx, feed->art, inked, scale, &shown);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_ABORT)
            fz_rethrow(ctx);
        VYX_LogPrint(QStringLiteral("job docx drawings left out: ") + QString::fromUtf8(fz_caught_message(ctx)));
        return;
    }
    if (!png)
        return;
    const size_t before = feed->pictures->size();
    const fz_matrix ctm = fz_make_matrix(shown.x1 - shown.x0, 0, 0, shown.y1 - shown.y0, shown.x0, shown.y0);
    feedPicture(
        ctx, dev,
        [&](const char **type) {
            *type = "png";
            return png;
        },
        ctm, 1, fz_default_color_params);
    if (feed->pictures->size() > before) {
        DocxPicture &picture = feed->pictures->back();
        picture.behindText = true;
        picture.at = QPointF(shown.x0 - feed->page.x0, shown.y0 - feed->page.y0);
    }
}

// The page's drawings go on to the writer as they came and are recorded besides, but for text and pictures.
void feedFillPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm,
                  fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
    fz_fill_path(ctx, passTarget(dev), path, evenOdd, ctm, colorspace, color, alpha, params);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_fill_path(ctx, art, path, evenOdd, ctm, colorspace, color, alpha, params);
}

void feedStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
    fz_stroke_path(ctx, passTarget(dev), path, stroke, ctm, colorspace, color, alpha, params);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_stroke_path(ctx, art, path, stroke, ctm, colorspace, color, alpha, params);
}

void feedClipPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_path(ctx, passTarget(dev), path, evenOdd, ctm, scissor);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_clip_path(ctx, art, path, evenOdd, ctm, scissor);
}

void feedClipStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_path(ctx, passTarget(dev), path, stroke, ctm, scissor);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_clip_stroke_path(ctx, art, path, stroke, ctm, scissor);
}

void feedFillShade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha, fz_color_params params)
{
    fz_fill_shade(ctx, passTarget(dev), shade, ctm, alpha, params);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_fill_shade(ctx, art, shade, ctm, alpha, params);
}

void feedClipImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_image_mask(ctx, passTarget(dev), image, ctm, scissor);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_clip_image_mask(ctx, art, image, ctm, scissor);
}

void feedPopClip(fz_context *ctx, fz_device *dev)
{
    fz_pop_clip(ctx, passTarget(dev));
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_pop_clip(ctx, art);
}

void feedBeginMask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *colorspace,
                   const float *color, fz_color_params params)
{
    fz_begin_mask(ctx, passTarget(dev), area, luminosity, colorspace, color, params);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_begin_mask(ctx, art, area, luminosity, colorspace, color, params);
}

void feedEndMask(fz_context *ctx, fz_device *dev)
{
    fz_end_mask(ctx, passTarget(dev));
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_end_mask(ctx, art);
}

void feedBeginGroup(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *colorspace, int isolated,
                    int knockout, int blendmode, float alpha)
{
    fz_begin_group(ctx, passTarget(dev), area, colorspace, isolated, knockout, blendmode, alpha);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_begin_group(ctx, art, area, colorspace, isolated, knockout, blendmode, alpha);
}

void feedEndGroup(fz_context *ctx, fz_device *dev)
{
    fz_end_group(ctx, passTarget(dev));
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_end_group(ctx, art);
}

// The writer's answer counts (a tile it holds is not drawn again); the record gets each tile's content anyway.
int feedBeginTile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                  int id)
{
    const int cached = fz_begin_tile_id(ctx, passTarget(dev), area, view, xstep, ystep, ctm, id);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_begin_tile_id(ctx, art, area, view, xstep, ystep, ctm, 0);
    return cached;
}

void feedEndTile(fz_context *ctx, fz_device *dev)
{
    fz_end_tile(ctx, passTarget(dev));
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_end_tile(ctx, art);
}

void feedDefaultColorspaces(fz_context *ctx, fz_device *dev, fz_default_colorspaces *colorspaces)
{
    fz_set_default_colorspaces(ctx, passTarget(dev), colorspaces);
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_set_default_colorspaces(ctx, art, colorspaces);
}

// The writer's library loses all text that a page draws after a picture it was handed (a scan's recognised text,
// the text under a logo), so the page's pictures go over when the page ends, in their order, the picture of its
// drawings last. The writer puts a page's pictures after its text wherever they were drawn, so the file reads the
// same otherwise.
void feedClose(fz_context *ctx, fz_device *dev)
{
    passHeldTexts(ctx, dev);
    feedArt(ctx, dev);
    auto *feed = reinterpret_cast<FeedDevice *>(dev);
    for (int i = 0; i < feed->heldCount; ++i) {
        const HeldPicture &held = feed->held[i];
        fz_fill_image(ctx, passTarget(dev), held.image, held.ctm, held.alpha, held.params);
    }
}

void feedDrop(fz_context *ctx, fz_device *dev)
{
    auto *feed = reinterpret_cast<FeedDevice *>(dev);
    for (int i = 0; i < feed->heldCount; ++i)
        fz_drop_image(ctx, feed->held[i].image);
    fz_free(ctx, feed->held);
    dropHeldTexts(ctx, feed);
    fz_free(ctx, feed->texts);
    fz_drop_device(ctx, feed->artDev);
    fz_drop_display_list(ctx, feed->art);
}

// ---- Text

bool isDash(int ucs)
{
    return ucs == '-' || ucs == 0x2212;
}

// Whether next starts where item's glyph ends. The writer's library splits a span where a glyph is off by more than
// a hundredth of the font size; half that here, so that nothing it splits is taken as joined. Throws.
bool joined(fz_context *ctx, const fz_text_span *span, const fz_text_item &item, const fz_text_item &next)
{
    const float advance = item.gid >= 0 ? fz_advance_glyph(ctx, span->font, item.gid, 0) : 0;
    const float dx = next.x - (item.x + advance * span->trm.a);
    const float dy = next.y - (item.y + advance * span->trm.b);
    const float tolerance = 0.005f * std::sqrt(std::fabs(span->trm.a * span->trm.d - span->trm.b * span->trm.c));
    return std::fabs(dx) <= tolerance && std::fabs(dy) <= tolerance;
}

// A hyphen or minus that the writer's library takes as a span of its own: joined to neither neighbour. Throws.
bool loneDash(fz_context *ctx, const fz_text_span *span, int i)
{
    const fz_text_item &item = span->items[i];
    if (span->wmode || item.gid < 0 || !isDash(item.ucs))
        return false;
    return (i == 0 || !joined(ctx, span, span->items[i - 1], item)) &&
           (i + 1 == span->len || !joined(ctx, span, item, span->items[i + 1]));
}

bool hasLoneDash(fz_context *ctx, const fz_text *text)
{
    for (const fz_text_span *span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            if (loneDash(ctx, span, i))
                return true;
        }
    }
    return false;
}

// A glyph that stands for several letters (a ligature) comes as its first letter and the others after it, of no
// width, where the glyph starts. The writer's library gives the first letter the glyph's whole width, finds the next
// letter back at the start and the glyph after it a glyph's width on, and writes a space there ("fi rstly"): the
// letters after the first go where the glyph ends.
bool hasExtraLetters(const fz_text *text)
{
    for (const fz_text_span *span = text->head; span; span = span->next) {
        if (span->wmode)
            continue;
        for (int i = 1; i < span->len; ++i) {
            if (span->items[i].gid < 0 && span->items[i - 1].gid >= 0)
                return true;
        }
    }
    return false;
}

// Returns text itself, kept, when no glyph stands for several letters. Throws.
fz_text *lettersAfterGlyphs(fz_context *ctx, const fz_text *text)
{
    if (!hasExtraLetters(text))
        return fz_keep_text(ctx, text);
    fz_text *out = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span *span = text->head; span; span = span->next) {
            float endX = 0;
            float endY = 0;
            bool afterGlyph = false;
            for (int i = 0; i < span->len; ++i) {
                fz_text_item item = span->items[i];
                if (item.gid >= 0) {
                    const float advance = fz_advance_glyph(ctx, span->font, item.gid, span->wmode);
                    endX = item.x + advance * span->trm.a;
                    endY = item.y + advance * span->trm.b;
                    afterGlyph = true;
                } else if (afterGlyph && !span->wmode) {
                    item.x = endX;
                    item.y = endY;
                }
                appendGlyph(ctx, out, span, item);
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// The writer drops the dash that ends a line it joins to the next line, and a span that this leaves empty crashes
// it. A zero-width space where a lone dash ends keeps its span from ending in the dash and shows nothing. Returns
// text itself, kept, when it holds no lone dash. Throws.
fz_text *spacedDashes(fz_context *ctx, const fz_text *text)
{
    if (!hasLoneDash(ctx, text))
        return fz_keep_text(ctx, text);
    fz_text *out = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span *span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item &item = span->items[i];
                appendGlyph(ctx, out, span, item);
                if (loneDash(ctx, span, i)) {
                    const float advance = fz_advance_glyph(ctx, span->font, item.gid, 0);
                    const fz_text_item space = {item.x + advance * span->trm.a, item.y + advance * span->trm.b,
                                                fz_encode_character(ctx, span->font, 0x200B), 0x200B};
                    appendGlyph(ctx, out, span, space);
                }
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// A glyph of a page's text as the writer's library is to place it: where it starts along its baseline and its
// width there, the baseline's place across, all in device space; where it reads in its line.
struct Placed
{
    int text = 0;
    const fz_text_span *span = nullptr;
    int item = 0;
    int drawn = 0; // the order the page draws it in
    int direction = 0;
    fz_point dir{1, 0};
    float start = 0;
    float width = 0;
    float across = 0;
    float size = 0;
    char32_t ucs = 0;
    int line = -1;
    int rank = 0;
    float shift = 0; // along the baseline, device space
};

bool holdsRightToLeft(const std::vector<Placed> &glyphs)
{
    return std::any_of(glyphs.begin(), glyphs.end(), [](const Placed &g) { return isRightToLeftLetter(g.ucs); });
}

// Every glyph of texts (drawn through ctms) that runs along a baseline. Throws.
std::vector<Placed> placedGlyphs(fz_context *ctx, fz_text *const *texts, const fz_matrix *ctms, int count)
{
    std::vector<Placed> glyphs;
    for (int t = 0; t < count; ++t) {
        for (const fz_text_span *span = texts[t]->head; span; span = span->next) {
            if (span->wmode)
                continue;
            const fz_matrix m = fz_concat(span->trm, ctms[t]);
            const float scale = std::hypot(m.a, m.b);
            if (!(scale > 0))
                continue;
            const fz_point dir{m.a / scale, m.b / scale};
            const int direction = qRound(std::atan2(dir.y, dir.x) * 100);
            const float size = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item &item = span->items[i];
                const fz_point at = fz_transform_point_xy(item.x, item.y, ctms[t]);
                Placed g;
                g.text = t;
                g.span = span;
                g.item = i;
                g.drawn = int(glyphs.size());
                g.direction = direction;
                g.dir = dir;
                g.start = at.x * dir.x + at.y * dir.y;
                g.width = item.gid >= 0 ? fz_advance_glyph(ctx, span->font, item.gid, 0) * scale : 0;
                g.across = at.y * dir.x - at.x * dir.y;
                g.size = size;
                g.ucs = char32_t(item.ucs);
                glyphs.push_back(g);
            }
        }
    }
    return glyphs;
}

// The lines of the page: glyphs on one baseline (of one direction) that follow each other closer than a letter's
// size, whichever text or span they come in. Each glyph gets its line; returns the count of lines.
int groupInLines(std::vector<Placed> *glyphs)
{
    std::vector<int> order(glyphs->size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::vector<Placed> &g = *glyphs;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (g[size_t(a)].direction != g[size_t(b)].direction)
            return g[size_t(a)].direction < g[size_t(b)].direction;
        return g[size_t(a)].across < g[size_t(b)].across;
    });
    int lines = 0;
    for (size_t from = 0; from < order.size();) {
        // One baseline: a small rise (a scaled font, rounding) stays on it.
        size_t to = from + 1;
        while (to < order.size() && g[size_t(order[to])].direction == g[size_t(order[from])].direction
               && g[size_t(order[to])].across - g[size_t(order[to - 1])].across
                      <= 0.2f * std::min(g[size_t(order[to])].size, g[size_t(order[to - 1])].size))
            ++to;
        std::stable_sort(order.begin() + qsizetype(from), order.begin() + qsizetype(to),
                         [&](int a, int b) { return g[size_t(a)].start < g[size_t(b)].start; });
        float end = 0;
        for (size_t k = from; k < to; ++k) {
            Placed &glyph = g[size_t(order[k])];
            // Columns and table cells on one baseline are lines of their own. A line drawn in pieces has them
            // touch: pieces apart (table cells set close) stay apart.
            const bool sameSpan = k > from && g[size_t(order[k - 1])].span == glyph.span
                                  && g[size_t(order[k - 1])].text == glyph.text;
            if (k == from || glyph.start - end > (sameSpan ? glyph.size : 0.1f * glyph.size))
                ++lines;
            glyph.line = lines - 1;
            end = k == from ? glyph.start + glyph.width : std::max(end, glyph.start + glyph.width);
        }
        from = to;
    }
    return lines;
}

// Puts the glyphs of one line (line, in the order drawn) in reading order, as the page's text reads them, and moves
// each along the baseline so that they run on from the left in that order with the gaps they had, over the stretch
// the line held. Sets each glyph's rank and shift.
void lineInReadingOrder(std::vector<Placed> *glyphs, const std::vector<int> &line)
{
    std::vector<Placed> &g = *glyphs;
    const int n = int(line.size());
    std::vector<PageText::Char> letters;
    std::vector<float> along;
    for (int k = 0; k < n; ++k) {
        const Placed &glyph = g[size_t(line[size_t(k)])];
        // A letter without width (a ligature's later letters) goes with its glyph.
        letters.push_back(PageText::Char{glyph.ucs, k, fz_rect{glyph.start, 0, glyph.start + glyph.width, 1}});
        along.push_back(glyph.start + glyph.width / 2);
    }
    const auto start = [&](int k) { return g[size_t(line[size_t(k)])].start; };
    const auto width = [&](int k) { return g[size_t(line[size_t(k)])].width; };
    // Neighbours on the page, from the left, and the gap before each.
    std::vector<int> byPlace(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        byPlace[size_t(k)] = k;
    std::stable_sort(byPlace.begin(), byPlace.end(), [&](int a, int b) { return along[size_t(a)] < along[size_t(b)]; });
    std::vector<int> place(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        place[size_t(byPlace[size_t(k)])] = k;
    const auto gapBetween = [&](int left, int right) { return std::max(0.0f, start(right) - (start(left) + width(left))); };
    const auto gapLeftOf = [&](int i) {
        return place[size_t(i)] > 0 ? gapBetween(byPlace[size_t(place[size_t(i)] - 1)], i) : 0.0f;
    };
    const auto gapRightOf = [&](int i) {
        return place[size_t(i)] + 1 < n ? gapBetween(i, byPlace[size_t(place[size_t(i)] + 1)]) : 0.0f;
    };
    toReadingOrder(&letters, along);
    float pen = start(byPlace.front());
    int before = -1;
    int rank = 0;
    for (const PageText::Char &letter : letters) {
        const int i = letter.line;
        if (before >= 0 && width(i) > 0) {
            // Letters side by side keep the gap between them; where the reading jumps across the line, the gap
            // after the one before or before this one, whichever is wider.
            if (place[size_t(i)] == place[size_t(before)] + 1)
                pen += gapBetween(before, i);
            else if (place[size_t(i)] + 1 == place[size_t(before)])
                pen += gapBetween(i, before);
            else
                pen += std::max(std::max(gapLeftOf(before), gapRightOf(before)), std::max(gapLeftOf(i), gapRightOf(i)));
        }
        Placed &glyph = g[size_t(line[size_t(i)])];
        glyph.shift = pen - glyph.start;
        glyph.rank = rank++;
        pen += width(i);
        if (width(i) > 0)
            before = i;
    }
}

// The writer's library reads a line's letters in the order they stand from the left, which for right-to-left text
// is the reverse of its reading order; and it makes its lines by position, across the texts and spans a page draws
// them in. Each line of texts (drawn through ctms) that holds right-to-left letters goes over in reading order, its
// glyphs placed so that reading on from the left gives it: each text that holds such a line is replaced by one in
// which they are (the old one dropped). Other texts stay as they are. Throws.
void linesInReadingOrder(fz_context *ctx, fz_text **texts, const fz_matrix *ctms, int count)
{
    std::vector<Placed> glyphs = placedGlyphs(ctx, texts, ctms, count);
    if (!holdsRightToLeft(glyphs))
        return;
    const int lineCount = groupInLines(&glyphs);
    std::vector<std::vector<int>> lines(static_cast<size_t>(lineCount));
    for (const Placed &glyph : glyphs)
        lines[size_t(glyph.line)].push_back(glyph.drawn);
    std::vector<bool> changed(size_t(count), false);
    for (const std::vector<int> &line : lines) {
        std::vector<Placed> members;
        for (int i : line)
            members.push_back(glyphs[size_t(i)]);
        if (!holdsRightToLeft(members)) {
            for (int i : line)
                glyphs[size_t(i)].rank = glyphs[size_t(i)].drawn;
            continue;
        }
        lineInReadingOrder(&glyphs, line);
        for (int i : line)
            changed[size_t(glyphs[size_t(i)].text)] = true;
    }
    // Each glyph's record by its place in its text.
    size_t next = 0;
    for (int t = 0; t < count; ++t) {
        const size_t first = next;
        while (next < glyphs.size() && glyphs[next].text == t)
            ++next;
        if (!changed[size_t(t)])
            continue;
        fz_text *out = fz_new_text(ctx);
        fz_try(ctx)
        {
            size_t at = first;
            const fz_matrix toText = fz_invert_matrix(ctms[t]);
            for (const fz_text_span *span = texts[t]->head; span; span = span->next) {
                std::vector<const Placed *> own;
                while (at < next && glyphs[at].span == span)
                    own.push_back(&glyphs[at++]);
                if (own.empty()) {
                    for (int i = 0; i < span->len; ++i)
                        appendGlyph(ctx, out, span, span->items[i]);
                    continue;
                }
                // A span may reach over several lines: line by line, as they come in it, each in reading order.
                std::vector<int> firstOfLine(static_cast<size_t>(lineCount), -1);
                for (size_t k = 0; k < own.size(); ++k)
                    if (firstOfLine[size_t(own[k]->line)] < 0)
                        firstOfLine[size_t(own[k]->line)] = int(k);
                std::stable_sort(own.begin(), own.end(), [&](const Placed *a, const Placed *b) {
                    if (a->line != b->line)
                        return firstOfLine[size_t(a->line)] < firstOfLine[size_t(b->line)];
                    return a->rank < b->rank;
                });
                for (const Placed *glyph : own) {
                    fz_text_item item = span->items[glyph->item];
                    const fz_point by =
                        fz_transform_vector(fz_point{glyph->shift * glyph->dir.x, glyph->shift * glyph->dir.y}, toText);
                    item.x += by.x;
                    item.y += by.y;
                    appendGlyph(ctx, out, span, item);
                }
            }
        }
        fz_catch(ctx)
        {
            fz_drop_text(ctx, out);
            fz_rethrow(ctx);
        }
        fz_drop_text(ctx, texts[t]);
        texts[t] = out;
    }
}

bool holdsSymbolCodes(fz_context *ctx, const fz_text *text)
{
    for (const fz_text_span *span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item &item = span->items[i];
            if (item.ucs >= 0 && readableSymbol(ctx, span->font, item.gid, char32_t(item.ucs)) != char32_t(item.ucs))
                return true;
        }
    }
    return false;
}

// A symbol font's codes as the characters they stand for, as the page's text reads them. Returns text itself, kept,
// when it holds none. Throws.
fz_text *symbolsRead(fz_context *ctx, const fz_text *text)
{
    if (!holdsSymbolCodes(ctx, text))
        return fz_keep_text(ctx, text);
    fz_text *out = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span *span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                fz_text_item item = span->items[i];
                if (item.ucs >= 0)
                    item.ucs = int(readableSymbol(ctx, span->font, item.gid, char32_t(item.ucs)));
                appendGlyph(ctx, out, span, item);
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// The texts as the writer is to see them, in place (each text given up for its replacement): symbol codes read,
// each ligature's letters together, right-to-left lines in reading order, then the lone dashes spaced. Throws.
void textsForWriter(fz_context *ctx, fz_text **texts, const fz_matrix *ctms, int count)
{
    for (int i = 0; i < count; ++i) {
        fz_text *read = symbolsRead(ctx, texts[i]);
        fz_drop_text(ctx, texts[i]);
        texts[i] = read;
        fz_text *letters = lettersAfterGlyphs(ctx, texts[i]);
        fz_drop_text(ctx, texts[i]);
        texts[i] = letters;
    }
    linesInReadingOrder(ctx, texts, ctms, count);
    for (int i = 0; i < count; ++i) {
        fz_text *fed = spacedDashes(ctx, texts[i]);
        fz_drop_text(ctx, texts[i]);
        texts[i] = fed;
    }
}

// Takes nothing over: keeps what it holds. Throws.
void holdText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
              fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
    auto *feed = reinterpret_cast<FeedDevice *>(dev);
    if (feed->textCount == feed->textCapacity) {
        const int capacity = std::max(16, feed->textCapacity * 2);
        feed->texts = fz_realloc_array(ctx, feed->texts, capacity, HeldText);
        feed->textCapacity = capacity;
    }
    HeldText held{fz_keep_text(ctx, text), fz_keep_stroke_state(ctx, stroke), ctm,
                  fz_keep_colorspace(ctx, colorspace), {}, alpha, params};
    const int n = colorspace ? std::min(fz_colorspace_n(ctx, colorspace), int(FZ_MAX_COLORS)) : 0;
    for (int i = 0; i < n; ++i)
        held.color[i] = color[i];
    feed->texts[feed->textCount++] = held;
}

void dropHeldTexts(fz_context *ctx, FeedDevice *feed)
{
    for (int i = 0; i < feed->textCount; ++i) {
        fz_drop_text(ctx, feed->texts[i].text);
        fz_drop_stroke_state(ctx, feed->texts[i].stroke);
        fz_drop_colorspace(ctx, feed->texts[i].colorspace);
    }
    feed->textCount = 0;
}

// Hands the held texts on, as the writer is to see them, in the order they were drawn. Throws.
void passHeldTexts(fz_context *ctx, fz_device *dev)
{
    auto *feed = reinterpret_cast<FeedDevice *>(dev);
    const int count = feed->textCount;
    if (count == 0)
        return;
    fz_text **texts = nullptr;
    fz_matrix *ctms = nullptr;
    fz_var(texts);
    fz_var(ctms);
    fz_try(ctx)
    {
        texts = fz_malloc_array(ctx, count, fz_text *);
        ctms = fz_malloc_array(ctx, count, fz_matrix);
        for (int i = 0; i < count; ++i) {
            texts[i] = fz_keep_text(ctx, feed->texts[i].text);
            ctms[i] = feed->texts[i].ctm;
        }
        textsForWriter(ctx, texts, ctms, count);
        for (int i = 0; i < count; ++i) {
            const HeldText &held = feed->texts[i];
            if (held.stroke)
                fz_stroke_text(ctx, passTarget(dev), texts[i], held.stroke, held.ctm, held.colorspace, held.color,
                               held.alpha, held.params);
            else
                fz_fill_text(ctx, passTarget(dev), texts[i], held.ctm, held.colorspace, held.color, held.alpha,
                             held.params);
        }
    }
    fz_always(ctx)
    {
        for (int i = 0; texts && i < count; ++i)
            fz_drop_text(ctx, texts[i]);
        fz_free(ctx, texts);
        fz_free(ctx, ctms);
        dropHeldTexts(ctx, feed);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Hands forward one text as the writer is to see it. The function object only refers to the caller's values, so
// that a longjmp through it leaves nothing to destroy.
template <typename Forward> void forwardText(fz_context *ctx, const fz_text *text, fz_matrix ctm, const Forward &forward)
{
    fz_text *fed = fz_keep_text(ctx, text);
    fz_try(ctx)
    {
        textsForWriter(ctx, &fed, &ctm, 1);
        forward(fed);
    }
    fz_always(ctx)
        fz_drop_text(ctx, fed);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

void feedFillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *colorspace,
                  const float *color, float alpha, fz_color_params params)
{
    holdText(ctx, dev, text, nullptr, ctm, colorspace, color, alpha, params);
}

void feedStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
    holdText(ctx, dev, text, stroke, ctm, colorspace, color, alpha, params);
}

// A clip stays where it comes among the calls: the texts before it go first.
void feedClipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    passHeldTexts(ctx, dev);
    forwardText(ctx, text, ctm, [&](fz_text *fed) { fz_clip_text(ctx, passTarget(dev), fed, ctm, scissor); });
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_clip_text(ctx, art, text, ctm, scissor);
}

void feedClipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    passHeldTexts(ctx, dev);
    forwardText(ctx, text, ctm,
                [&](fz_text *fed) { fz_clip_stroke_text(ctx, passTarget(dev), fed, stroke, ctm, scissor); });
    if (fz_device *art = reinterpret_cast<FeedDevice *>(dev)->artDev)
        fz_clip_stroke_text(ctx, art, text, stroke, ctm, scissor);
}

// Invisible text is most often the recognised text over a scan, and what a reader of the document reads; the writer
// leaves out text it is told to ignore, so it goes over as black text.
void feedIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    const float black = 0;
    holdText(ctx, dev, text, nullptr, ctm, fz_device_gray(ctx), &black, 1, fz_default_color_params);
}

// ---- Page boundaries

// Draws text upright at the top left of a page of the writer's own. Throws.
void writeMarkerPage(fz_context *ctx, fz_document_writer *writer, const QByteArray &text)
{
    constexpr float size = 10;
    const fz_rect bounds = {0, 0, 72 + float(text.size()) * size, 3 * size};
    fz_font *font = nullptr;
    fz_text *shown = nullptr;
    fz_var(font);
    fz_var(shown);
    fz_try(ctx)
    {
        fz_device *dev = fz_begin_page(ctx, writer, bounds);
        font = fz_new_base14_font(ctx, "Helvetica");
        shown = fz_new_text(ctx);
        // Device space runs downwards; the glyphs stand upright.
        fz_show_string(ctx, shown, font, fz_pre_scale(fz_translate(size, 2 * size), size, -size), text.constData(), 0,
                       0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        const float black = 0;
        fz_fill_text(ctx, dev, shown, fz_identity, fz_device_gray(ctx), &black, 1, fz_default_color_params);
        fz_end_page(ctx, writer);
    }
    fz_always(ctx)
    {
        fz_drop_text(ctx, shown);
        fz_drop_font(ctx, font);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// ---- The written file

// extract, MuPDF's docx library, numbers its pictures from 11 (the template keeps the lower numbers): the n-th
// picture handed over is "rId<10+n>", stored as "media/image<10+n>.<type>".
constexpr int kFirstPictureNumber = 11;

bool readEntry(fz_context *ctx, fz_archive *archive, int index, QList<JobZipEntry> *entries)
{
    fz_buffer *buffer = nullptr;
    const char *name = nullptr;
    fz_var(buffer);
    fz_var(name);
    fz_try(ctx)
    {
        name = fz_list_archive_entry(ctx, archive, index);
        if (!name)
            fz_throw(ctx, FZ_ERROR_GENERIC, "zip entry %d has no name", index);
        buffer = fz_read_archive_entry(ctx, archive, name);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        VYX_LogPrint(QStringLiteral("job docx read: ") + QString::fromUtf8(fz_caught_message(ctx)));
        return false;
    }
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    entries->append({QString::fromUtf8(name), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), true});
    fz_drop_buffer(ctx, buffer);
    return true;
}

bool readZip(fz_context *ctx, const QByteArray &path, QList<JobZipEntry> *entries)
{
    fz_archive *archive = nullptr;
    int count = 0;
    fz_var(archive);
    fz_var(count);
    fz_try(ctx)
    {
        archive = fz_open_zip_archive(ctx, path.constData());
        count = fz_count_archive_entries(ctx, archive);
    }
    fz_catch(ctx)
    {
        fz_drop_archive(ctx, archive);
        VYX_LogPrint(QStringLiteral("job docx open: ") + QString::fromUtf8(fz_caught_message(ctx)));
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        ok = readEntry(ctx, archive, i, entries);
    fz_drop_archive(ctx, archive);
    return ok;
}

JobZipEntry *entryNamed(QList<JobZipEntry> &entries, const QString &name)
{
    for (JobZipEntry &entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// The values of every attribute that starts with prefix (up to its closing quote).
QSet<QByteArray> valuesAfter(const QByteArray &xml, const QByteArray &prefix)
{
    QSet<QByteArray> values;
    for (qsizetype at = xml.indexOf(prefix); at >= 0; at = xml.indexOf(prefix, at)) {
        at += prefix.size();
        const qsizetype end = xml.indexOf('"', at);
        if (end < 0)
            break;
        values.insert(xml.mid(at, end - at));
        at = end;
    }
    return values;
}

QByteArray pictureNumber(size_t index)
{
    return QByteArray::number(kFirstPictureNumber + qsizetype(index));
}

QByteArray relationOf(const QByteArray &number, const QByteArray &type)
{
    return "<Relationship Id=\"rId" + number +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
           "Target=\"media/image" +
           number + '.' + type + "\"/>";
}

// Each picture the writer kept is where the numbering puts it.
bool numberedAsExpected(const QByteArray &relations, const DocxPictures &pictures)
{
    const QSet<QByteArray> held = valuesAfter(relations, " Id=\"");
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QByteArray number = pictureNumber(i);
        if (held.contains("rId" + number) && !relations.contains(relationOf(number, pictures[i].type)))
            return false;
    }
    return true;
}

// The relations, file types and files of the pictures that document refers to and relations lacks. False when the
// relations or the file types cannot be read.
bool addMissingPictures(const QByteArray &document, QByteArray *relations, QByteArray *types,
                        const DocxPictures &pictures, QList<JobZipEntry> *media)
{
    const qsizetype end = relations->lastIndexOf("</Relationships>");
    const qsizetype typesStart = types->indexOf("<Types");
    const qsizetype typesOpen = typesStart < 0 ? -1 : types->indexOf('>', typesStart);
    if (end < 0 || typesOpen < 0)
        return false;
    const QSet<QByteArray> used = valuesAfter(document, "r:embed=\"");
    const QSet<QByteArray> held = valuesAfter(*relations, " Id=\"");
    QByteArray added;
    QSet<QByteArray> addedTypes;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QByteArray number = pictureNumber(i);
        if (held.contains("rId" + number) || !used.contains("rId" + number))
            continue;
        added += relationOf(number, pictures[i].type);
        media->append({QStringLiteral("word/media/image%1.%2")
                           .arg(QString::fromLatin1(number), QString::fromLatin1(pictures[i].type)),
                       pictures[i].data, false});
        addedTypes.insert(pictures[i].type);
    }
    relations->insert(end, added);
    for (const QByteArray &type : std::as_const(addedTypes)) {
        if (!types->contains("Extension=\"" + type + '"'))
            types->insert(typesOpen + 1, "<Default Extension=\"" + type + "\" ContentType=\"image/" + type + "\"/>");
    }
    return true;
}

// The shape's turn and flips, as attributes of its transform; none for a picture drawn upright.
QByteArray turnOf(const DocxPicture &picture)
{
    QByteArray turn;
    if (picture.rotation != 0)
        turn += " rot=\"" + QByteArray::number(picture.rotation) + '"';
    if (picture.flipH)
        turn += " flipH=\"1\"";
    if (picture.flipV)
        turn += " flipV=\"1\"";
    return turn;
}

// A turned picture's frame in the line is its extent; the room its turned corners take beyond it on each side goes
// in the effect extent, so that the line makes room for them. Never less than the extent (readers refuse negative
// values). None for a picture that is not turned.
QByteArray turnedExtent(const DocxPicture &picture)
{
    if (picture.rotation == 0)
        return QByteArray();
    const double radians = qDegreesToRadians(picture.rotation / 60000.0);
    const double cosine = std::fabs(std::cos(radians));
    const double sine = std::fabs(std::sin(radians));
    const double width = picture.size.width();
    const double height = picture.size.height();
    const auto beyond = [](double turned, double upright) {
        return QByteArray::number(qMax<qint64>(0, qRound64((turned - upright) / 2 * 12700)));
    };
    const QByteArray across = beyond(width * cosine + height * sine, width);
    const QByteArray down = beyond(width * sine + height * cosine, height);
    return "<wp:effectExtent l=\"" + across + "\" t=\"" + down + "\" r=\"" + across + "\" b=\"" + down + "\"/>";
}

// The start of a drawing that lies behind the text at the picture's place on the page, where the text's flow leaves
// it, up to its extent.
QByteArray anchorOf(const DocxPicture &picture)
{
    const auto emu = [](double points) { return QByteArray::number(qRound64(points * 12700)); };
    return "<wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\"0\" "
           "behindDoc=\"1\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
           "<wp:positionH relativeFrom=\"page\"><wp:posOffset>" +
           emu(picture.at.x()) + "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" +
           emu(picture.at.y()) + "</wp:posOffset></wp:positionV>";
}

// Each picture's drawing gets the size the picture has on the page (wp:extent, which a drawing must have, and the
// shape's own extent), in EMU: 12,700 to the point, and its turn and flips; a picture behind the text becomes a
// drawing anchored at its place on the page.
void sizePictures(QByteArray *document, const DocxPictures &pictures)
{
    static const QByteArray embed = "r:embed=\"rId";
    QByteArray out;
    qsizetype copied = 0;
    for (qsizetype at = document->indexOf(embed); at >= 0; at = document->indexOf(embed, at + 1)) {
        const qsizetype numberAt = at + embed.size();
        bool ok = false;
        const qlonglong index =
            document->mid(numberAt, document->indexOf('"', numberAt) - numberAt).toLongLong(&ok) - kFirstPictureNumber;
        const qsizetype start = document->lastIndexOf("<wp:inline", at);
        const qsizetype open = start < 0 ? -1 : document->indexOf('>', start);
        const qsizetype close = document->indexOf("</wp:inline>", at);
        if (!ok || index < 0 || index >= qlonglong(pictures.size()) || start < copied || open > at || close < 0 ||
            document->mid(start, close - start).contains("<wp:extent"))
            continue;
        const DocxPicture &picture = pictures[size_t(index)];
        const QSizeF size = picture.size;
        const QByteArray extent = "cx=\"" + QByteArray::number(qMax<qint64>(1, qRound64(size.width() * 12700))) +
                                  "\" cy=\"" + QByteArray::number(qMax<qint64>(1, qRound64(size.height() * 12700))) +
                                  "\"/>";
        if (picture.behindText) {
            out += document->mid(copied, start - copied) + anchorOf(picture) + "<wp:extent " + extent +
                   "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>" +
                   "<wp:wrapNone/>";
        } else {
            out += document->mid(copied, open + 1 - copied) + "<wp:extent " + extent + turnedExtent(picture);
        }
        copied = open + 1;
        const qsizetype frame = document->indexOf("<a:xfrm>", at);
        const QByteArray turn = turnOf(picture);
        if (frame > 0 && frame < close && !turn.isEmpty()) {
            out += document->mid(copied, frame + 7 - copied) + turn;
            copied = frame + 7;
        }
        const qsizetype offset = document->indexOf("<a:off ", at);
        const qsizetype offsetEnd = offset < 0 ? -1 : document->indexOf("/>", offset);
        if (offsetEnd > 0 && offsetEnd < close) {
            out += document->mid(copied, offsetEnd + 2 - copied) + "<a:ext " + extent;
            copied = offsetEnd + 2;
        }
        if (picture.behindText) {
            static const QByteArray inlineEnd = "</wp:inline>";
            out += document->mid(copied, close - copied) + "</wp:anchor>";
            copied = close + inlineEnd.size();
        }
    }
    if (copied > 0)
        *document = out + document->mid(copied);
}

// The writer makes a table of a page's ruled cells and draws its borders itself; the picture of the page's drawings
// would show the rules a second time, away from where the table lands in the flow. A page that holds a table keeps
// its text and other pictures without it.
void leaveOutDrawingsBesideTables(QByteArray *document, const DocxPictures &pictures)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!pictures[i].behindText)
            continue;
        const qsizetype at = document->indexOf("r:embed=\"rId" + pictureNumber(i) + '"');
        const qsizetype start = at < 0 ? -1 : document->lastIndexOf("<w:drawing>", at);
        const qsizetype end = at < 0 ? -1 : document->indexOf("</w:drawing>", at);
        if (start < 0 || end < 0)
            continue;
        // The section ends with the properties that follow the paragraph's start (its own, where it ends the page).
        const qsizetype paragraph = std::max(document->lastIndexOf("<w:p>", at), document->lastIndexOf("<w:p ", at));
        const qsizetype sectionStart = std::max<qsizetype>(0, document->lastIndexOf("</w:sectPr>", paragraph));
        qsizetype sectionEnd = document->indexOf("</w:sectPr>", paragraph);
        if (sectionEnd < 0)
            sectionEnd = document->size();
        const QByteArray section = document->mid(sectionStart, sectionEnd - sectionStart);
        if (section.contains("<w:tbl>") || section.contains("<w:tbl "))
            document->remove(start, end + qsizetype(qstrlen("</w:drawing>")) - start);
    }
}

// A line break stands in its run beside the text, never inside a text element (which holds text only): readers drop
// it there, and the lines it ended run together.
void moveBreaksOutOfText(QByteArray *document)
{
    static const QByteArray brk = "<w:br/>";
    static const QByteArray close = "</w:t>";
    QByteArray out;
    qsizetype copied = 0;
    for (qsizetype at = document->indexOf(brk); at >= 0; at = document->indexOf(brk, at + 1)) {
        const qsizetype start = document->lastIndexOf("<w:t", at);
        const qsizetype open = start < 0 ? -1 : document->indexOf('>', start);
        const qsizetype end = document->indexOf(close, at);
        // Inside a text element: its start tag is the last tag before the break, and nothing but text and breaks
        // lies between the break and its end.
        const char after = start < 0 ? 0 : document->at(start + 4);
        if (start < copied || open > at || (after != '>' && after != ' ') || end < 0 ||
            document->lastIndexOf('<', at - 1) != start)
            continue;
        const QByteArray tag = document->mid(start, open + 1 - start);
        QByteArray element = document->mid(start, end + close.size() - start);
        element.replace(brk, close + brk + tag);
        // A text element left empty by the split says nothing.
        element.replace(tag + close, QByteArray());
        out += document->mid(copied, start - copied) + element;
        copied = end + close.size();
        at = end;
    }
    if (copied > 0)
        *document = out + document->mid(copied);
}

// Font sizes are whole half-points (w:sz, w:szCs); the writer gives fractions, which some readers refuse. Copied
// into a new document in one pass: a replace in place moves the whole rest of the document for every run.
void roundFontSizes(QByteArray *document)
{
    for (const QByteArray &prefix : {QByteArray("<w:sz w:val=\""), QByteArray("<w:szCs w:val=\"")}) {
        QByteArray out;
        qsizetype copied = 0;
        for (qsizetype at = document->indexOf(prefix); at >= 0; at = document->indexOf(prefix, at)) {
            at += prefix.size();
            const qsizetype end = document->indexOf('"', at);
            if (end < 0)
                break;
            const QByteArray value = document->mid(at, end - at);
            bool ok = false;
            const double size = value.toDouble(&ok);
            if (ok && value.contains('.')) {
                if (out.isEmpty())
                    out.reserve(document->size());
                out.append(document->constData() + copied, at - copied);
                out += QByteArray::number(qMax(1LL, qRound64(size)));
                copied = end;
            }
            at = end;
        }
        if (copied > 0) {
            out.append(document->constData() + copied, document->size() - copied);
            *document = out;
        }
    }
}

// ---- Sections

bool holdsAt(const QByteArray &xml, qsizetype at, const char *text)
{
    const qsizetype length = qsizetype(qstrlen(text));
    return at >= 0 && at + length <= xml.size() && std::equal(text, text + length, xml.constData() + at);
}

// Where the tag that starts at at ('<') ends, past its '>', or -1; a quoted value may hold '>'.
qsizetype tagEnd(const QByteArray &xml, qsizetype at)
{
    char quote = 0;
    for (qsizetype i = at + 1; i < xml.size(); ++i) {
        const char c = xml.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

QByteArray tagName(const QByteArray &xml, qsizetype at)
{
    qsizetype end = at + 1;
    while (end < xml.size() && !std::strchr(" \t\r\n/>", xml.at(end)))
        ++end;
    return xml.mid(at + 1, end - at - 1);
}

struct XmlElement
{
    qsizetype start = 0;
    qsizetype end = -1; // past its end tag
    QByteArray name;
};

// The elements directly inside the element whose start tag ends at from, and where its end tag starts (*close).
// False when the XML ends or breaks off first.
bool childElements(const QByteArray &xml, qsizetype from, QList<XmlElement> *children, qsizetype *close)
{
    int depth = 0;
    for (qsizetype at = xml.indexOf('<', from); at >= 0; at = xml.indexOf('<', at)) {
        qsizetype next = -1;
        if (holdsAt(xml, at, "<!--")) {
            next = xml.indexOf("-->", at);
            next = next < 0 ? -1 : next + 3;
        } else if (holdsAt(xml, at, "<![CDATA[")) {
            next = xml.indexOf("]]>", at);
            next = next < 0 ? -1 : next + 3;
        } else if (holdsAt(xml, at, "<?")) {
            next = xml.indexOf("?>", at);
            next = next < 0 ? -1 : next + 2;
        } else if (holdsAt(xml, at, "</")) {
            next = tagEnd(xml, at);
            if (--depth < 0) {
                *close = at;
                return true;
            }
            if (depth == 0 && next > 0)
                children->last().end = next;
        } else {
            next = tagEnd(xml, at);
            const bool empty = next > 0 && xml.at(next - 2) == '/';
            if (depth == 0)
                children->append({at, empty ? next : -1, tagName(xml, at)});
            if (!empty)
                ++depth;
        }
        if (next < 0)
            return false;
        at = next;
    }
    return false;
}

// The text of a paragraph's text elements, run together.
QByteArray paragraphText(const QByteArray &xml, const XmlElement &paragraph)
{
    QByteArray text;
    for (qsizetype at = xml.indexOf("<w:t", paragraph.start); at >= 0 && at < paragraph.end;
         at = xml.indexOf("<w:t", at + 1)) {
        const char after = xml.at(at + 4);
        if (after != '>' && after != ' ')
            continue;
        const qsizetype open = tagEnd(xml, at);
        const qsizetype end = open < 0 ? -1 : xml.indexOf("</w:t>", open);
        if (end < 0 || xml.at(open - 2) == '/')
            continue;
        text += xml.mid(open, end - open);
    }
    return text;
}

// The number of the page that a marker paragraph stands before, or -1 when the element is none.
int markedPage(const QByteArray &xml, const XmlElement &element, const DocxRecord &record)
{
    if (element.name != "w:p" || element.end < 0)
        return -1;
    const QByteArray text = paragraphText(xml, element).trimmed();
    if (!text.startsWith(record.marker))
        return -1;
    bool ok = false;
    const int page = text.mid(record.marker.size()).toInt(&ok);
    return ok && page > 0 && size_t(page) < record.pageSizes.size() ? page : -1;
}

// Word's page sizes reach from a tenth of an inch to 22 inches.
int twips(double points)
{
    return int(qBound<qint64>(144LL, qRound64(points * 20), 31680LL));
}

// A section of the page's size; a page wider than high lies in landscape. The writer's text flows between the
// margins, and with the default inch a full page's text often runs over onto a page of its own: half an inch at
// most, a tenth of the page on a small one.
QByteArray sectionOf(QSizeF size)
{
    const int width = twips(size.width());
    const int height = twips(size.height());
    const QByteArray across = QByteArray::number(std::min(720, width / 10));
    const QByteArray down = QByteArray::number(std::min(720, height / 10));
    return "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"" + QByteArray::number(width) + "\" w:h=\"" +
           QByteArray::number(height) + '"' + (width > height ? " w:orient=\"landscape\"" : "") +
           "/><w:pgMar w:top=\"" + down + "\" w:right=\"" + across + "\" w:bottom=\"" + down + "\" w:left=\"" + across +
           "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";
}

// One change of the document: the bytes [at, at + length) replaced by text.
struct XmlEdit
{
    qsizetype at;
    qsizetype length;
    QByteArray text;
};

// The edit that ends a section with the paragraph: section goes last into its properties.
XmlEdit endSectionIn(const QByteArray &xml, const XmlElement &paragraph, const QByteArray &section)
{
    const qsizetype open = tagEnd(xml, paragraph.start);
    if (xml.at(open - 2) == '/')
        return {paragraph.start, paragraph.end - paragraph.start, "<w:p><w:pPr>" + section + "</w:pPr></w:p>"};
    qsizetype at = open;
    while (at < paragraph.end && std::strchr(" \t\r\n", xml.at(at)))
        ++at;
    if (holdsAt(xml, at, "<w:pPr/>"))
        return {at, 8, "<w:pPr>" + section + "</w:pPr>"};
    if (holdsAt(xml, at, "<w:pPr>") || holdsAt(xml, at, "<w:pPr ")) {
        const qsizetype end = xml.indexOf("</w:pPr>", at);
        if (end > 0 && end < paragraph.end)
            return {end, 0, section};
    }
    return {open, 0, "<w:pPr>" + section + "</w:pPr>"};
}

// Each page becomes a section of its own: the section's properties go into the last paragraph of its page, or,
// where the page ends in a table or holds nothing, into an empty paragraph in place of the marker after it; the last
// page's are the body's own, after an empty paragraph where that page has none last. The markers go. False when the
// body cannot be read (the document is left as it is).
bool makePageSections(QByteArray *document, const DocxRecord &record)
{
    const qsizetype body = document->indexOf("<w:body");
    const qsizetype bodyOpen = body < 0 ? -1 : tagEnd(*document, body);
    QList<XmlElement> children;
    qsizetype close = -1;
    if (bodyOpen < 0 || document->at(bodyOpen - 2) == '/' || !childElements(*document, bodyOpen, &children, &close))
        return false;
    std::vector<XmlEdit> edits;
    int page = 0;
    const XmlElement *last = nullptr; // the page's last element
    for (const XmlElement &child : std::as_const(children)) {
        const int next = markedPage(*document, child, record);
        if (next < 0) {
            last = &child;
            continue;
        }
        const QByteArray section = sectionOf(record.pageSizes[size_t(page)]);
        if (last && last->name == "w:p" && last->end > 0) {
            edits.push_back(endSectionIn(*document, *last, section));
            edits.push_back({child.start, child.end - child.start, QByteArray()});
        } else {
            edits.push_back({child.start, child.end - child.start, "<w:p><w:pPr>" + section + "</w:pPr></w:p>"});
        }
        page = next;
        last = nullptr;
    }
    // A section holds a paragraph at least, or readers show no page for it.
    const QByteArray section = sectionOf(record.pageSizes[size_t(page)]);
    if (last && last->name == "w:sectPr")
        edits.push_back({last->start, last->end - last->start, section});
    else
        edits.push_back({close, 0, (last && last->name == "w:p" ? QByteArray() : "<w:p/>") + section});
    QByteArray out;
    qsizetype copied = 0;
    for (const XmlEdit &edit : edits) {
        out += document->mid(copied, edit.at - copied) + edit.text;
        copied = edit.at + edit.length;
    }
    *document = out + document->mid(copied);
    return true;
}

// ---- Document properties

// The UTF-8 text of the metadata entry key of doc; empty when it has none.
QString metadataText(fz_context *ctx, fz_document *doc, const char *key)
{
    QByteArray text(256, '\0');
    int needed = -1;
    for (int round = 0; round < 2; ++round) {
        char *buffer = text.data();
        const int size = int(text.size());
        fz_var(needed);
        fz_try(ctx)
            needed = fz_lookup_metadata(ctx, doc, key, buffer, size);
        fz_catch(ctx)
        {
            VYX_LogPrint(QStringLiteral("job docx metadata: ") + QString::fromUtf8(fz_caught_message(ctx)));
            needed = -1;
        }
        if (needed <= int(text.size()))
            break;
        text.resize(needed);
    }
    return needed < 0 ? QString() : QString::fromUtf8(text.constData());
}

// Text as XML element content: escaped, and without the characters that XML 1.0 cannot hold at all.
QByteArray xmlText(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            continue;
        kept.append(c);
    }
    return kept.toHtmlEscaped().toUtf8();
}

QByteArray coreProperties(const DocxRecord &record, const QDateTime &made)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<cp:coreProperties "
                     "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                     "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    const auto add = [&xml](const char *element, const QString &value) {
        if (!value.isEmpty())
            xml += QByteArray("<") + element + '>' + xmlText(value) + "</" + element + '>';
    };
    add("dc:title", record.title);
    add("dc:subject", record.subject);
    add("dc:creator", record.author);
    add("cp:keywords", record.keywords);
    const QByteArray when = made.toUTC().toString(Qt::ISODate).toLatin1();
    xml += "<cp:revision>1</cp:revision>";
    xml += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when + "</dcterms:created>";
    xml += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when + "</dcterms:modified>";
    return xml + "</cp:coreProperties>";
}

// No editing time, page, word or character counts: a reader works them out from the body, where a number left
// here would be taken as true.
QByteArray appProperties()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><LinksUpToDate>false</LinksUpToDate>"
           "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged></Properties>";
}

} // namespace

DocxRecord newDocxRecord(fz_context *ctx, fz_document *doc)
{
    DocxRecord record;
    record.marker = "VyxPage" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + 'x';
    record.title = metadataText(ctx, doc, FZ_META_INFO_TITLE);
    record.author = metadataText(ctx, doc, FZ_META_INFO_AUTHOR);
    record.subject = metadataText(ctx, doc, FZ_META_INFO_SUBJECT);
    record.keywords = metadataText(ctx, doc, FZ_META_INFO_KEYWORDS);
    return record;
}

fz_device *beginDocxPage(fz_context *ctx, fz_document_writer *writer, fz_rect bounds, QSizeF shown, DocxRecord *record)
{
    if (!record->pageSizes.empty())
        writeMarkerPage(ctx, writer, record->marker + QByteArray::number(qsizetype(record->pageSizes.size())));
    fz_device *dev = fz_begin_page(ctx, writer, bounds);
    record->pageSizes.push_back(shown);
    return dev;
}

fz_device *newDocxFeedDevice(fz_context *ctx, fz_device *target, DocxPictures *pictures, fz_rect page)
{
    fz_device *dev = newPassDevice(ctx, sizeof(FeedDevice), target);
    auto *feed = reinterpret_cast<FeedDevice *>(dev);
    feed->pictures = pictures;
    feed->page = page;
    fz_try(ctx)
    {
        feed->art = fz_new_display_list(ctx, page);
        feed->artDev = fz_new_list_device(ctx, feed->art);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, feed->art);
        fz_drop_device(ctx, dev);
        fz_rethrow(ctx);
    }
    dev->fill_path = feedFillPath;
    dev->stroke_path = feedStrokePath;
    dev->clip_path = feedClipPath;
    dev->clip_stroke_path = feedClipStrokePath;
    dev->fill_shade = feedFillShade;
    dev->clip_image_mask = feedClipImageMask;
    dev->pop_clip = feedPopClip;
    dev->begin_mask = feedBeginMask;
    dev->end_mask = feedEndMask;
    dev->begin_group = feedBeginGroup;
    dev->end_group = feedEndGroup;
    dev->begin_tile = feedBeginTile;
    dev->end_tile = feedEndTile;
    dev->set_default_colorspaces = feedDefaultColorspaces;
    dev->fill_text = feedFillText;
    dev->stroke_text = feedStrokeText;
    dev->clip_text = feedClipText;
    dev->clip_stroke_text = feedClipStrokeText;
    dev->ignore_text = feedIgnoreText;
    dev->fill_image = feedFillImage;
    dev->fill_image_mask = feedFillImageMask;
    dev->close_device = feedClose;
    dev->drop_device = feedDrop;
    return dev;
}

bool mendDocx(fz_context *ctx, const QString &path, const DocxRecord &record)
{
    const DocxPictures &pictures = record.pictures;
    const QByteArray name = QFile::encodeName(path);
    QList<JobZipEntry> entries;
    if (!readZip(ctx, name, &entries))
        return false;
    JobZipEntry *document = entryNamed(entries, QStringLiteral("word/document.xml"));
    if (!document)
        return true;
    const QByteArray written = document->data;
    qsizetype added = 0;
    if (!record.pageSizes.empty() && !makePageSections(&document->data, record))
        VYX_LogPrint(QStringLiteral("job docx: body not readable, pages left in one flow"));
    leaveOutDrawingsBesideTables(&document->data, pictures);
    moveBreaksOutOfText(&document->data);
    roundFontSizes(&document->data);
    if (!pictures.empty()) {
        JobZipEntry *relations = entryNamed(entries, QStringLiteral("word/_rels/document.xml.rels"));
        JobZipEntry *types = entryNamed(entries, QStringLiteral("[Content_Types].xml"));
        QList<JobZipEntry> media;
        if (!relations || !types || !numberedAsExpected(relations->data, pictures))
            VYX_LogPrint(QStringLiteral("job docx: pictures not numbered as expected, left as written"));
        else if (addMissingPictures(document->data, &relations->data, &types->data, pictures, &media))
            sizePictures(&document->data, pictures);
        added = media.size();
        entries += media;
    }
    bool properties = false;
    if (JobZipEntry *core = entryNamed(entries, QStringLiteral("docProps/core.xml"))) {
        core->data = coreProperties(record, QDateTime::currentDateTimeUtc());
        properties = true;
    }
    if (JobZipEntry *app = entryNamed(entries, QStringLiteral("docProps/app.xml"))) {
        app->data = appProperties();
        properties = true;
    }
    if (added == 0 && document->data == written && !properties)
        return true;
    const QString mended = path + QStringLiteral(".mended");
    if (VYX_WriteZip(mended, entries) != JobResult::Ok ||
        std::rename(QFile::encodeName(mended).constData(), name.constData()) != 0) {
        QFile::remove(mended);
        return false;
    }
    return true;
}

} // namespace vyxengine
