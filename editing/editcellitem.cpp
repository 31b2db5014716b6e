/*
 * Shows one paragraph of a page as a scene item and lets the user edit its text or handle it as an
 * object. The item is idle, in text editing (m_editCheck) or selected as an object (m_moveCheck),
 * and a mouse press chooses between the last two. m_anchor and m_moving hold the selection as
 * caret indexes, with -1 for unset; caretMoved queues task reads of the caret's place and format.
 * Geometry runs from the engine's box through the page's transform into item coordinates. Presses
 * and drags go to the view first, and a release turns the drag into a command or a move signal.
 */
#include "editing/editcellitem.h"

#include "app/enginelocker.h"
#include "app/guiutil.h"
#include "app/singleton.h"
#include "widgets/macapplymenu.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "editing/caretpostask.h"
#include "editing/cellarrangecommands.h"
#include "editing/pagerange.h"
#include "editing/paragraphcommands.h"
#include "view/documentview.h"
#include "view/pageannotmaker.h"
#include "view/pageitem.h"

#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTextEdit>
#include <QTransform>
#include <QUndoStack>

namespace {

const QColor kFrameBlue("#2FBDF7");
const QColor kFrameGrey("#C3C5CB");
const QColor kSelection("#B8D6FF");

// The box's upper-left corner, width and height; a turned paragraph's box is a turned quad, covered by its bounds.
QRectF boxRect(const PDSDK_FloatBox &box)
{
    QPolygonF quad;
    for (const PDSDK_FloatPoint &p : box.points)
        quad << QPointF(p.x, p.y);
    return quad.boundingRect();
}

const QCursor &rotateCursor()
{
    // Built at the first use and then kept. A pixmap cursor needs the running application, so it
    // could not be a constant at namespace level like the colours above.
    static const QCursor cursor = GuiUtil::drawHandleCursor(QStringLiteral(":/img/common/rotate.svg"), QSize(24, 24));
    return cursor;
}

// Drawn at twice its screen size so that it stays sharp on a high-density screen.
const QPixmap &rotateHandleImage()
{
    static const QPixmap image = GuiUtil::loadSvgImage(QStringLiteral(":/img/common/rotate.svg"), QSize(32, 32));
    return image;
}

} // namespace

EditCellItem::EditCellItem(IParagraph *paragraph, PageItem *pageItem, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_paragraph(paragraph), m_pageItem(pageItem)
{
    setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable | QGraphicsItem::ItemAcceptsInputMethod);
    setAcceptHoverEvents(true);
    // The caret changes phase each half second, a full blink taking one second.
    m_caretTimer.setInterval(500);
    connect(&m_caretTimer, &QTimer::timeout, this, &EditCellItem::onUpdateCaret);
    connect(this, &EditCellItem::caretMoved, this, &EditCellItem::onCaretMoved);
    connect(this, &EditCellItem::checkContent, this, &EditCellItem::checkContentEmpty);
    connect(this, &EditCellItem::showItem, this, [this](bool show) { setVisible(show); });
    if (QSharedPointer<SignalCenter> hub = signalCenter())
        connect(hub.data(), &SignalCenter::scaleChanged, this, &EditCellItem::onScaleChanged);
    // The application menu reaches only the cell being typed in, in the document the menu acts on.
    macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
    // The lambdas have the cell as their context object, so these connections end with the cell
    // although the menu lives on.
    connect(menu, &macApplyMenu::macCopySig, this, [this] {
        if (menuReachesMe())
            copyText();
    });
    connect(menu, &macApplyMenu::macPasteSig, this, [this] {
        if (menuReachesMe())
            pasteText();
    });
    connect(menu, &macApplyMenu::macCutSig, this, [this] {
        if (menuReachesMe())
            cutText();
    });
}

EditCellItem::~EditCellItem()
{
    // The input widget is a child of the view, not of this item, so it would outlive the cell if
    // it were not taken down here.
    removeInputWidget();
}

QSharedPointer<PageEditCell> EditCellItem::makeCell(IParagraph *paragraph, PageItem *page)
{
    // The page item is the parent, so positions are in page-item coordinates. The cell starts
    // hidden and already sized; setActiveStatus or checkContentEmpty shows it later.
    auto *cell = new EditCellItem(paragraph, page, page);
    cell->setVisible(false);
    cell->updatePosSize();
    return shareSceneItem<EditCellItem>(cell);
}

QSharedPointer<QUndoStack> EditCellItem::undoStack() const
{
    return m_pageItem ? m_pageItem->undoStack() : QSharedPointer<QUndoStack>();
}

QSharedPointer<SignalCenter> EditCellItem::signalCenter() const
{
    return m_pageItem ? m_pageItem->signalCenter() : QSharedPointer<SignalCenter>();
}

void EditCellItem::reset()
{
    // Wipes the interaction state and nothing more: the edit panel and the hub connections are
    // left to the callers, setEditCheck and letGo.
    m_pressed = false;
    m_anchor = m_moving = m_typedEnd = m_removedAt = -1;
    m_editCheck = m_moveCheck = m_insertMode = false;
    m_pressPos = m_dragPos = QPointF();
    stopShowCaret();
    m_selectBoxes.clear();
    m_activeHandle = NoHandle;
    setSelected(false);
    removeInputWidget();
}

// Geometry

double EditCellItem::handleRadius() const
{
    const double s = m_pageItem ? m_pageItem->getViewScale() : 1.0;
    // Divided by the view scale so that the handle keeps its size on screen: at scale 2 the radius
    // is 2.5 item units, seen as 5. No page item, or a scale of zero or less, counts as scale 1.
    return 5.0 / (s > 0 ? s : 1.0);
}

double EditCellItem::topRotateLength() const
{
    const double s = m_pageItem ? m_pageItem->getViewScale() : 1.0;
    return 24.0 / (s > 0 ? s : 1.0);
}

