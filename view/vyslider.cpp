/*
 * Maps a press linearly from the widget's width to the slider's range.
 */
#include "view/vyslider.h"

#include <QDebug>
#include <QMouseEvent>

#include <cmath>

VySlider::VySlider(QWidget *parent) : QSlider(parent) {}

VySlider::~VySlider() = default;

void VySlider::mousePressEvent(QMouseEvent *event)
{
    QSlider::mousePressEvent(event);
    if (width() <= 0)
        return;
    const int x = int(std::lround(event->position().x()));
    // Range 10 to 50, width 200, press at x 50: 10 + 40 * 50 / 200 = 20.
    const int value = int(minimum() + double(maximum() - minimum()) * x / width());
    qDebug() << "thumbnail slider value" << value;
    setValue(value);
}
