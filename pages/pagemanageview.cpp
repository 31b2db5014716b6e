// The grid of the page organiser: layout, zoom, selection, hover bar, menus and drag tracking.
#include "pages/pagemanageview.h"

#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/messagecenter.h"
#include "pages/pagefloatwidget.h"
#include "pages/pagemanageitem.h"
#include "pages/pageremindwidget.h"
#include "services/analytics/gadealer.h"
#include "app/singleton.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "widgets/lazyicon.h"

#include <pagelayout/rendermanager.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {

// tryZoom refuses a value outside these limits instead of clamping it. At 6.5 a further step of
// 0.5 asks for 7.0 and changes nothing.
constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 6.5;
// The gap between cells side by side. The column count and the row centring in calculateItemsPos
// both use it, so a change moves both.
constexpr double kSpacing = 36;
constexpr double kRowSpacing = 8;
// Only the column count reserves this width on each side; the row is then centred in the full
// width, so the real side space is at least this much unless a single column is forced.
constexpr double kMargin = 60;
constexpr double kTop = 32;
// The payload under this format must read as the integer 1 for isOwnDrag to accept it.
const char kMimeFormat[] = "pageItem";
// A drag held this close to the top or bottom of the grid scrolls it, by a step that grows with the depth.
constexpr int kScrollEdge = 40;
// Milliseconds between scroll steps, so at most 40 steps a second while a drag is held near an
// edge.
constexpr int kScrollInterval = 25;
constexpr int kMinScrollStep = 4;
// The step reached at the viewport's border, not the upper limit: autoScrollStep goes on to 76
// when the pointer is far enough outside.
constexpr int kMaxScrollStep = 40;

} // namespace

// The dialog has no parent widget, so the shared pointer owns it. The returned pointer is borrowed
// and must not be deleted by the caller.
PageRemindWidget *PageManageView::remindWidget()
{
    // Made when first asked for: a dialog made with each tab was styled before the first page paint.
    if (!m_remindWidget)
        m_remindWidget = QSharedPointer<PageRemindWidget>::create(nullptr);
    return m_remindWidget.data();
}

// Sets up the widgets and connections but makes no cells: those come from itemInit, which needs a
// scene to be set first. Without a controller the grid stays unconnected to any document.
PageManageView::PageManageView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QGraphicsView(parent), m_controller(controller)
{
    // The hover bar follows the pointer with no button pressed, and move events come then only
    // with tracking on.
    setMouseTracking(true);
    setAcceptDrops(true);
    m_floatWidget = new PageFloatWidget(this, viewport());
    m_floatWidget->hide();
    buildMenus();
    if (controller) {
        connect(controller.data(), &DocBusinessController::toPageChangeFinish, this,
                &PageManageView::onPageChangeFinish);
        connect(controller.data(), &DocBusinessController::toExtractFileFinish, this,
                &PageManageView::onExtractFinished);
        if (const QSharedPointer<MessageCenter> bus = controller->messageCenter())
            bus->subscribeMessage(QFlags<vyx::MessageType>(vyx::MsgPageModify) | vyx::MsgPageCrop, this);
        // Comment and content changes only redraw the page: the thumbnails share its cached picture and would
        // keep the old one.
        if (const QSharedPointer<DocumentView> view = controller->getDocView())
            connect(view.data(), &DocumentView::triggerRenderView, this, &PageManageView::onPageRedrawn);
    }
    // Any scroll, by wheel, bar or drag, moves the visible rows, so requests for thumbnails left
    // behind are dropped each time.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PageManageView::dropFarThumbnailRequests);
    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(kScrollInterval);
    connect(m_autoScroll, &QTimer::timeout, this, &PageManageView::autoScrollStep);
}

PageManageView::~PageManageView() = default;

