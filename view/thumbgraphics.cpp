/*
 * Lays page thumbnails out in a scrollable scene, marks the current page, and keeps a frame on its
 * picture in step with the page view. Changes of pane width, zoom or page set lead to
 * caluctateThumbnailPosition, which places the cells and ends in updateVisibleRect, where the
 * frame is fetched from the page view and put on the current thumbnail. Mouse input runs the other
 * way: moveFrame places the frame and emits movePos with its position. m_items is kept in page
 * order, so a page number doubles as a list index.
 */
#include "view/thumbgraphics.h"
#include "widgets/lazyicon.h"

#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "view/thumbnailitem.h"

#include <QAction>
#include <QGraphicsScene>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFirstRowY = 16;
// Added to the cell height to give the row step: at zoom 1 that is 210 + 22 = 232.
constexpr int kRowGap = 22;
// Equals one unit of the pane's slider, which counts in tenths.
constexpr double kZoomStep = 0.1;
constexpr int kEnsureMargin = 50;
// 1, 2, 4, 8, 256, 512 and 1024.
constexpr int kSubscribedMessages = 1807;

// Nothing is sent unless a GaDealer already exists, so callers need no check of their own.
void sendThumbnailEvent(const QString &label)
{
    if (Singleton<GaDealer>::exists())
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("NavigationPane"), QStringLiteral("Thumbnail"),
                                                    label, false);
}

} // namespace

ThumbGraphics::ThumbGraphics(QWidget *parent) : QGraphicsView(parent)
{
    // Made with neither scene nor parent. initItem puts it into a scene, which then owns it.
    m_visibleItem = new VisibleItem(nullptr);
    setObjectName(QStringLiteral("PdfThumbnailView"));
    // Thumbnails are laid out to the pane's width: a horizontal bar shows only for ones wider than the pane.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A bar that came and went with the number of pages would change the viewport width, from
    // which the layout derives its columns.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_StaticContents);
    viewport()->setBackgroundRole(QPalette::Base);

    m_menu = new QMenu(this);
    m_menu->setFixedSize(161, 110);
    auto *style = new MenuStyle;
    style->setParent(m_menu); // the menu does not own its style
    m_menu->setStyle(style);
    QAction *print = m_menu->addAction(lazyIcon(QStringLiteral(":/img/thumbnail/thumbnailPrint.svg")), tr("Print Pages"));
    connect(print, &QAction::triggered, this, &ThumbGraphics::slotPrintPages);
    // The two zoom actions are kept as members so that the slider's handler can disable them at
    // the ends of the range.
    m_zoomInAction = m_menu->addAction(lazyIcon(QStringLiteral(":/img/thumbnail/thumbnailZoomin.svg")),
                                       tr("Enlarge thumbnail"));
    connect(m_zoomInAction, &QAction::triggered, this, &ThumbGraphics::slotZoominClicked);
    m_zoomOutAction = m_menu->addAction(lazyIcon(QStringLiteral(":/img/thumbnail/thumbnailZoomout.svg")),
                                        tr("Reduce thumbnail"));
    connect(m_zoomOutAction, &QAction::triggered, this, &ThumbGraphics::slotZoomoutClicked);
}

// Deletes the frame only while nothing else owns it. Once it is in a scene or lies on a thumbnail,
// that owner deletes it, and a second delete here would free it twice.
ThumbGraphics::~ThumbGraphics()
{
    if (m_visibleItem && !m_visibleItem->scene() && !m_visibleItem->parentItem())
        delete m_visibleItem.data();
}

// Holds the controller weakly, so every later use has to test m_controller or the strong reference
// from getDocBc() first. A null controller leaves the pane without any new connections.
void ThumbGraphics::setDocBc(QSharedPointer<DocBusinessController> controller)
{
    m_controller = controller;
    if (!m_controller)
        return;
    connect(getDocBc().data(), &DocBusinessController::pageSizesRead, this, &ThumbGraphics::onPageSizesRead,
            Qt::UniqueConnection);
    if (QSharedPointer<SignalCenter> signals_ = getDocBc()->signalCenter()) {
        connect(signals_.data(), &SignalCenter::ScrollBarValueChanged, this, &ThumbGraphics::updateVisibleRect);
        connect(signals_.data(), &SignalCenter::documentViewSizeChange, this, &ThumbGraphics::updateVisibleRect);
    }
    // From here on page changes arrive in onMessageNotify, which ignores the types it has no case
    // for.
    if (QSharedPointer<MessageCenter> bus = getDocBc()->messageCenter())
        bus->subscribeMessage(QFlags<vyx::MessageType>(kSubscribedMessages), this);
}

