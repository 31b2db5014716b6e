#pragma once

#include "widgets/passwordpromptwidget.h"

// Asks for a document's permissions password before printing, editing or commenting. Checking the password is the
// caller's work.
class CheckPermissionWidget : public PasswordPromptWidget
{
    Q_OBJECT
public:
    // fileName without folder; action is the verb put into the message ("print", "edit", "comment" or empty).
    CheckPermissionWidget(const QString &fileName, const QString &action, QWidget *parent = nullptr);

    QTimer *errorTimer() const { return tipTimer(); }
};
