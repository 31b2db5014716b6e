#pragma once

#include <QColor>
#include <QPushButton>

class PopupColorMenu;

// A round colour swatch with its own colour menu: a click opens the menu, a valid choice becomes the swatch's
// colour and is announced. A fully transparent colour shows as the "no colour" image.
class PaintBtn : public QPushButton
{
    Q_OBJECT
public:
    PaintBtn(QWidget *parent, const QColor &shadeColor, const QColor &secondColor);

    // Shown at the next paint.
    void setSecondColor(const QColor &color) { m_secondColor = color; }
    QColor secondColor() const { return m_secondColor; }
    // Adds "Fully Transparent" to the menu.
    void setFullyTransparent();
    PopupColorMenu *colorMenu() const { return m_menu; }

Q_SIGNALS:
    void ToColorChange(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onColorChange(const QColor &color);

    QColor m_shadeColor;
    QColor m_secondColor;
    PopupColorMenu *m_menu = nullptr;
};
