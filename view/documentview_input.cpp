// Mouse routing, keys, full screen, context menu and drops of DocumentView.
#include "view/documentview.h"
#include "widgets/lazyicon.h"

#include "document/docbusinesscontroller.h"
#include "view/pageitem.h"
#include "document/bus/pdfmodebase.h"
#include "document/bus/signalcenter.h"
#include "document/pdfpage.h"
#include "app/enginelocker.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "widgets/iconsizeproxystyle.h"
#include "widgets/viewfloatingwidget.h"

#include <pagelayout/documentlayout.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUndoStack>

#include <utility>

namespace {
// One key of the key table per 20 ms for the whole process.
bool g_keyThrottle = false;
constexpr int kPrintDelayMs = 100;

QStyle *viewMenuStyle(QStyle *base)
{
    // One style object is built on the first call and shared by the later menus; the base passed
    // by a later call is not used. A widget does not own the style given to it, so a menu's end
    // leaves this one in place.
    static IconSizeProxyStyle *style = nullptr;
    if (!style)
        style = new IconSizeProxyStyle(base, 20);
    return style;
}
} // namespace

bool DocumentView::isKeyThrottled()
{
    return g_keyThrottle;
}

// The view holds the controller weakly, so the mode pointer is empty once the controller is gone.
// The handlers take it once per event and test it before each use.
QSharedPointer<PDFModeBase> DocumentView::currentMode() const
{
    return m_controller ? getDocBC()->currentModePtr() : QSharedPointer<PDFModeBase>();
}

int DocumentView::currentPDFMode() const
{
    return m_controller ? getDocBC()->currentMode() : -1;
}

bool DocumentView::handCursorMode() const
{
    return m_controller && getDocBC()->getCursorMode() == CursorHand && currentPDFMode() == PDFModeRead;
}

// The active page is kept as an index, -1 for none, and looked up at each use, so no page item
// pointer outlives an event here. Callers test the answer for null.
PageItem *DocumentView::activePage() const
{
    return getPageItem(m_activePageIndex);
}

DocumentView::Hit DocumentView::hitTest(QMouseEvent *event, QGraphicsItem **item, PageItem **page) const
{
    // An item that takes no mouse button (a hover preview) is looked through.
    *item = nullptr;
    // Qt lists the items topmost first, so the first one that accepts a button is the one the user
    // sees under the pointer.
    const QList<QGraphicsItem *> under = items(event->position().toPoint());
    for (QGraphicsItem *candidate : under) {
        if (candidate->acceptedMouseButtons() != Qt::NoButton) {
            *item = candidate;
            break;
        }
    }
    *page = nullptr;
    if (!*item)
        return Hit::None;
    // A box or other item lying above a page answers Item with the page left null. That is why the
    // handlers below pass a null page along with such an item.
    if (auto *p = dynamic_cast<PageItem *>(*item)) {
        *page = p;
        return Hit::Page;
    }
    return Hit::Item;
}

// A press or double click away from the active page tells that page (and the mode manager) so; the page under
// the pointer, if any, becomes the active one.
void DocumentView::leaveActivePage(PageItem *page, const QSharedPointer<PDFModeBase> &mode, QMouseEvent *event,
                                   bool (ItemViewEventHandle::*outside)(QMouseEvent *))
{
    // The old active page has to be read before the index is overwritten below. With page 2
    // active, a press on page 5 tells page 2 and then the mode, and the index becomes 5; a press
    // on the bare background tells them too and leaves -1. A press on the active page itself tells
    // nobody.
    PageItem *active = activePage();
    // The member pointer names a handler of the base class, which lets presses and double clicks
    // share this code; the casts bring both receivers to that base.
    if (active && active != page) {
        (static_cast<ItemViewEventHandle *>(active)->*outside)(event);
        if (mode)
            (static_cast<ItemViewEventHandle *>(mode.data())->*outside)(event);
    }
    m_activePageIndex = page ? page->pageIndex() : -1;
}

