/*
 * Turns mouse, key and focus events on a sticker's item into changes of the item and its record. A
 * press settles whether the sticker may change, moves alter the item alone, and the release stores
 * the item's box in the record when the two differ. Handle drags go through StickerScaling::drag,
 * which takes the present rectangle and returns the next one with the handle to go on with, so
 * each move builds on the one before. Records arrive through setAnnotData or the hub's commentAdd
 * signal and set the box, the ratio and the opacity.
 */
#include "annotation/stickeritem.h"

#include "annotation/annotmodemanager.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QDebug>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace StickerScaling {

namespace {

// Which way a handle lies from the opposite corner or edge: -1 left or up, +1 right or down, 0 along the edge.
int horizontalSide(int handle)
{
    switch (handle) {
    case AnnotBoxItem::HandleTopLeft:
    case AnnotBoxItem::HandleBottomLeft:
    case AnnotBoxItem::HandleLeft:
        return -1;
    case AnnotBoxItem::HandleTopRight:
    case AnnotBoxItem::HandleBottomRight:
    case AnnotBoxItem::HandleRight:
        return 1;
    default:
        return 0;
    }
}

int verticalSide(int handle)
{
    switch (handle) {
    case AnnotBoxItem::HandleTopLeft:
    case AnnotBoxItem::HandleTopRight:
    case AnnotBoxItem::HandleTop:
        return -1;
    case AnnotBoxItem::HandleBottomLeft:
    case AnnotBoxItem::HandleBottomRight:
    case AnnotBoxItem::HandleBottom:
        return 1;
    default:
        return 0;
    }
}

// Both signs must be -1 or 1, as a 0 would count as right or down. drag calls this for corner
// handles alone, where neither sign can be 0.
int cornerHandle(int sx, int sy)
{
    if (sy < 0)
        return sx < 0 ? AnnotBoxItem::HandleTopLeft : AnnotBoxItem::HandleTopRight;
    return sx < 0 ? AnnotBoxItem::HandleBottomLeft : AnnotBoxItem::HandleBottomRight;
}

} // namespace

