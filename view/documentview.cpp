#include "view/documentview.h"

#include "app/afterfirstpaint.h"
#include "app/constants.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/messagecenter.h"
#include "document/bus/pdfmodebase.h"
#include "view/pageitem.h"
#include "view/scrollbarstyle.h"
#include "view/selectitem.h"
#include "document/bus/signalcenter.h"
#include "view/snapshotcommand.h"
#include "widgets/macapplymenu.h"

#include <pagelayout/documentlayout.h>
#include <pagelayout/rendermanager.h>

#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QScrollBar>
#include <QUndoStack>
#include <QWheelEvent>

#include <cmath>

namespace {
// One resize relayout per 20 ms for the whole process.
bool g_resizeThrottle = false;
constexpr double kZoomTolerance = 1e-3; // percent
} // namespace

DocumentView::DocumentView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : IDocPageView(parent), m_controller(controller)
{
    auto *scene = new QGraphicsScene(this);
    scene->setBackgroundBrush(QColor(QStringLiteral("#F2F3F5")));
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);

    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
    // The scene's opaque background and the sheets paint every pixel of the viewport.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    installEventFilter(this);
    setAcceptDrops(true);

    m_layout = QSharedPointer<DocumentLayout>::create(this);
    m_history = QSharedPointer<QUndoStack>(new QUndoStack(this));
    m_history->setUndoLimit(20);
    m_snapshotTimer.setInterval(1000);
    m_snapshotTimer.setSingleShot(true);
    m_unblockTimer.setInterval(500);
    m_unblockTimer.setSingleShot(true);

    makeNoticeWidgets();

    if (auto bus = messageCenter())
        bus->subscribeMessage(QFlags<vyx::MessageType>(1807), this);

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Linux draws scroll bars beside the view, not over it: an empty one would only take room.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    // The bars repaint at every scroll step: their groove is copied from a cache (see ScrollBarStyle).
    auto *barStyle = new ScrollBarStyle;
    barStyle->setParent(this);
    verticalScrollBar()->setStyle(barStyle);
    horizontalScrollBar()->setStyle(barStyle);
    connectSignals();
}

DocumentView::~DocumentView()
{
    for (AbstractPageItem *item : std::as_const(m_pageItems)) {
        if (!item)
            continue;
        scene()->removeItem(item);
        delete item;
    }
    for (const auto &stash : std::as_const(m_removedItems))
        for (AbstractPageItem *item : stash)
            delete item;
    m_pageItems.clear();
    m_removedItems.clear();
    m_snapshotTimer.stop();
    m_history->blockSignals(true);
    m_history->clear();
    m_history.reset();
}

void DocumentView::connectSignals()
{
    connect(this, &DocumentView::triggerRenderView, this, &DocumentView::onTriggerRenderView);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &DocumentView::onRecordSnapshot);
    connect(&m_unblockTimer, &QTimer::timeout, this, [this] { m_snapshotBlocked = false; });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &DocumentView::onViewSliderChange);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentView::onViewSliderChange);
    if (QSharedPointer<DocBusinessController> controller = getDocBC())
        connect(controller.data(), &DocBusinessController::pageSizesRead, this, &DocumentView::onPageSizesRead);
    // The application menu's Copy, Cut and Paste do what their keys do while reading or annotating (selected text,
    // a selected annotation); while editing, the cell being typed in takes them.
    macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
    connect(menu, &macApplyMenu::macCopySig, this, [this] { relayMenuKey(Qt::Key_C); });
    connect(menu, &macApplyMenu::macCutSig, this, [this] { relayMenuKey(Qt::Key_X); });
    connect(menu, &macApplyMenu::macPasteSig, this, [this] { relayMenuKey(Qt::Key_V); });

    QSharedPointer<SignalCenter> hub = signalCenter();
    if (!hub)
        return;
    SignalCenter *h = hub.data();
    connect(m_layout.data(), &DocumentLayout::currentPageChanged, h, &SignalCenter::currentPageChanged);
    connect(m_layout.data(), &DocumentLayout::scaleChanged, h, [h](double scale) { emit h->scaleChanged(scale); });
    connect(m_layout.data(), &DocumentLayout::viewTypeInnerChanged, this, [this, h](int type) {
        m_viewTypeRelay = true;
        emit h->sigChangeViewType(type);
    });
    connect(h, &SignalCenter::currentPageChanged, this, &DocumentView::onPageChanged);
    connect(m_history.data(), &QUndoStack::canUndoChanged, h, &SignalCenter::snapshotCanUndo);
    connect(m_history.data(), &QUndoStack::canRedoChanged, h, &SignalCenter::snapshotCanRedo);
    connect(h, &SignalCenter::movePos, this, &DocumentView::onMovePos);
    connect(h, &SignalCenter::sigChangeViewType, this, [this](int type) {
        if (m_viewTypeRelay) {
            m_viewTypeRelay = false;
            return;
        }
        m_layout->setViewType(type);
        // At the top of the document a new layout or fit may move no scroll bar; it is a place to return to all the
        // same (a restore blocks recording, so its own layout change records nothing).
        onTriggerSnapshot();
    });
    connect(h, &SignalCenter::sigChangeFitViewType, this, [this](int type) {
        m_layout->setFitViewType(type, false);
        onTriggerSnapshot();
    });
    connect(h, &SignalCenter::sigPreviosView, this, &DocumentView::preViewSnapshot);
    connect(h, &SignalCenter::sigNextView, this, &DocumentView::nextViewSnapshot);
}