bool DocumentView::refusesChangeOf(PageItem *page, bool tell) const
{
    const int mode = currentPDFMode();
    // A null page, or one with no document page behind it, is not refused, and neither is any page
    // outside these three modes, so reading a damaged page goes on as usual.
    if (!page || !page->page() || (mode != PDFModeAnnot && mode != PDFModeEdit && mode != PDFModeCrop))
        return false;
    bool readable = false;
    {
        // The engine lock covers just the read. It is released at the end of this block, before
        // the tip is shown.
        EngineLocker lock;
        readable = page->page()->isReadable();
    }
    if (readable)
        return false;
    if (tell)
        Singleton<Framework>::instance()->showTips(tr("This page is damaged and cannot be read, so it cannot be changed."));
    return true;
}

void DocumentView::mousePressEvent(QMouseEvent *event)
{
    // The scene's items get the press first. The hit test comes after, so it sees the scene as
    // that press has left it.
    IDocumentView::mousePressEvent(event);
    QGraphicsItem *item = nullptr;
    PageItem *page = nullptr;
    const Hit hit = hitTest(event, &item, &page);
    QSharedPointer<PDFModeBase> mode = currentMode();
    // A press on an item lying above a page leaves the active page as it is; a press on a page or
    // on the background may change it.
    if (hit != Hit::Item)
        leaveActivePage(page, mode, event, &ItemViewEventHandle::mousePressOutside);
    // The tools would take the press and queue an edit that no save could write.
    m_refusedPress = hit == Hit::Page && refusesChangeOf(page, true);
    if (m_refusedPress)
        return;
    const bool annotating = currentPDFMode() == PDFModeRead || currentPDFMode() == PDFModeAnnot;
    if (hit == Hit::Page && mode) {
        mode->mousePressInside(page, event);
        // The press may have picked an annotation whose box only now shows under the pointer: the box takes the
        // same press, as if it had been there, so that a drag moves it at once.
        QGraphicsItem *shown = nullptr;
        PageItem *under = nullptr;
        // This second hit test fills its own variables, so the first result stays intact. It
        // counts just for a left press in the reading and annotating modes, and for an item that
        // can be selected.
        if (annotating && event->button() == Qt::LeftButton && hitTest(event, &shown, &under) == Hit::Item &&
            (shown->flags() & QGraphicsItem::ItemIsSelectable) && scene()) {
            // The first delivery may have left an item holding the mouse. The scene hands a press
            // to its current grabber before looking at what lies under the pointer, so without
            // this release the second delivery would go to the old item and the box would not
            // start its drag.
            if (QGraphicsItem *grabber = scene()->mouseGrabberItem())
                grabber->ungrabMouse();
            IDocumentView::mousePressEvent(event);
            mode->mousePressChildInside(shown, false, nullptr, event);
        }
    } else if (hit == Hit::Item && mode && annotating) {
        mode->mousePressChildInside(item, false, nullptr, event);
    }
    m_pressed = true;
    // Kept in scene coordinates, because the hand drag in mouseMoveEvent measures its distance
    // from this point.
    m_pressScenePos = mapToScene(event->position().toPoint());
    if (handCursorMode())
        viewport()->setCursor(Qt::ClosedHandCursor);
}