// Builds the menu for a page and the one for the empty space. Both show the same two zoom actions,
// which belong to the page menu, so a change to either action appears in both menus.
void PageManageView::buildMenus()
{
    // QWidget::setStyle does not take ownership, so the view becomes the parent of the one style
    // that both menus share.
    auto *style = new MenuStyle;
    style->setParent(this);
    m_pageMenu = new QMenu(this);
    m_pageMenu->setStyle(style);
    m_blankMenu = new QMenu(this);
    m_blankMenu->setStyle(style);
    auto icon = [](const char *name) { return lazyIcon(QStringLiteral(":/img/PageManage/") + QLatin1String(name)); };
    QAction *extract = m_pageMenu->addAction(icon("pageExtract.svg"), tr("Extract"));
    connect(extract, &QAction::triggered, this, &PageManageView::sigExtract);
    QAction *crop = m_pageMenu->addAction(icon("pageManageCrop.svg"), tr("Crop"));
    connect(crop, &QAction::triggered, this, &PageManageView::beginCrop);
    m_pageMenu->addSeparator();
    QAction *del = m_pageMenu->addAction(icon("pageDelete.svg"), tr("Delete"));
    connect(del, &QAction::triggered, this, [this] { onDeletePages(false); });
    m_pageMenu->addSeparator();
    QAction *left = m_pageMenu->addAction(icon("pageLeftRotate.svg"), tr("Rotate Anticlockwise"));
    connect(left, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("RotatePage"), {QStringLiteral("AntiClockwise"), QStringLiteral("FromRightClick")});
        executeRotate(false);
    });
    QAction *right = m_pageMenu->addAction(icon("pageRightRotate.svg"), tr("Rotate Clockwise"));
    connect(right, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("RotatePage"), {QStringLiteral("Clockwise"), QStringLiteral("FromRightClick")});
        executeRotate(true);
    });
    m_pageMenu->addSeparator();
    QAction *print = m_pageMenu->addAction(icon("pageManagePrint.svg"), tr("Print"));
    connect(print, &QAction::triggered, this, &PageManageView::printSelected);
    m_pageMenu->addSeparator();
    m_zoomInAction = m_pageMenu->addAction(icon("pageZoomIn.svg"), tr("Enlarge Page Thumbnails"));
    m_zoomOutAction = m_pageMenu->addAction(icon("pageZoomOut.svg"), tr("Reduce Page Thumbnails"));
    connect(m_zoomInAction, &QAction::triggered, this, [this] {
        tryZoom(m_zoom + 0.5);
        calculateItemsPos();
        viewport()->update();
    });
    connect(m_zoomOutAction, &QAction::triggered, this, [this] {
        tryZoom(m_zoom - 0.5);
        calculateItemsPos();
        viewport()->update();
    });
    m_blankMenu->addAction(m_zoomInAction);
    m_blankMenu->addAction(m_zoomOutAction);
}

// Without an analytics instance the event is dropped silently, so callers need no check of their
// own.
void PageManageView::sendGa(const QString &action, const QList<QString> &labels)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("PageOrganization"), action, labels, false);
}

// The position in m_items serves as the zero-based page index. An index outside the grid gives
// null, which callers must check.
PageManageItem *PageManageView::getPageItem(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Scales a size to the largest one that fits the box with its proportions kept. An empty page size
// or box gives 0 by 0, which also keeps the divisions below away from zero.
QSizeF PageManageView::fitSize(const QSizeF &size, const QSizeF &box)
{
    if (size.width() <= 0 || size.height() <= 0 || box.isEmpty())
        return QSizeF(0, 0);
    // The side that is tighter decides. A 600 by 800 page in a 128 by 180 box has ratios 4.69 and
    // 4.44, so the width rules and the result is 128 by about 170.7.
    const double factor = size.width() / box.width() > size.height() / box.height() ? box.width() / size.width()
                                                                                    : box.height() / size.height();
    return size * factor;
}

// The position centres the scaled size, but the returned rectangle keeps the unscaled one, so
// whoever draws must apply the scale. Size 100 by 150 in a 300 by 400 box at scale 2 gives
// position (50, 50) and size 100 by 150.
QRectF PageManageView::autoCenter(const QSizeF &size, const QSizeF &box, double scale)
{
    return QRectF((box.width() - scale * size.width()) / 2, (box.height() - scale * size.height()) / 2, size.width(),
                  size.height());
}

// Makes one cell per page and lays them out. It appends without clearing, so m_items must be empty
// on entry, and it does nothing without a document and a scene.
void PageManageView::itemInit()
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    if (!doc || !scene())
        return;
    const int count = doc->pageCount();
    // The grid on screen lays out by every page's own size: read what the background read has not reached yet. Out
    // of sight (its cells are made after the first page paint) it takes the sizes known and follows the background
    // read, instead of reading a long document's page tree on the GUI thread; shown, it reads the rest.
    if (count > 0 && isVisible())
        controller->ensurePageSizes(0, count - 1);
    m_items.reserve(count);
    // Sizes read later (a page added meanwhile) come through pageSizesRead.
    connect(controller.data(), &DocBusinessController::pageSizesRead, this, &PageManageView::onPageSizesRead,
            Qt::UniqueConnection);
    // A page that cannot be fetched still gets a cell, with an invalid size, so that positions in
    // m_items keep matching page indexes.
    for (int i = 0; i < count; ++i) {
        PDFPage *page = doc->getPage(i);
        auto *item = new PageManageItem(i, page ? QSizeF(page->width(), page->height()) : QSizeF(), this);
        // The scene takes ownership of the cell; m_items only refers to it.
        scene()->addItem(item);
        m_items.append(item);
    }
    calculateItemsPos();
}

