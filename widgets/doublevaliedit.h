#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>

// A percentage spin box that writes its value in the shortest form ("12.5%", "100%").
class DoubleSpinBox : public QDoubleSpinBox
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
