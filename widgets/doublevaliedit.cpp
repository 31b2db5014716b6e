#include "widgets/doublevaliedit.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

DoubleSpinBox::DoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent) {}

QString DoubleSpinBox::textFromValue(double value) const
{
    return QString::number(value, 'g', 16);
}

DoubleValiEdit::DoubleValiEdit(QWidget *parent) : QLineEdit(parent)
{
    m_spinBox = new DoubleSpinBox(this);
    m_spinBox->setStyleSheet(QStringLiteral("QDoubleSpinBox {border: 0px solid transparent;}"));
    m_spinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_spinBox->setRange(1, 6400);
    m_spinBox->setDecimals(2);
    m_spinBox->setSuffix(QStringLiteral("%"));
    m_spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinBox);
    connect(this, &QLineEdit::textChanged, this, &DoubleValiEdit::onTextChanged);
}

void DoubleValiEdit::onTextChanged(const QString &text)
{
    QString number = text;
    const QString suffix = m_spinBox->suffix();
    if (!suffix.isEmpty() && number.endsWith(suffix))
        number.remove(suffix);
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return;
    if (!qFuzzyCompare(value, m_spinBox->value())) {
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->setValue(value);
    }
}