void DocumentView::relayMenuKey(Qt::Key key)
{
    const int mode = currentPDFMode();
    if ((mode != PDFModeRead && mode != PDFModeAnnot) || !Singleton<macApplyMenu>::instance()->reaches(this))
        return;
    if (QSharedPointer<PDFModeBase> current = currentMode()) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        current->keyPressInside(&event);
    }
}

QSharedPointer<SignalCenter> DocumentView::signalCenter() const
{
    return m_controller ? getDocBC()->signalCenter() : QSharedPointer<SignalCenter>();
}

QSharedPointer<MessageCenter> DocumentView::messageCenter() const
{
    return m_controller ? getDocBC()->messageCenter() : QSharedPointer<MessageCenter>();
}

QSharedPointer<RenderManager> DocumentView::docRender() const
{
    return m_controller ? getDocBC()->renderManager() : QSharedPointer<RenderManager>();
}

void DocumentView::loadDocPage(PDFDocument *doc)
{
    for (AbstractPageItem *item : std::as_const(m_pageItems)) {
        if (!item)
            continue;
        scene()->removeItem(item);
        delete item;
    }
    m_imagePainted = false;
    const int count = doc ? doc->pageListSize() : 0;
    m_pageItems = QList<AbstractPageItem *>(count, nullptr);
    m_unmadeItems = count;
    m_itemPages.resize(count);
    for (int i = 0; i < count; ++i)
        m_itemPages[i] = doc->getPage(i);
    if (auto hub = signalCenter())
        emit hub->pageCountChanged();
}

SelectItem *DocumentView::selectItem()
{
    // Made when first asked for: as a hidden child made with the view, it was styled before the first page paint.
    if (!m_selectItem) {
        m_selectItem = new SelectItem(this);
        m_selectItem->setObjectName(QStringLiteral("m_selectWindow"));
        m_selectItem->hide();
    }
    return m_selectItem;
}

AbstractPageItem *DocumentView::makePageItem(int index) const
{
    auto *item = new PageItem(m_itemPages.value(index), const_cast<DocumentView *>(this));
    scene()->addItem(item);
    m_pageItems[index] = item;
    --m_unmadeItems;
    m_layout->placeNewItem(index, item);
    return item;
}

void DocumentView::makeAllPageItems()
{
    for (int i = 0; m_unmadeItems > 0 && i < m_pageItems.size(); ++i) {
        if (!m_pageItems.at(i))
            makePageItem(i);
    }
    m_itemPages.clear();
}

void DocumentView::makeShownPageItems()
{
    if (m_unmadeItems == 0)
        return;
    const QPair<int, int> range = visiblePageRange();
    for (int i = qMax(0, range.first); i <= range.second; ++i)
        getAbstractPageItem(i);
}

