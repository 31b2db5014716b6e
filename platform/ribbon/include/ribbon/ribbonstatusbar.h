#pragma once

#include <QStatusBar>

class QToolButton;

namespace vyxribbon {

// A status bar whose permanent area shows actions as flat tool buttons.
class RibbonStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit RibbonStatusBar(QWidget *parent = nullptr);
    ~RibbonStatusBar() override;

    // Shows action at the right end, after those added before; the action is not owned. Returns the action.
    QAction *addPermanentAction(QAction *action);
    QToolButton *buttonByAction(QAction *action) const;
};

} // namespace vyxribbon
