#include "pdfimage_p.h"

#include "passdevice_p.h"

#include <cstring>

namespace vyxengine {

namespace {

// Whether the JPEG data carries an Adobe APP14 segment before its first scan, as libjpeg reads one.
bool adobeMarked(const unsigned char *data, size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return false;
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        const size_t length = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            return false;
        if (marker == 0xEE && length >= 2 + 12 && memcmp(data + pos + 4, "Adobe", 5) == 0)
            return true;
        pos += 2 + length;
    }
    return false;
}

void pdfImageFill(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params params)
{
    fz_image *ready = keepImageForPdf(ctx, image);
    fz_try(ctx)
        fz_fill_image(ctx, passTarget(dev), ready, ctm, alpha, params);
    fz_always(ctx)
        fz_drop_image(ctx, ready);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

} // namespace

fz_image *keepImageForPdf(fz_context *ctx, fz_image *image)
{
    // The same test as MuPDF's own before it inverts a JPEG it draws, narrowed to the files that are inverted.
    fz_compressed_buffer *compressed = fz_compressed_image_buffer(ctx, image);
    if (!compressed || !compressed->buffer || compressed->params.type != FZ_IMAGE_JPEG ||
        compressed->params.u.jpeg.color_transform == 0 || !image->invert_cmyk_jpeg || image->use_decode ||
        !fz_colorspace_is_cmyk(ctx, image->colorspace))
        return fz_keep_image(ctx, image);
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, compressed->buffer, &data);
    if (!adobeMarked(data, size))
        return fz_keep_image(ctx, image);
    float decode[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    // The new image owns a compressed buffer of its own (MuPDF counts no references to one) over the same data.
    fz_compressed_buffer *copy = fz_malloc_struct(ctx, fz_compressed_buffer);
    copy->params = compressed->params;
    copy->buffer = fz_keep_buffer(ctx, compressed->buffer);
    fz_image *ready = fz_new_image_from_compressed_buffer(
        ctx, image->w, image->h, image->bpc, image->colorspace, image->xres, image->yres, image->interpolate,
        image->imagemask, decode, image->use_colorkey ? image->colorkey : nullptr, copy, image->mask);
    // The Decode inverts now; MuPDF's own inversion would undo it.
    ready->invert_cmyk_jpeg = 0;
    ready->orientation = image->orientation;
    return ready;
}

fz_device *newPdfImageDevice(fz_context *ctx, fz_device *target)
{
    fz_device *dev = newPassDevice(ctx, sizeof(PassDevice), target);
    dev->fill_image = pdfImageFill;
    return dev;
}

} // namespace vyxengine
