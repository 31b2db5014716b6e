#pragma once

#include "view/pagecropframe.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QWeakPointer>

class CropModeManager;
class DocumentView;
class PageItem;
class QPainter;

// Rectangle `rect` of page frame `fromFrame` placed on page frame `toFrame`: the same place from the frame's
// top-left corner (the page as shown), in the same length on screen and on paper. Not cut to `toFrame`: what falls
// off the other page lies outside its frame.
QRectF cropRectOnPage(const QRectF &rect, const QRectF &fromFrame, const QRectF &toFrame);

// The margins of rectangle `rect` within page frame `fromFrame` taken off each side of page frame `toFrame`, in the
// same length: what the margins dialog sets. Empty when the margins leave nothing of the other page.
QRectF cropMarginsOnPage(const QRectF &rect, const QRectF &fromFrame, const QRectF &toFrame);

// The crop frame of one page in the document view: its rectangle (page item units) and drag state, hit tests for
// edges and corners, resizing and moving within the page, copying the rectangle to the other pages cropped
// together, placing the crop buttons beside the selected rectangle and painting. Owned by its page item. GUI
// thread only.
class CropPage : public QObject, public PageCropFrame
{
    Q_OBJECT
public:
    enum EdgeType {
        None = -1,
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3,
        TopLeft = 4,
        TopRight = 5,
        BottomLeft = 6,
        BottomRight = 7,
    };

    CropPage(PageItem *pageItem, DocumentView *view);
    ~CropPage() override;

    // The frame of a page item; null when it has none.
    static CropPage *of(PageItem *item);
    // Page item units in one unit ("cm", "mm", "Point"; anything else is inches). Sizes are page points at 72 per
    // inch, times the display scale that turns points into item units.
    static double OneUnitValueToPx(const QString &unit);
    // The size label's text of a width and height in item units.
    static QString sizeText(double width, double height, const QString &unit);

    void SetSelected(bool selected) override;
    bool isSelected() const { return selected; }
    void SetResizing(bool on) { resizing = on; }
    bool isResizing() const { return resizing; }
    void setMoving(bool on) { moving = on; }
    bool isMoving() const { return moving; }
    void setDrawing(bool on) { drawing = on; }
    bool isDrawing() const { return drawing; }
    void SetEdgeType(EdgeType type) { edgeType = type; }
    EdgeType edge() const { return edgeType; }
    void SetPressPtF(const QPointF &point) { pressPt = point; }
    QPointF pressPtF() const { return pressPt; }
    void SetPressResizePtF(const QPointF &point) { pressResizePt = point; }
    QPointF pressResizePtF() const { return pressResizePt; }

    EdgeType GetOnEdgeType(const QPointF &point) const;
    Qt::CursorShape GetResizeCursor(const QPointF &point) const;
    void ResizeCropRectF(const QPointF &point);
    void MoveCropRectF(const QPointF &point);
    // Ends a drag: normalises the rectangle, shows the buttons and copies the rectangle to the other pages.
    void UpdateCropRectF();
    // With clip: the rectangle cut to the page frame (empty when outside it). Without: only a rectangle inside the
    // frame is taken.
    void SetCropRectF(const QRectF &rect, bool clip);
    // This frame's rectangle `rect` at the same place of the other page (cropRectOnPage).
    QRectF placedOn(CropPage *other, const QRectF &rect) const;
    void SetPageImageRectF(const QRectF &rect) override;
    QRectF pageImageRectF() const { return pageImageRect; }
    void Clear(bool all) override;
    void PaintCrop(QPainter *painter) override;
    QRectF cropRectF() const override { return cropRect; }
    void restoreCropRectF(const QRectF &rect) override { cropRect = rect; }
    bool isCropRectEmpty() const { return cropRect.width() == 0 && cropRect.height() == 0; }

    void UpdateBtnWidgetPos();
    // Where the buttons go for an anchor in item coordinates, in the view's coordinates, kept inside the view.
    QPointF GetCropBtnMovePos(const QPointF &anchor) const;
    bool isBtnShown() const { return btnShown; }

public slots:
    void onUpdateCropBtnPos();

private:
    void placeShownWidget();
    // The other listed pages take this rectangle, at the same place from their top-left corners, cut to their
    // frames (empty where they do not overlap).
    void copyToListedPages();
    void DrawdEllipse(QPainter *painter, const QPointF &center) const;
    QPointF toView(const QPointF &itemPoint) const;

    PageItem *pageItem = nullptr;
    DocumentView *view = nullptr;
    QRectF pageImageRect;
    bool resizing = false;
    bool moving = false;
    bool drawing = false;
    bool selected = false;
    QPointF pressPt;
    QPointF pressResizePt;
    QRectF cropRect;
    EdgeType edgeType = None;
    bool btnShown = false;
    // The controller owns the manager.
    QWeakPointer<CropModeManager> cropMode;
};
