/*
 * Reports the wanted panel by its button's group id, or -1 for none. The group is not exclusive,
 * since an exclusive one would not let a press uncheck the checked button; onButtonClicked and
 * setActiveButton therefore clear the other buttons themselves.
 */
#include "mainwindow/rightnavigationbar.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QVBoxLayout>

RightNavigationBar::RightNavigationBar(QWidget *parent) : QFrame(parent)
{
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false);
    auto *property = new QPushButton;
    property->setObjectName(QStringLiteral("propertyButton"));
    property->setFixedSize(28, 28);
    property->setCheckable(true);
    m_group->addButton(property, 0);
    connect(m_group, &QButtonGroup::buttonPressed, this, &RightNavigationBar::onButtonClicked);

    auto *layout = new QVBoxLayout;
    layout->addSpacing(8);
    const QList<QAbstractButton *> buttons = m_group->buttons();
    for (QAbstractButton *button : buttons)
        layout->addWidget(button);
    layout->addStretch();
    layout->setSpacing(8);
    layout->setContentsMargins(6, 0, 6, 0);
    setLayout(layout);
    setFixedWidth(40);
}

void RightNavigationBar::onButtonClicked(QAbstractButton *button)
{
    const QList<QAbstractButton *> buttons = m_group->buttons();
    for (QAbstractButton *other : buttons) {
        if (other != button)
            other->setChecked(false);
    }
    // isChecked is still the old state: pressing button 0 while unchecked sends 0, pressing it
    // again sends -1.
    Q_EMIT switchView(button->isChecked() ? -1 : m_group->id(button));
}

void RightNavigationBar::setActiveButton(int type)
{
    const QList<QAbstractButton *> buttons = m_group->buttons();
    for (QAbstractButton *button : buttons)
        button->setChecked(m_group->id(button) == type);
    // setChecked does not emit buttonPressed, so onButtonClicked stays out of this and the signal
    // goes out once.
    Q_EMIT switchView(type);
}
