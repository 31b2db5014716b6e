#pragma once

#include <QColor>
#include <QPushButton>

// A flat button showing a colour as a round swatch left of the style's menu arrow; its owner installs the drop-down
// (setMenu). GUI thread only.
class MenuColorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MenuColorButton(QWidget *parent = nullptr);

    // Shown at the next repaint; the owner asks for one where it needs it.
    void setSecondColor(const QColor &color) { m_secondColor = color; }
    QColor secondColor() const { return m_secondColor; }
    // The swatch's rim: the colour darkened by the shade, opaque.
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_shadeColor = QColor(0, 0, 0, 38);
    QColor m_secondColor = QColor(QStringLiteral("#FDFA3D"));
};
