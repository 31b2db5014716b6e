#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

// A flat button with an 18 x 18 icon over a colour bar (the current colour of a markup kind).
class ImageColorBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit ImageColorBtn(const QIcon &icon, QWidget *parent = nullptr);

    // Shown at the next repaint.
    void setSecondColor(const QColor &color);
    QColor secondColor() const { return m_barColor; }
    // The bar's outline: the bar colour darkened by the overlay.
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_overlay = QColor(0, 0, 0, 38);
    QColor m_barColor = QColor(200, 0, 0);
    QIcon m_icon;
    QString m_text;
};
