#pragma once

#include <QLineEdit>

// A line edit that reports gaining and losing the focus.
class CustomLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    void gainedFocus();
    void lostFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// A plain line edit with a type of its own.
class InputLabel : public QLineEdit
{
    Q_OBJECT
public:
    explicit InputLabel(QWidget *parent = nullptr);
};
