#pragma once

#include "annotation/annotboxitem.h"
#include "annotrecord/annotdata.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The scaling of a sticker by one of its eight handles, as plain geometry in page-item coordinates. The rectangles
// are the item's bounding rectangles: the sticker's box plus the handle margin on each side. The image's aspect
// ratio is kept on the box; the corner or edge opposite the dragged one stays where it is, and a drag over it turns
// into the mirrored handle.
namespace StickerScaling {

// The smallest bounding width; the smallest bounding height is this over the aspect ratio.
constexpr float kMinWidth = 15.141593f;

struct Step
{
    QRectF rect; // the new bounding rectangle
    int handle;  // the handle now dragged (AnnotBoxItem::Handle)
};

// One move of handle (1 to 8) of the bounding rectangle current to the pointer point; ratio is the image's width
// over its height (above 0), margin the handle margin around the box. A non-empty page keeps the result inside it.
Step drag(const QRectF &current, int handle, const QPointF &point, double ratio, double margin,
          const QRectF &page = QRectF());

} // namespace StickerScaling

// The item over a selected sticker annotation: the base's frame and handles, moved with the body, scaled by a
// corner or an edge keeping the image's proportions. The record and the engine change once, at the release, through
// one resize command. A sticker placed with the tool takes its height from its image here and is created. GUI
// thread only.
class StickerItem : public AnnotBoxItem
{
    Q_OBJECT

public:
    explicit StickerItem(PageItem *page);
    ~StickerItem() override;

    QSharedPointer<vyx::AnnotData> getAnnotData() override;
    void setAnnotData(QSharedPointer<vyx::AnnotData> data) override;
    float aspectRatio() const { return m_ratio; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onCommentAdd(QSharedPointer<vyx::AnnotData> annot);
    // Box, ratio, position and opacity from the record as it is.
    void applyRecord();

    QSharedPointer<vyx::AnnotSticker> m_record;
    float m_ratio = 0;
    // The comment permission, asked once at each press: moves then neither ask again nor prompt.
    bool m_mayChange = false;
};
