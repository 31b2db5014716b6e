#include "view/pageitem.h"

#include <algorithm>

#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/pdfmodebase.h"
#include "view/documentview.h"

#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Benchmark hook (bench/bench_view-open): with CORVANDELL_BENCH_EXIT_AFTER_FIRST_PAINT set, the first paint of the
// first page with a rendered image prints the monotonic clock, the render scale and the image size, and ends the
// program.
const bool kBenchExitAfterFirstPaint = qEnvironmentVariableIsSet("CORVANDELL_BENCH_EXIT_AFTER_FIRST_PAINT");

void benchFirstPaint(double scale, const QSize &pixels)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-paint monotonic-ns %lld scale %g image %dx%d\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, scale, pixels.width(),
                pixels.height());
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Draws `source` of the pixmap into `target` (item units). When its pixels fall one for one on device pixels (an
// unrotated view at the image's own scale, the usual case), it is drawn in device space, where the raster engine
// copies rows instead of sampling a scaled image.
void drawPageImage(QPainter *painter, const QRectF &target, const QPixmap &pixmap, const QRectF &source)
{
    // The painter's own transform, not the device's: the device's also holds the offset of the view in its window,
    // which the painter adds again after resetTransform, and the image would land that far off its page.
    const QTransform t = painter->combinedTransform();
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 && painter->device()->devicePixelRatio() == 1.0 &&
        pixmap.devicePixelRatio() == 1.0) {
        const QRectF device = t.mapRect(target);
        if (std::abs(device.width() - source.width()) < 0.5 && std::abs(device.height() - source.height()) < 0.5) {
            painter->save();
            painter->resetTransform();
            painter->drawPixmap(QPointF(std::round(device.x()), std::round(device.y())), pixmap, source);
            painter->restore();
            return;
        }
    }
    painter->drawPixmap(target, pixmap, source);
}

} // namespace

PageItem::PageItem(PDFPage *page, DocumentView *view) : AbstractPageItem(nullptr), m_view(view), m_page(page)
{
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    setAcceptHoverEvents(true);
    // A long document makes one item per page before its first page can paint: no child items and no
    // connections here, they cost more than the rest of the item.
    if (m_page)
        setTransformOriginPoint(boundingRect().center());
}

PageItem::~PageItem()
{
    // Before the graphics item deletes its children: the kept items go through their holders.
    releaseAnnotItems();
    releasePageEditItems();
    releasePageAddItems();
}

PageCropFrame *PageItem::pCropPage()
{
    if (!m_cropPage)
        if (PageCropFrame::Maker maker = PageCropFrame::maker())
            m_cropPage.reset(maker(this, m_view));
    return m_cropPage.get();
}

