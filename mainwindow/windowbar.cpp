/*
 * Lays the bar out as one horizontal row in which a widget is found purely by its position, so the
 * row must hold six items between calls. Placing and taking a widget both go through takeWidget,
 * which swaps the old widget for an empty spacer, and the getters cast what sits at the slot.
 * Window changes arrive through an event filter on the host and update the label and buttons;
 * clicks travel the other way as signals, and acting on them is left to the receiver.
 */
#include "mainwindow/windowbar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QSpacerItem>

namespace QWK {

namespace {
// Zero-sized, so an empty slot takes no room of its own but still counts as an item and keeps the
// indexes after it in place.
QSpacerItem *placeholder()
{
    return new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
}
} // namespace

WindowBarPrivate::WindowBarPrivate(WindowBar *owner) : owner(owner) {}

WindowBarPrivate::~WindowBarPrivate() = default;

WindowBar::WindowBar(QWidget *parent) : QFrame(parent), d_ptr(new WindowBarPrivate(this))
{
    setUp();
}

// Takes ownership of d, which must come from new because the destructor deletes it. The owner is
// set here, before setUp, since d may have been built without one.
WindowBar::WindowBar(WindowBarPrivate &d, QWidget *parent) : QFrame(parent), d_ptr(&d)
{
    d_ptr->owner = this;
    setUp();
}

WindowBar::~WindowBar()
{
    delete d_ptr;
}

void WindowBar::setUp()
{
    d_ptr->layout = new QHBoxLayout;
    if (QLocale::system().textDirection() == Qt::RightToLeft)
        d_ptr->layout->setDirection(QBoxLayout::RightToLeft);
    d_ptr->layout->setContentsMargins(0, 0, 0, 0);
    d_ptr->layout->setSpacing(0);
    // The loop index is both slot number and layout position, so the order of the Slot enum is the
    // order on screen.
    for (int i = IconSlot; i <= CloseSlot; ++i)
        d_ptr->layout->insertItem(i, placeholder());
    setLayout(d_ptr->layout);
}

// Null for an empty slot, because a spacer item has no widget. The casts in the getters below rely
// on each slot being filled only through its own typed setter.
QWidget *WindowBar::widgetAt(int slot) const
{
    QLayoutItem *item = d_ptr->layout->itemAt(slot);
    return item ? item->widget() : nullptr;
}

QMenuBar *WindowBar::menuBar() const { return static_cast<QMenuBar *>(widgetAt(MenuSlot)); }
QLabel *WindowBar::titleLabel() const { return static_cast<QLabel *>(widgetAt(TitleSlot)); }
QAbstractButton *WindowBar::iconButton() const { return static_cast<QAbstractButton *>(widgetAt(IconSlot)); }
QAbstractButton *WindowBar::minButton() const { return static_cast<QAbstractButton *>(widgetAt(MinSlot)); }
QAbstractButton *WindowBar::maxButton() const { return static_cast<QAbstractButton *>(widgetAt(MaxSlot)); }
QAbstractButton *WindowBar::closeButton() const { return static_cast<QAbstractButton *>(widgetAt(CloseSlot)); }

QWidget *WindowBar::takeWidget(int slot)
{
    QWidget *widget = widgetAt(slot);
    if (!widget)
        return nullptr;
    // Deleting the layout item leaves the widget alive and still a child of the bar. The spacer
    // must go in at the same index: without it, taking the menu bar from slot 1 would shift the
    // title label from 2 to 1.
    delete d_ptr->layout->takeAt(slot);
    d_ptr->layout->insertItem(slot, placeholder());
    return widget;
}

void WindowBar::placeWidget(int slot, QWidget *widget)
{
    if (QWidget *old = takeWidget(slot))
        old->deleteLater();
    if (!widget)
        return;
    QLayoutItem *item = d_ptr->layout->takeAt(slot);
    if (item && item->widget())
        item->widget()->deleteLater();
    delete item;
    d_ptr->layout->insertWidget(slot, widget);
}

void WindowBar::setMenuBar(QMenuBar *menuBar)
{
    placeWidget(MenuSlot, menuBar);
    if (menuBar)
        menuBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
}

void WindowBar::setTitleLabel(QLabel *label)
{
    placeWidget(TitleSlot, label);
    if (!label)
        return;
    // The filter reports only later changes, so a new label has to fetch the current title here.
    if (d_ptr->titleFollowWindow && d_ptr->host)
        label->setText(d_ptr->host->windowTitle());
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void WindowBar::setIconButton(QAbstractButton *button)
{
    placeWidget(IconSlot, button);
    if (!button)
        return;
    if (d_ptr->iconFollowWindow && d_ptr->host)
        button->setIcon(d_ptr->host->windowIcon());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void WindowBar::setSystemButton(int slot, QAbstractButton *button)
{
    if (QAbstractButton *old = takeSystemButton(slot))
        old->deleteLater();
    if (!button)
        return;
    delete d_ptr->layout->takeAt(slot);
    d_ptr->layout->insertWidget(slot, button);
    switch (slot) {
    case MinSlot:
        connect(button, &QAbstractButton::clicked, this, &WindowBar::minimizeRequested);
        break;
    case MaxSlot:
        // The checked state carried by clicked becomes the max argument of the request; the other
        // two signals drop it.
        connect(button, &QAbstractButton::clicked, this, &WindowBar::maximizeRequested);
        break;
    default:
        connect(button, &QAbstractButton::clicked, this, &WindowBar::closeRequested);
        break;
    }
}

QAbstractButton *WindowBar::takeSystemButton(int slot)
{
    auto *button = static_cast<QAbstractButton *>(takeWidget(slot));
    // Cuts only the links from clicked to this bar, so a button handed back no longer raises
    // requests while the caller's own connections stay.
    if (button)
        disconnect(button, &QAbstractButton::clicked, this, nullptr);
    return button;
}

void WindowBar::setMinButton(QAbstractButton *button) { setSystemButton(MinSlot, button); }
void WindowBar::setMaxButton(QAbstractButton *button) { setSystemButton(MaxSlot, button); }
void WindowBar::setCloseButton(QAbstractButton *button) { setSystemButton(CloseSlot, button); }

QMenuBar *WindowBar::takeMenuBar() { return static_cast<QMenuBar *>(takeWidget(MenuSlot)); }
QLabel *WindowBar::takeTitleLabel() { return static_cast<QLabel *>(takeWidget(TitleSlot)); }
QAbstractButton *WindowBar::takeIconButton() { return static_cast<QAbstractButton *>(takeWidget(IconSlot)); }
QAbstractButton *WindowBar::takeMinButton() { return takeSystemButton(MinSlot); }
QAbstractButton *WindowBar::takeMaxButton() { return takeSystemButton(MaxSlot); }
QAbstractButton *WindowBar::takeCloseButton() { return takeSystemButton(CloseSlot); }

QWidget *WindowBar::hostWidget() const
{
    return d_ptr->host;
}

// Moves the event filter from the old host to the new one. Nothing is copied at this point: a
// label already in place keeps its text until the host's next title change.
void WindowBar::setHostWidget(QWidget *host)
{
    if (d_ptr->host == host)
        return;
    if (d_ptr->host)
        d_ptr->host->removeEventFilter(this);
    d_ptr->host = host;
    if (host)
        host->installEventFilter(this);
}

bool WindowBar::titleFollowWindow() const { return d_ptr->titleFollowWindow; }
void WindowBar::setTitleFollowWindow(bool follow) { d_ptr->titleFollowWindow = follow; }
bool WindowBar::iconFollowWindow() const { return d_ptr->iconFollowWindow; }
void WindowBar::setIconFollowWindow(bool follow) { d_ptr->iconFollowWindow = follow; }

void WindowBar::titleChanged(const QString &) {}
void WindowBar::iconChanged(const QIcon &) {}

bool WindowBar::eventFilter(QObject *watched, QEvent *event)
{
    // Other objects' events may pass through here too; only the host's are handled.
    if (!d_ptr->host || watched != d_ptr->host)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::WindowTitleChange:
        if (QLabel *label = titleLabel(); label && d_ptr->titleFollowWindow) {
            const QString title = d_ptr->host->windowTitle();
            label->setText(title);
            // The hook runs after the label has its new text, and only when a label is present and
            // following is on.
            titleChanged(title);
        }
        break;
    case QEvent::WindowIconChange:
        if (QAbstractButton *button = iconButton(); button && d_ptr->iconFollowWindow) {
            const QIcon icon = d_ptr->host->windowIcon();
            button->setIcon(icon);
            iconChanged(icon);
        }
        break;
    case QEvent::WindowStateChange:
        // Keeps the button right when the window is maximised by other means. setChecked does not
        // emit clicked, so this cannot send a maximise request back.
        if (QAbstractButton *button = maxButton())
            button->setChecked(d_ptr->host->isMaximized());
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace QWK
