#include "pdfimage_p.h"

#include "passdevice_p.h"

#include <cstring>

namespace vyxengine {

namespace {

// What the markers of JPEG data tell.
struct JpegMarks
{
    // An Adobe APP14 segment before the first scan, as libjpeg reads one.
    bool adobe = false;
    // The EOI after the scans: data cut short has none.
    bool ended = false;
};

JpegMarks jpegMarks(const unsigned char *data, size_t size)
{
    JpegMarks marks;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return marks;
    size_t pos = 2;
    bool scanned = false;
    // Bytes out of place before the first scan: libjpeg skips them, but the Adobe segment is no longer looked for.
    bool tidy = true;
    while (pos + 2 <= size) {
        if (data[pos] != 0xFF) {
            // Entropy-coded data, or stray bytes as libjpeg passes over them.
            tidy = tidy && scanned;
            ++pos;
            continue;
        }
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        // 0xFF 0x00 is a stuffed byte of scan data.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9) {
            marks.ended = scanned;
            return marks;
        }
        if (pos + 4 > size)
            return marks;
        const size_t length = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            return marks;
        if (tidy && !scanned && marker == 0xEE && length >= 2 + 12 && memcmp(data + pos + 4, "Adobe", 5) == 0)
            marks.adobe = true;
        if (marker == 0xDA)
            scanned = true;
        pos += 2 + length;
    }
    return marks;
}

void pdfImageFill(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params params)
{
    // JPEG data goes into the PDF as it is, never decoded on the way: data cut short would give a picture missing
    // its lower part and a stream that readers report as broken (MuPDF only warns when it draws one).
    fz_compressed_buffer *compressed = fz_compressed_image_buffer(ctx, image);
    if (compressed && compressed->buffer && compressed->params.type == FZ_IMAGE_JPEG) {
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, compressed->buffer, &data);
        if (!jpegMarks(data, size).ended)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the JPEG data is cut short");
    }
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
    if (!jpegMarks(data, size).adobe)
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
