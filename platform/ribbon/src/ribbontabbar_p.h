#pragma once

#include <QTabBar>

namespace vyxribbon {

// The tab row of the ribbon. The wheel goes on to the ribbon instead of switching tabs, and a double click on a tab
// asks to minimise or restore.
class RibbonTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit RibbonTabBar(QWidget *parent = nullptr);

Q_SIGNALS:
    void tabDoubleClicked(int index);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace vyxribbon