void DocumentView::mouseMoveEvent(QMouseEvent *event)
{
    IDocumentView::mouseMoveEvent(event);
    QGraphicsItem *item = nullptr;
    PageItem *page = nullptr;
    const Hit hit = hitTest(event, &item, &page);
    QSharedPointer<PDFModeBase> mode = currentMode();
    // The scene has had the move by now; a refused press keeps just the mode manager out, until
    // the release clears the flag.
    if (m_refusedPress)
        return;
    if (hit == Hit::Page && mode) {
        PageItem *active = activePage();
        // Moves do not change the active page. In a drag that began on page 2 and is now over page
        // 3, each move is reported to the mode as outside and then as inside page 3.
        if (active && active != page)
            mode->mouseMoveOutside(event);
        mode->mouseMoveInside(page, event);
    } else if (hit == Hit::Item && mode && (currentPDFMode() == PDFModeRead || currentPDFMode() == PDFModeAnnot)) {
        mode->mouseMoveChildInside(item, false, nullptr, event);
    }

    if (m_pressed && handCursorMode()) {
        QScrollBar *h = horizontalScrollBar();
        QScrollBar *v = verticalScrollBar();
        if (!h->isVisible() && !v->isVisible())
            return;
        // The distance is taken from the point where the press fell, not from the last move, and
        // enlarged by a fifth: 10 scene units away from that point give 12.
        QPointF d = (mapToScene(event->position().toPoint()) - m_pressScenePos) * 1.2;
        // A direction whose scroll bar already stands at its end is set to zero, so the pages are
        // not dragged past the edge, while the other direction can still move.
        if (d.x() > 0 && h->value() <= h->minimum())
            d.setX(0);
        if (d.y() > 0 && v->value() <= v->minimum())
            d.setY(0);
        if (d.y() < 0 && v->value() >= v->maximum())
            d.setY(0);
        if (d.x() < 0 && h->value() >= h->maximum()) {
            translate(0, d.y());
        } else {
            translate(d.x(), d.y());
            if (d.x() != 0)
                emit h->valueChanged(int(h->value() + d.x()));
        }
        if (d.y() != 0)
            emit v->valueChanged(int(v->value() + d.y()));
    }
    if (hit == Hit::None && mode)
        mode->mouseMoveOutsideNoneItem(event);
}

void DocumentView::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the base call and the early return below, so the hand drag ends whichever way
    // this handler is left.
    m_pressed = false;
    IDocumentView::mouseReleaseEvent(event);
    QGraphicsItem *item = nullptr;
    PageItem *page = nullptr;
    const Hit hit = hitTest(event, &item, &page);
    QSharedPointer<PDFModeBase> mode = currentMode();
    // Reads the flag and clears it in one step: a refusal lasts from its press to the matching
    // release, and the moves after that reach the mode again.
    if (std::exchange(m_refusedPress, false))
        return;
    // The mode hears of a release away from the active page before it gets the release inside the
    // new page, so it can finish what began on the old one first.
    if (hit != Hit::Item && mode) {
        PageItem *active = activePage();
        if (active && active != page)
            mode->mouseReleaseOutside(event);
    }
    if (hit == Hit::Page && mode)
        mode->mouseReleaseInside(page, event);
    else if (hit == Hit::Item && mode && (currentPDFMode() == PDFModeRead || currentPDFMode() == PDFModeAnnot))
        mode->mouseReleaseChildInside(item, false, nullptr, event);
    if (handCursorMode())
        viewport()->setCursor(Qt::OpenHandCursor);
    if (hit == Hit::None && mode)
        mode->mouseReleaseOutsideNoneItem(event);
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent *event)
{
    IDocumentView::mouseDoubleClickEvent(event);
    QGraphicsItem *item = nullptr;
    PageItem *page = nullptr;
    const Hit hit = hitTest(event, &item, &page);
    QSharedPointer<PDFModeBase> mode = currentMode();
    if (hit != Hit::Item)
        leaveActivePage(page, mode, event, &ItemViewEventHandle::mouseDoubleClickOutside);
    // Its press was refused and told already.
    m_refusedPress = hit == Hit::Page && refusesChangeOf(page, false);
    // The flag is set anew here because the release of the first click has cleared it; the release
    // that ends the double click is then held back from the mode as well.
    if (m_refusedPress)
        return;
    // Unlike a press, a double click on an item above a page goes to the mode whatever the current
    // PDF mode is.
    if (hit == Hit::Page && mode)
        mode->mouseDoubleClickInside(page, event);
    else if (hit == Hit::Item && mode)
        mode->mouseDoubleClickChildInside(item, false, nullptr, event);
}