void PageItem::ClearCropPage()
{
    if (m_cropPage)
        m_cropPage->Clear(true);
    // Only a crop cursor is dropped: setting one asks the X server where the pointer is, a round trip per page
    // when Apply clears a frame on every page of a long document.
    if (hasCursor() && cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
}

void PageItem::SetSelected(bool selected)
{
    if (PageCropFrame *frame = pCropPage())
        frame->SetSelected(selected);
    update();
}

ST_CropCommand PageItem::GetCropCommand()
{
    ST_CropCommand command;
    command.pageIndex = pageIndex();
    command.pageSize = size();
    command.cropRect = m_cropPage ? m_cropPage->cropRectF() : QRectF();
    return command;
}

void PageItem::SetCropCommand(const ST_CropCommand &command)
{
    setPageIndex(command.pageIndex);
    setSize(command.pageSize.width(), command.pageSize.height());
    if (PageCropFrame *frame = pCropPage())
        frame->restoreCropRectF(command.cropRect);
}

void PageItem::setPage(PDFPage *page)
{
    prepareGeometryChange();
    m_page = page;
    if (m_page)
        setTransformOriginPoint(boundingRect().center());
    update();
}

int PageItem::pageIndex() const
{
    return m_page ? m_page->pageIndex() : -1;
}

void PageItem::setPageIndex(int index)
{
    if (m_page)
        m_page->setPageIndex(index);
}

void PageItem::loadPage()
{
    if (!m_view || !m_view->getDocBC() || !m_view->getDocBC()->doc())
        return;
    if (PDFPage *page = m_view->getDocBC()->doc()->getPage(pageIndex()))
        setPage(page);
}

void PageItem::setSize(double width, double height)
{
    if (!m_page || (qFuzzyCompare(width, m_page->width()) && qFuzzyCompare(height, m_page->height())))
        return;
    prepareGeometryChange();
    m_page->setSize(width, height);
    setTransformOriginPoint(boundingRect().center());
}

void PageItem::notePageSizeChanged()
{
    prepareGeometryChange();
    setTransformOriginPoint(boundingRect().center());
}

double PageItem::width() const
{
    return m_page ? m_page->width() : 0.0;
}

double PageItem::height() const
{
    return m_page ? m_page->height() : 0.0;
}

QSizeF PageItem::size() const
{
    return sizeOf(m_page);
}

QSizeF PageItem::sizeOf(const PDFPage *page)
{
    return page ? QSizeF(page->width(), page->height()) : QSizeF(0, 0);
}

QRectF PageItem::boundingRect() const
{
    return QRectF(0, 0, width(), height());
}

double PageItem::getViewScale() const
{
    return m_view ? m_view->getScale() : 1.0;
}

QPainterPath PageItem::shape() const
{
    const double s = getViewScale() > 0 ? getViewScale() : 1.0;
    const double grow = 5.0 / s;
    QPainterPath path;
    path.addRect(boundingRect().adjusted(-grow, -grow, grow, grow));
    return path;
}

QRectF PageItem::getItemExposedRect()
{
    if (!m_view)
        return QRectF();
    return mapFromScene(m_view->getVisibleSceneArea()).boundingRect().intersected(boundingRect());
}

bool PageItem::mousePressOutside(QMouseEvent *)
{
    cancelEditStatus();
    return true;
}

bool PageItem::mouseDoubleClickOutside(QMouseEvent *)
{
    cancelEditStatus();
    return true;
}

QSharedPointer<QUndoStack> PageItem::undoStack() const
{
    return m_view && m_view->getDocBC() ? m_view->getDocBC()->undoStack() : QSharedPointer<QUndoStack>();
}

QSharedPointer<SignalCenter> PageItem::signalCenter() const
{
    return m_view && m_view->getDocBC() ? m_view->getDocBC()->signalCenter() : QSharedPointer<SignalCenter>();
}

QPointF PageItem::mapItemPointToGlobal(QGraphicsView *view, QGraphicsItem *item, const QPointF &point)
{
    if (!view || !item)
        return point;
    return QPointF(view->viewport()->mapToGlobal(view->mapFromScene(item->mapToScene(point))));
}

QPointF PageItem::childItemPosToViewPos(QGraphicsItem *child, const QPointF &point) const
{
    if (!m_view || !child)
        return point;
    return QPointF(m_view->mapFromScene(mapToScene(child->mapToParent(point))));
}

QPointF PageItem::rotatePoint(const QPointF &point, int degrees)
{
    const int q = (((degrees % 360) + 360) % 360) / 90;
    const double x = std::trunc(point.x());
    const double y = std::trunc(point.y());
    switch (q) {
    case 1:
        return QPointF(-y, x);
    case 2:
        return QPointF(-x, -y);
    case 3:
        return QPointF(y, -x);
    default:
        return QPointF(x, y);
    }
}

QRectF PageItem::transformRect(QRectF *rect) const
{
    if (!rect || !m_page)
        return rect ? *rect : QRectF();
    PDSDK_FloatBox box;
    box.points[0] = {float(rect->x()), float(rect->y() + rect->height())};
    box.points[1] = {float(rect->x() + rect->width()), float(rect->y() + rect->height())};
    box.points[2] = {float(rect->x() + rect->width()), float(rect->y())};
    box.points[3] = {float(rect->x()), float(rect->y())};
    m_page->transformBox(&box);
    // Corner 3 is the image of (x, y) and corner 1 that of (x + w, y + h).
    return QRectF(QPointF(box.points[3].x, box.points[3].y), QPointF(box.points[1].x, box.points[1].y));
}

void PageItem::takeRotation()
{
    setSize(height(), width());
    if (m_view)
        m_view->onRotateChanged();
    emit rotateChanged();
}

PageImageParam PageItem::generateRenderParam(const QRectF &area)
{
    PageImageParam param;
    // Render at the screen's pixel density: sharp on high-density screens without quadrupling the pixels (and the
    // render time and cache) on ordinary ones.
    const double density = m_view ? std::max(1.0, m_view->devicePixelRatioF()) : 1.0;
    param.scale = getViewScale() * density;
    param.rect = RenderUtil::round(area, size(), param.scale);
    param.pageSize = size();
    param.pageIndex = pageIndex();
    param.renderFlags = 1;
    param.editArea = 0;
    param.keptFlag = 0;
    QPointer<PageItem> guard(this);
    const QWeakPointer<char> token = lifeToken();
    // The render library may call this on another thread; the check and the repaint happen on the GUI thread.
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

void PageItem::fullPageUpdate()
{
    if (!m_view)
        return;
    if (QSharedPointer<RenderManager> render = m_view->docRender())
        render->refreshPageImage(generateRenderParam(boundingRect()));
    update();
}

void PageItem::editAreaUpdate(const QRectF &rect)
{
    if (!m_view)
        return;
    PageImageParam param = generateRenderParam(rect);
    param.editArea = 1;
    if (QSharedPointer<RenderManager> render = m_view->docRender())
        render->updateEditArea(param);
    // Rectangles of a turned page may come with a negative width or height, which update() ignores.
    update(rect.normalized());
}

void PageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF exposed = option->exposedRect;
    if (exposed.width() <= 0 || exposed.height() <= 0)
        return;
    painter->save();
    // Edges on whole pixels: the antialiased rasterizer would cost as much as the page image for nothing.
    painter->setRenderHint(QPainter::Antialiasing, false);
    PageImageParam param;
    QRectF source;
    QPixmap pixmap;
    if (m_view) {
        if (QSharedPointer<RenderManager> render = m_view->docRender()) {
            const QRectF area =
                mapFromScene(m_view->getVisibleSceneArea()).boundingRect().united(exposed).intersected(boundingRect());
            param = generateRenderParam(area);
            pixmap = render->getReaderImage(param, &source);
        }
    }
    // The sheet is white where no opaque image covers it: the view fills no background under the sheet, so every
    // pixel of it is painted here.
    const double eps = 1e-6 * std::max({1.0, width(), height()});
    const bool covered = !pixmap.isNull() && !pixmap.hasAlphaChannel() &&
                         param.rect.adjusted(-eps, -eps, eps, eps).contains(exposed.intersected(boundingRect()));
    const double s = getViewScale() > 0 ? getViewScale() : 1.0;
    const int w = int(1.0 / s);
    painter->setPen(QPen(QColor(QStringLiteral("#DBDCE0")), w));
    painter->setBrush(covered ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    painter->drawRect(option->rect.adjusted(-w, -w, w, w));
    if (!pixmap.isNull()) {
        drawPageImage(painter, param.rect, pixmap, source);
        m_view->notePageImagePainted();
        if (kBenchExitAfterFirstPaint && pageIndex() == 0)
            benchFirstPaint(param.scale, source.size().toSize());
    }
    if (QSharedPointer<DocBusinessController> controller = m_view ? m_view->getDocBC() : nullptr) {
        if (QSharedPointer<PDFModeBase> crop = controller->madeModePtr(PDFModeCrop); crop && crop->isCropEnabled()) {
            if (PageCropFrame *frame = pCropPage()) {
                // The page as it is, not the paint's rectangle, which is rounded to whole units.
                frame->SetPageImageRectF(boundingRect());
                frame->PaintCrop(painter);
            }
        }
        // Search hits go under the current mode's own marks. No search manager is made for a paint.
        if (QSharedPointer<PDFModeBase> search = controller->madeModePtr(PDFModeSearch); search && search->isSearchMode())
            search->highlightSearchResults(painter, pageIndex());
        if (QSharedPointer<PDFModeBase> mode = controller->currentModePtr()) {
            const QList<QRectF> selection = mode->charRectHash().value(pageIndex());
            if (!selection.isEmpty()) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(QColor(47, 139, 247, 76));
                painter->drawRects(selection.constData(), int(selection.size()));
            }
        }
    }
    painter->restore();
}

void PageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    AbstractPageItem::mousePressEvent(event);
    m_pressPoint = m_startPos = event->pos();
    m_dragPoint = QPointF(0, 0);
    m_pressed = true;
    event->accept();
    if (event->button() == Qt::LeftButton)
        cancelEditStatus();
}

void PageItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    AbstractPageItem::mouseMoveEvent(event);
    if (!m_pressed)
        return;
    m_moved = true;
    m_dragPoint = event->pos();
    if (m_view)
        m_view->mousePressMoveInside(this, m_pressPoint, m_dragPoint);
    update();
}

void PageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_pressed = false;
    m_pressPoint = m_dragPoint = QPointF(0, 0);
    AbstractPageItem::mouseReleaseEvent(event);
    update();
}

void PageItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    AbstractPageItem::mouseDoubleClickEvent(event);
    event->accept();
    if (event->button() == Qt::LeftButton)
        cancelEditStatus();
}

void PageItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    AbstractPageItem::hoverMoveEvent(event);
}

void PageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    AbstractPageItem::hoverLeaveEvent(event);
}

QVariant PageItem::itemChange(QGraphicsItem::GraphicsItemChange change, const QVariant &value)
{
    return AbstractPageItem::itemChange(change, value);
}
