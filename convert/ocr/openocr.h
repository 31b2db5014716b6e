#pragma once

#include "widgets/absdialogwidget.h"

class QCheckBox;

// Asks whether a batch conversion of a scanned PDF should use OCR; its check box asks never to be asked again.
class OpenOcr : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit OpenOcr(QWidget *parent = nullptr);

    QWidget *DefBottomWidget() override;
    bool isShowAgain() const;
    QCheckBox *checkBox() const { return m_check; }

private:
    QCheckBox *m_check = nullptr;
};