void EditCellItem::setSize(double width, double height)
{
    // Must come before the size changes, as the scene still needs the old bounds. The item is
    // larger than the paragraph by the handles and the rotate stem: at scale 1 a box of 200 by 50
    // makes an item of 210 by 84.
    prepareGeometryChange();
    const double r = handleRadius();
    m_width = width + 2 * r;
    m_height = height + 2 * r + topRotateLength();
    calcHandleRects();
    setTransformOriginPoint(boundingRect().center());
}

void EditCellItem::calcHandleRects()
{
    const double s = m_pageItem && m_pageItem->getViewScale() > 0 ? m_pageItem->getViewScale() : 1.0;
    const double r = handleRadius();
    const double l = topRotateLength();
    const double rotateSide = 16.0 / s;
    m_handles.clear();
    m_moveStrips.clear();
    // The paragraph's own area inside the item. For the item of 210 by 84 it starts at (5, 29) and
    // is 200 by 50 again.
    m_contentRect = QRectF(r, r + l, m_width - 2 * r, m_height - 2 * r - l);
    const QRectF &c = m_contentRect;
    // Four bands one handle radius wide, lying just outside the content: top, right, bottom, left.
    m_moveStrips << QRectF(0, l, m_width, r) << QRectF(m_width - r, r + l, r, c.height())
                 << QRectF(0, m_height - r, m_width, r) << QRectF(0, r + l, r, c.height());
    const auto square = [r](const QPointF &centre) { return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r); };
    const double midX = c.center().x();
    const double midY = c.center().y();
    // The codes are sums of edges: 1 left, 2 top, 4 right, 8 bottom. A corner adds its two edges,
    // so 3 is top left and 12 bottom right; generateVirtualRect and the hover cursors rely on
    // these codes.
    m_handles.insert(1, square(QPointF(c.left(), midY)));
    m_handles.insert(2, square(QPointF(midX, c.top())));
    m_handles.insert(4, square(QPointF(c.right(), midY)));
    m_handles.insert(8, square(QPointF(midX, c.bottom())));
    m_handles.insert(3, square(c.topLeft()));
    m_handles.insert(6, square(c.topRight()));
    m_handles.insert(9, square(c.bottomLeft()));
    m_handles.insert(12, square(c.bottomRight()));
    // Sits at the very top of the item. At scale 1 it ends at 16 and the content starts at 29,
    // which leaves 13 units for the stem.
    m_rotateRect = QRectF(midX - rotateSide / 2, 0, rotateSide, rotateSide);
}

QRectF EditCellItem::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

QPainterPath EditCellItem::shape() const
{
    // An idle cell takes the mouse on its content alone, so the empty margin lets clicks through
    // to what lies beneath. The frame strips and the rotate handle join in while the cell is being
    // worked on.
    QPainterPath path;
    path.addRect(m_contentRect);
    if (m_editCheck || m_moveCheck) {
        for (const QRectF &strip : m_moveStrips)
            path.addRect(strip);
        path.addRect(m_rotateRect);
        // Keeps an area covered by two rectangles inside the shape; the default odd-even rule
        // would cut it out.
        path.setFillRule(Qt::WindingFill);
    }
    return path;
}

int EditCellItem::handleAt(const QPointF &pos) const
{
    int found = NoHandle;
    // Ascending codes: the highest of overlapping handles wins.
    for (auto it = m_handles.constBegin(); it != m_handles.constEnd(); ++it) {
        if (it.value().contains(pos))
            found = it.key();
    }
    if (found != NoHandle)
        return found;
    // Asked after the square handles, which lie over the strips: a corner would otherwise answer
    // as a strip and move the paragraph instead of resizing it.
    if (m_rotateRect.contains(pos))
        return RotateHandle;
    for (const QRectF &strip : m_moveStrips) {
        if (strip.contains(pos))
            return MoveStrip;
    }
    return NoHandle;
}

// Following the paragraph

QRectF EditCellItem::boxToPageItem() const
{
    if (!m_paragraph || !m_pageItem || !m_pageItem->page())
        return QRectF();
    EngineLocker lock;
    PDSDK_FloatBox box;
    if (!m_paragraph->getBox(&box))
        return QRectF();
    m_pageItem->page()->transformBox(&box);
    return boxRect(box);
}

void EditCellItem::updatePosSize()
{
    if (!m_paragraph || !m_pageItem || !m_pageItem->page())
        return;
    // If the box can't be read, the old geometry stays. The lock covers just the read and the
    // transform, not the scene changes and signals that follow.
    PDSDK_FloatBox box;
    {
        EngineLocker lock;
        if (!m_paragraph->getBox(&box))
            return;
        m_pageItem->page()->transformBox(&box);
    }
    const QRectF rect = boxRect(box);
    setSize(rect.width(), rect.height());
    updateUI(box);
    // These rectangles are in item coordinates, so they are read again after updateUI has set the
    // new position.
    if (!m_selectBoxes.isEmpty()) {
        m_selectBoxes = getSelectBoxRects();
        update();
    }
}

