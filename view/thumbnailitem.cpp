/*
 * Draws one page's cell: background, page picture and page number. The cell rectangle and the page
 * size feed calcGeometry, which derives the picture, label and render scale that painting and
 * render requests use. paint asks the render manager for the image and leaves a white page when
 * there is none; the callback in the request schedules another paint, which asks again. A press
 * makes the page current through the owning view.
 */
#include "view/thumbnailitem.h"

#include "document/docbusinesscontroller.h"
#include "view/thumbgraphics.h"

#include <pagelayout/rendermanager.h>

#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace {

// Room around the picture in a cell: the side margins of a landscape picture, and the label line below a portrait one.
constexpr int kSideRoom = 24;
constexpr int kLabelRoom = 50;
constexpr int kPictureTop = 12;
// At zoom 1 a portrait picture ends at 12 + 160 = 172 and the label starts at 210 - 34 = 176, just
// below it.
constexpr int kLabelFromBottom = 34;
constexpr int kLabelHeight = 16;

} // namespace

ThumbnailItem::ThumbnailItem(QSizeF pageSize, int index, ThumbGraphics *graphics)
    : QObject(nullptr), m_index(index), m_graphics(graphics), m_pageSize(pageSize)
{
    // Uses the default cell of 184 by 210 until the layout calls setRect.
    calcGeometry();
}

ThumbnailItem::~ThumbnailItem() = default;

void ThumbnailItem::setRect(const QRectF &rect)
{
    // Has to run before m_rect changes, because boundingRect() returns m_rect and the scene needs
    // the old area to keep its index right and repaint what the item leaves.
    prepareGeometryChange();
    m_rect = rect;
    calcGeometry();
}

void ThumbnailItem::setPixmapRect(const QSizeF &pageSize)
{
    m_pageSize = pageSize;
    calcGeometry();
}

void ThumbnailItem::setIndex(int index)
{
    // The layout calls this for every item, so an unchanged number is let go without a repaint.
    if (m_index == index)
        return;
    m_index = index;
    update();
}

// Fits the longer side of the page to the cell and derives the other from the same scale. A page
// of 595 by 842 in a cell of 184 by 210 gets h = 160, a scale of 0.1900 and w = 113. A size
// without positive sides gives an empty picture and scale 0.
void ThumbnailItem::calcGeometry()
{
    const double p = m_pageSize.width();
    const double q = m_pageSize.height();
    int w = 0;
    int h = 0;
    double sw = 0.0;
    double sh = 0.0;
    if (p > 0 && q > 0) {
        if (p > q) {
            w = int(m_rect.width() - kSideRoom);
            sw = w / p;
            h = int(q * sw);
            sh = h / q;
        } else {
            h = int(m_rect.height() - kLabelRoom);
            sh = h / q;
            w = int(p * sh);
            sw = w / p;
        }
    }
    // Cutting to whole pixels makes the two scales differ slightly, here 113 / 595 = 0.1899
    // against 0.1900. The smaller one keeps the rendered page within the picture.
    m_scale = std::min(sw, sh);
    const double x = m_rect.x() + m_rect.width() / 2 - w / 2;
    m_pixmapRect = QRectF(x, kPictureTop, w, h);
    m_labelRect = QRectF(x, m_rect.y() + m_rect.height() - kLabelFromBottom, w, kLabelHeight);
    update();
}

// Built afresh for each request, so it carries the current index, size and scale. On a screen of
// density 2, a scale of 0.2 is requested as 0.4 and paint draws the larger image into the same
// rectangle.
PageImageParam ThumbnailItem::createRenderParam()
{
    PageImageParam param;
    param.rect = QRectF(QPointF(0, 0), m_pageSize);
    param.pageSize = m_pageSize;
    // Pixels at the screen's density: sharp on high-density screens without quadrupling the work on ordinary ones.
    const double density = m_graphics ? std::max(1.0, m_graphics->devicePixelRatioF()) : 1.0;
    param.scale = m_scale * density;
    param.pageIndex = m_index;
    param.renderFlags = 1;
    // Both captures are weak, so a pending request does not keep the item alive.
    QPointer<ThumbnailItem> guard(this);
    const QWeakPointer<char> token = lifeToken();
    // May run on another thread: the liveness check and the repaint happen on the GUI thread.
    param.callback = [token, guard]() {
        LifeCheck::runIfAlive(token, [guard] {
            if (!guard)
                return;
            guard->update();
            emit guard->toUIUpdate();
        });
    };
    return param;
}

// Keeps no picture itself: the request carries the callback that repaints the item. Does nothing
// without a render manager.
void ThumbnailItem::refreshPage()
{
    QSharedPointer<DocBusinessController> controller = m_graphics ? m_graphics->getDocBc() : nullptr;
    if (QSharedPointer<RenderManager> render = controller ? controller->renderManager() : nullptr)
        render->refreshThumbnailImage(createRenderParam());
}

QPainterPath ThumbnailItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

QRectF ThumbnailItem::boundingRect() const
{
    return m_rect;
}

void ThumbnailItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (option->exposedRect.width() <= 0 || option->exposedRect.height() <= 0)
        return;
    m_painted = true;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool current = m_graphics && m_graphics->getCurrentPage() == m_index;
    const QColor cell = current ? QColor(236, 238, 240) : QColor(244, 245, 246);
    painter->setPen(cell);
    painter->setBrush(cell);
    painter->drawRoundedRect(m_rect, 4, 4);
    // Stands in for the page until an image is there.
    painter->fillRect(m_pixmapRect, Qt::white);
    painter->restore();

    QSharedPointer<DocBusinessController> controller = m_graphics ? m_graphics->getDocBc() : nullptr;
    if (QSharedPointer<RenderManager> render = controller ? controller->renderManager() : nullptr) {
        const QPixmap picture = render->getThumbnailImage(createRenderParam());
        if (!picture.isNull())
            painter->drawPixmap(m_pixmapRect, picture, QRectF(picture.rect()));
    }

    painter->save();
    painter->setPen(QColor(32, 32, 32));
    painter->drawText(m_labelRect, Qt::AlignCenter, QString::number(m_index + 1));
    painter->restore();
}

void ThumbnailItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Does not look at the button, so a right press selects the page as well, and the menu acts on
    // it.
    if (m_graphics)
        m_graphics->setCurrentPage(m_index);
    QGraphicsItem::mousePressEvent(event);
}

void ThumbnailItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseMoveEvent(event);
}

void ThumbnailItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseReleaseEvent(event);
}
