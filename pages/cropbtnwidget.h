#pragma once

#include "pages/selectajustdlg.h"

#include <pdfengine/pdsdktypes.h>

#include <QPointer>
#include <QWidget>

class CropUndoCommand;
class DocumentView;
class PageItem;
class QDialog;
class QToolButton;

// The crop box of a page that shows box K turned by rotation quarter turns, with the display's margins left, top,
// right and bottom taken off (page units); kept within K.
PDSDK_FloatRect cropBoxFromMargins(const PDSDK_FloatRect &K, int rotation, double left, double top, double right,
                                   double bottom);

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
    // was cropped; a page without a rectangle only loses its frame. The caller refreshes the cropped pages, all at once.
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
    QPointer<SelectAjustDlg> adjustDlg;
    // The dialog's parent, the view; a view too small for it lends it its window while it shows.
    QPointer<QWidget> dialogHome;
    QPointer<PageItem> pageItem;
};
