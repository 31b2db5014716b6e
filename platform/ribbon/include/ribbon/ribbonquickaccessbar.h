#pragma once

#include <QToolBar>

class QMenu;
class QToolButton;

namespace vyxribbon {

// The small tool bar at the left of the tab row. Its last item is the customise button, whose menu lets the user
// show or hide each of the bar's actions; it stays last however many actions are added.
class RibbonQuickAccessBar : public QToolBar
{
    Q_OBJECT
public:
    explicit RibbonQuickAccessBar(QWidget *parent = nullptr);
    ~RibbonQuickAccessBar() override;

    // The customise button's action; hide it to hide the button.
    QAction *actionCustomizeButton() const { return m_customizeAction; }
    QMenu *customizeMenu() const { return m_customizeMenu; }
    // The actions the bar holds, in order, without the customise button and separators.
    QList<QAction *> userActions() const;

protected:
    void actionEvent(QActionEvent *event) override;

private:
    void fillCustomizeMenu();

    QMenu *m_customizeMenu = nullptr;
    QToolButton *m_customizeButton = nullptr;
    QAction *m_customizeAction = nullptr;
    bool m_moving = false;
};

} // namespace vyxribbon
