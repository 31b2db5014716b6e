#pragma once

#include <ribbon/ribboncontrol.h>

#include <QList>
#include <QToolButton>
#include <QWidget>

#include <array>

class QLabel;
class QMenu;

namespace vyxribbon {

// A group of controls on a ribbon page: large controls take a column of their own, small ones stack three to a
// column. Groups are separated by a line, except after the page's last group. The controls are made when the group
// is first laid out or when asked for: a ribbon's hidden pages cost nothing until shown. Their actions exist at
// once.
class RibbonGroup : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonGroup(const QString &title, QWidget *parent = nullptr);
    ~RibbonGroup() override;

    QString title() const;
    void setTitle(const QString &title);
    void setTitleVisible(bool visible);

    // Makes a new action (child of the group) and its control. With a menu the action carries it, and mode says how
    // the button opens it; without one mode is ignored.
    QAction *addAction(const QIcon &icon, const QString &text, Qt::ToolButtonStyle style, QMenu *menu = nullptr,
                       QToolButton::ToolButtonPopupMode mode = QToolButton::MenuButtonPopup);
    // Shows an existing action, typically one another group shows too: both controls then share its state. The
    // action is not owned.
    QAction *addAction(QAction *action, Qt::ToolButtonStyle style, QMenu *menu = nullptr,
                       QToolButton::ToolButtonPopupMode mode = QToolButton::MenuButtonPopup);
    void addSeparator();

    // The control that shows action in this group; null when the group does not show it.
    RibbonControl *controlByAction(QAction *action) const;
    QList<RibbonControl *> controls() const;
    // The size definition of action's control (made or not yet), size a GroupSize value; null when the group does
    // not show the action or for any other size.
    RibbonControlSizeDefinition *sizeDefinition(QAction *action, int size);

    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    bool isLastGroup() const { return m_lastGroup; }
    void setLastGroup(bool last = true);

    int currentSize() const { return m_currentSize; }
    // Gives every control the form of size and lays the group out again.
    void setCurrentSize(int size);
    // Lays the controls out again, after controls changed their size definitions.
    void updateLayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // An action whose control is not made yet, with the size definitions given to it meanwhile.
    struct Pending
    {
        QAction *action;
        Qt::ToolButtonStyle style;
        QToolButton::ToolButtonPopupMode mode;
        std::array<RibbonControlSizeDefinition, 4> definitions;
    };

    void relayout();
    void makeControls();
    void updateTitleLabel();
    QSize unmadeSize() const;

    QString m_title;
    bool m_titleVisible = true;
    // Null until a title shows.
    QLabel *m_titleLabel = nullptr;
    QWidget *m_body = nullptr;
    QList<RibbonControl *> m_controls;
    QList<Pending> m_pending;
    bool m_made = false;
    QList<int> m_separatorsBefore;
    int m_spacing = 4;
    bool m_lastGroup = false;
    int m_currentSize = 1;
};

} // namespace vyxribbon