// Asks for the sizes of all pages that have a cell. The empty grid is left out because its last
// index would be -1.
void PageManageView::readPageSizes()
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (controller && !m_items.isEmpty())
        controller->ensurePageSizes(0, int(m_items.size()) - 1);
}

void PageManageView::showEvent(QShowEvent *event)
{
    // Cells made out of sight stand in with the sizes known then.
    readPageSizes();
    // Empties the set while taking it, so each page redrawn out of sight is refreshed once,
    // however often it changed.
    const QSet<int> redrawn = std::exchange(m_redrawnWhileHidden, {});
    for (int page : redrawn) {
        if (PageManageItem *item = getPageItem(page))
            item->refreshItem();
    }
    QGraphicsView::showEvent(event);
}

// Refreshes the thumbnail at once when the grid is on screen; otherwise it only notes the page,
// and showEvent does the work later.
void PageManageView::onPageRedrawn(int page)
{
    if (!isVisible()) {
        m_redrawnWhileHidden.insert(page);
        return;
    }
    if (PageManageItem *item = getPageItem(page))
        item->refreshItem();
}

// Copies newly read sizes from the document into the cells. The range includes last, and it is cut
// to the cells that exist because pages may be reported that the grid does not hold.
void PageManageView::onPageSizesRead(int first, int last, bool changed)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    if (!changed || !doc)
        return;
    for (int i = qMax(0, first); i <= last && i < m_items.size(); ++i) {
        if (const PDFPage *page = doc->getPage(i))
            m_items.at(i)->setPixmapSize(QSizeF(page->width(), page->height()));
    }
    calculateItemsPos();
}

// Places every cell in centred rows and sets the scene's size. It must run after a change of zoom,
// width or page count, since m_columns and m_cellSize, which dropFarThumbnailRequests relies on,
// are set here.
void PageManageView::calculateItemsPos()
{
    // Taken before anything moves and restored at the end, so the view keeps its place in the
    // scene. It is a scene point, not a page: after a zoom other pages may lie there.
    const QPointF centre = mapToScene(viewport()->rect().center());
    // Only the thumbnail area grows with the zoom; the 24 and 42 around it are fixed. Zoom 1 gives
    // a cell of 152 by 222, zoom 2 one of 280 by 402.
    const double cw = 128 * m_zoom + 24;
    const double ch = 180 * m_zoom + 42;
    m_cellSize = QSizeF(cw, ch);
    const int count = int(m_items.size());
    if (count > 0) {
        const double w = width();
        const double u = cw + kSpacing;
        // Adding one gap makes up for the last column having none after it. At width 1000 and zoom
        // 1 this is (1000 + 36 - 120) / 188 = 4.87, so 4 columns.
        m_columns = int((w + kSpacing - 2 * kMargin) / u);
        // A window too narrow for one cell still gets one column, as the rows are computed by
        // dividing by this number.
        if (m_columns <= 0)
            m_columns = 1;
        // With fewer pages than columns the short row itself is centred: two pages at width 1000
        // and zoom 1 start at 330. With several rows this equals m_columns, so a partly filled
        // last row lines up with the left of the full ones.
        const int n = qMin(m_columns, count);
        const double x0 = std::trunc((w - n * cw - (n - 1) * kSpacing) / 2);
        const int lastRow = (count - 1) / m_columns;
        for (int i = 0; i < count; ++i) {
            const int r = i / m_columns;
            const int k = i % m_columns;
            const double x =
                r == lastRow ? x0 + k * u : std::trunc((w - m_columns * cw - (m_columns - 1) * kSpacing) / 2 + k * u);
            m_items.at(i)->setPos(x, kTop + r * (ch + kRowSpacing));
        }
        // The height covers whole rows: 10 pages in 4 columns at zoom 1 make 3 rows, so 32 + 3 *
        // 230 = 722.
        if (scene())
            scene()->setSceneRect(0, 0, w - 20, kTop + (lastRow + 1) * (ch + kRowSpacing));
    }
    centerOn(centre);
}

