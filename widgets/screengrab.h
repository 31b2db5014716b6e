#pragma once

#include <QPixmap>
#include <QRect>

#include <functional>

class QScreen;

// Reads pixels off the screen for the colour pickers. QScreen::grabWindow works on X11; under Wayland it may give
// an empty pixmap, which callers take as "screen colours cannot be read on this desktop". Tests put a grabber of
// their own in place. GUI thread only.
namespace ScreenGrab {

// area is in the screen's own coordinates (its top-left corner is (0, 0)); an invalid area means the whole screen.
// A null pixmap when nothing can be read.
using Grabber = std::function<QPixmap(QScreen *screen, const QRect &area)>;

QPixmap grab(QScreen *screen, const QRect &area = QRect());
// Replaces the grabber and returns the one before; an empty function brings back QScreen::grabWindow.
Grabber setGrabber(Grabber grabber);

} // namespace ScreenGrab
