/*
 * Supplies the message for the shared password prompt. Both texts go in with one arg() call, so a
 * "%2" inside a file name stays literal.
 */
#include "widgets/checkpermissionwidget.h"

CheckPermissionWidget::CheckPermissionWidget(const QString &fileName, const QString &action, QWidget *parent)
    : PasswordPromptWidget(
          tr("%1  is an encrypted file. Please enter a password to %2 the file.").arg(fileName, action),
          QStringLiteral("CheckPermissionLable"), parent)
{
    setObjectName(QStringLiteral("CheckPermissionWidget"));
}
