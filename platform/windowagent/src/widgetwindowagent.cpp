/*
 * Lets the pointer move, resize, maximise and close a frameless widget window. setup() puts an
 * event filter on the widget, whose show and window-id events lead to a second filter on its
 * QWindow, where mouse events are seen before the widgets get them. hitTest() classes a left
 * press; handlePress() then asks for a system resize or notes a title press, which handleMove()
 * may turn into a move. Where the window system declines, the pointer and window position saved at
 * the press are the base for doing it by hand until handleRelease() clears the state.
 */
#include "windowagent/widgetwindowagent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace vyxwindowagent {

namespace {

// An empty result means that the hit is no resize zone; handlePress() relies on this to tell a
// resize from other presses.
Qt::Edges edgesOf(HitTestResult hit)
{
    switch (hit) {
    case HitTestResult::Left:
        return Qt::LeftEdge;
    case HitTestResult::Right:
        return Qt::RightEdge;
    case HitTestResult::Top:
        return Qt::TopEdge;
    case HitTestResult::Bottom:
        return Qt::BottomEdge;
    case HitTestResult::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitTestResult::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitTestResult::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitTestResult::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// The arrow stands for "no resize cursor here": updateCursor() then takes back its own cursor
// instead of setting an arrow.
Qt::CursorShape cursorOf(HitTestResult hit)
{
    switch (hit) {
    case HitTestResult::Left:
    case HitTestResult::Right:
        return Qt::SizeHorCursor;
    case HitTestResult::Top:
    case HitTestResult::Bottom:
        return Qt::SizeVerCursor;
    case HitTestResult::TopLeft:
    case HitTestResult::BottomRight:
        return Qt::SizeFDiagCursor;
    case HitTestResult::TopRight:
    case HitTestResult::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

WidgetWindowAgent::WidgetWindowAgent(QWidget *parent) : QObject(parent) {}

WidgetWindowAgent::~WidgetWindowAgent() = default;

bool WidgetWindowAgent::setup(QWidget *window)
{
    if (!window || m_window)
        return false;
    m_window = window;
    // Qt keeps the window system's frame on a window that also asks for a title or system buttons (it drops the
    // frameless hint then): those hints go, the agent's title bar and buttons are the window's own.
    const Qt::WindowFlags systemFrame = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                        Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
    // Qt hides a visible widget when its window flags are changed this way, so a window already on
    // screen has to be shown again afterwards.
    window->setWindowFlags((window->windowFlags() & ~systemFrame) | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_Hover, true);
    // The native window may not exist yet; it is watched from the moment it does.
    window->installEventFilter(this);
    attachWindowHandle();
    return true;
}

QWidget *WidgetWindowAgent::hostWidget() const
{
    return m_window;
}

// Runs at setup and again on each show or window-id change, since the handle may be missing at
// first or replaced later. The filter moves from the old handle to the new one; with the same
// handle nothing happens.
void WidgetWindowAgent::attachWindowHandle()
{
    if (!m_window)
        return;
    QWindow *handle = m_window->windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

QWidget *WidgetWindowAgent::titleBar() const
{
    return m_titleBar;
}

void WidgetWindowAgent::setTitleBar(QWidget *bar)
{
    m_titleBar = bar;
}

QAbstractButton *WidgetWindowAgent::systemButton(SystemButton button) const
{
    return m_buttons.value(button);
}

void WidgetWindowAgent::setSystemButton(SystemButton button, QAbstractButton *widget)
{
    // Only connections to this agent are cut; other listeners of the old button's clicks stay. A
    // null widget leaves a null entry, which hitTest() skips.
    if (QAbstractButton *old = m_buttons.value(button))
        disconnect(old, &QAbstractButton::clicked, this, nullptr);
    m_buttons.insert(button, widget);
    if (widget)
        connect(widget, &QAbstractButton::clicked, this, [this, button] { onSystemButtonClicked(button); });
}

bool WidgetWindowAgent::isHitTestVisible(const QWidget *widget) const
{
    return m_hitTestVisible.contains(widget);
}

void WidgetWindowAgent::setHitTestVisible(QWidget *widget, bool visible)
{
    if (!widget)
        return;
    if (visible) {
        if (!m_hitTestVisible.contains(widget)) {
            m_hitTestVisible.insert(widget);
            // The set holds plain pointers. Without this removal, a later widget made at the same
            // address would be taken for a registered one.
            connect(widget, &QObject::destroyed, this, [this, widget] { m_hitTestVisible.remove(widget); });
        }
    } else {
        m_hitTestVisible.remove(widget);
    }
}

QRect WidgetWindowAgent::systemButtonArea() const
{
    return m_systemButtonArea;
}

void WidgetWindowAgent::setSystemButtonArea(const QRect &area)
{
    m_systemButtonArea = area;
}

int WidgetWindowAgent::resizeBorderWidth() const
{
    return m_borderWidth;
}

void WidgetWindowAgent::setResizeBorderWidth(int width)
{
    // A negative width becomes 0, for which edgeAt() finds no zone, so edge resizing is off.
    m_borderWidth = qMax(0, width);
}

bool WidgetWindowAgent::isResizable() const
{
    if (!m_window)
        return false;
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return false;
    return m_window->minimumSize() != m_window->maximumSize();
}

// Corners are tested first, because a point there may also lie in an edge strip. With an 800 x 600
// window and a border of 4, corners are 8 pixels square: (6, 3) is TopLeft, (3, 100) is Left, and
// (6, 100) is Client because 6 is past the 4-pixel edge strip.
HitTestResult WidgetWindowAgent::edgeAt(const QSize &size, const QPoint &pos, int borderWidth)
{
    const int w = borderWidth;
    if (w <= 0 || pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return HitTestResult::Client;
    const int cw = 2 * w;
    const bool nearLeft = pos.x() < cw;
    const bool nearRight = pos.x() >= size.width() - cw;
    const bool nearTop = pos.y() < cw;
    const bool nearBottom = pos.y() >= size.height() - cw;
    if (nearTop && nearLeft)
        return HitTestResult::TopLeft;
    if (nearTop && nearRight)
        return HitTestResult::TopRight;
    if (nearBottom && nearLeft)
        return HitTestResult::BottomLeft;
    if (nearBottom && nearRight)
        return HitTestResult::BottomRight;
    if (pos.x() < w)
        return HitTestResult::Left;
    if (pos.x() >= size.width() - w)
        return HitTestResult::Right;
    if (pos.y() < w)
        return HitTestResult::Top;
    if (pos.y() >= size.height() - w)
        return HitTestResult::Bottom;
    return HitTestResult::Client;
}

// The order settles overlaps: resize zones come before buttons, and buttons before the title bar.
// A close button in the window's corner therefore gives up its outermost pixels to resizing while
// the window is resizable.
HitTestResult WidgetWindowAgent::hitTest(const QPoint &pos) const
{
    if (!m_window || !m_window->rect().contains(pos))
        return HitTestResult::Client;
    if (isResizable()) {
        const HitTestResult edge = edgeAt(m_window->size(), pos, m_borderWidth);
        if (edge != HitTestResult::Client)
            return edge;
    }
    for (const QPointer<QAbstractButton> &button : m_buttons) {
        if (button && button->isVisible()
            && QRect(button->mapTo(m_window, QPoint(0, 0)), button->size()).contains(pos))
            return HitTestResult::SystemButton;
    }
    if (!isInTitleBar(pos))
        return HitTestResult::Client;
    // isInTitleBar() has just made sure that the bar exists and belongs to the window, which
    // mapFrom() needs.
    const QPoint barPos = m_titleBar->mapFrom(m_window, pos);
    if (m_systemButtonArea.isValid() && m_systemButtonArea.contains(barPos))
        return HitTestResult::SystemButton;
    // A widget inside the title bar that takes its own clicks, or any of its children, is content.
    for (QWidget *w = m_window->childAt(pos); w && w != m_titleBar; w = w->parentWidget()) {
        // The walk stops before the title bar itself, so registering the bar as hit-test visible
        // has no effect.
        if (m_hitTestVisible.contains(w))
            return HitTestResult::Client;
    }
    return HitTestResult::TitleBar;
}

bool WidgetWindowAgent::isInTitleBar(const QPoint &pos) const
{
    if (!m_titleBar || !m_titleBar->isVisible() || !m_window)
        return false;
    // mapTo() needs the window to be an ancestor of the bar, or the bar itself. A bar that has
    // been moved to another window counts as no title bar.
    if (m_titleBar != m_window && !m_window->isAncestorOf(m_titleBar))
        return false;
    return QRect(m_titleBar->mapTo(m_window, QPoint(0, 0)), m_titleBar->size()).contains(pos);
}

void WidgetWindowAgent::onSystemButtonClicked(SystemButton button)
{
    Q_EMIT systemButtonClicked(button);
    if (!m_window)
        return;
    switch (button) {
    case SystemButton::Minimize:
        m_window->showMinimized();
        break;
    case SystemButton::Maximize:
        toggleMaximized();
        break;
    case SystemButton::Close:
        // A close request, which the window may refuse in its close event.
        m_window->close();
        break;
    // The other buttons have no window action here; for them the signal is all that happens.
    default:
        break;
    }
}

void WidgetWindowAgent::toggleMaximized()
{
    if (!m_window)
        return;
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void WidgetWindowAgent::updateCursor(HitTestResult hit)
{
    if (!m_window)
        return;
    const Qt::CursorShape shape = cursorOf(hit);
    if (shape == Qt::ArrowCursor) {
        // Without this flag, each move over the content would call unsetCursor() and drop a cursor
        // set on the window by other code.
        if (m_cursorSet) {
            m_window->unsetCursor();
            m_cursorSet = false;
        }
        return;
    }
    m_window->setCursor(shape);
    m_cursorSet = true;
}

// Returns true to swallow the press. A resize press is swallowed; a title press is only noted and
// still goes on to the widgets.
bool WidgetWindowAgent::handlePress(const QPoint &pos, const QPoint &globalPos)
{
    const HitTestResult hit = hitTest(pos);
    const Qt::Edges edges = edgesOf(hit);
    if (edges) {
        if (!m_handle || !m_handle->startSystemResize(edges)) {
            // The window system cannot resize for us (offscreen, some compositors): follow the pointer ourselves.
            m_manualResize = hit;
            m_pressGlobal = globalPos;
            // The start geometry stays fixed for the whole drag. Each move is worked out from it,
            // so clamping at the minimum size does not add up from step to step.
            m_pressGeometry = m_window->geometry();
        }
        return true;
    }
    if (hit == HitTestResult::TitleBar) {
        m_titlePressed = true;
        m_pressGlobal = globalPos;
        m_pressWindowPos = m_window->pos();
    }
    return false;
}

// The states are tried in order: resize by hand, move by hand, pending title press, plain
// hovering. Returns true when the move was used for a drag and must not reach the widgets.
bool WidgetWindowAgent::handleMove(const QPoint &pos, const QPoint &globalPos, Qt::MouseButtons buttons)
{
    if (m_manualResize != HitTestResult::Client) {
        // The release may have gone elsewhere; a move without the left button ends the drag just
        // the same.
        if (!(buttons & Qt::LeftButton)) {
            handleRelease();
            return false;
        }
        const QPoint delta = globalPos - m_pressGlobal;
        const Qt::Edges edges = edgesOf(m_manualResize);
        QRect g = m_pressGeometry;
        const QSize minSize = m_window->minimumSize().expandedTo(QSize(1, 1));
        // The opposite edge stays put. QRect's right() is left + width - 1, hence the ones: with
        // left 100, width 400 and a minimum width of 300, right is 499 and left can go no further
        // than 499 - 300 + 1 = 200.
        if (edges & Qt::LeftEdge)
            g.setLeft(qMin(g.left() + delta.x(), g.right() - minSize.width() + 1));
        if (edges & Qt::RightEdge)
            g.setRight(qMax(g.right() + delta.x(), g.left() + minSize.width() - 1));
        if (edges & Qt::TopEdge)
            g.setTop(qMin(g.top() + delta.y(), g.bottom() - minSize.height() + 1));
        if (edges & Qt::BottomEdge)
            g.setBottom(qMax(g.bottom() + delta.y(), g.top() + minSize.height() - 1));
        m_window->setGeometry(g);
        return true;
    }
    if (m_manualMove) {
        if (!(buttons & Qt::LeftButton)) {
            handleRelease();
            return false;
        }
        m_window->move(m_pressWindowPos + (globalPos - m_pressGlobal));
        return true;
    }
    if (m_titlePressed) {
        if (!(buttons & Qt::LeftButton)) {
            m_titlePressed = false;
            return false;
        }
        // The press stays pending below the drag distance, and the next move is measured from the
        // same point. The length is |dx| + |dy|: with a distance of 10, a move of (6, 5) counts as
        // 11 and goes on.
        if ((globalPos - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Cleared before the attempt, so one press asks for a system move at most once.
        m_titlePressed = false;
        if (m_window->windowState() & Qt::WindowFullScreen)
            return false;
        if (m_handle && m_handle->startSystemMove())
            return true;
        if (m_window->isMaximized())
            return false;
        m_manualMove = true;
        // Measured from the press, so the window also makes up the distance spent waiting: a
        // window at (200, 10), pressed at (300, 20) with the pointer now at (312, 25), goes to
        // (212, 15).
        m_window->move(m_pressWindowPos + (globalPos - m_pressGlobal));
        return true;
    }
    // The cursor changes only while no button is held, so a drag that began in the content does
    // not pick up resize cursors at the edges.
    if (buttons == Qt::NoButton)
        updateCursor(isResizable() ? edgeAt(m_window->size(), pos, m_borderWidth) : HitTestResult::Client);
    return false;
}

void WidgetWindowAgent::handleRelease()
{
    m_titlePressed = false;
    m_manualMove = false;
    m_manualResize = HitTestResult::Client;
}

bool WidgetWindowAgent::eventFilter(QObject *watched, QEvent *event)
{
    // The widget's own events serve only to keep the handle current and are passed on; mouse
    // handling is done on the handle's events.
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WinIdChange:
        case QEvent::Show:
            attachWindowHandle();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_handle || !m_window)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            return handlePress(me->position().toPoint(), me->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        return handleMove(me->position().toPoint(), me->globalPosition().toPoint(), me->buttons());
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Read before handleRelease() clears it. The release that ends a drag by hand is
        // swallowed.
        const bool wasDragging = m_manualMove || m_manualResize != HitTestResult::Client;
        if (me->button() == Qt::LeftButton)
            handleRelease();
        return wasDragging;
    }
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && hitTest(me->position().toPoint()) == HitTestResult::TitleBar) {
            // Drops a pending title press, so that moving on with the button held does not drag
            // the window just toggled.
            handleRelease();
            toggleMaximized();
            return true;
        }
        break;
    }
    case QEvent::Leave:
        // The pointer can leave the window during a drag by hand; the resize cursor is kept until
        // the drag is over.
        if (m_manualMove || m_manualResize != HitTestResult::Client)
            break;
        updateCursor(HitTestResult::Client);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vyxwindowagent
