#include <ribbon/ribbonquickaccessbar.h>

#include <QActionEvent>
#include <QMenu>
#include <QToolButton>

namespace vyxribbon {

RibbonQuickAccessBar::RibbonQuickAccessBar(QWidget *parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("RibbonQuickAccessBar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_customizeMenu = new QMenu(this);
    m_customizeMenu->setObjectName(QStringLiteral("RibbonCustomizeMenu"));
    connect(m_customizeMenu, &QMenu::aboutToShow, this, &RibbonQuickAccessBar::fillCustomizeMenu);
    m_customizeButton = new QToolButton(this);
    m_customizeButton->setObjectName(QStringLiteral("RibbonCustomizeButton"));
    m_customizeButton->setToolTip(tr("Customize Quick Access Toolbar"));
    m_customizeButton->setAutoRaise(true);
    m_customizeButton->setPopupMode(QToolButton::InstantPopup);
    m_customizeButton->setMenu(m_customizeMenu);
    m_customizeAction = addWidget(m_customizeButton);
}

RibbonQuickAccessBar::~RibbonQuickAccessBar() = default;

QList<QAction *> RibbonQuickAccessBar::userActions() const
{
    QList<QAction *> result;
    for (QAction *action : actions()) {
        if (action != m_customizeAction && !action->isSeparator())
            result.append(action);
    }
    return result;
}

void RibbonQuickAccessBar::actionEvent(QActionEvent *event)
{
    QToolBar::actionEvent(event);
    // Keep the customise button last.
    if (event->type() == QEvent::ActionAdded && !m_moving && m_customizeAction
        && event->action() != m_customizeAction && actions().last() != m_customizeAction) {
        m_moving = true;
        const bool visible = m_customizeAction->isVisible();
        removeAction(m_customizeAction);
        m_customizeAction = addWidget(m_customizeButton);
        m_customizeAction->setVisible(visible);
        m_moving = false;
    }
}

void RibbonQuickAccessBar::fillCustomizeMenu()
{
    m_customizeMenu->clear();
    for (QAction *action : userActions()) {
        QString text = action->text();
        if (text.isEmpty())
            text = action->toolTip();
        text.remove(QLatin1Char('&'));
        if (text.endsWith(QLatin1String("...")))
            text.chop(3);
        QAction *entry = m_customizeMenu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(action->isVisible());
        connect(entry, &QAction::toggled, action, &QAction::setVisible);
    }
}

} // namespace vyxribbon
