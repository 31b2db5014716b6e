#pragma once

#include <QIntValidator>
#include <QLineEdit>

// An integer validator whose fix-up turns unacceptable input into the range's bottom.
class IntValidator : public QIntValidator
{
    Q_OBJECT
public:
    explicit IntValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void setRange(int bottom, int top);
};

// The same behaviour under another name.
class CIntValidator : public QIntValidator
{
    Q_OBJECT
public:
    explicit CIntValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void setRange(int bottom, int top);
};

// A line edit that accepts integers only and clamps what is typed to the validator's range.
class IntValiEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit IntValiEdit(QWidget *parent = nullptr);

    IntValidator *validator() const { return m_validator; }

private:
    void onTextChanged(const QString &text);

    IntValidator *m_validator = nullptr;
};
