/*
 * Keeps the number in a line edit inside a range while the user types. Each text change is parsed
 * with the widget's locale, clamped to the validator's bounds and written back where the shown
 * form has to change. The validator filters the keystrokes, and its fixup puts the lower bound in
 * place of input it cannot accept.
 */
#include "widgets/intvaliedit.h"

#include "widgets/doublevaliedit.h"

#include <QSignalBlocker>

IntValidator::IntValidator(QObject *parent) : QIntValidator(parent) {}

QValidator::State IntValidator::validate(QString &input, int &pos) const
{
    return QIntValidator::validate(input, pos);
}

void IntValidator::fixup(QString &input) const
{
    // QLineEdit calls fixup when editing ends on text that is not acceptable, so an emptied field
    // gets the lower bound.
    input = QString::number(bottom());
}

void IntValidator::setRange(int bottom, int top)
{
    QIntValidator::setRange(bottom, top);
}

CIntValidator::CIntValidator(QObject *parent) : QIntValidator(parent) {}

QValidator::State CIntValidator::validate(QString &input, int &pos) const
{
    return QIntValidator::validate(input, pos);
}

void CIntValidator::fixup(QString &input) const
{
    input = QString::number(bottom());
}

void CIntValidator::setRange(int bottom, int top)
{
    QIntValidator::setRange(bottom, top);
}

IntValiEdit::IntValiEdit(QWidget *parent) : QLineEdit(parent)
{
    m_validator = new IntValidator(this);
    setValidator(m_validator);
    connect(this, &QLineEdit::textChanged, this, &IntValiEdit::onTextChanged);
}

void IntValiEdit::onTextChanged(const QString &text)
{
    bool ok = false;
    const int value = readTypedInteger(text, &ok, locale());
    if (!ok)
        return;
    // With a range of 1 to 50, a typed 75 becomes 50 and a typed 0 becomes 1.
    const int clamped = qBound(m_validator->bottom(), value, m_validator->top());
    // Digits of the locale stay as typed while in range.
    const bool latin = latinDigits(text, locale()) == text;
    if (!latin && clamped == value)
        return;
    QLocale shown = latin ? QLocale::c() : locale();
    shown.setNumberOptions(QLocale::OmitGroupSeparator);
    // Without the blocker, setText would emit textChanged and enter this slot again.
    const QSignalBlocker blocker(this);
    setText(shown.toString(clamped));
}
