#pragma once

#include <QImage>
#include <QWidget>
#include <QtGlobal>

// How many of a widget's pixels change clearly (by more than 40 grey levels) when it takes the focus by Tab, against
// its picture as it is now, without the focus; -1 when the focus does not go to it.
inline int pixelsChangedByFocus(QWidget *widget)
{
    const QImage unfocused = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    if (!widget->hasFocus())
        return -1;
    const QImage focused = widget->grab().toImage();
    if (focused.size() != unfocused.size())
        return -1;
    int changed = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x)
            changed += qAbs(qGray(focused.pixel(x, y)) - qGray(unfocused.pixel(x, y))) > 40 ? 1 : 0;
    }
    return changed;
}
