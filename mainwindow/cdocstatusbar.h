#pragma once

#include <QPoint>
#include <QStatusBar>

// A status bar that the user can drag within its parent while the bottom status bar floats. The floating state
// ("BottomBarPin" of the saved session state, true while the bar floats, as the document tab writes it) is shared
// by every instance and read again whenever one is built.
class CDocStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit CDocStatusBar(QWidget *parent = nullptr);

    void addPermanentSeparator();
    static bool isFloating() { return s_bPin; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_pressPoint;
    // True while the bottom status bar floats.
    static bool s_bPin;
};
