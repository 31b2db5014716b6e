/*
 * Narrows QTabBar to plain tab switching and reports double clicks on tabs.
 */
#include "ribbontabbar_p.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace vyxribbon {

RibbonTabBar::RibbonTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setObjectName(QStringLiteral("RibbonTabBar"));
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
    setFocusPolicy(Qt::NoFocus);
}

void RibbonTabBar::wheelEvent(QWheelEvent *event)
{
    // An ignored wheel event travels on to the parent widget.
    event->ignore();
}

void RibbonTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // tabAt gives -1 beside the tabs, so those double clicks keep QTabBar's handling.
    const int index = tabAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0) {
        Q_EMIT tabDoubleClicked(index);
        event->accept();
        return;
    }
    QTabBar::mouseDoubleClickEvent(event);
}

} // namespace vyxribbon
