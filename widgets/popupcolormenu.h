#pragma once

#include <ribbon/ribbonpopupmenu.h>

#include <QColor>
#include <QPoint>

#include <memory>

class ColorPick;
class QKeyEvent;
class QMouseEvent;

namespace vyxribbon {
class RibbonGallery;
}

// The drop-down colour chooser: a gallery of theme and standard colours, an optional "Fully Transparent" entry and
// "More Colors..." for the colour dialog. Every choice leaves through colorChange; an invalid colour means the
// dialog was cancelled. GUI thread only.
class PopupColorMenu : public vyxribbon::RibbonPopupMenu
{
    Q_OBJECT
public:
    explicit PopupColorMenu(QWidget *parent = nullptr);
    ~PopupColorMenu() override;

    // true adds one more "Fully Transparent" entry above "More Colors..."; false does nothing.
    void setFullyTransparent(bool enabled);

    vyxribbon::RibbonGallery *gallery() const { return m_gallery; }
    QAction *moreColorsAction() const { return m_moreColors; }
    ColorPick *colorPick() const { return m_colorPick.get(); }

    // The colour of the screen pixel at a global position, read from the screen that holds it (else the primary
    // screen); an invalid colour where the screen cannot be read (Wayland).
    static QColor grabScreenColor(const QPoint &globalPos);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void colorChange(const QColor &color);
    void releaseFinished();

public Q_SLOTS:
    // Makes the screen picker once and lets it watch the menu's events; it is neither shown nor connected here.
    void slotColorPick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onMoreColors();
    bool handleColorPickingMouseMove(QMouseEvent *event);
    bool handleColorPickingMouseButtonRelease(QMouseEvent *event);
    bool handleColorPickingKeyPress(QKeyEvent *event);
    void releaseColorPicking();
    void updateColorPicking();
    void updateColorPicking(const QPoint &globalPos);

    vyxribbon::RibbonGallery *m_gallery = nullptr;
    QAction *m_moreColors = nullptr;
    // Made without a parent widget, so that it can cover the screen; the menu owns it.
    std::unique_ptr<ColorPick> m_colorPick;
};