void DocumentView::notePageImagePainted()
{
    if (m_imagePainted)
        return;
    m_imagePainted = true;
    AfterFirstPaint::markDone();
    emit firstPageImagePainted();
    // The other pages' items and sizes come only now, so that page 1 did not wait for them. Queued: this runs
    // inside the paint that puts page 1 on screen, and the read's start takes the engine lock, which the render of
    // the next page holds by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            makeAllPageItems();
            if (QSharedPointer<DocBusinessController> controller = getDocBC())
                controller->startPageSizeRead();
        },
        Qt::QueuedConnection);
}

void DocumentView::ensureShownPageSizes()
{
    QSharedPointer<DocBusinessController> controller = getDocBC();
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    if (!doc || m_ensuringSizes)
        return;
    // A relayout moves the pages on screen: the pages shown then are looked at again, a few times at most.
    for (int pass = 0; pass < 3; ++pass) {
        const QPair<int, int> range = visiblePageRange();
        bool known = true;
        for (int i = qMax(0, range.first); known && i <= range.second; ++i) {
            const PDFPage *page = doc->getPage(i);
            known = !page || page->sizeKnown();
        }
        if (known || range.first < 0)
            return;
        m_ensuringSizes = true;
        const bool changed = controller->ensurePageSizes(range.first, range.second);
        m_ensuringSizes = false;
        if (!changed)
            return;
    }
}

void DocumentView::onPageSizesRead(int first, int last, bool changed)
{
    if (!changed)
        return;
    for (int i = qMax(0, first); i <= last; ++i)
        if (PageItem *item = getPageItem(i))
            item->notePageSizeChanged();
    const bool nested = m_ensuringSizes;
    m_ensuringSizes = true;
    m_layout->calcLayout(true);
    m_ensuringSizes = nested;
}

void DocumentView::requestShownPageImages()
{
    const QSharedPointer<RenderManager> render = docRender();
    if (!render || !isVisible())
        return;
    ensureShownPageSizes();
    // The same area a paint of the item asks for (PageItem::paint), so that its look-up finds this request.
    const QRectF shown = getVisibleSceneArea();
    const QPair<int, int> range = visiblePageRange();
    for (int index = qMax(0, range.first); index <= range.second; ++index) {
        PageItem *item = getPageItem(index);
        if (!item)
            continue;
        const QRectF area = item->mapFromScene(shown).boundingRect().intersected(item->boundingRect());
        if (area.isEmpty())
            continue;
        QRectF source;
        render->getReaderImage(item->generateRenderParam(area), &source);
    }
}

void DocumentView::paintEvent(QPaintEvent *event)
{
    // What the scene draws are the items: the pages coming on screen are made first.
    makeShownPageItems();
    // Until the open document's first page image is on screen: a render that finished while the window around the
    // view was painting waits in the queue behind this paint, and painting it would take a second pass over the
    // window (and, on X, a round trip to the server first). Taken now, this paint shows it. Not before the open is
    // handled: that answer lays the pages out and may ask for a password. Render answers only: other tasks' ends
    // must come after their owners' answers, which wait behind this paint.
    if (!m_imagePainted && !m_pageItems.isEmpty()) {
        QSharedPointer<DocBusinessController> controller = getDocBC();
        if (controller && controller->doc())
            QCoreApplication::sendPostedEvents(controller->renderAnswers(), QEvent::MetaCall);
    }
    IDocumentView::paintEvent(event);
}

// Sheets paint every pixel of their own (white or an opaque image, see PageItem::paint), so the background is
// filled only around them: at fit width they cover nearly the whole view, and filling under them cost as much as
// drawing the page images.
void DocumentView::drawBackground(QPainter *painter, const QRectF &rect)
{
    const QTransform toDevice = painter->worldTransform();
    if (toDevice.type() > QTransform::TxScale) {
        QGraphicsView::drawBackground(painter, rect);
        return;
    }
    QRegion background(toDevice.mapRect(rect).toAlignedRect());
    const QPair<int, int> range = visiblePageRange();
    for (int i = qMax(0, range.first); i <= range.second && i < m_pageItems.size(); ++i) {
        const auto *sheet = dynamic_cast<const PageItem *>(m_pageItems.at(i));
        if (!sheet || !sheet->isVisible() || sheet->effectiveOpacity() < 1.0 ||
            sheet->sceneTransform().type() > QTransform::TxScale)
            continue;
        // Only the whole pixels inside the sheet.
        const QRectF area = toDevice.mapRect(sheet->sceneBoundingRect());
        const QPoint topLeft(int(std::ceil(area.left())), int(std::ceil(area.top())));
        const QPoint end(int(std::floor(area.right())), int(std::floor(area.bottom())));
        if (end.x() > topLeft.x() && end.y() > topLeft.y())
            background -= QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
    }
    const QBrush brush =
        backgroundBrush().style() != Qt::NoBrush || !scene() ? backgroundBrush() : scene()->backgroundBrush();
    painter->save();
    painter->resetTransform();
    for (const QRect &part : background)
        painter->fillRect(part, brush);
    painter->restore();
}

