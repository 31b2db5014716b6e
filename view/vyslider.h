#pragma once

#include <QSlider>

// The thumbnail pane's zoom slider: a click anywhere on it moves the handle there at once instead of paging.
class VySlider : public QSlider
{
    Q_OBJECT
public:
    explicit VySlider(QWidget *parent = nullptr);
    ~VySlider() override;

protected:
    // Takes the horizontal click position whatever the orientation.
    void mousePressEvent(QMouseEvent *event) override;
};
