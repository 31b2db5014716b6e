#pragma once

#include "widgets/absdialogwidget.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// The body the password prompts share: a message beside the lock, a hidden password line with a show/hide eye and
// a wrong-password tip. Reports through SigButtonClicked: 0x200 for OK and for Return, 0x400 for Cancel, 0x100 for
// a close. Checking the password is the caller's work; the typed text is never logged.
class PasswordPromptWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    QString GetLineEditText() const;
    // Shows the wrong-password tip for 3000 ms after the last call, and selects the refused text in the line.
    void ShowErrorTips();
    // The caller hides the prompt itself; it treats the close like Cancel.
    void DialogCloseClicked() override;

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *errorLabel() const { return m_errorTip; }
    QToolButton *eyeButton() const { return m_eyeBtn; }
    QTimer *tipTimer() const { return m_tipTimer; }

protected:
    // message is shown as plain text, since it holds a file name; messageName is the object name of its label,
    // which differs between the prompts.
    PasswordPromptWidget(const QString &message, const QString &messageName, QWidget *parent);

private:
    void toggleEcho();

    QLabel *m_message = nullptr;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_eyeBtn = nullptr;
    QLabel *m_errorTip = nullptr;
    QTimer *m_tipTimer = nullptr;
};
