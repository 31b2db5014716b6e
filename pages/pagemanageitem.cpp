/*
 * Draws one page of the organiser grid, with thumbnail, frame and page number, and starts the drag
 * of the selected pages. The geometry is laid out for zoom 1 and scaled by the view's zoom, while
 * the margins keep their width. Thumbnails come from the controller's RenderManager; each request
 * carries a callback that ends in uiUpdate, which repaints the item. paint also draws the picture
 * shown under the pointer during a drag, when it is called without a style option.
 */
#include "pages/pagemanageitem.h"

#include "document/docbusinesscontroller.h"
#include "pages/pagemanageview.h"

#include <pagelayout/rendermanager.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

// The space for the thumbnail at zoom 1. paint and paintDragImage repeat its 126 and 178 in their
// own numbers, so a change here has to be made there too.
const QSizeF kImageBox(126, 178);

} // namespace

PageManageItem::PageManageItem(int pageIndex, QSizeF pageSize, PageManageView *view)
    : m_view(view), m_pixmapSize(pageSize), m_pageIndex(pageIndex)
{
    setAcceptHoverEvents(true);
    setAcceptDrops(true);
    // An empty rectangle makes update repaint the whole item.
    connect(this, &PageManageItem::uiUpdate, this, [this] { update(QRectF()); });
    if (view)
        connect(this, &PageManageItem::doubleClicked, view, &PageManageView::onItemDoubleClicked);
}

PageManageItem::~PageManageItem() = default;

// 24 of the width and 42 of the height are margins that do not grow with the zoom: an item width
// of 152 at zoom 2 would give 128 * 2 + 24 = 280. The bounds follow the view's zoom, so they can
// change without a call on the item.
QRectF PageManageItem::boundingRect() const
{
    const double z = m_view ? m_view->getZoomFactor() : 1.0;
    return QRectF(m_itemRect.x(), m_itemRect.y(), (m_itemRect.width() - 24) * z + 24,
                  (m_itemRect.height() - 42) * z + 42);
}

// The thumbnail's place at zoom 1, centred in the box and moved by the margin of 13. paint applies
// the zoom itself; paintDragImage uses just the size.
QRectF PageManageItem::fittedPixmapRect() const
{
    const QSizeF fitted = PageManageView::fitSize(m_pixmapSize, kImageBox);
    const QRectF centred = PageManageView::autoCenter(fitted, kImageBox, 1.0);
    return QRectF(centred.x() + 13, centred.y() + 13, fitted.width(), fitted.height());
}

// A widget has no window handle until its native window exists; until then the application's ratio
// stands in. The result is never below 1.
double PageManageItem::pixelRatio() const
{
    double ratio = 1.0;
    if (m_view && m_view->window() && m_view->window()->windowHandle())
        ratio = m_view->window()->windowHandle()->devicePixelRatio();
    else
        ratio = qApp->devicePixelRatio();
    return qMax(1.0, ratio);
}

std::function<void()> PageManageItem::repaintCallback() const
{
    // The render library may call back on its own thread; the token is checked (and the repaint asked for) on
    // the GUI thread, where the item is destroyed, so the two cannot race.
    const QWeakPointer<char> token = lifeToken();
    PageManageItem *self = const_cast<PageManageItem *>(this);
    return [token, self] { LifeCheck::runIfAlive(token, [self] { Q_EMIT self->uiUpdate(); }); };
}

// The scale turns page units into device pixels. A page 630 wide that is fitted to 126, at zoom 2
// on a screen of ratio 2, gets 2 * 126 / 630 * 2 = 0.8, an image 504 pixels wide. A page without
// width gets scale 0 instead of a division by zero.
PageImageParam PageManageItem::createRenderParam(double zoom) const
{
    PageImageParam param;
    param.rect = QRectF(QPointF(0, 0), m_pixmapSize);
    param.pageSize = m_pixmapSize;
    const QSizeF fitted = PageManageView::fitSize(m_pixmapSize, kImageBox);
    param.scale = m_pixmapSize.width() > 0 ? zoom * fitted.width() / m_pixmapSize.width() * pixelRatio() : 0.0;
    param.pageIndex = m_pageIndex;
    param.renderFlags = 1;
    param.callback = repaintCallback();
    return param;
}

