/*
 * Shows a text box on a page with a dashed frame and eight round handles, and lets the mouse move
 * and resize it. The box proper sits inside a margin that holds the frame; setBBoxSize sets the
 * bounds around both and rebuilds the handles and the frame ring. A press picks a handle or the
 * body. A handle drag works out a new size and position and checks them against the minimum and
 * the page before applying them; a body drag is moved by the base class and then corrected.
 */
#include "annotation/annotboxitem.h"

#include "document/bus/signalcenter.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pagelayout/renderutil.h>

#include <QCursor>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>

#include <cmath>

namespace {

constexpr double kEpsilon = 0.000001;
const QColor kFrameColor(QStringLiteral("#889BFF"));

bool movesLeftEdge(int kind)
{
    return kind == AnnotBoxItem::HandleTopLeft || kind == AnnotBoxItem::HandleBottomLeft ||
           kind == AnnotBoxItem::HandleLeft;
}

bool movesTopEdge(int kind)
{
    return kind == AnnotBoxItem::HandleTopLeft || kind == AnnotBoxItem::HandleTopRight ||
           kind == AnnotBoxItem::HandleTop;
}

} // namespace

AnnotBoxItem::AnnotBoxItem(PageItem *page) : QGraphicsTextItem(page), AnnotBase(page)
{
    m_dpiScale = RenderUtil::winDpiScale();
    m_margin = m_dpiScale * 3;
    m_halfMargin = m_margin * 0.5;
    setTextInteractionFlags(Qt::NoTextInteraction);
    // The extended option makes Qt fill exposedRect with the part to redraw, which paint tests.
    setFlags(flags() | ItemIsSelectable | ItemIsFocusable | ItemUsesExtendedStyleOption);
    setFocus(Qt::MouseFocusReason);
    setAcceptHoverEvents(true);
    document()->setDocumentMargin(6.0);
    connect(document(), &QTextDocument::contentsChanged, this, &AnnotBoxItem::OnTextChanged);
    if (QSharedPointer<SignalCenter> hub = page ? page->signalCenter() : nullptr)
        connect(hub.data(), &SignalCenter::scaleChanged, this, &AnnotBoxItem::OnScaleChanged);
}

AnnotBoxItem::~AnnotBoxItem() = default;

QRectF AnnotBoxItem::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_boundingSize);
}

QPainterPath AnnotBoxItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

// Never 0 or negative, since callers divide by it: without a view, or with such a scale, it is 1.
double AnnotBoxItem::viewScale() const
{
    DocumentView *view = pageItem() ? pageItem()->getDocumentView() : nullptr;
    const double scale = view ? view->getScale() : 1.0;
    return scale > 0 ? scale : 1.0;
}

void AnnotBoxItem::setBBoxSize(double width, double height)
{
    if (qFuzzyCompare(width, m_boxWidth) && qFuzzyCompare(height, m_boxHeight))
        return;
    // Must come before m_boundingSize changes, as the scene still needs the old bounds for its
    // index and the repaint.
    prepareGeometryChange();
    m_boxWidth = width;
    m_boxHeight = height;
    // A box of 100 by 40 with a margin of 3 gives bounds of 106 by 46, and the ring below is the
    // strip, 3 wide, between the two.
    m_boundingSize = QSizeF(width + 2 * m_margin, height + 2 * m_margin);
    const QRect outer = boundingRect().toRect();
    const QRect inner = boundingRect().adjusted(m_margin, m_margin, -m_margin, -m_margin).toRect();
    m_frameRing = QRegion(outer).subtracted(QRegion(inner));
    updateHandles();
    AnnotBoxResizeEvent(BBoxPos(), annotBBoxSize());
}

void AnnotBoxItem::setBBoxPos(const QPointF &point)
{
    // The point is the box's corner, so the item starts one margin up and left of it: (50, 50)
    // with a margin of 3 puts the item at (47, 47).
    setPos(point - QPointF(m_margin, m_margin));
    AnnotBoxResizeEvent(BBoxPos(), annotBBoxSize());
}

void AnnotBoxItem::setSize(const QSizeF &size)
{
    setBBoxSize(size.width() - 2 * m_margin, size.height() - 2 * m_margin);
}

void AnnotBoxItem::updateHandles()
{
    const QRectF bounds = boundingRect();
    // The radius shrinks as the zoom grows, 5 at scale 1 and 2.5 at scale 2, so the handles keep
    // their size on screen.
    const double r = 5.0 / viewScale();
    const double x0 = bounds.x() + m_halfMargin;
    const double y0 = bounds.y() + m_halfMargin;
    const double x1 = bounds.x() + bounds.width() - m_halfMargin;
    const double y1 = bounds.y() + bounds.height() - m_halfMargin;
    // The middles of the frame's edges.
    const double xm = (x0 + x1) * 0.5 - r;
    const double ym = (y0 + y1) * 0.5 - r;
    // Corners first, then top, left, right and bottom. The order has to match the handle kinds, by
    // which the hit tests ask for a rectangle.
    const QPointF corners[8] = {{x0 - r, y0 - r}, {x1 - r, y0 - r}, {x0 - r, y1 - r}, {x1 - r, y1 - r},
                                {xm, y0 - r},     {x0 - r, ym},     {x1 - r, ym},     {xm, y1 - r}};
    for (int i = 0; i < 8; ++i)
        m_handles[i] = QRectF(corners[i], QSizeF(2 * r, 2 * r));
}

