// The edit mode's page input: new text blocks, Delete and paste keys, presses on cells, the press-drag text
// selection, the rubber band, and the move and delete commands of selected cells.
#include "editing/editmodemanager.h"

#include "app/enginelocker.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "editing/editcellitem.h"
#include "editing/cellarrangecommands.h"
#include "editing/pagerange.h"
#include "editing/paragraphcommands.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>
#include <QUndoStack>

namespace {

// The bounding box of the cells' paragraphs, in page space.
QRectF pageSpaceBoxes(const QList<QSharedPointer<PageEditCell>> &cells)
{
    QRectF all;
    // Held for the whole loop, since each paragraph and its box are read from the engine.
    EngineLocker lock;
    for (const QSharedPointer<PageEditCell> &cell : cells) {
        IParagraph *paragraph = cell ? EditCellItem::fromCell(cell.data())->paragraph() : nullptr;
        if (!paragraph)
            continue;
        PDSDK_FloatBox box;
        paragraph->getBox(&box);
        QPolygonF corners;
        // The box comes as corner points and not as a rectangle, so a turned paragraph is covered
        // by the upright rectangle around its corners.
        for (const PDSDK_FloatPoint &point : box.points)
            corners << QPointF(point.x, point.y);
        // The first box is taken as it is and later ones widen it: x 10 to 20 joined with x 50 to
        // 60 gives 10 to 60.
        all = all.isNull() ? corners.boundingRect() : (all | corners.boundingRect());
    }
    return all;
}

QPoint rounded(const QMouseEvent *event)
{
    return event->position().toPoint();
}

} // namespace

// The page's area in page space, found by sending two opposite corners through the page's
// transform. Without a page the rectangle is null, which onMoveItems takes as no limit. Takes the
// engine lock itself.
QRectF shownPageArea(PageItem *page)
{
    PDFPage *wrapper = page ? page->page() : nullptr;
    if (!wrapper)
        return QRectF();
    EngineLocker lock;
    PDSDK_FloatPoint a, b;
    b.x = float(page->width());
    b.y = float(page->height());
    wrapper->transformPoint(&a, true);
    wrapper->transformPoint(&b, true);
    // The transform may swap or flip the axes, so the edges are put in order before anyone
    // compares left with right or top with bottom.
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
}

// Goes from view to page-item to page space, has the engine make a paragraph there, and wraps it
// in a cell that takes the focus. An empty result means that no block was made, so callers check
// it before pasting.
QSharedPointer<PageEditCell> EditModeManager::createEditItem(PageItem *page, const QPoint &viewPos)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!page || !view || !page->page())
        return {};
    // A paste lands here without a press on the page: the same refusal as a click's.
    if (view->refusesChangeOf(page, true))
        return {};
    Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Edit"), QStringLiteral("AddText"),
                                                QStringLiteral("AddFinish"), false);
    const int index = page->pageIndex();
    // Listed once per page; switchOperateType goes through this list to move or release the new
    // blocks when the type is left.
    if (!m_addTextPages.contains(index))
        m_addTextPages.append(index);
    const QPointF itemPt = page->mapFromScene(view->mapToScene(viewPos));
    IParagraph *paragraph = nullptr;
    {
        // The transform, the analysis and the new paragraph form one locked step, with the page's
        // paragraphs analysed before another one is added.
        EngineLocker lock;
        PDSDK_FloatPoint point;
        point.x = float(itemPt.x());
        point.y = float(itemPt.y());
        page->page()->transformPoint(&point, true);
        page->page()->analyseParagraph();
        paragraph = page->page()->newParagraph(&point, 6.0f, 8.0f);
    }
    if (!paragraph)
        return {};
    QSharedPointer<PageEditCell> cell = page->createPageEditItem(paragraph);
    if (!cell)
        return {};
    EditCellItem *edit = EditCellItem::fromCell(cell.data());
    // Shown before it is given the focus, because a hidden graphics item does not gain the
    // keyboard focus at once.
    edit->setVisible(true);
    edit->setFocus(Qt::OtherFocusReason);
    edit->setInsertMode(itemPt, true);
    // Kept with the page's add cells, which is where switchOperateType and the page messages find
    // it again.
    page->addPageAddItem(cell);
    return cell;
}

