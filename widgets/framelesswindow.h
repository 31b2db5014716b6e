/*
 * Turns mouse events into moving, resizing and maximising for a widget without a system frame.
 * While no button is held, mouseMoveEvent() calls hitTest(), which stores the region under the
 * pointer in m_region; mousePressEvent() then starts a resize from that region, or a drag if the
 * pointer is on one of dragWidgets. Later moves change the geometry until mouseReleaseEvent()
 * clears the state. The region must therefore be known before the press, which is why mouse
 * tracking is switched on for the whole widget tree.
 */
#pragma once

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QList>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

// Gives a widget its own window behaviour without a system frame: moving by dragging chosen child widgets,
// resizing by edges and corners with the matching cursors, and maximising on a double click in the title strip.
// The owner sets the public members directly. No meta-object of its own; GUI thread only.
template <typename Base = QWidget>
class FramelessWindow : public Base
{
public:
    // Where the pointer last was.
    enum ResizeRegion {
        RegionTop = 0,
        RegionBottom = 1,
        RegionLeft = 2,
        RegionRight = 3,
        RegionTopLeft = 4,
        RegionBottomLeft = 5,
        RegionBottomRight = 6,
        RegionTopRight = 7,
        RegionNone = 8,
    };

    explicit FramelessWindow(QWidget *parent = nullptr, bool translucent = false) : Base(parent)
    {
        this->setWindowFlags(this->windowFlags() | Qt::FramelessWindowHint);
        if (translucent)
            this->setAttribute(Qt::WA_TranslucentBackground);
        // The widget filters its own events to follow window state changes and paints, see
        // eventFilter().
        this->installEventFilter(this);
    }

    // Mouse tracking on for w and every descendant widget.
    static void enableMouseTracking(QWidget *w)
    {
        // Without tracking Qt reports moves only while a button is down, so hitTest() would not
        // see a pointer that merely hovers.
        if (!w)
            return;
        w->setAttribute(Qt::WA_MouseTracking, true);
        const QList<QWidget *> children = w->template findChildren<QWidget *>();
        for (QWidget *child : children)
            child->setAttribute(Qt::WA_MouseTracking, true);
    }

    int resizeRegion() const { return m_region; }
    bool isPressed() const { return m_pressed; }
    bool isMaximizedState() const { return m_maximized; }

    // Sets the resize region and the cursor for a pointer at pos (the parent's coordinates with a parent, else
    // global ones). Nothing happens unless resizeable.
    void hitTest(const QPoint &pos)
    {
        if (!resizeable)
            return;
        QRect r = this->contentsRect();
        QPoint tl = r.topLeft();
        QPoint br = r.bottomRight();
        if (this->parentWidget()) {
            tl = this->mapToParent(tl);
            br = this->mapToParent(br);
        } else {
            tl = this->mapToGlobal(tl);
            br = this->mapToGlobal(br);
        }
        const int L = tl.x(), T = tl.y(), R = br.x(), B = br.y();
        const int x = pos.x(), y = pos.y(), w = borderWidth;
        auto in = [](int v, int lo, int hi) { return lo <= v && v <= hi; };
        // Corners come first and reach twice the border width, because a point in a corner also
        // lies in an edge band. With borderWidth 2 and the top left at (100, 100), (103, 104) is
        // the corner, (101, 150) is the left edge and (103, 150) is neither.
        if (in(x, L, L + 2 * w) && in(y, T, T + 2 * w)) {
            setRegion(RegionTopLeft, Qt::SizeFDiagCursor);
        } else if (in(x, R - 2 * w, R) && in(y, B - 2 * w, B)) {
            setRegion(RegionBottomRight, Qt::SizeFDiagCursor);
        } else if (in(x, L, L + 2 * w) && in(y, B - 2 * w, B)) {
            setRegion(RegionBottomLeft, Qt::SizeBDiagCursor);
        } else if (in(x, R - 2 * w, R) && in(y, T, T + 2 * w)) {
            setRegion(RegionTopRight, Qt::SizeBDiagCursor);
        } else if (in(x, L, L + w)) {
            setRegion(RegionLeft, Qt::SizeHorCursor);
        } else if (in(x, R - w, R)) {
            setRegion(RegionRight, Qt::SizeHorCursor);
        } else if (in(y, T, T + w)) {
            setRegion(RegionTop, Qt::SizeVerCursor);
        } else if (in(y, B - w, B)) {
            setRegion(RegionBottom, Qt::SizeVerCursor);
        } else {
            m_region = RegionNone;
            if (this->cursor().shape() != Qt::ArrowCursor)
                this->setCursor(Qt::ArrowCursor);
        }
    }

