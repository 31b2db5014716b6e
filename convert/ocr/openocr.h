#pragma once

#include "widgets/absdialogwidget.h"

class QCheckBox;

// The question whether a batch with scanned PDFs should be converted with OCR, with "Hide this message" in the
// frame's bottom row.
class OpenOcr : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit OpenOcr(QWidget *parent = nullptr);

    QWidget *DefBottomWidget() override;
    // Whether the user asked not to be asked again.
    bool isShowAgain() const;

    QCheckBox *checkBox() const { return m_checkBox; }

private:
    QCheckBox *m_checkBox = nullptr;
};