bool DocumentView::mousePressChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event)
{
    bool answer = false;
    // The mode runs while the earlier page is still the active one; the index moves to the new
    // page afterwards. A null page leaves the index alone.
    if (QSharedPointer<PDFModeBase> mode = currentMode())
        answer = mode->mousePressChildInside(item, onHandle, page, event);
    if (page)
        m_activePageIndex = page->pageIndex();
    return answer;
}

bool DocumentView::mouseMoveChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event)
{
    QSharedPointer<PDFModeBase> mode = currentMode();
    return mode ? mode->mouseMoveChildInside(item, onHandle, page, event) : false;
}

bool DocumentView::mouseReleaseChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event)
{
    QSharedPointer<PDFModeBase> mode = currentMode();
    return mode ? mode->mouseReleaseChildInside(item, onHandle, page, event) : false;
}

bool DocumentView::mouseDoubleClickChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event)
{
    // Here the active page is set before the mode runs, the reverse of mousePressChildInside, so a
    // mode that asks for the active page during a double click gets the one clicked.
    if (page)
        m_activePageIndex = page->pageIndex();
    QSharedPointer<PDFModeBase> mode = currentMode();
    return mode ? mode->mouseDoubleClickChildInside(item, onHandle, page, event) : false;
}

bool DocumentView::mousePressMoveInside(PageItem *page, const QPointF &pressPos, const QPointF &currentPos)
{
    QSharedPointer<PDFModeBase> mode = currentMode();
    return mode ? mode->mousePressMoveInside(page, pressPos, currentPos) : false;
}

// Keys.