void AnnotBoxItem::OnScaleChanged()
{
    updateHandles();
    update();
}

void AnnotBoxItem::OnTextChanged()
{
    const QSizeF text = document()->size();
    // Makes the box taller but never lower: in a box 40 high, text 55 high makes it 55, and text
    // 30 high changes nothing.
    if (text.height() > m_boxHeight)
        setBBoxSize(text.width(), text.height());
}

void AnnotBoxItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF at = event->pos();
    auto over = [this, at](int a, int b) { return handleRect(a).contains(at) || handleRect(b).contains(at); };
    if (over(HandleTopLeft, HandleBottomRight))
        setCursor(Qt::SizeFDiagCursor);
    else if (over(HandleTopRight, HandleBottomLeft))
        setCursor(Qt::SizeBDiagCursor);
    else if (over(HandleTop, HandleBottom))
        setCursor(Qt::SizeVerCursor);
    else if (over(HandleLeft, HandleRight))
        setCursor(Qt::SizeHorCursor);
    else if (m_frameRing.contains(at.toPoint()))
        setCursor(Qt::SizeAllCursor);
    else
        setCursor(Qt::ArrowCursor);
    QGraphicsTextItem::hoverMoveEvent(event);
}

void AnnotBoxItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_dragKind = HandleNone;
    for (int handle = HandleTopLeft; handle <= HandleBottom; ++handle) {
        if (handleRect(handle).contains(event->pos())) {
            m_dragKind = handle;
            break;
        }
    }
    // Movable only after a press off the handles, when the base class is to drag the item; on a
    // handle mouseMoveEvent sets position and size itself.
    setFlag(ItemIsMovable, m_dragKind == HandleNone);
    QGraphicsTextItem::mousePressEvent(event);
}

void AnnotBoxItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const double bw = m_boundingSize.width();
    const double bh = m_boundingSize.height();
    if (m_dragKind == HandleNone) {
        // The base class moves the item first; the check then reads the new position and pulls it
        // back onto the page.
        QGraphicsTextItem::mouseMoveEvent(event);
        QSizeF delta(0, 0);
        QSizeF size(bw, bh);
        QPointF position = pos();
        if (MoveRangeCheck(delta, size, position)) {
            setPos(position);
            setBBoxSize(size.width() - 2 * m_margin, size.height() - 2 * m_margin);
        }
        return;
    }
    const QPointF e = event->pos();
    const QPointF m = mapToParent(e);
    const QPointF p = pos();
    double w = bw;
    double h = bh;
    QPointF position = p;
    // A left or top handle moves the item and changes the size by the same amount, so the opposite
    // edge stays. At x 50 and 106 wide, a left handle dragged to e.x() 10 gives x 60 and width 96:
    // the right edge is 156 both times.
    switch (m_dragKind) {
    case HandleTopLeft:
        w = bw - e.x(), h = bh - e.y(), position = m;
        break;
    case HandleTopRight:
        w = e.x(), h = bh - e.y(), position = QPointF(p.x(), m.y());
        break;
    case HandleBottomLeft:
        w = bw - e.x(), h = e.y(), position = QPointF(m.x(), p.y());
        break;
    case HandleBottomRight:
        w = e.x(), h = e.y();
        break;
    case HandleTop:
        h = bh - e.y(), position = QPointF(p.x(), m.y());
        break;
    case HandleLeft:
        w = bw - e.x(), position = QPointF(m.x(), p.y());
        break;
    case HandleRight:
        w = e.x();
        break;
    case HandleBottom:
        h = e.y();
        break;
    default:
        break;
    }
    const bool horizontal = m_dragKind != HandleTop && m_dragKind != HandleBottom;
    const bool vertical = m_dragKind != HandleLeft && m_dragKind != HandleRight;
    QSizeF delta(horizontal ? std::abs(e.x()) : 0, vertical ? std::abs(e.y()) : 0);
    QSizeF size(w, h);
    // Both checks need the item's old position and size, so they run before setPos and
    // setBBoxSize. The page check comes last and works on a size already raised to the minimum.
    checkMiniSize(size, position);
    MoveRangeCheck(delta, size, position);
    setPos(position);
    setBBoxSize(size.width() - 2 * m_margin, size.height() - 2 * m_margin);
}

void AnnotBoxItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsTextItem::mouseReleaseEvent(event);
}

void AnnotBoxItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Accepted and not passed on: neither the text item's own edit menu nor an item below gets the
    // event.
    event->accept();
}

