#pragma once

#include <QMenu>

namespace vyxribbon {

// The pop-up menu of ribbon buttons: a QMenu that can also hold whole widgets (a gallery, a row of buttons) between
// its entries, and can be told to close when such a widget has done its job.
class RibbonPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit RibbonPopupMenu(QWidget *parent = nullptr);
    ~RibbonPopupMenu() override;

    // The widget becomes a child of the menu; returns the action that holds it.
    QAction *addWidget(QWidget *widget);
};

} // namespace vyxribbon