void EditModeManager::keyPressInside(QKeyEvent *event)
{
    if (m_operateType != EditContent && m_operateType != EditAddText)
        return;
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view)
        return;
    if (event->key() == Qt::Key_Delete && view->getActivePageIndex() != -1) {
        if (PageItem *page = view->getPageItem(view->getActivePageIndex())) {
            // Read before the delete, which may empty the selection. The key is accepted only when
            // there was something to delete, so otherwise others can still handle it.
            const bool any = !page->getMoveCheckCellList().isEmpty();
            onDeleteItems(page);
            if (any)
                event->accept();
        }
    }
    // The modifiers must be Ctrl alone: Ctrl+Shift+V does not paste here.
    if (m_operateType != EditAddText || event->modifiers() != Qt::ControlModifier || event->key() != Qt::Key_V)
        return;
    const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
    QPoint point = view->mapFromGlobal(QCursor::pos());
    QGraphicsItem *item = view->itemAt(point);
    PageItem *target = nullptr;
    if (item) {
        // Only the bare page is a target: with a cell or another item on top under the pointer the
        // cast gives null and nothing is pasted.
        target = dynamic_cast<PageItem *>(item);
    } else if ((target = view->getPageItem(view->currentPage()))) {
        // With nothing under the pointer the text goes to the top left corner of the current page.
        point = view->mapFromScene(target->sceneBoundingRect().topLeft());
    }
    // Checked before the block is made, so an empty clipboard leaves no empty block behind.
    if (text.isEmpty() || !target)
        return;
    if (QSharedPointer<PageEditCell> cell = createEditItem(target, point)) {
        EditCellItem::fromCell(cell.data())->pasteText();
        event->accept();
    }
}

bool EditModeManager::pressOnChild(QGraphicsItem *cell, bool handleHeld, PageItem *page, QMouseEvent *event)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view)
        return false;
    // Only the left button starts a text selection drag; the other buttons leave the remembered
    // cell and position alone.
    if (event->button() == Qt::LeftButton) {
        m_childPressed = true;
        // Kept in scene coordinates, so scrolling during the drag does not shift the start of the
        // selection.
        m_pressScenePos = view->mapToScene(rounded(event));
        m_pressedChild = cell;
    }
    const bool control = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    if (view->getActivePageIndex() != -1) {
        PageItem *active = view->getPageItem(view->getActivePageIndex());
        // The active page keeps its selection only when the press is on that same page with Ctrl
        // or a held handle. With page 2 active, a Ctrl press on page 5 still ends the selection of
        // page 2.
        if (active && !(active == page && (control || handleHeld))) {
            active->mousePressOutside(event);
            connectPageItemSignals(active, false);
        }
    }
    // Comes after the disconnect above: when the active page is also the pressed one, the other
    // order would leave it unconnected.
    if (page)
        connectPageItemSignals(page, true);
    return control;
}

bool EditModeManager::mousePressChildInside(QGraphicsItem *cell, bool handleHeld, PageItem *page, QMouseEvent *event)
{
    if (pressOnChild(cell, handleHeld, page, event) && page) {
        QPointer<PageItem> guarded(page);
        // Runs after the current press has been handled, by which time the page item may be gone,
        // hence the guarded pointer.
        QTimer::singleShot(1, this, [this, guarded] {
            if (!guarded)
                return;
            guarded->switchToMoveCheck();
            // Distributing needs at least three cells, the same limit as in areaSelectItems.
            if (QSharedPointer<SignalCenter> hub = signalCenter(); hub && guarded->getMoveCheckCellList().size() > 2)
                Q_EMIT hub->editDistributeEnableChange(true);
        });
    }
    return true;
}

bool EditModeManager::mouseDoubleClickChildInside(QGraphicsItem *cell, bool handleHeld, PageItem *page,
                                                  QMouseEvent *event)
{
    // A cell forwards its double click itself, with its page, and then takes its state. The view passes the same
    // click on again without a page, which would end that state (and the caret with it) at once.
    if (page)
        pressOnChild(cell, handleHeld, page, event);
    return true;
}

bool EditModeManager::mouseMoveChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *)
{
    return true;
}

