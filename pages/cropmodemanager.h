#pragma once

#include "document/bus/pdfmodebase.h"

#include <QPointer>

class CropBtnWidget;
class PageItem;
class QMouseEvent;

// The crop mode of one document: routes page presses, drags and releases to the crop frame of the pressed page
// and keeps the floating crop buttons. The frames themselves live on the page items (CropPage). Made by the
// controller for its crop mode and kept for the document's life. GUI thread only.
class CropModeManager : public PDFModeBase
{
    Q_OBJECT
public:
    CropModeManager(DocBusinessController *controller, QObject *parent);
    ~CropModeManager() override;

    void setOperateType(int type) override;
    void beginMode() override;
    // Hides the crop buttons and announces the end (endCropMode(false)).
    void endMode() override;
    void onMessageNotify(vyx::MessageType, const QSharedPointer<vyx::NotifyMsg> &) override {}

    bool mousePressInside(PageItem *item, QMouseEvent *event) override;
    bool mouseMoveInside(PageItem *item, QMouseEvent *event) override;
    bool mouseReleaseInside(PageItem *item, QMouseEvent *event) override;
    bool mouseMoveOutsideNoneItem(QMouseEvent *event) override;
    bool mouseReleaseOutsideNoneItem(QMouseEvent *event) override;
    // Escape while the Crop Setting dialog is open cancels the dialog and leaves the mode on.
    void keyPressInside(QKeyEvent *event) override;

    bool isCropEnabled() const override { return cropEnabled; }
    void setCropEnabled(bool on) { cropEnabled = on; }
    void closeCropWidget() override;
    // The crop buttons, made on first call over the document view; null without a view.
    CropBtnWidget *GetCropBtnWidget();

signals:
    void endCropMode(bool on);

private:
    bool mouseMoveHandle(QMouseEvent *event);
    bool releaseHandle();
    // The event's position in the item's coordinates.
    QPointF itemPoint(PageItem *item, QMouseEvent *event) const;

    bool cropEnabled = false;
    QPointer<CropBtnWidget> btnWidget;
    QPointer<PageItem> currentPageItem;
    bool pressed = false;
};

// Puts the maker of the page layer's mode managers (the crop mode) in front of the one registered now, and
// registers the page items' crop frame maker. Call after installModeManagers, on the GUI thread; calling it again
// changes nothing.
void installPageModeManagers();