// The one place that changes the zoom. A value out of range or equal to the current one does
// nothing and sends no signal, so a receiver of sigZoom that calls setZoomFactor with the same
// value does not loop.
void PageManageView::tryZoom(double candidate)
{
    if (candidate > kMaxZoom || candidate < kMinZoom || qFuzzyCompare(candidate, m_zoom))
        return;
    // Every cell changes size: the scene must learn it before the zoom changes.
    for (PageManageItem *item : std::as_const(m_items))
        item->zoomChanged();
    m_zoom = candidate;
    // Sent when m_zoom is already new but the cells still stand at their old positions.
    Q_EMIT sigZoom(candidate);
    calculateItemsPos();
    viewport()->update();
}

void PageManageView::setZoomFactor(double zoom)
{
    tryZoom(zoom);
}

void PageManageView::slotZoominClicked()
{
    tryZoom(m_zoom + 0.5);
}

void PageManageView::slotZoomoutClicked()
{
    tryZoom(m_zoom - 0.5);
}

// Hides the QGraphicsView function of the same name: this one skips items of other kinds and gives
// the topmost page cell at a viewport position, or null over empty space.
PageManageItem *PageManageView::itemAt(const QPoint &viewportPos) const
{
    const QList<QGraphicsItem *> hits = items(viewportPos);
    for (QGraphicsItem *hit : hits) {
        if (auto *item = dynamic_cast<PageManageItem *>(hit))
            return item;
    }
    return nullptr;
}

// Keeps each cell's flag in step with m_selected. It sends no signal; callers report the final
// count once they are done.
void PageManageView::clearSelection()
{
    for (PageManageItem *item : std::as_const(m_selected)) {
        item->setIsSelected(false);
        item->update();
    }
    m_selected.clear();
}

// The item must not be selected already, as no duplicate check is made. The order of selection is
// kept, because the first entry is the anchor of a Shift click.
void PageManageView::select(PageManageItem *item)
{
    item->setIsSelected(true);
    item->update();
    m_selected.append(item);
}

// Replaces the selection with the given zero-based pages. Indexes without a cell are skipped, so
// the count reported can be lower than the number asked for.
void PageManageView::selectPages(const QList<int> &pages)
{
    clearSelection();
    for (int page : pages) {
        if (PageManageItem *item = getPageItem(page))
            select(item);
    }
    Q_EMIT sigSelectItemFinshed(int(m_selected.size()));
}

void PageManageView::showPage(int index)
{
    // The selection stays the user's: what the Page tab acts on when none is made is the Page tab's own rule.
    if (PageManageItem *item = getPageItem(index))
        ensureVisible(item);
}

// Updates the selection first and then passes the press on, so the cell that handles it sees the
// new selection. A right press on a selected page leaves the selection alone, which lets the page
// menu act on all of it.
void PageManageView::mousePressEvent(QMouseEvent *event)
{
    viewport()->update();
    m_clickedInSelection.clear();
    PageManageItem *item = itemAt(event->position().toPoint());
    if (item) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool left = event->button() == Qt::LeftButton;
        // The modifiers are compared exactly, so Ctrl and Shift together count as neither and fall
        // through to the plain click below.
        if (left && mods == Qt::ControlModifier) {
            if (item->isSelected()) {
                m_selected.removeOne(item);
                item->setIsSelected(false);
                item->update();
            } else {
                select(item);
            }
        } else if (left && mods == Qt::ShiftModifier && !m_selected.isEmpty()) {
            PageManageItem *anchor = m_selected.first();
            if (anchor->getPageIndex() != item->getPageIndex()) {
                clearSelection();
                // The anchor goes back in first, so the next Shift click extends from the same
                // page. Starting at index 5, a Shift click on 2 selects 5, 2, 3, 4, and one on 7
                // then selects 5, 6, 7.
                select(anchor);
                const int from = qMin(anchor->getPageIndex(), item->getPageIndex());
                const int to = qMax(anchor->getPageIndex(), item->getPageIndex());
                for (int i = from; i <= to; ++i) {
                    PageManageItem *other = getPageItem(i);
                    if (other && other != anchor)
                        select(other);
                }
            }
        } else if (!item->isSelected()) {
            clearSelection();
            select(item);
        } else if (left && m_selected.size() > 1) {
            // Narrowing to this page waits for the release, since the press may begin a drag that
            // moves all the selected pages.
            m_clickedInSelection = item;
        }
    }
    Q_EMIT sigSelectItemFinshed(int(m_selected.size()));
    QGraphicsView::mousePressEvent(event);
}

