#pragma once

class PageItem;
class QContextMenuEvent;
class QGraphicsItem;
class QKeyEvent;
class QMouseEvent;
class QPointF;

// Page-level input shared by the page view, its page items and the mode managers. A handler answers true when
// it dealt with the event; every default declines (and keyPressInside ignores the key).
class ItemViewEventHandle
{
public:
    virtual bool mouseMoveOutsideNoneItem(QMouseEvent *) { return false; }
    virtual bool mouseReleaseOutsideNoneItem(QMouseEvent *) { return false; }
    virtual bool mousePressOutside(QMouseEvent *) { return false; }
    virtual bool mouseDoubleClickOutside(QMouseEvent *) { return false; }
    virtual bool mouseMoveOutside(QMouseEvent *) { return false; }
    virtual bool mouseReleaseOutside(QMouseEvent *) { return false; }
    virtual void keyPressInside(QKeyEvent *) {}
    // Child-item handlers: the item hit, whether the press began on one of its handles, its page (null when the
    // view routes an item itself) and the event in viewport coordinates.
    virtual bool mousePressChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *) { return false; }
    virtual bool mouseMoveChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *) { return false; }
    virtual bool mouseReleaseChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *) { return false; }
    virtual bool mouseDoubleClickChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *) { return false; }
    virtual bool mousePressInside(PageItem *, QMouseEvent *) { return false; }
    virtual bool mouseMoveInside(PageItem *, QMouseEvent *) { return false; }
    virtual bool mouseReleaseInside(PageItem *, QMouseEvent *) { return false; }
    virtual bool mouseDoubleClickInside(PageItem *, QMouseEvent *) { return false; }
    // A drag with the button held inside one page item; both positions in that item's coordinates.
    virtual bool mousePressMoveInside(PageItem *, const QPointF &, const QPointF &) { return false; }
    virtual bool contextMenuInside(PageItem *, QContextMenuEvent *) { return false; }

protected:
    ~ItemViewEventHandle() = default;
};