// Asks for the last selected page, or this item's own when none is selected. The scale is fixed,
// as the drag picture does not follow the zoom either.
PageImageParam PageManageItem::createRenderParamFromItems() const
{
    PageImageParam param;
    const QList<PageManageItem *> selected = m_view ? m_view->getSelectedPageItems() : QList<PageManageItem *>();
    param.pageIndex = selected.isEmpty() ? m_pageIndex : selected.last()->getPageIndex();
    param.scale = 0.2;
    param.rect = QRectF(QPointF(0, 0), m_pixmapSize);
    param.pageSize = m_pixmapSize;
    param.renderFlags = 1;
    param.callback = repaintCallback();
    return param;
}

void PageManageItem::refreshItem()
{
    const QSharedPointer<DocBusinessController> controller = m_view ? m_view->getDocBC() : nullptr;
    // Without a view there is no controller and so no render manager, which is why m_view can be
    // used in the call.
    if (const QSharedPointer<RenderManager> render = controller ? controller->renderManager() : nullptr)
        render->refreshThumbnailImage(createRenderParam(m_view->getZoomFactor()));
}

void PageManageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // mouseMoveEvent passes no option to ask for the drag picture; a paint by the scene has one.
    if (!option) {
        paintDragImage(painter);
        return;
    }
    painter->save();
    const double z = m_view ? m_view->getZoomFactor() : 1.0;
    const QRectF fitted = fittedPixmapRect();
    // The zoom applies to the part of the offset beyond the margin: x = 23 at zoom 2 becomes 10 *
    // 2 + 13 = 33.
    m_pixmapRect = QRectF((fitted.x() - 13) * z + 13, (fitted.y() - 13) * z + 13, fitted.width(), fitted.height());
    // The whole cell, 152 by 222 at zoom 1. The thumbnail box ends at 13 + 178 = 191, and the page
    // number's box runs from 222 - 26 = 196 to 218 below it.
    const QRectF background(0, 0, 126 * z + 26, 178 * z + 44);
    if (!m_isSelected) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush((option->state & QStyle::State_MouseOver) ? QColor(0xE7, 0xE7, 0xE9)
                                                                    : QColor(Qt::transparent));
        painter->drawRoundedRect(background, 4, 4);
    }
    const QRectF target(m_pixmapRect.x(), m_pixmapRect.y(), fitted.width() * z, fitted.height() * z);
    const QSharedPointer<DocBusinessController> controller = m_view ? m_view->getDocBC() : nullptr;
    if (const QSharedPointer<RenderManager> render = controller ? controller->renderManager() : nullptr) {
        // With no image yet, the frame and the number are still drawn, and the request's callback
        // can ask for another paint.
        const QPixmap pixmap = render->getThumbnailImage(createRenderParam(z));
        if (!pixmap.isNull())
            painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }
    // Without antialiasing the thin frame stays sharp. Its rectangle starts one unit outside the
    // picture, so it does not cover the edge.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(m_isSelected ? QColor(0x00, 0xAD, 0x6F) : QColor(0xDB, 0xDC, 0xE0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(
        QRect(int(target.x() - 1), int(target.y() - 1), int(target.width() + 2), int(target.height() + 2)));
    QFont font(QStringLiteral("SF Pro"));
    font.setPointSize(13);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(QColor(0x20, 0x20, 0x20));
    // Centred under the page across the whole cell: a box of three digits' width cut "1611" to ".61".
    painter->drawText(QRectF(background.left(), background.height() - 26, background.width(), 22), Qt::AlignCenter,
                      QString::number(m_pageIndex + 1));
    painter->restore();
}