// Finishes what the press left open: a plain left release over empty space clears the selection.
// Releases with Ctrl or Shift alone, or of another button, keep what the press selected.
void PageManageView::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->button() == Qt::LeftButton && mods != Qt::ShiftModifier && mods != Qt::ControlModifier) {
        PageManageItem *item = itemAt(event->position().toPoint());
        if (!item && !m_selected.isEmpty()) {
            clearSelection();
            viewport()->update();
        } else if (item && item == m_clickedInSelection && item->isSelected()) {
            // A click, not a drag, on one page of several selected: what follows acts on that page only.
            clearSelection();
            select(item);
            viewport()->update();
        }
    }
    if (event->button() == Qt::LeftButton)
        m_clickedInSelection.clear();
    Q_EMIT sigSelectItemFinshed(int(m_selected.size()));
    QGraphicsView::mouseReleaseEvent(event);
}

// Puts the bar near the top right corner of the cell, in viewport coordinates.
void PageManageView::placeFloat(PageManageItem *item)
{
    m_hoverIndex = item->getPageIndex();
    const QPoint p = mapFromScene(item->mapToScene(item->boundingRect().topRight()));
    // The bar moves only if this point just above the cell is in view. A cell whose top right
    // corner is at y = 0 gives y = -1, so the bar is not placed.
    const QPoint probe(p.x() - 100, p.y() - 1);
    if (viewport()->rect().contains(probe)) {
        m_floatWidget->move(p.x() - 100, p.y() - 6);
        m_floatWidget->show();
        m_floatWidget->raise();
    }
}

void PageManageView::hideFloat()
{
    if (m_floatWidget->isVisible())
        m_floatWidget->hide();
}

void PageManageView::mouseMoveEvent(QMouseEvent *event)
{
    PageManageItem *item = itemAt(event->position().toPoint());
    // The bar belongs to a single page, so it stays away while several are selected.
    if (item && m_selected.size() <= 1)
        placeFloat(item);
    else
        hideFloat();
    QGraphicsView::mouseMoveEvent(event);
}

// Ctrl alone with the wheel zooms by one step; otherwise the base class scrolls. The bar is hidden
// either way because the cells move from under it.
void PageManageView::wheelEvent(QWheelEvent *event)
{
    hideFloat();
    if (event->modifiers() == Qt::ControlModifier) {
        tryZoom(event->angleDelta().y() > 0 ? m_zoom + 0.5 : m_zoom - 0.5);
        event->accept();
    } else {
        QGraphicsView::wheelEvent(event);
    }
    viewport()->update();
}

void PageManageView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        onPageAllSelectFinished();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void PageManageView::leaveEvent(QEvent *event)
{
    // Leaving the grid onto the bar keeps it.
    if (!m_floatWidget->rect().contains(m_floatWidget->mapFromGlobal(QCursor::pos())))
        hideFloat();
    QGraphicsView::leaveEvent(event);
}

// The base class goes first so that the layout centres on the viewport's new size. The column
// count depends on the width, hence the full layout.
void PageManageView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (controller && controller->doc()) {
        hideFloat();
        calculateItemsPos();
        viewport()->update();
    }
}

void PageManageView::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    // A change event may arrive before the constructor has made the bar.
    if (m_floatWidget)
        hideFloat();
}

