#pragma once

#include <QPointer>
#include <QWidget>

#include "pages/croppage.h"

#include <pdfengine/pdsdktypes.h>

class CropUndoCommand;
class DocumentView;
class PageItem;
class QDialog;
class QToolButton;
class SelectAjustDlg;

// The crop box of a page that shows box K turned by rotation quarter turns, with the display's margins left, top,
// right and bottom taken off (page units); kept within K.
PDSDK_FloatRect cropBoxFromMargins(const PDSDK_FloatRect &K, int rotation, double left, double top, double right,
                                   double bottom);

// The page's geometry; false without an engine page. Takes the engine lock.
bool readCropGeometry(PageItem *item, CropGeometry *geometry);

// Rectangle `rect` of frame `fromFrame` on a page of geometry `from`, placed on the same part of a page of geometry
// `to` as both are shown (the same place from the shown media box's top-left corner, each turned by its rotation),
// in the units of that page's frame `toFrame`. A side of `rect` on its frame's side stays on the other frame's side.
// What falls off the box the other page shows lies outside its frame.
QRectF cropRectOnPage(const QRectF &rect, const QRectF &fromFrame, const CropGeometry &from, const QRectF &toFrame,
                      const CropGeometry &to);

// The floating panel beside the selected crop rectangle: "Crop Setting" opens the margins dialog, "Apply" crops
// the pages and ends the crop mode. One per document view, a child of the view. GUI thread only.
class CropBtnWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CropBtnWidget(QWidget *parent);
    ~CropBtnWidget() override;

    void SetPageItem(PageItem *item);
    PageItem *pageItemOf() const;
    QToolButton *cropSettingButton() const { return cropSettingBtn; }
    QToolButton *applyButton() const { return applyBtn; }
    SelectAjustDlg *adjustDialog() const { return adjustDlg; }

    // Crops one page to its frame's rectangle and records its state in command (may be null). True when the page
    // was cropped; a page without a rectangle only loses its frame.
    bool CropFinish(CropUndoCommand *command, PageItem *item);
    // Places the dialog beside the button column (never over it, so that Apply stays in sight) and shows it.
    void MoveToShowDlg(QToolButton *button, QDialog *dialog);

signals:
    void sigCropFinish();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void CreateUi();
    void onCropSetting();
    void onApply();

    DocumentView *view = nullptr;
    QToolButton *cropSettingBtn = nullptr;
    QToolButton *applyBtn = nullptr;
    SelectAjustDlg *adjustDlg = nullptr;
    QPointer<PageItem> pageItem;
};
