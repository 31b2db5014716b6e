/*
 * Reads screen pixels through one replaceable function held in a static; while that is empty,
 * QScreen::grabWindow does the work.
 */
#include "widgets/screengrab.h"

#include <QScreen>

namespace ScreenGrab {

namespace {

Grabber &current()
{
    static Grabber grabber;
    return grabber;
}

} // namespace

QPixmap grab(QScreen *screen, const QRect &area)
{
    // Checked before the grabber is asked, so a replacement is not handed a null screen.
    if (!screen)
        return QPixmap();
    if (current())
        return current()(screen, area);
    if (!area.isValid())
        return screen->grabWindow(0);
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

Grabber setGrabber(Grabber grabber)
{
    Grabber before = std::move(current());
    current() = std::move(grabber);
    return before;
}

} // namespace ScreenGrab
