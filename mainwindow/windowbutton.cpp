/*
 * Picks the button's icon from three stored ones. The icon setters and programmatic check changes
 * all end in reloadIcon, which hands the choice to QPushButton's own icon.
 */
#include "mainwindow/windowbutton.h"

#include <QMouseEvent>

namespace QWK {

WindowButtonPrivate::WindowButtonPrivate(WindowButton *owner) : owner(owner) {}

WindowButtonPrivate::~WindowButtonPrivate() = default;

WindowButton::WindowButton(QWidget *parent) : QPushButton(parent), d_ptr(new WindowButtonPrivate(this)) {}

WindowButton::WindowButton(WindowButtonPrivate &d, QWidget *parent) : QPushButton(parent), d_ptr(&d)
{
    d_ptr->owner = this;
}

WindowButton::~WindowButton()
{
    delete d_ptr;
}

QIcon WindowButton::iconNormal() const { return d_ptr->iconNormal; }
QIcon WindowButton::iconChecked() const { return d_ptr->iconChecked; }
QIcon WindowButton::iconDisabled() const { return d_ptr->iconDisabled; }

void WindowButton::setIconNormal(const QIcon &icon)
{
    d_ptr->iconNormal = icon;
    reloadIcon();
}

void WindowButton::setIconChecked(const QIcon &icon)
{
    d_ptr->iconChecked = icon;
    reloadIcon();
}

void WindowButton::setIconDisabled(const QIcon &icon)
{
    d_ptr->iconDisabled = icon;
    reloadIcon();
}

void WindowButton::reloadIcon()
{
    // Disabled wins over checked, and a missing icon falls through: a disabled, checked button
    // with no disabled icon shows the checked one. With none set, the current icon stays.
    if (!isEnabled() && !d_ptr->iconDisabled.isNull())
        setIcon(d_ptr->iconDisabled);
    else if (isChecked() && !d_ptr->iconChecked.isNull())
        setIcon(d_ptr->iconChecked);
    else if (!d_ptr->iconNormal.isNull())
        setIcon(d_ptr->iconNormal);
}

void WindowButton::checkStateSet()
{
    QPushButton::checkStateSet();
    reloadIcon();
}

void WindowButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler is not called, as it would treat the second press as another press; a quick
    // double click thus gives one clicked and one doubleClicked.
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}

} // namespace QWK
