#pragma once

// Editing side: the images a page's own content draws, placed, turned and removed by changing their matrix in the
// content stream. Only image XObjects shown by Do in the page's content are listed (not those inside forms, not
// inline images, not the underline and strike-out bars of edited paragraphs); the bytes of the content around an
// edited Do stay as they were, but for a q .. Q that draws the image alone and clips it (a crop frame): that group
// moves, turns and goes with the image.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QTransform>

class IPage;

// One image of a page. Page space (PDF user space, y up).
struct VYX_PageImage
{
    // Drawing order among the page's listed images.
    int index = -1;
    // Resource name, without the slash.
    QByteArray name;
    // Maps the image's unit square onto the page (a b c d e f as QTransform m11 m12 m21 m22 dx dy).
    QTransform matrix;
    // The unit square through matrix.
    QRectF bounds;
    // Pixel size of the image.
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// What VYX_RemovePageImage took out, enough to put it back.
struct VYX_RemovedPageImage
{
    int index = -1;
    QByteArray name;
    QTransform matrix;
    // Where the bytes went: content stream number, offset, the bytes taken out and the stream as left.
    int stream = -1;
    qsizetype offset = 0;
    QByteArray removedBytes;
    QByteArray streamAfter;
};

// Every call runs under the engine lock. Edits write pending paragraph edits of the page first (they rewrite the
// content the offsets are read from), then change the content and re-read the page.

// Fills images in drawing order. False when the page's content cannot be read (images is then empty).
bool VYX_GetPageImages(IPage *page, QList<VYX_PageImage> *images);
// Draws image index with matrix instead. False for an index out of range, a matrix that cannot be drawn or a
// failed write; the page is then unchanged.
bool VYX_SetPageImageMatrix(IPage *page, int index, const QTransform &matrix);
// Takes image index out of the content; removed (may be null) receives what undo needs.
bool VYX_RemovePageImage(IPage *page, int index, VYX_RemovedPageImage *removed);
// Puts a removed image back: byte for byte where the stream is still as the removal left it, else drawn with its
// matrix just before the image that now has its index (at the end of the content when none has).
bool VYX_RestorePageImage(IPage *page, const VYX_RemovedPageImage &removed);