// Takes an inclusive page range and clips it to the thumbnails that exist. Before the first fill
// m_items is empty and the loop does nothing, since initItem reads the sizes itself when it makes
// the items.
void ThumbGraphics::onPageSizesRead(int first, int last, bool changed)
{
    PDFDocument *doc = m_controller ? getDocBc()->doc() : nullptr;
    if (!changed || !doc)
        return;
    for (int i = qMax(0, first); i <= last && i < m_items.size(); ++i) {
        if (const PDFPage *page = doc->getPage(i))
            m_items.at(i)->setPixmapRect(QSizeF(page->width(), page->height()));
    }
    // Cell sizes do not depend on page sizes, but the layout ends in updateVisibleRect, which
    // refits the frame to the changed picture.
    caluctateThumbnailPosition();
}

// Rebuilds the list from nothing. With a null document the old thumbnails still go, and the pane
// stays empty.
void ThumbGraphics::initItem(PDFDocument *doc)
{
    if (!scene())
        setScene(new QGraphicsScene(this));
    // A frame still attached to a thumbnail would be deleted along with it, so it is detached
    // before the old items go.
    if (m_visibleItem && m_visibleItem->parentItem())
        m_visibleItem->setParentItem(nullptr);
    for (ThumbnailItem *item : std::as_const(m_items))
        dropItem(item);
    m_items.clear();
    if (!doc)
        return;
    // The wrappers, one per page: counting them needs no engine call. Sizes still being read stand in with page 1's
    // until pageSizesRead brings them (onPageSizesRead).
    for (int i = 0; i < doc->pageListSize(); ++i) {
        PDFPage *page = doc->getPage(i);
        const QSizeF size = page ? QSizeF(page->width(), page->height()) : QSizeF();
        auto *item = new ThumbnailItem(size, i, this);
        scene()->addItem(item);
        m_items.append(item);
    }
    if (m_visibleItem && !m_visibleItem->scene())
        scene()->addItem(m_visibleItem);
    // The new items all sit at the scene's origin until the layout gives them their places.
    caluctateThumbnailPosition();
}

void ThumbGraphics::dropItem(ThumbnailItem *item)
{
    if (!item)
        return;
    // The frame may lie on this thumbnail; it must outlive it, and the next frame update gives it a new parent.
    if (m_visibleItem && m_visibleItem->parentItem() == item) {
        m_visibleItem->setParentItem(nullptr);
        m_visibleItem->setSize(QSizeF());
    }
    // Removing an item from its scene takes its children out too, which is why the frame had to be
    // detached first.
    if (item->scene())
        item->scene()->removeItem(item);
    delete item;
}

// Places every cell and renumbers it to its list position, so callers may insert or remove items
// without fixing the indexes themselves. Call it after any change to m_items, the zoom or the
// pane's width.
void ThumbGraphics::caluctateThumbnailPosition()
{
    // The scene point in the middle of the viewport is noted before anything moves and centred
    // again afterwards, so a new layout does not throw the scroll position away. updateVisibleRect
    // may then scroll on to the current thumbnail.
    const QPoint centre((viewport()->width() - 1) / 2, (viewport()->height() - 1) / 2);
    const QPointF anchor = mapToScene(centre);
    const int w = int(m_cellWidth * m_zoomFactor);
    const int h = int(m_cellHeight * m_zoomFactor);
    const int step = h + kRowGap;
    const int vw = viewport()->width();
    // Counts how many cells would fit side by side, yet the layout uses one column below three and
    // two from there on. At zoom 1 with a margin of 12, a width of 575 gives 551 / 184 = 2 and one
    // column, while 576 gives 3 and two columns.
    const int columns = int((width() - 2 * m_margin) / (m_cellWidth * m_zoomFactor));
    int y = kFirstRowY;
    int rows = 0;
    int right = 0;
    if (columns < 3) {
        // Centres the column. A cell wider than the viewport starts at 0, because a negative x
        // would lie outside the scene rectangle and could not be scrolled to.
        const int x = std::max(0, (vw - 1) / 2 - w / 2);
        right = x + w;
        for (int i = 0; i < m_items.size(); ++i) {
            ThumbnailItem *item = m_items.at(i);
            item->setIndex(i);
            item->setRect(QRectF(0, 0, w, h));
            item->setPos(x, y);
            y += step;
        }
        rows = m_items.size();
    } else {
        // The columns are centred on the quarter and three-quarter points: a viewport 600 wide
        // with cells of 184 puts them at 150 - 92 = 58 and 450 - 92 = 358.
        const int left = vw / 4 - w / 2;
        const int second = 3 * vw / 4 - w / 2;
        right = second + w;
        for (int i = 0; i < m_items.size(); ++i) {
            ThumbnailItem *item = m_items.at(i);
            item->setIndex(i);
            item->setRect(QRectF(0, 0, w, h));
            item->setPos(i % 2 == 0 ? left : second, y);
            // The row advances after its right-hand cell, so a left-over last page leaves y where
            // it is, and the row count below has to round up: 5 pages make 3 rows.
            if (i % 2 == 1)
                y += step;
        }
        rows = (m_items.size() + 1) / 2;
    }
    // Taking the larger of viewport and cells keeps the scene as wide as the pane, and lets the
    // horizontal bar appear when a cell is wider. Three rows at zoom 1 give a height of 16 + 3 *
    // 232 = 712.
    if (scene())
        scene()->setSceneRect(0, 0, std::max(vw, right), kFirstRowY + rows * step);
    viewport()->update();
    centerOn(anchor);
    updateVisibleRect();
}

