#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>

class QTimer;

// The screen colour picker: a frameless, always-on-top overlay over the primary screen showing a frozen screenshot,
// with a four-times magnifier, a cross-hair, a swatch and the RGB values next to the pointer. A press picks
// (pickColor), Escape cancels (pickExic); either way it hides. Where the screen cannot be read (Wayland) it never
// shows: showing it emits pickExic at once. GUI thread only.
class ColorPick : public QDialog
{
    Q_OBJECT
public:
    explicit ColorPick(QDialog *parent = nullptr);
    ~ColorPick() override;

    // Invalid until the first paint, then the colour under the pointer as of the last paint.
    QColor currentColor() const { return m_currentColor; }
    // False when the screenshot came back empty.
    bool canPick() const { return !m_screenshot.isNull(); }
    QWidget *overlay() const { return m_overlay; }

    // Draws the magnifier, value bar, swatch and cross-hair for the pointer at a global position and takes the
    // colour under it; paintEvent calls it with the cursor position.
    void drawPicker(QPainter *painter, const QPoint &pointer);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void setVisible(bool visible) override;

Q_SIGNALS:
    void pickColor(QColor color);
    void pickExic();

public Q_SLOTS:
    void slotTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_screenshot;
    QWidget *m_overlay = nullptr;
    QColor m_currentColor;
    QTimer *m_timer = nullptr;
};
