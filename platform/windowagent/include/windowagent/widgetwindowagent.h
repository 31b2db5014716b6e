#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>

class QAbstractButton;
class QWidget;
class QWindow;

namespace vyxwindowagent {

// The buttons a title bar may carry; each one does its window action when clicked.
enum class SystemButton {
    Unknown,
    WindowIcon,
    Help,
    Pin,
    Minimize,
    Maximize,
    Close,
};

// What lies under a point of the window, as the window system would see it.
enum class HitTestResult {
    Client,       // the window's own content
    TitleBar,     // drags the window; a double click maximises or restores it
    SystemButton, // a registered system button, or the system-button area
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Gives a top-level widget the behaviour of a window frame without one: its title bar moves the window
// (QWindow::startSystemMove, or a plain move where the window system cannot), its edges and corners resize it
// (startSystemResize, likewise), a double click on the title bar maximises and restores it, and the system buttons
// minimise, maximise and close it. Works on X11 and Wayland through Qt. GUI thread only; the agent is a child of
// the window it serves, and all widgets handed to it are watched, not owned.
class WidgetWindowAgent : public QObject
{
    Q_OBJECT
public:
    explicit WidgetWindowAgent(QWidget *parent = nullptr);
    ~WidgetWindowAgent() override;

    // Makes `window` frameless and starts serving it. Only one window per agent; a second call answers false.
    bool setup(QWidget *window);
    QWidget *hostWidget() const;

    QWidget *titleBar() const;
    void setTitleBar(QWidget *bar);

    QAbstractButton *systemButton(SystemButton button) const;
    void setSystemButton(SystemButton button, QAbstractButton *widget);

    // A widget inside the title bar that takes its own clicks (a tab, a menu button) instead of dragging.
    bool isHitTestVisible(const QWidget *widget) const;
    void setHitTestVisible(QWidget *widget, bool visible = true);

    // A rectangle of the title bar, in title-bar coordinates, kept free for system buttons drawn elsewhere;
    // a press there neither drags nor maximises.
    QRect systemButtonArea() const;
    void setSystemButtonArea(const QRect &area);

    // Width in pixels of the zone along each edge that resizes the window; corners take twice as much.
    int resizeBorderWidth() const;
    void setResizeBorderWidth(int width);

    // A window whose minimum and maximum sizes are equal, or that is maximised or full screen, never resizes.
    bool isResizable() const;

    // What lies under `pos`, in the window's coordinates.
    HitTestResult hitTest(const QPoint &pos) const;

    // The edge or corner zone of `pos` in a window of `size`, before any title bar or resizability is considered.
    static HitTestResult edgeAt(const QSize &size, const QPoint &pos, int borderWidth);

Q_SIGNALS:
    // Emitted before the window action of a system button runs.
    void systemButtonClicked(vyxwindowagent::SystemButton button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachWindowHandle();
    void onSystemButtonClicked(SystemButton button);
    void toggleMaximized();
    bool handlePress(const QPoint &pos, const QPoint &globalPos);
    bool handleMove(const QPoint &pos, const QPoint &globalPos, Qt::MouseButtons buttons);
    void handleRelease();
    void updateCursor(HitTestResult hit);
    bool isInTitleBar(const QPoint &pos) const;

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_titleBar;
    QHash<SystemButton, QPointer<QAbstractButton>> m_buttons;
    QSet<const QWidget *> m_hitTestVisible;
    QRect m_systemButtonArea;
    int m_borderWidth = 4;

    // A press on the title bar waits for the pointer to move past the drag distance before the system move starts,
    // so that a double click still reaches the window.
    bool m_titlePressed = false;
    bool m_manualMove = false;
    QPoint m_pressGlobal;
    QPoint m_pressWindowPos;
    HitTestResult m_manualResize = HitTestResult::Client;
    QRect m_pressGeometry;
    bool m_cursorSet = false;
};

} // namespace vyxwindowagent
