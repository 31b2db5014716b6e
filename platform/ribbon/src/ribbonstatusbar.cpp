/*
 * Shows actions as flat icon buttons in the permanent area of a status bar and finds a button
 * again by its action.
 */
#include <ribbon/ribbonstatusbar.h>

#include <QToolButton>

namespace vyxribbon {

RibbonStatusBar::RibbonStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("RibbonStatusBar"));
    setSizeGripEnabled(false);
}

RibbonStatusBar::~RibbonStatusBar() = default;

QAction *RibbonStatusBar::addPermanentAction(QAction *action)
{
    if (!action)
        return nullptr;
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("RibbonStatusButton"));
    button->setAutoRaise(true);
    // Clicking a button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    // The default action supplies icon, tooltip, and enabled and checked state, and it is also the
    // key buttonByAction compares.
    button->setDefaultAction(action);
    addPermanentWidget(button);
    return action;
}

QToolButton *RibbonStatusBar::buttonByAction(QAction *action) const
{
    for (QToolButton *button : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->defaultAction() == action)
            return button;
    }
    // addPermanentWidget reparents into the bar's inner layout holder.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (button->defaultAction() == action)
            return button;
    }
    // Reached when no button below the bar carries the action.
    return nullptr;
}

} // namespace vyxribbon
