/*
 * Declares an input dialog content whose text is read as a copy or through the line edit itself.
 */
#pragma once

#include "widgets/absdialogwidget.h"

class QLabel;
class QLineEdit;

// A dialog content with one labelled input line.
class LineEditDialogWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    LineEditDialogWidget(const QString &title, const QString &labelText, QWidget *parent = nullptr);
    ~LineEditDialogWidget() override;

    QString GetLineEditText() const;
    QLineEdit *lineEdit() const { return m_lineEdit; }

private:
    QLabel *m_label = nullptr;
    // Owned by this widget: a caller of lineEdit() must not delete it.
    QLineEdit *m_lineEdit = nullptr;
};