// The flag outlives the release for a moment, so that a mouseReleaseInside for the same click
// still sees it and does not add a text block over the cell.
bool EditModeManager::mouseReleaseChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *)
{
    // After the cell's own release (a move or resize) has run.
    QTimer::singleShot(10, this, [this] { m_childPressed = false; });
    return true;
}

bool EditModeManager::mousePressInside(PageItem *, QMouseEvent *)
{
    return true;
}

// A drag begun on a cell goes on selecting its text after the pointer has left the cell;
// mouseMoveOutside does the same beyond the page.
bool EditModeManager::mouseMoveInside(PageItem *, QMouseEvent *event)
{
    if (m_childPressed)
        selectItemByPressMouseMove(event);
    return true;
}

bool EditModeManager::mouseMoveOutside(QMouseEvent *event)
{
    if (m_childPressed)
        selectItemByPressMouseMove(event);
    return true;
}

bool EditModeManager::mouseReleaseInside(PageItem *page, QMouseEvent *event)
{
    // A new block is made on release, and only when the click did not begin on a cell.
    // createEditItem handles a null page and a page that may not be changed.
    if (event->button() == Qt::LeftButton && !m_childPressed && m_operateType == EditAddText)
        createEditItem(page, rounded(event));
    m_childPressed = false;
    return true;
}

bool EditModeManager::mouseReleaseOutside(QMouseEvent *)
{
    m_childPressed = false;
    return true;
}

bool EditModeManager::mouseDoubleClickInside(PageItem *, QMouseEvent *)
{
    return true;
}

bool EditModeManager::mousePressMoveInside(PageItem *page, const QPointF &start, const QPointF &current)
{
    areaSelectItems(page, start, current);
    return true;
}

// Moves the pointer's position to the nearest useful point inside the cell's text area and lets
// the cell select up to there. Does nothing unless the pressed cell is in the text editing state.
void EditModeManager::selectItemByPressMouseMove(QMouseEvent *event)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view || !view->scene() || !m_pressedChild)
        return;
    const QPointF p = view->mapToScene(rounded(event));
    const QRectF band = QRectF(m_pressScenePos, p).normalized();
    const QList<QGraphicsItem *> hits = view->scene()->items(band, Qt::IntersectsItemShape, Qt::DescendingOrder);
    // The pointer is only compared until the scene itself has returned it, so a cell deleted
    // during the drag is not touched.
    if (!hits.contains(m_pressedChild))
        return;
    auto *cell = dynamic_cast<EditCellItem *>(static_cast<QGraphicsObject *>(m_pressedChild->toGraphicsObject()));
    if (!cell || !cell->isEditCheck() || !cell->pageItem())
        return;
    // A scale of zero or less counts as 1, which keeps the division below valid.
    const double s = cell->pageItem()->getViewScale() > 0 ? cell->pageItem()->getViewScale() : 1.0;
    const double r = cell->handleRadius();
    const double e = 1.0 / s;
    const double l = cell->topRotateLength();
    const QRectF b = cell->sceneBoundingRect();
    // The text area is the bounding rectangle less the handle radius and a small margin on each
    // side, and less the rotate handle's length at the top. A cell from (100, 100) sized 200 by 80
    // with r 4, e 1 and l 20 gives left 105, top 125, right 295 and bottom 175.
    const double left = b.left() + r + e;
    const double top = b.top() + l + r + e;
    const double right = left + b.width() - 2 * (r + e);
    const double bottom = b.bottom() - (r + e);
    // Above or below the text the nearest edge is used: with the values above, 190 becomes 175 and
    // 110 becomes 125.
    const double y = qMax(qMin(p.y(), bottom), top);
    double x = p.x();
    if (p.x() < left) {
        const auto last = cell->getCaretPos(cell->caretMaxValue());
        // Left of the text, a pointer level with the last line or below it goes to the right edge,
        // so that the last line is taken in as well. With a line height of 14 and bottom 175, a y
        // of 165 gives right (14 > 10) and a y of 150 gives left.
        x = (last.second.y() - last.first.y()) > bottom - p.y() ? right : left;
    } else if (p.x() > right) {
        const auto first = cell->getCaretPos(0);
        // The mirror case at the first line: with top 125 and a height of 14, a y of 130 gives
        // left (14 > 5), so the selection reaches the start of the text, while 150 stays at the
        // right.
        x = (first.second.y() - first.first.y()) > p.y() - top ? left : right;
    }
    cell->selectByMouseMove(cell->pageItem()->mapFromScene(QPointF(x, y)));
}

