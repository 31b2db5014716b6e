#pragma once

#include <QList>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QMenu;

namespace vyxribbon {

class RibbonControl;

// A group of controls on a ribbon page: large controls take a column of their own, small ones stack three to a
// column. Groups are separated by a line, except after the page's last group.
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
    QList<RibbonControl *> controls() const { return m_controls; }

    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    bool isLastGroup() const { return m_lastGroup; }
    void setLastGroup(bool last = true);

    int currentSize() const { return m_currentSize; }
    // Gives every control the form of size and lays the group out again.
    void setCurrentSize(int size);
    // Lays the controls out again, after controls changed their size definitions.
    void updateLayout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    QLabel *m_titleLabel = nullptr;
    QWidget *m_body = nullptr;
    QList<RibbonControl *> m_controls;
    QList<int> m_separatorsBefore;
    int m_spacing = 4;
    bool m_lastGroup = false;
    int m_currentSize = 1;
};

} // namespace vyxribbon