void EditCellItem::updateUI(const PDSDK_FloatBox &box)
{
    const QRectF rect = boxRect(box);
    const double r = handleRadius();
    const double l = topRotateLength();
    bool empty = false;
    if (m_paragraph) {
        EngineLocker lock;
        // One character or none counts as empty, in step with caretMaxValue, which puts the last
        // caret index at charCount - 1.
        empty = m_paragraph->charCount() <= 1;
    }
    TextProperty panel;
    if (empty) {
        // The signal hands out the address of a local, so whoever fills it must do so before the
        // emit returns.
        if (QSharedPointer<SignalCenter> hub = signalCenter())
            Q_EMIT hub->textPropertyFromPanel(&panel);
    }
    double grow = 0.0;
    // An empty block is as tall as the panel's font, growing upwards from the box's bottom. A paragraph with text
    // keeps its box: grown over the line above, its frame would take that line's clicks.
    if (double(panel.fontSize) > rect.height()) {
        prepareGeometryChange();
        // A box 4 high with a panel font of 12 makes, at scale 1, an item 46 high (12 + 10 + 24).
        // The item then goes up by 8 further, so the bottom edge stays in place.
        m_height = double(panel.fontSize) + 2 * r + l;
        calcHandleRects();
        setTransformOriginPoint(boundingRect().center());
        grow = double(panel.fontSize) - rect.height();
    }
    // The item's origin lies one radius left of the box and a radius plus the stem above it. At
    // scale 1 a box at (100, 200) puts the item at (95, 171), and its content rectangle falls on
    // the box again.
    setPos(rect.left() - r, rect.top() - grow - r - l);
    // The caret points are kept in item coordinates and have to be read again once the item has
    // moved or changed size.
    if (m_anchor >= 0 || m_moving >= 0)
        Q_EMIT caretMoved();
}

// States

void EditCellItem::setEditCheck(bool on)
{
    QSharedPointer<SignalCenter> hub = signalCenter();
    if (on) {
        connectSignalCenter(true);
        if (hub)
            Q_EMIT hub->editPropViewEnable(true);
        setSelected(true);
        // Stopping first clears the old caret from the screen and restarts the blink in its
        // visible phase.
        stopShowCaret();
        showCaret();
        DocumentView *view = m_pageItem ? m_pageItem->getDocumentView() : nullptr;
        if (!m_input && view) {
            // A transparent widget of one pixel that exists to take the keys and the input method:
            // its events come to this item through the event filter, while mouse events pass
            // through it to the scene. An existing one is kept.
            m_input = new QTextEdit(view);
            m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_input->setContextMenuPolicy(Qt::NoContextMenu);
            m_input->installEventFilter(this);
            m_input->setAttribute(Qt::WA_InputMethodEnabled);
            m_input->setAttribute(Qt::WA_KeyCompression);
            m_input->setAttribute(Qt::WA_TranslucentBackground);
            m_input->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QPointF viewPos = m_pageItem->childItemPosToViewPos(this, m_contentRect.topLeft());
            m_input->setGeometry(QRect(viewPos.toPoint(), QSize(1, 1)));
            m_input->show();
        }
    } else {
        connectSignalCenter(false);
        m_insertMode = false;
        // Runs before reset: a paragraph emptied while it was edited is hidden here, one with text
        // stays shown if the document is in edit mode.
        checkContentEmpty();
        reset();
        if (hub)
            Q_EMIT hub->editPropViewEnable(false);
    }
    // The two states exclude each other, so entering or leaving text editing ends the object state
    // too. focusTextEdit works once m_editCheck is on, so a caller that wants the keys calls it
    // after this method.
    m_moveCheck = false;
    m_editCheck = on;
}

void EditCellItem::setMoveCheck(bool on)
{
    QSharedPointer<SignalCenter> hub = signalCenter();
    m_moveCheck = on;
    m_editCheck = false;
    // The keys that went to the text go to the view, where Delete reaches the edit mode: hiding the input
    // widget that holds them would pass them on along the window's focus chain instead.
    if (on && m_input && m_input->hasFocus() && m_input->parentWidget())
        m_input->parentWidget()->setFocus(Qt::OtherFocusReason);
    removeInputWidget();
    connectSignalCenter(on);
    if (!on) {
        if (hub)
            Q_EMIT hub->editPropViewEnable(false);
        setSelected(false);
        update();
        return;
    }
    if (hub)
        Q_EMIT hub->editPropViewEnable(true);
    // Drops the scene selection of the other cells as well; pressOnCell selects them again when a
    // drag is to move several.
    if (scene())
        scene()->clearSelection();
    setSelected(true);
    clearFocus();
    // Must precede the two lines below, as it sets both indexes to -1. The object state then
    // covers the whole text, from 0 to the last caret index.
    clearSelectText();
    m_anchor = 0;
    m_moving = caretMaxValue();
    Q_EMIT caretMoved();
    // The caret's format is not read in the object state: without this the panel keeps the one shown before.
    showFormat();
    update();
}

void EditCellItem::setInsertMode(const QPointF &pos, bool insert)
{
    m_insertMode = insert;
    // The position is in page-item coordinates. With insert off, setEditCheck resets the cell and
    // so drops this index again.
    m_anchor = getCaretIndex(pos);
    m_moving = m_typedEnd = m_removedAt = -1;
    setEditCheck(insert);
    Q_EMIT caretMoved();
    update();
}

void EditCellItem::setActiveStatus(bool active)
{
    // An inactive cell gives up its editing state before it is hidden.
    if (!active) {
        letGo();
        Q_EMIT showItem(false);
        return;
    }
    if (!m_paragraph || checkContentEmpty())
        return;
    updatePosSize();
    bool upright = false;
    if (m_pageItem && m_pageItem->page()) {
        EngineLocker lock;
        IPage *page = m_pageItem->page()->handle();
        // Cells are shown on pages without rotation. This overrides the showing that
        // checkContentEmpty may just have asked for, so it has to come after it.
        upright = page && page->getRotation() == 0;
    }
    Q_EMIT showItem(upright);
}

void EditCellItem::letGo()
{
    // A cell that goes or hides while it was being edited or selected (its paragraph deleted or emptied, the page
    // parsed again) lets go of the edit panel, which would otherwise stay enabled and send its changes to this
    // cell too, also once undo shows it again.
    const bool heldPanel = holdsPanel();
    // The panel question is answered before this call, because reset wipes the editing and
    // selection state.
    reset();
    if (heldPanel) {
        connectSignalCenter(false);
        if (QSharedPointer<SignalCenter> hub = signalCenter())
            Q_EMIT hub->editPropViewEnable(false);
    }
}

