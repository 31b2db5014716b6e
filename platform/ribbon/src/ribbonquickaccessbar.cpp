#include <ribbon/ribbonquickaccessbar.h>

#include <QActionEvent>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidgetAction>

namespace vyxribbon {

namespace {

// The customise button's action. The bar keeps the button last by taking the action out and adding it again; the
// button stays the bar's child meanwhile, as a default widget would not: that one is moved out of the bar and back,
// and each move restyles it under the style sheet.
class CustomizeAction : public QWidgetAction
{
public:
    CustomizeAction(QToolButton *button, QToolBar *bar) : QWidgetAction(bar), m_button(button), m_bar(bar) {}

protected:
    QWidget *createWidget(QWidget *parent) override { return parent == m_bar ? m_button.data() : nullptr; }
    void deleteWidget(QWidget *widget) override
    {
        if (widget != m_button)
            QWidgetAction::deleteWidget(widget);
        else
            widget->hide();
    }

private:
    QPointer<QToolButton> m_button;
    QToolBar *m_bar;
};

} // namespace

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
    m_customizeAction = new CustomizeAction(m_customizeButton, this);
    addAction(m_customizeAction);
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
        removeAction(m_customizeAction);
        addAction(m_customizeAction);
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