// Selects in the scene with the rectangle, then puts each newly hit cell of this page into the
// object state. Called again for every step of a rubber band drag.
void EditModeManager::areaSelectItems(PageItem *page, const QPointF &from, const QPointF &to)
{
    if (!page || !page->scene())
        return;
    const QPointF a = page->mapToScene(from);
    const QPointF b = page->mapToScene(to);
    const QRectF bounds = page->sceneBoundingRect();
    // Once the pointer has left the page, the selection stays as it was at the last point inside.
    if (b.x() < bounds.left() || b.x() > bounds.right() || b.y() < bounds.top() || b.y() > bounds.bottom())
        return;
    QPainterPath path;
    // Normalized so that a drag up or to the left selects as well as one down and to the right.
    path.addRect(QRectF(a, b).normalized());
    page->scene()->setSelectionArea(path, Qt::ReplaceSelection, Qt::IntersectsItemShape);
    bool changed = false;
    // A list of its own, because setMoveCheck changes the scene's selection while the loop runs.
    const QList<QGraphicsItem *> selected = page->scene()->selectedItems();
    for (QGraphicsItem *item : selected) {
        auto *cell = dynamic_cast<EditCellItem *>(item->toGraphicsObject());
        // Cells already in the state are passed over, so that only real additions set changed;
        // cells of neighbouring pages the rectangle touches are left out.
        if (!cell || cell->isMoveCheck() || cell->pageItem() != page)
            continue;
        // Repeated calls are cheap: a page that is already connected returns at once.
        connectPageItemSignals(page, true);
        cell->setMoveCheck(true);
        changed = true;
    }
    // Entering the object state selects one cell alone: select every cell in it again.
    for (const auto &held : page->getMoveCheckCellList())
        held->cellItem()->setSelected(true);
    // The panel is told only when a cell was added, and not for every mouse move.
    if (changed) {
        if (QSharedPointer<SignalCenter> hub = signalCenter())
            Q_EMIT hub->editDistributeEnableChange(page->getMoveCheckCellList().size() >= 3);
    }
}

void EditModeManager::onSelectItems(PageItem *page)
{
    if (!page)
        return;
    const QRectF bounds = page->boundingRect();
    // Selects the whole page. The far corner lies on the page's edge, which areaSelectItems
    // accepts, since it refuses only points beyond it.
    areaSelectItems(page, bounds.topLeft(), bounds.topLeft() + QPointF(bounds.width(), bounds.height()));
}

void EditModeManager::onDeleteItems(PageItem *page)
{
    if (!page)
        return;
    const QList<QSharedPointer<PageEditCell>> cells = page->getMoveCheckCellList();
    if (cells.isEmpty())
        return;
    // All the cells go in one command, so a single undo brings them back. Pushing runs the
    // command's redo, which does the deleting.
    if (QSharedPointer<QUndoStack> stack = page->undoStack())
        stack->push(new VYXEdit::ParagraphDeleteCommand(cells));
}

// dx and dy are page-space distances, since they are limited against boxes and bounds in page
// space. The limits are worked out before the push, so the undo step holds the distance really
// moved.
void EditModeManager::onMoveItems(PageItem *page, float dx, float dy)
{
    if (!page || (dx == 0.0f && dy == 0.0f))
        return;
    const QList<QSharedPointer<PageEditCell>> cells = page->getMoveCheckCellList();
    if (cells.isEmpty())
        return;
    // The moved paragraphs stay on their page: text written off it is lost once the file is saved.
    const QRectF boxes = pageSpaceBoxes(cells);
    const QRectF bounds = shownPageArea(page);
    // When either rectangle is unknown, the move goes ahead without a limit.
    if (!boxes.isNull() && !bounds.isNull()) {
        dx = float(keepMoveOnPage(dx, boxes.left(), boxes.right(), bounds.left(), bounds.right()));
        dy = float(keepMoveOnPage(dy, boxes.top(), boxes.bottom(), bounds.top(), bounds.bottom()));
        // Cells already against the edge leave nothing to move, and no empty undo step is pushed.
        // Each axis is limited by itself, so a dx cut to 0 still lets dy through.
        if (dx == 0.0f && dy == 0.0f)
            return;
    }
    if (QSharedPointer<QUndoStack> stack = page->undoStack())
        stack->push(new VYXEdit::ParagraphMoveCommand(cells, dx, dy));
}

