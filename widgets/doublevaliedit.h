#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QValidator>

// Reads a number as users type it: the locale's decimal separator, a dot or a comma as the decimal point. Group
// separators are refused rather than dropped, so "1.5" never becomes 15 where the dot groups thousands; a dot or
// comma followed by exactly three digits may group them and is not read.
double readTypedNumber(const QString &text, bool *ok, const QLocale &locale = QLocale());

// The text with the locale's digits as ASCII ones: our boxes show numbers in them, so users type them back.
QString latinDigits(const QString &text, const QLocale &locale = QLocale());

// Reads a whole number typed in ASCII digits or the locale's, as a page number.
int readTypedInteger(const QString &text, bool *ok, const QLocale &locale = QLocale());

// Accepts what readTypedNumber reads, from bottom to top with at most `decimals` decimals; an unfinished entry
// ("", "-", "1.") is Intermediate.
class TypedNumberValidator : public QValidator
{
    Q_OBJECT
public:
    TypedNumberValidator(double bottom, double top, int decimals, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

private:
    double m_bottom;
    double m_top;
    int m_decimals;
};

// A spin box that reads its entry as readTypedNumber does; an entry it cannot read leaves the value unchanged.
class TypedDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit TypedDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    void fixup(QString &input) const override;

private:
    QString stripped(const QString &text) const;
};

// A percentage spin box that writes its value in the shortest form ("12.5%", "100%").
class DoubleSpinBox : public TypedDoubleSpinBox
{
    Q_OBJECT
public:
    explicit DoubleSpinBox(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
};

// A line edit covered by a percentage spin box from 1 to 6400; text set on the edit goes into the spin box.
class DoubleValiEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DoubleValiEdit(QWidget *parent = nullptr);

    DoubleSpinBox *spinBox() const { return m_spinBox; }

private:
    void onTextChanged(const QString &text);

    DoubleSpinBox *m_spinBox = nullptr;
};
