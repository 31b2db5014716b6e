#pragma once

#include <QWidget>

class PageManageView;
class QPushButton;

// The hover bar of the page organiser: rotate anticlockwise, rotate clockwise and delete, acting on the page the
// organiser recorded under the pointer. A child of the grid's viewport, placed by the organiser (a frameless top
// level cannot be placed on every Linux desktop).
class PageFloatWidget : public QWidget
{
    Q_OBJECT
public:
    PageFloatWidget(PageManageView *view, QWidget *parent);

    QPushButton *counterButton() const { return m_counterBtn; }
    QPushButton *alongButton() const { return m_alongBtn; }
    QPushButton *deleteButton() const { return m_deleteBtn; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void initUi();
    void ConnectSig();

    PageManageView *m_view = nullptr;
    QPushButton *m_counterBtn = nullptr;
    QPushButton *m_alongBtn = nullptr;
    QPushButton *m_deleteBtn = nullptr;
};