void PageManageView::contextMenuEvent(QContextMenuEvent *event)
{
    QGraphicsView::contextMenuEvent(event);
    hideFloat();
    if (itemAt(event->pos()))
        m_pageMenu->popup(event->globalPos());
    else
        m_blankMenu->exec(event->globalPos());
}

void PageManageView::onItemDoubleClicked(int pageIndex)
{
    hideFloat();
    Q_EMIT sigViewChange(pageIndex);
}

// Replaces the selection with the cells that pass the test, which gets the zero-based index and
// the cell. The count is reported once, at the end, even if nothing matched.
void PageManageView::selectWhere(const std::function<bool(int, PageManageItem *)> &test)
{
    sendGa(QStringLiteral("SelectPage"), {QString()});
    clearSelection();
    for (int i = 0; i < m_items.size(); ++i) {
        if (test(i, m_items.at(i)))
            select(m_items.at(i));
    }
    Q_EMIT sigSelectItemFinshed(int(m_selected.size()));
}

// The bounds are page numbers from 1, both included: 2 to 4 selects indexes 1 to 3. Numbers beyond
// the document match nothing.
void PageManageView::onPageSelectFinished(int from, int to)
{
    selectWhere([from, to](int i, PageManageItem *) { return i >= from - 1 && i <= to - 1; });
}

void PageManageView::onPageOddSelectFinished()
{
    // Page numbers start at 1 and indexes at 0, so odd pages 1, 3, 5 are indexes 0, 2, 4.
    selectWhere([](int i, PageManageItem *) { return i % 2 == 0; });
}

void PageManageView::onPageEvenSelectFinished()
{
    selectWhere([](int i, PageManageItem *) { return i % 2 == 1; });
}

void PageManageView::onPageAllSelectFinished()
{
    selectWhere([](int, PageManageItem *) { return true; });
}

// The test uses the sizes stored in the cells, so unread ones are asked for first. A square page
// counts as upright here, and the strict comparison in onPageHSelectFinished keeps it out of the
// other group.
void PageManageView::onPageVSelectFinished()
{
    readPageSizes();
    selectWhere(
        [](int, PageManageItem *item) { return item->getPixmapSize().width() <= item->getPixmapSize().height(); });
}

void PageManageView::onPageHSelectFinished()
{
    readPageSizes();
    selectWhere(
        [](int, PageManageItem *item) { return item->getPixmapSize().width() > item->getPixmapSize().height(); });
}

bool PageManageView::isOwnDrag(const QMimeData *mime) const
{
    // Only the drag a thumbnail of this grid registered: the same format from another grid or program is not
    // a move of these pages.
    if (!mime || !m_drag || mime != m_drag->mimeData())
        return false;
    // Data without this format reads as an empty array, which converts to 0 and is refused.
    return mime->data(QLatin1String(kMimeFormat)).toInt() == 1;
}