int DocumentView::pageCount() const
{
    return m_pageItems.size();
}

QPair<int, int> DocumentView::visiblePageRange() const
{
    int first = 0, last = 0;
    m_layout->visiblePageRange(&first, &last);
    return qMakePair(first, last);
}

int DocumentView::currentPage() const
{
    return m_layout->currentPage();
}

void DocumentView::setItemsVisible(bool visible)
{
    for (AbstractPageItem *item : std::as_const(m_pageItems)) {
        if (item)
            item->setVisible(visible);
    }
}

AbstractPageItem *DocumentView::getAbstractPageItem(int index) const
{
    if (index < 0 || index >= m_pageItems.size())
        return nullptr;
    AbstractPageItem *item = m_pageItems.at(index);
    return item ? item : makePageItem(index);
}

AbstractPageItem *DocumentView::madePageItem(int index) const
{
    return index >= 0 && index < m_pageItems.size() ? m_pageItems.at(index) : nullptr;
}

PageItem *DocumentView::getPageItem(int index) const
{
    return qobject_cast<PageItem *>(getAbstractPageItem(index));
}

double DocumentView::getScale() const
{
    return transform().m11();
}

QRectF DocumentView::getVisibleSceneArea() const
{
    return mapToScene(QRect(0, 0, viewport()->width(), viewport()->height())).boundingRect();
}

QList<AbstractPageItem *> DocumentView::pageItemList() const
{
    const_cast<DocumentView *>(this)->makeAllPageItems();
    return m_pageItems;
}

void DocumentView::beforeTransformChange()
{
    m_transformChanging = true;
}

void DocumentView::afterTransformChange()
{
    m_transformChanging = false;
}

QSizeF DocumentView::getPageSize(int index) const
{
    // The layout asks for every page: an item not made yet answers from its page, as the item would.
    if (index >= 0 && index < m_pageItems.size() && !m_pageItems.at(index))
        return PageItem::sizeOf(m_itemPages.value(index));
    PageItem *item = getPageItem(index);
    return item ? item->size() : QSizeF();
}

void DocumentView::turnTo(int page)
{
    emit sigUpdateCropBtnPos();
    m_layout->setCurrentPage(page, false, false, false);
    blockSnapshot();
    onRecordSnapshot();
}

void DocumentView::setCurrentPage(int page, bool noSnapshot)
{
    emit sigUpdateCropBtnPos();
    m_layout->setCurrentPage(page, false, false, false);
    if (!noSnapshot) {
        blockSnapshot();
        onRecordSnapshot();
    }
}

int DocumentView::cursorPageIndex() const
{
    return m_layout->pageIndexAt(viewport()->mapFromGlobal(QCursor::pos()), true);
}

void DocumentView::updateVisibleItem()
{
    const auto range = visiblePageRange();
    for (int i = range.first; i <= range.second; ++i)
        if (AbstractPageItem *item = getAbstractPageItem(i))
            item->update();
}

void DocumentView::setShowViewRect(const QRectF &rect)
{
    m_layout->setShowViewRect(rect);
}

void DocumentView::previewPage()
{
    const int step = m_layout->isTwoPage() ? 2 : 1;
    turnTo(qBound(0, currentPage() - step, qMax(0, pageCount() - 1)));
    if (!m_layout->canTurnPage(false))
        if (auto hub = signalCenter())
            emit hub->topPage();
}

void DocumentView::nextPage()
{
    const int step = m_layout->isTwoPage() ? 2 : 1;
    turnTo(qBound(0, currentPage() + step, qMax(0, pageCount() - 1)));
    if (!m_layout->canTurnPage(true))
        if (auto hub = signalCenter())
            emit hub->bottomPage();
}

