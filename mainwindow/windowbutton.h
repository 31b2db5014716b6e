#pragma once

#include <QIcon>
#include <QPushButton>

namespace QWK {

class WindowButton;

// State of a WindowButton; polymorphic so that subclasses can extend it.
class WindowButtonPrivate
{
public:
    explicit WindowButtonPrivate(WindowButton *owner = nullptr);
    virtual ~WindowButtonPrivate();

    WindowButton *owner = nullptr;
    QIcon iconNormal;
    QIcon iconChecked;
    QIcon iconDisabled;
};

// A title-bar push button that shows its own icon when checked or disabled. The icons are properties, so that a
// style sheet can set them (qproperty-iconNormal and so on).
class WindowButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QIcon iconNormal READ iconNormal WRITE setIconNormal)
    Q_PROPERTY(QIcon iconChecked READ iconChecked WRITE setIconChecked)
    Q_PROPERTY(QIcon iconDisabled READ iconDisabled WRITE setIconDisabled)
public:
    explicit WindowButton(QWidget *parent = nullptr);
    WindowButton(WindowButtonPrivate &d, QWidget *parent);
    ~WindowButton() override;

    QIcon iconNormal() const;
    QIcon iconChecked() const;
    QIcon iconDisabled() const;
    void setIconNormal(const QIcon &icon);
    void setIconChecked(const QIcon &icon);
    void setIconDisabled(const QIcon &icon);

Q_SIGNALS:
    void doubleClicked();

protected:
    void checkStateSet() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

    WindowButtonPrivate *d_ptr = nullptr;

private:
    // Enabling or disabling alone does not call this; the next icon or check change does.
    void reloadIcon();
};

} // namespace QWK