// Reduces the drag to one number, the box's width without margins. It is taken from the pointer,
// limited by the page and then by the minimum; the height, place and next handle follow from it.
Step drag(const QRectF &current, int handle, const QPointF &point, double ratio, double margin, const QRectF &page)
{
    const int hx = horizontalSide(handle);
    const int hy = verticalSide(handle);
    // Written as !(ratio > 0) so that NaN is refused too. The ratio is a divisor below, and a bad
    // one leaves the rectangle as it was.
    if ((hx == 0 && hy == 0) || !(ratio > 0) || !std::isfinite(ratio))
        return {current, handle};
    const double m2 = 2 * margin;
    // Both bounding sides at least their minimum, with the box in proportion.
    const double minWidth = kMinWidth;
    const double minHeight = float(kMinWidth / float(ratio));
    // Every limit is expressed as a box width, so the largest satisfies them all. With margin 5
    // and ratio 0.5 the width asks for 5.14 and the height for (30.28 - 10) * 0.5 = 10.14, so
    // 10.14 wins. The 1.0 keeps the box positive when the margins alone exceed the minimum.
    const double leastBoxWidth = std::max({minWidth - m2, (minHeight - m2) * ratio, 1.0});

    // The fixed corner or edge: opposite the dragged one.
    const double anchorX = hx < 0 ? current.right() : current.left();
    const double anchorY = hy < 0 ? current.bottom() : current.top();
    const double dx = point.x() - anchorX;
    const double dy = point.y() - anchorY;

    double boxWidth = 0;
    if (hx != 0 && hy != 0) {
        // The pointer's side of the box's diagonal decides which side follows it.
        const bool byWidth = std::abs(dx) * current.height() >= std::abs(dy) * current.width();
        // With a 210 by 110 rectangle, margin 5, ratio 2 and the pointer 150 across and 90 down
        // from the anchor, 16500 < 18900, so the height leads: (90 - 10) * 2 = 160, giving a
        // rectangle of 170 by 90.
        boxWidth = byWidth ? std::abs(dx) - m2 : (std::abs(dy) - m2) * ratio;
    } else if (hx != 0) {
        boxWidth = std::abs(dx) - m2;
    } else {
        boxWidth = (std::abs(dy) - m2) * ratio;
    }
    // The pointer's side of the anchor sets the direction, and a pointer exactly level with it
    // keeps the handle's own side. An axis the handle does not drag stays 0.
    const int sx = hx == 0 ? 0 : dx < 0 ? -1 : dx > 0 ? 1 : hx;
    const int sy = hy == 0 ? 0 : dy < 0 ? -1 : dy > 0 ? 1 : hy;
    if (!page.isEmpty()) {
        // No larger than the room between the fixed side and the page's edge in the growing direction.
        const double cx = current.center().x();
        const double cy = current.center().y();
        // An axis that is not dragged grows evenly about its centre, so the nearer page edge
        // counts twice: a centre at 100 on a page from 0 to 600 leaves 200.
        const double roomX = sx > 0   ? page.right() - anchorX
                             : sx < 0 ? anchorX - page.left()
                                      : 2 * std::min(cx - page.left(), page.right() - cx);
        const double roomY = sy > 0   ? page.bottom() - anchorY
                             : sy < 0 ? anchorY - page.top()
                                      : 2 * std::min(cy - page.top(), page.bottom() - cy);
        boxWidth = std::min({boxWidth, roomX - m2, (roomY - m2) * ratio});
    }
    // Applied after the page limit, so the minimum wins where the two conflict.
    boxWidth = std::max(boxWidth, leastBoxWidth);
    const double width = boxWidth + m2;
    // The margins do not scale with the image, so the ratio applies to the box before they are
    // added.
    const double height = boxWidth / ratio + m2;

    QRectF rect(0, 0, width, height);
    if (hx != 0)
        rect.moveLeft(sx > 0 ? anchorX : anchorX - width);
    else
        rect.moveLeft(current.center().x() - width / 2);
    if (hy != 0)
        rect.moveTop(sy > 0 ? anchorY : anchorY - height);
    else
        rect.moveTop(current.center().y() - height / 2);
    if (!page.isEmpty()) {
        // At its smallest with too little room the sticker is pushed onto the page, as a moved one is.
        rect.moveLeft(std::max(page.left(), std::min(rect.left(), page.right() - rect.width())));
        rect.moveTop(std::max(page.top(), std::min(rect.top(), page.bottom() - rect.height())));
    }
    // After a crossing the mirrored handle has its anchor on the same fixed side, so the next call
    // continues from there.
    int next = handle;
    if (hx != 0 && hy != 0)
        next = cornerHandle(sx, sy);
    else if (hx != 0)
        next = sx < 0 ? AnnotBoxItem::HandleLeft : AnnotBoxItem::HandleRight;
    else
        next = sy < 0 ? AnnotBoxItem::HandleTop : AnnotBoxItem::HandleBottom;
    return {rect, next};
}

} // namespace StickerScaling

StickerItem::StickerItem(PageItem *page) : AnnotBoxItem(page)
{
    if (QSharedPointer<SignalCenter> hub = page ? page->signalCenter() : nullptr) {
        // Calls the base's handler directly, so the item hides even while it still has the focus,
        // unlike in focusOutEvent below.
        connect(hub.data(), &SignalCenter::focusOut, this, [this] {
            if (!isSelected())
                return;
            hide();
            setSelected(false);
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            AnnotBoxItem::focusOutEvent(&out);
        });
        connect(hub.data(), &SignalCenter::commentAdd, this, &StickerItem::onCommentAdd);
    }
}

StickerItem::~StickerItem() = default;

QSharedPointer<vyx::AnnotData> StickerItem::getAnnotData()
{
    if (m_record && pageItem())
        m_record->pageIndex = pageItem()->pageIndex();
    return m_record;
}

void StickerItem::setAnnotData(QSharedPointer<vyx::AnnotData> data)
{
    if (!data || data->type != vyx::AnnotStickerType) {
        qWarning() << "Sticker Annot type is error!";
        return;
    }
    // An empty handle never counts as a match, since records not yet saved would all look alike.
    if (m_record && m_record->handle && m_record->handle == data->handle) {
        qDebug() << "Sticker data is already";
        return;
    }
    m_record = data.staticCast<vyx::AnnotSticker>();
    if (m_record->imagePath.isEmpty() || m_record->handle) {
        applyRecord();
        return;
    }
    // Placed with the tool: the width stays, the height follows the image. An image that cannot be read or has no
    // area keeps the record's box.
    QImageReader reader(m_record->imagePath);
    // The size usually comes from the file's header; the whole image is decoded only when the
    // format does not report it.
    QSize image = reader.size();
    if (image.isEmpty())
        image = reader.read().size();
    QRectF &rect = m_record->rect;
    if (!image.isEmpty()) {
        m_ratio = float(image.width()) / float(image.height());
        // A 100 wide box with a 400 by 200 image becomes 50 high.
        rect.setHeight(rect.width() / m_ratio);
    } else {
        qWarning() << "sticker image cannot be read; its box is kept";
        m_ratio = rect.height() > 0 ? float(rect.width() / rect.height()) : 1.0f;
    }
    setBBoxSize(rect.size());
    setBBoxPos(rect.topLeft());
    setOpacity(m_record->imageOpacity);
    saveAnnot();
}

