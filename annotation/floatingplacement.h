#pragma once

#include <QString>
#include <Qt>

class QWidget;

// Where a client may not place its own top-level windows (Wayland), the floating bars and the hover tip become
// pop-ups of the view's window, which the compositor places relative to it; elsewhere they stay frameless tool
// windows at the global point they are moved to.
namespace FloatingPlacement {

// The window flags for a floating window on a platform (QGuiApplication::platformName()).
Qt::WindowFlags windowFlags(const QString &platformName);
// Gives widget the flags of the running platform; on Wayland its transient parent is anchor's window.
void apply(QWidget *widget, QWidget *anchor);

} // namespace FloatingPlacement