    // While false, hitTest() sets no region.
    bool resizeable = false;
    bool maximizeOnDoubleClick = false;
    // Thickness of the edge bands in pixels; the corner squares use twice this.
    int borderWidth = 2;
    // Compared with the exact widget under the pointer, so a label inside a listed panel starts no
    // drag unless it is listed too.
    QList<QWidget *> dragWidgets;
    // Used only for the double click; dragging depends on dragWidgets.
    int titleBarHeight = 30;
    // Checked at each move, not at the press.
    bool movable = true;

protected:
    // Hooks for derived classes: resizeBegin() runs once the mouse is grabbed, resizeEnd() after
    // the grab is released.
    virtual void resizeBegin() {}
    virtual void resizeEnd() {}
    // The double click goes through these two, so a derived class can replace how it maximises and
    // restores.
    virtual void winMax() { this->showMaximized(); }
    virtual void winNor() { this->showNormal(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == this) {
            if (event->type() == QEvent::WindowStateChange)
                m_maximized = this->windowState() & Qt::WindowMaximized;
            else if (event->type() == QEvent::Paint)
                enableMouseTracking(this);
        }
        return Base::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            Base::mousePressEvent(event);
            return;
        }
        this->setFocus(Qt::OtherFocusReason);
        // Resizing takes precedence over dragging. The grab keeps move events coming here when the
        // pointer leaves the thin border.
        if (m_region != RegionNone && this->cursor().shape() != Qt::ArrowCursor) {
            m_pressed = true;
            this->grabMouse();
            resizeBegin();
            Base::mousePressEvent(event);
            return;
        }
        const QPoint global = event->globalPosition().toPoint();
        QWidget *under = QApplication::widgetAt(global);
        if (!under) {
            // Off-screen platforms have no window stack to search; look inside the window itself.
            under = this->childAt(this->mapFromGlobal(global));
        }
        if (under && dragWidgets.contains(under)) {
            m_pressed = true;
            // Kept constant during the drag: with the frame at (200, 100) and a press at (250,
            // 110) the offset is (50, 10), so a pointer at (300, 130) puts the window at (250,
            // 120). For a child widget the offset also absorbs the difference between global and
            // parent coordinates.
            m_dragOffset = global - this->frameGeometry().topLeft();
        }
        Base::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_pressed = false;
        if (m_region != RegionNone) {
            // Ends the grab made at the press; the next move has to find a region again before
            // another resize can start.
            m_region = RegionNone;
            this->releaseMouse();
            this->setCursor(Qt::ArrowCursor);
            resizeEnd();
        }
        Base::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // QWidget's double click handler calls mousePressEvent(), which can set m_pressed again.
        // Clearing it shortly afterwards keeps the window from following the pointer; with this as
        // context, the timer is dropped if the window is destroyed first.
        QTimer::singleShot(10, this, [this] { m_pressed = false; });
        if (maximizeOnDoubleClick
            && QRect(0, 0, this->width(), titleBarHeight).contains(event->position().toPoint())) {
            if (m_maximized)
                winNor();
            else
                winMax();
        }
        Base::mouseDoubleClickEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const Qt::WindowStates state = this->windowState();
        // A maximised or full-screen window is neither moved nor resized.
        if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen) {
            Base::mouseMoveEvent(event);
            return;
        }
        this->setCursor(m_baseCursor);
        const QPoint pos = this->parentWidget() ? this->mapToParent(event->position().toPoint())
                                                : event->globalPosition().toPoint();
        if (!m_pressed) {
            hitTest(pos);
            Base::mouseMoveEvent(event);
            return;
        }
        bool onScreen = false;
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *screen : screens) {
            // The available geometry leaves out task bars and docks, so a top-level window stops
            // following the pointer over them.
            if (screen->availableGeometry().contains(pos)) {
                onScreen = true;
                break;
            }
        }
        if (!onScreen) {
            event->ignore();
            return;
        }
        if (m_region == RegionNone) {
            if (movable) {
                this->move(event->globalPosition().toPoint() - m_dragOffset);
                event->accept();
            }
            Base::mouseMoveEvent(event);
            return;
        }
        // geometry() is in the parent's coordinates, or global ones for a top-level window, like pos.
        QRect g = this->geometry();
        const int x = pos.x(), y = pos.y();
        // The top and left edges move only while the remaining size exceeds the minimum. With a
        // minimum height of 200 and a bottom of 499, y 250 is taken (249 left) and y 320 is not
        // (179 left). Otherwise setGeometry() would restore the minimum size from the new corner
        // and push the window along.
        auto top = [&] {
            if (g.bottom() - y > this->minimumHeight())
                g.setTop(y);
        };
        // No check is needed for the bottom and right edges: the top left corner stays put and
        // setGeometry() enforces the minimum size.
        auto bottom = [&] { g.setBottom(y - 1); };
        auto left = [&] {
            if (g.right() - x > this->minimumWidth())
                g.setLeft(x);
        };
        auto right = [&] { g.setRight(x - 1); };
        switch (m_region) {
        case RegionTop:
            top();
            break;
        case RegionBottom:
            bottom();
            break;
        case RegionLeft:
            left();
            break;
        case RegionRight:
            right();
            break;
        case RegionTopLeft:
            left();
            top();
            break;
        case RegionBottomLeft:
            left();
            bottom();
            break;
        case RegionBottomRight:
            right();
            bottom();
            break;
        case RegionTopRight:
            right();
            top();
            break;
        default:
            break;
        }
        this->setGeometry(g);
        Base::mouseMoveEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override { Base::resizeEvent(event); }

private:
    // Region and cursor change together because mousePressEvent() tests both before it starts a
    // resize.
    void setRegion(ResizeRegion region, Qt::CursorShape shape)
    {
        m_region = region;
        this->setCursor(shape);
    }

    bool m_pressed = false;
    bool m_maximized = false;
    int m_region = RegionNone;
    QPoint m_dragOffset;
    QCursor m_baseCursor = QCursor(Qt::ArrowCursor);
};
