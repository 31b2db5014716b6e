#pragma once

#include "widgets/absdialogwidget.h"

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

// The batch dialog's bottom bar: output format, settings button, output folder choice and Convert. Passive: the
// batch dialog wires and drives its controls.
class BatchBottom : public QWidget
{
    Q_OBJECT
public:
    explicit BatchBottom(QWidget *parent = nullptr);
    void initData();

    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QComboBox *ConvOutFmatCBox = nullptr;
    QToolButton *ConvOptBtn = nullptr;
    QComboBox *ConvOutPathCBox = nullptr;
    QLineEdit *OutDirShow = nullptr;
    QToolButton *SelectOutDir = nullptr;
    QToolButton *ConvertButton = nullptr;
};

// Lists the added files that cannot be opened.
class FormatIncorrectDialog : public AbsDialogWidget
{
    Q_OBJECT
public:
    FormatIncorrectDialog(QList<QString> files, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

public slots:
    void OnButtonClicked(int) {}

private:
    QListWidget *m_list = nullptr;
};