// Expects the painter's origin at the centre of the 152 by 204 picture, which mouseMoveEvent sets
// up; the tint from -76, -102 then fills it.
void PageManageItem::paintDragImage(QPainter *painter)
{
    painter->setPen(Qt::NoPen);
    QColor tint(0x00, 0xAD, 0x6F);
    tint.setAlpha(51);
    painter->setBrush(tint);
    painter->drawRoundedRect(QRectF(-76, -102, 152, 204), 4, 4);
    const QList<PageManageItem *> selected = m_view ? m_view->getSelectedPageItems() : QList<PageManageItem *>();
    const int n = int(selected.size());
    if (n == 0)
        return;
    const QRectF last = selected.last()->fittedPixmapRect();
    QRectF r(-last.width() / 2, -last.height() / 2, last.width(), last.height());
    const QColor frame(0xDB, 0xDC, 0xE0);
    // Empty sheets behind the picture hint at more pages: none for one page, one for two, two for
    // three or more. Each sheet makes r 4 smaller while its top left corner stays, so the lower
    // sheets show at the right and bottom.
    for (int sheet = 0; sheet < qMin(n - 1, 2); ++sheet) {
        painter->setPen(frame);
        painter->setBrush(Qt::white);
        painter->drawRect(r.adjusted(-1, -1, 1, 1));
        r.setSize(r.size() - QSizeF(4, 4));
    }
    const QSharedPointer<DocBusinessController> controller = m_view ? m_view->getDocBC() : nullptr;
    if (const QSharedPointer<RenderManager> render = controller ? controller->renderManager() : nullptr) {
        const QPixmap pixmap = render->getThumbnailImage(createRenderParamFromItems());
        if (!pixmap.isNull())
            painter->drawPixmap(r, pixmap, QRectF(pixmap.rect()));
    }
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(int(r.x() - 1), int(r.y() - 1), int(r.width() + 2), int(r.height() + 2)));
    // The badge grows by 8 for each digit: for 12 pages it is 24 wide, with a text box of 16
    // inside.
    const int digits = int(QString::number(n).size());
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xF6, 0x53, 0x2F));
    painter->drawRoundedRect(QRectF(-68, -94, 8 * digits + 8, 20), 2, 2);
    QFont font(QStringLiteral("SF Pro"));
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(QRectF(-64, -90, 8 * digits, 12), Qt::AlignCenter, QString::number(n));
}

// Accepting the press makes this item receive the moves that follow, which the drag needs. The
// base class is not called, so Qt's own selecting and moving stay out of it.
void PageManageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
}

void PageManageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
}

void PageManageItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPoint down = event->buttonDownScreenPos(Qt::LeftButton);
    // With a start distance of 10, a move of 9 pixels from the press does nothing and one of 10
    // starts the drag.
    if (QApplication::startDragDistance() > QLineF(down, event->screenPos()).length())
        return;
    if (!m_view || m_view->getSelectedPageItems().isEmpty())
        return;
    auto *drag = new QDrag(event->widget());
    m_view->setDrag(drag);
    auto *mime = new QMimeData;
    // The data is a mark that tells this kind of drag from others; it names no pages.
    mime->setData(QStringLiteral("pageItem"), QByteArrayLiteral("1"));
    drag->setMimeData(mime);
    QPixmap pixmap(152, 204);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the drag.
        QPainter painter(&pixmap);
        painter.translate(76, 102);
        painter.setRenderHint(QPainter::Antialiasing, true);
        paint(&painter, nullptr, nullptr);
    }
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(76, 102));
    drag->setDragCursor(QCursor(Qt::SizeAllCursor).pixmap(), Qt::IgnoreAction);
    // exec runs an event loop until the drop or a cancel, and the grid can change meanwhile. The
    // line after it therefore uses the local drag and no member of the item.
    drag->exec(Qt::MoveAction);
    drag->deleteLater();
}

// The item accepts drops, but this handler and the three below do nothing with them.
void PageManageItem::dragMoveEvent(QGraphicsSceneDragDropEvent *) {}

void PageManageItem::dragLeaveEvent(QGraphicsSceneDragDropEvent *) {}

void PageManageItem::dragEnterEvent(QGraphicsSceneDragDropEvent *) {}

void PageManageItem::dropEvent(QGraphicsSceneDragDropEvent *) {}

// The signal carries the index counted from 0, not the number drawn under the page.
void PageManageItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked(m_pageIndex);
}