void AnnotBoxItem::focusInEvent(QFocusEvent *event)
{
    QGraphicsTextItem::focusInEvent(event);
}

void AnnotBoxItem::focusOutEvent(QFocusEvent *event)
{
    QGraphicsTextItem::focusOutEvent(event);
}

void AnnotBoxItem::checkMiniSize(QSizeF &size, QPointF &pos)
{
    // Without a floor a handle dragged over the opposite edge would turn the box inside out.
    const double least = kMinBoxSide + 2 * m_margin;
    const QPointF p = this->pos();
    if (size.width() < least) {
        // A left handle must keep the right edge in place. Were the least width 26, an item at x
        // 50 and 106 wide would stop at x 130, with its right edge still at 156. For the other
        // handles the position stays as it is.
        if (movesLeftEdge(m_dragKind))
            pos.setX(p.x() + m_boundingSize.width() - least);
        size.setWidth(least);
    }
    if (size.height() < least) {
        if (movesTopEdge(m_dragKind))
            pos.setY(p.y() + m_boundingSize.height() - least);
        size.setHeight(least);
    }
}

// Does nothing here; setBBoxSize and setBBoxPos call it after a change.
void AnnotBoxItem::AnnotBoxResizeEvent(const QPointF &, const QSizeF &) {}

bool AnnotBoxItem::MoveRangeCheck(QSizeF &delta, QSizeF &size, QPointF &pos)
{
    if (m_dragKind >= HandleTopLeft && m_dragKind <= HandleBottom)
        return ZoomMoveRangeCheck(delta, size, pos);
    return BodyMoveRangeCheck(size, pos);
}

bool AnnotBoxItem::BodyMoveRangeCheck(QSizeF &size, QPointF &pos) const
{
    const double pageWidth = pageItem() ? pageItem()->width() : 0;
    const double pageHeight = pageItem() ? pageItem()->height() : 0;
    bool corrected = false;
    // The passed position is replaced by the item's own, which the base class has just set. The
    // size is only read: on a page 600 wide, an item 106 wide at x 520 would end at 626, so it
    // goes back to 494.
    pos = this->pos();
    if (pos.x() < kEpsilon) {
        pos.setX(0);
        corrected = true;
    } else if (pos.x() + size.width() > pageWidth - kEpsilon) {
        pos.setX(pageWidth - size.width());
        corrected = true;
    }
    if (pos.y() < kEpsilon) {
        pos.setY(0);
        corrected = true;
    } else if (pos.y() + size.height() > pageHeight - kEpsilon) {
        pos.setY(pageHeight - size.height());
        corrected = true;
    }
    return corrected;
}

bool AnnotBoxItem::ZoomMoveRangeCheck(QSizeF &, QSizeF &size, QPointF &pos) const
{
    const double pageWidth = pageItem() ? pageItem()->width() : 0;
    const double pageHeight = pageItem() ? pageItem()->height() : 0;
    const QPointF p = this->pos();
    bool corrected = false;
    // Only an edge the handle moves is stopped at the page's left or top; the opposite edge stays where it was.
    if (movesLeftEdge(m_dragKind) && pos.x() < kEpsilon) {
        // With the left edge at 0 the old right edge is the width: from x 20 and width 106, a drag
        // to x -5 gives x 0 and width 126.
        size.setWidth(p.x() + m_boundingSize.width());
        pos.setX(0);
        corrected = true;
    }
    if (pos.x() + size.width() > pageWidth - kEpsilon) {
        size.setWidth(pageWidth - pos.x());
        corrected = true;
    }
    if (movesTopEdge(m_dragKind) && pos.y() < kEpsilon) {
        size.setHeight(p.y() + m_boundingSize.height());
        pos.setY(0);
        corrected = true;
    }
    if (pos.y() + size.height() > pageHeight - kEpsilon) {
        size.setHeight(pageHeight - pos.y());
        corrected = true;
    }
    return corrected;
}

void AnnotBoxItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (option->exposedRect.width() > 0 && option->exposedRect.height() > 0) {
        painter->save();
        const QStyle::State shown = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_FocusAtBorder;
        if (option->state & shown) {
            const double zoom = viewScale();
            const int inset = int(m_halfMargin);
            // int() gives 0 for zooms above 1, and Qt draws a pen of width 0 one pixel wide at any
            // zoom; at zoom 0.5 the pen is 2 wide.
            QPen frame(kFrameColor, int(1.0 / zoom), Qt::DashLine);
            painter->setPen(frame);
            painter->setBrush(Qt::transparent);
            painter->drawRect(option->rect.adjusted(inset, inset, -inset, -inset));
            painter->setPen(QPen(Qt::white, int(2.0 / zoom), Qt::SolidLine));
            painter->setBrush(kFrameColor);
            for (const QRectF &handle : m_handles)
                painter->drawEllipse(handle);
        }
        painter->restore();
    }
    // The text item's own selection frame never shows.
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_FocusAtBorder);
    QGraphicsTextItem::paint(painter, &plain, widget);
}