bool DocumentView::isTopPage() const
{
    return !m_layout->canTurnPage(false);
}

bool DocumentView::isBottomPage() const
{
    return !m_layout->canTurnPage(true);
}

bool DocumentView::isPageInLimitPos(bool forward) const
{
    const QRectF visible = getVisibleSceneArea();
    const QList<QGraphicsItem *> items = scene()->items(visible, Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        auto *page = dynamic_cast<AbstractPageItem *>(item);
        if (!page)
            continue;
        if (forward)
            return visible.bottom() >= page->pos().y() + page->boundingRect().height();
        return page->pos().y() >= visible.top();
    }
    return false;
}

bool DocumentView::isAreaCoverPageItem(Qt::Orientation orientation) const
{
    bool anyVisible = false;
    for (AbstractPageItem *item : std::as_const(m_pageItems))
        anyVisible = anyVisible || (item && item->isVisible());
    if (!anyVisible)
        return true;
    return m_layout->isAreaCoverPageItem(orientation, currentPage());
}

PDSDK_Dest DocumentView::getBookmarkDest() const
{
    PDSDK_Dest dest;
    dest.page = currentPage();
    dest.kind = PDSDK_DEST_XYZ;
    PageItem *item = getPageItem(dest.page);
    if (!item || !item->page())
        return dest;
    // The visible area can start beside or above the page (a page narrower than the view, the gap over the first
    // page); the target is the nearest point of the page, which every reader can show.
    const QPointF seen = item->mapFromScene(getVisibleSceneArea()).boundingRect().topLeft();
    const QRectF bounds = item->boundingRect();
    const QPointF topLeft(qBound(bounds.left(), seen.x(), bounds.right()),
                          qBound(bounds.top(), seen.y(), bounds.bottom()));
    PDSDK_FloatPoint point{float(topLeft.x()), float(topLeft.y())};
    item->page()->transformPoint(&point, true);
    dest.x = point.x;
    dest.y = point.y;
    dest.zoom = float(getScale());
    dest.reserved = 0;
    return dest;
}

void DocumentView::jumpToBookmarkDest(const PDSDK_Dest &dest)
{
    turnTo(dest.page);
    PageItem *item = getPageItem(currentPage());
    if (!item || !item->page())
        return;
    PDSDK_FloatPoint point{dest.x, dest.y};
    item->page()->transformPoint(&point, false);
    const QSizeF seen = getVisibleSceneArea().size();
    const QRectF local(QPointF(point.x, point.y), seen);
    if (!item->mapToScene(local).boundingRect().intersects(item->mapToScene(item->boundingRect()).boundingRect()))
        return;
    // A target in a part of the page that is cropped away (above or beside its crop box) shows the page from its
    // nearest shown edge, not the end of the page before it.
    const QRectF bounds = item->boundingRect();
    const QPointF onPage(qBound(bounds.left(), local.left(), bounds.right()),
                         qBound(bounds.top(), local.top(), bounds.bottom()));
    m_layout->setShowViewRect(item->mapToScene(QRectF(onPage, seen)).boundingRect());
}

void DocumentView::onMovePos(int page, const QRectF &iconRect, const QRectF &viewRect)
{
    PageItem *item = getPageItem(page);
    if (!item || iconRect.width() <= 0 || iconRect.height() <= 0)
        return;
    const QRectF s = item->mapToScene(item->boundingRect()).boundingRect();
    const double sx = s.width() / iconRect.width();
    const double sy = s.height() / iconRect.height();
    m_layout->setShowViewRect(
        QRectF(s.x() + viewRect.x() * sx, s.y() + viewRect.y() * sy, viewRect.width() * sx, viewRect.height() * sy));
}

void DocumentView::onPageChanged(int page)
{
    if (AbstractPageItem *item = getAbstractPageItem(page))
        item->update();
}

void DocumentView::resizeEvent(QResizeEvent *event)
{
    blockSnapshot();
    IDocumentView::resizeEvent(event);
    placeNoticeWidgets();
    layOutForSize();
}