void StickerItem::applyRecord()
{
    const QRectF rect = m_record->rect;
    setBBoxSize(rect.size());
    // A box without area leaves the former ratio; while that is still 0, mouseMoveEvent scales
    // with 1.0.
    if (rect.width() > 0 && rect.height() > 0)
        m_ratio = float(rect.width() / rect.height());
    setBBoxPos(rect.topLeft());
    setOpacity(m_record->imageOpacity);
}

// Matches by handle, not by object: a new record for the same annotation replaces the one held
// here, and later edits go to it. Nothing is saved.
void StickerItem::onCommentAdd(QSharedPointer<vyx::AnnotData> annot)
{
    if (!annot || !m_record || annot->type != vyx::AnnotStickerType || annot->handle != m_record->handle)
        return;
    m_record = annot.staticCast<vyx::AnnotSticker>();
    applyRecord();
}

void StickerItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    DocumentView *view = pageItem() ? pageItem()->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    // A missing page, view or controller counts as no permission.
    m_mayChange = controller && controller->checkPermissionWidthUI(PermissionKind::Comment, QString());
    AnnotBoxItem::mousePressEvent(event);
    if (!m_mayChange)
        setFlag(ItemIsMovable, false);
}

void StickerItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!m_mayChange)
        return;
    if (dragKind() == HandleNone) {
        AnnotBoxItem::mouseMoveEvent(event);
        return;
    }
    const double ratio = m_ratio > 0 && std::isfinite(m_ratio) ? m_ratio : 1.0;
    // The pointer is mapped to the parent because the item itself moves and resizes during the
    // drag, which shifts its own coordinates.
    const StickerScaling::Step step = StickerScaling::drag(QRectF(pos(), boundingRect().size()), dragKind(),
                                                           mapToParent(event->pos()), ratio, margin(),
                                                           pageItem() ? pageItem()->boundingRect() : QRectF());
    setDragKind(step.handle);
    setPos(step.rect.topLeft());
    setSize(step.rect.size());
}

void StickerItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    AnnotBoxItem::mouseReleaseEvent(event);
    event->accept();
    PageItem *page = pageItem();
    DocumentView *view = page ? page->getDocumentView() : nullptr;
    if (view) {
        const QPointF at = page->childItemPosToViewPos(this, event->pos());
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), event->button(),
                            event->buttons(), event->modifiers(), QPointingDevice::primaryPointingDevice());
        view->mouseReleaseChildInside(this, false, page, &release);
    }
    // The view has been told of the release by now; a right click stores no geometry.
    if (event->button() == Qt::RightButton || !m_record)
        return;
    const QRectF rect = m_record->rect;
    const QSizeF size = annotBBoxSize();
    const QPointF topLeft = BBoxPos();
    // QSizeF's and QPointF's equality is fuzzy.
    if (!(size == rect.size() && topLeft == rect.topLeft())) {
        m_record->rect = QRectF(topLeft, size);
        changeAnnotSize(false);
    }
    update();
}

void StickerItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Accepting stops the event from reaching the items below.
    event->accept();
}

void StickerItem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Delete) {
        event->ignore();
        return;
    }
    event->accept();
    QSharedPointer<AnnotModeManager> mode = annotMode();
    if (!mode || !m_record)
        return;
    // The delete drops the page's reference to this item: it stays alive until this handler has returned.
    QSharedPointer<QGraphicsItem> self = pageItem() ? pageItem()->outerFrameHash()->value(m_record->handle) : nullptr;
    mode->delAnnot(m_record);
    // The lambda's copy of the pointer keeps the item alive until the event loop has run the
    // timer, so an empty body is enough.
    if (self)
        QTimer::singleShot(0, [self] {});
}

void StickerItem::focusOutEvent(QFocusEvent *event)
{
    // Hidden only when the focus has really gone, but deselected either way.
    if (!hasFocus())
        hide();
    setSelected(false);
    AnnotBoxItem::focusOutEvent(event);
}
