#pragma once

#include <QPoint>
#include <QStatusBar>

// A status bar that the user can drag within its parent while the bottom status bar is not pinned. The pinned
// state is shared by every instance and read from the saved session state whenever one is built.
class CDocStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit CDocStatusBar(QWidget *parent = nullptr);

    void addPermanentSeparator();
    static bool isPinned() { return s_bPin; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_pressPoint;
    static bool s_bPin;
};
