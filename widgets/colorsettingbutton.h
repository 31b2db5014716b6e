#pragma once

#include <QColor>
#include <QPushButton>

// A push button with a small colour swatch bar under its content.
class ColorSettingButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ColorSettingButton(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    // rgba read as 0xAARRGGBB.
    void setColor(unsigned int rgba);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