void DocumentView::keyPressEvent(QKeyEvent *event)
{
    const bool turnKey = (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
                         !horizontalScrollBar()->isVisible();
    if (turnKey) {
        // The scroll area's own handling would take Left and Right to scroll a bar that is not shown, and the key
        // table would never turn the page: only the scene's focus item (a caret) has them first.
        event->ignore();
        if (scene() && isInteractive())
            QCoreApplication::sendEvent(scene(), event);
    } else {
        IDocumentView::keyPressEvent(event);
    }
    // A key is offered in a fixed order: the scene or the scroll area, then the mode manager, then
    // the key table. The accepted flag carries the answer from one to the next, so a caret or a
    // tool that takes a key keeps it from scrolling or turning pages.
    if (event->isAccepted())
        return;
    if (QSharedPointer<PDFModeBase> mode = currentMode())
        mode->keyPressInside(event);
    if (!event->isAccepted())
        doPressEvent(event);
}

void DocumentView::keyReleaseEvent(QKeyEvent *event)
{
    IDocumentView::keyReleaseEvent(event);
}

void DocumentView::doPressEvent(QKeyEvent *event)
{
    // A modifier pressed alone does nothing here, and must not hold back the key that follows it at once.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return;
    default:
        break;
    }
    // A key that comes too soon is dropped with its accepted flag untouched. With repeats 10 ms
    // apart, the one after a handled key is skipped.
    if (g_keyThrottle)
        return;
    g_keyThrottle = true;
    // The timer has no receiver object and touches just the global flag, so it still clears the
    // flag when the view is closed within the 20 ms; otherwise the keys of all other views would
    // stay blocked.
    QTimer::singleShot(20, [] { g_keyThrottle = false; });

    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // These are exact matches: Ctrl+Shift+Z is not Ctrl+Z, and it falls through to the unhandled
    // end of the table.
    const bool exactlyShift = mods == Qt::ShiftModifier;
    const bool exactlyCtrl = mods == Qt::ControlModifier;
    QScrollBar *v = verticalScrollBar();

    // Stays 0 for keys that do not move through the document, which makes the target below the
    // current page.
    int direction = 0;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        direction = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        direction = 1;
        break;
    case Qt::Key_Space:
        direction = exactlyShift ? -1 : 1;
        break;
    default:
        break;
    }
    const int step = m_layout->isTwoPage() ? 2 : 1;
    // Page indexes start at 0. In a two-page layout of 10 pages, going on from page 8 gives 10,
    // which is cut to 9. The inner qMax keeps the upper bound at 0 for a document without pages,
    // since qBound needs a maximum not below its minimum.
    const int target = qBound(0, currentPage() + step * direction, qMax(0, pageCount() - 1));

    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // keyPressEvent has already offered the key to the scroll area when this bar is shown;
        // this branch serves a key handed straight to the table by the document tab.
        if (horizontalScrollBar()->isVisible()) {
            IDocumentView::keyPressEvent(event);
            return;
        }
        turnTo(target);
        event->accept();
        return;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Space) {
        const bool forward = direction > 0;
        // Where one page or pair is shown at a time, the keys scroll within it and turn the page
        // once its end is reached. In a continuous layout they just scroll by one screen, and the
        // next page comes up by itself.
        if (m_layout->isSingleView()) {
            if (isPageInLimitPos(forward)) {
                m_layout->turnPage(forward);
            } else if (key == Qt::Key_Space) {
                // The scroll area has no Space of its own: a screen on, as Page Down goes.
                clampedSetValue(v, v->value() + direction * v->pageStep());
            } else {
                IDocumentView::keyPressEvent(event);
            }
        } else {
            clampedSetValue(v, v->value() + direction * v->pageStep());
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int amount = exactlyShift ? v->pageStep() : v->singleStep();
        // A page that is wholly visible has nothing to scroll, so the arrow goes straight to the
        // next or previous one; passing false records the move in the view history.
        if (m_layout->isSingleView() && m_layout->pageIsFullShow(currentPage())) {
            setCurrentPage(target, false);
        } else {
            clampedSetValue(v, v->value() + direction * amount);
            // The end is tested after the scroll here, while Page Up, Page Down and Space test it
            // before. One press of an arrow can therefore both scroll and turn the page.
            if (m_layout->isSingleView() && isPageInLimitPos(key == Qt::Key_Down))
                m_layout->turnPage(key == Qt::Key_Down);
        }
        event->accept();
        return;
    }

    QSharedPointer<SignalCenter> hub = signalCenter();
    // The plus key works with any modifiers, but the equals key needs Ctrl alone: on many
    // keyboards plus is the shifted equals key, so Ctrl+= serves as Ctrl and plus without Shift.
    if (key == Qt::Key_Plus || (key == Qt::Key_Equal && exactlyCtrl)) {
        zoomByKey(true);
    } else if (key == Qt::Key_Escape) {
        // Escape does both: it leaves the current mode and, in full screen, asks for its end. The
        // request goes out through the signal hub; the view does not call setFullScreen itself.
        if (m_controller)
            getDocBC()->exitCurrentMode();
        if (m_fullScreen && hub)
            emit hub->fullScreen(false);
    } else if (key == Qt::Key_Minus) {
        zoomByKey(false);
    } else if (key == Qt::Key_Z && exactlyCtrl) {
        // This is the document's edit history, separate from m_history, which holds the places
        // visited in the view. The key counts as handled even when there is nothing to undo.
        if (m_controller && getDocBC()->undoStack() && getDocBC()->undoStack()->canUndo())
            getDocBC()->undoStack()->undo();
    } else if (key == Qt::Key_Y && exactlyCtrl) {
        if (m_controller && getDocBC()->undoStack() && getDocBC()->undoStack()->canRedo())
            getDocBC()->undoStack()->redo();
    } else if (key == Qt::Key_S && exactlyCtrl) {
        // The main window saves, by the tab's marks.
        if (hub)
            emit hub->saveFile(SaveActionNone);
    } else {
        // Returning before the accept leaves an unknown key unaccepted, so it can go on to a
        // parent widget.
        return;
    }
    event->accept();
}

