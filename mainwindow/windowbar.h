#pragma once

#include <QFrame>
#include <QIcon>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMenuBar;

namespace QWK {

class WindowBar;

// State of a WindowBar; polymorphic so that subclasses of the bar can extend it.
class WindowBarPrivate
{
public:
    explicit WindowBarPrivate(WindowBar *owner = nullptr);
    virtual ~WindowBarPrivate();

    WindowBar *owner = nullptr;
    QWidget *host = nullptr;
    bool titleFollowWindow = true;
    bool iconFollowWindow = false;
    QHBoxLayout *layout = nullptr;
};

// A window's own title bar: six fixed slots (icon button, menu bar, title label, minimise, maximise and close
// buttons), each holding its widget or an empty placeholder. Keeps the title label, the icon and the maximise
// button in step with a host window, and turns clicks on its window buttons into requests.
class WindowBar : public QFrame
{
    Q_OBJECT
public:
    explicit WindowBar(QWidget *parent = nullptr);
    WindowBar(WindowBarPrivate &d, QWidget *parent);
    ~WindowBar() override;

    QMenuBar *menuBar() const;
    QLabel *titleLabel() const;
    QAbstractButton *iconButton() const;
    QAbstractButton *minButton() const;
    QAbstractButton *maxButton() const;
    QAbstractButton *closeButton() const;

    // Each setter deletes the widget it replaces (later); null only empties the slot.
    void setMenuBar(QMenuBar *menuBar);
    void setTitleLabel(QLabel *label);
    void setIconButton(QAbstractButton *button);
    void setMinButton(QAbstractButton *button);
    void setMaxButton(QAbstractButton *button);
    void setCloseButton(QAbstractButton *button);

    // Each take leaves an empty slot and hands the widget, alive and (for the window buttons) disconnected, to
    // the caller; null when the slot was empty.
    QMenuBar *takeMenuBar();
    QLabel *takeTitleLabel();
    QAbstractButton *takeIconButton();
    QAbstractButton *takeMinButton();
    QAbstractButton *takeMaxButton();
    QAbstractButton *takeCloseButton();

    QWidget *hostWidget() const;
    void setHostWidget(QWidget *host);
    bool titleFollowWindow() const;
    void setTitleFollowWindow(bool follow);
    bool iconFollowWindow() const;
    void setIconFollowWindow(bool follow);

Q_SIGNALS:
    void minimizeRequested();
    void maximizeRequested(bool max = false);
    void closeRequested();

protected:
    virtual void titleChanged(const QString &title);
    virtual void iconChanged(const QIcon &icon);
    bool eventFilter(QObject *watched, QEvent *event) override;

    WindowBarPrivate *d_ptr = nullptr;

private:
    enum Slot { IconSlot = 0, MenuSlot, TitleSlot, MinSlot, MaxSlot, CloseSlot };
    void setUp();
    QWidget *widgetAt(int slot) const;
    void placeWidget(int slot, QWidget *widget);
    QWidget *takeWidget(int slot);
    void setSystemButton(int slot, QAbstractButton *button);
    QAbstractButton *takeSystemButton(int slot);
};

} // namespace QWK