bool EditCellItem::checkContentEmpty()
{
    bool empty = true;
    if (m_paragraph) {
        EngineLocker lock;
        empty = m_paragraph->getText(-1, -1).empty();
    }
    if (empty) {
        letGo();
        Q_EMIT showItem(false);
        return true;
    }
    // A paragraph with text is visible in edit mode and hidden in the other modes, or when no
    // controller can be reached.
    DocumentView *view = m_pageItem ? m_pageItem->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    Q_EMIT showItem(controller && controller->currentMode() == PDFModeEdit);
    return false;
}

// Refresh

QRectF EditCellItem::getUpdateRect() const
{
    // In the parent's coordinates, as updateRenderView expects for the page. While a handle is
    // dragged the area also takes in the preview.
    QRectF rect = mapRectToParent(boundingRect());
    if (m_activeHandle != NoHandle && !m_dragPos.isNull()
        && !(qFuzzyCompare(m_dragPos.x(), m_pressPos.x()) && qFuzzyCompare(m_dragPos.y(), m_pressPos.y()))) {
        if (m_activeHandle == RotateHandle) {
            const QList<QPointF> points = generateVirtualPoints(m_contentRect);
            if (points.size() >= 4)
                rect |= mapRectToParent(QRectF(points.at(0), points.at(2)).normalized());
        } else {
            const QRectF preview = generateVirtualRect(m_contentRect);
            rect |= mapRectToParent(QRectF(preview.topLeft(), QSizeF(m_width, m_height)));
        }
    }
    return rect;
}

void EditCellItem::editUpdate(QRectF *rect)
{
    updatePosSize();
    const QRectF now = getUpdateRect();
    // The caller passes the area covered before the change, and the union redraws both the old
    // place and the new one. The argument is then set to the present area, ready for a following
    // change. Null means redraw the present area alone.
    const QRectF area = rect ? (*rect | now) : now;
    if (m_pageItem && m_pageItem->getDocumentView())
        m_pageItem->getDocumentView()->updateRenderView(m_pageItem->pageIndex(), area);
    if (rect)
        *rect = now;
    showFormat();
}

void EditCellItem::showFormat()
{
    // Only the cell being worked on shows its format: an undo that reaches another cell leaves the panel (and so
    // the format of the next typed text) at this one's caret.
    const int at = holdsPanel() ? formatIndex() : -1;
    if (at < 0)
        return;
    // Of several paragraphs selected as objects the page's first one is shown, not whichever was selected or
    // changed last.
    if (m_moveCheck && m_pageItem) {
        const QList<QSharedPointer<PageEditCell>> held = m_pageItem->getMoveCheckCellList();
        if (!held.isEmpty() && EditCellItem::fromCell(held.first().data()) != this)
            return;
    }
    // Where atRemovedSelection holds, the remembered format is shown instead of the one the engine
    // has at this index.
    const TextProperty property = atRemovedSelection() ? m_removedFormat : getCaretProperty(at);
    if (property.isShowable()) {
        if (QSharedPointer<SignalCenter> hub = signalCenter())
            Q_EMIT hub->textPropertyFromItem(property);
    }
}

// Caret and selection

int EditCellItem::startCaret(int a, int b)
{
    // An unset end (-1) must not win the minimum: (-1, 7) gives 7, (9, 4) gives 4, and both unset
    // give -1.
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return qMin(a, b);
}

// The upper counterpart of startCaret: (9, 4) gives 9 and (5, -1) gives 5.
int EditCellItem::endCaret(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return qMax(a, b);
}

int EditCellItem::currentCaret(int a, int b)
{
    // The moving end is the caret once there is one; after a plain press just the anchor is set
    // and serves instead.
    return b >= 0 ? b : a;
}

QPointF EditCellItem::toPageSpace(const QPointF &pagePos) const
{
    PDSDK_FloatPoint point;
    point.x = float(pagePos.x());
    point.y = float(pagePos.y());
    // Goes from page-item coordinates to the engine's page space, against the direction
    // transformBox is used in here. Without a page the point comes back unconverted. Takes no
    // lock: getCaretIndex and the mouse release hold it around their calls.
    if (m_pageItem && m_pageItem->page())
        m_pageItem->page()->transformPoint(&point, true);
    return QPointF(point.x, point.y);
}

int EditCellItem::getCaretIndex(const QPointF &pagePos) const
{
    if (!m_paragraph)
        return -1;
    EngineLocker lock;
    const QPointF inPage = toPageSpace(pagePos);
    PDSDK_FloatPoint point;
    point.x = float(inPage.x());
    point.y = float(inPage.y());
    // Callers take a negative index as no text position and keep what they had.
    return m_paragraph->hitTest(point);
}

QPair<QPointF, QPointF> EditCellItem::getCaretPos(int index) const
{
    QPointF top, bottom;
    {
        EngineLocker lock;
        // Read directly on the calling thread, unlike the queued reads in queueCaretTasks. A
        // failure gives two null points.
        if (!editcell::caretPoints(m_paragraph, m_pageItem ? m_pageItem->page() : nullptr, index, &top, &bottom))
            return {};
    }
    return qMakePair(mapFromParent(top), mapFromParent(bottom));
}

QList<QRectF> EditCellItem::getSelectBoxRects() const
{
    QList<QRectF> rects;
    if (m_anchor < 0 || m_moving < 0 || !m_paragraph || !m_pageItem || !m_pageItem->page())
        return rects;
    EngineLocker lock;
    // Selecting backwards leaves m_moving below m_anchor, so the range is put in order: anchor 9
    // and moving 4 ask for 4 to 9. selectionBox takes just an index into the range named here, so
    // this call comes first and the lock is held over the whole loop.
    const int count = m_paragraph->selectionBoxCount(qMin(m_anchor, m_moving), qMax(m_anchor, m_moving));
    for (int i = 0; i < count; ++i) {
        PDSDK_FloatBox box;
        if (!m_paragraph->selectionBox(i, &box))
            continue;
        m_pageItem->page()->transformBox(&box);
        rects.append(mapRectFromParent(boxRect(box)));
    }
    return rects;
}

