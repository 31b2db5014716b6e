#pragma once

#include "widgets/passwordpromptwidget.h"

// Asks for the open password of an encrypted file. The caller tries the password and calls ShowErrorTips() when it
// is wrong; a close counts as Cancel.
class PasswordDialogWidget : public PasswordPromptWidget
{
    Q_OBJECT
public:
    // fileName without folder; an empty action reads "open".
    PasswordDialogWidget(const QString &fileName, const QString &action, QWidget *parent = nullptr);
};
