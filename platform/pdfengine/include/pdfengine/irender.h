#pragma once

#include <QImage>
#include <QtGlobal>

class IPDF_Pause;
class IMatrix;
class IPage;

// Pixel formats of VYX_CreateDIBitmap: four bytes B, G, R, A per pixel either way, so that the engine draws
// straight into the buffer.
enum VYX_BitmapFormat {
    // An opaque page: made white, and drawing keeps every pixel's A at 0xFF. QImage::Format_RGB32, which Qt paints
    // and turns into a pixmap without converting or scanning it.
    VYX_BITMAP_BGRX = 1,
    // Colour and coverage, for drawing over something: the drawing's alpha is premultiplied into the colour
    // (QImage::Format_ARGB32_Premultiplied). Made with undefined content; filled by the caller. Filled with an
    // opaque colour it stays opaque, and then reads as QImage::Format_ARGB32 as well.
    VYX_BITMAP_BGRA = 2
};

// Status of IProgressiveRenderer.
enum VYX_RenderStatus {
    VYX_RENDER_READY = 0,   // not started
    VYX_RENDER_PAUSED = 1,  // to be continued
    VYX_RENDER_DONE = 2,
    VYX_RENDER_FAILED = 3,
};

// What to render: a page and the matrix from page space to the bitmap's pixels.
class IRenderContext
{
public:
    // The page stays the document's; the matrix is copied.
    virtual void setPage(IPage *page, const IMatrix *matrix) = 0;
    virtual void release() = 0;

protected:
    virtual ~IRenderContext() = default;
};

// A 32-bit pixel buffer: bytes B, G, R, A per pixel, stride = width * 4, which is QImage's 32-bit byte order on
// little-endian machines. The buffer belongs to the bitmap until release; the bitmap may be released on any thread.
class IDIBitmap
{
public:
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int stride() const = 0;
    virtual uchar *buffer() = 0;
    // Fills every pixel with an 0xAARRGGBB value (alpha forced to 0xFF in an opaque bitmap).
    virtual void fill(quint32 argb) = 0;
    // The VYX_BitmapFormat it was made with, and the QImage format that reads its pixels as they are.
    virtual int format() const = 0;
    virtual QImage::Format imageFormat() const = 0;
    virtual void release() = 0;

protected:
    virtual ~IDIBitmap() = default;
};

// The drawing device: draws into the attached bitmap.
class IFGERDevice
{
public:
    virtual void attach(IDIBitmap *bitmap) = 0;
    virtual void release() = 0;

protected:
    virtual ~IFGERDevice() = default;
};

// Render options: four words handed through from the caller. Annotations are always part of the rendering.
struct VYX_RenderOptions
{
    quint32 colorMode = 0;
    quint32 backColor = 0xFF000000;
    qint32 foreColor = -1;
    quint32 flags = 0;
};

// Renders a page in horizontal bands, asking the pause object between bands. The page is interpreted once into a
// display list at start; continue picks up at the next band. A large render (a few million pixels per thread) is
// drawn by several threads (VYX_SetRenderThreadCount) inside start and continueRender, each with a context of its
// own over the one display list; the pause object is asked on the calling thread only, after each band that thread
// draws, and when it asks for a pause the bands other threads are drawing are finished first. Every band is drawn the
// same whatever the thread count, so the pixels do not depend on it.
class IProgressiveRenderer
{
public:
    // Returns the status: paused (1), done (2) or failed (3).
    virtual int start(IRenderContext *context, IFGERDevice *device, const VYX_RenderOptions &options,
                      IPDF_Pause *pause, int reserved) = 0;
    virtual int continueRender(IPDF_Pause *pause) = 0;
    virtual int getStatus() const = 0;
    // Rows from the top of the bitmap that are drawn for good: every row once done, those of the bands drawn so
    // far while paused (later slices write only the rows below), none before the start or after a failure.
    virtual int finishedRows() const = 0;
    // Done, but the page takes too long to draw and was given up: the bitmap shows the part drawn by then.
    virtual bool incomplete() const = 0;
    virtual void release() = 0;

protected:
    virtual ~IProgressiveRenderer() = default;
};

IRenderContext *VYX_CreateRenderContext();
// A bitmap of a VYX_BitmapFormat. Null for an unknown format, a size of 0 or less, or when the memory cannot be had.
IDIBitmap *VYX_CreateDIBitmap(int format, int width, int height);
IFGERDevice *VYX_CreateFGERDevice();
IProgressiveRenderer *VYX_CreateProgressiveRenderer();
