/*
 * Fills a warning dialog with a fixed delete question and keeps a hidden check box, unticked at
 * first, whose state is what isAgainRemind reports to its caller.
 */
#include "pages/pageremindwidget.h"

#include <QCheckBox>

PageRemindWidget::PageRemindWidget(QWidget *parent) : TextDialogWidget(parent)
{
    SetText(QStringLiteral("Do you want to delete the selected page(s)? lf undone, some formatting may not "
                           "berestored."));
    setWindowTitle(QStringLiteral("Corvandellware"));
    SetType(TextDialogWidget::TXT_DLG_WARN);
    m_again = new QCheckBox(this);
    m_again->hide();
}

PageRemindWidget::~PageRemindWidget() = default;

bool PageRemindWidget::isAgainRemind() const
{
    return m_again->isChecked();
}