void DocumentView::layOutForSize()
{
    // Resizes close together are laid out once; the last of them is laid out when the wait ends, else the view
    // would keep a size it no longer has (full screen hides the panes and grows the window at once).
    if (g_resizeThrottle) {
        if (!m_resizeHeld) {
            m_resizeHeld = true;
            QTimer::singleShot(20, this, [this] {
                m_resizeHeld = false;
                layOutForSize();
            });
        }
        return;
    }
    g_resizeThrottle = true;
    QTimer::singleShot(20, [] { g_resizeThrottle = false; });
    if (auto hub = signalCenter())
        emit hub->documentViewSizeChange();
    emit sigUpdateCropBtnPos();
    m_layout->viewResize();
}

// Zoom and view modes.

IDocumentView::ViewType DocumentView::viewType() const
{
    return m_layout->viewType();
}

IDocumentView::FitViewType DocumentView::fitViewType() const
{
    return m_layout->fitViewType();
}

void DocumentView::setViewType(IDocumentView::ViewType type)
{
    m_layout->setViewType(type);
}

void DocumentView::setFitViewType(IDocumentView::FitViewType type)
{
    m_layout->setFitViewType(type, false);
}

double DocumentView::zoomStep(double scale, bool up)
{
    // Compared with a tolerance so that a scale a hair below a list value (after a fit) never sticks there.
    const double p = scale * 100.0;
    if (up) {
        if (p < zoomValueList.last() - kZoomTolerance)
            for (double v : zoomValueList)
                if (v > p + kZoomTolerance)
                    return v / 100.0;
    } else {
        if (p > zoomValueList.first() + kZoomTolerance)
            for (auto it = zoomValueList.crbegin(); it != zoomValueList.crend(); ++it)
                if (*it < p - kZoomTolerance)
                    return *it / 100.0;
    }
    return scale;
}

double DocumentView::getZoomValue(bool up, double scale) const
{
    return zoomStep(scale < 0 ? getScale() : scale, up);
}

void DocumentView::setScale(double scale, bool anchorAtCursor)
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    disconnect(v, &QScrollBar::valueChanged, m_layout.data(), &DocumentLayout::vSliderValueChange);
    disconnect(h, &QScrollBar::valueChanged, m_layout.data(), &DocumentLayout::hSliderValueChange);
    m_layout->setScale(scale, anchorAtCursor);
    connect(v, &QScrollBar::valueChanged, m_layout.data(), &DocumentLayout::vSliderValueChange);
    connect(h, &QScrollBar::valueChanged, m_layout.data(), &DocumentLayout::hSliderValueChange);
    // Nudge the listeners of both bars (layout, history timer) to look at the new geometry.
    for (QScrollBar *bar : {h, v}) {
        emit bar->valueChanged(qBound(bar->minimum(), bar->value() + 1, bar->maximum()));
        emit bar->valueChanged(qBound(bar->minimum(), bar->value() - 1, bar->maximum()));
    }
}

void DocumentView::zoomIn()
{
    setScale(getZoomValue(true), false);
    if (auto hub = signalCenter())
        emit hub->sigChangeFitViewType(IDocumentView::FreeZoom);
}

void DocumentView::zoomByKey(bool up)
{
    setScale(getZoomValue(up), true);
    // Recorded only: the page a turn shows next keeps this scale instead of being fitted again.
    m_layout->setFitViewType(IDocumentView::FreeZoom, true);
}

void DocumentView::zoomOut()
{
    setScale(getZoomValue(false), false);
    if (auto hub = signalCenter())
        emit hub->sigChangeFitViewType(IDocumentView::FreeZoom);
}

void DocumentView::clampedSetValue(QScrollBar *bar, int value)
{
    bar->setValue(qBound(bar->minimum(), value, bar->maximum()));
}

