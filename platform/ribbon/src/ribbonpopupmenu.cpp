/*
 * Lets a plain QMenu show a widget as one of its entries.
 */
#include <ribbon/ribbonpopupmenu.h>

#include <QWidgetAction>

namespace vyxribbon {

RibbonPopupMenu::RibbonPopupMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("RibbonPopupMenu"));
}

RibbonPopupMenu::~RibbonPopupMenu() = default;

QAction *RibbonPopupMenu::addWidget(QWidget *widget)
{
    auto *action = new QWidgetAction(this);
    widget->setParent(this);
    // From here the action owns the widget, and the menu owns the action.
    action->setDefaultWidget(widget);
    addAction(action);
    return action;
}

} // namespace vyxribbon
