/*
 * Tells listeners about focus changes of a line edit: the base class handles each event first,
 * then the signal goes out.
 */
#include "widgets/customlineedit.h"

CustomLineEdit::CustomLineEdit(QWidget *parent) : QLineEdit(parent) {}

void CustomLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    Q_EMIT gainedFocus();
}

void CustomLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT lostFocus();
}

InputLabel::InputLabel(QWidget *parent) : QLineEdit(parent) {}
