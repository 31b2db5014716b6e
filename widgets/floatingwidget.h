#pragma once

#include <QPointF>
#include <QWidget>

// A frameless pop-up panel with a soft shadow around an inner panel that holds the owner's content. Closes itself
// when its window loses activation (by default), optionally when the pointer leaves it, and can be dragged.
class FloatingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FloatingWidget(QWidget *parent = nullptr);

    QWidget *visiblePanel() const { return m_visiblePanel; }
    void setEnableMove(bool enable) { m_moveEnabled = enable; }
    bool enableMove() const { return m_moveEnabled; }
    void setUnactiveActionEnable(bool enable) { m_closeOnDeactivate = enable; }
    void setLeaveActionEnable(bool enable) { m_closeOnLeave = enable; }

    virtual void unActiveAction();

Q_SIGNALS:
    void releaseFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_visiblePanel = nullptr;
    bool m_closeOnDeactivate = true;
    bool m_closeOnLeave = false;
    bool m_pressed = false;
    QPointF m_lastPos;
    bool m_moveEnabled = false;
    int m_panelMargin = 8;
};