void EditModeManager::connectPageItemSignals(PageItem *page, bool connect)
{
    QSharedPointer<SignalCenter> hub = signalCenter();
    if (!page || !hub)
        return;
    if (!connect) {
        // take also removes the page's entry, so a later connect starts afresh.
        for (const QMetaObject::Connection &c : m_pageConnections.take(page))
            QObject::disconnect(c);
        return;
    }
    // Connections of a page item that went (and whose address came back) are no longer valid.
    const QList<QMetaObject::Connection> held = m_pageConnections.value(page);
    // The first connection stands for the whole set, as they are made and cut together. Connecting
    // twice would run each panel command twice.
    if (!held.isEmpty() && held.constFirst())
        return;
    SignalCenter *h = hub.data();
    QPointer<PageItem> guarded(page);
    // The page's selected cells as one command, pushed on the document's stack.
    const auto push = [guarded](auto make) {
        // The page item may have gone since the connection was made. The result tells the caller
        // whether a command was pushed, so that arranged reports only real changes.
        if (!guarded)
            return false;
        const QList<QSharedPointer<PageEditCell>> cells = guarded->getMoveCheckCellList();
        QSharedPointer<QUndoStack> stack = guarded->undoStack();
        if (cells.isEmpty() || !stack)
            return false;
        stack->push(make(cells));
        return true;
    };
    const auto arranged = [] {
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Edit"), QStringLiteral("EditText"),
                                                    QList<QString>{QStringLiteral("TextBlock"),
                                                                   QStringLiteral("Alignment")},
                                                    false);
    };
    QList<QMetaObject::Connection> connections;
    // The page is the context object of this connection and those below, so they end by themselves
    // when it is destroyed.
    connections << QObject::connect(h, &SignalCenter::editObjAlignChange, page, [push, arranged](int code) {
        if (push([code](const auto &cells) { return new VYXEdit::EditCellsAlignCommand(cells, code); }))
            arranged();
    });
    connections << QObject::connect(h, &SignalCenter::editObjDistributeChange, page, [push, arranged](int code) {
        if (push([code](const auto &cells) { return new VYXEdit::EditCellsDistributeCommand(cells, code); }))
            arranged();
    });
    connections << QObject::connect(h, &SignalCenter::editObjHFlip, page, [push] {
        push([](const auto &cells) { return new VYXEdit::EditCellsHFlipCommand(cells); });
    });
    connections << QObject::connect(h, &SignalCenter::editObjVFlip, page, [push] {
        push([](const auto &cells) { return new VYXEdit::EditCellsVFlipCommand(cells); });
    });
    connections << QObject::connect(h, &SignalCenter::editObjClockwiseRotate, page, [push] {
        push([](const auto &cells) { return new VYXEdit::EditCellsRotateCommand(cells, 90); });
    });
    connections << QObject::connect(h, &SignalCenter::editObjAntiClockwiseRotate, page, [push] {
        push([](const auto &cells) { return new VYXEdit::EditCellsRotateCommand(cells, -90); });
    });
    // Answers through the pointer before the emit returns, as both ends live on the GUI thread.
    // Without the page the count stays as the sender set it.
    connections << QObject::connect(h, &SignalCenter::moveCheckItemCount, page, [guarded](int *count) {
        if (guarded && count)
            *count = int(guarded->getMoveCheckCellList().size());
    });
    connections << QObject::connect(h, &SignalCenter::getEditCheckItem, page, [guarded](EditCellItem **cell) {
        if (!guarded || !cell)
            return;
        const QList<QSharedPointer<PageEditCell>> editing = guarded->getEditCheckCellList();
        // With no cell in text editing the sender's pointer is left unchanged, so it should be set
        // to null before asking.
        if (!editing.isEmpty())
            *cell = EditCellItem::fromCell(editing.constFirst().data());
    });
    // Replaces an outdated entry left under the same address.
    m_pageConnections.insert(page, connections);
}