// Emits no signal, unlike zoomStep. The test for an unchanged zoom ends the round trip in which a
// step moves the slider and the slider sets the zoom again.
void ThumbGraphics::setZoomFactor(double zoom)
{
    if (zoom > kMaxZoom || zoom < kMinZoom || zoom == m_zoomFactor)
        return;
    m_zoomFactor = zoom;
    caluctateThumbnailPosition();
}

// A step past a limit changes nothing: from 3.5 a further 0.1 gives 3.6 and is dropped. The signal
// goes out even then, with the zoom in force, so that a listener can bring its control back into
// line.
void ThumbGraphics::zoomStep(double delta, const QString &label)
{
    sendThumbnailEvent(label);
    // Rounded to the tenth, so repeated steps land on the slider's values rather than drifting past the limits.
    const double candidate = std::round((m_zoomFactor + delta) * 10.0) / 10.0;
    if (candidate <= kMaxZoom && candidate >= kMinZoom && candidate != m_zoomFactor) {
        m_zoomFactor = candidate;
        caluctateThumbnailPosition();
    }
    emit signalZoomFactorChange(m_zoomFactor);
}

void ThumbGraphics::slotZoominClicked()
{
    zoomStep(kZoomStep, QStringLiteral("Enlarge"));
}

void ThumbGraphics::slotZoomoutClicked()
{
    zoomStep(-kZoomStep, QStringLiteral("Reduce"));
}

// Truncates just as the layout does, so the result matches the placed cells: 92 by 105 at zoom
// 0.5.
QSize ThumbGraphics::thumbnailRegion() const
{
    return QSize(int(m_cellWidth * m_zoomFactor), int(m_cellHeight * m_zoomFactor));
}

QRectF ThumbGraphics::getVisibleRect() const
{
    return m_visibleItem ? m_visibleItem->getRect() : QRectF();
}

// The page is stored first and then passed to the view. A page that the view announces comes in
// through updateCurrentPage instead, which does not call the view back.
void ThumbGraphics::setCurrentPage(int page)
{
    m_currentPage = page;
    if (m_controller) {
        if (QSharedPointer<DocumentView> view = getDocBc()->getDocView())
            view->setCurrentPage(page, false);
    }
    updateVisibleRect();
}

void ThumbGraphics::updateCurrentPage(int page)
{
    m_currentPage = page;
    updateVisibleRect();
}

void ThumbGraphics::followViewPage()
{
    // The page view chooses the page that takes a removed current page's place, and may keep its number, so no page
    // change reaches the pane. The view may hear of the change after the pane: then the mark follows once the message
    // has reached everyone.
    const auto follow = [this] {
        // Equal page counts are taken as the sign that the view has handled the change too. After
        // one of 10 pages is removed, the pane has 9 thumbnails, and a view still reporting 10 is
        // asked again later.
        QSharedPointer<DocumentView> view = m_controller ? getDocBc()->getDocView() : nullptr;
        if (!view || view->pageCount() != m_items.size())
            return false;
        updateCurrentPage(view->currentPage());
        return true;
    };
    // Tried once more from the event loop, and the outcome of that second try is not checked. With
    // this pane as the context object, the call is dropped if the pane is destroyed first.
    if (!follow())
        QMetaObject::invokeMethod(this, [follow] { follow(); }, Qt::QueuedConnection);
}

// The one place where m_currentPage is checked against the list: -1 at the start, or a page whose
// thumbnail is not made yet, gives null.
ThumbnailItem *ThumbGraphics::currentItem() const
{
    return m_currentPage >= 0 && m_currentPage < m_items.size() ? m_items.at(m_currentPage) : nullptr;
}

