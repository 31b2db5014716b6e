/*
 * Lets the normal line edit handling finish before clicked() is emitted.
 */
#include "widgets/clickablelineedit.h"

ClickableLineEdit::ClickableLineEdit(QWidget *parent) : QLineEdit(parent) {}

void ClickableLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    Q_EMIT clicked();
}
