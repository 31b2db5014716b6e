#pragma once

#include "widgets/absdialogwidget.h"

class QCheckBox;
class QLabel;

// The consent to the AI terms, shown before the first use of the assistant: button 0 ("Agree", added by the caller)
// is enabled exactly while the box is ticked; the two links open the licence agreement and the privacy policy.
class AiPrivacyPolicyDialog : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit AiPrivacyPolicyDialog(QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_checkBox; }
    QLabel *agreementLabel() const { return m_agreement; }
    QLabel *privacyLabel() const { return m_privacy; }

public Q_SLOTS:
    void OnButtonClicked(int btnid);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_text = nullptr;
    QLabel *m_agreement = nullptr;
    QLabel *m_privacy = nullptr;
    QCheckBox *m_checkBox = nullptr;
};
