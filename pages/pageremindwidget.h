#pragma once

#include "widgets/textdialogwidget.h"

class QCheckBox;

// The organiser's delete warning as dialog content: its text, the warning icon and a hidden check box. The
// organiser keeps one; its own deletion confirms with a text of its own.
class PageRemindWidget : public TextDialogWidget
{
    Q_OBJECT
public:
    explicit PageRemindWidget(QWidget *parent);
    ~PageRemindWidget() override;

    bool isAgainRemind() const;

private:
    QCheckBox *m_again = nullptr;
};
