/*
 * Words the prompt for an encrypted file; one arg() call fills both places, so a "%2" in the file
 * name stays text.
 */
#include "document/passworddialogwidget.h"

PasswordDialogWidget::PasswordDialogWidget(const QString &fileName, const QString &action, QWidget *parent)
    : PasswordPromptWidget(tr("%1 is an encrypted file. Please enter the password to %2 the file.")
                               .arg(fileName, action.isEmpty() ? QStringLiteral("open") : action),
                           QStringLiteral("PasswdInputLabel"), parent)
{
    setObjectName(QStringLiteral("PasswordDialogWidget"));
}
