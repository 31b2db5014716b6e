#pragma once

#include "widgets/basemodaldialog.h"

class QLabel;
class QPushButton;

// The standard message box: an icon by message kind, a message, an optional second line, Cancel and OK.
// exec() answers 1 for OK, 2 for Cancel and 0 when the window is closed otherwise.
class MessageDialog : public BaseModalDialog
{
    Q_OBJECT
public:
    enum MessageDialogType {
        MSG_TYPE_INFO = 0,
        MSG_TYPE_WARN = 1,
        MSG_TYPE_ERROR = 2,
        MSG_TYPE_CHECKED = 3,
    };

    explicit MessageDialog(QWidget *parent = nullptr);

    void setTipMessage(const QString &message, MessageDialogType type = MSG_TYPE_INFO,
                       const QString &info = QString());
    // Sets the icon label's "type" property and re-polishes it, so that the style sheet picks the picture.
    void setIconStyle(const QString &style);
    void hideCancelButton();
    void hideConfirmButton();
    void setConfirmButtonText(const QString &text);
    void setCancelButtonText(const QString &text);

    QLabel *iconLabel() const { return m_iconLabel; }
    QLabel *spacerLabel() const { return m_spacerLabel; }
    QLabel *tipLabel() const { return m_tipLabel; }
    QLabel *infoLabel() const { return m_infoLabel; }
    QPushButton *cancelButton() const { return m_cancelBtn; }
    QPushButton *confirmButton() const { return m_confirmBtn; }

Q_SIGNALS:
    void cancelClicked();
    void confirmClicked();

protected:
    // Enter presses the button with the focus, else OK; Escape presses Cancel, or closes a box without one.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_iconLabel = nullptr;
    QLabel *m_spacerLabel = nullptr;
    QLabel *m_tipLabel = nullptr;
    QLabel *m_infoLabel = nullptr;
    QPushButton *m_cancelBtn = nullptr;
    QPushButton *m_confirmBtn = nullptr;
};