void DocumentView::setFullScreen(bool on)
{
    m_fullScreen = on;
    if (m_convertTool)
        m_convertTool->setVisible(!on);
    scene()->setBackgroundBrush(QBrush(QColor(on ? QStringLiteral("#000000") : QStringLiteral("#F7F7F7"))));
    if (on) {
        // Must come before the layout changes below, or the return from full screen would restore
        // the full-screen layout and zoom.
        m_preFullScreen = snapshot();
        const int type = m_layout->viewType();
        // The continuous types become their paged counterparts, one page or two; a type that is
        // paged already stays as it is.
        if (type == IDocumentView::SinglePageScroll)
            m_layout->setViewType(IDocumentView::SinglePage);
        else if (type == IDocumentView::TwoPageScroll)
            m_layout->setViewType(IDocumentView::TwoPage);
        m_layout->setFitViewType(IDocumentView::FitWindow, false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // leaveEvent disables both bars while the pointer is elsewhere, so they are enabled here
        // along with getting their policy back.
        horizontalScrollBar()->setEnabled(true);
        verticalScrollBar()->setEnabled(true);
        // A view that never entered full screen has nothing to go back to.
        if (!m_preFullScreen.isEmpty()) {
            m_layout->setViewType(m_preFullScreen.viewType);
            m_layout->setFitViewType(m_preFullScreen.fitType, false);
            // The scale is set after the view type and the fit type, so that the saved number is
            // the one that stands at the end.
            m_layout->setScale(m_preFullScreen.scale, false);
            // Full screen showed the whole page; the page view starts at its top, not at the zoom's centre.
            m_layout->setCurrentPage(currentPage(), false, false, false);
        }
    }
}

bool DocumentView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Show:
            // Positions passed through while the view is being shown are not places the user
            // chose. History is held back, and after 400 ms the place reached becomes the starting
            // point for later entries. The timer is bound to the view and dies with it.
            blockSnapshot();
            QTimer::singleShot(400, this, [this] {
                m_lastSnapshot = historySnapshot();
                blockSnapshot();
            });
            break;
        case QEvent::HoverEnter:
            if (handCursorMode())
                viewport()->setCursor(Qt::OpenHandCursor);
            else if (m_controller && getDocBC()->operatorType() == 1 && currentPDFMode() == PDFModeEdit)
                viewport()->setCursor(Qt::IBeamCursor);
            else
                viewport()->setCursor(Qt::ArrowCursor);
            break;
        case QEvent::HoverLeave:
            viewport()->setCursor(Qt::ArrowCursor);
            break;
        case QEvent::Hide:
            // The view's tab is no longer shown (another file opened from the keyboard, say): the bars floating
            // over it would act on this document from over another one.
            for (QObject *child : children()) {
                auto *bar = dynamic_cast<ViewFloatingWidget *>(child);
                if (bar && bar->isVisible())
                    bar->close();
            }
            break;
        default:
            break;
        }
    }
    // The cases above just react to the event; whether it is consumed is left to the base class.
    return IDocumentView::eventFilter(watched, event);
}

void DocumentView::enterEvent(QEnterEvent *event)
{
    horizontalScrollBar()->setEnabled(true);
    verticalScrollBar()->setEnabled(true);
    IDocumentView::enterEvent(event);
}

void DocumentView::leaveEvent(QEvent *event)
{
    // A disabled bar still takes setValue and still counts as visible, so the key table goes on
    // scrolling while the pointer is outside the view.
    horizontalScrollBar()->setEnabled(false);
    verticalScrollBar()->setEnabled(false);
    IDocumentView::leaveEvent(event);
}

// Context menu and drops.