void PageManageView::dragEnterEvent(QDragEnterEvent *event)
{
    if (isOwnDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PageManageView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!trackDrag(event->position().toPoint(), event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// Works out where a drop at this viewport position would insert the pages, and moves the mark
// there. Drag moves, the scroll timer and the wheel filter all come through here. It returns false
// only for a foreign drag, so true does not mean that a target was found.
bool PageManageView::trackDrag(const QPoint &pos, const QMimeData *mime)
{
    if (!isOwnDrag(mime))
        return false;
    hideFloat();
    m_dragPos = pos;
    // In a low viewport the scrolling zone shrinks to a quarter of the height, which leaves the
    // middle half free: a height of 120 gives 30.
    const int edge = qMin(kScrollEdge, viewport()->height() / 4);
    if (pos.y() < edge || pos.y() >= viewport()->height() - edge) {
        if (!m_autoScroll->isActive())
            m_autoScroll->start();
    } else {
        m_autoScroll->stop();
    }
    if (!m_wheelFilter) {
        // Installed during the drag loop, so it sees the wheel before the loop's own filter swallows it.
        qApp->installEventFilter(this);
        m_wheelFilter = true;
    }
    const QPointF s = mapToScene(pos);
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    PageManageItem *nearest = nullptr;
    double best = 10000;
    const QList<QGraphicsItem *> candidates = scene()->items(visible, Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem *candidate : candidates) {
        auto *item = dynamic_cast<PageManageItem *>(candidate);
        if (!item)
            continue;
        const double d = QLineF(item->mapToScene(item->boundingRect().center()), s).length();
        // Only a cell whose centre lies within 300 scene units is a target.
        if (d < best && d <= 300) {
            best = d;
            nearest = item;
        }
    }
    // The empty space after the last page, right of it in its row or below the rows, is the end of the document,
    // whichever thumbnail of the row above is nearer.
    PageManageItem *last = m_items.isEmpty() ? nullptr : m_items.last();
    const QRectF end = last ? last->mapToScene(last->boundingRect()).boundingRect() : QRectF();
    const bool pastEnd = last && (s.y() > end.bottom() || (s.y() >= end.top() && s.x() > end.right()));
    if (pastEnd)
        nearest = last;
    // With no cell in reach the previous target and mark stay as they were.
    if (!nearest)
        return true;
    m_referencePage = nearest->getPageIndex();
    const QRect r = mapFromScene(nearest->mapToScene(nearest->boundingRect())).boundingRect();
    double left = 0;
    // The right half of a cell means after that page, the left half before it. The offset of 17.5
    // puts the mark about the middle of the 36 wide gap.
    if (pastEnd || pos.x() > r.left() + r.width() / 2) {
        left = r.left() + r.width() + 17.5;
        m_insertIndex = nearest->getPageIndex() + 1;
    } else {
        left = r.left() - 17.5;
        m_insertIndex = nearest->getPageIndex();
    }
    int lowest = 99999;
    for (PageManageItem *item : std::as_const(m_selected))
        lowest = qMin(lowest, item->getPageIndex());
    // The insert position counts the pages without the dragged ones, so those standing before it
    // are subtracted. Dragging indexes 1 and 2 to before index 5 gives 5 - 2 = 3.
    if (lowest < m_insertIndex) {
        int before = 0;
        for (PageManageItem *item : std::as_const(m_selected)) {
            if (item->getPageIndex() >= lowest && item->getPageIndex() < m_insertIndex)
                ++before;
        }
        m_insertIndex -= before;
    }
    m_indicator = QRectF(left, r.top(), 2, r.height());
    viewport()->update();
    return true;
}

// One timer step, which keeps the grid scrolling while the pointer rests near an edge. If the drag
// has gone, the timer and the wheel filter are cleaned up here.
void PageManageView::autoScrollStep()
{
    if (!m_drag) {
        stopDragScrolling();
        return;
    }
    const int edge = qMin(kScrollEdge, viewport()->height() / 4);
    const int height = viewport()->height();
    // Negative above, positive below. With height 600 and edge 40, y = 10 gives -30 and y = 590
    // gives 31; the first rows inside either zone, y = 39 and y = 560, give -1 and 1.
    int depth = 0;
    if (m_dragPos.y() < edge)
        depth = -(edge - m_dragPos.y());
    else if (m_dragPos.y() >= height - edge)
        depth = m_dragPos.y() - (height - edge) + 1;
    // An edge of 0 comes from a viewport less than 4 high and would divide by zero below.
    if (depth == 0 || edge <= 0) {
        m_autoScroll->stop();
        return;
    }
    // Farther out (past the edge too) is faster, up to twice the step at the edge itself.
    const int reach = qMin(qAbs(depth), 2 * edge);
    // With an edge of 40, a depth of 1 scrolls by 4, 20 by 22, 40 by 40, and 80 or more by 76.
    const int step = kMinScrollStep + reach * (kMaxScrollStep - kMinScrollStep) / edge;
    QScrollBar *bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + (depth < 0 ? -step : step));
    // The bar did not move, so the grid is at its end and the timer would run for nothing. The
    // next tracked move near an edge starts it again.
    if (bar->value() == before) {
        m_autoScroll->stop();
        return;
    }
    // Other cells now lie under the resting pointer, so the target and the mark must be worked out
    // again.
    trackDrag(m_dragPos, m_drag->mimeData());
}

void PageManageView::stopDragScrolling()
{
    m_autoScroll->stop();
    if (m_wheelFilter) {
        qApp->removeEventFilter(this);
        m_wheelFilter = false;
    }
}

// Installed on the application during a drag, so it sees the events of every object. It swallows
// only a wheel turn over the visible grid; all else goes on to the base class.
bool PageManageView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_wheelFilter && event->type() == QEvent::Wheel) {
        // The drag ended without a drop or leave reaching this view, so the filter is removed at
        // this first wheel event.
        if (!m_drag) {
            stopDragScrolling();
        } else if (isVisible()) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const QPoint pos = viewport()->mapFromGlobal(wheel->globalPosition().toPoint());
            if (viewport()->rect().contains(pos) && wheel->modifiers() != Qt::ControlModifier) {
                QScrollBar *bar = verticalScrollBar();
                // Qt reports 120 units for one notch of a common wheel. Fractions from finer
                // devices are kept until the product is rounded.
                const double notches = wheel->angleDelta().y() / 120.0;
                bar->setValue(bar->value() - qRound(notches * QApplication::wheelScrollLines() * bar->singleStep()));
                // The scroll moved the cells under the pointer, so the insert position is updated
                // at once.
                trackDrag(pos, m_drag->mimeData());
                return true;
            }
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}

void PageManageView::dragLeaveEvent(QDragLeaveEvent *event)
{
    stopDragScrolling();
    // Pages are not dragged out of the grid.
    if (m_drag)
        m_drag->cancel();
    // An empty rectangle means no mark: drawForeground then paints nothing.
    m_indicator = QRectF();
    viewport()->update();
    QGraphicsView::dragLeaveEvent(event);
}

void PageManageView::dropEvent(QDropEvent *event)
{
    if (!dropDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// Ends the tracking and moves the pages if assembling is permitted. A refused permission still
// returns true, because the drop was this grid's own and has been dealt with.
bool PageManageView::dropDrag(const QMimeData *mime)
{
    if (!isOwnDrag(mime))
        return false;
    stopDragScrolling();
    m_indicator = QRectF();
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (controller && controller->checkPermissionWidthUI(PermissionKind::Assemble, QString()))
        pageChangeRun();
    viewport()->update();
    return true;
}

// Replaces the base class's painting, so a background brush set on the view or the scene has no
// effect.
void PageManageView::drawBackground(QPainter *, const QRectF &) {}

void PageManageView::drawForeground(QPainter *painter, const QRectF &)
{
    if (m_indicator.width() <= 0 || m_indicator.height() <= 0)
        return;
    painter->save();
    // The painter works in scene coordinates but the mark is kept in viewport ones, so the origin
    // moves to the viewport's corner. A shift is enough because zooming resizes the cells and does
    // not scale the view.
    painter->translate(mapToScene(QPoint(0, 0)));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 173, 111));
    painter->drawRect(m_indicator);
    painter->restore();
}

// Turns the visible strip into a range of page indexes and drops the requests outside it. It needs
// the columns and cell size from calculateItemsPos, and does nothing before the first layout.
void PageManageView::dropFarThumbnailRequests()
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    const QSharedPointer<RenderManager> render = controller ? controller->renderManager() : nullptr;
    if (!render || m_items.isEmpty() || m_columns <= 0)
        return;
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    const double rowHeight = m_cellSize.height() + kRowSpacing;
    // At zoom 1 a row takes 230. A strip from 500 to 1100 covers rows 2 to 4, which with 4 columns
    // keeps indexes 8 to 19. Space above the first row would give -1, hence the lower limit.
    const int firstRow = qMax(0, int(std::floor((visible.top() - kTop) / rowHeight)));
    const int lastRow = qMax(0, int(std::floor((visible.bottom() - kTop) / rowHeight)));
    render->dropThumbnailRequestsOutside(firstRow * m_columns, (lastRow + 1) * m_columns - 1);
}

// Handles page modifications and crops and ignores other messages. Pages without a cell or a
// document page are skipped. The size is stored before the repaint is asked for, so the cell is
// drawn with the page's new proportions.
void PageManageView::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    if (!msg || (type != vyx::MsgPageModify && type != vyx::MsgPageCrop))
        return;
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    if (!doc)
        return;
    for (int page : std::as_const(msg->pages)) {
        PDFPage *docPage = doc->getPage(page);
        PageManageItem *item = getPageItem(page);
        if (docPage && item) {
            item->setPixmapSize(QSizeF(docPage->width(), docPage->height()));
            // Nothing else repaints the cell: a crop undone or redone here kept its old picture on screen.
            item->update();
        }
    }
}
