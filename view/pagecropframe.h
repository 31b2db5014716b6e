#pragma once

#include <QRectF>
#include <QSizeF>

class DocumentView;
class PageItem;
class QPainter;

// The crop state of one page: its index, its size (the page item's, in view units at zoom 1) and the crop
// rectangle drawn on it (empty when none). Recorded by the crop's undo command.
struct ST_CropCommand
{
    int pageIndex = -1;
    QSizeF pageSize;
    QRectF cropRect;
};

// The crop frame a page item carries while pages are cropped. Its class lives in the page layer above the view,
// which registers a maker (installPageModeManagers); without one a page has no frame. GUI thread only.
class PageCropFrame
{
public:
    virtual ~PageCropFrame() = default;

    // The page's painted rectangle (item units); the frame stays inside it.
    virtual void SetPageImageRectF(const QRectF &rect) = 0;
    virtual void PaintCrop(QPainter *painter) = 0;
    virtual void SetSelected(bool selected) = 0;
    // Ends a drag; with all also forgets the rectangle and leaves the view's crop page list.
    virtual void Clear(bool all) = 0;
    virtual QRectF cropRectF() const = 0;
    // Sets the rectangle as it is (undo and redo put back what they recorded).
    virtual void restoreCropRectF(const QRectF &rect) = 0;

    using Maker = PageCropFrame *(*)(PageItem *page, DocumentView *view);
    static void setMaker(Maker maker);
    static Maker maker();
};
