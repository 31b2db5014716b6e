#pragma once

#include "widgets/absdialogwidget.h"

#include <QTimer>

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

// Asks for a document's permissions password. Reports the user's choice as a button id through
// SigButtonClicked: 0x200 for OK and for Return, 0x400 for Cancel, 0x100 for a close. Checking the password is
// the caller's work; the typed text is never logged.
class CheckPermissionWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    // fileName without folder; action is the verb put into the message ("print", "edit", "comment" or empty).
    CheckPermissionWidget(const QString &fileName, const QString &action, QWidget *parent = nullptr);

    QString GetLineEditText() const;
    // Shows the wrong-password tip for 3000 ms, restarting the time on every call.
    void ShowErrorTips();

    void DialogCloseClicked() override;

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *errorLabel() const { return m_errorTip; }
    QToolButton *eyeButton() const { return m_eyeBtn; }
    QTimer *errorTimer() { return &m_errorTimer; }

private:
    void toggleEcho();

    QFrame *m_mainFrame = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_message = nullptr;
    QFrame *m_inputFrame = nullptr;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_eyeBtn = nullptr;
    QLabel *m_errorTip = nullptr;
    QTimer m_errorTimer;
};
