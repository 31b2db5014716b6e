#pragma once

#include "widgets/absdialogwidget.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// Asks for the open password of an encrypted file. Reports through SigButtonClicked: 0x200 for OK and for Return,
// 0x400 for Cancel, 0x100 for a close. The caller tries the password and calls ShowErrorTips() when it is wrong;
// the typed text is never logged.
class PasswordDialogWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    // fileName without folder; an empty action reads "open".
    PasswordDialogWidget(const QString &fileName, const QString &action, QWidget *parent = nullptr);

    QString GetLineEditText() const;
    // Shows the wrong-password tip for 3000 ms after the last call.
    void ShowErrorTips();
    void DialogCloseClicked() override;

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *errorLabel() const { return m_errorTip; }
    QToolButton *eyeButton() const { return m_eyeBtn; }
    QTimer *tipTimer() const { return m_tipTimer; }

private:
    void toggleEcho();

    QLineEdit *m_edit = nullptr;
    QLabel *m_errorTip = nullptr;
    QToolButton *m_eyeBtn = nullptr;
    QTimer *m_tipTimer = nullptr;
    QLabel *m_message = nullptr;
};