void EditCellItem::refreshSelectBoxes()
{
    m_selectBoxes = getSelectBoxRects();
    update();
}

void EditCellItem::updateCaretIndex(int anchor, int moving)
{
    m_anchor = anchor;
    m_moving = moving;
    Q_EMIT caretMoved();
    refreshSelectBoxes();
    // Queued, so the focus is taken after the current event has been dealt with; focusTextEdit
    // then checks again that the cell is still being edited.
    QMetaObject::invokeMethod(this, &EditCellItem::focusTextEdit, Qt::QueuedConnection);
}

void EditCellItem::moveCaret(int direction, bool extend)
{
    const int from = currentCaretIndex();
    if (!m_paragraph || from < 0)
        return;
    int to;
    {
        EngineLocker lock;
        to = m_paragraph->moveCaret(from, direction);
    }
    // No place to go in this direction: caret and selection stay as they are.
    if (to < 0)
        return;
    m_typedEnd = m_removedAt = -1;
    // Extending moves one end and keeps the anchor: from 3, a step to 4 selects 3 to 4. A plain
    // move brings both ends together, which leaves an empty selection.
    if (extend) {
        m_moving = to;
        refreshSelectBoxes();
    } else {
        m_anchor = m_moving = to;
        m_selectBoxes.clear();
        update();
    }
    Q_EMIT caretMoved();
}

void EditCellItem::selectAllText()
{
    m_anchor = 0;
    m_moving = caretMaxValue();
    m_typedEnd = m_removedAt = -1;
    Q_EMIT caretMoved();
}

void EditCellItem::clearSelectText()
{
    m_anchor = m_moving = -1;
    stopShowCaret();
    m_selectBoxes.clear();
    update();
}

void EditCellItem::selectByMouseMove(const QPointF &pagePos)
{
    const int index = getCaretIndex(pagePos);
    if (index < 0)
        return;
    // No press has set an anchor in this cell, so the first position the drag reaches becomes the
    // anchor and editing starts here.
    if (m_anchor < 0) {
        setEditCheck(true);
        m_anchor = index;
    }
    m_moving = index;
    m_typedEnd = m_removedAt = -1;
    Q_EMIT caretMoved();
    refreshSelectBoxes();
}

int EditCellItem::caretMaxValue() const
{
    if (!m_paragraph)
        return -1;
    EngineLocker lock;
    // The last caret index: with charCount 6 it is 5. An empty count gives -1, the same as no
    // paragraph.
    return m_paragraph->charCount() - 1;
}

int EditCellItem::getCurrentCaret() const
{
    if (!m_paragraph)
        return -1;
    EngineLocker lock;
    return m_paragraph->getCaret();
}

void EditCellItem::getCurrentCaretRange(int *first, int *last) const
{
    *first = *last = -1;
    if (!m_paragraph)
        return;
    EngineLocker lock;
    m_paragraph->getCaretRange(first, last);
}

TextProperty EditCellItem::getCaretProperty(int index) const
{
    EngineLocker lock;
    return editcell::caretProperty(m_paragraph, index);
}

void EditCellItem::updateCaretRect()
{
    const QPointF size = m_caretBottom - m_caretTop;
    // One unit of margin around the line between the two caret points. Since it uses the stored
    // points, it is called before they change, to clear the old place, and after, to draw the new
    // one.
    update(QRectF(m_caretTop.x() - 1, m_caretTop.y() - 1, size.x() + 2, size.y() + 2));
}

void EditCellItem::onUpdateCaret()
{
    m_caretVisible = !m_caretVisible;
    updateCaretRect();
}

void EditCellItem::showCaret()
{
    m_caretVisible = true;
    m_caretTimer.start();
}

void EditCellItem::stopShowCaret()
{
    m_caretTimer.stop();
    // Has to run while the old points are still known. The update is just scheduled, so the
    // painting that follows finds m_caretVisible already off and clears the caret.
    updateCaretRect();
    m_caretTop = m_caretBottom = QPointF();
    m_caretVisible = false;
}

void EditCellItem::onScaleChanged(const double &)
{
    // Handles and stem are sized by the view scale, so a zoom changes the item's bounds although
    // the paragraph stays the same.
    updatePosSize();
    // A zoom button takes no focus: its click hands the keys to the page around the view, where they do nothing.
    // The text takes them back; a field that holds them keeps them.
    if (m_editCheck && m_input) {
        const QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->isAncestorOf(m_input))
            focusTextEdit();
    }
}

void EditCellItem::onCaretMoved()
{
    // An object selection has no caret to show; setMoveCheck asks for the format itself.
    if (m_moveCheck || !m_paragraph)
        return;
    const int index = currentCaretIndex();
    if (index >= 0)
        queueCaretTasks(index);
}

