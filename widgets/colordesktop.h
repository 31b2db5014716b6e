#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The desktop colour picker tool: a small dialog (MainWidget) showing the picked colour as a swatch, RGB and hex
// text with copy buttons; a full-screen frozen screenshot (ColorDesktop) on which the user clicks the pixel; and a
// 150 x 150 magnifier (DetailWidget) inside it. GUI thread only.

// Fifteen by fifteen screenshot pixels around a centre, ten times enlarged, the centre cell outlined. Pixels
// outside the screenshot are black.
class DetailWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DetailWidget(QWidget *parent = nullptr);

    int getX() const { return m_x; }
    void setX(int x) { m_x = x; }
    int getY() const { return m_y; }
    void setY(int y) { m_y = y; }
    // Not owned; must outlive the widget's painting.
    QImage *getImage() const { return m_image; }
    void setImage(QImage *image) { m_image = image; }
    int getWidth() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int getHeight() const { return m_height; }
    void setHeight(int height) { m_height = height; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_x = 0;
    int m_y = 0;
    QImage *m_image = nullptr;
    int m_width = 0;
    int m_height = 0;
    QColor m_background = Qt::black;
    QColor m_frame = QColor(0x1A, 0x73, 0xE8);
};

// The frozen screen: the magnifier keeps away from the pointer, and a click takes the pixel under it.
class ColorDesktop : public QWidget
{
    Q_OBJECT
public:
    explicit ColorDesktop(QWidget *parent = nullptr);

    QImage getImage() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    // Invalid until the first click.
    QColor getColor() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    int getWidth() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int getHeight() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    DetailWidget *detailWidget() const { return m_detail; }

    void exit();

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    QColor m_color;
    int m_width = 0;
    int m_height = 0;
    DetailWidget *m_detail = nullptr;
};

// The tool's dialog. "Pick Color" hides it, freezes the primary screen in the view and shows the result after a
// click; where the screen cannot be read (Wayland) it keeps its colour and says so.
class MainWidget : public QDialog
{
    Q_OBJECT
public:
    explicit MainWidget(QDialog *parent = nullptr);
    ~MainWidget() override;

    ColorDesktop *colorDesktop() const { return m_desktop; }

    using QDialog::update;

public Q_SLOTS:
    // Shows the view's colour in the dialog.
    void update();

private:
    void exit();
    void chooseColor();
    void grabAndShowDesktop();
    void copy1();
    void copy2();

    QWidget *m_swatch = nullptr;
    QLineEdit *m_rgbEdit = nullptr;
    QLineEdit *m_hexEdit = nullptr;
    QLabel *m_notice = nullptr;
    // No parent: it covers the screen on its own.
    ColorDesktop *m_desktop = nullptr;
};