// Asks the page view which part of the current page it shows, expressed within the thumbnail's
// picture, and puts the frame there. Without a thumbnail, a view or a frame with area, the
// previous frame stays as it was.
void ThumbGraphics::updateVisibleRect()
{
    ThumbnailItem *thumb = currentItem();
    if (!thumb || !m_visibleItem || !m_controller)
        return;
    QSharedPointer<DocumentView> view = getDocBc()->getDocView();
    if (!view)
        return;
    const QRectF picture = thumb->getPixmapRect();
    const QRectF frame = view->getPageItemVisibleRect(m_currentPage, picture);
    if (frame.width() == 0 || frame.height() == 0)
        return;
    // As a child of the thumbnail the frame takes its position in the thumbnail's coordinates, the
    // same ones the picture rectangle uses.
    m_visibleItem->setParentItem(thumb);
    m_visibleItem->setSize(frame.size());
    m_visibleItem->setPos(frame.topLeft());
    // This is the range of top-left corners that keep the frame inside the picture. With a picture
    // 160 high and a frame 40 high, the corner can travel 120 down from the picture's top.
    m_visibleItem->setVisibleRegion(QRectF(picture.topLeft(), picture.size() - frame.size()));
    // The rectangle has the thumbnail's full height but no width, so sideways only its left edge
    // is brought into view.
    ensureVisible(QRectF(thumb->pos(), QSizeF(0, thumb->boundingRect().height())), kEnsureMargin, kEnsureMargin);
    if (!thumb->isPainted())
        thumb->update();
    viewport()->update();
}

void ThumbGraphics::slotPrintPages()
{
    if (m_controller)
        getDocBc()->CompatiblePrintPage(m_currentPage);
}

// Centres the frame on the pointer, holds it within the picture, and announces the result. Takes
// scene coordinates and works in those of the thumbnail by subtracting its top-left corner.
void ThumbGraphics::moveFrame(const QPointF &scenePoint)
{
    ThumbnailItem *thumb = currentItem();
    if (!thumb || !m_visibleItem)
        return;
    const QRectF bounds = thumb->sceneBoundingRect();
    const QRectF picture = thumb->mapRectToScene(thumb->getPixmapRect());
    const QSizeF size = m_visibleItem->getRect().size();
    const QPointF wanted = scenePoint - bounds.topLeft() - QPointF(size.width() / 2, size.height() / 2);
    const QPointF low = picture.topLeft() - bounds.topLeft();
    const QPointF high = low + QPointF(picture.width() - size.width(), picture.height() - size.height());
    // The lower bound is applied last and so wins when the frame is larger than the picture and
    // high falls below low. With a picture 160 high from y 12 and a frame 40 high, high is 132: a
    // pointer at 165 wants 145 and gets 132.
    const QPointF pos(std::max(std::min(high.x(), wanted.x()), low.x()),
                      std::max(std::min(high.y(), wanted.y()), low.y()));
    if (m_visibleItem->parentItem() != thumb)
        m_visibleItem->setParentItem(thumb);
    m_visibleItem->setPos(pos);
    // The picture goes out in scene coordinates, the frame relative to the picture's corner: a
    // frame at y 132 over a picture starting at 12 is reported at 120.
    if (m_controller && getDocBc()->signalCenter())
        emit getDocBc()->signalCenter()->movePos(m_currentPage, picture, QRectF(pos - low, size));
}

void ThumbGraphics::mousePressEvent(QMouseEvent *event)
{
    // popup() returns at once, so the press goes on to select the thumbnail underneath before an
    // action can be chosen. Printing then uses that page.
    if (event->button() == Qt::RightButton)
        m_menu->popup(event->globalPosition().toPoint());
    const QPoint point = event->position().toPoint();
    // A second press on the very same point is a repeat of the first; it must not move the page or the frame.
    if (point == m_lastPress)
        return;
    m_lastPress = point;
    // The base class delivers the press to the thumbnail, which makes its page current. That has
    // to come before currentItem() is asked, and before the point is mapped, because changing the
    // page may scroll the pane.
    QGraphicsView::mousePressEvent(event);
    ThumbnailItem *thumb = currentItem();
    if (!thumb)
        return;
    const QPointF scenePoint = mapToScene(point);
    if (thumb->sceneBoundingRect().contains(scenePoint)) {
        m_dragging = true;
        moveFrame(scenePoint);
    }
}