void EditCellItem::queueCaretTasks(int index)
{
    DocumentView *view = m_pageItem ? m_pageItem->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    // Having a controller also means that the page item exists, which the lines below rely on.
    if (!controller)
        return;
    auto *req = new CaretPosReqParam;
    req->caretIndex = index;
    req->paragraph = m_paragraph;
    req->page = m_pageItem->page();
    const QSharedPointer<vyx::TaskReqParam> shared(req);
    auto *pos = new CaretPosTask(shared);
    // The answer comes from a task and may arrive late. The token is tested before any member is
    // touched, and an answer for a cell that has gone is dropped.
    const QWeakPointer<char> life = lifeToken();
    connect(pos, &CaretPosTask::finishTask, this, [this, life](const CaretPosRspParam &rsp) {
        if (!life.toStrongRef() || !rsp.valid)
            return;
        updateCaretRect();
        m_caretTop = mapFromParent(rsp.caretTop);
        m_caretBottom = mapFromParent(rsp.caretBottom);
        updateCaretRect();
    });
    // The shared pointer takes over the task, and its signal is connected beforehand so that no
    // answer is missed.
    controller->addTask(QSharedPointer<AbstractTask>(pos));
    // A copy of the same request, because the index for the format may differ from the caret's
    // own.
    auto *formatReq = new CaretTextPropertyReqParam(*req);
    formatReq->caretIndex = formatIndex();
    auto *format = new CaretTextPropertyTask(QSharedPointer<vyx::TaskReqParam>(formatReq));
    connect(format, &CaretTextPropertyTask::finishTask, this, [this, life](const CaretTextPropertyRspParam &rsp) {
        // The cell may have lost the panel since the question was asked; its format must not
        // overwrite what the panel shows for another cell.
        if (!life.toStrongRef() || !rsp.property.isShowable() || !holdsPanel())
            return;
        if (QSharedPointer<SignalCenter> hub = signalCenter())
            Q_EMIT hub->textPropertyFromItem(rsp.property);
    });
    controller->addTask(QSharedPointer<AbstractTask>(format));
}

void EditCellItem::focusTextEdit()
{
    if (m_editCheck && m_input)
        m_input->setFocus(Qt::OtherFocusReason);
}

void EditCellItem::removeInputWidget()
{
    if (!m_input)
        return;
    // Later: this may run inside the widget's own key event (Escape, Delete).
    QTextEdit *input = m_input.data();
    // Cleared before hiding, which can send focus events: a nested call then returns at once, and
    // with the filter gone those events don't come back to this item.
    m_input.clear();
    input->removeEventFilter(this);
    input->hide();
    input->deleteLater();
}

// Drag previews

QRectF EditCellItem::generateVirtualRect(const QRectF &rect) const
{
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double dx = m_dragPos.x(), dy = m_dragPos.y();
    // The dragged edge follows the pointer while the opposite one stays: x 5 and width 200 dragged
    // to 25 become x 25 and width 180, with the right edge at 205 both times. Corner handles
    // combine two edges.
    const auto left = [&] { w -= dx - x; x = dx; };
    const auto top = [&] { h -= dy - y; y = dy; };
    switch (m_activeHandle) {
    case 1: left(); break;
    case 2: top(); break;
    case 3: left(); top(); break;
    case 4: w = dx - x; break;
    case 6: top(); w = dx - x; break;
    case 8: h = dy - y; break;
    case 9: left(); h = dy - y; break;
    case 12: w = dx - x; h = dy - y; break;
    case MoveStrip: return rect.translated(m_dragPos - m_pressPos);
    default: break;
    }
    return QRectF(x, y, w, h);
}

QList<QPointF> EditCellItem::generateVirtualPoints(const QRectF &rect) const
{
    const QPointF centre = rect.center();
    // angleTo counts anticlockwise and QTransform turns clockwise on screen, hence from the drag
    // line to the press line: pressed straight above the centre and dragged to its right, this
    // gives 90, a quarter turn clockwise.
    const double angle = QLineF(centre, m_dragPos).angleTo(QLineF(centre, m_pressPos));
    QTransform turn;
    // The calls apply to a point in reverse order: centre to the origin, turn, and back again.
    turn.translate(centre.x(), centre.y());
    turn.rotate(angle);
    turn.translate(-centre.x(), -centre.y());
    return {turn.map(rect.topLeft()), turn.map(rect.topRight()), turn.map(rect.bottomRight()),
            turn.map(rect.bottomLeft())};
}

// Painting and hover

void EditCellItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const double s = m_pageItem && m_pageItem->getViewScale() > 0 ? m_pageItem->getViewScale() : 1.0;
    painter->save();
    // A paragraph that reaches over the page's edge is not drawn beyond the page.
    if (m_pageItem)
        painter->setClipRect(mapRectFromScene(m_pageItem->sceneBoundingRect()));
    painter->setBrush(Qt::NoBrush);
    const bool working = m_editCheck || m_moveCheck;
    QPen frame(working || (option->state & QStyle::State_MouseOver) ? kFrameBlue : kFrameGrey);
    // One unit divided by the scale keeps the line equally thin on screen at any zoom.
    frame.setWidthF(1.0 / s);
    if (!working)
        frame.setDashPattern({3, 3});
    painter->setPen(frame);
    painter->drawRect(m_contentRect);
    if (working) {
        // The rotate handle on its stem above the top edge.
        QPen stem(kFrameBlue);
        stem.setWidthF(1.0 / s);
        painter->setPen(stem);
        painter->drawLine(QPointF(m_rotateRect.center().x(), m_rotateRect.bottom()),
                          QPointF(m_rotateRect.center().x(), m_contentRect.top()));
        painter->setBrush(Qt::white);
        painter->drawEllipse(m_rotateRect);
        painter->drawPixmap(m_rotateRect, rotateHandleImage(), QRectF(rotateHandleImage().rect()));
        QPen handlePen(QColor("#FFFFFF"));
        handlePen.setWidth(int(2.0 / s));
        painter->setPen(handlePen);
        painter->setBrush(kFrameBlue);
        const double r = handleRadius();
        // Low paragraphs get fewer handles so that they don't cover each other. At scale 1, with
        // radius 5, there are none below a height of 10, the corners alone below 30, and the edge
        // handles too from 30 on.
        if (m_contentRect.height() >= 2 * r) {
            const QList<int> codes = m_contentRect.height() < 6 * r ? QList<int>{3, 6, 9, 12}
                                                                   : QList<int>{1, 2, 3, 4, 6, 8, 9, 12};
            for (int code : codes)
                painter->drawEllipse(m_handles.value(code));
        }
        if (m_activeHandle != NoHandle && !m_dragPos.isNull()) {
            QPen preview(kFrameBlue);
            preview.setWidthF(1.0 / s);
            preview.setDashPattern({3, 3});
            painter->setPen(preview);
            painter->setBrush(Qt::NoBrush);
            if (m_activeHandle == RotateHandle)
                painter->drawPolygon(QPolygonF(generateVirtualPoints(m_contentRect)));
            else
                painter->drawRect(generateVirtualRect(m_contentRect));
        }
        // Multiplying tints the paper and leaves dark text under the selection readable, as this
        // item is painted over the rendered page.
        painter->setCompositionMode(QPainter::CompositionMode_Multiply);
        painter->setPen(Qt::NoPen);
        for (const QRectF &box : std::as_const(m_selectBoxes))
            painter->fillRect(box, kSelection);
        if (m_caretVisible)
            painter->fillRect(QRectF(m_caretTop.x(), m_caretTop.y(), 1, m_caretBottom.y() - m_caretTop.y()),
                              QColor(23, 23, 23));
    }
    painter->restore();
}

void EditCellItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF pos = event->pos();
    if (m_editCheck || m_moveCheck) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        switch (handleAt(pos)) {
        case 3: case 12: shape = Qt::SizeFDiagCursor; break;
        case 6: case 9: shape = Qt::SizeBDiagCursor; break;
        case 2: case 8: shape = Qt::SizeVerCursor; break;
        case 1: case 4: shape = Qt::SizeHorCursor; break;
        // Just a marker: setCursor below replaces it with the rotate cursor image.
        case RotateHandle: shape = Qt::BitmapCursor; break;
        case MoveStrip: shape = Qt::SizeAllCursor; break;
        default: shape = m_contentRect.contains(pos) ? Qt::IBeamCursor : Qt::ArrowCursor; break;
        }
        setCursor(shape == Qt::BitmapCursor ? rotateCursor() : QCursor(shape));
    } else if (m_contentRect.contains(pos)) {
        // An idle cell is selected in the scene by hovering over its content and deselected when
        // the pointer leaves that area within the item.
        setSelected(true);
        setCursor(Qt::IBeamCursor);
    } else {
        if (isSelected())
            setSelected(false);
        setCursor(Qt::ArrowCursor);
    }
    update();
    QGraphicsObject::hoverMoveEvent(event);
}

// Mouse

void EditCellItem::forwardToView(QGraphicsSceneMouseEvent *event, bool pressOnSelection)
{
    DocumentView *view = m_pageItem ? m_pageItem->getDocumentView() : nullptr;
    if (!view)
        return;
    const QPointF viewPos = m_pageItem->childItemPosToViewPos(this, event->pos());
    // The view's handlers take widget events, so the scene event is rebuilt with view and global
    // positions. The copy lives on the stack and is valid for this call alone.
    QMouseEvent copy(event->type() == QEvent::GraphicsSceneMousePress         ? QEvent::MouseButtonPress
                     : event->type() == QEvent::GraphicsSceneMouseRelease     ? QEvent::MouseButtonRelease
                     : event->type() == QEvent::GraphicsSceneMouseDoubleClick ? QEvent::MouseButtonDblClick
                                                                             : QEvent::MouseMove,
                     viewPos, view->viewport()->mapToGlobal(viewPos), event->button(), event->buttons(),
                     event->modifiers());
    // A press is forwarded before onMousePress has found its handle, so pressOnCell passes the
    // answer in; for moves and the release m_activeHandle already tells.
    const bool onHandle = pressOnSelection || m_activeHandle != NoHandle;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress: view->mousePressChildInside(this, onHandle, m_pageItem, &copy); break;
    case QEvent::GraphicsSceneMouseRelease: view->mouseReleaseChildInside(this, onHandle, m_pageItem, &copy); break;
    case QEvent::GraphicsSceneMouseDoubleClick:
        view->mouseDoubleClickChildInside(this, onHandle, m_pageItem, &copy);
        break;
    default: view->mouseMoveChildInside(this, onHandle, m_pageItem, &copy); break;
    }
}

void EditCellItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mousePressEvent(event);
    // An accepted press makes this item the mouse grabber, so the moves and the release come here
    // even when the pointer leaves it.
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    pressOnCell(event);
}

void EditCellItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    pressOnCell(event);
}

void EditCellItem::pressOnCell(QGraphicsSceneMouseEvent *event)
{
    // A press on a handle or the frame of a paragraph selected as an object keeps the page's selection, so that
    // the drag moves all of it; elsewhere, or on a paragraph not selected, the press starts anew.
    const bool onSelection = m_moveCheck && handleAt(event->pos()) != NoHandle;
    // onSelection is settled before this call because onMousePress clears m_moveCheck. The view
    // sees the press first, while the cell is still in its former state.
    forwardToView(event, onSelection);
    onMousePress(event);
    if (!onSelection || !m_pageItem)
        return;
    // Entering the object state selected this paragraph alone in the scene.
    for (const QSharedPointer<PageEditCell> &held : m_pageItem->getMoveCheckCellList())
        held->cellItem()->setSelected(true);
}

void EditCellItem::onMousePress(QGraphicsSceneMouseEvent *event)
{
    m_pressed = true;
    m_pressPos = event->pos();
    m_dragPos = QPointF();
    m_activeHandle = NoHandle;
    m_selectBoxes.clear();
    // A small paragraph lies wholly under its edge handles: unless it is selected as an object, a press well
    // inside its text places the caret, and its handles take presses from their outer part.
    const double inset = handleRadius() / 2;
    // At scale 1 the inset is 2.5, so a paragraph 8 high keeps a band 3 high in its middle where
    // the text wins over the handles.
    const bool onText = !m_moveCheck && m_contentRect.adjusted(inset, inset, -inset, -inset).contains(m_pressPos);
    m_editCheck = m_moveCheck = false;
    const int handle = onText ? int(NoHandle) : handleAt(m_pressPos);
    if (handle != NoHandle) {
        m_activeHandle = handle;
        setMoveCheck(true);
    } else if (m_contentRect.contains(m_pressPos)) {
        // Sets the anchor alone; the moving end stays unset until a drag reaches a position, so a
        // simple click selects nothing.
        m_anchor = getCaretIndex(mapToParent(m_pressPos));
        m_moving = m_typedEnd = m_removedAt = -1;
        Q_EMIT caretMoved();
        setEditCheck(true);
        // The keys follow the caret, even when a field of the panel held them.
        focusTextEdit();
    }
    update();
}

void EditCellItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    event->accept();
    forwardToView(event);
    if (event->button() == Qt::RightButton)
        return;
    m_dragPos = event->pos();
    // With no handle held the drag selects text. A pointer position without an index keeps the
    // last moving end.
    if (m_pressed && m_activeHandle == NoHandle) {
        const int index = getCaretIndex(mapToParent(m_dragPos));
        if (index >= 0)
            m_moving = index;
        Q_EMIT caretMoved();
        refreshSelectBoxes();
    }
    update();
}

void EditCellItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    event->accept();
    forwardToView(event);
    if (event->button() == Qt::RightButton)
        return;
    // The drag position is null until the first move, so a mere click on a handle selects the
    // paragraph without changing it.
    const bool moved = !m_dragPos.isNull()
        && !(qFuzzyCompare(m_dragPos.x(), m_pressPos.x()) && qFuzzyCompare(m_dragPos.y(), m_pressPos.y()));
    if (m_activeHandle == RotateHandle && m_moveCheck && moved) {
        // The turn the outline previewed, about each selected paragraph's own centre.
        double degrees = QLineF(m_contentRect.center(), m_dragPos).angleTo(QLineF(m_contentRect.center(), m_pressPos));
        // angleTo answers from 0 up to 360, and the larger half is turned into the short way
        // round: 270 becomes -90, a quarter turn anticlockwise.
        if (degrees > 180.0)
            degrees -= 360.0;
        const QList<QSharedPointer<PageEditCell>> cells = m_pageItem ? m_pageItem->getMoveCheckCellList()
                                                                     : QList<QSharedPointer<PageEditCell>>();
        if (!cells.isEmpty() && !qFuzzyIsNull(degrees))
            pushCommand(new VYXEdit::EditCellsRotateCommand(cells, float(degrees)));
        m_selectBoxes.clear();
    } else if (m_activeHandle != NoHandle && m_moveCheck && moved) {
        const QRectF old = m_contentRect;
        const QRectF next = generateVirtualRect(old);
        QPointF oldTopLeft, newTopLeft;
        {
            EngineLocker lock;
            // Both corners are converted and then subtracted, so the distances come out in page
            // units. With y upwards there, dragging down on screen gives a negative y distance.
            oldTopLeft = toPageSpace(mapToParent(old.topLeft()));
            newTopLeft = toPageSpace(mapToParent(next.topLeft()));
        }
        // The top and bottom handles leave both sides where they were, so the text width is
        // unchanged and the drag counts as a move of the top-left corner: handle 2 shifts the
        // paragraph vertically, handle 8 gives a distance of 0.
        const bool sameSides = qFuzzyCompare(old.left(), next.left()) && qFuzzyCompare(old.right(), next.right());
        if (m_activeHandle == MoveStrip || sameSides) {
            if (QSharedPointer<SignalCenter> hub = signalCenter())
                Q_EMIT hub->moveParagraphItems(m_pageItem, float(newTopLeft.x() - oldTopLeft.x()),
                                               float(newTopLeft.y() - oldTopLeft.y()));
        } else {
            // 1 means the right edge was dragged, 0 the left one. For the right edge dx is
            // measured again at the right corners, since the top-left corner has not moved
            // sideways.
            const int side = qFuzzyCompare(old.left(), next.left()) ? 1 : 0;
            double dx = newTopLeft.x() - oldTopLeft.x();
            double dy = newTopLeft.y() - oldTopLeft.y();
            QRectF box;
            {
                EngineLocker lock;
                if (side == 1)
                    dx = toPageSpace(mapToParent(next.bottomRight())).x()
                        - toPageSpace(mapToParent(old.bottomRight())).x();
                if (m_paragraph) {
                    PDSDK_FloatBox corners;
                    m_paragraph->getBox(&corners);
                    QPolygonF polygon;
                    for (const PDSDK_FloatPoint &point : corners.points)
                        polygon << QPointF(point.x, point.y);
                    // In page space, so top() is the smaller y and thus the paragraph's lower edge
                    // on the page.
                    box = polygon.boundingRect();
                }
            }
            // The moved edge stops at the page's shown edge, as a move does: text laid out off the page is lost
            // once the file is saved.
            const QRectF page = shownPageArea(m_pageItem);
            if (!box.isNull() && !page.isNull()) {
                // The dragged edge is passed as both ends of the span, so the standing edge does
                // not limit the drag. Vertically the whole box counts.
                dx = side == 1 ? keepMoveOnPage(dx, box.right(), box.right(), page.left(), page.right())
                               : keepMoveOnPage(dx, box.left(), box.left(), page.left(), page.right());
                dy = keepMoveOnPage(dy, box.top(), box.bottom(), page.top(), page.bottom());
            }
            // If no sideways distance remains, nothing is pushed, the vertical part is dropped as
            // well, and the frame is fitted to the paragraph again.
            if (qFuzzyIsNull(dx))
                updatePosSize();
            else
                pushCommand(new VYXEdit::ParagraphResizeCommand(side, float(dx), dy, this));
        }
        m_selectBoxes.clear();
    }
    m_pressed = false;
    m_activeHandle = NoHandle;
    // A null drag position is what paint and getUpdateRect take as no drag, so the preview
    // disappears with the next painting.
    m_pressPos = m_dragPos = QPointF();
    update();
}