void DocumentView::wheelEvent(QWheelEvent *event)
{
    const int dy = event->angleDelta().y();
    m_wheelDelta += dy;
    const bool step = qAbs(m_wheelDelta) >= 80;
    if (step)
        m_wheelDelta = 0;

    if (event->modifiers() & Qt::ControlModifier) {
        if (step) {
            setScale(getZoomValue(dy > 0), true);
            if (auto hub = signalCenter())
                emit hub->sigChangeFitViewType(IDocumentView::FreeZoom);
        }
    } else if ((event->modifiers() & Qt::ShiftModifier) && horizontalScrollBar()->isVisible() &&
               !isAreaCoverPageItem(Qt::Horizontal)) {
        // Some platforms turn a shifted wheel into a horizontal delta.
        const int d = dy != 0 ? dy : event->angleDelta().x();
        clampedSetValue(horizontalScrollBar(), horizontalScrollBar()->value() - d);
    } else if (step) {
        if (m_layout->isSingleView()) {
            clampedSetValue(verticalScrollBar(), verticalScrollBar()->value() - dy);
            if (isPageInLimitPos(dy <= 0)) {
                emit sigUpdateCropBtnPos();
                m_layout->turnPage(dy <= 0);
                event->accept();
                return;
            }
        }
        IDocumentView::wheelEvent(event);
    }
    event->accept();
    if (QSharedPointer<DocBusinessController> controller = getDocBC()) {
        if (QSharedPointer<PDFModeBase> crop = controller->madeModePtr(PDFModeCrop); crop && crop->isCropEnabled()) {
            crop->closeCropWidget();
            emit sigUpdateCropBtnPos();
        }
    }
}

// View history.

ViewSnapshot DocumentView::snapshot() const
{
    ViewSnapshot s;
    s.page = currentPage();
    s.scale = getScale();
    s.viewType = m_layout->viewType();
    s.fitType = m_layout->fitViewType();
    s.visibleArea = getVisibleSceneArea();
    return s;
}

ViewSnapshot DocumentView::historySnapshot() const
{
    ViewSnapshot s = snapshot();
    // Full screen's layout and zoom end with it: a place taken there keeps the page, shown from its top in the page
    // view's own layout and zoom.
    if (m_fullScreen && !m_preFullScreen.isEmpty()) {
        s.scale = m_preFullScreen.scale;
        s.viewType = m_preFullScreen.viewType;
        s.fitType = m_preFullScreen.fitType;
        s.visibleArea = QRectF();
    }
    return s;
}

void DocumentView::onRecordSnapshot()
{
    m_snapshotTimer.stop();
    if (m_lastSnapshot.isEmpty())
        m_lastSnapshot = historySnapshot();
    const ViewSnapshot now = historySnapshot();
    m_history->push(new SnapShotCommand(this, now, m_lastSnapshot));
    m_lastSnapshot = now;
}

void DocumentView::blockSnapshot()
{
    m_snapshotBlocked = true;
    m_unblockTimer.start();
}

void DocumentView::onViewSliderChange()
{
    ensureShownPageSizes();
    if (!m_snapshotBlocked)
        m_snapshotTimer.start();
    if (auto hub = signalCenter())
        emit hub->ScrollBarValueChanged();
}

void DocumentView::onTriggerSnapshot()
{
    if (!m_snapshotBlocked)
        m_snapshotTimer.start();
}

void DocumentView::restoreSnapshot(const ViewSnapshot &s)
{
    blockSnapshot();
    // The step puts the view there: the next move returns here, not to where the view was before the step.
    m_lastSnapshot = s;
    if (auto hub = signalCenter())
        emit hub->sigChangeViewType(s.viewType);
    else
        m_layout->setViewType(s.viewType);
    QTimer::singleShot(0, this, [this, s] {
        m_layout->setCurrentPage(s.page, false, false, false);
        m_layout->setScale(s.scale, false);
        if (!s.visibleArea.isNull())
            m_layout->setShowViewRect(s.visibleArea);
        else
            m_layout->setCurrentPage(s.page, false, false, false);
        // Where the layout actually put it (a full-screen place has no area of its own).
        m_lastSnapshot = historySnapshot();
        if (auto hub = signalCenter())
            emit hub->ScrollBarValueChanged();
    });
}

void DocumentView::preViewSnapshot()
{
    if (!m_history->canUndo())
        return;
    const bool h = horizontalScrollBar()->blockSignals(true);
    const bool v = verticalScrollBar()->blockSignals(true);
    m_history->undo();
    horizontalScrollBar()->blockSignals(h);
    verticalScrollBar()->blockSignals(v);
}

void DocumentView::nextViewSnapshot()
{
    if (!m_history->canRedo())
        return;
    const bool h = horizontalScrollBar()->blockSignals(true);
    const bool v = verticalScrollBar()->blockSignals(true);
    m_history->redo();
    horizontalScrollBar()->blockSignals(h);
    verticalScrollBar()->blockSignals(v);
}
