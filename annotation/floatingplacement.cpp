#include "annotation/floatingplacement.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace FloatingPlacement {

Qt::WindowFlags windowFlags(const QString &platformName)
{
    // A tool-tip window is a pop-up without input grab on Wayland: it is placed relative to its parent window.
    if (platformName.startsWith(QLatin1String("wayland")))
        return Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    return Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
}

void apply(QWidget *widget, QWidget *anchor)
{
    if (!widget)
        return;
    const QString platform = QGuiApplication::platformName();
    widget->setWindowFlags(windowFlags(platform));
    if (!platform.startsWith(QLatin1String("wayland")) || !anchor)
        return;
    widget->winId();
    if (QWindow *own = widget->windowHandle())
        own->setTransientParent(anchor->window()->windowHandle());
}

} // namespace FloatingPlacement
