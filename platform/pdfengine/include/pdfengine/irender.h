#pragma once

#include <QtGlobal>

class IPDF_Pause;
class IMatrix;
class IPage;

// Pixel formats of VYX_CreateDIBitmap.
enum VYX_BitmapFormat { VYX_BITMAP_BGRA = 2 };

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

// A 32-bit pixel buffer: bytes B, G, R, A per pixel, stride = width * 4, which is QImage::Format_ARGB32 on
// little-endian machines. The buffer belongs to the bitmap until release.
class IDIBitmap
{
public:
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int stride() const = 0;
    virtual uchar *buffer() = 0;
    // Fills every pixel with an 0xAARRGGBB value.
    virtual void fill(quint32 argb) = 0;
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
// display list at start; continue picks up at the next band.
class IProgressiveRenderer
{
public:
    // Returns the status: paused (1), done (2) or failed (3).
    virtual int start(IRenderContext *context, IFGERDevice *device, const VYX_RenderOptions &options,
                      IPDF_Pause *pause, int reserved) = 0;
    virtual int continueRender(IPDF_Pause *pause) = 0;
    virtual int getStatus() const = 0;
    virtual void release() = 0;

protected:
    virtual ~IProgressiveRenderer() = default;
};

IRenderContext *VYX_CreateRenderContext();
// Null for an unknown format, a size of 0 or less, or when the memory cannot be had.
IDIBitmap *VYX_CreateDIBitmap(int format, int width, int height);
IFGERDevice *VYX_CreateFGERDevice();
IProgressiveRenderer *VYX_CreateProgressiveRenderer();