void DocumentView::contextMenuEvent(QContextMenuEvent *event)
{
    // Ignored first, so that an accepted event after the next calls means an item or the mode has
    // answered with a menu of its own, and the general one below is not wanted.
    event->ignore();
    IDocumentView::contextMenuEvent(event);
    if (QSharedPointer<PDFModeBase> mode = currentMode())
        mode->contextMenuInside(nullptr, event);
    if (event->isAccepted())
        return;

    QSharedPointer<QMenu> menu(new QMenu);
    menu->setStyle(viewMenuStyle(menu->style()));
    menu->setObjectName(QStringLiteral("TextBoxItemStyle"));
    const double scale = getScale();
    QAction *zoomInAction = menu->addAction(lazyIcon(QStringLiteral(":img/ribbonbar/statusbar/zoomind.svg")),
                                            tr("Zoom In"), this, &DocumentView::zoomIn);
    // The two ends of the zoom range, 6400% and 1%, switch off the action that would go beyond
    // them. The comparison is approximate because the scale is a floating-point number.
    zoomInAction->setEnabled(!qFuzzyCompare(scale, 64.0));
    QAction *zoomOutAction = menu->addAction(lazyIcon(QStringLiteral(":img/ribbonbar/statusbar/zoomoutd.svg")),
                                             tr("Zoom Out"), this, &DocumentView::zoomOut);
    zoomOutAction->setEnabled(!qFuzzyCompare(scale, 0.01));
    QAction *previous = menu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/statusbar/previousView.svg")),
                                        tr("Previous View"), this, &DocumentView::preViewSnapshot);
    // Previous and Next View walk the view history, not the edits, and are switched off in full
    // screen.
    previous->setEnabled(m_history->canUndo() && !m_fullScreen);
    QAction *next = menu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/statusbar/nextView.svg")),
                                    tr("Next View"), this, &DocumentView::nextViewSnapshot);
    next->setEnabled(m_history->canRedo() && !m_fullScreen);
    menu->addSeparator();
    // After the menu has closed.
    menu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/statusbar/print.svg")), tr("Print"), this, [this] {
        QTimer::singleShot(kPrintDelayMs, this, [this] {
            // Tested again because the controller may have gone during the wait.
            if (m_controller)
                getDocBC()->CompatiblePrint();
        });
    });
    if (m_fullScreen) {
        menu->addSeparator();
        menu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/statusbar/exitfullmoded.svg")), tr("Exit Full Mode"),
                        this, [this] {
                            if (auto hub = signalCenter())
                                emit hub->fullScreen(false);
                        });
    }
    // Accepted before exec, which runs its own event loop and returns when the menu closes. The
    // shared pointer then deletes the menu.
    event->accept();
    menu->exec(QCursor::pos());
}

bool DocumentView::isDroppablePdf(const QUrl &url)
{
    // A web link has no local path, so it yields an empty name and is turned down; so is a folder
    // called x.pdf, since it is not a file. The suffix is what follows the last dot, so a.b.PDF
    // passes.
    const QFileInfo info(url.toLocalFile());
    return info.isFile() && info.suffix().toLower() == QLatin1String("pdf");
}

void DocumentView::dragEnterEvent(QDragEnterEvent *event)
{
    IDocumentView::dragEnterEvent(event);
}

void DocumentView::dragMoveEvent(QDragMoveEvent *event)
{
    IDocumentView::dragMoveEvent(event);
    if (!event->mimeData())
        return;
    // One PDF among the dragged files is enough to accept the drag. This comes after the base
    // call, so it overrides a refusal by the scene.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (isDroppablePdf(url)) {
            event->acceptProposedAction();
            return;
        }
    }
}

void DocumentView::dropEvent(QDropEvent *event)
{
    // Goes through all the dropped files: each PDF is announced for a tab of its own, and the
    // others are passed over.
    if (event->mimeData())
        for (const QUrl &url : event->mimeData()->urls())
            if (isDroppablePdf(url))
                emit openFileInTab(QFileInfo(url.toLocalFile()).filePath(), QVariant(0));
    IDocumentView::dropEvent(event);
}