void ThumbGraphics::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        ThumbnailItem *thumb = currentItem();
        const QPointF scenePoint = mapToScene(event->position().toPoint());
        // Outside the thumbnail the frame stays where it was, but the drag goes on until release
        // and resumes when the pointer returns.
        if (thumb && thumb->sceneBoundingRect().contains(scenePoint))
            moveFrame(scenePoint);
    }
    QGraphicsView::mouseMoveEvent(event);
}

void ThumbGraphics::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QGraphicsView::mouseReleaseEvent(event);
}

void ThumbGraphics::wheelEvent(QWheelEvent *event)
{
    // Control has to be the sole modifier; with Shift held as well, the event scrolls as usual.
    if (event->modifiers() == Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            slotZoominClicked();
        else
            slotZoomoutClicked();
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void ThumbGraphics::keyPressEvent(QKeyEvent *event)
{
    // Keys pressed in the pane go no further.
    event->accept();
}

void ThumbGraphics::enterEvent(QEnterEvent *event)
{
    horizontalScrollBar()->setEnabled(true);
    verticalScrollBar()->setEnabled(true);
    QGraphicsView::enterEvent(event);
}

// Disabling the bars blocks the user, not the program: centerOn and ensureVisible can still scroll
// while the pointer is elsewhere.
void ThumbGraphics::leaveEvent(QEvent *event)
{
    horizontalScrollBar()->setEnabled(false);
    verticalScrollBar()->setEnabled(false);
    QGraphicsView::leaveEvent(event);
}

void ThumbGraphics::resizeEvent(QResizeEvent *event)
{
    caluctateThumbnailPosition();
    QGraphicsView::resizeEvent(event);
}

// Brings m_items into line with a page set that the document has already changed: sizes and the
// existence of pages are read from the new state.
void ThumbGraphics::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    if (!msg)
        return;
    PDFDocument *doc = m_controller ? getDocBc()->doc() : nullptr;
    auto pageSize = [doc](int index) {
        PDFPage *page = doc ? doc->getPage(index) : nullptr;
        return page ? QSizeF(page->width(), page->height()) : QSizeF();
    };
    auto hasPage = [doc](int index) { return doc && doc->getPage(index); };
    switch (int(type)) {
    case vyx::MsgPageInsert: {
        QList<int> pages = msg->pages;
        // In ascending order each page finds the ones before it already in place, so its number is
        // its list position. Inserting 3 before 2 would push it on to 4.
        std::sort(pages.begin(), pages.end());
        if (!scene())
            setScene(new QGraphicsScene(this));
        for (int index : std::as_const(pages)) {
            if (index < 0 || !hasPage(index))
                continue;
            auto *item = new ThumbnailItem(pageSize(index), index, this);
            scene()->addItem(item);
            // QList cannot insert beyond its end, so the position is capped there.
            m_items.insert(std::min<qsizetype>(index, m_items.size()), item);
        }
        caluctateThumbnailPosition();
        followViewPage();
        break;
    }
    case vyx::MsgPageRemove: {
        QList<int> pages = msg->pages;
        // In descending order a removal does not shift the pages still to be removed. Taking 1
        // before 3 would leave the former page 4 at position 3.
        std::sort(pages.begin(), pages.end(), std::greater<int>());
        for (int index : std::as_const(pages)) {
            if (index >= 0 && index < m_items.size())
                dropItem(m_items.takeAt(index));
        }
        // A provisional choice for the layout below, the page before the removed one or 0, until
        // followViewPage takes over the view's page.
        if (pages.contains(m_currentPage))
            m_currentPage = std::clamp(m_currentPage - 1, 0, std::max(0, int(m_items.size()) - 1));
        caluctateThumbnailPosition();
        followViewPage();
        break;
    }
    case vyx::MsgPageRectRefresh:
        for (int index : msg->pages) {
            if (hasPage(index) && index < m_items.size()) {
                // The size comes first because the render request is built from it and from the
                // scale derived from it.
                m_items.at(index)->setPixmapRect(pageSize(index));
                m_items.at(index)->refreshPage();
            }
        }
        break;
    // A turned page keeps its cell but changes its sides: without its new size the turned picture is squeezed
    // into the old outline.
    case vyx::MsgPageSizeChange:
    case vyx::MsgPageModify:
    case vyx::MsgPageCrop:
        for (int index : msg->pages) {
            if (hasPage(index) && index < m_items.size())
                m_items.at(index)->setPixmapRect(pageSize(index));
        }
        // No new layout is needed, as the cells keep their size, but the frame has to be fitted to
        // the changed picture.
        updateVisibleRect();
        break;
    default:
        break;
    }
}
